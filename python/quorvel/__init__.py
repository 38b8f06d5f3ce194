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
vertices are any hashable values. The solver is Quorvel-dp's: it splits
the graph into strongly connected parts and solves each exactly, on every
core, by a table over its vertex sets or by a search.
"""

import math
import numbers

from . import _core
from ._core import Part, Progress
from ._graphs import numbered as _numbered
from ._result import Result

__all__ = ["cutwidth", "width", "Result", "Part", "Progress"]


def _positive_or_none(value, name, whole):
    if value is None:
        return 0
    kind = numbers.Integral if whole else numbers.Real
    if isinstance(value, bool) or not isinstance(value, kind):
        raise TypeError(f"{name} is a {'whole ' if whole else ''}number, not {value!r}")
    if not value > 0 or (not whole and math.isinf(value)):
        raise ValueError(f"{name} must be above 0 (None: no limit), not {value!r}")
    return value


def cutwidth(graph, *, time_limit=None, threads=0, memory=None, weight=None,
             progress=None):
    """Finds an order of the graph's vertices of the smallest cutwidth.

    Args:
        graph: a networkx graph, an igraph Graph or an iterable of
            ``(u, v)`` / ``(u, v, w)`` edges (``w`` a whole number, or a
            dict of edge attributes as networkx's ``edges(data=True)``
            gives); vertices are any hashable values.
        time_limit: seconds, or None for no limit. When it runs out the
            best order found is returned with ``proven`` False and
            ``stop_reason`` "time limit".
        threads: how many threads the solve may use; 0 for every core this
            process may run on.
        memory: bytes the solver's tables and memos may take at once, or
            None for what physical memory and the address-space limit leave.
        weight: the name of an edge attribute holding each edge's weight (a
            whole number of 0 or more; an edge without it counts once), or
            None to count every edge once. In an edge iterable a number as
            the third member is the weight whatever this says.
        progress: None, or a callable taking a :class:`quorvel.Progress`,
            called while a part is solved exactly. It runs on the calling
            thread, one call at a time, and an exception it raises stops
            the solve and reaches the caller.

    Returns:
        A :class:`quorvel.Result`.

    Raises:
        TypeError: for what is not a graph, a weight that is not a whole
            number, or arguments of the wrong type.
        ValueError: for the solver's refusals (a negative weight, weights
            that add up beyond 63 bits) and arguments out of range.
        KeyboardInterrupt: on Ctrl-C, which stops the solve within a
            fraction of a second; its attribute ``result`` holds the best
            answer found (not proven, ``stop_reason`` "interrupted"). An
            exception from ``progress`` carries it the same way.

    The solve releases the GIL: other Python threads run meanwhile.
    """
    time_limit = _positive_or_none(time_limit, "time_limit", whole=False)
    memory = _positive_or_none(memory, "memory", whole=True)
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads is a whole number, not {threads!r}")
    if threads < 0:
        raise ValueError(f"threads must be 0 (every core) or more, not {threads!r}")
    if progress is not None and not callable(progress):
        raise TypeError(f"progress is a callable or None, not {progress!r}")
    numbered = _numbered(graph, weight)
    try:
        solution = _core.solve(len(numbered.names), numbered.from_, numbered.to,
                               numbered.weight, float(time_limit),
                               min(int(threads), (1 << 31) - 1),
                               min(int(memory), (1 << 63) - 1), progress)
    except BaseException as error:
        attached = getattr(error, "result", None)
        if isinstance(attached, _core.Solution):
            error.result = Result(numbered, attached)
        raise
    return Result(numbered, solution)


def width(graph, order, *, weight=None):
    """The cutwidth of an order of the graph's vertices.

    Args:
        graph: as for :func:`cutwidth`.
        order: every vertex's name once, from the first position to the last.
        weight: as for :func:`cutwidth`.

    Raises:
        ValueError: when ``order`` names something that is not a vertex of
            the graph, or does not hold every vertex once; the solver's
            refusals of the graph.
        TypeError: as for :func:`cutwidth`.
    """
    numbered = _numbered(graph, weight)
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
