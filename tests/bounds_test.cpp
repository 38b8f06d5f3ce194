// SPDX-License-Identifier: GPL-3.0-or-later
// The multicommodity-flow bound against families whose routing is known and
// against widths the search proves; orders by recursive bisection; the
// order search's courses, its threads and its board, and the search ending
// a round on the board's order.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bisection_order.h"
#include "core_bound.h"
#include "flow_bound.h"
#include "quorvel/cutwidth_dp.h"
#include "order_search.h"
#include "plain_width.h"
#include "search.h"
#include "spectral_bound.h"

namespace {

using namespace quorvel::detail;

void TwoWay(std::vector<PartArc> &arcs, int32_t a, int32_t b) {
  arcs.push_back({a, b, 1});
  arcs.push_back({b, a, 1});
}

// Every edge both ways: an a x b x ... mesh.
PartGraph Mesh(const std::vector<int32_t> &sides) {
  int32_t k = 1;
  for (int32_t side : sides) k *= side;
  std::vector<PartArc> arcs;
  for (int32_t v = 0; v < k; ++v) {
    int32_t stride = 1;
    for (int32_t side : sides) {
      if ((v / stride) % side + 1 < side) TwoWay(arcs, v, v + stride);
      stride *= side;
    }
  }
  return MakePartGraph(k, arcs);
}

PartGraph Hypercube(int d) {
  std::vector<PartArc> arcs;
  for (int32_t v = 0; v < (1 << d); ++v)
    for (int b = 0; b < d; ++b)
      if (!(v >> b & 1)) TwoWay(arcs, v, v | 1 << b);
  return MakePartGraph(1 << d, arcs);
}

PartGraph Complete(int32_t k) {
  std::vector<PartArc> arcs;
  for (int32_t u = 0; u < k; ++u)
    for (int32_t v = u + 1; v < k; ++v) TwoWay(arcs, u, v);
  return MakePartGraph(k, arcs);
}

PartGraph Cycle(int32_t k) {
  std::vector<PartArc> arcs;
  for (int32_t v = 0; v < k; ++v) arcs.push_back({v, (v + 1) % k, 1});
  return MakePartGraph(k, arcs);
}

// A cycle through all k vertices (strongly connected) and random arcs of
// weights 1..most_weight.
PartGraph RandomPart(int32_t k, int extra, int64_t most_weight, std::mt19937 &random) {
  std::vector<int32_t> ring(k);
  std::iota(ring.begin(), ring.end(), 0);
  std::shuffle(ring.begin(), ring.end(), random);
  std::vector<PartArc> arcs;
  for (int32_t i = 0; i < k; ++i)
    arcs.push_back({ring[i], ring[(i + 1) % k], 1 + static_cast<int64_t>(random() % most_weight)});
  for (int e = 0; e < extra; ++e)
    arcs.push_back({static_cast<int32_t>(random() % k), static_cast<int32_t>(random() % k),
                    1 + static_cast<int64_t>(random() % most_weight)});
  return MakePartGraph(k, arcs);
}

int64_t Flow(const PartGraph &g, int rounds, int threads = 1) {
  FlowBoundLimits limits;
  limits.rounds = rounds;
  limits.threads = threads;
  return MulticommodityFlowBound(g, limits).bound;
}

// The part's width as the search proves it.
int64_t ProvedWidth(const PartGraph &g) {
  const StopCheck never;
  std::vector<int32_t> order = HeuristicOrder(g, never, 0);
  SearchLimits limits;
  const SearchResult r = SearchPart(g, LowerBound(g), PartOrderWidth(g, order), order, limits);
  EXPECT_TRUE(r.proven);
  return r.width;
}

// A cycle of n vertices and extra arcs between random vertices (seeded):
// a part that no method proves at once.
std::vector<quorvel::Edge> CycleWithRandomArcs(int32_t n, int extra, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<quorvel::Edge> edges;
  for (int32_t v = 0; v < n; ++v) edges.push_back({v, (v + 1) % n, 1});
  for (int e = 0; e < extra; ++e)
    edges.push_back({static_cast<int32_t>(random() % n), static_cast<int32_t>(random() % n), 1});
  return edges;
}

bool IsOrder(const std::vector<int32_t> &order, int32_t k) {
  std::vector<int32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int32_t> all(k);
  std::iota(all.begin(), all.end(), 0);
  return sorted == all;
}

TEST(FlowBound, MeetsTheKnownRoutingsOfFamilies) {
  // A hypercube's even split loads every arc with 2^(d-1), which no
  // routing beats (its average load): the bound is 2^(2d-2) / 2^(d-1),
  // rerouted or not. A two-way complete graph's direct arcs carry one
  // unit each: floor(k^2 / 4), its width. A directed cycle's arcs carry
  // k (k - 1) / 2 units: 1. An a x b mesh (a <= b, both even) rerouted
  // reaches a, what routing along the rows first and the columns second
  // gives and what the cut of its halves allows.
  struct Case {
    std::string name;
    PartGraph g;
    int rounds;
    int64_t bound;
  };
  const std::vector<Case> cases = {
      {"hypercube 3", Hypercube(3), 0, 4},       {"hypercube 6", Hypercube(6), 0, 32},
      {"hypercube 6 rerouted", Hypercube(6), 20, 32},
      {"hypercube 8", Hypercube(8), 0, 128},  // big enough for a routing on threads
      {"complete 7", Complete(7), 0, 12},        {"complete 8", Complete(8), 5, 16},
      {"cycle 9", Cycle(9), 0, 1},               {"cycle 10", Cycle(10), 10, 1},
      {"mesh 6 x 8", Mesh({6, 8}), 200, 6},      {"mesh 10 x 10", Mesh({10, 10}), 200, 10},
      {"mesh 4 x 12", Mesh({4, 12}), 200, 4},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Flow(c.g, c.rounds), c.bound) << c.name;
    EXPECT_EQ(Flow(c.g, c.rounds, 3), c.bound) << c.name << " on 3 threads";
  }
  // Rerouting lowers the largest load of the even split on a mesh.
  EXPECT_LT(Flow(Mesh({10, 10}), 0), 10);
  // A part big enough for its routing to take threads: every thread's
  // sources count, whatever their number.
  std::mt19937 random(5);
  const PartGraph part = RandomPart(300, 900, 3, random);
  for (int rounds : {0, 5})
    EXPECT_EQ(Flow(part, rounds, 3), Flow(part, rounds)) << rounds << " rounds";
  // and the routes' costs that tune the weights, by their sources and
  // targets on every thread
  FlowBoundLimits limits;
  limits.rounds = 5;
  limits.weights = InOutWeights(part, 0.8);
  const double alone = TunedFlowBound(part, limits, 2).congestion;
  limits.threads = 3;
  EXPECT_NEAR(TunedFlowBound(part, limits, 2).congestion, alone, alone * 1e-4);
}

TEST(FlowBound, NeverExceedsTheWidth) {
  std::mt19937 random(24);
  for (int trial = 0; trial < 40; ++trial) {
    const int32_t k = 4 + trial % 9;
    const PartGraph g = RandomPart(k, static_cast<int>(random() % (3 * k)), trial % 3 ? 1 : 4, random);
    const int64_t width = ProvedWidth(g);
    EXPECT_LE(Flow(g, 30, 1 + trial % 2), width) << "trial " << trial;
  }
  for (const PartGraph &g : {Mesh({3, 5}), Mesh({2, 2, 3}), Hypercube(4)})
    EXPECT_LE(Flow(g, 30), ProvedWidth(g));
}

// With passes, the weights tuned from those given.
int64_t WeightedFlow(const PartGraph &g, std::vector<double> weights, int rounds, int threads = 1,
                     int passes = -1) {
  FlowBoundLimits limits;
  limits.rounds = rounds;
  limits.threads = threads;
  limits.weights = std::move(weights);
  return passes < 0 ? MulticommodityFlowBound(g, limits).bound
                    : TunedFlowBound(g, limits, passes).bound;
}

TEST(FlowBound, WeightedDemandsMeetTheWidthOfCompleteGraphsAndRefuseBadWeights) {
  // A two-way complete graph routes each demand on its own arc, loaded
  // with weight[u] weight[v]: the bound is (W^2 - w^2) / 4 over the largest
  // product, which for equal weights is the width floor(k^2 / 4) when k is
  // odd, and for k even rounds up to it.
  struct Case {
    int32_t k;
    std::vector<double> weights;
    int64_t bound;
  };
  const std::vector<Case> cases = {
      {3, {1, 1, 1}, 2},       {4, {1, 1, 1, 1}, 4},    {5, {3, 3, 3, 3, 3}, 6},
      {5, {2, 1, 1, 1, 1}, 4}, {6, {1, 1, 1, 1, 1, 9}, 4},
      // a sample of sources: (3^2 - 1) / 4 over loads of 1
      {5, {1, 0, 1, 0, 1}, 2},
  };
  for (const Case &c : cases) EXPECT_EQ(WeightedFlow(Complete(c.k), c.weights, 0), c.bound) << c.k;
  // weights of another count, negative, fractional, too large, or fewer
  // than two sources: no bound
  for (const std::vector<double> &bad : std::vector<std::vector<double>>{
           {1, 1, 1}, {1, 1, 1, -1}, {1, 1, 1.5, 1}, {1, 1, 1, 2e6}, {0, 0, 3, 0}})
    for (int passes : {-1, 2}) EXPECT_EQ(WeightedFlow(Complete(4), bad, 3, 1, passes), 0);
  // tuning wants weights to start from
  EXPECT_EQ(WeightedFlow(Complete(4), {}, 3, 1, 2), 0);
}

TEST(FlowBound, WeightedDemandsNeverExceedTheWidth) {
  // In-arcs times out-arcs, random weights and one heavy vertex, all or a
  // sample of them, on random parts and on sparse ones past the engine's
  // threshold for the bound.
  std::mt19937 random(31);
  for (int trial = 0; trial < 60; ++trial) {
    const int32_t k = trial < 54 ? 4 + trial % 9 : 22 + trial % 4;
    const int extra = trial < 54 ? static_cast<int>(random() % (3 * k)) : k;
    const PartGraph g = RandomPart(k, extra, trial % 3 ? 1 : 4, random);
    std::vector<double> weights = InOutWeights(g, trial % 2 ? 0.8 : 1.0);
    if (trial % 3 == 1)
      for (double &w : weights) w = 1 + static_cast<double>(random() % 20);
    if (trial % 3 == 2) weights[random() % k] = 1 + static_cast<double>(random() % 1000);
    const int64_t width = ProvedWidth(g);
    EXPECT_LE(WeightedFlow(g, weights, 40, 1 + trial % 2), width) << "trial " << trial;
    // and the weights tuned from those, each pass's routing a bound
    EXPECT_LE(WeightedFlow(g, weights, 40, 1 + trial % 2, 1 + trial % 4), width)
        << "trial " << trial;
    // and a sample of sources: half the vertices or more at 0
    std::vector<double> sample(weights.size(), 0.0);
    for (int32_t v = 0; v < k; v += 2 + trial % 3) sample[v] = weights[v];
    EXPECT_LE(WeightedFlow(g, sample, 40, 1 + trial % 2), width) << "trial " << trial;
  }
}

TEST(FlowBound, TunedWeightsFindTheMeshAmongItsChains) {
  // An 8 x 8 two-way mesh (width 9) with eight two-way chains of 20
  // vertices hung on it: the chains' demands must all pass the one arc
  // that joins each to the mesh, which the in-arcs times out-arcs weights
  // pay for; tuned, the weights leave the chains and the bound nears the
  // mesh's width.
  std::vector<PartArc> arcs;
  for (int32_t v = 0; v < 64; ++v) {
    if (v % 8 < 7) TwoWay(arcs, v, v + 1);
    if (v < 56) TwoWay(arcs, v, v + 8);
  }
  int32_t k = 64;
  for (int chain = 0; chain < 8; ++chain)
    for (int32_t j = 0, last = chain * 7; j < 20; ++j, last = k++) TwoWay(arcs, last, k);
  const PartGraph g = MakePartGraph(k, arcs);
  const std::vector<double> weights = InOutWeights(g, 0.8);
  const int64_t plain = WeightedFlow(g, weights, 30), tuned = WeightedFlow(g, weights, 30, 2, 3);
  EXPECT_LE(plain, 6);
  EXPECT_GE(tuned, 8);
  EXPECT_LE(tuned, 9);
  // no passes: the given weights' bound
  EXPECT_EQ(WeightedFlow(g, weights, 30, 1, 0), plain);
  // a deadline stops the passes where it falls and still gives a bound
  FlowBoundLimits limits;
  limits.rounds = -1;
  limits.weights = weights;
  limits.until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  const FlowBoundResult timed = TunedFlowBound(g, limits, 3);
  EXPECT_GE(timed.bound, 1);
  EXPECT_LE(timed.bound, 9);
}

TEST(FlowBound, GivesNoneWhereSomeVertexIsOutOfReachOrWhenStopped) {
  // a path one way: nothing returns to the first vertex
  std::vector<PartArc> arcs = {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}};
  EXPECT_EQ(Flow(MakePartGraph(4, arcs), 5), 0);
  std::atomic<bool> cancel{true};
  StopCheck stop;
  stop.cancel = &cancel;
  FlowBoundLimits limits;
  limits.stop = &stop;
  EXPECT_EQ(MulticommodityFlowBound(Hypercube(5), limits).bound, 0);
  limits.weights.assign(32, 1);
  EXPECT_EQ(TunedFlowBound(Hypercube(5), limits, 2).bound, 0);
}

TEST(BisectionOrder, FindsTheWidthOfCyclesAndPathsFromShuffledOrders) {
  // Every split must see the direction of the arcs and those from before
  // and to after its segment, or these orders come out wider.
  struct Case {
    const char *name;
    int64_t width;  // of the family at every size
    std::vector<PartArc> (*arcs)(int32_t k);
  };
  const Case cases[] = {
      {"directed cycle", 1,
       [](int32_t k) {
         std::vector<PartArc> arcs;
         for (int32_t v = 0; v < k; ++v) arcs.push_back({v, (v + 1) % k, 1});
         return arcs;
       }},
      {"two-way path", 1,
       [](int32_t k) {
         std::vector<PartArc> arcs;
         for (int32_t v = 0; v + 1 < k; ++v) TwoWay(arcs, v, v + 1);
         return arcs;
       }},
      {"two-way cycle", 2,
       [](int32_t k) {
         std::vector<PartArc> arcs;
         for (int32_t v = 0; v < k; ++v) TwoWay(arcs, v, (v + 1) % k);
         return arcs;
       }},
      {"cycle of weight 2 one way, 1 the other", 3,
       [](int32_t k) {
         std::vector<PartArc> arcs;
         for (int32_t v = 0; v < k; ++v) {
           arcs.push_back({v, (v + 1) % k, 2});
           arcs.push_back({(v + 1) % k, v, 1});
         }
         return arcs;
       }},
  };
  const StopCheck never;
  for (const Case &c : cases) {
    // 9 vertices in one run, 12 in four (each from the one before)
    for (const auto &[k, rounds] : {std::pair<int32_t, int>{9, 1}, {12, 4}}) {
      const PartGraph g = MakePartGraph(k, c.arcs(k));
      for (uint64_t trial = 0; trial < 30; ++trial) {
        std::mt19937_64 random(trial);
        std::vector<int32_t> order(k);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        for (int round = 0; round < rounds; ++round)
          order = BisectionOrder(g, order, random, never);
        ASSERT_TRUE(IsOrder(order, k)) << c.name;
        EXPECT_EQ(PartOrderWidth(g, order), c.width) << c.name << ", k " << k << ", trial " << trial;
      }
    }
  }
}

TEST(BisectionOrder, SplitsNoWorseThanItsStartAndStopsWithAnOrder) {
  // The first split begins where the start order's middle gap is and keeps
  // the best point of its passes: some gap among the sizes it allows (two
  // fifths to three fifths) cuts no more than that one did.
  std::mt19937 random(5);
  const StopCheck never;
  for (int trial = 0; trial < 40; ++trial) {
    const int32_t k = 10 + trial * 7;
    const PartGraph g = RandomPart(k, trial % 4 * k, trial % 2 ? 5 : 1, random);
    std::vector<int32_t> start(k);
    std::iota(start.begin(), start.end(), 0);
    std::shuffle(start.begin(), start.end(), random);
    std::mt19937_64 ties(static_cast<uint64_t>(trial));
    const std::vector<int32_t> order = BisectionOrder(g, start, ties, never);
    ASSERT_TRUE(IsOrder(order, k)) << "trial " << trial;
    const std::vector<int64_t> before = PrefixCuts(g, Positions(k, start, "start"));
    const std::vector<int64_t> after = PrefixCuts(g, Positions(k, order, "order"));
    const int32_t least = std::max<int32_t>(1, k * 2 / 5);
    EXPECT_LE(*std::min_element(after.begin() + least, after.begin() + (k - least) + 1), before[k / 2])
        << "trial " << trial;
  }
  // stopped before it begins: the start as it was
  std::atomic<bool> cancel{true};
  StopCheck stop;
  stop.cancel = &cancel;
  const PartGraph g = RandomPart(50, 100, 1, random);
  std::vector<int32_t> start(g.k);
  std::iota(start.begin(), start.end(), 0);
  std::shuffle(start.begin(), start.end(), random);
  std::mt19937_64 ties(1);
  EXPECT_EQ(BisectionOrder(g, start, ties, stop), start);
  EXPECT_THROW(BisectionOrder(g, std::vector<int32_t>(3, 0), ties, never), std::invalid_argument);
}

TEST(ImproveOrder, ReturnsValidOrdersNoWorseWithMoreStepsAndTheSameForTheSameSeed) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 12; ++trial) {
    const int32_t k = 8 + trial;
    const PartGraph g = RandomPart(k, 2 * k, trial % 2 ? 3 : 1, random);
    std::vector<int32_t> start(k);
    std::iota(start.begin(), start.end(), 0);
    const int64_t start_width = PartOrderWidth(g, start), width = ProvedWidth(g);
    ImproveLimits limits;
    limits.seed = static_cast<uint64_t>(trial);
    limits.steps = 30;
    const ImproveResult shorter = ImproveOrder(g, start, limits);
    limits.steps = 120;
    const ImproveResult longer = ImproveOrder(g, start, limits);
    const ImproveResult again = ImproveOrder(g, start, limits);
    for (const ImproveResult *r : {&shorter, &longer}) {
      ASSERT_TRUE(IsOrder(r->order, k)) << "trial " << trial;
      EXPECT_EQ(PartOrderWidth(g, r->order), r->width);
      EXPECT_LE(r->width, start_width);
      EXPECT_GE(r->width, width);
    }
    EXPECT_LE(longer.width, shorter.width) << "trial " << trial;
    EXPECT_EQ(again.order, longer.order);
    // from an optimal order it keeps one
    const StopCheck never;
    std::vector<int32_t> best = HeuristicOrder(g, never, 0);
    const SearchResult proof = SearchPart(g, 0, PartOrderWidth(g, best), best, SearchLimits());
    EXPECT_EQ(ImproveOrder(g, proof.order, limits).width, width) << "trial " << trial;
    // a proved bound that it meets ends it at once
    limits.target = longer.width;
    limits.steps = 0;
    EXPECT_EQ(ImproveOrder(g, start, limits).width, longer.width);
  }
}

TEST(ImproveOrder, ImprovesOnItsStartWhereTheDescentAloneIsStuck) {
  // Two-way meshes from a bad start (vertices by a random order): the
  // course, restarts and all, reaches the mesh's width, min(a, b) + 1.
  for (const auto &sides : std::vector<std::vector<int32_t>>{{6, 8}, {8, 8}, {7, 9}}) {
    const PartGraph g = Mesh(sides);
    std::vector<int32_t> start(g.k);
    std::iota(start.begin(), start.end(), 0);
    std::shuffle(start.begin(), start.end(), std::mt19937(3));
    ImproveLimits limits;
    limits.steps = 2000;
    limits.target = std::min(sides[0], sides[1]) + 1;
    const ImproveResult r = ImproveOrder(g, start, limits);
    EXPECT_EQ(r.width, limits.target);
    EXPECT_GT(r.improved, 0u);
  }
}

TEST(OrderImprover, ThreadsShareTheBestOrderOnTheBoard) {
  // Each way of giving way to the proof: the improver's threads share the
  // board, and only they give way (the caller keeps its priority: on a
  // busy machine a proof thread made idle would nearly stop).
  using Yield = ImproverSettings::Yield;
  for (const Yield yield : {Yield::kNice, Yield::kIdle}) {
    SCOPED_TRACE(static_cast<int>(yield));
    std::mt19937 random(11);
    const PartGraph g = RandomPart(60, 180, 1, random);
    std::vector<int32_t> start(g.k);
    std::iota(start.begin(), start.end(), 0);
    const int64_t start_width = PartOrderWidth(g, start);
    OrderBoard board(start, start_width);
    std::atomic<bool> cancel{false};
    StopCheck stop;
    stop.cancel = &cancel;
    ImproverSettings settings;
    settings.threads = 3;
    settings.stop = &stop;
    settings.yield = yield;
    // two more from now on, by the improver's own thread
    settings.widen_at = std::chrono::steady_clock::now();
    settings.widen_threads = 2;
    const int policy = sched_getscheduler(0);
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    {
      OrderImprover improver(g, board, settings);
      for (int i = 0; i < 1000 && improver.threads() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_EQ(improver.threads(), 5);
      improver.Widen(7);
      EXPECT_EQ(improver.threads(), 7);
      // the board is read while the threads write it
      for (int i = 0; i < 50 && board.width() == start_width; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const auto [width, order] = board.Best();
      EXPECT_EQ(PartOrderWidth(g, order), width);
      cancel = true;
      improver.Wait();
    }
    EXPECT_EQ(sched_getscheduler(0), policy);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), nice);
    const auto [width, order] = board.Best();
    ASSERT_TRUE(IsOrder(order, g.k));
    EXPECT_EQ(PartOrderWidth(g, order), width);
    EXPECT_LT(width, start_width);  // the identity order is far from good
    EXPECT_FALSE(board.Offer(order, width));
    EXPECT_TRUE(board.Offer(order, width - 1));  // the board keeps what it is told
  }
}

TEST(OrderImprover, BeginsAtItsStartTimeOrNotAtAll) {
  std::mt19937 random(11);
  const PartGraph g = RandomPart(60, 180, 1, random);
  std::vector<int32_t> start(g.k);
  std::iota(start.begin(), start.end(), 0);
  OrderBoard board(start, PartOrderWidth(g, start));
  ImproverSettings settings;
  settings.threads = 2;
  using Clock = std::chrono::steady_clock;
  {
    // ended before its start: no thread ever ran, the board as it was
    settings.start_at = Clock::now() + std::chrono::hours(1);
    const auto begin = Clock::now();
    {
      OrderImprover improver(g, board, settings);
      EXPECT_EQ(improver.threads(), 0);
    }
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(30));
    EXPECT_EQ(board.width(), PartOrderWidth(g, start));
  }
  settings.start_at = Clock::now() + std::chrono::milliseconds(50);
  OrderImprover improver(g, board, settings);
  for (int i = 0; i < 1000 && improver.threads() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(improver.threads(), 2);
  EXPECT_GE(Clock::now(), settings.start_at);
}

TEST(SearchPart, TakesTheBoardsNarrowerOrderAndEndsItsRounds) {
  // The search starts from the identity order; the board holds an optimal
  // one, and with the width given as the lower bound the search needs no
  // node once it takes it.
  std::mt19937 random(5);
  for (int trial = 0; trial < 4; ++trial) {
    const PartGraph g = RandomPart(24, 48, 1, random);
    const int64_t width = ProvedWidth(g);
    std::vector<int32_t> identity(g.k);
    std::iota(identity.begin(), identity.end(), 0);
    const int64_t upper = PartOrderWidth(g, identity);
    if (upper <= width) continue;
    const StopCheck never;
    std::vector<int32_t> best = HeuristicOrder(g, never, 0);
    SearchLimits search_limits;
    const SearchResult proof = SearchPart(g, 0, PartOrderWidth(g, best), best, search_limits);
    OrderBoard board(proof.order, proof.width);
    SearchLimits limits;
    limits.quick_rounds = false;
    limits.board = &board;
    limits.threads = 2;
    const SearchResult r = SearchPart(g, width, upper, identity, limits);
    EXPECT_TRUE(r.proven);
    EXPECT_EQ(r.width, width);
    EXPECT_EQ(r.order, proof.order);
    EXPECT_EQ(r.nodes, 0u);
  }
}

// The spectral bound is exact on two-way complete graphs (floor(k^2 / 4)),
// holds on a hypercube, and finds the complete graphs inside a part whose
// chains hold the whole part's eigenvalue near 0: two K_8 joined by a
// two-way path of 30 vertices, which fall apart once the path is peeled.
TEST(SpectralBound, MeetsCompleteGraphsAndFindsThemInsideAPart) {
  SpectralLimits limits;
  for (int32_t k : {3, 4, 7, 12}) {
    SCOPED_TRACE("complete " + std::to_string(k));
    EXPECT_EQ(SpectralBound(Complete(k), limits), (k / 2) * (k - k / 2));
  }
  const PartGraph cube = Hypercube(4);
  const int64_t bound = SpectralBound(cube, limits);
  EXPECT_GT(bound, 0);
  EXPECT_LE(bound, ProvedWidth(cube));
  // past the size of the dense solver, Lanczos: Q_9's l2 is 2 a direction,
  // the bound 2 * 2 * 256 * 256 / 512 / 2, below the width floor(2^10 / 3)
  EXPECT_EQ(SpectralBound(Hypercube(9), limits), 256);
  std::vector<PartArc> arcs;
  for (int32_t base : {0, 8})
    for (int32_t u = 0; u < 8; ++u)
      for (int32_t v = u + 1; v < 8; ++v) TwoWay(arcs, base + u, base + v);
  TwoWay(arcs, 7, 16);
  for (int32_t v = 16; v < 45; ++v) TwoWay(arcs, v, v + 1);
  TwoWay(arcs, 45, 8);
  EXPECT_EQ(SpectralBound(MakePartGraph(46, arcs), limits), 16);
  // a factorization above the limit: no bound
  limits.entries = 3;
  EXPECT_EQ(SpectralBound(Complete(12), limits), 0);
}

// Never above the width: random directed parts of 8 to 14 vertices, some
// with weights, against the widths the search proves; on most of them it
// proves something.
TEST(SpectralBound, NeverExceedsTheWidth) {
  std::mt19937 random(11);
  int positive = 0, parts = 0;
  for (int32_t k = 8; k <= 14; k += 2)
    for (int extra : {k, 3 * k, k * k / 2})
      for (int64_t weight : {1, 5}) {
        SCOPED_TRACE("k " + std::to_string(k) + " extra " + std::to_string(extra) +
                     " weight " + std::to_string(weight));
        const PartGraph g = RandomPart(k, extra, weight, random);
        const int64_t bound = SpectralBound(g, SpectralLimits());
        EXPECT_LE(bound, ProvedWidth(g));
        positive += bound > 0;
        ++parts;
      }
  EXPECT_GT(positive, parts / 2);
}

// A part of k vertices whose first `dense` hold a dense piece (each
// ordered pair an arc with a chance of 3 in 5, weights 1..3: mostly one
// way, some pairs both), the others a random cycle through one piece
// vertex with a few random arcs: the piece is a core, the cycle's vertices
// hold the whole part's bounds down.
PartGraph PartWithDensePiece(int32_t k, int32_t dense, std::mt19937 &random) {
  std::vector<PartArc> arcs;
  for (int32_t u = 0; u < dense; ++u)
    for (int32_t v = 0; v < dense; ++v)
      if (u != v && random() % 5 < 3) arcs.push_back({u, v, 1 + static_cast<int64_t>(random() % 3)});
  std::vector<int32_t> ring = {static_cast<int32_t>(random() % dense)};
  for (int32_t v = dense; v < k; ++v) ring.push_back(v);
  std::shuffle(ring.begin() + 1, ring.end(), random);
  for (size_t i = 0; i < ring.size(); ++i) arcs.push_back({ring[i], ring[(i + 1) % ring.size()], 1});
  for (int32_t e = 0; e < (k - dense) / 3; ++e)
    arcs.push_back({static_cast<int32_t>(random() % k), static_cast<int32_t>(random() % k), 1});
  return MakePartGraph(k, arcs);
}

TEST(CoreBound, NeverExceedsTheWidthOfPartsWithDensePieces) {
  // Directed pieces, whose cores' arcs a both-ways slip would double, and
  // two-way ones; the cores' flows within a budget that covers their
  // rounds and one that covers the first routings alone. The cores must
  // prove more than the whole part's cuts on many of them, or the test
  // would not see a core's fault.
  std::mt19937 random(35);
  int above = 0, parts = 0;
  for (int trial = 0; trial < 48; ++trial) {
    const int32_t k = 9 + trial % 8, dense = 5 + trial % 4;
    PartGraph g = PartWithDensePiece(k, dense, random);
    if (trial % 4 == 3) {  // every arc both ways
      std::vector<PartArc> arcs;
      for (int32_t u = 0; u < g.k; ++u)
        for (int32_t e = g.out_start[u]; e < g.out_start[u + 1]; ++e) {
          arcs.push_back({u, g.out_to[e], g.out_weight[e]});
          arcs.push_back({g.out_to[e], u, g.out_weight[e]});
        }
      g = MakePartGraph(k, arcs);
    }
    CoreLimits limits;
    limits.work = trial % 2 ? 1e7 : 2e3;
    limits.threads = 1 + trial % 2;
    const CoreBoundResult r = CoreBound(g, limits);
    const int64_t width = PlainWidth(g);
    EXPECT_LE(r.bound, width) << "trial " << trial;
    EXPECT_LT(r.vertices, g.k) << "trial " << trial;
    above += r.bound > LowerBound(g);
    ++parts;
  }
  EXPECT_GT(above, parts / 3);
}

TEST(CoreBound, FindsACliqueAmongLeavesAndChains) {
  // A two-way clique of c vertices (width floor(c^2 / 4)) with a two-way
  // chain of 60 vertices and 40 leaves on it: the whole part's cuts see
  // the leaves, its flow the chain's demand on its one arc; the core is
  // the clique, whose cuts prove its width. The same with the chain one
  // way round and back (a directed cycle through one clique vertex).
  for (int32_t c : {6, 11}) {
    for (bool two_way_chain : {true, false}) {
      std::vector<PartArc> arcs;
      for (int32_t u = 0; u < c; ++u)
        for (int32_t v = u + 1; v < c; ++v) TwoWay(arcs, u, v);
      int32_t k = c;
      for (int32_t j = 0, last = 0; j < 60; ++j, last = k++) {
        if (two_way_chain) TwoWay(arcs, last, k);
        else arcs.push_back({last, k, 1});
      }
      if (!two_way_chain) arcs.push_back({k - 1, 0, 1});
      for (int32_t leaf = 0; leaf < 40; ++leaf, ++k) TwoWay(arcs, leaf % c, k);
      const PartGraph g = MakePartGraph(k, arcs);
      SCOPED_TRACE("clique " + std::to_string(c) + (two_way_chain ? ", two-way" : ", one-way"));
      EXPECT_LT(std::max(LowerBound(g), Flow(g, 10)), c * c / 4);
      CoreLimits limits;
      limits.work = 1e8;
      const CoreBoundResult r = CoreBound(g, limits);
      EXPECT_EQ(r.bound, c * c / 4);
      EXPECT_EQ(r.vertices, c);
    }
  }
  // a part that is its own only core: nothing of its own
  CoreLimits limits;
  limits.work = 1e8;
  EXPECT_EQ(CoreBound(Complete(9), limits).bound, 0);
  EXPECT_EQ(CoreBound(Mesh({6, 7}), limits).bound, 0);
}

// The engine's flow rounds are counted, not timed: a 12 x 15 mesh (width
// 13) needs about ten rounds to reach its width, and gets it from the flow
// bound on one thread and on two, without a time limit and under one that
// is not reached, alone and beside busy threads on every core (which slow
// the clock's worth of rounds to a fraction).
TEST(SolveCutwidth, ProvesTheSameFlowBoundUnderLoad) {
  const PartGraph g = Mesh({12, 15});
  std::vector<quorvel::Edge> edges;
  for (int32_t u = 0; u < g.k; ++u)
    for (int32_t e = g.out_start[u]; e < g.out_start[u + 1]; ++e)
      edges.push_back({u, g.out_to[e], g.out_weight[e]});
  for (bool loaded : {false, true}) {
    std::atomic<bool> done{false};
    std::vector<std::thread> busy;
    if (loaded)
      for (unsigned t = 0; t < 2 * std::max(1u, std::thread::hardware_concurrency()); ++t)
        busy.emplace_back([&] {
          while (!done.load(std::memory_order_relaxed)) {
          }
        });
    for (int threads : {1, 2})
      for (double limit : {0.0, 1000.0}) {
        SCOPED_TRACE(std::string(loaded ? "loaded, " : "alone, ") + std::to_string(threads) +
                     " threads, time limit " + std::to_string(limit));
        quorvel::Options options;
        options.threads = threads;
        options.time_limit = limit;
        const quorvel::Result r = quorvel::SolveCutwidth(g.k, edges, options);
        ASSERT_EQ(r.parts.size(), 1u);
        EXPECT_EQ(r.parts[0].lower_bound, 13);
        EXPECT_EQ(r.parts[0].lower_bound_by, quorvel::Source::kFlow);
      }
    done.store(true);
    for (std::thread &t : busy) t.join();
  }
}

TEST(CoreBound, TwoCoreLeavesTheHangingTreesAndKeepsTheArcs) {
  // A directed 5-cycle with a two-way path of 3 hung on vertex 0 and a
  // two-way star of 4 leaves on vertex 2 (weights 2): the cycle, its arcs
  // as they were. A part with no leaves is itself; a two-way tree leaves
  // nothing.
  std::vector<PartArc> arcs;
  for (int32_t v = 0; v < 5; ++v) arcs.push_back({v, (v + 1) % 5, 1 + v % 2});
  TwoWay(arcs, 0, 5);
  TwoWay(arcs, 5, 6);
  TwoWay(arcs, 6, 7);
  for (int32_t leaf = 8; leaf < 12; ++leaf) {
    arcs.push_back({2, leaf, 2});
    arcs.push_back({leaf, 2, 2});
  }
  const PartGraph trimmed = TwoCore(MakePartGraph(12, arcs));
  ASSERT_EQ(trimmed.k, 5);
  std::vector<int32_t> heads;
  std::vector<int64_t> weights;
  for (int32_t v = 0; v < 5; ++v) {
    ASSERT_EQ(trimmed.out_start[v + 1] - trimmed.out_start[v], 1);
    heads.push_back(trimmed.out_to[trimmed.out_start[v]]);
    weights.push_back(trimmed.out_weight[trimmed.out_start[v]]);
  }
  EXPECT_EQ(heads, (std::vector<int32_t>{1, 2, 3, 4, 0}));
  EXPECT_EQ(weights, (std::vector<int64_t>{1, 2, 1, 2, 1}));
  EXPECT_EQ(TwoCore(Mesh({3, 4})).edges(), Mesh({3, 4}).edges());
  std::vector<PartArc> tree;
  for (int32_t v = 1; v < 9; ++v) TwoWay(tree, (v - 1) / 2, v);
  EXPECT_EQ(TwoCore(MakePartGraph(9, tree)).k, 0);
}

// The engine bounds a part by its dense cores: a two-way clique of 24
// vertices (width 144) on a two-way ring of 200 vertices with 100 leaves,
// under a time limit that the search does not prove it in; the part's own
// cuts and flows prove far less.
TEST(SolveCutwidth, BoundsAPartByTheCliqueInsideIt) {
  std::vector<quorvel::Edge> edges;
  auto two_way = [&](int32_t a, int32_t b) {
    edges.push_back({a, b, 1});
    edges.push_back({b, a, 1});
  };
  for (int32_t u = 0; u < 24; ++u)
    for (int32_t v = u + 1; v < 24; ++v) two_way(u, v);
  int32_t n = 24;
  for (int32_t last = 0; n < 224; last = n++) two_way(last, n);
  two_way(n - 1, 0);
  for (int32_t leaf = 0; leaf < 100; ++leaf, ++n) two_way(leaf % 224, n);
  quorvel::Options options;
  options.threads = 1;
  options.time_limit = 1;
  options.memory = 64 << 20;
  const quorvel::Result r = quorvel::SolveCutwidth(n, edges, options);
  ASSERT_EQ(r.parts.size(), 1u);
  EXPECT_GE(r.parts[0].lower_bound, 144);
  EXPECT_LE(r.parts[0].lower_bound, r.parts[0].width);
}

// A part whose first routing would take more than a twentieth of the time
// limit gets the flows of a sample of sources: a 40 x 37 mesh (width 38)
// under 1.5 s on one thread, whose other bounds prove 4 or so.
TEST(SolveCutwidth, BoundsALargePartByTheFlowsOfSampledSources) {
  const PartGraph g = Mesh({40, 37});
  std::vector<quorvel::Edge> edges;
  for (int32_t u = 0; u < g.k; ++u)
    for (int32_t e = g.out_start[u]; e < g.out_start[u + 1]; ++e)
      edges.push_back({u, g.out_to[e], g.out_weight[e]});
  quorvel::Options options;
  options.threads = 1;
  options.time_limit = 1.5;
  options.memory = 64 << 20;
  const quorvel::Result r = quorvel::SolveCutwidth(g.k, edges, options);
  ASSERT_EQ(r.parts.size(), 1u);
  EXPECT_EQ(r.parts[0].lower_bound_by, quorvel::Source::kFlow);
  EXPECT_GE(r.parts[0].lower_bound, 20);
  EXPECT_LE(r.parts[0].lower_bound, 38);
}

// A part whose search runs out of memory at once, under a time limit: the
// order search has the rest of the time, and the answer is whole, no wider
// than the heuristic's, and comes back at the limit.
TEST(SolveCutwidth, SearchesOrdersBesideTheFlowBoundUnderLongTimeLimits) {
  // Under a time limit of 8 s or more, the order search runs beside the
  // part's flow bound too; cancelled while the bounds are still going, the
  // answer carries the order the search found, of the width it gives.
  const int32_t n = 700;
  const std::vector<quorvel::Edge> edges = CycleWithRandomArcs(n, 3 * n, 4);
  std::atomic<bool> cancel{false};
  quorvel::Options options;
  options.threads = 2;
  options.time_limit = 60;
  options.memory = 1 << 20;
  options.cancel = &cancel;
  std::atomic<bool> in_bounds{false};
  options.progress = [&](const quorvel::Progress &p) {
    if (p.method == quorvel::Method::kBounds) in_bounds = true;
  };
  std::atomic<bool> solved{false};
  // Cancelled once the process has had four seconds of processor time (two
  // threads for two seconds), however long that takes on a loaded machine:
  // a fixed wait of wall time let a busy machine cancel the search before
  // it had run.
  std::thread canceller([&] {
    const std::clock_t start = std::clock();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
    while (!solved && std::clock() - start < 4 * CLOCKS_PER_SEC &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel = true;
  });
  const quorvel::Result r = quorvel::SolveCutwidth(n, edges, options);
  solved = true;
  canceller.join();
  EXPECT_TRUE(in_bounds);
  EXPECT_EQ(quorvel::OrderWidth(n, edges, r.order), r.width);
  ASSERT_EQ(r.parts.size(), 1u);
  const quorvel::PartResult &p = r.parts[0];
  EXPECT_LE(p.lower_bound, p.width);
  // the heuristic's order is far from good on such a part: the search's
  // is narrower
  EXPECT_LT(p.width, p.upper_bound);
  EXPECT_EQ(p.width_by, quorvel::Source::kOrderSearch);
}

TEST(SolveCutwidth, GivesTheTimeTheProofCannotUseToTheOrderSearch) {
  const int32_t n = 400;
  const std::vector<quorvel::Edge> edges = CycleWithRandomArcs(n, 2 * n, 3);
  quorvel::Options options;
  options.threads = 2;
  options.time_limit = 1.0;
  options.memory = 1 << 20;
  const auto start = std::chrono::steady_clock::now();
  const quorvel::Result r = quorvel::SolveCutwidth(n, edges, options);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 0.9);  // it used the time
  EXPECT_FALSE(r.proven);
  EXPECT_EQ(r.stop_reason, quorvel::StopReason::kTimeLimit);
  EXPECT_EQ(quorvel::OrderWidth(n, edges, r.order), r.width);
  ASSERT_EQ(r.parts.size(), 1u);
  const quorvel::PartResult &p = r.parts[0];
  EXPECT_LE(p.width, p.upper_bound);
  EXPECT_LE(p.lower_bound, p.width);
  EXPECT_NE(p.width_by, quorvel::Source::kTable);
}

}  // namespace
