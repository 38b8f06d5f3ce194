# SPDX-License-Identifier: GPL-3.0-or-later
# quorvel.cutwidth and quorvel.width against Quorvel-dp on the same graphs,
# the arguments' refusals, a time limit, the progress callback and a notebook
# cell showing a result.
import json
import threading
import time
import xml.etree.ElementTree as ElementTree

import networkx as nx
import pytest

import quorvel
from conftest import random_edges

# (vertices, edges, seed, weights): one part and several, sparse and dense
# (the table and the search), weights 0 to 3, self-loops among them.
GRAPHS = [(5, 8, 1, False), (12, 30, 2, False), (14, 60, 3, True),
          (24, 40, 4, False), (18, 90, 5, True), (40, 70, 6, False)]


@pytest.mark.parametrize("n,m,seed,weights", GRAPHS)
def test_the_answer_of_quorvel_dp(quorvel_dp, n, m, seed, weights):
    edges = random_edges(n, m, seed, weights)
    expected = quorvel_dp(edges)
    r = quorvel.cutwidth(edges)
    assert (r.width, r.proven, r.lower_bound) == (
        expected["width"], expected["proven"], expected["lower_bound"])
    assert r.stop_reason is None
    assert sorted(r.order) == sorted(expected["vertices"])
    assert r.position == {name: p for p, name in enumerate(r.order)}
    assert quorvel.width(edges, r.order) == r.width
    assert quorvel.width(edges, expected["order"]) == expected["width"]
    assert [(p.vertices, p.edges, p.width, p.method) for p in r.parts] == [
        (p["vertices"], p["edges"], p["width"], p["method"]) for p in expected["parts"]]


def without_times(answer):
    answer = dict(answer, parts=[dict(p, seconds=0) for p in answer["parts"]])
    return dict(answer, seconds=0, graph="")


@pytest.mark.parametrize("n,m,seed,weights", GRAPHS[1:3] + GRAPHS[-1:])
def test_to_json_is_quorvel_dps_json(quorvel_dp, n, m, seed, weights):
    # one thread: the same order from both
    edges = random_edges(n, m, seed, weights)
    expected = quorvel_dp(edges, "--threads", "1")
    ours = json.loads(quorvel.cutwidth(edges, threads=1).to_json())
    assert ours["graph"] == "edge list"
    assert without_times(ours) == without_times(expected)


def test_names_in_json_and_the_picture():
    # str() cannot tell 1 from "1": repr() names them
    r = quorvel.cutwidth([(1, "1"), ("1", "<&>"), ("<&>", 1)])
    answer = json.loads(r.to_json())
    assert answer["vertices"] == ["1", "'1'", "'<&>'"]
    assert [answer["positions"][repr(name)] for name in r.order] == [0, 1, 2]
    svg = ElementTree.fromstring(r._repr_svg_())
    assert svg.tag == "{http://www.w3.org/2000/svg}svg"
    text = "".join(svg.itertext())
    assert "'<&>'" in text and "width 1" in text

    class Same:
        def __repr__(self):
            return "same"

    with pytest.raises(ValueError, match="cannot tell them apart"):
        quorvel.cutwidth([(Same(), Same())]).to_json()


def test_the_picture_of_a_large_unproven_answer():
    r = quorvel.cutwidth(long_graph(), time_limit=0.3)
    svg = ElementTree.fromstring(r._repr_svg_())
    assert "not proven" in "".join(svg.itertext()) or "lower bound" in "".join(svg.itertext())


def test_width_counts_forward_edges_with_their_weights():
    edges = [("a", "b", 2), ("b", "c"), ("a", "c"), ("c", "a", 5)]
    assert quorvel.width(edges, ["a", "b", "c"]) == 3
    assert quorvel.width(edges, ["c", "a", "b"]) == 5
    assert quorvel.width(edges, ["c", "b", "a"]) == 5


def test_the_done_example():
    assert quorvel.cutwidth(nx.grid_2d_graph(6, 6)).width == 7


@pytest.mark.parametrize("call,error,text", [
    (lambda: quorvel.cutwidth([("a", "b", -1)]), ValueError, "an edge has a negative weight"),
    (lambda: quorvel.cutwidth([("a", "b", 1 << 62), ("b", "a", 1 << 62)]), ValueError,
     "the edges' weights add up beyond 63 bits"),
    (lambda: quorvel.cutwidth([("a", "b", 1 << 63)]), ValueError, "does not fit in 64 bits"),
    (lambda: quorvel.cutwidth([("a", "b", 1.5)]), TypeError, "not a whole number"),
    (lambda: quorvel.cutwidth([("a", "b", "2")]), TypeError, "not a whole number"),
    (lambda: quorvel.cutwidth(5), TypeError, "not int"),
    (lambda: quorvel.cutwidth("ab"), TypeError, "not str"),
    (lambda: quorvel.cutwidth([("a", "b", 1, 2)]), TypeError, "(u, v) or (u, v, w)"),
    (lambda: quorvel.cutwidth(["ab"]), TypeError, "(u, v) or (u, v, w)"),
    (lambda: quorvel.cutwidth([([1], 2)]), TypeError, "unhashable"),
    (lambda: quorvel.cutwidth([(1, 2)], threads=-1), ValueError, "threads"),
    (lambda: quorvel.cutwidth([(1, 2)], threads=1025), ValueError,
     "threads must be 0 (every core) to 1,024, not 1025"),
    (lambda: quorvel.cutwidth([(1, 2)], threads=10_000_000, time_limit=2), ValueError,
     "threads must be 0 (every core) to 1,024"),
    (lambda: quorvel.cutwidth([(1, 2)], memory="1.5X"), ValueError,
     "an amount such as 512M, 1.5G or 4G, not '1.5X'"),
    (lambda: quorvel.cutwidth([(1, 2)], memory="0.1B"), ValueError, "memory must be above 0"),
    (lambda: quorvel.cutwidth([(1, 2)], memory="iB"), ValueError, "an amount such as"),
    (lambda: quorvel.cutwidth([(1, 2)], weights=[1]), TypeError,
     "or the weights of an igraph Graph's edges"),
    (lambda: quorvel.cutwidth({"a": ["b"]}), TypeError, "(u, v) or (u, v, w)"),
    (lambda: quorvel.cutwidth([(1, 2)], threads=1.0), TypeError, "threads"),
    (lambda: quorvel.cutwidth([(1, 2)], time_limit=0), ValueError, "time_limit"),
    (lambda: quorvel.cutwidth([(1, 2)], time_limit="1"), TypeError, "time_limit"),
    (lambda: quorvel.cutwidth([(1, 2)], memory=0), ValueError, "memory"),
    (lambda: quorvel.cutwidth([(1, 2)], progress=5), TypeError, "progress"),
    (lambda: quorvel.cutwidth([(1, 2)], weight=3), TypeError, "weight"),
    (lambda: quorvel.cutwidth(nx.DiGraph([(1, 2)]), weight="w"), ValueError,
     "no edge of the graph has the attribute 'w'"),
    (lambda: quorvel.width([(1, 2)], [1, 3]), ValueError, "names 3, which is not a vertex"),
    (lambda: quorvel.width([(1, 2)], [1]), ValueError,
     "the order does not hold every vertex once"),
    (lambda: quorvel.width([(1, 2)], [1, 1, 2]), ValueError,
     "the order does not hold every vertex once"),
    (lambda: quorvel.width([(1, 2)], [[1], 2]), TypeError, "not hashable"),
])
def test_refusals(call, error, text):
    with pytest.raises(error) as raised:
        call()
    assert text in str(raised.value)


def long_graph():
    """A part of 60 vertices that the search takes far longer than a test on."""
    return nx.gnp_random_graph(60, 0.1, seed=7, directed=True)


def test_a_time_limit_returns_the_best_order_found():
    g = long_graph()
    r = quorvel.cutwidth(g, time_limit=0.5, threads=2)
    assert not r.proven and r.stop_reason == "time limit"
    assert r.lower_bound < r.width == quorvel.width(g, r.order)
    assert sorted(r.order) == sorted(g.nodes)
    assert [p.proven for p in r.parts] == [False]


@pytest.mark.parametrize("small", [1 << 20, "1M", "1MiB", "0.5m", "1048576", "1024K"])
def test_a_memory_limit_reaches_the_solver(small):
    # a dense part of 28 vertices: its table (256 MiB) unless memory forbids
    # it; as Quorvel-dp's --memory, "1G" and the like are amounts too
    g = nx.gnp_random_graph(28, 0.6, seed=7, directed=True)
    table = quorvel.cutwidth(g, threads=2, memory="1.5G")
    searched = quorvel.cutwidth(g, threads=2, memory=small, time_limit=60)
    assert [p.method for p in table.parts] == ["table"]
    assert [p.method for p in searched.parts] == ["search"]
    assert searched.width == table.width and searched.proven


def test_progress_runs_on_the_calling_thread_one_call_at_a_time():
    caller = threading.get_ident()
    calls, inside = [], []

    def progress(p):
        assert not inside
        inside.append(p)
        calls.append((threading.get_ident(), p.part, p.parts, p.vertices, p.method))
        inside.pop()

    quorvel.cutwidth(long_graph(), time_limit=0.5, progress=progress)
    assert calls and {c[0] for c in calls} == {caller}
    assert {c[1:] for c in calls} == {(1, 1, 60, "bounds"), (1, 1, 60, "search")}


def test_progress_comes_on_a_clock_with_the_bound():
    # the search of this part finds nothing better for seconds: news only
    # on a change would leave the callback silent that long
    seen, times = [], []

    def progress(p):
        times.append(time.monotonic())
        seen.append(p)

    began = time.monotonic()
    r = quorvel.cutwidth(long_graph(), time_limit=5, threads=2, progress=progress)
    ended = time.monotonic()
    # about every half second; slack for a loaded machine
    spacing = [b - a for a, b in zip([began] + times, times + [ended])]
    assert max(spacing) < 2, spacing
    assert all(isinstance(p, quorvel.Progress) for p in seen)
    assert all(0 <= p.lower_bound <= p.best for p in seen)
    assert [p.seconds for p in seen] == sorted(p.seconds for p in seen)
    assert any(p.lower_bound > 0 for p in seen)
    # the last call, as the solve ends, has the graph's width and bound
    assert (seen[-1].best, seen[-1].lower_bound) == (r.width, r.lower_bound)


def test_an_exception_from_progress_stops_the_solve_long_before_its_limit():
    class Late(Exception):
        pass

    raised_at = []

    def progress(p):
        if p.seconds > 1.5:
            raised_at.append(time.monotonic())
            raise Late()

    with pytest.raises(Late) as raised:
        quorvel.cutwidth(long_graph(), time_limit=60, threads=2, progress=progress)
    stopped = time.monotonic()
    assert raised.value.result.stop_reason == "interrupted"
    # within the next progress call or two, not at the limit; the margin is
    # for a loaded machine, BENCHMARKS.md has the real figure
    assert stopped - raised_at[0] < 15 and raised.value.result.seconds < 30


def test_an_exception_from_progress_stops_the_solve_with_the_answer():
    class Enough(Exception):
        pass

    def progress(p):
        raise Enough(p.best)

    g = long_graph()
    with pytest.raises(Enough) as raised:
        quorvel.cutwidth(g, time_limit=60, progress=progress)
    r = raised.value.result
    assert isinstance(r, quorvel.Result) and not r.proven
    assert r.seconds < 30 and r.width == quorvel.width(g, r.order)


def test_a_notebook_cell_shows_the_picture(tmp_path):
    """A result left as a cell's value shows as the arc diagram: the cell's
    output holds the SVG beside the text, as Jupyter displays it."""
    import os
    if os.environ.get("LD_PRELOAD"):
        pytest.skip("a kernel under preloaded sanitizer runtimes")
    nbformat = pytest.importorskip("nbformat")
    nbclient = pytest.importorskip("nbclient")
    notebook = nbformat.v4.new_notebook()
    notebook.cells = [nbformat.v4.new_code_cell(
        "import networkx as nx, quorvel\n"
        "quorvel.cutwidth(nx.grid_2d_graph(4, 4))")]
    nbclient.NotebookClient(notebook, timeout=120, kernel_name="python3",
                            resources={"metadata": {"path": str(tmp_path)}}).execute()
    (output,) = notebook.cells[0].outputs
    assert output.output_type == "execute_result"
    svg = ElementTree.fromstring(output.data["image/svg+xml"])
    assert svg.tag == "{http://www.w3.org/2000/svg}svg"
    assert "proven optimal, width 5" in "".join(svg.itertext())
    assert "width 5, proven" in output.data["text/plain"]
