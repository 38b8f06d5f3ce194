// SPDX-License-Identifier: GPL-3.0-or-later
// The bounds and the search beyond the table, against the table, a plain
// weighted programme written here and the brute force: random parts,
// families of known width, multigraphs of wide cuts, stops and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "brute_force.h"
#include "chains.h"
#include "quorvel/cutwidth_dp.h"
#include "engine.h"
#include "memory_budget.h"
#include "search.h"
#include "support.h"
#include "twins.h"

namespace {

using quorvel::detail::ChainReduction;
using quorvel::detail::ChooseMethod;
using quorvel::detail::HeuristicOrder;
using quorvel::detail::LowerBound;
using quorvel::detail::MakePartGraph;
using quorvel::detail::PartArc;
using quorvel::detail::PartGraph;
using quorvel::detail::PartMethod;
using quorvel::detail::PartOrderWidth;
using quorvel::detail::ReduceChains;
using quorvel::detail::SearchLimits;
using quorvel::detail::SearchPart;
using quorvel::detail::SearchResult;
using quorvel::detail::StopCheck;
using quorvel::detail::TwinBefore;

struct Part {
  std::string name;
  int32_t k;
  std::vector<PartArc> arcs;
};

// The plain programme over every vertex set, weights counted: exact up to
// about 20 vertices.
int64_t PlainWidth(const PartGraph &g) {
  const int k = g.k;
  std::vector<int64_t> best(size_t{1} << k, 0), cut(size_t{1} << k, 0);
  for (size_t set = 1; set < best.size(); ++set) {
    const int v = __builtin_ctzll(set);
    const size_t rest = set & (set - 1);
    int64_t delta = 0;
    for (int32_t e = g.out_start[v]; e < g.out_start[v + 1]; ++e)
      if (!(set >> g.out_to[e] & 1)) delta += g.out_weight[e];
    for (int32_t e = g.in_start[v]; e < g.in_start[v + 1]; ++e)
      if (rest >> g.in_from[e] & 1) delta -= g.in_weight[e];
    cut[set] = cut[rest] + delta;
    int64_t smallest = INT64_MAX;
    for (size_t r = set; r; r &= r - 1) smallest = std::min(smallest, best[set & ~(r & -r)]);
    best[set] = std::max(cut[set], smallest);
  }
  return best.back();
}

// The same part through the library's table.
int64_t TableWidth(const Part &p) {
  std::vector<quorvel::Edge> edges;
  for (const PartArc &a : p.arcs) edges.push_back({a.from, a.to, a.weight});
  quorvel::Options options;
  options.choice = quorvel::Choice::kTable;
  return quorvel::SolveCutwidth(p.k, edges, options).width;
}

// A cycle through a random order of the k vertices, then extra random arcs
// (parallel ones and self-loops among them), each of weight `weight`.
Part RandomPart(int32_t k, int extra, int64_t weight, std::mt19937 &random) {
  Part p{"random k=" + std::to_string(k) + " extra=" + std::to_string(extra) + " weight=" +
             std::to_string(weight),
         k, {}};
  std::vector<int32_t> order(k);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  for (int32_t i = 0; i < k; ++i) p.arcs.push_back({order[i], order[(i + 1) % k], weight});
  for (int i = 0; i < extra; ++i)
    p.arcs.push_back({static_cast<int32_t>(random() % k), static_cast<int32_t>(random() % k), weight});
  return p;
}

void TwoWay(std::vector<PartArc> &arcs, int32_t a, int32_t b) {
  arcs.push_back({a, b, 1});
  arcs.push_back({b, a, 1});
}

Part Cycle(int32_t n) {
  Part p{"directed cycle " + std::to_string(n), n, {}};
  for (int32_t i = 0; i < n; ++i) p.arcs.push_back({i, (i + 1) % n, 1});
  return p;
}
Part TwoWayPath(int32_t n) {
  Part p{"two-way path " + std::to_string(n), n, {}};
  for (int32_t i = 0; i + 1 < n; ++i) TwoWay(p.arcs, i, i + 1);
  return p;
}
Part TwoWayCycle(int32_t n) {
  Part p{"two-way cycle " + std::to_string(n), n, {}};
  for (int32_t i = 0; i < n; ++i) TwoWay(p.arcs, i, (i + 1) % n);
  return p;
}
Part Grid(int32_t a, int32_t b, bool torus) {
  Part p{(torus ? "torus " : "grid ") + std::to_string(a) + "x" + std::to_string(b), a * b, {}};
  for (int32_t i = 0; i < a; ++i)
    for (int32_t j = 0; j < b; ++j) {
      if (j + 1 < b || (torus && b > 2)) TwoWay(p.arcs, i * b + j, i * b + (j + 1) % b);
      if (i + 1 < a || (torus && a > 2)) TwoWay(p.arcs, i * b + j, ((i + 1) % a) * b + j);
    }
  return p;
}
Part Complete(int32_t n) {
  Part p{"complete " + std::to_string(n), n, {}};
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      if (i != j) p.arcs.push_back({i, j, 1});
  return p;
}
// A hub joined both ways to n - 1 leaves: width ceil((n - 1) / 2), the
// leaves split around the hub.
Part Star(int32_t n) {
  Part p{"two-way star " + std::to_string(n), n, {}};
  for (int32_t i = 1; i < n; ++i) TwoWay(p.arcs, 0, i);
  return p;
}
Part BinaryTree(int32_t n) {
  Part p{"two-way binary tree " + std::to_string(n), n, {}};
  for (int32_t i = 1; i < n; ++i) TwoWay(p.arcs, (i - 1) / 2, i);
  return p;
}
// A random tournament made strongly connected by a cycle 0 -> 1 -> ... -> 0.
Part Tournament(int32_t n, std::mt19937 &random) {
  Part p{"tournament " + std::to_string(n), n, {}};
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j) {
      const bool forward = j == i + 1 || (i == 0 && j == n - 1) ? j == i + 1 : random() % 2 == 1;
      p.arcs.push_back(forward ? PartArc{i, j, 1} : PartArc{j, i, 1});
    }
  return p;
}

SearchResult Search(const PartGraph &g, int threads, bool greedy, int64_t memory = 0,
                    const StopCheck *stop = nullptr, bool reversed = false,
                    bool from_identity = false, bool quick = true, uint64_t tie_seed = 0) {
  const int64_t lower = LowerBound(g);
  std::vector<int32_t> order(static_cast<size_t>(g.k));
  if (from_identity)  // most often far from the width: the search improves it
    std::iota(order.begin(), order.end(), 0);
  else
    order = HeuristicOrder(g, StopCheck{}, 0.01, lower);
  SearchLimits limits;
  limits.threads = threads;
  limits.greedy_steps = greedy;
  limits.memory_bytes = memory;
  limits.stop = stop;
  limits.reversed_only = reversed;
  limits.quick_rounds = quick;
  limits.tie_seed = tie_seed;
  return SearchPart(g, lower, PartOrderWidth(g, order), order, limits);
}

// Everything about one part whose width is known: the bounds hold and
// their order has its width, the search finds the width on one thread and
// several (on the graph, on its reverse, or on the side the quick rounds
// choose), with rule (a) and without, from the bottom (quick rounds) or the
// top, with children of equal increase in vertex order or shuffled, and
// its order has it. (Tie seed 6 gives, on one of the random parts, the
// order in which the dead-end check once settled a child of negative
// increase, rule (a) off, as failing when it was not.)
void CheckPart(const Part &p, int64_t width, bool without_rule = true) {
  SCOPED_TRACE(p.name);
  const PartGraph g = MakePartGraph(p.k, p.arcs);
  const int64_t lower = LowerBound(g);
  const std::vector<int32_t> order = HeuristicOrder(g, StopCheck{}, 0.01, lower);
  const int64_t upper = PartOrderWidth(g, order);
  EXPECT_LE(lower, width);
  EXPECT_GE(upper, width);
  if (p.k >= 2) {
    EXPECT_GE(lower, 1);
  }
  for (int threads : {1, 3})
    for (int variant = 0; variant < 6; ++variant) {
      const bool greedy = variant != 1 && variant != 4, reversed = variant == 2,
                 quick = variant == 3, shuffled = variant >= 4;
      if (!greedy && !without_rule) continue;
      SCOPED_TRACE("threads " + std::to_string(threads) + (greedy ? " rule (a)" : " without") +
                   (reversed ? ", reversed" : "") + (quick ? ", quick rounds" : "") +
                   (shuffled ? ", ties shuffled" : ""));
      const SearchResult r =
          Search(g, threads, greedy, 0, nullptr, reversed, true, quick, shuffled ? 6 : 0);
      EXPECT_TRUE(r.proven);
      EXPECT_EQ(r.width, width);
      EXPECT_EQ(r.lower_bound, width);
      EXPECT_FALSE(r.gave_up);
      EXPECT_EQ(PartOrderWidth(g, r.order), r.width);
    }
}

TEST(SearchPart, AgreesWithTheTableAndTheBruteForceOnRandomParts) {
  std::mt19937 random(20261221);
  for (int round = 0; round < 48; ++round) {
    const int32_t k = 2 + round % 19;  // 2..20
    const int extra = static_cast<int>(random() % (3 * k + 1));
    const Part p = RandomPart(k, extra, 1, random);
    const PartGraph g = MakePartGraph(p.k, p.arcs);
    const int64_t width = PlainWidth(g);
    SCOPED_TRACE(p.name);
    EXPECT_EQ(TableWidth(p), width);
    if (k <= 7) {
      std::vector<Edge> edges;
      for (const PartArc &a : p.arcs) edges.push_back({a.from, a.to, 1});
      EXPECT_EQ(quorvel_test::BruteForceWidth(edges, k), width);
    }
    CheckPart(p, width);
  }
}

TEST(SearchPart, FindsTheWidthsOfFamilies) {
  std::mt19937 random(5);
  struct Case {
    Part part;
    int64_t width;  // -1: the plain programme's
  };
  const Case cases[] = {
      {Cycle(2), 1},          {Cycle(17), 1},          {TwoWayPath(2), 1},
      {TwoWayPath(19), 1},    {TwoWayCycle(3), 2},     {TwoWayCycle(20), 2},
      {Complete(2), 1},       {Complete(7), 12},       {Complete(10), 25},
      {Grid(2, 9, false), -1}, {Grid(3, 6, false), -1}, {Grid(4, 5, false), -1},
      {Grid(3, 4, true), -1}, {Grid(4, 4, true), -1},  {Grid(3, 6, true), -1},
      {BinaryTree(7), -1},    {BinaryTree(15), -1},    {BinaryTree(20), -1},
      {Star(2), 1},           {Star(9), 4},            {Star(16), 8},
      {Tournament(9, random), -1}, {Tournament(14, random), -1},
  };
  for (const Case &c : cases) {
    const PartGraph g = MakePartGraph(c.part.k, c.part.arcs);
    const int64_t width = PlainWidth(g);
    if (c.width >= 0) {
      EXPECT_EQ(width, c.width) << c.part.name;
    }
    CheckPart(c.part, width, c.part.k <= 16);
  }
}

// A small random part (a cycle and extra arcs, two-way or one-way, of
// weight 1 or 2) grown to about `size` vertices by what the search's
// reductions look for: edges and arcs subdivided into chains, twins of
// vertices (joined to their twin both ways or not) and pendants.
Part ChainsAndTwins(int32_t size, bool two_way, std::mt19937 &random) {
  Part p{std::string(two_way ? "two-way" : "one-way") + " chains and twins, seed " +
             std::to_string(random() % 1000),
         3 + static_cast<int32_t>(random() % 4), {}};
  auto add = [&](int32_t a, int32_t b, int64_t w) {
    p.arcs.push_back({a, b, w});
    if (two_way) p.arcs.push_back({b, a, w});
  };
  for (int32_t i = 0; i < p.k; ++i) add(i, (i + 1) % p.k, 1 + random() % 2);
  for (int i = static_cast<int>(random() % 3); i > 0; --i)
    add(static_cast<int32_t>(random() % p.k), static_cast<int32_t>(random() % p.k), 1);
  while (p.k < size) {
    const int what = static_cast<int>(random() % 3);
    if (what == 0) {  // a chain in place of an arc (of an edge: both its arcs)
      const size_t e = random() % p.arcs.size();
      const PartArc arc = p.arcs[e];
      if (arc.from == arc.to) continue;
      p.arcs.erase(p.arcs.begin() + static_cast<long>(e));
      if (two_way)
        for (size_t f = 0; f < p.arcs.size(); ++f)
          if (p.arcs[f].from == arc.to && p.arcs[f].to == arc.from && p.arcs[f].weight == arc.weight) {
            p.arcs.erase(p.arcs.begin() + static_cast<long>(f));
            break;
          }
      int32_t last = arc.from;
      for (int i = 1 + static_cast<int>(random() % 3); i > 0 && p.k < size; --i) {
        add(last, p.k, arc.weight);
        last = p.k++;
      }
      add(last, arc.to, arc.weight);
    } else if (what == 1) {  // a twin of v, joined to it or not
      const int32_t v = static_cast<int32_t>(random() % p.k), twin = p.k++;
      const size_t arcs = p.arcs.size();
      for (size_t e = 0; e < arcs; ++e) {
        const PartArc a = p.arcs[e];
        if (a.from == a.to) continue;
        if (a.from == v) p.arcs.push_back({twin, a.to, a.weight});
        if (a.to == v) p.arcs.push_back({a.from, twin, a.weight});
      }
      if (random() % 2) {
        const int64_t w = 1 + random() % 2;
        p.arcs.push_back({v, twin, w});
        p.arcs.push_back({twin, v, w});
      }
    } else {  // a pendant, at one weight each way or two
      const int32_t v = static_cast<int32_t>(random() % p.k);
      p.arcs.push_back({v, p.k, 1});
      p.arcs.push_back({p.k++, v, random() % 3 ? 1 : 2});
    }
  }
  return p;
}

// A random permutation of 0..k-1.
std::vector<int32_t> Shuffled(int32_t k, std::mt19937 &random) {
  std::vector<int32_t> order(static_cast<size_t>(k));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  return order;
}

// The part without its chains has the part's width; each of its orders put
// back has its own width, and each of the part's orders cut down is no
// wider; the search on parts of chains and twins finds the plain
// programme's width in all its variants.
TEST(SearchPart, ChainsAndTwinsKeepTheWidth) {
  std::mt19937 random(35);
  int32_t removed = 0, twins = 0;
  std::vector<Part> parts = {TwoWayCycle(3), TwoWayCycle(7), Cycle(5), TwoWayPath(6), Star(5)};
  for (int round = 0; round < 36; ++round)
    parts.push_back(ChainsAndTwins(8 + round % 8, round % 3 != 0, random));
  for (const Part &p : parts) {
    SCOPED_TRACE(p.name);
    const PartGraph g = MakePartGraph(p.k, p.arcs);
    const int64_t width = PlainWidth(g);
    const ChainReduction chains = ReduceChains(g);
    removed += chains.removed();
    EXPECT_EQ(chains.graph.k + chains.removed(), g.k);
    EXPECT_EQ(PlainWidth(chains.graph), width);
    for (int trial = 0; trial < 4; ++trial) {
      const std::vector<int32_t> order = Shuffled(chains.graph.k, random);
      const std::vector<int32_t> expanded = chains.Expand(order);
      EXPECT_EQ(PartOrderWidth(g, expanded), PartOrderWidth(chains.graph, order));
      const std::vector<int32_t> whole = Shuffled(g.k, random);
      EXPECT_LE(PartOrderWidth(chains.graph, chains.Restrict(whole)), PartOrderWidth(g, whole));
    }
    for (int32_t before : TwinBefore(g)) twins += before >= 0;
    CheckPart(p, width);
  }
  // the table holds both, many times over
  EXPECT_GT(removed, 100);
  EXPECT_GT(twins, 20);
}


// A hub and its pendants are one step, with as many pendants before the hub
// as keep the largest of those cuts least. Where the pendants weigh more
// than one (the same each way), that number is the rounding of a half
// either way (pendants of weight 2: one before the hub at an increase of
// 5, two at 7). A triangle whose least order needs the rounding up, then
// small random cores whose hubs have up to five pendants of weight 1 to 4.
TEST(SearchPart, HubsWithHeavyPendantsKeepTheWidth) {
  std::vector<Part> parts = {{"a triangle whose middle has four pendants of weight 2",
                              7,
                              {{0, 1, 3}, {1, 2, 1}, {2, 0, 1}, {1, 3, 2}, {3, 1, 2}, {1, 4, 2},
                               {4, 1, 2}, {1, 5, 2}, {5, 1, 2}, {1, 6, 2}, {6, 1, 2}}}};
  std::mt19937 random(38);
  for (int round = 0; round < 40; ++round) {
    Part p{"heavy pendants, round " + std::to_string(round), 2 + static_cast<int32_t>(random() % 5),
           {}};
    for (int32_t v = 0; v < p.k; ++v)
      p.arcs.push_back({v, (v + 1) % p.k, static_cast<int64_t>(1 + random() % 3)});
    for (int i = static_cast<int>(random() % (2 * p.k)); i > 0; --i)
      p.arcs.push_back({static_cast<int32_t>(random() % p.k), static_cast<int32_t>(random() % p.k),
                        static_cast<int64_t>(1 + random() % 3)});
    for (int hubs = 1 + static_cast<int>(random() % 3); hubs > 0; --hubs) {
      const int32_t hub = static_cast<int32_t>(random() % p.k);
      const int64_t weight = static_cast<int64_t>(1 + random() % 4);
      for (int i = 1 + static_cast<int>(random() % 5); i > 0 && p.k < 16; --i) {
        p.arcs.push_back({hub, p.k, weight});
        p.arcs.push_back({p.k++, hub, weight});
      }
    }
    parts.push_back(std::move(p));
  }
  for (const Part &p : parts) CheckPart(p, PlainWidth(MakePartGraph(p.k, p.arcs)));
}

// Every pair TwinBefore claims is a pair whose exchange maps the part onto
// itself, and the twins made by copying a vertex are found.
TEST(TwinBefore, FindsTwinsAndOnlyTwins) {
  std::mt19937 random(36);
  for (int round = 0; round < 30; ++round) {
    const Part p = ChainsAndTwins(10 + round % 10, round % 2 == 0, random);
    SCOPED_TRACE(p.name);
    const PartGraph g = MakePartGraph(p.k, p.arcs);
    const std::vector<int32_t> before = TwinBefore(g);
    for (int32_t v = 0; v < g.k; ++v) {
      if (before[v] < 0) continue;
      EXPECT_LT(before[v], v);
      std::vector<PartArc> swapped = p.arcs;
      auto swap = [&](int32_t x) { return x == v ? before[v] : x == before[v] ? v : x; };
      for (PartArc &a : swapped) a = {swap(a.from), swap(a.to), a.weight};
      const PartGraph h = MakePartGraph(p.k, swapped);
      EXPECT_TRUE(h.out_to == g.out_to && h.out_weight == g.out_weight) << v << " " << before[v];
    }
  }
  // 0 and 4 hang from 1 alone, and 6 and 7 from 3, joined to each other at
  // one weight both ways; 5 (from 1) and 8 (from 3) have other weights
  // each way, and 9 and 10 (from 2) are joined by other weights each way.
  Part p = TwoWayPath(4);
  p.k = 11;
  for (auto [a, b] : {std::pair<int32_t, int32_t>{4, 1}, {6, 3}, {7, 3}, {6, 7}, {9, 2}, {10, 2}})
    TwoWay(p.arcs, a, b);
  p.arcs.insert(p.arcs.end(), {{5, 1, 1}, {1, 5, 2}, {3, 8, 1}, {8, 3, 2}, {9, 10, 1}, {10, 9, 2}});
  EXPECT_EQ(TwinBefore(MakePartGraph(p.k, p.arcs)),
            (std::vector<int32_t>{-1, -1, -1, -1, 0, -1, -1, 6, -1, -1, -1}));
}

// Paths and cycles of any length are settled by the bounds alone.
TEST(Bounds, SettleLongPathsAndCycles) {
  struct Case {
    Part part;
    int64_t width;
  };
  const Case cases[] = {{Cycle(40), 1},        {TwoWayPath(40), 1},  {TwoWayCycle(40), 2},
                        {Cycle(1000), 1},      {TwoWayPath(1000), 1}, {TwoWayCycle(1000), 2},
                        {Cycle(20000), 1},     {TwoWayPath(20000), 1},
                        {TwoWayCycle(100000), 2}, {Star(1001), 500}, {Star(1002), 501}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.part.name);
    const PartGraph g = MakePartGraph(c.part.k, c.part.arcs);
    const int64_t lower = LowerBound(g);
    const std::vector<int32_t> order = HeuristicOrder(g, StopCheck{}, 5, lower);
    EXPECT_EQ(lower, c.width);
    EXPECT_EQ(PartOrderWidth(g, order), c.width);
  }
}

// A tournament's width is the least cut of a first set of each size at its
// largest, met by the order of rising out-degree: the bounds settle it,
// with the plain programme's width where it reaches and that order's
// beyond. A tournament with a few arcs doubled (pairs of weight 2) still
// gets a lower bound within its width.
TEST(Bounds, SettleTournaments) {
  std::mt19937 random(7);
  for (const int32_t n : {9, 16, 21, 60, 300}) {
    const Part p = Tournament(n, random);
    SCOPED_TRACE(p.name);
    const PartGraph g = MakePartGraph(p.k, p.arcs);
    std::vector<int32_t> rising(static_cast<size_t>(n));
    std::iota(rising.begin(), rising.end(), 0);
    std::stable_sort(rising.begin(), rising.end(), [&](int32_t a, int32_t b) {
      return g.out_start[a + 1] - g.out_start[a] < g.out_start[b + 1] - g.out_start[b];
    });
    const int64_t width = n <= 21 ? PlainWidth(g) : PartOrderWidth(g, rising);
    EXPECT_EQ(PartOrderWidth(g, rising), width);
    const int64_t lower = LowerBound(g);
    EXPECT_EQ(lower, width);
    EXPECT_EQ(PartOrderWidth(g, HeuristicOrder(g, StopCheck{}, 1, lower)), width);
    if (n > 21) continue;
    Part doubled = p;
    for (int i = 0; i < n; i += 3) doubled.arcs.push_back(p.arcs[i]);
    const PartGraph d = MakePartGraph(doubled.k, doubled.arcs);
    EXPECT_LE(LowerBound(d), PlainWidth(d));
    EXPECT_GT(LowerBound(d), width / 2);
  }
}

// Weights whose cuts pass one byte and two bytes: the search, the table
// (each weight as that many edges) and the plain programme agree.
TEST(SearchPart, CountsWeightsPastOneAndTwoBytes) {
  std::mt19937 random(11);
  const Part parts[] = {RandomPart(9, 14, 40, random), RandomPart(7, 10, 300, random),
                        RandomPart(5, 8, 70000, random)};
  for (const Part &p : parts) {
    const PartGraph g = MakePartGraph(p.k, p.arcs);
    const int64_t width = PlainWidth(g);
    EXPECT_EQ(TableWidth(p), width) << p.name;
    CheckPart(p, width);
  }
  EXPECT_GT(PlainWidth(MakePartGraph(parts[1].k, parts[1].arcs)), 255);
  EXPECT_GT(PlainWidth(MakePartGraph(parts[2].k, parts[2].arcs)), 65535);
}

TEST(MakePartGraph, MergesParallelArcsAndDropsLoops) {
  const PartGraph g = MakePartGraph(3, {{0, 1, 2}, {1, 2, 1}, {0, 1, 3}, {2, 2, 7}, {2, 0, 0}, {2, 0, 1}});
  EXPECT_EQ(g.edges(), 3);
  EXPECT_EQ(g.total_weight, 7);
  EXPECT_EQ(g.out_weight[g.out_start[0]], 5);
  EXPECT_EQ(PartOrderWidth(g, {0, 1, 2}), 5);
  EXPECT_EQ(PartOrderWidth(g, {1, 2, 0}), 1);
  EXPECT_THROW(PartOrderWidth(g, {0, 0, 1}), std::invalid_argument);
  EXPECT_THROW(MakePartGraph(2, {{0, 2, 1}}), std::invalid_argument);
}

// The memo grows (every thread letting go of it, the last one moving its
// entries) many times while four threads search: they agree with one
// thread, from the top and from the bottom.
TEST(SearchPart, AgreesAcrossThreadsWhileTheMemoGrows) {
  std::mt19937 random(26);
  const Part p = RandomPart(30, 90, 1, random);
  const PartGraph g = MakePartGraph(p.k, p.arcs);
  const SearchResult one = Search(g, 1, true);
  ASSERT_TRUE(one.proven);
  for (bool quick : {false, true}) {
    const SearchResult four = Search(g, 4, true, 0, nullptr, false, true, quick);
    EXPECT_TRUE(four.proven);
    EXPECT_EQ(four.width, one.width);
    EXPECT_EQ(PartOrderWidth(g, four.order), four.width);
    // eight times the first table (1024 buckets of 104 bytes), or more
    EXPECT_GT(four.memo_bytes, 8 * 1024 * 104);
  }
}

// Sleep sets (a set reached from two siblings tried once) change no width,
// on parts of one word of vertices and of two: random parts, stars (whose
// leaves are independent of each other, the most work for the sleep sets),
// grids, a torus and trees. Each part is searched from an order just above
// its width (found without sleep sets): the round at the width must find an
// order, the tightest success, where a vertex put to sleep wrongly turns
// it into a failure; then the round below it must fail.
TEST(SearchPart, SleepSetsKeepEveryWidth) {
  std::mt19937 random(44);
  std::vector<Part> parts = {Star(40),          Star(70),          Grid(5, 8, false),
                             Grid(3, 22, false), Grid(5, 13, false), Grid(4, 17, true),
                             BinaryTree(40),     BinaryTree(90)};
  for (int32_t k : {22, 30, 59, 65, 71})
    parts.push_back(RandomPart(k, k / 2 + static_cast<int>(random() % k), 1, random));
  // random cores at the same places of both words of vertices (0, 64, 1,
  // 65, ...), closed into a cycle by a directed path through the rest of
  // the first word
  for (int32_t core : {10, 12, 14, 16, 18, 20, 22}) {
    Part p = RandomPart(core, 2 * core + static_cast<int>(random() % core), 1, random);
    p.name = "path through " + p.name;
    for (PartArc &a : p.arcs) {
      a.from = a.from / 2 + a.from % 2 * 64;
      a.to = a.to / 2 + a.to % 2 * 64;
    }
    for (int32_t v = core / 2; v < 63; ++v) p.arcs.push_back({v, v + 1, 1});
    p.arcs.push_back({0, core / 2, 1});
    p.arcs.push_back({63, 64, 1});
    p.k = 64 + core / 2;
    parts.push_back(p);
  }
  uint64_t asleep = 0, awake = 0;  // nodes on one thread, all parts so far
  for (const Part &p : parts) {
    const PartGraph g = MakePartGraph(p.k, p.arcs);
    const int32_t k = p.k;
    const std::vector<int32_t> start = HeuristicOrder(g, StopCheck{}, 0.01);
    // the sets over both words need the path that chains would take out,
    // and the hubs with pendants go without sleep sets
    SearchLimits plain;
    plain.sleep_sets = false;
    plain.reductions = false;
    const SearchResult truth =
        SearchPart(g, LowerBound(g), PartOrderWidth(g, start), start, plain);
    ASSERT_TRUE(truth.proven) << p.name;
    // adjacent swaps that keep the width within two above, until above
    std::vector<int32_t> order = truth.order;
    for (int i = 0; i < 100000 && PartOrderWidth(g, order) == truth.width; ++i) {
      const size_t at = random() % static_cast<size_t>(k - 1);
      std::swap(order[at], order[at + 1]);
      if (PartOrderWidth(g, order) > truth.width + 2) std::swap(order[at], order[at + 1]);
    }
    const int64_t upper = PartOrderWidth(g, order);
    ASSERT_GT(upper, truth.width) << p.name;
    for (int threads : {1, 3})
      for (bool sleep : {true, false}) {
        SCOPED_TRACE(p.name + " threads " + std::to_string(threads) + (sleep ? "" : " awake"));
        SearchLimits limits;
        limits.threads = threads;
        limits.quick_rounds = false;
        limits.sleep_sets = sleep;
        limits.reductions = false;
        const SearchResult r = SearchPart(g, LowerBound(g), upper, order, limits);
        EXPECT_TRUE(r.proven);
        EXPECT_EQ(r.width, truth.width);
        EXPECT_EQ(PartOrderWidth(g, r.order), r.width);
        // on one thread, the same tree less what was asleep
        if (threads == 1) (sleep ? asleep : awake) += r.nodes;
      }
    EXPECT_LE(asleep, awake) << p.name;
  }
  EXPECT_LT(asleep, awake);
}

// Widths in the thousands: a quick round that rules W out skips to the
// least cut above W it met, instead of trying every W one by one; the
// answer is the unit part's width times the weight.
TEST(SearchPart, QuickRoundsSkipToTheNextCutOnWideWeights) {
  std::mt19937 random(9);
  const Part unit = RandomPart(16, 40, 1, random);
  Part wide = unit;
  for (PartArc &a : wide.arcs) a.weight = 1000;
  const PartGraph g = MakePartGraph(unit.k, unit.arcs), h = MakePartGraph(wide.k, wide.arcs);
  for (int threads : {1, 2}) {
    for (bool greedy : {true, false}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + (greedy ? " rule (a)" : " without"));
      const SearchResult one = Search(g, threads, greedy, 0, nullptr, false, true);
      const SearchResult many = Search(h, threads, greedy, 0, nullptr, false, true);
      EXPECT_TRUE(many.proven);
      EXPECT_EQ(many.width, 1000 * one.width);
      EXPECT_EQ(PartOrderWidth(h, many.order), many.width);
      EXPECT_LE(many.nodes, 20 * one.nodes + 1000);
    }
  }
}

// Nodes with more children than the short sort takes (32): a directed
// cycle of 40, searched from a lower bound of 0 and an order of width 20
// (even vertices first), has 40 children at its root; its width is 1.
TEST(SearchPart, SortsManyChildren) {
  const Part p = Cycle(40);
  const PartGraph g = MakePartGraph(p.k, p.arcs);
  std::vector<int32_t> order;
  for (int32_t v = 0; v < 40; v += 2) order.push_back(v);
  for (int32_t v = 1; v < 40; v += 2) order.push_back(v);
  ASSERT_EQ(PartOrderWidth(g, order), 20);
  for (int threads : {1, 2})
    for (bool quick : {false, true}) {
      SearchLimits limits;
      limits.threads = threads;
      limits.quick_rounds = quick;
      limits.reductions = false;  // the cycle is one chain
      const SearchResult r = SearchPart(g, 0, 20, order, limits);
      EXPECT_TRUE(r.proven);
      EXPECT_EQ(r.width, 1);
      EXPECT_EQ(PartOrderWidth(g, r.order), 1);
    }
}

// The quick rounds choose the side whose tree is the smaller: on a part and
// on the same part with every edge turned around (the same two trees,
// sides swapped) they choose opposite sides, and the width is the same.
TEST(SearchPart, SearchesTheCheaperSideOfAPartAndOfItsReverse) {
  std::mt19937 random(1);
  const Part p = RandomPart(30, 90, 1, random);
  Part q = p;
  for (PartArc &a : q.arcs) std::swap(a.from, a.to);
  const PartGraph g = MakePartGraph(p.k, p.arcs), h = MakePartGraph(q.k, q.arcs);
  const SearchResult forward = Search(g, 2, true), backward = Search(h, 2, true);
  EXPECT_TRUE(forward.proven);
  EXPECT_EQ(backward.width, forward.width);
  EXPECT_NE(forward.reversed, backward.reversed);
}

// The shape of an import graph: a cycle through the k vertices in a random
// order, and 3k arcs, two in three from a random vertex to one of four hubs
// (0..3), the others from a lower number to a higher one. With seed 78 (k =
// 48, width 8) the search of the graph itself visits 5 thousand nodes and
// that of its reverse over a hundred thousand.
Part HubPart(uint32_t seed) {
  std::mt19937 random(seed);
  const int32_t k = 40 + static_cast<int32_t>(seed % 10);
  Part p{"hubs, seed " + std::to_string(seed), k, {}};
  std::vector<int32_t> order(k);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  for (int32_t i = 0; i < k; ++i) p.arcs.push_back({order[i], order[(i + 1) % k], 1});
  for (int32_t i = 0; i < 3 * k; ++i) {
    int32_t a = static_cast<int32_t>(random() % k), b = static_cast<int32_t>(random() % k);
    if (a > b) std::swap(a, b);
    if (random() % 3) b = static_cast<int32_t>(random() % 4);
    p.arcs.push_back({a, b, 1});
  }
  return p;
}

// Where the quick rounds tell the two sides nothing (here they do not
// run), both are searched: the part and its reverse are each proved within
// a node budget that only the cheaper side's tree fits, on one thread (the
// sides take turns) and on two (side by side).
TEST(SearchPart, ProvesAPartAndItsReverseWithinTheCheaperSidesNodes) {
  Part p = HubPart(78), q = p;
  for (PartArc &a : q.arcs) std::swap(a.from, a.to);
  int64_t width = -1;
  for (const Part *part : {&p, &q})
    for (int threads : {1, 2}) {
      SCOPED_TRACE((part == &p ? "the part, " : "its reverse, ") + std::to_string(threads) +
                   " threads");
      const PartGraph g = MakePartGraph(part->k, part->arcs);
      const int64_t lower = LowerBound(g);
      const std::vector<int32_t> order = HeuristicOrder(g, StopCheck{}, 0, lower);
      SearchLimits limits;
      limits.threads = threads;
      limits.quick_rounds = false;
      limits.node_budget = 40000;
      const SearchResult r = SearchPart(g, lower, PartOrderWidth(g, order), order, limits);
      EXPECT_TRUE(r.proven);
      EXPECT_EQ(PartOrderWidth(g, r.order), r.width);
      if (width < 0) width = r.width;
      EXPECT_EQ(r.width, width);
    }
}

// A part no search proves at once: random, 60 vertices, m = 4k.
Part HardPart() {
  std::mt19937 random(3);
  return RandomPart(60, 180, 1, random);
}

// Stopped before it starts (a deadline passed, a cancel set) or out of
// nodes, the search still returns a complete order of the width it claims,
// above a lower bound it has proved.
TEST(SearchPart, ReturnsACompleteOrderWhenStopped) {
  const Part hard = HardPart();
  std::mt19937 random(9);
  const Part large = RandomPart(5000, 5000, 1, random);  // stop checks every few steps
  std::atomic<bool> cancel{true};
  StopCheck expired, cancelled, soon;
  expired.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  cancelled.cancel = &cancel;
  struct Case {
    const char *name;
    const Part &part;
    const StopCheck *stop;
    uint64_t nodes;
    int threads;
  } cases[] = {{"deadline", hard, &expired, 0, 1},
               {"cancel", hard, &cancelled, 0, 3},
               {"node budget", hard, nullptr, 5000, 1},
               {"node budget, threads", hard, nullptr, 5000, 3},
               {"deadline, large part", large, &soon, 0, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const PartGraph g = MakePartGraph(c.part.k, c.part.arcs);
    const auto start = std::chrono::steady_clock::now();
    soon.deadline = start + std::chrono::milliseconds(200);
    const int64_t lower = LowerBound(g);
    const std::vector<int32_t> order =
        HeuristicOrder(g, c.stop ? *c.stop : StopCheck{}, 0.01, lower);
    SearchLimits limits;
    limits.stop = c.stop;
    limits.node_budget = c.nodes;
    limits.threads = c.threads;
    const int64_t upper = PartOrderWidth(g, order);
    const SearchResult r = SearchPart(g, lower, upper, order, limits);
    EXPECT_FALSE(r.proven);
    EXPECT_EQ(r.gave_up, c.nodes != 0);
    EXPECT_EQ(PartOrderWidth(g, r.order), r.width);
    EXPECT_LE(r.width, upper);
    EXPECT_LE(lower, r.lower_bound);
    EXPECT_LT(r.lower_bound, r.width);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // no hang
  }
}

// The memo at its smallest (four slots) and the stack given little room
// keep the answer right; too small a stack gives up instead of growing.
// A search 1200 frames deep (a directed cycle, rule (a) off: one vertex a
// frame) within a small stack, a quarter of 1 MiB: sleep sets, k / 4 bytes
// a frame, would pass it, so the search does without them rather than give
// up.
TEST(SearchPart, DoesWithoutSleepSetsWhereTheStackIsSmall) {
  const Part p = Cycle(1200);
  const PartGraph g = MakePartGraph(p.k, p.arcs);
  std::vector<int32_t> order = {0};  // 0, 2, 1, 4, 3, ...: width 2
  for (int32_t v = 2; v < p.k; v += 2) order.insert(order.end(), {v, v - 1});
  order.push_back(p.k - 1);
  ASSERT_EQ(PartOrderWidth(g, order), 2);
  SearchLimits limits;
  limits.greedy_steps = false;
  limits.quick_rounds = false;
  limits.memory_bytes = int64_t{1} << 20;
  limits.reductions = false;  // the cycle is one chain
  const SearchResult r = SearchPart(g, 0, 2, order, limits);
  EXPECT_TRUE(r.proven);
  EXPECT_FALSE(r.gave_up);
  EXPECT_EQ(r.width, 1);
  EXPECT_EQ(PartOrderWidth(g, r.order), 1);
}

TEST(SearchPart, StaysRightWithLittleMemory) {
  std::mt19937 random(17);
  const Part p = RandomPart(18, 30, 1, random);
  const PartGraph g = MakePartGraph(p.k, p.arcs);
  const int64_t width = PlainWidth(g);
  for (int threads : {1, 3}) {
    const SearchResult small = Search(g, threads, true, 1);
    EXPECT_TRUE(small.proven);
    EXPECT_EQ(small.width, width);
    // one bucket: a version word and four slots of three words, in each
    // of the two memos (one a direction)
    EXPECT_LE(small.memo_bytes, 2 * (8 + 4 * 3 * 8));
    const SearchResult ample = Search(g, threads, true, int64_t{64} << 20);
    EXPECT_EQ(ample.width, width);
    EXPECT_GT(ample.memo_bytes, small.memo_bytes);
  }
}

TEST(SearchPart, ReportsProgressOneCallAtATimeAndPassesItsExceptions) {
  const Part p = HardPart();
  const PartGraph g = MakePartGraph(p.k, p.arcs);
  const int64_t lower = LowerBound(g);
  const std::vector<int32_t> order = HeuristicOrder(g, StopCheck{}, 0.01, lower);
  const int64_t upper = PartOrderWidth(g, order);
  for (int threads : {1, 3}) {
    SearchLimits limits;
    limits.threads = threads;
    limits.node_budget = 20000;
    std::vector<int64_t> proving;
    limits.progress = [&](int64_t best, int64_t w) {
      EXPECT_LE(best, upper);
      proving.push_back(w);
    };
    SearchPart(g, lower, upper, order, limits);
    ASSERT_GE(proving.size(), 2u);
    EXPECT_EQ(proving.front(), upper - 1);
    EXPECT_EQ(proving.back(), -1);
    limits.progress = [](int64_t, int64_t) { throw std::runtime_error("from the hook"); };
    EXPECT_THROW(SearchPart(g, lower, upper, order, limits), std::runtime_error);
  }
}

TEST(ChooseMethod, TakesTheTableForSmallOrDenseParts) {
  std::mt19937 random(1);
  struct Case {
    Part part;
    int64_t memory;
    PartMethod method;
  } cases[] = {
      {RandomPart(20, 40, 1, random), 0, PartMethod::kTable},
      {Tournament(30, random), 0, PartMethod::kTable},
      {Tournament(30, random), int64_t{1} << 20, PartMethod::kSearch},
      {RandomPart(34, 68, 1, random), 0, PartMethod::kSearch},
      {RandomPart(28, 200, 1, random), 0, PartMethod::kSearch},  // under 10 edges a vertex
      {RandomPart(28, 400, 1, random), 0, PartMethod::kTable},   // over
      {RandomPart(80, 160, 1, random), 0, PartMethod::kSearch},
      {Complete(70), 0, PartMethod::kSearch},
  };
  for (const Case &c : cases) {
    const PartGraph g = MakePartGraph(c.part.k, c.part.arcs);
    const int64_t lower = LowerBound(g);
    const int64_t upper = PartOrderWidth(g, HeuristicOrder(g, StopCheck{}, 0.01, lower));
    EXPECT_EQ(ChooseMethod(g, lower, upper, 4, c.memory), c.method) << c.part.name;
  }
}

}  // namespace

namespace {

// At the default memory (a watch on a fixture's plentiful MemAvailable) a
// memo past 64 MiB grows only while the workers' lookups hit: the two-way
// 12 x 18 grid, whose memo answers about one lookup in four, grows past
// it on its way to the proof.
TEST(Search, AtTheDefaultMemoryAMemoThatHitsGrowsPast64MiB) {
  const std::string dir = quorvel_test::MakeTempDir("quorvel-room");
  quorvel::detail::MemoryFiles files;
  files.meminfo = dir + "/meminfo";
  files.cgroup = files.statm = dir + "/none";
  files.address_limit = int64_t{1} << 50;
  std::ofstream(files.meminfo) << "MemAvailable: 64000000 kB\n";
  const quorvel::detail::MemoryWatch watch(files);
  const Part p = Grid(12, 18, false);
  const PartGraph g = MakePartGraph(p.k, p.arcs);
  const int64_t lower = LowerBound(g);
  const std::vector<int32_t> order = HeuristicOrder(g, StopCheck{}, 0.01, lower);
  SearchLimits limits;
  limits.threads = 1;
  limits.memory_bytes = int64_t{4} << 30;
  limits.watch = &watch;
  // the mesh's mirror images would share their sets, and the memo need
  // not grow as far
  limits.symmetries = false;
  const SearchResult r = SearchPart(g, lower, PartOrderWidth(g, order), order, limits);
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(r.proven);
  EXPECT_EQ(r.width, 13);
  EXPECT_GT(r.memo_bytes, int64_t{100} << 20);
}

}  // namespace
