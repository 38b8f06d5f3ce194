// SPDX-License-Identifier: GPL-3.0-or-later
// The readers at their edges, on the real binaries: the largest weight in
// every format that counts one, ten digits with leading zeros, one past
// the largest refused, an undirected self-loop read once, DOT's `\N`
// label (the node's own name), and Quorvel-draw reading a JSON answer
// whose positions reach the end of its order and beyond.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <tuple>
#include <vector>

#include "support.h"

namespace {

using quorvel_test::RunResult;
using quorvel_test::TempFile;
using Json = nlohmann::json;
using Edges = std::vector<std::tuple<std::string, std::string, int64_t>>;

const std::string kDp = QUORVEL_DP_BINARY;
const std::string kDraw = QUORVEL_DRAW_BINARY;

// A file and what it reads as: its edges as the JSON answer gives them
// (from, to, weight), its width and its labels; or the start of its
// refusal (after "Quorvel-dp: PATH").
struct Row {
  const char *name;
  const char *file_name;
  std::string contents;
  std::vector<std::string> options;
  Edges edges;
  int64_t width;
  std::vector<std::string> labels = {};  // empty: not checked
  std::string refusal = "";
};

const char *const kGraphml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
    "<key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"
    "<graph edgedefault=\"%s\">\n<node id=\"a\"/><node id=\"b\"/>\n"
    "<edge source=\"a\" target=\"b\"><data key=\"w\">%s</data></edge>\n"
    "<edge source=\"%s\" target=\"a\"><data key=\"w\">%s</data></edge>\n"
    "</graph></graphml>\n";

std::string Graphml(const char *kind, const char *w1, const char *second, const char *w2) {
  char text[1024];
  std::snprintf(text, sizeof text, kGraphml, kind, w1, second, w2);
  return text;
}

TEST(ReaderBoundaries, WeightsSelfLoopsAndLabels) {
  const std::string big = "2147483647";
  const int64_t kBig = 2147483647;
  const std::vector<std::string> w = {"--weights"};
  const std::vector<Row> rows = {
      {"edge list, the largest weight", "g.txt", "a b 2147483647\nb a 2147483647\n", w,
       {{"a", "b", kBig}, {"b", "a", kBig}}, kBig},
      {"edge list, ten digits with leading zeros", "g.txt", "a b 0000000007\nb a 0000000009\n",
       w, {{"a", "b", 7}, {"b", "a", 9}}, 7},
      {"edge list, one past the largest", "g.txt", "a b 2147483648\nb a 1\n", w, {}, 0, {},
       ":1: the weight"},
      {"CSV, the largest weight", "g.csv", "from,to,weight\na,b,2147483647\nb,a,2147483647\n",
       w, {{"a", "b", kBig}, {"b", "a", kBig}}, kBig},
      {"CSV, ten digits with leading zeros", "g.csv", "from,to,weight\na,b,0000000007\nb,a,8\n",
       w, {{"a", "b", 7}, {"b", "a", 8}}, 7},
      {"DOT, the largest weight", "g.gv",
       "digraph { a -> b [weight=2147483647]; b -> a [weight=\"2147483647\"] }", w,
       {{"a", "b", kBig}, {"b", "a", kBig}}, kBig},
      {"DOT, ten digits with leading zeros", "g.gv",
       "digraph { a -> b [weight=0000000007]; b -> a [weight=9] }", w,
       {{"a", "b", 7}, {"b", "a", 9}}, 7},
      {"DOT, one past the largest", "g.gv",
       "digraph { a -> b [weight=2147483648]; b -> a }", w, {}, 0, {}, ": DOT: the edge"},
      {"GraphML, the largest weight", "g.graphml", Graphml("directed", "2147483647", "b", "2147483647"),
       w, {{"a", "b", kBig}, {"b", "a", kBig}}, kBig},
      {"GML, the largest weight", "g.gml",
       "graph [ directed 1 node [ id 0 ] node [ id 1 ]\n"
       "edge [ source 0 target 1 weight 2147483647 ]\n"
       "edge [ source 1 target 0 weight 2147483647 ] ]\n",
       w, {{"0", "1", kBig}, {"1", "0", kBig}}, kBig},
      {"Pajek, the largest weight", "g.net",
       "*Vertices 2\n1 \"a\"\n2 \"b\"\n*Arcs\n1 2 2147483647\n2 1 2147483647\n", w,
       {{"a", "b", kBig}, {"b", "a", kBig}}, kBig},
      // Quorvel's own format shows its weights in the echo and counts none
      {"Quorvel, the largest weight", "g.txt", "vertices=2\nedges=2\n0 1 2147483647\n1 0 2147483647\n",
       {}, {{"0", "1", 1}, {"1", "0", 1}}, 1},
      {"DOT, an undirected self-loop once", "g.gv", "graph { a -- a; a -- b }", {},
       {{"a", "a", 1}, {"a", "b", 1}, {"b", "a", 1}}, 1},
      {"GraphML, an undirected self-loop once", "g.graphml",
       Graphml("undirected", "1", "a", "1"), w, {{"a", "b", 1}, {"b", "a", 1}, {"a", "a", 1}}, 1},
      {"GML, an undirected self-loop once", "g.gml",
       "graph [ directed 0 node [ id 0 ] node [ id 1 ]\n"
       "edge [ source 0 target 0 ] edge [ source 0 target 1 ] ]\n",
       {}, {{"0", "0", 1}, {"0", "1", 1}, {"1", "0", 1}}, 1},
      {"DOT, \\N labels are the names", "g.gv",
       "digraph { node [label=\"\\N\"]; a -> b; b -> a; c [label=\"N\"]; c -> a; "
       "d [label=\"\\\\N\"]; d -> c }",
       {}, {{"a", "b", 1}, {"b", "a", 1}, {"c", "a", 1}, {"d", "c", 1}}, 1,
       {"a", "b", "N", "\\\\N"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    TempFile file(row.contents, row.file_name);
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {file.path(), "--output", "json"});
    const RunResult run = quorvel_test::Run(kDp, args);
    if (!row.refusal.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      const std::string prefix = "Quorvel-dp: " + file.path() + row.refusal;
      EXPECT_EQ(run.err.compare(0, prefix.size(), prefix), 0) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    const Json answer = Json::parse(run.out);
    Edges edges;
    for (const Json &e : answer["edges"])
      edges.emplace_back(e["from"].get<std::string>(), e["to"].get<std::string>(),
                         e["weight"].get<int64_t>());
    EXPECT_EQ(edges, row.edges);
    EXPECT_EQ(answer["width"].get<int64_t>(), row.width);
    EXPECT_TRUE(answer["proven"].get<bool>());
    if (!row.labels.empty()) {
      EXPECT_EQ(answer["labels"].get<std::vector<std::string>>(), row.labels);
    }
  }
}

// Quorvel-draw reads the positions a JSON answer states against its order:
// a position inside the order but wrong, one equal to the order's length
// and one past it are each refused in one line; the answer as written is
// drawn.
TEST(ReaderBoundaries, DrawRefusesPositionsAtAndPastTheOrdersEnd) {
  TempFile graph("a b\nb c\nc a\n", "g.txt");
  const RunResult solved = quorvel_test::Run(kDp, {graph.path(), "--output", "json"});
  ASSERT_EQ(solved.status, 0) << solved.err;
  const Json answer = Json::parse(solved.out);
  const std::string first = answer["order"][0].get<std::string>();
  const int64_t n = static_cast<int64_t>(answer["order"].size());
  struct Case {
    const char *name;
    int64_t position;  // of the order's first vertex; -1: as written
  } cases[] = {{"as written", -1}, {"another place", 1}, {"at the end", n},
               {"past the end", n + 1}, {"far past the end", 1000000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Json changed = answer;
    if (c.position >= 0) changed["positions"][first] = c.position;
    TempFile file(changed.dump(2), "answer.json");
    const RunResult run = quorvel_test::Run(kDraw, {file.path()});
    if (c.position < 0) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.out.find("<svg"), std::string::npos);
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("\"positions\" puts '" + first + "' at " +
                           std::to_string(c.position)),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

}  // namespace
