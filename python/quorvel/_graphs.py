# SPDX-License-Identifier: GPL-3.0-or-later
"""The graphs users hold, numbered for the solver.

A networkx graph keeps its nodes' order, an igraph Graph its vertices'
(named by their "name" attribute where it has one, else by their
numbers); the vertices of an edge iterable (a networkx edge view, a
Mapping whose keys are edges) are numbered by first appearance.
Undirected graphs, and the edge views of undirected networkx graphs,
count every edge both ways.
"""

import numbers
from collections.abc import Iterable, Mapping

_INT64_MAX = (1 << 63) - 1
_INT32_MAX = (1 << 31) - 1


class Graph:
    """A graph numbered 0..n-1: names[v] is vertex v's name. An undirected
    edge is two arcs side by side, the second marked in reverse."""

    __slots__ = ("names", "index", "from_", "to", "weight", "reverse", "title")

    def __init__(self, title):
        self.names = []
        self.index = {}
        self.from_ = []
        self.to = []
        self.weight = []
        self.reverse = []
        self.title = title

    def vertex(self, name):
        number = self.index.get(name)
        if number is None:
            number = self.index[name] = len(self.names)
            self.names.append(name)
        return number

    def add(self, u, v, w, reverse=False):
        self.from_.append(self.vertex(u))
        self.to.append(self.vertex(v))
        self.weight.append(w)
        self.reverse.append(reverse)

    # pickled without the index, which is made again from the names
    def __getstate__(self):
        return (self.names, self.from_, self.to, self.weight, self.reverse, self.title)

    def __setstate__(self, state):
        self.names, self.from_, self.to, self.weight, self.reverse, self.title = state
        self.index = {name: v for v, name in enumerate(self.names)}

    def __eq__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        return self.__getstate__() == other.__getstate__()

    __hash__ = None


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
            numbered.add(v, u, w, reverse=True)
    if not carried and numbered.from_:
        raise ValueError(f"no edge of the graph has the attribute {weight!r}")
    return numbered


def _from_igraph(graph, weight, weights=None):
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
    elif weights is not None:
        values = list(weights)
        if len(values) != graph.ecount():
            raise ValueError(f"weights holds {len(values)} values for the graph's "
                             f"{graph.ecount()} edges")
    shown = f"{weight!r}=" if weight is not None else ""
    two_way = not graph.is_directed()
    for e, (a, b) in enumerate(graph.get_edgelist()):
        u, v = names[a], names[b]
        w = _weight(values[e] if values is not None else None, shown, u, v)
        numbered.from_.append(a)
        numbered.to.append(b)
        numbered.weight.append(w)
        numbered.reverse.append(False)
        if two_way and a != b:
            numbered.from_.append(b)
            numbered.to.append(a)
            numbered.weight.append(w)
            numbered.reverse.append(True)
    return numbered


def _viewed(edges):
    """The networkx graph whose edges a networkx edge view shows, or None."""
    if not type(edges).__module__.startswith("networkx"):
        return None
    graph = getattr(edges, "_graph", None)
    if graph is None:
        graph = getattr(getattr(edges, "_viewer", None), "_graph", None)
    return graph if hasattr(graph, "is_directed") else None


def _items(edges):
    """(edge, data) for each edge: the item itself and None from an
    iterable, a key and its value from a Mapping (an edge view maps each
    edge to its attributes; a dict may map it to its weight)."""
    if isinstance(edges, Mapping):
        for key in edges:
            yield key, edges[key], True
    else:
        for item in edges:
            yield item, None, False


def _from_edges(edges, weight):
    viewed = _viewed(edges)
    two_way = viewed is not None and not viewed.is_directed()
    numbered = Graph("edge list" if viewed is None else f"networkx {type(edges).__name__}")
    carried = weight is None
    shown = f"{weight!r}=" if weight is not None else ""
    for item, data, mapped in _items(edges):
        if isinstance(item, (str, bytes)) or not isinstance(item, Iterable):
            raise TypeError(f"an edge is a (u, v) or (u, v, w) tuple, not {item!r}")
        item = tuple(item)
        # a Mapping's keys may be (u, v, key), as a multigraph's edge view's
        if len(item) == 2 or (mapped and len(item) == 3):
            u, v = item[:2]
        elif len(item) == 3:
            u, v, data = item
        else:
            raise TypeError(f"an edge is a (u, v) or (u, v, w) tuple, not {item!r}")
        if isinstance(data, Mapping):
            # the edge's attributes: networkx's edges(data=True), an edge view
            value = data.get(weight) if weight is not None else None
            carried = carried or value is not None
            w = _weight(value, shown, u, v)
        else:
            w = _weight(data, "", u, v)
        numbered.add(u, v, w)
        if two_way and u != v:
            numbered.add(v, u, w, reverse=True)
    if not carried and numbered.from_:
        raise ValueError(f"no edge of the graph has the attribute {weight!r}")
    return numbered


def numbered(graph, weight=None, weights=None):
    """The graph as Graph; TypeError for what is not a graph. weights is
    igraph's name: an attribute, as weight, or an igraph Graph's weights in
    the order of its edges."""
    igraph = hasattr(graph, "vcount") and hasattr(graph, "get_edgelist")
    if weights is not None:
        if weight is not None:
            raise TypeError("weight and weights say the same: give one of them")
        if isinstance(weights, str):
            weight, weights = weights, None
        elif not igraph:
            raise TypeError("weights is the name of an edge attribute, or the weights "
                            "of an igraph Graph's edges in their order, not "
                            f"{type(weights).__name__}")
        elif isinstance(weights, bytes) or not isinstance(weights, Iterable):
            raise TypeError("weights is the name of an edge attribute or a sequence "
                            f"of the edges' weights, not {weights!r}")
    if weight is not None and not isinstance(weight, str):
        raise TypeError(f"weight names an edge attribute, not {weight!r}")
    if hasattr(graph, "is_directed") and hasattr(graph, "adj") and hasattr(graph, "nodes"):
        result = _from_networkx(graph, weight)
    elif igraph:
        result = _from_igraph(graph, weight, weights)
    elif isinstance(graph, Iterable) and not isinstance(graph, (str, bytes)):
        result = _from_edges(graph, weight)
    else:
        raise TypeError(
            "the graph is a networkx graph, an igraph Graph or an iterable of "
            f"(u, v) or (u, v, w) edges, not {type(graph).__name__}")
    if len(result.names) > _INT32_MAX:
        raise ValueError("more vertices than fit in 32 bits")
    return result
