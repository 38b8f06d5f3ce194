# SPDX-License-Identifier: GPL-3.0-or-later
"""The answer of quorvel.cutwidth, in the names of the graph's vertices,
and the records that go with it: each part, and the solve's progress.

They are plain values: equal when their fields are, copied, deep-copied
and pickled field by field (so they travel to and from worker processes),
and a Result keeps its graph with it, so that its JSON and its picture
come out the same after the trip.
"""

from . import _core


class _Record:
    """Fields named by _fields; equality, copies and pickles by them."""

    __slots__ = ()
    _fields = ()

    def __getstate__(self):
        return {name: getattr(self, name) for name in self._fields}

    def __setstate__(self, state):
        for name in self._fields:
            object.__setattr__(self, name, state[name])

    def __eq__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        return self.__getstate__() == other.__getstate__()

    __hash__ = None


class Progress(_Record):
    """Where a solve is: what the ``progress`` callback of
    :func:`quorvel.cutwidth` is given, at least once a second while the
    solve runs and once as it ends.

    Attributes:
        part: the part being worked on, from 1, among the parts of two or
            more vertices (in the last call, the last part).
        parts: how many parts of two or more vertices there are.
        vertices: the vertices of this part.
        method: what works on it: "bounds" (its bounds and first order),
            "table" or "search" (solving it exactly), "tree".
        best: the width of the best order of the part found so far (before
            the first, the weight of its edges, which no order exceeds); in
            the last call, the graph's width.
        lower_bound: proved: the graph's width is at least this (the part's
            own bound or the graph's, the larger); in the last call, the
            graph's lower bound.
        proving: the width the search is trying to reach, or None.
        fraction: the share of the part's work done, 0 to 1, where known
            (the table; 1 in the last call of a proven solve), else None.
        seconds: seconds since the solve began.
    """

    __slots__ = ("part", "parts", "vertices", "method", "best", "lower_bound",
                 "proving", "fraction", "seconds")
    _fields = __slots__

    @classmethod
    def _of(cls, p):
        """From the solver's record."""
        self = cls.__new__(cls)
        for name in cls._fields:
            object.__setattr__(self, name, getattr(p, name))
        return self

    def __repr__(self):
        return (f"Progress(part {self.part} of {self.parts}, {self.vertices} vertices, "
                f"{self.method}, best {self.best}, lower bound {self.lower_bound})")


class Part(_Record):
    """One strongly connected part of two or more vertices, as it was solved.

    Attributes:
        vertices: how many vertices it holds.
        members: their names, in their order in ``Result.order`` (where
            they stand side by side).
        edges: the edges inside it, weights counted, an undirected edge
            once (as the graph holds it), not as its two arcs.
        lower_bound: the lower bound proved for it.
        upper_bound: the width of its first heuristic order.
        width: the width of the order kept for it.
        optimal: the width is the part's own smallest, proved.
        settled: nothing better is needed for the graph: optimal, or no
            more than the graph's lower bound.
        proven: deprecated: the same as ``settled``.
        method: what answered it last: "single vertex", "bounds", "table",
            "search" or "tree".
        lower_bound_by: what proved the lower bound: "cuts", "flow",
            "spectral", "table", "search", "tree" or "cover".
        width_by: what found the order kept: "heuristic", "order search",
            "table", "search", "tree" or "cover".
        seconds: the time spent on it, bounds included.
    """

    __slots__ = ("vertices", "members", "edges", "lower_bound", "upper_bound", "width",
                 "optimal", "settled", "method", "lower_bound_by", "width_by", "seconds")
    _fields = __slots__

    @classmethod
    def _of(cls, p, members, edges):
        """From the solver's record, the names of its vertices and its edges
        as the graph holds them."""
        self = cls.__new__(cls)
        for name in cls._fields:
            value = members if name == "members" else edges if name == "edges" else getattr(
                p, name)
            object.__setattr__(self, name, value)
        return self

    @property
    def proven(self):
        """Deprecated: the same as ``settled``."""
        return self.settled

    def __repr__(self):
        state = ("optimal" if self.optimal else
                 "within the graph's bound" if self.settled else "not proven")
        return (f"Part({self.vertices} vertices, width {self.width}, {state}, "
                f"{self.method})")


def _text_names(names):
    """Each name as text for the JSON answer: str() where that tells them
    apart, else repr(); UTF-8, with what cannot be shown replaced there."""
    for shown in (str, repr):
        texts = [shown(name) for name in names]
        if len(set(texts)) == len(texts):
            return [text.encode("utf-8", "surrogatepass") for text in texts]
    raise ValueError("two vertices have the same str() and the same repr(): "
                     "the JSON answer cannot tell them apart")


def _part_edges(graph, members, parts):
    """Each part's edges as the graph holds them: the solver's count of its
    arcs, less the second arc of each undirected edge inside it."""
    counts = [p.edges for p in parts]
    if not any(graph.reverse):
        return counts
    part = {}
    for i, names in enumerate(members):
        for name in names:
            part[graph.index[name]] = i
    for a, b, w, reverse in zip(graph.from_, graph.to, graph.weight, graph.reverse):
        if reverse and part.get(a, -1) == part.get(b, -2):
            counts[part[a]] -= w
    return counts


def _members(graph, numbers, parts):
    """The names of each part's vertices in the order: the parts stand
    side by side in it, in the order of the parts' list."""
    if not parts:
        return []
    part_of = _core.part_of(len(graph.names), graph.from_, graph.to, graph.weight)
    members, p = [], 0
    while p < len(numbers):
        q = p + 1
        while q < len(numbers) and part_of[numbers[q]] == part_of[numbers[p]]:
            q += 1
        if q - p >= 2:
            members.append([graph.names[v] for v in numbers[p:q]])
        p = q
    return members


class Result(_Record):
    """An order of the vertices and what is known of its width.

    Attributes:
        width: the cutwidth of ``order``: the most edges (weights counted)
            running forward across one gap between neighbours.
        order: the vertices' names, from the first position to the last.
        position: each name's position in ``order``, from 0.
        gaps: the count at each gap of ``order``: ``gaps[g]`` counts the
            edges (weights counted) from a position at or before ``g`` to
            one after it; its largest is ``width``.
        proven: True when ``width`` is the smallest width of any order.
        lower_bound: a proven lower bound; equal to ``width`` when proven.
        stop_reason: None when proven; else why the solve stopped early:
            "time limit", "interrupted" or "memory" (no method could get
            the memory a part needed).
        parts: one :class:`quorvel.Part` for each strongly connected part
            of two or more vertices, in their order in ``order``.
        threads: the most threads that ran at once.
        seconds: the time the solve took.

    In Jupyter the result shows as its arc diagram (``_repr_svg_``);
    ``to_json()`` gives the answer as ``Quorvel-dp --output json`` does.
    Results are equal when every field is, the graph solved included; they
    pickle and deep-copy with all of it.
    """

    __slots__ = ("width", "order", "position", "gaps", "proven", "lower_bound",
                 "stop_reason", "parts", "threads", "seconds", "_graph", "_memory_split")
    # position is made again from order
    _fields = tuple(name for name in __slots__ if name != "position")

    def __init__(self, graph, solution):
        names = graph.names
        numbers = solution.order
        self.width = solution.width
        self.order = [names[v] for v in numbers]
        self.position = {name: p for p, name in enumerate(self.order)}
        self.gaps = _core.gap_counts(len(names), graph.from_, graph.to, graph.weight,
                                     numbers)
        self.proven = solution.proven
        self.lower_bound = solution.lower_bound
        self.stop_reason = solution.stop_reason
        members = _members(graph, numbers, solution.parts)
        edges = _part_edges(graph, members, solution.parts)
        self.parts = [Part._of(p, m, e) for p, m, e in zip(solution.parts, members, edges)]
        self.threads = solution.threads
        self.seconds = solution.seconds
        self._graph = graph
        self._memory_split = solution.memory_split

    def __setstate__(self, state):
        super().__setstate__(state)
        self.position = {name: p for p, name in enumerate(self.order)}

    def to_json(self):
        """The answer as ``Quorvel-dp --output json`` gives it for the same
        graph read as an edge list: one JSON object (a str) with "width",
        "proven", "lower_bound", "vertices", "labels", "edges" (an
        undirected edge as its two arcs), "file_edges" and
        "undirected_edges" (the edges as the graph holds them, an
        undirected one once), "order", "positions", "gaps", "parts" and
        "seconds". Names are given as
        text: their str(), or their repr() where two str() are equal.
        ``Quorvel-draw`` draws it."""
        graph = self._graph
        numbers = [graph.index[name] for name in self.order]
        undirected = sum(w for w, reverse in zip(graph.weight, graph.reverse) if reverse)
        return _core.answer_json(_text_names(graph.names), graph.from_, graph.to,
                                 graph.weight, self, numbers, graph.title, undirected)

    def _repr_svg_(self):
        """The arc diagram Quorvel-draw makes of ``to_json()``: what Jupyter
        shows for the result."""
        return _core.answer_svg(self.to_json())

    def __repr__(self):
        state = "proven" if self.proven else (
            f"not proven, lower bound {self.lower_bound} ({self.stop_reason})")
        return (f"<quorvel.Result width {self.width}, {state}, "
                f"{len(self.order)} vertices>")


# How often the progress callback is called at the least while a solve runs.
_PROGRESS_INTERVAL = 0.5


def solve(numbered, time_limit, threads, memory, progress):
    """The Result of the numbered graph, its arguments checked already."""
    told = None
    if progress is not None:
        def told(p):
            progress(Progress._of(p))
    try:
        solution = _core.solve(len(numbered.names), numbered.from_, numbered.to,
                               numbered.weight, float(time_limit), threads, memory,
                               told, _PROGRESS_INTERVAL)
    except BaseException as error:
        attached = getattr(error, "result", None)
        if isinstance(attached, _core.Solution):
            error.result = Result(numbered, attached)
        raise
    return Result(numbered, solution)
