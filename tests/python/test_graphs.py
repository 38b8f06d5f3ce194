# SPDX-License-Identifier: GPL-3.0-or-later
# The graphs users hold: names of every hashable kind, networkx and igraph
# graphs directed and undirected, parallel edges, weights from an attribute.
import igraph as ig
import networkx as nx
import pytest

import quorvel
from conftest import random_edges


class Tag:
    """A hashable name that is equal only to itself."""

    def __repr__(self):
        return "Tag()"


def test_names_of_every_hashable_kind():
    tag = Tag()
    names = [0, "0", (0, "x"), frozenset({2}), None, 2.5, b"b", tag, ("nested", (1,)),
             -7, "with space"]
    # a cycle through them all and chords: one part
    edges = [(names[i], names[(i + 1) % len(names)]) for i in range(len(names))]
    edges += [(names[i], names[(i * 5 + 3) % len(names)]) for i in range(len(names))]
    r = quorvel.cutwidth(edges)
    assert len(r.order) == len(names) and set(r.order) == set(names)
    assert any(name is tag for name in r.order)
    assert r.position[tag] == r.order.index(tag)
    assert quorvel.width(edges, r.order) == r.width
    # the same graph under other names solves the same
    text = {name: f"n{i}" for i, name in enumerate(names)}
    s = quorvel.cutwidth([(text[u], text[v]) for u, v in edges])
    assert (s.width, s.proven) == (r.width, r.proven)


# Each networkx or igraph graph beside the edge list it stands for.
def networkx_cases():
    # no edge twice: a DiGraph keeps one of each
    edges = list(dict.fromkeys(random_edges(9, 20, 11)))
    weighted = list({e[:2]: e for e in random_edges(9, 20, 12, weights=True)}.values())
    multi = nx.MultiDiGraph()
    multi.add_edges_from(edges + edges[:5])
    undirected = nx.Graph(random_edges(8, 14, 13))
    loose = nx.DiGraph(edges)
    loose.add_node("alone")
    with_weights = nx.DiGraph()
    for u, v, w in weighted:
        with_weights.add_edge(u, v, w=w)
    with_weights.add_edge("x", "y")  # no "w": counts once
    return [
        ("DiGraph", nx.DiGraph(edges), None, edges),
        ("isolated vertex", loose, None, edges + [("alone", "alone")]),
        ("MultiDiGraph", multi, None, edges + edges[:5]),
        ("Graph", undirected, None,
         [e for u, v in undirected.edges for e in ((u, v), (v, u))]),
        ("MultiGraph", nx.MultiGraph([(1, 2), (1, 2), (2, 3)]), None,
         [(1, 2), (2, 1)] * 2 + [(2, 3), (3, 2)]),
        ("weight attribute", with_weights, "w",
         [(u, v, w) for u, v, w in with_weights.edges(data="w", default=1)]),
        ("edges(data=True)", list(with_weights.edges(data=True)), "w",
         [(u, v, w) for u, v, w in with_weights.edges(data="w", default=1)]),
        ("generator", (e for e in edges), None, edges),
        ("lists", [list(e) for e in weighted], None, weighted),
        # edge views are Mappings of each edge to its attributes
        ("G.edges()", nx.DiGraph(edges).edges(), None, edges),
        ("G.edges with weights", with_weights.edges, "w",
         [(u, v, w) for u, v, w in with_weights.edges(data="w", default=1)]),
        ("MultiDiGraph.edges(keys=True)", multi.edges(keys=True), None, edges + edges[:5]),
        ("Graph.edges()", undirected.edges(), None,
         [e for u, v in undirected.edges for e in ((u, v), (v, u))]),
        ("Graph.edges(data=True)", undirected.edges(data=True), None,
         [e for u, v in undirected.edges for e in ((u, v), (v, u))]),
        ("dict of edges to weights", {e[:2]: e[2] for e in weighted}, None, weighted),
    ]


@pytest.mark.parametrize("what,graph,weight,edges", networkx_cases(),
                         ids=[c[0] for c in networkx_cases()])
def test_networkx_graphs_and_iterables(what, graph, weight, edges):
    r = quorvel.cutwidth(graph, weight=weight)
    expected = quorvel.cutwidth(edges)
    assert (r.width, r.proven) == (expected.width, expected.proven)
    assert sorted(map(repr, r.order)) == sorted(map(repr, expected.order))
    assert quorvel.width(edges, r.order) == r.width


def test_parallel_edges_count_like_a_weight():
    multi = nx.MultiDiGraph([("a", "b")] * 3 + [("b", "a")])
    assert quorvel.width(multi, ["a", "b"]) == 3
    assert quorvel.width([("a", "b", 3), ("b", "a")], ["a", "b"]) == 3


def test_an_undirected_edge_counts_both_ways():
    assert quorvel.width(nx.Graph([("a", "b")]), ["a", "b"]) == 1
    assert quorvel.width(nx.Graph([("a", "b")]), ["b", "a"]) == 1
    assert quorvel.cutwidth(nx.path_graph(5)).width == 1


def test_igraph_graphs():
    edges = random_edges(10, 25, 21, weights=True)
    names = sorted({x for u, v, _ in edges for x in (u, v)})
    number = {name: i for i, name in enumerate(names)}
    g = ig.Graph(n=len(names), edges=[(number[u], number[v]) for u, v, _ in edges],
                 directed=True)
    g.vs["name"] = names
    g.es["w"] = [w for _, _, w in edges]
    r = quorvel.cutwidth(g, weight="w")
    assert sorted(r.order) == names
    assert (r.width, r.proven) == (quorvel.cutwidth(edges).width, True)
    assert quorvel.width(g, r.order, weight="w") == r.width
    # without the attribute every edge counts once
    assert quorvel.cutwidth(g).width == quorvel.cutwidth([e[:2] for e in edges]).width
    with pytest.raises(ValueError, match="attribute 'nope'"):
        quorvel.cutwidth(g, weight="nope")
    # igraph's own word: an attribute's name, or the weights in g.es's order
    for weights in ("w", g.es["w"], tuple(g.es["w"])):
        s = quorvel.cutwidth(g, weights=weights)
        assert (s.width, s.proven) == (r.width, True)
        assert quorvel.width(g, s.order, weights=weights) == s.width
    assert quorvel.cutwidth(g, weights=[0] * g.ecount()).width == 0
    for weights, error, text in ((g.es["w"][1:], ValueError, "holds 24 values for the graph's 25"),
                                 (5, TypeError, "sequence of the edges' weights")):
        with pytest.raises(error, match=text):
            quorvel.cutwidth(g, weights=weights)
    with pytest.raises(TypeError, match="give one of them"):
        quorvel.cutwidth(g, weight="w", weights="w")
    # unnamed vertices go by their numbers; undirected counts both ways
    lattice = ig.Graph.Lattice([6, 6], circular=False)
    r = quorvel.cutwidth(lattice)
    assert r.width == 7 and sorted(r.order) == list(range(36))
