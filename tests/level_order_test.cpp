// SPDX-License-Identifier: GPL-3.0-or-later
// Orders by levels from an end of the spectral order: meshes at their
// least width at sizes on both sides of the dense eigensolver's limit, and
// a permutation of every part (directed, weighted, in pieces, complete,
// arcless).
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "bounds.h"
#include "level_order.h"
#include "order_search.h"
#include "order_width.h"
#include "stop.h"

namespace {

using namespace quorvel::detail;

// A rows x columns mesh, every edge both ways, its vertices renamed at
// random so that no order comes from the names.
PartGraph Mesh(int32_t rows, int32_t columns, uint64_t seed) {
  const int32_t k = rows * columns;
  std::vector<int32_t> name(k);
  std::iota(name.begin(), name.end(), 0);
  std::shuffle(name.begin(), name.end(), std::mt19937_64(seed));
  std::vector<PartArc> arcs;
  auto edge = [&](int32_t a, int32_t b) {
    arcs.push_back({name[a], name[b], 1});
    arcs.push_back({name[b], name[a], 1});
  };
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      if (c + 1 < columns) edge(r * columns + c, r * columns + c + 1);
      if (r + 1 < rows) edge(r * columns + c, (r + 1) * columns + c);
    }
  return MakePartGraph(k, std::move(arcs));
}

bool IsOrder(const std::vector<int32_t> &order, int32_t k) {
  std::vector<int32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int32_t> all(k);
  std::iota(all.begin(), all.end(), 0);
  return sorted == all;
}

// A random part: a directed cycle through each of `pieces` groups of
// vertices (no arc between groups) and random arcs of weights 1..3 within.
PartGraph RandomPart(int32_t k, int32_t pieces, int extra, std::mt19937_64 &random) {
  std::vector<PartArc> arcs;
  std::vector<int32_t> ring(k);
  std::iota(ring.begin(), ring.end(), 0);
  std::shuffle(ring.begin(), ring.end(), random);
  const int32_t size = k / pieces;
  for (int32_t p = 0; p < pieces; ++p) {
    const int32_t begin = p * size, end = p + 1 == pieces ? k : begin + size;
    for (int32_t i = begin; i < end; ++i) arcs.push_back({ring[i], ring[i + 1 == end ? begin : i + 1], 1});
    for (int e = 0; e < extra / pieces; ++e) {
      const int32_t a = begin + static_cast<int32_t>(random() % static_cast<uint64_t>(end - begin));
      const int32_t b = begin + static_cast<int32_t>(random() % static_cast<uint64_t>(end - begin));
      arcs.push_back({ring[a], ring[b], 1 + static_cast<int64_t>(random() % 3)});
    }
  }
  return MakePartGraph(k, std::move(arcs));
}

// Every mesh of the literature's sizes, from 9 to 729 vertices, on both
// sides of the dense solver's 256; the squares' second eigenvalue is
// double, and the solver's vector may run along a diagonal.
TEST(LevelOrder, MeshesAtTheirLeastWidth) {
  for (int32_t a = 3; a <= 27; a += 3)
    for (int32_t b = 3; b <= 27; b += 3) {
      const PartGraph g = Mesh(a, b, static_cast<uint64_t>(7 * a + b));
      const std::vector<int32_t> order = BestLevelOrder(g, MakeNeighbours(g));
      ASSERT_TRUE(IsOrder(order, g.k));
      EXPECT_EQ(PartOrderWidth(g, order), std::min(a, b) + 1) << a << " x " << b;
    }
}

// The heuristic order of the bounds starts from it: meshes that the greedy
// orders miss within a short budget (24 x 18: 25 for 19) are at their
// least width however short the budget.
TEST(LevelOrder, TheHeuristicBeginsWithIt) {
  for (const auto &[a, b] : {std::pair<int32_t, int32_t>{24, 18}, {15, 18}}) {
    const PartGraph g = Mesh(a, b, 3);
    const std::vector<int32_t> order = HeuristicOrder(g, StopCheck{}, 1e-9, 0);
    ASSERT_TRUE(IsOrder(order, g.k));
    EXPECT_EQ(PartOrderWidth(g, order), std::min(a, b) + 1) << a << " x " << b;
  }
}

// A permutation of every part: directed and weighted, in pieces the levels
// do not cross, complete, without arcs (no spectral order), and tiny.
TEST(LevelOrder, EveryPartGetsAPermutation) {
  std::mt19937_64 random(5);
  struct Case { int32_t k, pieces, extra; };
  for (const Case c : {Case{0, 1, 0}, Case{1, 1, 0}, Case{2, 1, 1}, Case{3, 1, 0}, Case{40, 1, 80},
                       Case{60, 3, 90}, Case{300, 1, 600}, Case{400, 4, 800}, Case{500, 1, 20000}}) {
    const PartGraph g = RandomPart(c.k, c.pieces, c.extra, random);
    const Neighbours n = MakeNeighbours(g);
    const std::vector<int32_t> order = BestLevelOrder(g, n);
    ASSERT_TRUE(IsOrder(order, g.k)) << c.k << " vertices in " << c.pieces;
    if (c.k >= 3) {
      const std::vector<double> key(c.k, 0.0);
      for (const std::vector<int32_t> &start : {std::vector<int32_t>{0}, std::vector<int32_t>{c.k - 1, 0}})
        ASSERT_TRUE(IsOrder(LevelOrder(n, start, key), g.k)) << c.k << " vertices in " << c.pieces;
    }
  }
  // a tournament: its Laplacian's two eigenvalues break a Lanczos run
  std::vector<PartArc> arcs;
  for (int32_t a = 0; a < 300; ++a)
    for (int32_t b = a + 1; b < 300; ++b) arcs.push_back(random() % 2 ? PartArc{a, b, 1} : PartArc{b, a, 1});
  const PartGraph tournament = MakePartGraph(300, std::move(arcs));
  EXPECT_TRUE(IsOrder(BestLevelOrder(tournament, MakeNeighbours(tournament)), 300));
  const PartGraph none = MakePartGraph(30, {});
  EXPECT_TRUE(IsOrder(BestLevelOrder(none, MakeNeighbours(none)), 30));
}

}  // namespace
