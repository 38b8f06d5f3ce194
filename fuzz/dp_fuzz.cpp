// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes Quorvel-dp's solver with small graphs: the first byte gives the
// vertex count (1 to 14), the second the threads (1 to 3), every further
// pair of bytes one edge. The order returned must be a permutation with
// the width returned; up to 7 vertices that width must be the smallest of
// all orders, and one thread and several must agree.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "quorvel/cutwidth_dp.h"

using quorvel::Edge;

namespace {

int64_t Width(const std::vector<Edge> &edges, const std::vector<int32_t> &order) {
  const int n = static_cast<int>(order.size());
  std::vector<int> position(n);
  for (int p = 0; p < n; ++p) position[order[p]] = p;
  int64_t width = 0;
  for (int g = 0; g < n; ++g) {
    int64_t count = 0;
    for (const Edge &e : edges) count += position[e.from] <= g && position[e.to] > g;
    width = std::max(width, count);
  }
  return width;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const int n = 1 + data[0] % 14;
  quorvel::Options options;
  options.threads = 1 + data[1] % 3;
  std::vector<Edge> edges;
  for (size_t i = 2; i + 1 < size; i += 2)
    edges.push_back({data[i] % n, data[i + 1] % n, 1});

  const quorvel::Result s = quorvel::SolveCutwidth(n, edges, options);
  std::vector<int32_t> sorted = s.order;
  std::sort(sorted.begin(), sorted.end());
  for (int v = 0; v < n; ++v)
    if (static_cast<int>(sorted.size()) != n || sorted[v] != v) std::abort();
  if (Width(edges, s.order) != s.width) std::abort();
  if (options.threads > 1 && quorvel::SolveCutwidth(n, edges).width != s.width) std::abort();
  if (n <= 7) {
    std::vector<int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    do {
      if (Width(edges, order) < s.width) std::abort();
    } while (std::next_permutation(order.begin(), order.end()));
  }
  return 0;
}
