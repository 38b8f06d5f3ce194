# SPDX-License-Identifier: GPL-3.0-or-later
"""Many graphs solved side by side, in worker processes of this machine or
on the workers of a Dask cluster: the scheduler is theirs, the solves are
quorvel's, each with a share of its machine's cores."""

from urllib.parse import urlsplit

from . import _core
from ._graphs import numbered as _numbered
from ._options import memory_bytes, positive_or_none, thread_count
from ._result import solve as _solve


def _slots(executor):
    """How many solves may run at once on one machine of the executor's
    (the most on any), or None where it does not say."""
    nthreads = getattr(executor, "nthreads", None)
    if callable(nthreads) and type(executor).__module__.startswith("distributed"):
        # a Dask Client: its workers' threads, by host
        hosts = {}
        for address, count in nthreads().items():
            host = urlsplit(address).hostname or address
            hosts[host] = hosts.get(host, 0) + count
        return max(hosts.values(), default=None)
    count = getattr(executor, "_max_workers", None)  # concurrent.futures
    return count if isinstance(count, int) and count > 0 else None


def _solve_one(numbered, slots, time_limit, threads, memory):
    """In a worker: the solve, with threads its share of this machine's
    cores where none were asked for (one where the share is unknown)."""
    if threads is None:
        threads = max(1, _core.available_cores() // slots) if slots else 1
    return _solve(numbered, time_limit, threads, memory, None)


def cutwidth_many(graphs, *, executor=None, workers=None, time_limit=None,
                  threads=None, memory=None, weight=None, weights=None):
    """Solves many graphs side by side; returns their :class:`quorvel.Result`
    in the order of ``graphs``.

    Args:
        graphs: an iterable of graphs, each as :func:`quorvel.cutwidth`
            takes it. Each is numbered here, so a generator of edges is
            fine; what travels to the workers is its edges and its names
            (which must pickle).
        executor: None: a ``concurrent.futures.ProcessPoolExecutor`` of
            ``workers`` processes, made for the call and shut down after.
            Else what the solves are submitted to: a ``concurrent.futures``
            executor, or a ``dask.distributed.Client`` (the solves run on
            its cluster's workers); anything whose ``submit(fn, *args)``
            gives futures with ``result()``.
        workers: with no executor, how many processes; None: one for each
            graph, up to the cores this process may run on.
        threads: each solve's threads; None: the cores of the machine it
            runs on shared among the solves that the executor runs there
            at once (its workers, or a Dask cluster's worker threads on
            that host), at least one, so the machine is not oversubscribed.
            An executor of another kind gets one thread a solve.
        time_limit, memory, weight, weights: as for
            :func:`quorvel.cutwidth`, for each solve. At the default
            memory each solve asks the machine again before its memo grows
            and before a table, so solves side by side leave each other
            room; a ``memory`` given is each solve's own.

    Raises:
        What :func:`quorvel.cutwidth` raises for a graph or an argument,
        before any solve starts; the first exception of a solve, in the
        order of ``graphs``, once it ends (the solves not yet begun are
        cancelled).

    On one machine, and on a Dask cluster::

        results = quorvel.cutwidth_many(graphs, time_limit=60)
        with dask.distributed.Client("tcp://scheduler:8786") as client:
            results = quorvel.cutwidth_many(graphs, executor=client)
    """
    time_limit = positive_or_none(time_limit, "time_limit", whole=False)
    memory = memory_bytes(memory)
    if threads is not None:
        threads = thread_count(threads)
    if workers is not None and (isinstance(workers, bool) or not isinstance(workers, int)
                                or workers < 1):
        raise ValueError(f"workers is a whole number above 0 or None, not {workers!r}")
    numbered = [_numbered(graph, weight, weights) for graph in graphs]
    if not numbered:
        return []
    own = executor is None
    if own:
        from concurrent.futures import ProcessPoolExecutor
        if workers is None:
            workers = min(len(numbered), _core.available_cores())
        executor = ProcessPoolExecutor(max_workers=workers)
    try:
        slots = _slots(executor)
        extra = {}
        if type(executor).__module__.startswith("distributed"):
            # no hashing of the graphs to name the tasks: each is its own
            extra["pure"] = False
        futures = [executor.submit(_solve_one, g, slots, time_limit, threads, memory, **extra)
                   for g in numbered]
        try:
            return [future.result() for future in futures]
        except BaseException:
            for future in futures:
                future.cancel()
            raise
    finally:
        if own:
            executor.shutdown(wait=True, cancel_futures=True)
