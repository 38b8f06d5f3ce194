// SPDX-License-Identifier: GPL-3.0-or-later
// A program of someone who uses the installed libraries: every installed
// header, and its own Edge, InputGraph, QuorvelError, Format and Count in
// the global namespace, which must not clash with anything the headers
// declare, nor with what the libraries hold inside (a static library's
// code for its own Edge must stay its own). It solves a graph of its own,
// then reads the same graph from a GraphML file (argument 1) and from the
// Quorvel file beside it (the same name ending in .txt), solves them,
// checks the widths and writes the picture of the answer as SVG (argument
// 2).
#include <quorvel/cutwidth_dp.h>
#include <quorvel/edge.h>
#include <quorvel/error.h>
#include <quorvel/export.h>
#include <quorvel/graph_files.h>
#include <quorvel/picture.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

struct Edge {
  short tail, head;  // a layout of its own
};

struct InputGraph {
  int n;
  std::vector<Edge> edges;
};

struct QuorvelError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Method { kMine };

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...) {
  va_list args, copy;
  va_start(args, format);
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(&text[0], text.size() + 1, format, args);
  va_end(args);
  return text;
}

std::string Count(int64_t count, const char *singular, const char *plural) {
  return Format("%lld %s", static_cast<long long>(count), count == 1 ? singular : plural);
}

// The smallest width of g, and an order that has it.
long long Solve(const InputGraph &g, std::vector<int> *order) {
  std::vector<quorvel::Edge> edges;
  for (const Edge &e : g.edges) {
    quorvel::Edge edge;  // weight 1 by default
    edge.from = e.tail;
    edge.to = e.head;
    edges.push_back(edge);
  }
  quorvel::Options options;  // every default
  options.threads = 2;
  const quorvel::Result result = quorvel::SolveCutwidth(g.n, edges, options);
  order->assign(result.order.begin(), result.order.end());
  if (!result.proven || quorvel::OrderWidth(g.n, edges, result.order) != result.width)
    throw QuorvelError("not proven, or not the order's width");
  return result.width;
}

// Reads the graph file, solves it and writes the picture to svg_path;
// returns the width.
long long SolveFile(const std::string &path, quorvel::InputFormat format,
                    const std::string &svg_path) {
  quorvel::ReadOptions read;
  read.format = format;
  const quorvel::InputGraph graph = quorvel::ReadInput(path, read);
  if (graph.vertices() != 7 || graph.edges.size() != 16)
    throw QuorvelError(Format("%s: %s, %zu edges", path.c_str(),
                              Count(graph.vertices(), "vertex", "vertices").c_str(),
                              graph.edges.size()));
  const quorvel::Result result = quorvel::SolveCutwidth(graph.vertices(), graph.edges);
  if (!result.proven ||
      quorvel::OrderWidth(graph.vertices(), graph.edges, result.order) != result.width)
    throw QuorvelError("the file's graph: not proven, or not the order's width");
  const std::string svg =
      quorvel::DrawAnswer(graph, quorvel::AnswerOf(result, 0.0), path);
  if (svg.find("</svg>") == std::string::npos) throw QuorvelError("no SVG");
  std::FILE *out = std::fopen(svg_path.c_str(), "w");
  if (!out || std::fputs(svg.c_str(), out) < 0 || std::fclose(out) != 0)
    throw QuorvelError(Format("cannot write %s", svg_path.c_str()));
  return result.width;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: user GRAPHML SVG\n");
    return 2;
  }
  // A directed 3-cycle (width 1) and, joined to it by one edge, four
  // vertices with edges both ways between every two (width 4 in any order).
  InputGraph g{7, {}};
  g.edges.assign(4, Edge{0, 0});
  g.edges[0] = {0, 1};
  g.edges[1] = {1, 2};
  g.edges[2] = {2, 0};
  g.edges[3] = {2, 3};
  for (short a = 3; a < 7; ++a)
    for (short b = 3; b < 7; ++b)
      if (a != b) g.edges.push_back({a, b});
  try {
    std::vector<int> order;
    const long long width = Solve(g, &order);
    // a permutation of the vertices
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i)
      if (sorted.size() != static_cast<size_t>(g.n) || sorted[i] != static_cast<int>(i))
        throw QuorvelError("not a permutation");
    std::string quorvel_file = argv[1];
    quorvel_file.replace(quorvel_file.rfind('.'), std::string::npos, ".txt");
    for (const long long file_width :
         {SolveFile(quorvel_file, quorvel::InputFormat::kQuorvel, argv[2]),
          SolveFile(argv[1], quorvel::InputFormat::kGraphml, argv[2])})
      if (file_width != width)
        throw QuorvelError(Format("the file's graph has width %lld", file_width));
    std::printf("width %lld, %s\n", width, Count(g.n, "vertex", "vertices").c_str());
    return width == 4 ? 0 : 1;
  } catch (const quorvel::Error &error) {
    std::fprintf(stderr, "%s:%ld: %s\n", argv[1], error.line, error.what());
  } catch (const std::exception &error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  return 1;
}
