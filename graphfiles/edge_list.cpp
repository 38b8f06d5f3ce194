// SPDX-License-Identifier: GPL-3.0-or-later
// The edge list: one edge per line, FROM TO, separated by any run of
// blanks or tabs, and with --weights a third field, the edge's weight; a
// vertex alone on a line has no edges; `#` at the start of a token
// comments out the rest of the line. Names are any tokens, numbers
// included, numbered in order of first appearance. With --undirected
// every edge goes both ways.
#include <cctype>
#include <string_view>
#include <unordered_map>

#include "formats.h"
#include "quorvel/graph_files.h"
#include "quorvel_shared.h"

namespace quorvel {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

InputGraph ReadEdgeList(const std::string &text, const ReadOptions &options) {
  InputGraph graph;
  graph.format = InputFormat::kEdges;
  // the numbering's keys view the text itself
  VertexNumbering<std::string_view> vertex(graph);
  long line = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view row(text.data() + start, end - start);
    start = end + 1;
    ++line;
    if (row.find('\0') != std::string_view::npos)
      throw Error("a NUL byte: this is not a text file", line);
    std::string_view tokens[4];
    size_t count = 0, i = 0;
    while (i < row.size()) {
      while (i < row.size() && IsBlank(row[i])) ++i;
      if (i == row.size() || row[i] == '#') break;
      const size_t first = i;
      while (i < row.size() && !IsBlank(row[i])) ++i;
      if (count == 4) break;
      tokens[count++] = row.substr(first, i - first);
    }
    if (count == 0) continue;
    if (count == 4 || (count == 3 && !options.weights))
      throw Error(
          (count == 4 ? std::string("more than three fields")
                      : "a third field " + Quote(tokens[2])) +
              ": an edge line is FROM TO" + (options.weights ? " WEIGHT" : "") +
              ", a vertex line one name" +
              (options.weights ? "" : "; --weights counts a third field as the edge's weight") +
              "; names with blanks: --format csv, quoted",
          line);
    int64_t weight = 1;
    if (count == 3 && !ParseMultiplicity(tokens[2], &weight))
      throw Error("the weight " + Quote(tokens[2]) +
                      " is not a whole number from 0 to 2147483647",
                  line);
    const int32_t from = vertex(tokens[0], line);
    if (count == 1) continue;
    const int32_t to = vertex(tokens[1], line);
    graph.edges.push_back({from, to, weight});
    if (options.undirected && from != to) {
      graph.edges.push_back({to, from, weight});
      graph.undirected_edges += weight;
    }
  }
  if (graph.names.empty())
    throw Error("no vertices: the edge list holds no edge and no vertex");
  return graph;
}

}  // namespace quorvel
