// SPDX-License-Identifier: GPL-3.0-or-later
// A part's chains of two-neighbour vertices, replaced by single edges, and
// the orders of the smaller graph made orders of the part (chains.h).
#include "chains.h"

#include <stdexcept>
#include <utility>

namespace quorvel {
namespace detail {
namespace {

enum class Kind : char { kNone, kTwoWay, kOneWay };

// What each vertex is in one pass: a chain vertex of either kind with its
// two neighbours (a one-way one's: from, then to) and its edges' weight.
struct Links {
  std::vector<Kind> kind;
  std::vector<int32_t> side0, side1;
  std::vector<int64_t> weight;

  explicit Links(const PartGraph &g)
      : kind(g.k, Kind::kNone), side0(g.k, -1), side1(g.k, -1), weight(g.k, 0) {
    for (int32_t x = 0; x < g.k; ++x) {
      const int32_t o = g.out_start[x], outs = g.out_start[x + 1] - o;
      const int32_t i = g.in_start[x], ins = g.in_start[x + 1] - i;
      if (outs == 2 && ins == 2) {
        // rows are sorted: the same two neighbours come in the same places
        const int64_t a = g.out_weight[o];
        if (g.out_to[o] == g.in_from[i] && g.out_to[o + 1] == g.in_from[i + 1] &&
            g.out_weight[o + 1] == a && g.in_weight[i] == a && g.in_weight[i + 1] == a) {
          kind[x] = Kind::kTwoWay;
          side0[x] = g.out_to[o];
          side1[x] = g.out_to[o + 1];
          weight[x] = a;
        }
      } else if (outs == 1 && ins == 1 && g.out_to[o] != g.in_from[i] &&
                 g.out_weight[o] == g.in_weight[i]) {
        kind[x] = Kind::kOneWay;
        side0[x] = g.in_from[i];
        side1[x] = g.out_to[o];
        weight[x] = g.out_weight[o];
      }
    }
  }

  // Whether y is a chain vertex on x's chain: a two-way neighbour of a
  // two-way one, or the vertex after a one-way one (next) or before it.
  bool Linked(int32_t x, int32_t y, bool next) const {
    if (kind[x] == Kind::kNone || kind[y] != kind[x] || weight[y] != weight[x]) return false;
    if (kind[x] == Kind::kTwoWay) return true;  // (neighbours both ways)
    return next ? side1[x] == y && side0[y] == x : side0[x] == y && side1[y] == x;
  }

  // x's neighbour other than from (two-way), or the one after or before it.
  int32_t Away(int32_t x, int32_t from, bool next) const {
    if (kind[x] == Kind::kOneWay) return next ? side1[x] : side0[x];
    return side0[x] == from ? side1[x] : side0[x];
  }
};

}  // namespace

ChainReduction ReduceChains(const PartGraph &g) {
  ChainReduction r;
  r.graph = g;
  for (;;) {
    const PartGraph &h = r.graph;
    if (h.k < 3) break;
    const Links links(h);
    ChainReduction::Step step;
    step.k = h.k;
    std::vector<char> taken(h.k, 0), inner(h.k, 0);
    for (int32_t x = 0; x < h.k; ++x) {
      if (links.kind[x] == Kind::kNone || taken[x]) continue;
      // Back from x to the chain's first vertex (or round a cycle to x).
      int32_t prev = links.side1[x], cur = x;
      bool cycle = false;
      for (;;) {
        const int32_t next = links.Away(cur, prev, false);
        if (!links.Linked(cur, next, false)) break;
        if (next == x) {
          cycle = true;
          break;
        }
        prev = cur;
        cur = next;
      }
      ChainReduction::Chain chain;
      if (cycle) {
        // every vertex of the cycle is a chain vertex: x stays as both ends
        chain.u = x;
        prev = x;
        cur = links.Away(x, links.side0[x], true);
        while (cur != x) {
          chain.inner.push_back(cur);
          const int32_t next = links.Away(cur, prev, true);
          prev = cur;
          cur = next;
        }
        chain.w = x;
        taken[x] = 1;
      } else {
        const int32_t first = cur;
        chain.u = links.Away(first, prev, false);
        prev = chain.u;
        for (;;) {
          chain.inner.push_back(cur);
          const int32_t next = links.Away(cur, prev, true);
          if (!links.Linked(cur, next, true)) {
            chain.w = next;
            break;
          }
          prev = cur;
          cur = next;
        }
      }
      for (int32_t v : chain.inner) taken[v] = 1;
      if (chain.u == chain.w) {  // the last inner vertex stays, as the end w
        chain.w = chain.inner.back();
        chain.inner.pop_back();
      }
      if (chain.inner.empty()) continue;
      for (int32_t v : chain.inner) inner[v] = 1;
      step.chains.push_back(std::move(chain));
    }
    if (step.chains.empty()) break;
    std::vector<int32_t> index(h.k, -1);
    for (int32_t v = 0; v < h.k; ++v)
      if (!inner[v]) {
        index[v] = static_cast<int32_t>(step.kept.size());
        step.kept.push_back(v);
      }
    std::vector<PartArc> arcs;
    for (int32_t v = 0; v < h.k; ++v)
      if (!inner[v])
        for (int32_t e = h.out_start[v]; e < h.out_start[v + 1]; ++e)
          if (!inner[h.out_to[e]]) arcs.push_back({index[v], index[h.out_to[e]], h.out_weight[e]});
    for (const ChainReduction::Chain &c : step.chains) {
      const int32_t x = c.inner.front();
      const int64_t a = links.weight[x];
      if (index[c.u] < 0 || index[c.w] < 0 || c.u == c.w)
        throw std::logic_error("a chain whose ends do not stay");
      arcs.push_back({index[c.u], index[c.w], a});
      if (links.kind[x] == Kind::kTwoWay) arcs.push_back({index[c.w], index[c.u], a});
      r.removed_ += static_cast<int32_t>(c.inner.size());
    }
    r.graph = MakePartGraph(static_cast<int32_t>(step.kept.size()), std::move(arcs));
    r.steps_.push_back(std::move(step));
  }
  return r;
}

std::vector<int32_t> ChainReduction::Expand(std::vector<int32_t> order) const {
  for (auto s = steps_.rbegin(); s != steps_.rend(); ++s) {
    std::vector<int32_t> position(s->k, -1);
    for (size_t i = 0; i < order.size(); ++i) {
      order[i] = s->kept.at(order[i]);
      position[order[i]] = static_cast<int32_t>(i);
    }
    // each chain after its earlier end, read from that end
    std::vector<std::vector<const Chain *>> after(s->k);
    for (const Chain &c : s->chains) {
      if (position[c.u] < 0 || position[c.w] < 0) throw std::logic_error("a chain without its ends");
      after[position[c.u] < position[c.w] ? c.u : c.w].push_back(&c);
    }
    std::vector<int32_t> longer;
    longer.reserve(s->k);
    for (int32_t v : order) {
      longer.push_back(v);
      for (const Chain *c : after[v]) {
        if (v == c->u) longer.insert(longer.end(), c->inner.begin(), c->inner.end());
        else longer.insert(longer.end(), c->inner.rbegin(), c->inner.rend());
      }
    }
    order = std::move(longer);
  }
  return order;
}

std::vector<int32_t> ChainReduction::Restrict(const std::vector<int32_t> &order) const {
  if (steps_.empty()) return order;
  // each of the part's vertices' index in the last graph, or -1
  std::vector<int32_t> index(steps_.front().k);
  for (int32_t v = 0; v < steps_.front().k; ++v) index[v] = v;
  for (const Step &s : steps_) {
    std::vector<int32_t> next(s.k, -1);
    for (size_t i = 0; i < s.kept.size(); ++i) next[s.kept[i]] = static_cast<int32_t>(i);
    for (int32_t &v : index)
      if (v >= 0) v = next[v];
  }
  std::vector<int32_t> kept;
  kept.reserve(graph.k);
  for (int32_t v : order)
    if (index.at(v) >= 0) kept.push_back(index[v]);
  return kept;
}

}  // namespace detail
}  // namespace quorvel
