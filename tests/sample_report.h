// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel's output for a random graph and a random arrangement of it, printed
// with Quorvel's own line functions: the input of the tests and the
// benchmark of Quorvel-draw at sizes Quorvel itself could not solve.
#ifndef QUORVEL_DRAW_SAMPLE_REPORT_H
#define QUORVEL_DRAW_SAMPLE_REPORT_H

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "quorvel_shared.h"

namespace quorvel {

// A random graph placed by a random arrangement.
struct SampleGraph {
  std::vector<int32_t> position, vertex_at;
  std::vector<Edge> edges;
  std::vector<int64_t> count;  // at every gap
  int64_t width = 0;
};

// n >= 1 vertices, m edges between random vertices (loops and parallel
// edges included), the vertices shuffled onto the positions. With reach > 0
// each edge joins vertices at most reach positions apart, so that the
// crossing lines of a large graph stay few.
inline SampleGraph MakeSampleGraph(int32_t n, int32_t m, unsigned seed,
                                   int32_t reach) {
  std::mt19937 random(seed);
  SampleGraph graph;
  std::vector<int32_t> &position = graph.position, &vertex_at = graph.vertex_at;
  position.resize(n);
  for (int32_t v = 0; v < n; ++v) position[v] = v;
  for (int32_t v = n - 1; v > 0; --v)
    std::swap(position[v], position[random() % (v + 1)]);
  vertex_at.resize(n);
  for (int32_t v = 0; v < n; ++v) vertex_at[position[v]] = v;
  graph.edges.resize(m);
  for (Edge &edge : graph.edges) {
    const int32_t from = static_cast<int32_t>(random() % n);
    int32_t to = static_cast<int32_t>(random() % n);
    if (reach > 0)
      to = vertex_at[std::clamp<int32_t>(
          position[from] + static_cast<int32_t>(random() % (2 * reach + 1)) -
              reach,
          0, n - 1)];
    edge = {from, to, 1};
  }
  graph.count.assign(n, 0);
  for (const Edge &edge : graph.edges)
    for (int32_t g = position[edge.from]; g < position[edge.to]; ++g)
      ++graph.count[g];
  graph.width = *std::max_element(graph.count.begin(), graph.count.end());
  graph.count.resize(n - 1);
  return graph;
}

// The report of MakeSampleGraph's graph: its width and exactly its forced
// crossings.
inline std::string SampleReport(int32_t n, int32_t m, unsigned seed,
                                const std::string &file = "sample.txt",
                                int32_t reach = 0) {
  const SampleGraph graph = MakeSampleGraph(n, m, seed, reach);
  std::string out = "argc = 2\narg 0: Quorvel\narg 1: " + file + "\n";
  out += CountsLine(n, m);
  for (const Edge &edge : graph.edges) out += EdgeLine(edge);
  out += "GLPK Integer Optimizer 5.0\nINTEGER OPTIMAL SOLUTION FOUND\n\n";
  out += WidthLine(graph.width);
  for (int32_t v = 0; v < n; ++v) out += PlacementLine(v, graph.position[v], 1.0);
  for (const Edge &edge : graph.edges)
    for (int32_t g = graph.position[edge.from]; g < graph.position[edge.to]; ++g)
      out += CrossingLine(edge, g, 1.0);
  return out;
}

// The same graph and order as Quorvel-dp's JSON answer, laid out as it
// writes it (two spaces of indent, every field), the vertices named
// "prefix" and their number.
inline std::string SampleJson(int32_t n, int32_t m, unsigned seed,
                              const std::string &file = "sample.txt",
                              int32_t reach = 0,
                              const std::string &prefix = "package-") {
  const SampleGraph graph = MakeSampleGraph(n, m, seed, reach);
  const auto name = [&](int32_t v) {
    return "\"" + prefix + std::to_string(v) + "\"";
  };
  const auto list = [](std::string &out, const char *field, int32_t count,
                       const auto &item) {
    out += std::string("  \"") + field + "\": [";
    for (int32_t i = 0; i < count; ++i)
      out += (i ? ",\n    " : "\n    ") + item(i);
    out += count ? "\n  ],\n" : "],\n";
  };
  std::string out = "{\n  \"program\": \"Quorvel-dp\",\n  \"graph\": \"" +
                    file + "\",\n  \"format\": \"edges\",\n";
  out += "  \"width\": " + std::to_string(graph.width) +
         ",\n  \"proven\": true,\n  \"lower_bound\": " +
         std::to_string(graph.width) + ",\n";
  list(out, "vertices", n, name);
  list(out, "labels", n, name);
  list(out, "edges", m, [&](int32_t e) {
    const Edge &edge = graph.edges[e];
    return "{\n      \"from\": " + name(edge.from) + ",\n      \"to\": " +
           name(edge.to) + ",\n      \"weight\": 1\n    }";
  });
  list(out, "order", n, [&](int32_t p) { return name(graph.vertex_at[p]); });
  out += "  \"positions\": {";
  for (int32_t v = 0; v < n; ++v)
    out += (v ? ",\n    " : "\n    ") + name(v) + ": " +
           std::to_string(graph.position[v]);
  out += "\n  },\n";
  list(out, "gaps", n - 1,
       [&](int32_t g) { return std::to_string(graph.count[g]); });
  out += "  \"parts\": [],\n  \"seconds\": 0.5\n}\n";
  return out;
}

}  // namespace quorvel

#endif  // QUORVEL_DRAW_SAMPLE_REPORT_H
