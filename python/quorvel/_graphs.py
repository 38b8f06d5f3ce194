# SPDX-License-Identifier: GPL-3.0-or-later
"""The graphs users hold, numbered for the solver.

A networkx graph keeps its nodes' order, an igraph Graph its vertices'
(named by their "name" attribute where it has one, else by their
numbers); the vertices of an edge iterable are numbered by first
appearance. Undirected graphs count every edge both ways.
"""

import numbers
from collections.abc import Iterable, Mapping

_INT64_MAX = (1 << 63) - 1
_INT32_MAX = (1 << 31) - 1


class Graph:
    """A graph numbered 0..n-1: names[v] is vertex v's name."""

    __slots__ = ("names", "index", "from_", "to", "weight", "title")

    def __init__(self, title):
        self.names = []
        self.index = {}
        self.from_ = []
        self.to = []
        self.weight = []
        self.title = title

    def vertex(self, name):
        number = self.index.get(name)
        if number is None:
            number = self.index[name] = len(self.names)
            self.names.append(name)
        return number

    def add(self, u, v, w):
        self.from_.append(self.vertex(u))
        self.to.append(self.vertex(v))
        self.weight.append(w)


def _weight(value, attribute, u, v):
    """An edge's weight as a whole number of 0 or more fitting in 64 bits;
    a negative one is left for the solver to refuse."""
    if value is None:
        return 1
    if isinstance(value, bool) or not isinstance(value, (numbers.Integral, float)):
        raise TypeError(
            f"edge ({u!r}, {v!r}): weight {attribute}{value!r} is not a whole number")
    if isinstance(value, float):
        if not value.is_integer():
            raise TypeError(
                f"edge ({u!r}, {v!r}): weight {attribute}{value!r} is not a whole number")
        value = int(value)
    value = int(value)
    if value > _INT64_MAX:
        raise ValueError(f"edge ({u!r}, {v!r}): weight {value} does not fit in 64 bits")
    return value


def _from_networkx(graph, weight):
    title = graph.graph.get("name") or f"networkx {type(graph).__name__}"
    numbered = Graph(str(title))
    for node in graph.nodes:
        numbered.vertex(node)
    two_way = not graph.is_directed()
    carried = weight is None
    shown = f"{weight!r}=" if weight is not None else ""
    for u, v, data in graph.edges(data=True):
        value = None
        if weight is not None and weight in data:
            value = data[weight]
            carried = True
        w = _weight(value, shown, u, v)
        numbered.add(u, v, w)
        if two_way and u != v:
            numbered.add(v, u, w)
    if not carried and numbered.from_:
        raise ValueError(f"no edge of the graph has the attribute {weight!r}")
    return numbered


def _from_igraph(graph, weight):
    title = f"igraph {type(graph).__name__}"
    if "name" in graph.attributes() and graph["name"]:
        title = str(graph["name"])
    numbered = Graph(title)
    if "name" in graph.vs.attributes():
        names = graph.vs["name"]
    else:
        names = range(graph.vcount())
    for name in names:
        numbered.vertex(name)
    if len(numbered.names) != graph.vcount():
        raise ValueError("two vertices of the igraph Graph have the same name")
    values = None
    if weight is not None:
        if weight not in graph.es.attributes():
            raise ValueError(f"no edge of the graph has the attribute {weight!r}")
        values = graph.es[weight]
    shown = f"{weight!r}=" if weight is not None else ""
    two_way = not graph.is_directed()
    for e, (a, b) in enumerate(graph.get_edgelist()):
        u, v = names[a], names[b]
        w = _weight(values[e] if values is not None else None, shown, u, v)
        numbered.from_.append(a)
        numbered.to.append(b)
        numbered.weight.append(w)
        if two_way and a != b:
            numbered.from_.append(b)
            numbered.to.append(a)
            numbered.weight.append(w)
    return numbered


def _from_edges(edges, weight):
    numbered = Graph("edge list")
    carried = weight is None
    for item in edges:
        if isinstance(item, (str, bytes)) or not isinstance(item, Iterable):
            raise TypeError(f"an edge is a (u, v) or (u, v, w) tuple, not {item!r}")
        item = tuple(item)
        if len(item) == 2:
            u, v = item
            w = 1
        elif len(item) == 3:
            u, v, data = item
            if isinstance(data, Mapping):
                # networkx's edges(data=True)
                value = data.get(weight) if weight is not None else None
                carried = carried or value is not None
                w = _weight(value, f"{weight!r}=", u, v)
            else:
                w = _weight(data, "", u, v)
        else:
            raise TypeError(f"an edge is a (u, v) or (u, v, w) tuple, not {item!r}")
        numbered.add(u, v, w)
    if not carried and numbered.from_:
        raise ValueError(f"no edge of the graph has the attribute {weight!r}")
    return numbered


def numbered(graph, weight=None):
    """The graph as Graph; TypeError for what is not a graph."""
    if weight is not None and not isinstance(weight, str):
        raise TypeError(f"weight names an edge attribute, not {weight!r}")
    if hasattr(graph, "is_directed") and hasattr(graph, "adj") and hasattr(graph, "nodes"):
        result = _from_networkx(graph, weight)
    elif hasattr(graph, "vcount") and hasattr(graph, "get_edgelist"):
        result = _from_igraph(graph, weight)
    elif isinstance(graph, Iterable) and not isinstance(graph, (str, bytes, Mapping)):
        result = _from_edges(graph, weight)
    else:
        raise TypeError(
            "the graph is a networkx graph, an igraph Graph or an iterable of "
            f"(u, v) or (u, v, w) edges, not {type(graph).__name__}")
    if len(result.names) > _INT32_MAX:
        raise ValueError("more vertices than fit in 32 bits")
    return result
