// SPDX-License-Identifier: GPL-3.0-or-later
// The automorphisms of a part, and the search that files its sets under
// their images, against the plain programme over every subset.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "order_search.h"
#include "plain_width.h"
#include "search.h"
#include "symmetry.h"

namespace {

using quorvel::detail::IsAutomorphism;
using quorvel::detail::MakePartGraph;
using quorvel::detail::PartArc;
using quorvel::detail::PartGraph;
using quorvel::detail::PartOrderWidth;
using quorvel::detail::PartSymmetries;
using quorvel::detail::PlainWidth;
using quorvel::detail::SearchLimits;
using quorvel::detail::SearchPart;
using quorvel::detail::SearchResult;

struct Part {
  std::string name;
  int32_t k;
  std::vector<PartArc> arcs;
};

void TwoWay(std::vector<PartArc> &arcs, int32_t a, int32_t b, int64_t w = 1) {
  arcs.push_back({a, b, w});
  arcs.push_back({b, a, w});
}

Part Grid(int32_t a, int32_t b, bool torus) {
  Part p{(torus ? "torus " : "grid ") + std::to_string(a) + "x" + std::to_string(b), a * b, {}};
  for (int32_t i = 0; i < a; ++i)
    for (int32_t j = 0; j < b; ++j) {
      if (j + 1 < b || torus) TwoWay(p.arcs, i * b + j, i * b + (j + 1) % b);
      if (i + 1 < a || torus) TwoWay(p.arcs, i * b + j, ((i + 1) % a) * b + j);
    }
  return p;
}

// Random arcs and their images under v -> (v + k / turns) mod k, so that
// the rotation (of order turns) is an automorphism; with broken, one
// image arc weighs one more, which leaves the arcs' pattern symmetric and
// the weights not.
Part Rotated(int32_t k, int turns, int arcs, int64_t most_weight, bool broken,
             std::mt19937 &random) {
  Part p{"rotated k=" + std::to_string(k) + " turns=" + std::to_string(turns) +
             " arcs=" + std::to_string(arcs) + " weights<=" + std::to_string(most_weight) +
             (broken ? " broken" : ""),
         k, {}};
  const int32_t step = k / turns;
  for (int i = 0; i < arcs; ++i) {
    const int32_t u = static_cast<int32_t>(random() % k), v = static_cast<int32_t>(random() % k);
    const int64_t w = 1 + static_cast<int64_t>(random() % most_weight);
    if (u == v) continue;
    for (int t = 0; t < turns; ++t)
      p.arcs.push_back({(u + t * step) % k, (v + t * step) % k,
                        w + (broken && i == 0 && t == 1 ? 1 : 0)});
  }
  // strongly connected: a cycle through every vertex, rotated too
  for (int32_t v = 0; v < k; ++v) p.arcs.push_back({v, (v + 1) % k, 1});
  return p;
}

TEST(PartSymmetries, FindsTheGroupAndOnlyAutomorphisms) {
  std::mt19937 random(5);
  Part path{"two-way path of weights 2 1 1 2", 5, {}};
  TwoWay(path.arcs, 0, 1, 2);
  TwoWay(path.arcs, 1, 2);
  TwoWay(path.arcs, 2, 3);
  TwoWay(path.arcs, 3, 4, 2);
  Part uneven = path;
  uneven.name = "two-way path of weights 2 1 1 3";
  uneven.arcs.back().weight = uneven.arcs[uneven.arcs.size() - 2].weight = 3;
  Part cycle{"directed cycle 6", 6, {}};
  for (int32_t v = 0; v < 6; ++v) cycle.arcs.push_back({v, (v + 1) % 6, 1});
  struct Case {
    Part part;
    int expected;  // automorphisms other than the identity, at most 15
  };
  const std::vector<Case> cases = {
      {Grid(3, 4, false), 3},   {Grid(4, 4, false), 7},
      {path, 1},                {uneven, 0},
      {cycle, 5},               {Grid(4, 4, true), 15},  // 128 of them: the first 15
      {Rotated(12, 3, 10, 3, false, random), -1},        // at least the rotations
      {Rotated(12, 3, 10, 3, true, random), -2},         // not the rotation
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.part.name);
    const PartGraph g = MakePartGraph(c.part.k, c.part.arcs);
    const auto found = PartSymmetries(g, 15);
    std::set<std::vector<int32_t>> distinct(found.begin(), found.end());
    EXPECT_EQ(distinct.size(), found.size());
    std::vector<int32_t> identity(g.k);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(distinct.count(identity), 0u);
    for (const auto &p : found) EXPECT_TRUE(IsAutomorphism(g, p));
    std::vector<int32_t> rotation(g.k);
    for (int32_t v = 0; v < g.k; ++v) rotation[v] = (v + 4) % g.k;
    if (c.expected >= 0) {
      EXPECT_EQ(static_cast<int>(found.size()), c.expected);
    } else {
      EXPECT_EQ(IsAutomorphism(g, rotation), c.expected == -1);
      EXPECT_EQ(distinct.count(rotation), c.expected == -1 ? 1u : 0u);
    }
  }
}

// bliss cannot be stopped, so parts of more arcs than the search's limit
// get none: a directed cycle (whose rotations bliss finds at once) at the
// limit and one arc past it.
TEST(PartSymmetries, NoneOnPartsPastTheArcLimit) {
  for (const int64_t arcs : {quorvel::detail::kSymmetryArcs, quorvel::detail::kSymmetryArcs + 1}) {
    SCOPED_TRACE(arcs);
    const int32_t k = static_cast<int32_t>(arcs);
    std::vector<PartArc> cycle;
    for (int32_t v = 0; v < k; ++v) cycle.push_back({v, (v + 1) % k, 1});
    const PartGraph g = MakePartGraph(k, cycle);
    const auto found = PartSymmetries(g, 3);
    EXPECT_EQ(found.size(), arcs > quorvel::detail::kSymmetryArcs ? 0u : 3u);
    for (const auto &p : found) EXPECT_TRUE(IsAutomorphism(g, p));
  }
}

// Every width the search proves with the part's automorphisms is the plain
// programme's, on parts made symmetric (and on some whose weights break
// the symmetry of their arcs), on one thread and three, with sleep sets
// and without, and where the part is past the size the search uses them
// to (the same answer with none).
TEST(SearchPart, FilingSetsUnderTheirImagesKeepsTheWidth) {
  std::mt19937 random(17);
  std::vector<Part> parts = {Grid(3, 5, false), Grid(4, 4, false), Grid(3, 6, false),
                             Grid(4, 4, true), Grid(3, 5, true)};
  for (int32_t k : {12, 14, 16, 18, 20})
    for (int turns : {2, 3, 4})
      if (k % turns == 0)
        for (bool broken : {false, true})
          parts.push_back(Rotated(k, turns, k / turns + static_cast<int>(random() % k),
                                  broken ? 3 : 1 + random() % 2, broken, random));
  for (const Part &p : parts) {
    const PartGraph g = MakePartGraph(p.k, p.arcs);
    const int64_t width = PlainWidth(g);
    std::vector<int32_t> order(g.k);
    std::iota(order.begin(), order.end(), 0);  // far from the width, mostly
    for (int threads : {1, 3})
      for (int variant = 0; variant < 3; ++variant) {
        const bool sleep = variant != 1, past = variant == 2;
        SCOPED_TRACE(p.name + " threads " + std::to_string(threads) + (sleep ? "" : " awake") +
                     (past ? " past the size" : ""));
        SearchLimits limits;
        limits.threads = threads;
        if (past) limits.symmetric_part_size = g.k - 1;
        limits.quick_rounds = false;
        limits.sleep_sets = sleep;
        const SearchResult r = SearchPart(g, 1, PartOrderWidth(g, order), order, limits);
        EXPECT_TRUE(r.proven);
        EXPECT_EQ(r.width, width);
        EXPECT_EQ(PartOrderWidth(g, r.order), r.width);
      }
  }
}

}  // namespace
