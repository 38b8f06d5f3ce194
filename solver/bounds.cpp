// SPDX-License-Identifier: GPL-3.0-or-later
// A part's graph and the lower bounds from the first and last gaps and
// around each vertex, near-linear in the part's size. The orders are
// order_search.cpp's, the flow bound flow_bound.cpp's, the width of an
// order order_width.cpp's.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <queue>
#include <random>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "bounds.h"

namespace quorvel {
namespace detail {

PartGraph MakePartGraph(int32_t k, std::vector<PartArc> arcs) {
  arcs.erase(std::remove_if(arcs.begin(), arcs.end(),
                            [](const PartArc &a) { return a.from == a.to || a.weight == 0; }),
             arcs.end());
  for (const PartArc &a : arcs)
    if (a.from < 0 || a.from >= k || a.to < 0 || a.to >= k || a.weight < 0)
      throw std::invalid_argument("an arc outside the part");
  std::sort(arcs.begin(), arcs.end(), [](const PartArc &a, const PartArc &b) {
    return std::tie(a.from, a.to) < std::tie(b.from, b.to);
  });
  size_t merged = 0;
  for (size_t i = 0; i < arcs.size(); ++i) {
    if (merged > 0 && arcs[merged - 1].from == arcs[i].from && arcs[merged - 1].to == arcs[i].to)
      arcs[merged - 1].weight += arcs[i].weight;
    else
      arcs[merged++] = arcs[i];
  }
  arcs.resize(merged);

  PartGraph g;
  g.k = k;
  g.out_start.assign(static_cast<size_t>(k) + 1, 0);
  g.in_start.assign(static_cast<size_t>(k) + 1, 0);
  for (const PartArc &a : arcs) {
    ++g.out_start[a.from + 1];
    ++g.in_start[a.to + 1];
    g.total_weight += a.weight;
  }
  for (int32_t v = 0; v < k; ++v) {
    g.out_start[v + 1] += g.out_start[v];
    g.in_start[v + 1] += g.in_start[v];
  }
  g.out_to.resize(arcs.size());
  g.out_weight.resize(arcs.size());
  g.in_from.resize(arcs.size());
  g.in_weight.resize(arcs.size());
  std::vector<int32_t> fill(g.in_start.begin(), g.in_start.end() - 1);
  for (size_t i = 0; i < arcs.size(); ++i) {  // sorted: the rows come out sorted
    g.out_to[i] = arcs[i].to;
    g.out_weight[i] = arcs[i].weight;
    const int32_t at = fill[arcs[i].to]++;
    g.in_from[at] = arcs[i].from;
    g.in_weight[at] = arcs[i].weight;
  }
  return g;
}

namespace {

// For one direction (out-edges: the first gaps; in-edges: the last ones),
// a lower bound on min over sets T of t vertices of the weight leaving T
// that way, for the t tried, the largest over them.
int64_t SideBound(int32_t k, const std::vector<int32_t> &start,
                  const std::vector<int32_t> &to, const std::vector<int64_t> &weight) {
  if (k < 2) return 0;
  std::vector<int64_t> degree(k, 0);
  for (int32_t v = 0; v < k; ++v)
    for (int32_t e = start[v]; e < start[v + 1]; ++e) degree[v] += weight[e];

  // t = 1 and t = 2 exactly: a pair's cut is the sum of its degrees less
  // the edges between the two, which only adjacent pairs have.
  std::vector<int64_t> sorted = degree;
  std::partial_sort(sorted.begin(), sorted.begin() + 2, sorted.end());
  int64_t best = sorted[0];
  if (k >= 3) {
    int64_t pair = sorted[0] + sorted[1];
    for (int32_t u = 0; u < k; ++u)
      for (int32_t e = start[u]; e < start[u + 1]; ++e) {
        const int32_t v = to[e];
        int64_t between = weight[e];
        // the edge back, if any (rows are sorted)
        const auto first = to.begin() + start[v], last = to.begin() + start[v + 1];
        const auto back = std::lower_bound(first, last, u);
        if (back != last && *back == u) between += weight[back - to.begin()];
        pair = std::min(pair, degree[u] + degree[v] - between);
      }
    best = std::max(best, pair);
  }

  // Any t: each vertex of T keeps at least its degree less its t - 1
  // heaviest edges, which are the most it can send inside T. The work is
  // kept near 2^22 + m log m whatever the part's size.
  std::vector<int64_t> heavy(weight.size());
  for (int32_t v = 0; v < k; ++v) {
    std::copy(weight.begin() + start[v], weight.begin() + start[v + 1], heavy.begin() + start[v]);
    std::sort(heavy.begin() + start[v], heavy.begin() + start[v + 1], std::greater<int64_t>());
    for (int32_t e = start[v] + 1; e < start[v + 1]; ++e) heavy[e] += heavy[e - 1];
  }
  const int32_t most_t = static_cast<int32_t>(
      std::min<int64_t>(k - 1, std::max<int64_t>(3, (int64_t{1} << 22) / k)));
  std::vector<int64_t> keep(k);
  for (int32_t t = 3; t <= most_t; ++t) {
    for (int32_t v = 0; v < k; ++v) {
      const int32_t inside = std::min(t - 1, start[v + 1] - start[v]);
      keep[v] = degree[v] - (inside > 0 ? heavy[start[v] + inside - 1] : 0);
    }
    std::nth_element(keep.begin(), keep.begin() + (t - 1), keep.end());
    int64_t sum = 0;
    for (int32_t i = 0; i < t; ++i) sum += keep[i];
    best = std::max(best, sum);
  }
  return best;
}

// The t tried as in SideBound again, each pair counted once: a first set
// T of t vertices sends out its out-weights less the arcs inside it, a
// last set receives its in-weights less the same, and those arcs weigh at
// most half the sum over T of each vertex's t - 1 heaviest pairs (both
// ways added). Exact for tournaments where every t is tried (up to about
// 2,900 vertices): their width is the largest value, met at the order of
// rising out-degree.
int64_t PairBound(const PartGraph &g) {
  if (g.k < 2 || g.total_weight > (int64_t{1} << 60)) return 0;  // doubled sums fit a word
  const Neighbours both = MakeNeighbours(g);
  std::vector<int64_t> heavy(both.weight.size());
  for (int32_t v = 0; v < g.k; ++v) {
    const auto first = heavy.begin() + both.start[v], last = heavy.begin() + both.start[v + 1];
    std::copy(both.weight.begin() + both.start[v], both.weight.begin() + both.start[v + 1], first);
    std::sort(first, last, std::greater<int64_t>());
    std::partial_sum(first, last, first);
  }
  // Past t = the most pairs of a vertex + 1 each vertex keeps its
  // out-weight less its in-weight (a first set) or the reverse, and the t
  // smallest of those sum to 0 or less.
  int32_t pairs = 0;
  for (int32_t v = 0; v < g.k; ++v) pairs = std::max(pairs, both.start[v + 1] - both.start[v]);
  const int32_t most_t = static_cast<int32_t>(std::min<int64_t>(
      {g.k - 1, pairs + 1, std::max<int64_t>(3, (int64_t{1} << 22) / g.k)}));
  int64_t best = 0;
  std::vector<int64_t> degree(g.k), keep(g.k);
  auto side = [&](const std::vector<int32_t> &start, const std::vector<int64_t> &weight) {
    std::fill(degree.begin(), degree.end(), 0);
    for (int32_t v = 0; v < g.k; ++v)
      for (int32_t e = start[v]; e < start[v + 1]; ++e) degree[v] += weight[e];
    for (int32_t t = 1; t <= most_t; ++t) {
      for (int32_t v = 0; v < g.k; ++v) {
        const int32_t inside = std::min(t - 1, both.start[v + 1] - both.start[v]);
        keep[v] = 2 * degree[v] - (inside > 0 ? heavy[both.start[v] + inside - 1] : 0);
      }
      std::nth_element(keep.begin(), keep.begin() + (t - 1), keep.end());
      int64_t sum = 0;
      for (int32_t i = 0; i < t; ++i) sum += keep[i];
      best = std::max(best, (sum + 1) / 2);
    }
  };
  side(g.out_start, g.out_weight);
  side(g.in_start, g.in_weight);
  return best;
}

}  // namespace

// Around one vertex v: a neighbour x placed before v sends a_x = w(x -> v)
// across the gap before v, one placed after receives b_x = w(v -> x) across
// the gap after v, so the width is at least max(sum a over those before,
// sum b over those after) >= sum over x of min(l a_x, (1 - l) b_x) for any
// l in [0, 1]. The sum is concave in l with its corners at b / (a + b):
// the largest of its values there, over every v. A two-way star of 2d
// leaves gets d.
int64_t VertexBound(const PartGraph &g) {
  long double best = 0;
  std::vector<std::tuple<long double, int64_t, int64_t>> corners;  // l, a, b
  for (int32_t v = 0; v < g.k; ++v) {
    corners.clear();
    int32_t i = g.in_start[v], o = g.out_start[v];
    const int32_t i_end = g.in_start[v + 1], o_end = g.out_start[v + 1];
    while (i < i_end && o < o_end) {  // the neighbours joined both ways
      if (g.in_from[i] < g.out_to[o]) {
        ++i;
      } else if (g.out_to[o] < g.in_from[i]) {
        ++o;
      } else {
        const int64_t a = g.in_weight[i++], b = g.out_weight[o++];
        corners.emplace_back(static_cast<long double>(b) / (static_cast<long double>(a) + b), a, b);
      }
    }
    if (corners.empty()) continue;
    std::sort(corners.begin(), corners.end());
    // At l = corner j: those with corners from j on give l a, those before (1 - l) b.
    long double sum_a = 0, sum_b = 0;
    for (const auto &c : corners) sum_a += static_cast<long double>(std::get<1>(c));
    for (const auto &c : corners) {
      const long double l = std::get<0>(c);
      best = std::max(best, l * sum_a + (1 - l) * sum_b);
      sum_a -= static_cast<long double>(std::get<1>(c));
      sum_b += static_cast<long double>(std::get<2>(c));
    }
  }
  // widths are whole: round up, less a margin for the rounding of the sums
  const long double margin = std::max<long double>(1e-6L, best * 1e-12L);
  return static_cast<int64_t>(std::ceil(best - margin));
}

int64_t LowerBound(const PartGraph &g) {
  return std::max({SideBound(g.k, g.out_start, g.out_to, g.out_weight),
                   SideBound(g.k, g.in_start, g.in_from, g.in_weight), VertexBound(g),
                   PairBound(g)});
}

double HeuristicBudget(const PartGraph &g) {
  return std::min(1.0, 0.01 + 2e-6 * static_cast<double>(g.k + g.edges()));
}

Neighbours MakeNeighbours(const PartGraph &g) {
  Neighbours n;
  const int32_t k = g.k;
  n.start.assign(static_cast<size_t>(k) + 1, 0);
  n.to.reserve(g.out_to.size() * 2);
  n.weight.reserve(g.out_to.size() * 2);
  for (int32_t u = 0; u < k; ++u) {
    int32_t a = g.out_start[u], b = g.in_start[u];
    const int32_t a_end = g.out_start[u + 1], b_end = g.in_start[u + 1];
    while (a < a_end || b < b_end) {
      if (b == b_end || (a < a_end && g.out_to[a] < g.in_from[b])) {
        n.to.push_back(g.out_to[a]);
        n.weight.push_back(g.out_weight[a++]);
      } else if (a == a_end || g.in_from[b] < g.out_to[a]) {
        n.to.push_back(g.in_from[b]);
        n.weight.push_back(g.in_weight[b++]);
      } else {
        n.to.push_back(g.out_to[a]);
        n.weight.push_back(g.out_weight[a++] + g.in_weight[b++]);
      }
    }
    n.start[u + 1] = static_cast<int32_t>(n.to.size());
  }
  return n;
}

// Peeled by buckets of the neighbours left, the smallest first.
std::vector<int32_t> CoreNumbers(const Neighbours &n, int32_t k) {
  std::vector<int32_t> degree(k), core(k, 0);
  int32_t most = 0;
  for (int32_t v = 0; v < k; ++v) most = std::max(most, degree[v] = n.start[v + 1] - n.start[v]);
  std::vector<std::vector<int32_t>> bucket(static_cast<size_t>(most) + 1);
  for (int32_t v = 0; v < k; ++v) bucket[degree[v]].push_back(v);
  std::vector<char> gone(k, 0);
  int32_t level = 0, d = 0;
  for (int32_t left = k; left > 0;) {
    while (bucket[d].empty()) ++d;
    const int32_t v = bucket[d].back();
    bucket[d].pop_back();
    if (gone[v] || degree[v] != d) continue;  // an entry left behind by a fall
    gone[v] = 1;
    --left;
    level = std::max(level, d);
    core[v] = level;
    for (int32_t e = n.start[v]; e < n.start[v + 1]; ++e) {
      const int32_t u = n.to[e];
      if (gone[u]) continue;
      bucket[--degree[u]].push_back(u);
      d = std::min(d, degree[u]);
    }
  }
  return core;
}

}  // namespace detail
}  // namespace quorvel
