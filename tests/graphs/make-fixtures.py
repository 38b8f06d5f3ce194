#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the graph files that the graph libraries write themselves, for the
# readers' tests: one small directed graph (width 2) as networkx writes
# GraphML and GML, as igraph writes Pajek and GML, and as igraph writes an
# undirected GraphML. Debian's python3-networkx and python3-igraph; run
# with /usr/bin/python3 from this folder. The files are committed: the
# tests do not need either library.
import networkx as nx
import igraph as ig

names = ["main", "util", "io", "net work"]
edges = [(0, 1), (1, 2), (2, 0), (2, 3), (3, 1), (3, 0), (0, 2)]

g = nx.DiGraph()
g.add_nodes_from(names)
g.add_edges_from((names[a], names[b]) for a, b in edges)
nx.write_graphml(g, "networkx.graphml")
nx.write_gml(g, "networkx.gml")

h = ig.Graph(directed=True)
h.add_vertices(len(names))
h.vs["name"] = names
h.vs["id"] = names
h.add_edges(edges)
h.write_pajek("igraph.net")
h.write_gml("igraph.gml")

u = ig.Graph(n=3, edges=[(0, 1), (1, 2)], directed=False)
u.vs["id"] = ["x", "y", "z"]
u.write_graphml("igraph-undirected.graphml")
