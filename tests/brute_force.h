// SPDX-License-Identifier: GPL-3.0-or-later
// The width of an arrangement counted straight from its definition, and the
// smallest width found by trying every arrangement: the tests' independent
// measure of both solvers.
#ifndef QUORVEL_TESTS_BRUTE_FORCE_H
#define QUORVEL_TESTS_BRUTE_FORCE_H

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "quorvel.h"

namespace quorvel_test {

// The count at every gap of the arrangement that puts vertex v at
// position[v]: the edges whose from-vertex stands at or before the gap and
// whose to-vertex after it.
inline std::vector<int64_t> GapCounts(const std::vector<Edge> &edges,
                                      const std::vector<int> &position, int n) {
  std::vector<int64_t> count(static_cast<size_t>(std::max(n, 1)), 0);
  for (const Edge &e : edges)
    for (int g = 0; g < n; ++g)
      if (position[e.from] <= g && position[e.to] > g) ++count[g];
  return count;
}

inline int64_t Width(const std::vector<Edge> &edges,
                     const std::vector<int> &position, int n) {
  const std::vector<int64_t> count = GapCounts(edges, position, n);
  return *std::max_element(count.begin(), count.end());
}

// The smallest width over all n! arrangements.
inline int64_t BruteForceWidth(const std::vector<Edge> &edges, int n) {
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  int64_t best = INT64_MAX;
  do {
    std::vector<int> position(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p) position[order[p]] = p;
    best = std::min(best, Width(edges, position, n));
  } while (std::next_permutation(order.begin(), order.end()));
  return best;
}

}  // namespace quorvel_test

#endif  // QUORVEL_TESTS_BRUTE_FORCE_H
