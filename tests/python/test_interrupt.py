# SPDX-License-Identifier: GPL-3.0-or-later
# Ctrl-C during a long solve, and the GIL left to other threads meanwhile.
# Each solve has a time limit far beyond the test's waits, so a solve that
# is not stopped shows as an answer stopped by its time limit, not a hang.
import _thread
import os
import signal
import subprocess
import sys
import threading
import time

import networkx as nx
import pytest

import quorvel

LIMIT = 60


def search_graph():
    """One part of 60 vertices: the search runs until stopped."""
    return nx.gnp_random_graph(60, 0.1, seed=7, directed=True)


def table_graph():
    """One dense part of 28 vertices: about a second of table on one thread."""
    return nx.gnp_random_graph(28, 0.6, seed=7, directed=True)


def interrupt_main():
    _thread.interrupt_main()


def send_sigint():
    os.kill(os.getpid(), signal.SIGINT)


@pytest.mark.parametrize("graph,method,threads", [
    (search_graph, "search", 2), (table_graph, "table", 1)])
@pytest.mark.parametrize("interrupt", [interrupt_main, send_sigint])
def test_ctrl_c_stops_the_solve_with_the_best_answer(graph, method, threads, interrupt):
    g = graph()
    started = threading.Event()
    finished = threading.Event()
    sent = []
    methods = set()

    def progress(p):
        methods.add(p.method)
        if p.method == method:
            started.set()

    def fire():
        # once the method is at work, however slow this build is to get there;
        # never after the solve has returned, where it would reach another test
        if started.wait(LIMIT) and not finished.is_set():
            time.sleep(0.05)
            sent.append(time.monotonic())
            interrupt()

    timer = threading.Thread(target=fire)
    timer.start()
    try:
        r = quorvel.cutwidth(g, time_limit=LIMIT, threads=threads, progress=progress)
    except KeyboardInterrupt as raised:
        stopped = time.monotonic()
        r = raised.result
    else:
        # say what happened instead, for a run that cannot be repeated
        pytest.fail(f"no KeyboardInterrupt: the interrupt was {'sent' if sent else 'never sent'}, "
                    f"methods seen {sorted(methods)}, the solve ended by "
                    f"{r.stop_reason!r} after {r.seconds:.1f} s")
    finally:
        finished.set()
        started.set()
        timer.join()
    # an interrupt that waited for the time limit would take LIMIT seconds;
    # the prompt stop is a fraction of a second (BENCHMARKS.md), and a loaded
    # two-core machine may stretch that many times over
    assert stopped - sent[0] < LIMIT / 4
    assert isinstance(r, quorvel.Result)
    assert not r.proven and r.stop_reason == "interrupted"
    assert sorted(r.order) == sorted(g.nodes) and r.width == quorvel.width(g, r.order)


def test_other_threads_run_during_a_solve():
    ticks = []
    solving = threading.Event()
    done = threading.Event()

    def count():
        while not done.is_set():
            if solving.is_set():
                ticks.append(time.monotonic())
            # pure Python, never leaving the GIL of its own accord for long
            sum(range(1000))

    counter = threading.Thread(target=count)
    counter.start()
    try:
        solving.set()
        r = quorvel.cutwidth(search_graph(), time_limit=1, threads=2)
        solving.clear()
    finally:
        done.set()
        counter.join()
    assert r.stop_reason == "time limit"
    # the counter ran through the second of solving, not only at its ends
    assert len(ticks) > 1000 and ticks[-1] - ticks[0] > 0.5


def test_a_solve_on_another_thread_calls_progress_there():
    seen = []

    def solve():
        quorvel.cutwidth(search_graph(), time_limit=0.3,
                         progress=lambda p: seen.append(threading.get_ident()))
        seen.append(("done", threading.get_ident()))

    worker = threading.Thread(target=solve)
    worker.start()
    worker.join(LIMIT)
    assert seen and set(seen[:-1]) == {worker.ident} and seen[-1] == ("done", worker.ident)


# A script whose daemon thread is solving when the interpreter exits.
DAEMON_EXIT = """
import threading, networkx as nx, quorvel
g = nx.gnp_random_graph(60, 0.1, seed=7, directed=True)
started = threading.Event()
threading.Thread(target=lambda: quorvel.cutwidth(
    g, time_limit=60, threads=2, progress=lambda p: started.set()), daemon=True).start()
started.wait(60)
print("solving", flush=True)
"""


def test_the_interpreter_exits_while_a_daemon_thread_solves():
    began = time.monotonic()
    done = subprocess.run([sys.executable, "-c", DAEMON_EXIT], capture_output=True,
                          text=True, timeout=LIMIT)
    assert (done.returncode, done.stdout, done.stderr) == (0, "solving\n", "")
    # stopped, not waited for to its time limit
    assert time.monotonic() - began < LIMIT / 2
