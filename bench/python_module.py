# SPDX-License-Identifier: GPL-3.0-or-later
"""The Python module's own costs: how soon Ctrl-C returns control during a
solve (search and table), how often progress comes and how soon an
exception from it returns control, and the time the module adds around the solver
(turning a networkx graph into numbers, the JSON answer, the picture).

    PYTHONPATH=build/python /usr/bin/python3 bench/python_module.py
"""
import _thread
import statistics
import threading
import time

import networkx as nx

import quorvel
from quorvel import _graphs


def interrupt_latency(graph, method, threads, trials):
    """Seconds from interrupt_main() to the KeyboardInterrupt, each trial."""
    seconds = []
    for _ in range(trials):
        started = threading.Event()
        sent = []

        def fire():
            if started.wait(60):
                time.sleep(0.05)
                sent.append(time.monotonic())
                _thread.interrupt_main()

        timer = threading.Thread(target=fire)
        timer.start()
        try:
            quorvel.cutwidth(graph, time_limit=60, threads=threads,
                             progress=lambda p: p.method == method and started.set())
        except KeyboardInterrupt:
            seconds.append(time.monotonic() - sent[0])
        finally:
            started.set()
            timer.join()
    return seconds


def progress_spacing(graph, seconds):
    """The longest wait between two progress calls (from the call's start
    to its end) during a solve of the given length."""
    times = [time.monotonic()]
    quorvel.cutwidth(graph, time_limit=seconds, threads=2,
                     progress=lambda p: times.append(time.monotonic()))
    times.append(time.monotonic())
    return max(b - a for a, b in zip(times, times[1:])), len(times) - 2


class Enough(Exception):
    pass


def raise_latency(graph, trials):
    """Seconds from an exception raised by the progress callback, a second
    into a search, to the caller, each trial."""
    seconds = []
    for _ in range(trials):
        raised = []

        def progress(p):
            if p.seconds > 1:
                raised.append(time.monotonic())
                raise Enough()

        try:
            quorvel.cutwidth(graph, time_limit=60, threads=2, progress=progress)
        except Enough:
            seconds.append(time.monotonic() - raised[0])
    return seconds


def timed(call):
    start = time.perf_counter()
    value = call()
    return time.perf_counter() - start, value


def main():
    for name, graph, method, threads in [
            ("search, 60 vertices", nx.gnp_random_graph(60, 0.1, seed=7, directed=True),
             "search", 2),
            ("table, 28 vertices", nx.gnp_random_graph(28, 0.6, seed=7, directed=True),
             "table", 1)]:
        s = interrupt_latency(graph, method, threads, 10)
        print(f"Ctrl-C, {name}: median {statistics.median(s) * 1000:.0f} ms, "
              f"most {max(s) * 1000:.0f} ms over {len(s)}")
    search = nx.gnp_random_graph(60, 0.1, seed=7, directed=True)
    longest, calls = progress_spacing(search, 10)
    print(f"progress during a 10 s search: {calls} calls, at most {longest:.2f} s apart")
    s = raise_latency(search, 5)
    print(f"an exception from progress to the caller: median "
          f"{statistics.median(s) * 1000:.0f} ms, most {max(s) * 1000:.0f} ms over {len(s)}")
    g = nx.fast_gnp_random_graph(100000, 3e-5, seed=1, directed=True)
    seconds, numbered = timed(lambda: _graphs.numbered(g))
    print(f"networkx graph of {g.number_of_nodes()} vertices and "
          f"{g.number_of_edges()} edges to numbers: {seconds:.2f} s")
    seconds, r = timed(lambda: quorvel.cutwidth(g, time_limit=5))
    print(f"its solve through the module: {seconds:.2f} s "
          f"(the solver's own {r.seconds:.2f} s)")
    seconds, text = timed(r.to_json)
    print(f"to_json: {seconds:.2f} s, {len(text) / 1e6:.1f} MB")
    seconds, svg = timed(r._repr_svg_)
    print(f"_repr_svg_: {seconds:.2f} s, {len(svg) / 1e6:.1f} MB")


if __name__ == "__main__":
    main()
