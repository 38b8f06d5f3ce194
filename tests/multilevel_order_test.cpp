// SPDX-License-Identifier: GPL-3.0-or-later
// The multilevel orders: a coarsening's graph against the arcs it stands
// for, the orders of families of known width at sizes that coarsen several
// levels, V-cycles from an order, and the order search's courses that
// begin with one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <map>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "bounds.h"
#include "multilevel_order.h"
#include "order_search.h"
#include "order_width.h"

namespace {

using namespace quorvel::detail;

void TwoWay(std::vector<PartArc> &arcs, int32_t a, int32_t b, int64_t weight = 1) {
  arcs.push_back({a, b, weight});
  arcs.push_back({b, a, weight});
}

// Vertices renamed at random: no family may be ordered by its names.
PartGraph Shuffled(int32_t k, std::vector<PartArc> arcs, uint64_t seed) {
  std::vector<int32_t> name(k);
  std::iota(name.begin(), name.end(), 0);
  std::shuffle(name.begin(), name.end(), std::mt19937_64(seed));
  for (PartArc &a : arcs) a.from = name[a.from], a.to = name[a.to];
  return MakePartGraph(k, std::move(arcs));
}

bool IsOrder(const std::vector<int32_t> &order, int32_t k) {
  std::vector<int32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int32_t> all(k);
  std::iota(all.begin(), all.end(), 0);
  return sorted == all;
}

std::vector<int32_t> RandomOrder(int32_t k, std::mt19937_64 &random) {
  std::vector<int32_t> order(k);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  return order;
}

// A random part: a directed cycle through every vertex and random arcs of
// weights 1..3.
PartGraph RandomPart(int32_t k, int extra, std::mt19937_64 &random) {
  std::vector<PartArc> arcs;
  const std::vector<int32_t> ring = RandomOrder(k, random);
  for (int32_t i = 0; i < k; ++i) arcs.push_back({ring[i], ring[(i + 1) % k], 1});
  for (int e = 0; e < extra; ++e)
    arcs.push_back({static_cast<int32_t>(random() % k), static_cast<int32_t>(random() % k),
                    1 + static_cast<int64_t>(random() % 3)});
  return MakePartGraph(k, std::move(arcs));
}

TEST(Coarsen, PairsNeighboursAndSumsTheArcsBetweenPairs) {
  std::mt19937_64 random(11);
  for (int trial = 0; trial < 8; ++trial) {
    const int32_t k = 40 + 13 * trial;
    const PartGraph g = RandomPart(k, 2 * k, random);
    const Neighbours n = MakeNeighbours(g);
    const std::vector<int32_t> order = RandomOrder(k, random);
    for (const bool along : {false, true}) {
      const Coarsening c = Coarsen(g, n, along ? &order : nullptr, random);
      ASSERT_EQ(c.coarse.size(), static_cast<size_t>(k));
      std::vector<std::vector<int32_t>> members(c.graph.k);
      for (int32_t v = 0; v < k; ++v) {
        ASSERT_GE(c.coarse[v], 0);
        ASSERT_LT(c.coarse[v], c.graph.k);
        members[c.coarse[v]].push_back(v);
      }
      std::map<std::pair<int32_t, int32_t>, int64_t> fine, coarse;
      for (int32_t u = 0; u < k; ++u)
        for (int32_t e = g.out_start[u]; e < g.out_start[u + 1]; ++e)
          if (c.coarse[u] != c.coarse[g.out_to[e]])
            fine[{c.coarse[u], c.coarse[g.out_to[e]]}] += g.out_weight[e];
      for (int32_t u = 0; u < c.graph.k; ++u)
        for (int32_t e = c.graph.out_start[u]; e < c.graph.out_start[u + 1]; ++e)
          coarse[{u, c.graph.out_to[e]}] += c.graph.out_weight[e];
      EXPECT_EQ(coarse, fine) << "trial " << trial << (along ? ", along an order" : "");
      const std::vector<int32_t> position = Positions(k, order, "order");
      for (const std::vector<int32_t> &m : members) {
        ASSERT_TRUE(m.size() == 1 || m.size() == 2);
        if (m.size() < 2) continue;
        // a pair is joined by an arc, and along an order stands side by side
        const int32_t a = m[0], b = m[1];
        EXPECT_TRUE(std::binary_search(n.to.begin() + n.start[a], n.to.begin() + n.start[a + 1], b));
        if (along) {
          EXPECT_EQ(std::abs(position[a] - position[b]), 1);
        }
      }
      // along an order the coarse vertices are numbered in it
      if (along) {
        std::vector<int32_t> seen;
        for (const int32_t v : order)
          if (seen.empty() || seen.back() != c.coarse[v]) seen.push_back(c.coarse[v]);
        std::vector<int32_t> all(c.graph.k);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(seen, all);
      }
      // a random part has a matching of a good share of its vertices
      if (!along) {
        EXPECT_LT(c.graph.k * 10, k * 9) << "trial " << trial;
      }
    }
  }
}

// A two-way caterpillar: a spine of `spine` vertices, a leaf on each (the
// shape of a power network's pendant vertices); width 2.
std::vector<PartArc> Caterpillar(int32_t spine) {
  std::vector<PartArc> arcs;
  for (int32_t v = 0; v + 1 < spine; ++v) TwoWay(arcs, v, v + 1);
  for (int32_t v = 0; v < spine; ++v) TwoWay(arcs, v, spine + v);
  return arcs;
}

TEST(MultilevelOrder, ReachesTheWidthOfFamiliesThatCoarsenManyLevels) {
  // A few hundred vertices, renamed at random: the order comes from the
  // levels (a greedy order of two dozen vertices, expanded and refined
  // eight or more times). The descent alone from a random order leaves
  // the mesh and the caterpillar ten times wider or more; an expansion
  // that misplaced the members or a coarse graph that lost weight would
  // come out wider than these.
  struct Case {
    const char *name;
    int32_t k;
    int64_t most;  // the width, or twice it where the levels come near
    std::vector<PartArc> arcs;
  };
  std::vector<Case> cases;
  {
    Case c{"two-way path", 400, 1, {}};
    for (int32_t v = 0; v + 1 < c.k; ++v) TwoWay(c.arcs, v, v + 1);
    cases.push_back(std::move(c));
  }
  {
    Case c{"directed cycle", 300, 1, {}};
    for (int32_t v = 0; v < c.k; ++v) c.arcs.push_back({v, (v + 1) % c.k, 1});
    cases.push_back(std::move(c));
  }
  {
    Case c{"two-way cycle, weights 3", 300, 6, {}};
    for (int32_t v = 0; v < c.k; ++v) TwoWay(c.arcs, v, (v + 1) % c.k, 3);
    cases.push_back(std::move(c));
  }
  cases.push_back(Case{"two-way caterpillar", 400, 4, Caterpillar(200)});
  {
    Case c{"two-way 3 x 150 mesh", 450, 8, {}};
    for (int32_t v = 0; v < c.k; ++v) {
      if (v % 150 + 1 < 150) TwoWay(c.arcs, v, v + 1);
      if (v + 150 < c.k) TwoWay(c.arcs, v, v + 150);
    }
    cases.push_back(std::move(c));
  }
  const StopCheck never;
  for (const Case &c : cases) {
    const PartGraph g = Shuffled(c.k, c.arcs, 5);
    for (uint64_t seed = 0; seed < 3; ++seed) {
      std::mt19937_64 random(seed);
      const std::vector<int32_t> order = MultilevelOrder(g, nullptr, random, never);
      ASSERT_TRUE(IsOrder(order, c.k)) << c.name;
      EXPECT_LE(PartOrderWidth(g, order), c.most) << c.name << ", seed " << seed;
    }
  }
}

TEST(MultilevelOrder, VCyclesFromAnOrderAreNoWiderAndNarrowBadOnes) {
  std::mt19937_64 random(3);
  const StopCheck never;
  for (int trial = 0; trial < 6; ++trial) {
    const int32_t k = 60 + 50 * trial;
    const PartGraph g = RandomPart(k, k / 2 + trial * k / 3, random);
    const std::vector<int32_t> start = RandomOrder(k, random);
    const int64_t start_width = PartOrderWidth(g, start);
    const std::vector<int32_t> cycled = MultilevelOrder(g, &start, random, never);
    ASSERT_TRUE(IsOrder(cycled, k));
    // a random order of a sparse part is far from its width: the coarse
    // levels' moves of whole runs narrow it
    EXPECT_LT(PartOrderWidth(g, cycled), start_width) << "trial " << trial;
    // and from a good order, the good order or a narrower one
    std::vector<int32_t> good = MultilevelOrder(g, nullptr, random, never);
    for (int again = 0; again < 3; ++again) {
      const std::vector<int32_t> next = MultilevelOrder(g, &good, random, never);
      ASSERT_TRUE(IsOrder(next, k));
      EXPECT_LE(PartOrderWidth(g, next), PartOrderWidth(g, good)) << "trial " << trial;
      good = next;
    }
  }
  // stopped before it begins: still an order, and from a start no wider
  std::atomic<bool> cancel{true};
  StopCheck stop;
  stop.cancel = &cancel;
  const PartGraph g = RandomPart(200, 300, random);
  const std::vector<int32_t> start = RandomOrder(200, random);
  EXPECT_TRUE(IsOrder(MultilevelOrder(g, nullptr, random, stop), 200));
  const std::vector<int32_t> stopped = MultilevelOrder(g, &start, random, stop);
  ASSERT_TRUE(IsOrder(stopped, 200));
  EXPECT_LE(PartOrderWidth(g, stopped), PartOrderWidth(g, start));
}

TEST(ImproveOrder, BeginsWithAMultilevelOrderOnLargeParts) {
  // One step of a course on a long caterpillar renamed at random, from a
  // random order: insertion moves alone leave it at 30 or more, the
  // multilevel order at the course's start within twice its width. The
  // result is an order of the width it gives.
  const int32_t k = 600;
  const PartGraph g = Shuffled(k, Caterpillar(k / 2), 9);
  std::mt19937_64 random(1);
  ImproveLimits limits;
  limits.steps = 1;
  const ImproveResult r = ImproveOrder(g, RandomOrder(k, random), limits);
  ASSERT_TRUE(IsOrder(r.order, k));
  EXPECT_EQ(PartOrderWidth(g, r.order), r.width);
  EXPECT_LE(r.width, 4);
}

TEST(ImproveOrder, TheMultilevelCourseOffersItsOrdersAndFollowsItsSeed) {
  // The course of multilevel orders only: each step a new one, the best
  // kept and offered to the board; from a random order of a caterpillar
  // within twice its width in two steps, the same for the same seed.
  const int32_t k = 600;
  const PartGraph g = Shuffled(k, Caterpillar(k / 2), 4);
  std::mt19937_64 random(2);
  const std::vector<int32_t> start = RandomOrder(k, random);
  OrderBoard board(start, PartOrderWidth(g, start));
  ImproveLimits limits;
  limits.steps = 2;
  limits.multilevel = true;
  limits.seed = 7;
  const ImproveResult r = ImproveOrder(g, start, limits, &board);
  ASSERT_TRUE(IsOrder(r.order, k));
  EXPECT_EQ(PartOrderWidth(g, r.order), r.width);
  EXPECT_LE(r.width, 4);
  EXPECT_EQ(r.steps, 2u);
  EXPECT_EQ(board.width(), r.width);
  EXPECT_EQ(board.Best().second, r.order);
  EXPECT_EQ(ImproveOrder(g, start, limits).order, r.order);
}

}  // namespace
