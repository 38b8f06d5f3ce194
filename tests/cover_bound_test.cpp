// SPDX-License-Identifier: GPL-3.0-or-later
// The least cuts of every size of a part with a small cover, against every
// vertex set of small random parts grown from a cover and classes of
// outside vertices, and their largest against the plain subset programme;
// the cover's search at its size limit; the bound's work limit; a part the
// bound proves inside a solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cover_bound.h"
#include "order_width.h"
#include "plain_width.h"
#include "quorvel/cutwidth_dp.h"

namespace {

using namespace quorvel::detail;

// A part of `cover` vertices 0..cover-1 with random arcs among them, and
// outside vertices in classes (each class: vertices with the same random
// arcs to and from the cover, one to three of them) and alone; weights 1 to
// 3, arcs one way or both.
struct Grown {
  PartGraph g;
  std::vector<int32_t> cover;
};

Grown Grow(std::mt19937_64 &random, int32_t cover, int32_t outside, bool weighted) {
  std::vector<PartArc> arcs;
  auto weight = [&] { return weighted ? static_cast<int64_t>(random() % 3 + 1) : int64_t{1}; };
  auto join = [&](int32_t a, int32_t b) {
    switch (random() % 3) {
      case 0: arcs.push_back({a, b, weight()}); break;
      case 1: arcs.push_back({b, a, weight()}); break;
      default: {
        const int64_t w = weight();
        arcs.push_back({a, b, w});
        arcs.push_back({b, a, weighted && random() % 2 ? weight() : w});
      }
    }
  };
  for (int32_t a = 0; a < cover; ++a)
    for (int32_t b = a + 1; b < cover; ++b)
      if (random() % 2) join(a, b);
  int32_t v = cover;
  while (v < cover + outside) {
    const int32_t members = std::min<int32_t>(cover + outside - v, static_cast<int32_t>(random() % 3) + 1);
    const size_t first = arcs.size();
    for (int32_t x = 0; x < cover; ++x)
      if (random() % 3 == 0 || x == static_cast<int32_t>(random() % cover)) join(v, x);
    const size_t last = arcs.size();
    for (int32_t m = 1; m < members; ++m)
      for (size_t e = first; e < last; ++e) {
        PartArc a = arcs[e];
        (a.from == v ? a.from : a.to) = v + m;
        arcs.push_back(a);
      }
    v += members;
  }
  Grown grown{MakePartGraph(cover + outside, arcs), {}};
  for (int32_t x = 0; x < cover; ++x) grown.cover.push_back(x);
  return grown;
}

// The least cut of a set of each size, over every set.
std::vector<int64_t> EverySet(const PartGraph &g) {
  std::vector<int64_t> least(static_cast<size_t>(g.k) + 1, INT64_MAX);
  for (uint32_t set = 0; set < uint32_t{1} << g.k; ++set) {
    int64_t cut = 0;
    for (int32_t u = 0; u < g.k; ++u)
      if (set >> u & 1)
        for (int32_t e = g.out_start[u]; e < g.out_start[u + 1]; ++e)
          if (!(set >> g.out_to[e] & 1)) cut += g.out_weight[e];
    int64_t &at = least[__builtin_popcount(set)];
    at = std::min(at, cut);
  }
  return least;
}

bool Covers(const PartGraph &g, const std::vector<int32_t> &cover) {
  std::vector<char> in(g.k, 0);
  for (int32_t v : cover) in[v] = 1;
  for (int32_t u = 0; u < g.k; ++u)
    for (int32_t e = g.out_start[u]; e < g.out_start[u + 1]; ++e)
      if (!in[u] && !in[g.out_to[e]]) return false;
  return true;
}

// Covers of 1 to 11 vertices (past 8 the walk splits each thread's blocks
// into a Gray-code walk of their own), the rest outside; on one thread and
// on three, from the grown cover and from the one SmallCover finds.
TEST(LeastCuts, MatchEveryVertexSetOnPartsWithASmallCover) {
  std::mt19937_64 random(35);
  const struct {
    int32_t cover, outside;
  } shapes[] = {{1, 6}, {2, 9}, {3, 11}, {5, 9}, {6, 10}, {8, 7}, {9, 6}, {11, 4}};
  for (const auto &shape : shapes)
    for (int round = 0; round < 6; ++round) {
      const Grown p = Grow(random, shape.cover, shape.outside, round % 2);
      SCOPED_TRACE("cover " + std::to_string(shape.cover) + ", outside " +
                   std::to_string(shape.outside) + ", round " + std::to_string(round));
      const std::vector<int64_t> every = EverySet(p.g);
      const std::vector<int32_t> found = SmallCover(p.g, kCoverLargest);
      ASSERT_TRUE(Covers(p.g, found));
      EXPECT_LE(found.size(), p.cover.size());
      for (int threads : {1, 3}) {
        EXPECT_EQ(LeastCuts(p.g, p.cover, threads), every) << threads << " threads";
        EXPECT_EQ(LeastCuts(p.g, found, threads), every) << threads << " threads, found cover";
      }
      const int64_t bound = *std::max_element(every.begin(), every.end());
      EXPECT_EQ(CoverBound(p.g, kCoverLargest, 2, 1e12), bound);
      if (p.g.k <= kPlainLargest) {
        EXPECT_LE(bound, PlainWidth(p.g));
      }
    }
}

// The programme over the cover's subsets: the plain programme's width on
// small random parts grown from a cover, weighted or not, one way and
// both, and an order of that width.
TEST(CoverWidth, IsThePlainWidthOnPartsWithASmallCover) {
  std::mt19937_64 random(36);
  const struct {
    int32_t cover, outside;
  } shapes[] = {{1, 5}, {2, 9}, {3, 12}, {4, 14}, {5, 13}, {7, 11}, {9, 9}, {12, 6}};
  int weighted_done = 0;
  for (const auto &shape : shapes)
    for (int round = 0; round < 12; ++round) {
      const Grown p = Grow(random, shape.cover, shape.outside, round % 2);
      SCOPED_TRACE("cover " + std::to_string(shape.cover) + ", outside " +
                   std::to_string(shape.outside) + ", round " + std::to_string(round));
      const CoverWidthResult r = CoverWidth(p.g, p.cover);
      if (!r.done) continue;  // a weighted step of too many splits
      weighted_done += round % 2;
      EXPECT_EQ(r.width, PlainWidth(p.g));
      EXPECT_EQ(PartOrderWidth(p.g, r.order), r.width);
    }
  EXPECT_GT(weighted_done, 0);
}

// A star whose classes of three leaves each have arcs of their own
// weights to and from the hub: every class reaches the hub at once, in a
// kind of its own, so its one step splits them 4^classes ways. Six
// classes (4,096 ways) are tried every way, seven are given up.
TEST(CoverWidth, GivesUpAStepOfTooManySplits) {
  for (int classes : {6, 7}) {
    std::vector<PartArc> arcs;
    int32_t v = 1;
    for (int q = 0; q < classes; ++q)
      for (int m = 0; m < 3; ++m, ++v) {
        arcs.push_back({v, 0, q + 1});
        arcs.push_back({0, v, 2 * q + 3});
      }
    const PartGraph g = MakePartGraph(v, arcs);
    const CoverWidthResult r = CoverWidth(g, {0});
    EXPECT_EQ(r.done, classes == 6) << classes;
    if (r.done) {
      EXPECT_EQ(r.width, PlainWidth(g));
      EXPECT_EQ(PartOrderWidth(g, r.order), r.width);
    }
  }
}

// Two-way stars and complete bipartite parts: the bound is their width.
TEST(CoverBound, IsTheWidthOfStarsAndCompleteBipartiteParts) {
  const struct {
    int32_t a, b;
    int64_t width;
  } cases[] = {{1, 2, 1}, {1, 7, 4}, {1, 12, 6}, {2, 5, 5}, {3, 3, 5}, {3, 9, 14}, {4, 8, 16}, {1, 40, 20}};
  for (const auto &c : cases) {
    std::vector<PartArc> arcs;
    for (int32_t x = 0; x < c.a; ++x)
      for (int32_t y = c.a; y < c.a + c.b; ++y) {
        arcs.push_back({x, y, 1});
        arcs.push_back({y, x, 1});
      }
    const PartGraph g = MakePartGraph(c.a + c.b, arcs);
    SCOPED_TRACE("K" + std::to_string(c.a) + "," + std::to_string(c.b));
    if (g.k <= kPlainLargest) {
      EXPECT_EQ(PlainWidth(g), c.width);
    }
    EXPECT_EQ(CoverBound(g, kCoverLargest, 1, 1e12), c.width);
  }
}

// A matching of `edges` two-way edges needs a cover of as many vertices:
// found at the limit, none past it; the bound with a cover limit at the
// part's least cover and one below it; and the work limit, met or not.
TEST(CoverBound, StopsAtTheCoverLimitAndTheWorkLimit) {
  for (int32_t edges : {kCoverLargest, kCoverLargest + 1}) {
    std::vector<PartArc> arcs;
    for (int32_t e = 0; e < edges; ++e) {
      arcs.push_back({2 * e, 2 * e + 1, 1});
      arcs.push_back({2 * e + 1, 2 * e, 1});
    }
    const std::vector<int32_t> cover = SmallCover(MakePartGraph(2 * edges, arcs), kCoverLargest);
    EXPECT_EQ(cover.size(), edges <= kCoverLargest ? static_cast<size_t>(edges) : 0u) << edges;
  }
  // past 1,000 vertices the search looks at fewer nodes: two hubs still
  // cover 3,000 vertices joined to both (a set with one hub cuts one edge
  // of each, and sets of 1,500 do no better: the bound is 3,000)
  std::vector<PartArc> arcs;
  for (int32_t v = 2; v < 3002; ++v)
    for (int32_t hub : {0, 1}) {
      arcs.push_back({hub, v, 1});
      arcs.push_back({v, hub, 1});
    }
  const PartGraph two_hubs = MakePartGraph(3002, arcs);
  EXPECT_EQ(SmallCover(two_hubs, kCoverLargest), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(CoverBound(two_hubs, kCoverLargest, 2, 1e12), 3000);
  std::mt19937_64 random(7);
  const Grown p = Grow(random, 6, 10, true);
  const std::vector<int64_t> every = EverySet(p.g);
  const int64_t bound = *std::max_element(every.begin(), every.end());
  ASSERT_GT(bound, 0);
  const std::vector<int32_t> cover = SmallCover(p.g, kCoverLargest);
  const int32_t size = static_cast<int32_t>(cover.size());
  EXPECT_EQ(CoverBound(p.g, size, 1, 1e12), bound);
  EXPECT_EQ(CoverBound(p.g, size - 1, 1, 1e12), 0);
  const double work = LeastCutsWork(p.g, cover);
  EXPECT_EQ(CoverBound(p.g, kCoverLargest, 1, work), bound);
  EXPECT_EQ(CoverBound(p.g, kCoverLargest, 1, work * 0.999), 0);
}

// A set that some arc has neither end in is no cover; a cover past the
// programme's largest is refused, one at it taken.
TEST(LeastCuts, RefusesASetThatCoversNotEveryArc) {
  const PartGraph g = MakePartGraph(4, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 0, 1}});
  EXPECT_THROW(LeastCuts(g, {0}, 1), std::invalid_argument);
  EXPECT_THROW(LeastCuts(g, {1, 2}, 1), std::invalid_argument);
  EXPECT_THROW(LeastCuts(g, {0, 0}, 1), std::invalid_argument);
  EXPECT_EQ(LeastCuts(g, {0, 2}, 1), (std::vector<int64_t>{0, 1, 1, 1, 0}));
  EXPECT_THROW(CoverWidth(g, {1, 2}), std::invalid_argument);
  // the programme's tables stop at kCoverWidthLargest: a matching one
  // edge past it
  std::vector<PartArc> arcs;
  std::vector<int32_t> cover;
  for (int32_t e = 0; e <= kCoverWidthLargest; ++e) {
    arcs.push_back({2 * e, 2 * e + 1, 1});
    arcs.push_back({2 * e + 1, 2 * e, 1});
    cover.push_back(2 * e);
  }
  const PartGraph matching = MakePartGraph(2 * kCoverWidthLargest + 2, arcs);
  EXPECT_THROW(CoverWidth(matching, cover), std::invalid_argument);
  cover.pop_back();
  arcs.resize(arcs.size() - 2);
  const PartGraph one_less = MakePartGraph(2 * kCoverWidthLargest, arcs);
  const CoverWidthResult r = CoverWidth(one_less, cover);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.width, 1);
  EXPECT_EQ(PartOrderWidth(one_less, r.order), 1);
}

// Two-way parts of six hubs (the arcs among them by the bits of `inner`,
// pair by pair) and 36 vertices in classes of 9, 8, 7, 5, 4 and 3 joined
// to the hubs of their masks: the cuts of small first sets prove 20 or
// less; the least cuts of every size prove the first one's width, 51;
// the second's, 46, they leave at 41 and the programme over the hubs'
// subsets gives it with an order. No search either way.
TEST(SolveCutwidth, SolvesPartsWithASmallCoverWithoutASearch) {
  const struct {
    uint32_t inner, masks[6];
    int64_t width;
    quorvel::Source by;
  } cases[] = {{0x4693, {0x2b, 0x31, 0x29, 0x3f, 0x9, 0x2b}, 51, quorvel::Source::kCuts},
               {0x38a0, {0x2b, 0x2d, 0x39, 0x30, 0x30, 0x26}, 46, quorvel::Source::kCover}};
  const int32_t sizes[] = {9, 8, 7, 5, 4, 3};
  for (const auto &c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    std::vector<quorvel::Edge> edges;
    auto two_way = [&](int32_t a, int32_t b) {
      edges.push_back({a, b, 1});
      edges.push_back({b, a, 1});
    };
    int bit = 0;
    for (int32_t a = 0; a < 6; ++a)
      for (int32_t b = a + 1; b < 6; ++b, ++bit)
        if (c.inner >> bit & 1) two_way(a, b);
    int32_t v = 6;
    for (int q = 0; q < 6; ++q)
      for (int32_t m = 0; m < sizes[q]; ++m, ++v)
        for (int32_t x = 0; x < 6; ++x)
          if (c.masks[q] >> x & 1) two_way(v, x);
    std::vector<PartArc> arcs;
    for (const quorvel::Edge &e : edges) arcs.push_back({e.from, e.to, e.weight});
    EXPECT_LE(LowerBound(MakePartGraph(v, arcs)), 20);
    for (int threads : {1, 2}) {
      quorvel::Options options;
      options.threads = threads;
      options.memory = 64 << 20;
      const quorvel::Result r = quorvel::SolveCutwidth(v, edges, options);
      ASSERT_EQ(r.parts.size(), 1u);
      EXPECT_TRUE(r.proven);
      EXPECT_EQ(r.width, c.width);
      EXPECT_EQ(quorvel::OrderWidth(v, edges, r.order), c.width);
      EXPECT_EQ(r.parts[0].method, quorvel::Method::kBounds) << threads << " threads";
      EXPECT_EQ(r.parts[0].lower_bound_by, c.by);
    }
  }
}

}  // namespace
