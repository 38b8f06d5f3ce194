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

#include "quorvel_io.h"

// n >= 1 vertices, m edges between random vertices (loops and parallel
// edges included), the vertices shuffled onto the positions; the report
// holds the width of that arrangement and exactly its forced crossings.
// With reach > 0 each edge joins vertices at most reach positions apart,
// so that the crossing lines of a large graph stay few.
inline std::string SampleReport(int32_t n, int32_t m, unsigned seed,
                                const std::string &file = "sample.txt",
                                int32_t reach = 0) {
  std::mt19937 random(seed);
  std::vector<int32_t> position(n);
  for (int32_t v = 0; v < n; ++v) position[v] = v;
  for (int32_t v = n - 1; v > 0; --v)
    std::swap(position[v], position[random() % (v + 1)]);
  std::vector<int32_t> vertex_at(n);
  for (int32_t v = 0; v < n; ++v) vertex_at[position[v]] = v;
  std::vector<Edge> edges(m);
  for (Edge &edge : edges) {
    const int32_t from = static_cast<int32_t>(random() % n);
    int32_t to = static_cast<int32_t>(random() % n);
    if (reach > 0)
      to = vertex_at[std::clamp<int32_t>(
          position[from] + static_cast<int32_t>(random() % (2 * reach + 1)) -
              reach,
          0, n - 1)];
    edge = {from, to, 1};
  }
  std::vector<int> count(n, 0);
  for (const Edge &edge : edges)
    for (int32_t g = position[edge.from]; g < position[edge.to]; ++g) ++count[g];

  std::string out = "argc = 2\narg 0: Quorvel\narg 1: " + file + "\n";
  out += CountsLine(n, m);
  for (const Edge &edge : edges) out += EdgeLine(edge);
  out += "GLPK Integer Optimizer 5.0\nINTEGER OPTIMAL SOLUTION FOUND\n\n";
  out += WidthLine(*std::max_element(count.begin(), count.end()));
  for (int32_t v = 0; v < n; ++v) out += PlacementLine(v, position[v], 1.0);
  for (const Edge &edge : edges)
    for (int32_t g = position[edge.from]; g < position[edge.to]; ++g)
      out += CrossingLine(edge, g, 1.0);
  return out;
}

#endif  // QUORVEL_DRAW_SAMPLE_REPORT_H
