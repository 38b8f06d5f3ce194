# SPDX-License-Identifier: GPL-3.0-or-later
"""The smallest directed cutwidth of a graph, from Python.

An arrangement puts the vertices of a directed graph on a line. An edge
counts at the gap between two neighbours when its from-vertex stands
before that gap and its to-vertex after it: edges count in their own
direction only, and an edge of weight w counts w times. The width of an
arrangement is the largest count over its gaps; ``cutwidth`` finds an
arrangement of the smallest width, and proves it, where it can::

    >>> import networkx as nx, quorvel
    >>> r = quorvel.cutwidth(nx.grid_2d_graph(6, 6))  # undirected: both ways
    >>> r.width, r.proven
    (7, True)
    >>> quorvel.width(nx.DiGraph([("a", "b"), ("b", "c")]), ["c", "b", "a"])
    0

The graph is a networkx ``DiGraph`` or ``MultiDiGraph`` (an undirected
``Graph`` or ``MultiGraph`` counts every edge both ways), an igraph
``Graph``, or an iterable of ``(u, v)`` or ``(u, v, w)`` edges whose
vertices are any hashable values (a networkx edge view among them). The
solver is Quorvel-dp's: it splits the graph into strongly connected parts
and solves each exactly, on every core, by a table over its vertex sets or
by a search.

Results pickle, so many graphs are solved over many processes or
machines as Python users do it, with ``concurrent.futures``, joblib or
Dask; ``cutwidth_many`` does it with a thread count for each solve that
keeps the machine from being oversubscribed::

    >>> [r.width for r in quorvel.cutwidth_many([nx.cycle_graph(5), nx.path_graph(4)])]
    [2, 1]
"""

from . import _core
from ._batch import cutwidth_many
from ._graphs import numbered as _numbered
from ._options import memory_bytes as _memory_bytes
from ._options import positive_or_none as _positive_or_none
from ._options import thread_count as _thread_count
from ._result import Part, Progress, Result
from ._result import solve as _solve

__version__ = _core.version

__all__ = ["cutwidth", "cutwidth_many", "width", "Result", "Part", "Progress"]


def cutwidth(graph, *, time_limit=None, threads=0, memory=None, weight=None,
             weights=None, progress=None):
    """Finds an order of the graph's vertices of the smallest cutwidth.

    Args:
        graph: a networkx graph, an igraph Graph, or an iterable of
            ``(u, v)`` / ``(u, v, w)`` edges (``w`` a whole number, or a
            dict of edge attributes as networkx's ``edges(data=True)``
            gives), such as a networkx edge view (``G.edges()``; the view
            of an undirected graph counts both ways, as the graph does) or
            a Mapping whose keys are the edges and whose values are their
            weights or attributes; vertices are any hashable values.
        time_limit: seconds, or None for no limit. When it runs out the
            best order found is returned with ``proven`` False and
            ``stop_reason`` "time limit".
        threads: how many threads the solve may use, 1 to 1,024 (as
            Quorvel-dp's ``--threads``); 0 for every core this process may
            run on.
        memory: what the solver's tables and memos may take at once: bytes,
            or an amount as Quorvel-dp's ``--memory`` takes it ("512M",
            "1.5G", "4G": K, M, G, T of 1,024 each); None for the solver's
            own budget, what ``Quorvel-dp`` takes without ``--memory``:
            what the machine can give, leaving room for others, asked
            again before the memo grows and before a table (the README
            says how).
        weight: the name of an edge attribute holding each edge's weight (a
            whole number of 0 or more; an edge without it counts once), or
            None to count every edge once. In an edge iterable a number as
            the third member is the weight whatever this says.
        weights: igraph's way of saying it: the name of an edge attribute
            (as ``weight``), or for an igraph Graph a sequence of the
            weights in the order of ``g.es``. Give ``weight`` or
            ``weights``, not both.
        progress: None, or a callable taking a :class:`quorvel.Progress`:
            called at least once a second while the solve runs, with the
            best width found and the lower bound proved, and once as it
            ends. It runs on the calling thread, one call at a time, and an
            exception it raises stops the solve (within a second) and
            reaches the caller.

    Returns:
        A :class:`quorvel.Result`.

    Raises:
        TypeError: for what is not a graph, a weight that is not a whole
            number, or arguments of the wrong type.
        ValueError: for the solver's refusals (a negative weight, weights
            that add up beyond 63 bits) and arguments out of range (more
            than 1,024 threads among them).
        KeyboardInterrupt: on Ctrl-C, which stops the solve within a
            fraction of a second; its attribute ``result`` holds the best
            answer found (not proven, ``stop_reason`` "interrupted"). An
            exception from ``progress`` carries it the same way.

    The solve releases the GIL: other Python threads run meanwhile. It
    pickles its arguments and its result, so that it runs as it is under
    ``concurrent.futures.ProcessPoolExecutor``, ``multiprocessing``,
    joblib and Dask (see :func:`quorvel.cutwidth_many`).
    """
    time_limit = _positive_or_none(time_limit, "time_limit", whole=False)
    memory = _memory_bytes(memory)
    threads = _thread_count(threads)
    if progress is not None and not callable(progress):
        raise TypeError(f"progress is a callable or None, not {progress!r}")
    return _solve(_numbered(graph, weight, weights), time_limit, threads, memory, progress)


def width(graph, order, *, weight=None, weights=None):
    """The cutwidth of an order of the graph's vertices.

    Args:
        graph: as for :func:`cutwidth`.
        order: every vertex's name once, from the first position to the last.
        weight, weights: as for :func:`cutwidth`.

    Raises:
        ValueError: when ``order`` names something that is not a vertex of
            the graph, or does not hold every vertex once; the solver's
            refusals of the graph.
        TypeError: as for :func:`cutwidth`.
    """
    numbered = _numbered(graph, weight, weights)
    numbers_ = []
    for name in order:
        try:
            numbers_.append(numbered.index[name])
        except KeyError:
            raise ValueError(f"the order names {name!r}, which is not a vertex "
                             "of the graph") from None
        except TypeError:
            raise TypeError(f"the order names {name!r}, which is not hashable") from None
    return _core.order_width(len(numbered.names), numbered.from_, numbered.to,
                             numbered.weight, numbers_)
