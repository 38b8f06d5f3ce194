# SPDX-License-Identifier: GPL-3.0-or-later
"""A batch of graphs solved three ways: one after another on one core, with
quorvel.cutwidth_many on every core of this machine, and on a Dask
cluster of worker processes on this machine (one a core, one thread
each). Every answer is proven and the three agree.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_batch.py [COUNT]
"""
import os
import sys
import time

import networkx as nx

import quorvel


def batch(count):
    """count graphs of one part each, a few tenths of a second to seconds
    each on one thread: dense ones for the table, sparse ones for the
    search."""
    graphs = []
    for seed in range(count):
        if seed % 2:
            graphs.append(nx.gnp_random_graph(26, 0.5, seed=seed, directed=True))
        else:
            graphs.append(nx.gnp_random_graph(36, 0.12, seed=seed, directed=True))
    return graphs


def timed(label, solve, graphs):
    began = time.monotonic()
    results = solve(graphs)
    seconds = time.monotonic() - began
    assert all(r.proven for r in results), label
    print(f"| {label} | {seconds:.1f} s |", flush=True)
    return [r.width for r in results]


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 60
    graphs = batch(count)
    cores = len(os.sched_getaffinity(0))
    print(f"{count} graphs, {cores} cores\n\n| how | time |\n|---|---|")
    one = timed("one core: `cutwidth(g, threads=1)` one after another",
                lambda gs: [quorvel.cutwidth(g, threads=1) for g in gs], graphs)
    each = timed(f"every core, one solve at a time: `cutwidth(g)` ({cores} threads each)",
                 lambda gs: [quorvel.cutwidth(g) for g in gs], graphs)
    many = timed(f"every core: `cutwidth_many(graphs)` ({cores} processes, 1 thread each)",
                 quorvel.cutwidth_many, graphs)
    from distributed import Client, LocalCluster
    began = time.monotonic()
    with LocalCluster(n_workers=cores, threads_per_worker=1, processes=True,
                      host="127.0.0.1", dashboard_address=None, silence_logs=50) as cluster, \
            Client(cluster) as client:
        client.wait_for_workers(cores)
        started = time.monotonic() - began
        dask = timed(f"Dask: `cutwidth_many(graphs, executor=client)`, a local cluster of "
                     f"{cores} worker processes (started in {started:.1f} s)",
                     lambda gs: quorvel.cutwidth_many(gs, executor=client), graphs)
    assert one == each == many == dask


if __name__ == "__main__":
    main()
