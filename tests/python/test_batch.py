# SPDX-License-Identifier: GPL-3.0-or-later
# Many graphs solved in other processes, as Python users scale a job out:
# concurrent.futures' process pools (fork and spawn), multiprocessing,
# joblib, a Dask cluster of worker processes, and quorvel.cutwidth_many on
# this machine and on that cluster. Every answer is checked: its width
# counted again by quorvel.width, and for the small graphs the smallest
# width found by a plain programme over the vertex sets.
import concurrent.futures
import multiprocessing
import os

import igraph as ig
import networkx as nx
import pytest

import quorvel
from conftest import random_edges


def smallest_width(edges):
    """The smallest cutwidth of a small edge list, over all vertex sets: the
    best of a set S is the least, over its last vertex v, of the larger of
    the best of S - v and the edges from S to the rest."""
    names = sorted({x for e in edges for x in e[:2]}, key=repr)
    index = {name: i for i, name in enumerate(names)}
    n = len(names)
    arcs = [(index[e[0]], index[e[1]], e[2] if len(e) > 2 else 1) for e in edges]
    full = (1 << n) - 1
    cut = [0] * (1 << n)
    for s in range(1 << n):
        cut[s] = sum(w for a, b, w in arcs if s >> a & 1 and not s >> b & 1)
    best = [0] * (1 << n)
    for s in range(1, 1 << n):
        best[s] = min(max(best[s & ~(1 << v)], cut[s] if s != full else 0)
                      for v in range(n) if s >> v & 1)
    return best[full]


def as_edges(graph):
    """The directed edges a graph stands for, weights as a third member."""
    if isinstance(graph, ig.Graph):
        names = graph.vs["name"]
        edges = [(names[a], names[b]) for a, b in graph.get_edgelist()]
        return edges if graph.is_directed() else edges + [(b, a) for a, b in edges]
    if isinstance(graph, nx.Graph):
        edges = list(graph.edges())
        return edges if graph.is_directed() else edges + [(b, a) for a, b in edges]
    return list(graph)


def mixed_batch():
    """Small graphs of every kind users hold, and larger ones that take the
    table and the search."""
    lattice = ig.Graph.Lattice([3, 3], circular=False)
    lattice.vs["name"] = [f"c{i}" for i in range(9)]
    small = [nx.gnp_random_graph(10, 0.3, seed=s, directed=True) for s in range(4)]
    small += [nx.grid_2d_graph(3, 3), lattice, random_edges(9, 25, 5, weights=True),
              nx.cycle_graph(8)]
    large = [nx.gnp_random_graph(24, 0.5, seed=1, directed=True),
             nx.gnp_random_graph(30, 0.15, seed=2, directed=True),
             nx.grid_2d_graph(5, 6)]
    return small, large


def check(graphs, results, small):
    assert len(results) == len(graphs)
    for i, (graph, r) in enumerate(zip(graphs, results)):
        assert isinstance(r, quorvel.Result) and r.proven
        assert r.width == quorvel.width(graph, r.order) == max(r.gaps, default=0)
        if i < small:
            assert r.width == smallest_width(as_edges(graph)), i


def solve_with_pool(pool_of, graphs):
    with pool_of() as pool:
        return list(pool.map(quorvel.cutwidth, graphs))


@pytest.mark.parametrize("pool_of", [
    lambda: concurrent.futures.ProcessPoolExecutor(
        2, mp_context=multiprocessing.get_context("spawn")),
    lambda: concurrent.futures.ProcessPoolExecutor(
        2, mp_context=multiprocessing.get_context("fork")),
    lambda: multiprocessing.get_context("spawn").Pool(2),
    lambda: multiprocessing.get_context("fork").Pool(2),
], ids=["executor spawn", "executor fork", "multiprocessing spawn", "multiprocessing fork"])
def test_cutwidth_itself_in_process_pools(pool_of):
    small, large = mixed_batch()
    graphs = small + large
    # a solve in this process first: a fork copies a process that has solved
    quorvel.cutwidth(large[0])
    check(graphs, solve_with_pool(pool_of, graphs), len(small))


def test_joblib():
    joblib = pytest.importorskip("joblib")
    small, large = mixed_batch()
    graphs = small + large
    results = joblib.Parallel(n_jobs=2)(joblib.delayed(quorvel.cutwidth)(g) for g in graphs)
    check(graphs, results, len(small))


def test_cutwidth_many_keeps_the_order_and_shares_the_cores():
    small, large = mixed_batch()
    graphs = small + large + [(e for e in random_edges(8, 20, 9))]
    results = quorvel.cutwidth_many(graphs, workers=3)
    check(graphs[:-1], results[:-1], len(small))
    assert results[-1].width == smallest_width(random_edges(8, 20, 9))
    cores = len(os.sched_getaffinity(0))
    # the table of 24 vertices runs on every thread it is given: a third of
    # the cores here, with three workers
    table = results[len(small)]
    assert [p.method for p in table.parts] == ["table"]
    assert table.threads <= max(1, cores // 3)
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        given = quorvel.cutwidth_many(large[:1], executor=pool)
        assert given[0].threads <= max(1, cores // 2)
        assert quorvel.cutwidth_many(large[:1], executor=pool, threads=1)[0].threads == 1
    assert quorvel.cutwidth_many([]) == []


@pytest.mark.parametrize("call,error,text", [
    (lambda: quorvel.cutwidth_many([[(1, 2)], 5]), TypeError, "not int"),
    (lambda: quorvel.cutwidth_many([[(1, 2)]], threads=2000), ValueError, "1,024"),
    (lambda: quorvel.cutwidth_many([[(1, 2)]], workers=0), ValueError, "workers"),
    (lambda: quorvel.cutwidth_many([[(1, 2, -1)]]), ValueError, "negative weight"),
])
def test_cutwidth_many_refusals(call, error, text):
    with pytest.raises(error, match=text):
        call()


def test_a_dask_cluster_of_worker_processes():
    distributed = pytest.importorskip("distributed")
    small, large = mixed_batch()
    graphs = small + large
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None,
                                  silence_logs=50) as cluster, \
            distributed.Client(cluster) as client:
        check(graphs, quorvel.cutwidth_many(graphs, executor=client), len(small))
        # cutwidth itself, as a Dask user maps it
        futures = client.map(quorvel.cutwidth, graphs, pure=False)
        check(graphs, client.gather(futures), len(small))
        # each solve its share of the cores: the cluster's two worker
        # threads share this host
        table = quorvel.cutwidth_many(large[:1], executor=client)[0]
        assert table.threads <= max(1, len(os.sched_getaffinity(0)) // 2)
