// SPDX-License-Identifier: GPL-3.0-or-later
// The width of an order, counted in one place for the whole library: the
// public OrderWidth and GapCounts, the bounds' local moves and every
// method's check of the order it returns. Internal to the solver library.
//
// An arc from position a to position b > a adds its weight to the cut of
// every prefix of the order that holds a but not b: +weight where its span
// starts, -weight where it ends, summed along the order.
#ifndef QUORVEL_SOLVER_ORDER_WIDTH_H
#define QUORVEL_SOLVER_ORDER_WIDTH_H

#include <cstdint>
#include <vector>

#include "bounds.h"

namespace quorvel {
namespace detail {

// The position of each vertex in order; std::invalid_argument (naming
// what) unless order is a permutation of 0..n-1.
std::vector<int32_t> Positions(int32_t n, const std::vector<int32_t> &order,
                               const char *what);

// The cut of the first s vertices, s = 0..n (0 at both ends), of the order
// whose positions are given, from the arcs that for_each_arc passes to its
// argument as (from, to, weight).
template <typename ForEachArc>
std::vector<int64_t> PrefixCuts(int32_t n, const std::vector<int32_t> &position,
                                ForEachArc for_each_arc) {
  std::vector<int64_t> cut(static_cast<size_t>(n) + 1, 0);
  for_each_arc([&](int32_t from, int32_t to, int64_t weight) {
    const int32_t a = position[from], b = position[to];
    if (a >= b) return;  // backward or a self-loop: in no cut
    cut[a + 1] += weight;
    cut[b + 1] -= weight;
  });
  for (int32_t s = 1; s <= n; ++s) cut[s] += cut[s - 1];
  return cut;
}

// The same for a part's arcs.
std::vector<int64_t> PrefixCuts(const PartGraph &g, const std::vector<int32_t> &position);

// The width of an order of the part's k vertices (a permutation of 0..k-1).
int64_t PartOrderWidth(const PartGraph &g, const std::vector<int32_t> &order);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_ORDER_WIDTH_H
