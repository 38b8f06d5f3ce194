// SPDX-License-Identifier: GPL-3.0-or-later
// Two-way trees: the tree method against the table and the search (which
// prove what they answer), against widths known for whole families, at
// sizes no other method reaches, and which parts it must leave alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bounds.h"
#include "order_width.h"
#include "plain_width.h"
#include "quorvel/cutwidth_dp.h"
#include "search.h"
#include "tree.h"

namespace {

using quorvel::Choice;
using quorvel::Edge;
using quorvel::Method;
using quorvel::Options;
using quorvel::Result;
using Pairs = std::vector<std::pair<int32_t, int32_t>>;

// Each pair both ways at weight w.
std::vector<Edge> TwoWay(const Pairs &pairs, int64_t w = 1) {
  std::vector<Edge> edges;
  for (const auto &p : pairs) {
    edges.push_back({p.first, p.second, w});
    edges.push_back({p.second, p.first, w});
  }
  return edges;
}

// A random tree of n vertices in one of several shapes (uniform-ish
// attachment, long and thin, a hub, a caterpillar, rich get richer),
// numbered at random.
Pairs RandomTree(int32_t n, int shape, std::mt19937 &random) {
  Pairs pairs;
  std::vector<int32_t> degree(n, 0);
  const int32_t spine = std::max(1, n / 3);
  for (int32_t v = 1; v < n; ++v) {
    int32_t p = 0;
    switch (shape) {
      case 0: p = static_cast<int32_t>(random() % v); break;
      case 1: p = std::max<int32_t>(0, v - 1 - static_cast<int32_t>(random() % 3)); break;
      case 2: p = random() % 4 == 0 ? 0 : static_cast<int32_t>(random() % v); break;
      case 3: p = v < spine ? v - 1 : static_cast<int32_t>(random() % spine); break;
      default: {
        int64_t total = 0;
        for (int32_t u = 0; u < v; ++u) total += degree[u] + 1;
        int64_t r = static_cast<int64_t>(random() % static_cast<uint64_t>(total));
        for (p = 0; (r -= degree[p] + 1) >= 0; ++p) {
        }
      }
    }
    ++degree[p];
    ++degree[v];
    pairs.emplace_back(p, v);
  }
  std::vector<int32_t> name(n);
  for (int32_t v = 0; v < n; ++v) name[v] = v;
  std::shuffle(name.begin(), name.end(), random);
  for (auto &p : pairs) p = {name[p.first], name[p.second]};
  return pairs;
}

// The answer of the tree method, checked for what any answer must be. The
// method alone first: where its order has another width than it says, or
// one greedy order does better, the engine would go on to the search,
// which on the large trees here would not end; such an answer fails at
// once, without the engine (width -1).
Result SolveAsTree(int32_t n, const std::vector<Edge> &edges) {
  std::vector<quorvel::detail::PartArc> arcs;
  for (const Edge &e : edges) arcs.push_back({e.from, e.to, e.weight});
  const quorvel::detail::PartGraph part = quorvel::detail::MakePartGraph(n, arcs);
  if (const int64_t weight = quorvel::detail::TwoWayTreeWeight(part)) {
    const quorvel::detail::TreeResult tree =
        quorvel::detail::TreeLayout(n, quorvel::detail::TreeEdges(part));
    const quorvel::detail::StopCheck never;
    const int64_t width = weight * tree.width;
    const int64_t greedy =
        quorvel::detail::PartOrderWidth(part, quorvel::detail::HeuristicOrder(part, never, 0));
    if (quorvel::OrderWidth(n, edges, tree.order) != width || greedy < width) {
      ADD_FAILURE() << "the tree method says " << width << ", its order has "
                    << quorvel::OrderWidth(n, edges, tree.order) << ", a greedy order " << greedy;
      Result failed;
      failed.width = -1;
      return failed;
    }
  }
  Result r = quorvel::SolveCutwidth(n, edges);
  EXPECT_TRUE(r.proven);
  EXPECT_EQ(quorvel::OrderWidth(n, edges, r.order), r.width);
  EXPECT_EQ(r.lower_bound, r.width);
  for (const quorvel::PartResult &p : r.parts) {
    EXPECT_EQ(p.method, Method::kTree);
    EXPECT_STREQ(quorvel::MethodName(p.method), "tree");
    EXPECT_EQ(p.lower_bound_by, quorvel::Source::kTree);
    EXPECT_EQ(p.width_by, quorvel::Source::kTree);
  }
  return r;
}

TEST(TreeMethod, AgreesWithTheTableOnManySmallTrees) {
  std::mt19937 random(24);
  Options table;
  table.choice = Choice::kTable;
  table.threads = 1;
  for (int trial = 0; trial < 600; ++trial) {
    const int32_t n = 2 + static_cast<int32_t>(random() % 15);
    const std::vector<Edge> edges = TwoWay(RandomTree(n, trial % 5, random));
    const Result exact = quorvel::SolveCutwidth(n, edges, table);
    ASSERT_TRUE(exact.proven);
    EXPECT_EQ(SolveAsTree(n, edges).width, exact.width) << "trial " << trial;
  }
}

// Every rooted tree of n vertices as its level sequence (the root at level
// 1, each vertex's parent the last vertex before it one level up), in the
// order of Beyer and Hedetniemi's successor rule: from the path 1, 2, ...,
// n, the last vertex p above level 2 and the last q before it one level
// up, then every level from p on copied from q's.
template <typename Visit>
void EveryRootedTree(int32_t n, Visit visit) {
  std::vector<int32_t> level(n);
  for (int32_t i = 0; i < n; ++i) level[i] = i + 1;
  for (;;) {
    visit(level);
    int32_t p = n - 1;
    while (p > 0 && level[p] <= 2) --p;
    if (p == 0) return;
    int32_t q = p - 1;
    while (level[q] != level[p] - 1) --q;
    for (int32_t i = p; i < n; ++i) level[i] = level[i - p + q];
  }
}

// The tree's form, whatever its numbering: the least of its forms hung
// from each of its centres, a vertex's form "(" its children's forms in
// order ")".
std::string FreeForm(int32_t n, const Pairs &pairs) {
  std::vector<std::vector<int32_t>> next(n);
  for (const auto &[a, b] : pairs) next[a].push_back(b), next[b].push_back(a);
  // the centres: what is left when the leaves are taken off round by round
  std::vector<int32_t> degree(n), leaves;
  for (int32_t v = 0; v < n; ++v)
    if ((degree[v] = static_cast<int32_t>(next[v].size())) <= 1) leaves.push_back(v);
  int32_t left = n;
  while (left > 2) {
    std::vector<int32_t> more;
    for (int32_t v : leaves) {
      --left;
      for (int32_t u : next[v])
        if (--degree[u] == 1) more.push_back(u);
    }
    leaves = more;
  }
  std::string best;
  for (int32_t centre : leaves) {
    auto form = [&](auto &self, int32_t v, int32_t from) -> std::string {
      std::vector<std::string> children;
      for (int32_t u : next[v])
        if (u != from) children.push_back(self(self, u, v));
      std::sort(children.begin(), children.end());
      std::string out = "(";
      for (const std::string &c : children) out += c;
      return out + ")";
    };
    const std::string f = form(form, centre, -1);
    if (best.empty() || f < best) best = f;
  }
  return best;
}

// The tree method's width against the plain subset programme on every tree
// of up to 14 vertices (each form once: 1, 1, 1, 2, 3, 6, 11, 23, 47, 106,
// 235, 551, 1301, 3159 of them), and on random trees of 15 to 18: what
// tree.cpp's choice of the children to finish first rests on.
TEST(TreeMethod, EveryTreeUpToFourteenVerticesAgainstThePlainProgramme) {
  const int64_t forms[] = {1, 1, 1, 2, 3, 6, 11, 23, 47, 106, 235, 551, 1301, 3159};
  auto check = [](int32_t n, const Pairs &pairs) {
    const std::vector<Edge> edges = TwoWay(pairs);
    std::vector<quorvel::detail::PartArc> arcs;
    for (const Edge &e : edges) arcs.push_back({e.from, e.to, e.weight});
    const int64_t plain = quorvel::detail::PlainWidth(quorvel::detail::MakePartGraph(n, arcs));
    const quorvel::detail::TreeResult tree = quorvel::detail::TreeLayout(n, pairs);
    EXPECT_EQ(tree.width, plain);
    EXPECT_EQ(quorvel::OrderWidth(n, edges, tree.order), tree.width);
    return tree.width == plain;
  };
  for (int32_t n = 2; n <= 14; ++n) {
    std::set<std::string> seen;
    EveryRootedTree(n, [&](const std::vector<int32_t> &level) {
      Pairs pairs;
      std::vector<int32_t> last(n + 2, -1);  // the last vertex at each level
      for (int32_t i = 0; i < n; ++i) {
        if (i > 0) pairs.emplace_back(last[level[i] - 1], i);
        last[level[i]] = i;
      }
      if (!seen.insert(FreeForm(n, pairs)).second) return;
      if (!check(n, pairs)) ADD_FAILURE() << "a tree of " << n << " vertices: " << FreeForm(n, pairs);
    });
    EXPECT_EQ(static_cast<int64_t>(seen.size()), forms[n - 1]) << n << " vertices";
  }
  std::mt19937 random(1418);
  for (int trial = 0; trial < 20; ++trial) {
    const int32_t n = 15 + trial % 4;
    const Pairs pairs = RandomTree(n, trial % 5, random);
    EXPECT_TRUE(check(n, pairs)) << "trial " << trial;
  }
}

TEST(TreeMethod, AgreesWithTheSearchOnLargerTrees) {
  std::mt19937 random(2401);
  Options search;
  search.choice = Choice::kSearch;
  search.threads = 2;
  for (int trial = 0; trial < 40; ++trial) {
    const int32_t n = 20 + static_cast<int32_t>(random() % 21);
    const std::vector<Edge> edges = TwoWay(RandomTree(n, trial % 5, random));
    const Result exact = quorvel::SolveCutwidth(n, edges, search);
    ASSERT_TRUE(exact.proven);
    EXPECT_EQ(SolveAsTree(n, edges).width, exact.width) << "trial " << trial;
  }
}

// Complete k-ary trees of a given height, vertex 0 the root.
Pairs Complete(int32_t arity, int height) {
  Pairs pairs;
  int32_t n = 1, level = 1;
  for (int h = 0; h < height; ++h) n += level *= arity;
  for (int32_t v = 1; v < n; ++v) pairs.emplace_back((v - 1) / arity, v);
  return pairs;
}

TEST(TreeMethod, FamiliesOfKnownWidth) {
  struct Case {
    const char *name;
    Pairs pairs;
    int64_t width;
  };
  Pairs path, star, caterpillar;
  for (int32_t v = 1; v < 1000; ++v) path.emplace_back(v - 1, v);
  for (int32_t v = 1; v <= 301; ++v) star.emplace_back(0, v);
  // A spine of 44 with 1 to 44 legs: each spine vertex needs half its
  // legs and one spine edge on a side, the middle one its legs and both.
  int32_t next = 44;
  for (int32_t i = 1; i < 44; ++i) caterpillar.emplace_back(i - 1, i);
  for (int32_t i = 0; i < 44; ++i)
    for (int32_t leg = 0; leg <= i; ++leg) caterpillar.emplace_back(i, next++);
  const Case cases[] = {
      {"path of 1000", path, 1},
      {"star of 301 leaves", star, 151},  // half the leaves on one side
      {"caterpillar 44, legs 1..44", caterpillar, 23},
      {"complete 10-ary, height 2", Complete(10, 2), 10},
      {"complete binary, height 2", Complete(2, 2), 2},
      {"complete binary, height 3", Complete(2, 3), 3},
      {"complete binary, height 4", Complete(2, 4), 3},
      {"complete ternary, height 2", Complete(3, 2), 3},
  };
  for (const Case &c : cases) {
    const int32_t n = static_cast<int32_t>(c.pairs.size()) + 1;
    EXPECT_EQ(SolveAsTree(n, TwoWay(c.pairs)).width, c.width) << c.name;
  }
}

TEST(TreeMethod, OneWeightOnEveryEdgeScalesTheWidth) {
  std::mt19937 random(7);
  Options table;
  table.choice = Choice::kTable;
  for (int trial = 0; trial < 30; ++trial) {
    const int32_t n = 3 + static_cast<int32_t>(random() % 10);
    const std::vector<Edge> edges = TwoWay(RandomTree(n, trial % 5, random), 3);
    EXPECT_EQ(SolveAsTree(n, edges).width, quorvel::SolveCutwidth(n, edges, table).width);
  }
}

// Parts that look like trees but are not two-way trees of one weight go
// on to the other methods, and still get their own width.
TEST(TreeMethod, LeavesOtherPartsAlone) {
  const Pairs path4 = {{0, 1}, {1, 2}, {2, 3}};
  std::vector<Edge> heavier_one_way = TwoWay(path4);
  heavier_one_way[0].weight = 2;  // 0 -> 1 weighs 2, 1 -> 0 weighs 1
  std::vector<Edge> two_weights = TwoWay(path4);
  two_weights[4].weight = two_weights[5].weight = 2;  // the pair 2, 3 weighs 2
  std::vector<Edge> with_cycle = TwoWay({{0, 1}, {1, 2}, {2, 3}, {3, 0}});
  std::vector<Edge> parallel = TwoWay(path4);
  parallel.push_back({1, 2, 1});  // 1 -> 2 twice: weight 2 one way
  const std::vector<Edge> cases[] = {heavier_one_way, two_weights, with_cycle, parallel};
  Options table;
  table.choice = Choice::kTable;
  for (const std::vector<Edge> &edges : cases) {
    const Result r = quorvel::SolveCutwidth(4, edges);
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_NE(r.parts[0].method, Method::kTree);
    EXPECT_EQ(r.width, quorvel::SolveCutwidth(4, edges, table).width);
  }
  // Recognised: parallel edges both ways merge into one weight each way.
  std::vector<Edge> doubled = TwoWay(path4);
  const std::vector<Edge> again = TwoWay(path4);
  doubled.insert(doubled.end(), again.begin(), again.end());
  EXPECT_EQ(SolveAsTree(4, doubled).width, 2);
}

// A tree part beside other parts, joined one way: each part its method.
TEST(TreeMethod, ATreePartBesideACycle) {
  std::vector<Edge> edges = TwoWay({{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}});  // star: 3
  for (int32_t v = 6; v < 10; ++v) edges.push_back({v, v == 9 ? 6 : v + 1, 1});
  edges.push_back({6, 0, 1});
  const Result r = quorvel::SolveCutwidth(10, edges);
  ASSERT_TRUE(r.proven);
  EXPECT_EQ(r.width, 3);
  EXPECT_EQ(quorvel::OrderWidth(10, edges, r.order), 3);
  ASSERT_EQ(r.parts.size(), 2u);
  EXPECT_EQ(std::count_if(r.parts.begin(), r.parts.end(),
                          [](const quorvel::PartResult &p) { return p.method == Method::kTree; }),
            1);
}

// Sizes far beyond the table and the search: a path (deep if anything
// recursed), a star (one vertex of every degree) and random trees.
TEST(TreeMethod, HundredThousandVertices) {
  const int32_t n = 100000;
  Pairs path, star;
  for (int32_t v = 1; v < n; ++v) {
    path.emplace_back(v - 1, v);
    star.emplace_back(0, v);
  }
  EXPECT_EQ(SolveAsTree(n, TwoWay(path)).width, 1);
  EXPECT_EQ(SolveAsTree(n, TwoWay(star)).width, n / 2);
  std::mt19937 random(100000);
  for (int shape : {0, 1, 3}) {
    const Result r = SolveAsTree(n, TwoWay(RandomTree(n, shape, random)));
    EXPECT_GE(r.width, 2);
  }
}

// Widths past 64, where what a vertex shows takes more than one word: a
// hub whose children are stars of up to 399 leaves, some leaves with stars
// of their own. In each, some vertex of degree d forces ceil(d / 2) (half
// its edges on one side of it) and the order returned meets that: the
// width is exact without another method to compare with.
TEST(TreeMethod, WideLabelsMeetTheDegreeBound) {
  std::mt19937 random(64);
  for (int trial = 0; trial < 10; ++trial) {
    Pairs pairs;
    int32_t n = 1;
    const int children = 3 + static_cast<int>(random() % 6);
    for (int c = 0; c < children; ++c) {
      const int32_t child = n++;
      pairs.emplace_back(0, child);
      const int legs = static_cast<int>(random() % 400);
      for (int l = 0; l < legs; ++l) {
        const int32_t leg = n++;
        pairs.emplace_back(child, leg);
        if (random() % 5 == 0)
          for (int x = static_cast<int>(random() % 30); x > 0; --x) pairs.emplace_back(leg, n++);
      }
    }
    std::vector<int32_t> degree(n, 0);
    for (const auto &p : pairs) ++degree[p.first], ++degree[p.second];
    const int64_t bound = (*std::max_element(degree.begin(), degree.end()) + 1) / 2;
    EXPECT_EQ(SolveAsTree(n, TwoWay(pairs)).width, bound) << "trial " << trial;
  }
}

TEST(TreeMethod, RecognisesOnlyTwoWayTreesOfOneWeight) {
  using quorvel::detail::MakePartGraph;
  using quorvel::detail::PartArc;
  using quorvel::detail::TwoWayTreeWeight;
  struct Case {
    const char *name;
    int32_t k;
    std::vector<PartArc> arcs;
    int64_t weight;
  };
  const Case cases[] = {
      {"two-way path", 3, {{0, 1, 5}, {1, 0, 5}, {1, 2, 5}, {2, 1, 5}}, 5},
      {"one arc lighter", 3, {{0, 1, 5}, {1, 0, 4}, {1, 2, 5}, {2, 1, 5}}, 0},
      {"a cycle one way", 3, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}}, 0},
      {"as many arcs, a pair missing", 3, {{0, 1, 1}, {1, 0, 1}, {1, 2, 1}, {0, 2, 1}}, 0},
      {"a triangle both ways", 3,
       {{0, 1, 1}, {1, 0, 1}, {1, 2, 1}, {2, 1, 1}, {0, 2, 1}, {2, 0, 1}}, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TwoWayTreeWeight(MakePartGraph(c.k, c.arcs)), c.weight) << c.name;
}

}  // namespace
