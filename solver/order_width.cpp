// SPDX-License-Identifier: GPL-3.0-or-later
// The width of an order and the count at each of its gaps, for a whole
// graph (public) and for one part.
#include "order_width.h"

#include <algorithm>
#include <stdexcept>

#include "components.h"
#include "quorvel/cutwidth_dp.h"

namespace quorvel {
namespace detail {

std::vector<int32_t> Positions(int32_t n, const std::vector<int32_t> &order,
                               const char *what) {
  if (order.size() != static_cast<size_t>(n)) throw std::invalid_argument(what);
  std::vector<int32_t> position(n, -1);
  for (int32_t p = 0; p < n; ++p) {
    if (order[p] < 0 || order[p] >= n || position[order[p]] != -1)
      throw std::invalid_argument(what);
    position[order[p]] = p;
  }
  return position;
}

std::vector<int64_t> PrefixCuts(const PartGraph &g, const std::vector<int32_t> &position) {
  return PrefixCuts(g.k, position, [&](auto &&visit) {
    for (int32_t u = 0; u < g.k; ++u)
      for (int32_t e = g.out_start[u]; e < g.out_start[u + 1]; ++e)
        visit(u, g.out_to[e], g.out_weight[e]);
  });
}

int64_t PartOrderWidth(const PartGraph &g, const std::vector<int32_t> &order) {
  const std::vector<int64_t> cut =
      PrefixCuts(g, Positions(g.k, order, "not an order of the part"));
  return *std::max_element(cut.begin(), cut.end());
}

namespace {

// The prefix cuts of an order of a whole graph, its edges checked.
std::vector<int64_t> GraphPrefixCuts(int32_t n, const std::vector<Edge> &edges,
                                     const std::vector<int32_t> &order) {
  CheckGraph(n, edges);
  const std::vector<int32_t> position =
      Positions(n, order, "the order does not hold every vertex once");
  return PrefixCuts(n, position, [&](auto &&visit) {
    for (const Edge &e : edges) visit(e.from, e.to, e.weight);
  });
}

}  // namespace
}  // namespace detail

int64_t OrderWidth(int32_t n, const std::vector<Edge> &edges,
                   const std::vector<int32_t> &order) {
  const std::vector<int64_t> cut = detail::GraphPrefixCuts(n, edges, order);
  return *std::max_element(cut.begin(), cut.end());
}

std::vector<int64_t> GapCounts(int32_t n, const std::vector<Edge> &edges,
                               const std::vector<int32_t> &order) {
  const std::vector<int64_t> cut = detail::GraphPrefixCuts(n, edges, order);
  // gap g is the cut of the first g + 1 vertices, g = 0..n-2
  if (n < 2) return {};
  return std::vector<int64_t>(cut.begin() + 1, cut.end() - 1);
}

}  // namespace quorvel
