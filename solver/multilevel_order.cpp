// SPDX-License-Identifier: GPL-3.0-or-later
// Multilevel orders of a part (see multilevel_order.h).
#include "multilevel_order.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "local_search.h"
#include "order_search.h"
#include "order_width.h"

namespace quorvel {
namespace detail {
namespace {

// Below this many vertices a level is ordered outright.
constexpr int32_t kCoarsest = 24;

// The weight of the arcs between u and w both ways (n's lists are sorted).
int64_t Between(const Neighbours &n, int32_t u, int32_t w) {
  const auto begin = n.to.begin() + n.start[u], end = n.to.begin() + n.start[u + 1];
  const auto it = std::lower_bound(begin, end, w);
  return it != end && *it == w ? n.weight[static_cast<size_t>(it - n.to.begin())] : 0;
}

// A level of the scheme: its graph, neighbours, and (from an order) the
// order it holds before its refinement.
struct Level {
  const PartGraph *graph = nullptr;
  Neighbours neighbours;
  std::vector<int32_t> coarse;  // of the level below: each vertex's vertex here
  std::vector<int32_t> order;
};

}  // namespace

Coarsening Coarsen(const PartGraph &g, const Neighbours &n, const std::vector<int32_t> *order,
                   std::mt19937_64 &random) {
  const int32_t k = g.k;
  std::vector<int32_t> mate(k, -1);
  std::vector<int32_t> visit(k);
  std::iota(visit.begin(), visit.end(), 0);
  std::shuffle(visit.begin(), visit.end(), random);
  if (order) {
    // positions in the order: each may pair with the one before or after
    const std::vector<int32_t> &o = *order;
    for (const int32_t p : visit) {
      const int32_t v = o[p];
      if (mate[v] >= 0) continue;
      int32_t best = -1;
      int64_t best_weight = 0;
      for (const int32_t q : {p - 1, p + 1}) {
        if (q < 0 || q >= k || mate[o[q]] >= 0) continue;
        const int64_t weight = Between(n, v, o[q]);
        if (weight > best_weight || (weight == best_weight && weight > 0 && random() & 1))
          best = o[q], best_weight = weight;
      }
      if (best >= 0) mate[v] = best, mate[best] = v;
    }
  } else {
    // the heaviest arc of an unpaired neighbour, ties at random
    for (const int32_t v : visit) {
      if (mate[v] >= 0) continue;
      int32_t best = -1, ties = 0;
      int64_t best_weight = 0;
      for (int32_t e = n.start[v]; e < n.start[v + 1]; ++e) {
        const int32_t w = n.to[e];
        if (w == v || mate[w] >= 0) continue;
        if (n.weight[e] > best_weight) {
          best = w, best_weight = n.weight[e], ties = 1;
        } else if (n.weight[e] == best_weight && best >= 0 &&
                   random() % static_cast<uint64_t>(++ties) == 0) {
          best = w;
        }
      }
      if (best >= 0) mate[v] = best, mate[best] = v;
    }
  }
  Coarsening c;
  c.coarse.assign(k, -1);
  int32_t count = 0;
  auto number = [&](int32_t v) {
    if (c.coarse[v] >= 0) return;
    c.coarse[v] = count;
    if (mate[v] >= 0) c.coarse[mate[v]] = count;
    ++count;
  };
  if (order) {
    for (const int32_t v : *order) number(v);
  } else {
    for (int32_t v = 0; v < k; ++v) number(v);
  }
  std::vector<PartArc> arcs;
  arcs.reserve(g.out_to.size());
  for (int32_t u = 0; u < k; ++u)
    for (int32_t e = g.out_start[u]; e < g.out_start[u + 1]; ++e)
      if (c.coarse[u] != c.coarse[g.out_to[e]])
        arcs.push_back(PartArc{c.coarse[u], c.coarse[g.out_to[e]], g.out_weight[e]});
  c.graph = MakePartGraph(count, std::move(arcs));
  return c;
}

std::vector<int32_t> MultilevelOrder(const PartGraph &g, const std::vector<int32_t> *start,
                                     std::mt19937_64 &random, const StopCheck &stop) {
  const auto forever = std::chrono::steady_clock::time_point::max();
  if (g.k < 2) return start ? *start : std::vector<int32_t>(static_cast<size_t>(g.k), 0);
  // levels[0] is the part itself; the coarse graphs are owned by `graphs`
  std::vector<std::unique_ptr<PartGraph>> graphs;
  std::vector<Level> levels(1);
  levels[0].graph = &g;
  levels[0].neighbours = MakeNeighbours(g);
  if (start) levels[0].order = *start;
  while (levels.back().graph->k > kCoarsest && !stop.Stopped()) {
    Level &fine = levels.back();
    Coarsening c = Coarsen(*fine.graph, fine.neighbours, start ? &fine.order : nullptr, random);
    // a level that hardly shrinks (a star pairs one leaf a round) ends it
    if (c.graph.k * 20 > fine.graph->k * 19) break;
    Level coarse;
    if (start) {
      // members stand side by side: the coarse order is the order's
      for (const int32_t v : fine.order)
        if (coarse.order.empty() || coarse.order.back() != c.coarse[v])
          coarse.order.push_back(c.coarse[v]);
    }
    coarse.coarse = std::move(c.coarse);
    graphs.push_back(std::make_unique<PartGraph>(std::move(c.graph)));
    coarse.graph = graphs.back().get();
    coarse.neighbours = MakeNeighbours(*coarse.graph);
    levels.push_back(std::move(coarse));
  }
  // the smallest level: its order from the start, else the best of a few
  // greedy orders, each descended
  std::vector<int32_t> order;
  {
    const Level &top = levels.back();
    if (start) {
      LocalSearch local(*top.graph, top.neighbours, top.order);
      local.Descend(random, stop, forever, 0);
      order = local.order();
    } else {
      int64_t best = -1;
      for (int attempt = 0; attempt < 6; ++attempt) {
        const int32_t first = static_cast<int32_t>(random() % static_cast<uint64_t>(top.graph->k));
        LocalSearch local(*top.graph, top.neighbours,
                          GreedyOrder(*top.graph, top.neighbours, first, attempt % 3, random));
        local.Descend(random, stop, forever, 0);
        if (best < 0 || local.width() < best) best = local.width(), order = local.order();
      }
    }
  }
  // down the levels: each coarse vertex's members in its place (in the
  // order they had, else at random), then the descent at that level
  for (size_t l = levels.size() - 1; l > 0; --l) {
    const Level &fine = levels[l - 1];
    const std::vector<int32_t> &coarse = levels[l].coarse;
    const int32_t k = fine.graph->k;
    std::vector<int32_t> place(levels[l].graph->k);
    for (int32_t p = 0; p < static_cast<int32_t>(order.size()); ++p) place[order[p]] = p;
    std::vector<int64_t> rank(k);
    if (start) {
      for (int32_t p = 0; p < k; ++p) rank[fine.order[p]] = p;
    } else {
      // Of a pair, first the member whose cut increase is the smaller with
      // the other vertices where the coarse order has them (the member
      // itself and its mate both unplaced): the gap between the two cuts
      // less. Ties at random.
      for (int32_t v = 0; v < k; ++v) {
        const int32_t here = place[coarse[v]];
        int64_t increase = 0;
        for (int32_t e = fine.graph->out_start[v]; e < fine.graph->out_start[v + 1]; ++e)
          if (place[coarse[fine.graph->out_to[e]]] >= here) increase += fine.graph->out_weight[e];
        for (int32_t e = fine.graph->in_start[v]; e < fine.graph->in_start[v + 1]; ++e)
          if (place[coarse[fine.graph->in_from[e]]] < here) increase -= fine.graph->in_weight[e];
        rank[v] = increase * (int64_t{1} << 31) + static_cast<int64_t>(random() >> 33);
      }
    }
    std::vector<int32_t> expanded(k);
    std::iota(expanded.begin(), expanded.end(), 0);
    std::sort(expanded.begin(), expanded.end(), [&](int32_t a, int32_t b) {
      const int32_t pa = place[coarse[a]], pb = place[coarse[b]];
      return pa != pb ? pa < pb : rank[a] != rank[b] ? rank[a] < rank[b] : a < b;
    });
    LocalSearch local(*fine.graph, fine.neighbours, std::move(expanded));
    if (!stop.Stopped()) local.Descend(random, stop, forever, 0);
    order = local.order();
  }
  if (start && PartOrderWidth(g, *start) <= PartOrderWidth(g, order)) return *start;
  return order;
}

}  // namespace detail
}  // namespace quorvel
