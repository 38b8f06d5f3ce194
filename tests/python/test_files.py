# SPDX-License-Identifier: GPL-3.0-or-later
# Graph files as networkx's and igraph's own writers make them, read back
# by Quorvel-dp: every name byte for byte in the JSON and the order, the
# same width and the same edge count from every format.
import json
import os
import subprocess

import igraph as ig
import networkx as nx
import pytest

import quorvel

# Names that graph files mangle: entities, a name that is a Pajek keyword
# (Debian's bc), one starting with '%' (systemd's), backslashes (a systemd
# unit's), quotes, blanks, UTF-8.
NAMES = ["bc", "%i.device", "a&b", "caf\u00e9", "back\\slash", 'a"q', "sp ace",
         "*Arcs", "x<y>", "system-systemd\\x2dcryptsetup.slice", "1", "&amp;"]
# a cycle through every name and chords: one part, width 2
EDGES = [(i, (i + 1) % len(NAMES)) for i in range(len(NAMES))] + \
        [(i, (i + 5) % len(NAMES)) for i in range(0, len(NAMES), 3)]


def run(path, *options):
    binary = os.environ["QUORVEL_DP_BINARY"]
    answers = []
    for output in ("json", "order"):
        done = subprocess.run([binary, str(path), "--output", output, "--threads", "2",
                               *options], capture_output=True, timeout=120)
        assert done.returncode == 0, done.stderr.decode()
        assert done.stderr == b""
        answers.append(done.stdout.decode("utf-8"))
    answer = json.loads(answers[0])
    lines = answers[1].split("\n")
    assert lines[0] == f"Z = {answer['width']} ;" and lines[-1] == ""
    assert lines[1:-1] == answer["order"], "the order's names as the JSON's"
    return answer


def networkx_files(tmp_path, graph):
    files = {}
    for writer, name in ((nx.write_graphml, "g.graphml"), (nx.write_gml, "g.gml"),
                         (nx.write_pajek, "g.net")):
        files[f"networkx {name}"] = tmp_path / f"nx-{name}"
        writer(graph, files[f"networkx {name}"])
    return files


def igraph_files(tmp_path, graph):
    files = {}
    for writer, name in ((graph.write_graphml, "g.graphml"), (graph.write_gml, "g.gml"),
                         (graph.write_pajek, "g.net")):
        files[f"igraph {name}"] = tmp_path / f"ig-{name}"
        writer(str(files[f"igraph {name}"]))
    return files


@pytest.mark.parametrize("directed", [True, False])
def test_names_come_back_as_written(tmp_path, directed):
    g = nx.DiGraph() if directed else nx.Graph()
    g.add_nodes_from(NAMES)
    g.add_edges_from((NAMES[a], NAMES[b]) for a, b in EDGES)
    h = ig.Graph(directed=directed)
    h.add_vertices(len(NAMES))
    h.vs["name"] = NAMES
    h.vs["id"] = NAMES  # igraph's Pajek writer labels vertices by their id
    h.add_edges(EDGES)
    expected = quorvel.cutwidth(g)
    assert expected.proven
    files = {**networkx_files(tmp_path, g), **igraph_files(tmp_path, h)}
    for label, path in files.items():
        answer = run(path)
        assert answer["vertices"] == NAMES, label
        assert sorted(answer["order"]) == sorted(NAMES), label
        assert answer["width"] == expected.width, label
        # counted as the graph has them, an undirected edge once
        assert answer["file_edges"] == g.number_of_edges(), label
        assert answer["undirected_edges"] == (0 if directed else g.number_of_edges()), label


def test_undirected_edge_list_with_the_option(tmp_path):
    # networkx's edge list of an undirected graph: one line an edge
    g = nx.cycle_graph(7)
    g.add_edges_from([(0, 3), (2, 5)])
    path = tmp_path / "g.edges"
    nx.write_edgelist(g, path, data=False)
    undirected = run(path, "--undirected")
    assert undirected["width"] == quorvel.cutwidth(g).width
    assert undirected["file_edges"] == g.number_of_edges() == undirected["undirected_edges"]
    # read as written, each edge one way, it is a graph of another width
    assert run(path)["width"] != undirected["width"]


def test_weights_the_same_in_every_format(tmp_path):
    g = nx.DiGraph()
    g.add_weighted_edges_from([("a", "b", 3), ("b", "c", 2), ("c", "a", 1), ("a", "c", 2),
                               ("c", "b", 1)])
    expected = quorvel.cutwidth(g, weight="weight").width
    unweighted = quorvel.cutwidth(nx.DiGraph(g.edges())).width
    assert expected != unweighted
    files = networkx_files(tmp_path, g)
    h = ig.Graph.from_networkx(g)
    h.vs["name"] = h.vs["id"] = h.vs["_nx_name"]
    del h.vs["_nx_name"]
    files.update(igraph_files(tmp_path, h))
    csv = tmp_path / "g.csv"
    csv.write_text("source,target,weight\n" +
                   "".join(f"{u},{v},{w}\n" for u, v, w in g.edges(data="weight")))
    files["csv"] = csv
    for label, path in files.items():
        assert run(path, "--weights")["width"] == expected, label
        assert run(path)["width"] == unweighted, label


def test_undirected_counts_as_the_graph_holds_them():
    # the Petersen graph: 15 edges, read as 30 arcs; one part
    g = nx.petersen_graph()
    for graph in (g, ig.Graph.from_networkx(g)):
        r = quorvel.cutwidth(graph)
        assert [p.edges for p in r.parts] == [15]
        answer = json.loads(r.to_json())
        assert (answer["file_edges"], answer["undirected_edges"]) == (15, 15)
        assert len(answer["edges"]) == 30
    # a directed graph's arcs are its edges
    d = nx.DiGraph([(0, 1), (1, 0), (1, 2), (2, 1)])
    r = quorvel.cutwidth(d)
    assert [p.edges for p in r.parts] == [4]
    assert json.loads(r.to_json())["undirected_edges"] == 0
