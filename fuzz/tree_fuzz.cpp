// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the two-way trees' method. The bytes:
//   0      the vertex count, 2 + b % 15;
//   1      the weight on every edge both ways, 1 + b % 3;
//   2...   vertex v's neighbour among the vertices before it, b % v, one
//          byte a vertex from vertex 1 (missing bytes: vertex v - 1).
// The tree method must take the part, return a permutation whose width is
// the width returned, proven, and that width must be the table's.
// Seeds: fuzz/seeds/tree_fuzz (FUZZ_TARGET=tree_fuzz scripts/fuzz).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "quorvel/cutwidth_dp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const int n = 2 + data[0] % 15;
  const int64_t weight = 1 + data[1] % 3;
  std::vector<quorvel::Edge> edges;
  for (int v = 1; v < n; ++v) {
    const size_t at = static_cast<size_t>(v) + 1;
    const int u = at < size ? data[at] % v : v - 1;
    edges.push_back({u, v, weight});
    edges.push_back({v, u, weight});
  }
  const quorvel::Result tree = quorvel::SolveCutwidth(n, edges);
  if (!tree.proven || tree.parts.size() != 1 || tree.parts[0].method != quorvel::Method::kTree)
    std::abort();
  std::vector<int32_t> sorted = tree.order;
  std::sort(sorted.begin(), sorted.end());
  for (int v = 0; v < n; ++v)
    if (sorted[v] != v) std::abort();
  if (quorvel::OrderWidth(n, edges, tree.order) != tree.width) std::abort();
  quorvel::Options table;
  table.choice = quorvel::Choice::kTable;
  table.threads = 1;
  if (quorvel::SolveCutwidth(n, edges, table).width != tree.width) std::abort();
  return 0;
}
