// SPDX-License-Identifier: GPL-3.0-or-later
// The bounds of a part's dense cores (see core_bound.h): the cores by
// their core numbers, their connected pieces, the cuts' and flow bounds
// of each.
#include "core_bound.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "flow_bound.h"

namespace quorvel {
namespace detail {

PartGraph InducedPart(const PartGraph &g, const std::vector<int32_t> &inside) {
  std::vector<int32_t> index(static_cast<size_t>(g.k), -1);
  for (size_t i = 0; i < inside.size(); ++i) index[inside[i]] = static_cast<int32_t>(i);
  std::vector<PartArc> arcs;
  for (int32_t v : inside)
    for (int32_t e = g.out_start[v]; e < g.out_start[v + 1]; ++e)
      if (index[g.out_to[e]] >= 0) arcs.push_back({index[v], index[g.out_to[e]], g.out_weight[e]});
  return MakePartGraph(static_cast<int32_t>(inside.size()), std::move(arcs));
}

PartGraph TwoCore(const PartGraph &g) {
  const std::vector<int32_t> core = CoreNumbers(MakeNeighbours(g), g.k);
  std::vector<int32_t> inside;
  for (int32_t v = 0; v < g.k; ++v)
    if (core[v] >= 2) inside.push_back(v);
  if (static_cast<int32_t>(inside.size()) == g.k) return g;
  return InducedPart(g, inside);
}

namespace {

// The core levels tried, deepest first: 2, 3, 4, then half again each
// time, and the deepest, each that leaves fewer vertices than the one
// below it and fewer than the whole part (at least 3).
std::vector<int32_t> Levels(const std::vector<int32_t> &core, int32_t k) {
  const int32_t deepest = core.empty() ? 0 : *std::max_element(core.begin(), core.end());
  std::vector<int32_t> tried;
  for (int32_t d = 2; d < deepest; d = d < 4 ? d + 1 : d + d / 2) tried.push_back(d);
  if (deepest >= 2) tried.push_back(deepest);
  std::vector<int32_t> levels;
  int32_t last = k;
  for (int32_t d : tried) {
    int32_t size = 0;
    for (int32_t c : core) size += c >= d;
    if (size < last && size >= 3) levels.push_back(d);
    last = std::min(last, size);
  }
  std::reverse(levels.begin(), levels.end());
  return levels;
}

// The connected pieces of the vertices of core number d or more, the
// largest four (largest first), each ascending.
std::vector<std::vector<int32_t>> Pieces(const Neighbours &n, const std::vector<int32_t> &core,
                                         int32_t d) {
  const int32_t k = static_cast<int32_t>(core.size());
  std::vector<char> seen(static_cast<size_t>(k), 0);
  std::vector<std::vector<int32_t>> pieces;
  for (int32_t s = 0; s < k; ++s) {
    if (core[s] < d || seen[s]) continue;
    std::vector<int32_t> queue(1, s);
    seen[s] = 1;
    for (size_t head = 0; head < queue.size(); ++head)
      for (int32_t e = n.start[queue[head]]; e < n.start[queue[head] + 1]; ++e) {
        const int32_t u = n.to[e];
        if (core[u] >= d && !seen[u]) {
          seen[u] = 1;
          queue.push_back(u);
        }
      }
    if (queue.size() >= 3) pieces.push_back(std::move(queue));
  }
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const std::vector<int32_t> &a, const std::vector<int32_t> &b) {
                     return a.size() > b.size();
                   });
  if (pieces.size() > 4) pieces.resize(4);
  for (std::vector<int32_t> &piece : pieces) std::sort(piece.begin(), piece.end());
  return pieces;
}

}  // namespace

CoreBoundResult CoreBound(const PartGraph &g, const CoreLimits &limits) {
  CoreBoundResult best;
  if (g.k < 4 || g.out_to.empty()) return best;
  const Neighbours n = MakeNeighbours(g);
  const std::vector<int32_t> core = CoreNumbers(n, g.k);
  double left = limits.work;
  for (int32_t d : Levels(core, g.k)) {
    for (const std::vector<int32_t> &inside : Pieces(n, core, d)) {
      if (limits.stop && limits.stop->Stopped()) return best;
      const PartGraph piece = InducedPart(g, inside);
      auto take = [&](int64_t bound, bool flow) {
        if (bound > best.bound) best = {bound, flow, piece.k};
      };
      take(LowerBound(piece), false);
      // the flow within half of the work left: its first routing whole,
      // then the rounds that fit
      const double first = FlowBoundWork(piece), share = left / 2;
      if (piece.k < 4 || first > share) continue;
      const double k = piece.k;
      const double round = k * (static_cast<double>(piece.edges()) + 2 * k * std::log2(k));
      FlowBoundLimits flow;
      flow.threads = limits.threads;
      flow.stop = limits.stop;
      flow.rounds = static_cast<int>(std::min(1000.0, std::floor((share - first) / round)));
      left -= first + flow.rounds * round;
      take(MulticommodityFlowBound(piece, flow).bound, true);
    }
  }
  return best;
}

}  // namespace detail
}  // namespace quorvel
