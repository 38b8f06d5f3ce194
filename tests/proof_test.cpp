// SPDX-License-Identifier: GPL-3.0-or-later
// Proofs that must not be false: the flow bound on graphs whose shortest
// paths outnumber the range of a double, the engine's answer for such
// graphs joined to a hard part, and a bound above an order's width, which
// the engine drops (the checking build stops on it).
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "checks.h"
#include "engine.h"
#include "flow_bound.h"
#include "order_width.h"
#include "plain_width.h"
#include "quorvel/cutwidth_dp.h"

namespace {

using namespace quorvel::detail;

// The ladder: a first vertex, then layers - 1 layers of three, every arc
// from a layer to the next (the first vertex to the first layer), and an
// arc from every other vertex back to the first. 3^(layers - 2) shortest
// paths reach the last layer; 700 layers are 2,098 vertices and 8,382 arcs.
std::vector<quorvel::Edge> Ladder(int layers) {
  auto at = [](int layer, int j) { return layer == 0 ? 0 : 1 + 3 * (layer - 1) + j; };
  std::vector<quorvel::Edge> edges;
  for (int j = 0; j < 3; ++j) edges.push_back({0, at(1, j), 1});
  for (int layer = 1; layer + 1 < layers; ++layer)
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) edges.push_back({at(layer, a), at(layer + 1, b), 1});
  for (int v = 1; v < 1 + 3 * (layers - 1); ++v) edges.push_back({v, 0, 1});
  return edges;
}

// An order of the ladder of width 3: the first vertex, then the layers from
// the last back (only the first vertex's three arcs point forward).
std::vector<int32_t> LadderOrder(int layers) {
  std::vector<int32_t> order = {0};
  for (int v = 3 * (layers - 1); v >= 1; --v) order.push_back(v);
  return order;
}

PartGraph Part(int32_t k, const std::vector<quorvel::Edge> &edges) {
  std::vector<PartArc> arcs;
  for (const quorvel::Edge &e : edges) arcs.push_back({e.from, e.to, e.weight});
  return MakePartGraph(k, arcs);
}

// The width of an order (the vertex at each position), counted here.
int64_t WidthOf(int32_t n, const std::vector<quorvel::Edge> &edges, const std::vector<int32_t> &order) {
  std::vector<int32_t> position(n);
  for (int32_t p = 0; p < n; ++p) position[order[p]] = p;
  std::vector<int64_t> change(n + 1, 0);
  for (const quorvel::Edge &e : edges)
    if (position[e.from] < position[e.to]) change[position[e.from]] += e.weight, change[position[e.to]] -= e.weight;
  int64_t cut = 0, most = 0;
  for (int32_t p = 0; p < n; ++p) most = std::max(most, cut += change[p]);
  return most;
}

TEST(FlowBound, LaddersPastTheRangeOfADoubleBoundNoMoreThanTheirWidth) {
  // 640 layers: within the range; 700 and 760: past it
  for (int layers : {640, 700, 760}) {
    const std::vector<quorvel::Edge> edges = Ladder(layers);
    const int32_t k = 1 + 3 * (layers - 1);
    const PartGraph g = Part(k, edges);
    ASSERT_EQ(WidthOf(k, edges, LadderOrder(layers)), 3);
    for (int threads : {1, 4}) {
      if (layers == 640 && threads > 1) continue;  // within the range: one thread is enough
      SCOPED_TRACE(std::to_string(layers) + " layers, " + std::to_string(threads) + " threads");
      FlowBoundLimits limits;
      limits.threads = threads;
      const FlowBoundResult plain = MulticommodityFlowBound(g, limits);
      EXPECT_GE(plain.bound, 1);  // a routing, and a bound from it
      EXPECT_LE(plain.bound, 3);
      limits.weights = InOutWeights(g, 0.8);
      const FlowBoundResult tuned = TunedFlowBound(g, limits, 1);
      EXPECT_LE(tuned.bound, 3);
    }
  }
}

// The ladder joined to a random strongly connected part R of 26 vertices
// and 80 arcs by an arc from a random vertex of the ladder to one of R and
// one from R's last vertex in an order of its own back to the ladder's
// first: the ladder's order, then R's, is an order of the whole whose
// width the engine's answer never proves less than, by its bounds alone on
// one thread or four, or by its whole solve on four. (Where the flow bound
// passed the range of a double and was clipped to the heuristic's width,
// seeds 4 and 7 were proved at 8 and 10, above that order's 7 and 9.)
TEST(Engine, LaddersJoinedToAHardPartAreNeverProvedAboveAnOrdersWidth) {
  for (unsigned seed : {4u, 7u}) {
    const int layers = 700;
    std::vector<quorvel::Edge> edges = Ladder(layers);
    const int32_t ladder = 1 + 3 * (layers - 1), k = 26;
    std::mt19937 random(seed);
    std::set<std::pair<int32_t, int32_t>> arcs;
    for (int32_t v = 0; v < k; ++v) arcs.insert({v, (v + 1) % k});
    while (arcs.size() < 80) {
      const int32_t a = static_cast<int32_t>(random() % k), b = static_cast<int32_t>(random() % k);
      if (a != b) arcs.insert({a, b});
    }
    std::vector<quorvel::Edge> part;
    for (const auto &[a, b] : arcs) part.push_back({a, b, 1});
    quorvel::Options alone;
    alone.threads = 2;
    alone.choice = quorvel::Choice::kSearch;  // sooner than a table of 2^26
    const quorvel::Result own = quorvel::SolveCutwidth(k, part, alone);
    std::vector<int32_t> order = LadderOrder(layers);
    for (const quorvel::Edge &e : part) edges.push_back({ladder + e.from, ladder + e.to, 1});
    const int32_t from = static_cast<int32_t>(1 + random() % (ladder - 1));
    edges.push_back({from, ladder + static_cast<int32_t>(random() % k), 1});
    edges.push_back({ladder + own.order.back(), 0, 1});
    for (int32_t v : own.order) order.push_back(ladder + v);
    const int32_t n = ladder + k;
    const int64_t width = WidthOf(n, edges, order);
    for (int threads : {1, 4})
      for (bool bounds_only : {true, false}) {
        if (threads == 1 && !bounds_only) continue;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads" +
                     (bounds_only ? ", bounds only" : ""));
        quorvel::Options options;
        options.threads = threads;
        if (bounds_only) {
          // only the table, without the memory for it: the bounds' answer
          options.choice = quorvel::Choice::kTable;
          options.memory = int64_t{1} << 20;
        } else {
          options.time_limit = 2;
          options.memory = int64_t{1} << 30;
        }
        const quorvel::Result r = quorvel::SolveCutwidth(n, edges, options);
        ASSERT_EQ(r.parts.size(), 1u);
        EXPECT_LE(r.lower_bound, width);
        EXPECT_LE(r.parts[0].lower_bound, width);
        if (r.proven) {
          EXPECT_LE(r.width, width);
        }
        EXPECT_EQ(WidthOf(n, edges, r.order), r.width);
      }
  }
}

// The width of the part by trying every order.
int64_t EveryOrder(const PartGraph &g, const std::vector<quorvel::Edge> &edges) {
  std::vector<int32_t> order(g.k);
  std::iota(order.begin(), order.end(), 0);
  int64_t best = INT64_MAX;
  do best = std::min(best, WidthOf(g.k, edges, order));
  while (std::next_permutation(order.begin(), order.end()));
  return best;
}

// The checking build's plain subset programme against every order, on
// random parts of up to 7 vertices with weights (and parallel arcs).
TEST(PlainWidth, AgreesWithEveryOrder) {
  std::mt19937 random(33);
  for (int trial = 0; trial < 60; ++trial) {
    const int32_t k = 1 + trial % 7;
    std::vector<quorvel::Edge> edges;
    for (int e = 0; e < 2 * k; ++e) {
      const int32_t a = static_cast<int32_t>(random() % k), b = static_cast<int32_t>(random() % k);
      if (a != b) edges.push_back({a, b, 1 + static_cast<int64_t>(random() % 3)});
    }
    const PartGraph g = Part(k, edges);
    EXPECT_EQ(PlainWidth(g), EveryOrder(g, edges)) << "trial " << trial;
  }
}

// Stars whose leaves are joined to the centre both ways, a into it and b
// out of it: the vertex bound meets their width, which the leaves before
// the centre (a each into it) and those after (b each from it) share.
TEST(VertexBound, MeetsTheWidthOfTwoWayStars) {
  typedef std::vector<std::pair<int64_t, int64_t>> Leaves;  // (a, b) each
  auto same = [](int count, int64_t a, int64_t b) { return Leaves(count, {a, b}); };
  const struct {
    Leaves leaves;
    int64_t width;
  } cases[] = {{same(2, 1, 1), 1},  {same(10, 1, 1), 5}, {same(6, 2, 1), 4}, {same(6, 1, 2), 4},
               {same(4, 3, 3), 6},  {same(3, 1, 1), 2},  {same(5, 2, 3), 6},
               // the largest sum at a corner with leaves on both sides
               {{{1, 1}, {1, 1}, {1, 1}, {1, 1}, {2, 1}}, 3}};
  for (const auto &c : cases) {
    std::vector<quorvel::Edge> edges;
    std::string name;
    for (size_t leaf = 0; leaf < c.leaves.size(); ++leaf) {
      const int32_t v = static_cast<int32_t>(leaf) + 1;
      edges.push_back({v, 0, c.leaves[leaf].first});
      edges.push_back({0, v, c.leaves[leaf].second});
      name += " " + std::to_string(c.leaves[leaf].first) + "/" + std::to_string(c.leaves[leaf].second);
    }
    const PartGraph g = Part(static_cast<int32_t>(c.leaves.size()) + 1, edges);
    SCOPED_TRACE("leaves" + name);
    EXPECT_EQ(PlainWidth(g), c.width);
    EXPECT_EQ(VertexBound(g), c.width);
  }
  // never above the width: random parts, some vertices with many two-way
  // neighbours of unequal weights
  std::mt19937 random(5);
  for (int trial = 0; trial < 40; ++trial) {
    const int32_t k = 4 + trial % 9;
    std::vector<quorvel::Edge> edges;
    for (int e = 0; e < 3 * k; ++e) {
      const int32_t a = static_cast<int32_t>(random() % (e % 2 ? k : 3)),
                    b = static_cast<int32_t>(random() % k);
      if (a != b) edges.push_back({a, b, 1 + static_cast<int64_t>(random() % 4)});
    }
    const PartGraph g = Part(k, edges);
    EXPECT_LE(VertexBound(g), PlainWidth(g)) << "trial " << trial;
  }
}

// One method's bounds made larger than the width on purpose: the normal
// build drops them and proves nothing by them; the checking build stops,
// naming the bound and the order.
TEST(Engine, ABoundAboveAnOrdersWidthIsDroppedNotClippedIntoAProof) {
  // the two-way a x b mesh: width a + 1 (a <= b)
  auto mesh = [](int a, int b) {
    std::vector<quorvel::Edge> edges;
    for (int i = 0; i < a; ++i)
      for (int j = 0; j < b; ++j) {
        const int v = i * b + j;
        if (i + 1 < a) edges.push_back({v, v + b, 1}), edges.push_back({v + b, v, 1});
        if (j + 1 < b) edges.push_back({v, v + 1, 1}), edges.push_back({v + 1, v, 1});
      }
    return edges;
  };
  const struct {
    FaultyBound fault;
    int a, b;
    quorvel::Choice choice;
    quorvel::Source honest_by;  // what gives the part's bound without the fault
    const char *message;
  } cases[] = {
      // only the table, without the memory for it: the bounds' answer
      {FaultyBound::kFlow, 6, 8, quorvel::Choice::kTable, quorvel::Source::kFlow,
       "the flow bound 10[0-9][0-9] lies above the width [0-9]+ of the heuristic's order \\(part 1"},
      {FaultyBound::kTable, 3, 5, quorvel::Choice::kTable, quorvel::Source::kTable,
       "the table's width 100[0-9] lies above the width [0-9]+ of the best order found \\(part 1"},
      {FaultyBound::kSearch, 3, 5, quorvel::Choice::kSearch, quorvel::Source::kSearch,
       "the search's bound 100[0-9] lies above the width [0-9]+ of the best order found \\(part 1"},
  };
  for (const auto &c : cases) {
    const std::vector<quorvel::Edge> edges = mesh(c.a, c.b);
    const int32_t n = c.a * c.b;
    SCOPED_TRACE(c.message);
    quorvel::Options options;
    options.threads = 1;
    options.choice = c.choice;
    if (c.fault == FaultyBound::kFlow) options.memory = int64_t{1} << 20;
    const quorvel::Result honest = quorvel::SolveCutwidth(n, edges, options);
    ASSERT_EQ(honest.parts[0].lower_bound_by, c.honest_by);
    struct Fault {
      explicit Fault(FaultyBound f) { faulty_bound_for_tests = f; }
      ~Fault() { faulty_bound_for_tests = FaultyBound::kNone; }
    };
    if (kChecks) {
      EXPECT_DEATH(
          {
            Fault fault(c.fault);
            quorvel::SolveCutwidth(n, edges, options);
          },
          c.message);
      continue;
    }
    Fault fault(c.fault);
    const quorvel::Result r = quorvel::SolveCutwidth(n, edges, options);
    EXPECT_FALSE(r.proven);
    EXPECT_FALSE(r.parts[0].optimal);
    EXPECT_LT(r.parts[0].lower_bound, c.a + 1);
    EXPECT_EQ(WidthOf(n, edges, r.order), r.width);
  }
}

}  // namespace
