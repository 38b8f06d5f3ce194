# SPDX-License-Identifier: GPL-3.0-or-later
"""The answer of quorvel.cutwidth, in the names of the graph's vertices."""

from . import _core


def _text_names(names):
    """Each name as text for the JSON answer: str() where that tells them
    apart, else repr(); UTF-8, with what cannot be shown replaced there."""
    for shown in (str, repr):
        texts = [shown(name) for name in names]
        if len(set(texts)) == len(texts):
            return [text.encode("utf-8", "surrogatepass") for text in texts]
    raise ValueError("two vertices have the same str() and the same repr(): "
                     "the JSON answer cannot tell them apart")


class Result:
    """An order of the vertices and what is known of its width.

    Attributes:
        width: the cutwidth of ``order``: the most edges (weights counted)
            running forward across one gap between neighbours.
        order: the vertices' names, from the first position to the last.
        position: each name's position in ``order``, from 0.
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
    """

    __slots__ = ("width", "order", "position", "proven", "lower_bound",
                 "stop_reason", "parts", "threads", "seconds", "_graph",
                 "_solution")

    def __init__(self, graph, solution):
        names = graph.names
        self.width = solution.width
        self.order = [names[v] for v in solution.order]
        self.position = {name: p for p, name in enumerate(self.order)}
        self.proven = solution.proven
        self.lower_bound = solution.lower_bound
        self.stop_reason = solution.stop_reason
        self.parts = solution.parts
        self.threads = solution.threads
        self.seconds = solution.seconds
        self._graph = graph
        self._solution = solution

    def to_json(self):
        """The answer as ``Quorvel-dp --output json`` gives it for the same
        graph read as an edge list: one JSON object (a str) with "width",
        "proven", "lower_bound", "vertices", "labels", "edges", "order",
        "positions", "gaps", "parts" and "seconds". Names are given as
        text: their str(), or their repr() where two str() are equal.
        ``Quorvel-draw`` draws it."""
        graph = self._graph
        return _core.answer_json(_text_names(graph.names), graph.from_, graph.to,
                                 graph.weight, self._solution, graph.title)

    def _repr_svg_(self):
        """The arc diagram Quorvel-draw makes of ``to_json()``: what Jupyter
        shows for the result."""
        return _core.answer_svg(self.to_json())

    def __repr__(self):
        state = "proven" if self.proven else (
            f"not proven, lower bound {self.lower_bound} ({self.stop_reason})")
        return (f"<quorvel.Result width {self.width}, {state}, "
                f"{len(self.order)} vertices>")
