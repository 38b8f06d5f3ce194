// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes Quorvel-dp's solver with small weighted graphs. The bytes:
//   0      the vertex count, 1 + b % 14;
//   1      the threads, 1 + b % 3, and the method, (b / 3) % 3: the choice
//          made per part, the table forced, the search forced; the search's
//          free steps off when (b / 9) is odd;
//   2      the weight scale, one of 1, 85, 257, 65537 by b % 4: weights that
//          take the table past one and two bytes;
//   3...   one edge from every three bytes: from, to, and weight
//          (b % 4) * scale, 0 counting nowhere.
// The order returned must be a permutation with the width returned, proven;
// the width must be the one a single thread finds by the choice made per
// part, and up to 7 vertices the smallest of all orders.
// Seeds: fuzz/seeds/dp_fuzz (FUZZ_TARGET=dp_fuzz scripts/fuzz).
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
    for (const Edge &e : edges)
      if (position[e.from] <= g && position[e.to] > g) count += e.weight;
    width = std::max(width, count);
  }
  return width;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const int n = 1 + data[0] % 14;
  quorvel::Options options;
  options.threads = 1 + data[1] % 3;
  const quorvel::Choice choices[] = {quorvel::Choice::kAuto, quorvel::Choice::kTable,
                                     quorvel::Choice::kSearch};
  options.choice = choices[(data[1] / 3) % 3];
  options.greedy_steps = (data[1] / 9) % 2 == 0;
  const int64_t scales[] = {1, 85, 257, 65537};
  const int64_t scale = scales[data[2] % 4];
  std::vector<Edge> edges;
  for (size_t i = 3; i + 2 < size; i += 3)
    edges.push_back({data[i] % n, data[i + 1] % n, (data[i + 2] % 4) * scale});

  const quorvel::Result s = quorvel::SolveCutwidth(n, edges, options);
  std::vector<int32_t> sorted = s.order;
  std::sort(sorted.begin(), sorted.end());
  if (static_cast<int>(sorted.size()) != n) std::abort();
  for (int v = 0; v < n; ++v)
    if (sorted[v] != v) std::abort();
  if (!s.proven || s.lower_bound != s.width) std::abort();
  if (Width(edges, s.order) != s.width) std::abort();
  if (quorvel::OrderWidth(n, edges, s.order) != s.width) std::abort();
  quorvel::Options plain;
  plain.threads = 1;
  if (quorvel::SolveCutwidth(n, edges, plain).width != s.width) std::abort();
  if (n <= 7) {
    std::vector<int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    do {
      if (Width(edges, order) < s.width) std::abort();
    } while (std::next_permutation(order.begin(), order.end()));
  }
  return 0;
}
