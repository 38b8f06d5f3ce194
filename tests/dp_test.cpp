// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-dp: the solver against a brute force and a plain programme
// written here, the parts, and the program's report, refusals and
// channels on the real binaries.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <thread>
#include <map>
#include <numeric>
#include <random>
#include <sstream>

#include "brute_force.h"
#include "components.h"
#include "table.h"
#include "quorvel/cutwidth_dp.h"
#include "support.h"

#define QUORVEL_TEST_SANITIZED (QUORVEL_TEST_ASAN || QUORVEL_TEST_TSAN)

namespace {

using quorvel_test::BruteForceWidth;
using quorvel_test::Report;
using quorvel_test::Width;
using quorvel_test::RunOptions;
using quorvel_test::RunQuorvel;
using quorvel_test::RunResult;
using quorvel_test::TempFile;

const std::string kDp = QUORVEL_DP_BINARY;

RunResult RunDp(const std::vector<std::string> &args,
                const RunOptions &options = {}) {
  return quorvel_test::Run(kDp, args, options);
}

// The library's edges for the same graph: the file's weights take no part.
std::vector<quorvel::Edge> Lib(const std::vector<Edge> &edges) {
  std::vector<quorvel::Edge> out;
  for (const Edge &e : edges) out.push_back({e.from, e.to, 1});
  return out;
}

quorvel::Result Solve(int n, const std::vector<Edge> &edges, const quorvel::Options &options = {}) {
  return quorvel::SolveCutwidth(n, Lib(edges), options);
}

// Chunks of one block while it lives: parts of 8 vertices or more are
// shared among threads.
struct SmallChunks {
  SmallChunks() { quorvel::detail::chunk_sets_for_tests = 6; }
  ~SmallChunks() { quorvel::detail::chunk_sets_for_tests = 0; }
};

std::vector<int> Positions(const std::vector<int32_t> &order) {
  std::vector<int> position(order.size(), -1);
  for (size_t p = 0; p < order.size(); ++p) position.at(order[p]) = static_cast<int>(p);
  return position;
}

// The programme in its plainest form: every set, its cut from the edge
// list, the minimum over its vertices. No parts, no masks, no caps.
int64_t PlainProgramme(const std::vector<Edge> &edges, int n) {
  std::vector<int64_t> best(size_t{1} << n, 0);
  for (size_t set = 1; set < best.size(); ++set) {
    int64_t cut = 0;
    for (const Edge &e : edges)
      if ((set >> e.from & 1) && !(set >> e.to & 1)) ++cut;
    int64_t smallest = INT64_MAX;
    for (int v = 0; v < n; ++v)
      if (set >> v & 1) smallest = std::min(smallest, best[set & ~(size_t{1} << v)]);
    best[set] = std::max(cut, smallest);
  }
  return best.back();
}

// Random edges with self-loops, parallel and opposite edges; the last
// vertices of a graph often have none.
std::vector<Edge> RandomEdges(int n, int m, std::mt19937 &random) {
  std::vector<Edge> edges;
  for (int i = 0; i < m; ++i)
    edges.push_back({static_cast<int32_t>(random() % n),
                     static_cast<int32_t>(random() % n), 1});
  return edges;
}

// A solution is an order of all n vertices, and the order has its width.
void ExpectValid(const quorvel::Result &s, const std::vector<Edge> &edges, int n) {
  ASSERT_EQ(static_cast<int>(s.order.size()), n);
  const std::vector<int> position = Positions(s.order);
  ASSERT_EQ(std::count(position.begin(), position.end(), -1), 0) << "not a permutation";
  if (n > 0) {
    EXPECT_EQ(Width(edges, position, n), s.width);
  }
}

TEST(DpSolver, AgreesWithBruteForceAndThePlainProgramme) {
  SmallChunks small;
  std::mt19937 random(20261221);
  for (int round = 0; round < 240; ++round) {
    const int n = 1 + static_cast<int>(round % 12);
    const int m = static_cast<int>(random() % (4 * n + 1));
    const std::vector<Edge> edges = RandomEdges(n, m, random);
    SCOPED_TRACE("n=" + std::to_string(n) + " round " + std::to_string(round));
    const int64_t expected = n <= 8 ? BruteForceWidth(edges, n) : PlainProgramme(edges, n);
    if (n <= 8) {
      EXPECT_EQ(PlainProgramme(edges, n), expected);
    }
    for (quorvel::Choice choice :
         {quorvel::Choice::kAuto, quorvel::Choice::kTable, quorvel::Choice::kSearch})
      for (int threads : {1, 3}) {
        quorvel::Options options;
        options.threads = threads;
        options.choice = choice;
        const quorvel::Result s = Solve(n, edges, options);
        SCOPED_TRACE("choice " + std::to_string(static_cast<int>(choice)) + " threads " +
                     std::to_string(threads));
        EXPECT_TRUE(s.proven);
        EXPECT_EQ(s.width, expected);
        EXPECT_EQ(s.lower_bound, expected);
        ExpectValid(s, edges, n);
        for (const quorvel::PartResult &part : s.parts) {
          EXPECT_LE(part.lower_bound, part.width);
          EXPECT_LE(part.width, part.upper_bound);
          EXPECT_TRUE(part.proven);
          if (choice == quorvel::Choice::kTable) {
            EXPECT_EQ(part.method, quorvel::Method::kTable);
          }
          if (choice == quorvel::Choice::kSearch) {
            EXPECT_EQ(part.method, quorvel::Method::kSearch);
          }
        }
      }
  }
}

// Strongly connected graphs large enough for many chunks and layers, and
// widths beyond one byte (many parallel edges) and beyond two.
TEST(DpSolver, AgreesOnLargerPartsAndWideTables) {
  SmallChunks small;
  std::mt19937 random(7);
  struct Case {
    int n, m, copies;  // each random edge repeated copies times
  } cases[] = {{13, 40, 1}, {15, 60, 1}, {17, 50, 1}, {18, 120, 1},
               {7, 20, 40}, {12, 30, 25}, {5, 12, 12000}, {14, 40, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " copies " + std::to_string(c.copies));
    std::vector<Edge> edges;
    for (int v = 0; v < c.n; ++v)  // a cycle makes one part
      edges.push_back({v, (v + 1) % c.n, 1});
    for (const Edge &e : RandomEdges(c.n, c.m, random))
      for (int i = 0; i < c.copies; ++i) edges.push_back(e);
    std::shuffle(edges.begin(), edges.end(), random);
    const int64_t expected = PlainProgramme(edges, c.n);
    for (int threads : {1, 4}) {
      quorvel::Options options;
      options.threads = threads;
      options.choice = quorvel::Choice::kTable;
      const quorvel::Result s = Solve(c.n, edges, options);
      EXPECT_EQ(s.width, expected) << "threads " << threads;
      ExpectValid(s, edges, c.n);
    }
  }
}

// The plain programme with weights: every set, its cut from the edge list.
int64_t PlainWeighted(const std::vector<quorvel::Edge> &edges, int n) {
  std::vector<int64_t> best(size_t{1} << n, 0);
  for (size_t set = 1; set < best.size(); ++set) {
    int64_t cut = 0;
    for (const quorvel::Edge &e : edges)
      if ((set >> e.from & 1) && !(set >> e.to & 1) && e.from != e.to) cut += e.weight;
    int64_t smallest = INT64_MAX;
    for (int v = 0; v < n; ++v)
      if (set >> v & 1) smallest = std::min(smallest, best[set & ~(size_t{1} << v)]);
    best[set] = std::max(cut, smallest);
  }
  return best.back();
}

// The table's elements follow its cap, the heuristic width + 1: one byte up
// to 255, two up to 65535, four beyond. Cycles whose edges weigh W (width
// W) on each side of both switches, through the plain fill (k = 2) and the
// block code (k = 7, 13); a multigraph of 8 vertices wider than 65535
// against the plain programme; on the AVX2 and the portable code, on one
// thread and four.
TEST(DpSolver, WideTablesOnEachSideOfTheSwitches) {
  SmallChunks small;
  struct Case {
    int k;
    std::vector<quorvel::Edge> edges;
    int64_t width;
  };
  std::vector<Case> cases;
  for (int k : {2, 7, 13})
    for (int64_t w : {254, 255, 256, 65534, 65535, 65536}) {
      Case c{k, {}, w};
      for (int v = 0; v < k; ++v) c.edges.push_back({v, (v + 1) % k, w});
      cases.push_back(c);
    }
  std::mt19937 random(31);
  for (int round = 0; round < 3; ++round) {
    Case c{8, {}, 0};
    for (int v = 0; v < 8; ++v) c.edges.push_back({v, (v + 1) % 8, 40000 + round});
    for (const Edge &e : RandomEdges(8, 16, random))
      c.edges.push_back({e.from, e.to, static_cast<int64_t>(20000 + random() % 40000)});
    c.width = PlainWeighted(c.edges, 8);
    ASSERT_GT(c.width, 65535);
    cases.push_back(c);
  }
  for (const Case &c : cases)
    for (int portable : {0, 1})
      for (int threads : {1, 4}) {
        SCOPED_TRACE("k=" + std::to_string(c.k) + " width " + std::to_string(c.width) +
                     (portable ? " portable" : "") + " threads " + std::to_string(threads));
        quorvel::detail::portable_for_tests = portable;
        quorvel::Options options;
        options.threads = threads;
        options.choice = quorvel::Choice::kTable;
        const quorvel::Result r = quorvel::SolveCutwidth(c.k, c.edges, options);
        quorvel::detail::portable_for_tests = 0;
        EXPECT_EQ(r.width, c.width);
        EXPECT_TRUE(r.proven);
        ASSERT_EQ(r.parts.size(), 1u);
        EXPECT_EQ(r.parts[0].method, quorvel::Method::kTable);
        EXPECT_EQ(quorvel::OrderWidth(c.k, c.edges, r.order), c.width);
      }
}

// parts disjoint strongly connected random parts of k vertices each: a
// cycle and extra more edges (2k unless given).
std::vector<quorvel::Edge> DisjointParts(int parts, int k, uint32_t seed, int extra = -1) {
  std::mt19937 random(seed);
  std::vector<quorvel::Edge> edges;
  for (int c = 0; c < parts; ++c) {
    const int first = c * k;
    for (int v = 0; v < k; ++v) edges.push_back({first + v, first + (v + 1) % k, 1});
    for (const Edge &e : RandomEdges(k, extra < 0 ? 2 * k : extra, random))
      edges.push_back({first + e.from, first + e.to, 1});
  }
  return edges;
}

// A result that stopped early is still a whole answer: a permutation, its
// width, a lower bound no higher.
void ExpectStoppedAnswer(const quorvel::Result &r, int n, const std::vector<quorvel::Edge> &edges) {
  EXPECT_FALSE(r.proven);
  ASSERT_EQ(static_cast<int>(r.order.size()), n);
  EXPECT_EQ(quorvel::OrderWidth(n, edges, r.order), r.width);  // throws unless a permutation
  EXPECT_LE(r.lower_bound, r.width);
  EXPECT_GE(r.lower_bound, 1);
  // what any part proved holds for the graph
  for (const quorvel::PartResult &part : r.parts) EXPECT_GE(r.lower_bound, part.lower_bound);
}

// The progress callback: one call at a time, on parts side by side and on
// one large part, by the table and by the search, on one thread and four;
// a callback that throws stops the solve, and its exception reaches the
// caller.
TEST(DpSolver, ProgressCallbackRunsOneAtATimeAndItsExceptionReachesTheCaller) {
  SmallChunks small;
  struct Case {
    const char *name;
    int parts, k, extra;
    quorvel::Choice choice;
  } cases[] = {{"side by side", 8, 12, 24, quorvel::Choice::kTable},
               {"one large part", 1, 20, 40, quorvel::Choice::kTable},
               {"search", 1, 40, 60, quorvel::Choice::kSearch}};
  for (const Case &c : cases)
    for (int threads : {1, 4})
      for (int throws : {0, 1, 2}) {  // nothing, an error, out of memory
        SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads) +
                     (throws ? ", throws " + std::to_string(throws) : ""));
        const std::vector<quorvel::Edge> edges = DisjointParts(c.parts, c.k, 3, c.extra);
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        std::vector<quorvel::Progress> seen;  // racy, and flagged, if calls overlap
        quorvel::Options options;
        options.threads = threads;
        options.choice = c.choice;
        options.progress = [&](const quorvel::Progress &p) {
          if (inside++ != 0) overlapped = true;
          seen.push_back(p);
          for (int i = 0; i < 200; ++i) std::this_thread::yield();  // widens any overlap
          --inside;
          if (throws == 1 && seen.size() == 2) throw std::runtime_error("enough");
          // not to be taken for a table the solve could not get
          if (throws == 2 && seen.size() == 2) throw std::bad_alloc();
        };
        if (throws == 2) {
          EXPECT_THROW(quorvel::SolveCutwidth(c.parts * c.k, edges, options), std::bad_alloc);
          EXPECT_EQ(seen.size(), 2u) << "called again after it threw";
        } else if (throws == 1) {
          EXPECT_THROW(
              {
                try {
                  quorvel::SolveCutwidth(c.parts * c.k, edges, options);
                } catch (const std::runtime_error &e) {
                  EXPECT_STREQ(e.what(), "enough");
                  throw;
                }
              },
              std::runtime_error);
          EXPECT_EQ(seen.size(), 2u) << "called again after it threw";
        } else {
          const quorvel::Result r = quorvel::SolveCutwidth(c.parts * c.k, edges, options);
          EXPECT_TRUE(r.proven);
          ASSERT_GE(seen.size(), 3u);
          const quorvel::Method exact =
              c.choice == quorvel::Choice::kTable ? quorvel::Method::kTable : quorvel::Method::kSearch;
          // news of the bounds first, then of the exact work
          EXPECT_EQ(seen.front().method, quorvel::Method::kBounds);
          std::vector<double> fractions;
          for (const quorvel::Progress &p : seen) {
            EXPECT_GE(p.part, 1);
            EXPECT_LE(p.part, p.parts);
            EXPECT_EQ(p.vertices, c.k);
            EXPECT_TRUE(p.method == quorvel::Method::kBounds || p.method == exact);
            EXPECT_GE(p.best, r.parts[p.part - 1].width);
            // a proved bound: never above the graph's width
            EXPECT_LE(p.lower_bound, r.width);
            if (&p != &seen.back() && p.method == quorvel::Method::kTable)
              fractions.push_back(p.fraction);
          }
          // the last, as the solve ends: the graph's width and bound
          EXPECT_EQ(seen.back().best, r.width);
          EXPECT_EQ(seen.back().lower_bound, r.lower_bound);
          EXPECT_EQ(seen.back().fraction, 1.0);
          if (c.choice == quorvel::Choice::kTable && c.parts == 1) {
            ASSERT_FALSE(fractions.empty());
            for (size_t i = 1; i < fractions.size(); ++i) EXPECT_GT(fractions[i], fractions[i - 1]);
            EXPECT_EQ(fractions.back(), 1.0);
          }
        }
        EXPECT_FALSE(overlapped) << "two calls at once";
      }
}

// A time limit or the cancel flag ends the solve with a whole answer, not
// proven, whichever method was at work.
// A limit too large to matter is none, INFINITY included: the solve is
// proven, not stopped at once by a deadline that overflowed.
TEST(DpSolver, EndlessTimeLimitsAreNone) {
  // a part that takes exact work, which watches the deadline
  std::mt19937 random(24);
  std::vector<quorvel::Edge> edges;
  for (int v = 0; v < 24; ++v) edges.push_back({v, (v + 1) % 24, 1});
  for (const Edge &e : RandomEdges(24, 120, random)) edges.push_back({e.from, e.to, 1});
  const int64_t width = quorvel::SolveCutwidth(24, edges).width;
  for (const double limit : {1e9, 1e10, 1e300, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(limit);
    quorvel::Options options;
    options.time_limit = limit;
    const quorvel::Result r = quorvel::SolveCutwidth(24, edges, options);
    EXPECT_TRUE(r.proven);
    EXPECT_EQ(r.stop_reason, quorvel::StopReason::kNone);
    EXPECT_EQ(r.width, width);
  }
}

TEST(DpSolver, TimeLimitAndCancelGiveACompleteOrder) {
  struct Case {
    const char *name;
    int k, extra;  // a cycle of k and extra random edges
    quorvel::Choice choice;
    double time_limit;
    bool cancel_first, cancel_in_callback;
    quorvel::StopReason reason;
  } cases[] = {
      {"search, time limit", 200, 600, quorvel::Choice::kAuto, 0.3, false, false,
       quorvel::StopReason::kTimeLimit},
      {"table, time limit", 27, 54, quorvel::Choice::kTable, 0.01, false, false,
       quorvel::StopReason::kTimeLimit},
      {"cancelled before", 200, 600, quorvel::Choice::kAuto, 0, true, false,
       quorvel::StopReason::kCancelled},
      {"cancelled by the callback, table", 27, 54, quorvel::Choice::kTable, 0, false, true,
       quorvel::StopReason::kCancelled},
      {"cancelled by the callback, search", 200, 600, quorvel::Choice::kSearch, 0, false, true,
       quorvel::StopReason::kCancelled},
  };
  for (const Case &c : cases)
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      std::mt19937 random(17);
      std::vector<quorvel::Edge> edges;
      for (int v = 0; v < c.k; ++v) edges.push_back({v, (v + 1) % c.k, 1});
      for (const Edge &e : RandomEdges(c.k, c.extra, random)) edges.push_back({e.from, e.to, 1});
      std::atomic<bool> cancel{c.cancel_first};
      quorvel::Options options;
      options.threads = threads;
      options.choice = c.choice;
      options.time_limit = c.time_limit;
      options.cancel = &cancel;
      if (c.cancel_in_callback) options.progress = [&](const quorvel::Progress &) { cancel = true; };
      const auto start = std::chrono::steady_clock::now();
      const quorvel::Result r = quorvel::SolveCutwidth(c.k, edges, options);
      // not a speed test: only that it did not run on (this takes minutes)
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60);
      ExpectStoppedAnswer(r, c.k, edges);
      EXPECT_EQ(r.stop_reason, c.reason);
    }
}

// A table of one or two chunks (a second of filling on one thread) stops
// within a chunk: the stop is looked at between slices of a chunk, not
// only between chunks, on one thread and on several.
TEST(DpSolver, ATableStopsWithinItsChunk) {
  const int k = 28;
  std::mt19937 random(17);
  std::vector<quorvel::Edge> edges;
  for (int v = 0; v < k; ++v) edges.push_back({v, (v + 1) % k, 1});
  for (const Edge &e : RandomEdges(k, 2 * k, random)) edges.push_back({e.from, e.to, 1});
  // chunks of at least 2^sets sets: one chunk, or two that the threads'
  // code hands out
  for (const auto &[sets, threads] : {std::pair{62, 1}, std::pair{k - 1, 2}}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    struct Chunks {
      explicit Chunks(int bits) { quorvel::detail::chunk_sets_for_tests = bits; }
      ~Chunks() { quorvel::detail::chunk_sets_for_tests = 0; }
    } chunks(sets);
    quorvel::Options options;
    options.threads = threads;
    options.choice = quorvel::Choice::kTable;
    options.time_limit = 0.05;
    const quorvel::Result r = quorvel::SolveCutwidth(k, edges, options);
    ExpectStoppedAnswer(r, k, edges);
    EXPECT_EQ(r.stop_reason, quorvel::StopReason::kTimeLimit);
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_FALSE(r.parts[0].proven);
  }
}

// Memory the caller allows: a part whose table does not fit goes to the
// search; one that no method may have ends not proven, with an order; the
// tables that fit are still made, one after another.
TEST(DpSolver, MemoryTooSmallForATable) {
  struct Case {
    const char *name;
    int parts, k;
    quorvel::Choice choice;
    int64_t memory;
    bool proven;
    quorvel::Method method;
  } cases[] = {
      {"the search instead", 1, 24, quorvel::Choice::kAuto, 1 << 20, true,
       quorvel::Method::kSearch},
      {"the table forced", 1, 24, quorvel::Choice::kTable, 1 << 20, false,
       quorvel::Method::kBounds},  // nothing exact could run
      {"tables, one at a time in so little", 6, 18, quorvel::Choice::kTable, 3 << 20, true,
       quorvel::Method::kTable},
  };
  for (const Case &c : cases)
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      const std::vector<quorvel::Edge> edges = DisjointParts(c.parts, c.k, 29, 3 * c.k);
      quorvel::Options options;
      options.threads = threads;
      options.choice = c.choice;
      options.memory = c.memory;
      const quorvel::Result r = quorvel::SolveCutwidth(c.parts * c.k, edges, options);
      EXPECT_EQ(r.proven, c.proven);
      EXPECT_EQ(quorvel::OrderWidth(c.parts * c.k, edges, r.order), r.width);
      if (!c.proven) {
        ExpectStoppedAnswer(r, c.parts * c.k, edges);
        EXPECT_EQ(r.stop_reason, quorvel::StopReason::kMemory);
      }
      for (const quorvel::PartResult &p : r.parts)
        if (p.method != quorvel::Method::kBounds || !p.proven) {  // else the bounds met
          EXPECT_EQ(p.method, c.method);
        }
    }
}

// A part whose table could never fit the memory (40 vertices, 1 TiB,
// against 1 GiB) is searched on every thread given, not on one because
// the table's memory left none for the others.
TEST(DpSolver, SearchesAPartBeyondAnyTableOnEveryThread) {
  const std::vector<quorvel::Edge> edges = DisjointParts(1, 40, 29, 160);
  quorvel::Options options;
  options.threads = 3;
  options.memory = int64_t{1} << 30;
  const quorvel::Result r = quorvel::SolveCutwidth(40, edges, options);
  EXPECT_TRUE(r.proven);
  ASSERT_EQ(r.parts.size(), 1u);
  EXPECT_EQ(r.parts[0].method, quorvel::Method::kSearch);
  EXPECT_EQ(r.threads, 3);
}

// Sparse directed parts of 30 to 60 vertices, where the bounds leave the
// heuristic's width more than twice apart and the flow bound with
// weighted demands runs: the bound the solve has before any exact work
// never exceeds the width the search proves, and where those bounds
// prove the part, the width is that one.
TEST(DpSolver, BoundsOfSparseDirectedPartsBeforeTheExactWork) {
  std::mt19937 random(41);
  int by_flow = 0;
  for (int trial = 0; trial < 8; ++trial) {
    const int n = 30 + 4 * trial;
    std::vector<Edge> edges;
    for (int v = 0; v < n; ++v) edges.push_back({v, (v + 1) % n, 1});
    for (const Edge &e : RandomEdges(n, n, random)) edges.push_back(e);
    quorvel::Options options;
    options.threads = 2;
    const quorvel::Result exact = Solve(n, edges, options);
    ASSERT_TRUE(exact.proven);
    // only the table, without the memory for it: the bounds' answer
    options.choice = quorvel::Choice::kTable;
    options.memory = int64_t{1} << 20;
    const quorvel::Result r = Solve(n, edges, options);
    ExpectValid(r, edges, n);
    EXPECT_LE(r.lower_bound, exact.width) << "trial " << trial;
    if (r.proven) {
      EXPECT_EQ(r.width, exact.width) << "trial " << trial;
    }
    ASSERT_EQ(r.parts.size(), 1u);
    by_flow += r.parts[0].lower_bound_by == quorvel::Source::kFlow;
  }
  EXPECT_GT(by_flow, 0);  // the flow bound ran and gave the most
}

// Parts past the size whose bounds take every thread (a first flow
// routing of 10^6 arc visits: the two-way mesh 24 x 40) and below it (6 x
// 8), in one graph: each part gets its flow bound, within its width
// (a x b, a < b: a + 1) and at least half of it.
TEST(DpSolver, FlowBoundsOfPartsOnEachSideOfTheSharedSize) {
  std::vector<Edge> edges;
  int n = 0;
  auto mesh = [&](int a, int b) {
    auto at = [&](int i, int j) { return n + i * b + j; };
    for (int i = 0; i < a; ++i)
      for (int j = 0; j < b; ++j) {
        if (i + 1 < a) edges.push_back({at(i, j), at(i + 1, j), 1}), edges.push_back({at(i + 1, j), at(i, j), 1});
        if (j + 1 < b) edges.push_back({at(i, j), at(i, j + 1), 1}), edges.push_back({at(i, j + 1), at(i, j), 1});
      }
    n += a * b;
  };
  mesh(24, 40);
  mesh(6, 8);
  quorvel::Options options;
  options.threads = 4;
  // only the table, without the memory for it: the bounds' answer
  options.choice = quorvel::Choice::kTable;
  options.memory = int64_t{1} << 20;
  const quorvel::Result r = Solve(n, edges, options);
  ExpectValid(r, edges, n);
  ASSERT_EQ(r.parts.size(), 2u);
  for (const quorvel::PartResult &p : r.parts) {
    const int64_t width = p.vertices == 960 ? 25 : 7;
    SCOPED_TRACE(p.vertices);
    EXPECT_LE(p.lower_bound, width);
    EXPECT_EQ(p.lower_bound_by, quorvel::Source::kFlow);
    EXPECT_GE(2 * p.lower_bound, width);  // the first routing's alone, whatever the rounds add
  }
}

// A table the system refuses (here an address-space limit the caller's
// memory figure ignores): the search answers the part instead.
TEST(DpSolver, TableRefusedBySystemFallsBackToTheSearch) {
#if QUORVEL_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory needs more than this limit";
#else
  // dense, so that the table is chosen first: 26 vertices, a 64 MiB table
  std::mt19937 random(37);
  std::vector<quorvel::Edge> edges;
  for (int v = 0; v < 26; ++v) edges.push_back({v, (v + 1) % 26, 1});
  for (int a = 0; a < 26; ++a)
    for (int b = 0; b < 26; ++b)
      if (a != b && random() % 2) edges.push_back({a, b, 1});
  quorvel::Options options;
  options.threads = 1;
  options.memory = int64_t{1} << 30;  // what the caller believes
  long pages = 0;
  if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  ASSERT_GT(pages, 0);
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(pages) * 4096 + (rlim_t{32} << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  quorvel::Result r;
  try {
    r = quorvel::SolveCutwidth(26, edges, options);
  } catch (...) {
    setrlimit(RLIMIT_AS, &old);
    throw;
  }
  ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
  EXPECT_TRUE(r.proven);
  ASSERT_EQ(r.parts.size(), 1u);
  if (r.parts[0].method != quorvel::Method::kBounds) {
    EXPECT_EQ(r.parts[0].method, quorvel::Method::kSearch);
  }
  EXPECT_EQ(quorvel::OrderWidth(26, edges, r.order), r.width);
#endif
}

// Weights are multiplicities: a weighted graph has the width of the graph
// with each edge repeated, by every method; bad edges are refused.
TEST(DpSolver, WeightsCountAsMultiplicityAndBadEdgesAreRefused) {
  std::mt19937 random(23);
  for (int round = 0; round < 30; ++round) {
    const int n = 2 + round % 9;
    std::vector<quorvel::Edge> weighted, repeated;
    for (const Edge &e : RandomEdges(n, 2 * n, random)) {
      const int64_t w = static_cast<int64_t>(random() % 4);  // 0 counts nowhere
      weighted.push_back({e.from, e.to, w});
      for (int64_t i = 0; i < w; ++i) repeated.push_back({e.from, e.to, 1});
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const int64_t expected = quorvel::SolveCutwidth(n, repeated).width;
    for (quorvel::Choice choice :
         {quorvel::Choice::kAuto, quorvel::Choice::kTable, quorvel::Choice::kSearch}) {
      quorvel::Options options;
      options.choice = choice;
      const quorvel::Result r = quorvel::SolveCutwidth(n, weighted, options);
      EXPECT_EQ(r.width, expected);
      EXPECT_EQ(quorvel::OrderWidth(n, weighted, r.order), expected);
      EXPECT_EQ(quorvel::OrderWidth(n, repeated, r.order), expected);
    }
  }

  const int64_t most = std::numeric_limits<int64_t>::max();
  struct Bad {
    const char *name;
    int32_t n;
    std::vector<quorvel::Edge> edges;
  } bad[] = {{"negative weight", 3, {{0, 1, -1}}},
             {"endpoint past n", 3, {{0, 3, 1}}},
             {"negative endpoint", 3, {{-1, 1, 1}}},
             {"weights beyond 63 bits", 3, {{0, 1, most}, {1, 0, 1}}},
             {"negative n", -1, {}}};
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_THROW(quorvel::SolveCutwidth(b.n, b.edges), std::invalid_argument);
    EXPECT_THROW(quorvel::PlanCutwidth(b.n, b.edges), std::invalid_argument);
  }
  EXPECT_THROW(quorvel::OrderWidth(3, {{0, 1, 1}}, {0, 1, 1}), std::invalid_argument);
  EXPECT_THROW(quorvel::OrderWidth(3, {{0, 1, 1}}, {0, 1}), std::invalid_argument);
  EXPECT_EQ(quorvel::OrderWidth(3, {{0, 1, most - 1}, {1, 0, 1}}, {0, 1, 2}), most - 1);
}

// The plan: the parts as found, their tables' least sizes, and no more; the
// solve of a plan needs nothing else.
TEST(DpSolver, PlanSaysWhatTheSolveInvolves) {
  std::vector<quorvel::Edge> edges = DisjointParts(1, 61, 5, 0);
  for (const quorvel::Edge &e : DisjointParts(2, 3, 6)) edges.push_back({e.from + 61, e.to + 61, 1});
  edges.push_back({67, 68, 1});  // 67 and 68 stay single vertices
  const quorvel::Plan plan = quorvel::PlanCutwidth(69, edges);
  EXPECT_EQ(plan.vertices, 69);
  EXPECT_EQ(plan.parts, 5);
  EXPECT_EQ(plan.largest, 61);
  ASSERT_EQ(plan.large.size(), 3u);
  std::vector<int32_t> sizes;
  for (const quorvel::PartPlan &p : plan.large) {
    sizes.push_back(p.vertices);
    EXPECT_EQ(p.table_bytes, p.vertices > 60 ? -1 : int64_t{1} << p.vertices);
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int32_t>{3, 3, 61}));
  const quorvel::Result r = quorvel::SolvePlan(plan);
  EXPECT_TRUE(r.proven);
  EXPECT_EQ(r.width, quorvel::OrderWidth(69, edges, r.order));
  EXPECT_THROW(quorvel::SolvePlan(quorvel::Plan{}), std::invalid_argument);
}

// Parts joined by one-way edges, their vertices interleaved: the width is
// the largest part's, every edge between parts points back, and each part
// stands in one piece.
TEST(DpParts, PartsJoinedByOneWayEdgesGiveTheLargestPartsWidth) {
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    const int parts = 2 + static_cast<int>(random() % 5);
    std::vector<int> size(parts), label;
    for (int &s : size) s = 1 + static_cast<int>(random() % 7);
    const int n = std::accumulate(size.begin(), size.end(), 0);
    label.resize(n);
    std::iota(label.begin(), label.end(), 0);
    std::shuffle(label.begin(), label.end(), random);  // interleaves the parts
    std::vector<Edge> edges;
    std::vector<int> part_of(n);
    int64_t largest = 0;
    for (int c = 0, first = 0; c < parts; first += size[c++]) {
      std::vector<Edge> own;
      for (int v = 0; v < size[c]; ++v) own.push_back({v, (v + 1) % size[c], 1});
      for (const Edge &e : RandomEdges(size[c], 2 * size[c], random)) own.push_back(e);
      if (size[c] == 1) own.clear();
      largest = std::max(largest, PlainProgramme(own, size[c]));
      for (int v = 0; v < size[c]; ++v) part_of[label[first + v]] = c;
      for (const Edge &e : own)
        edges.push_back({label[first + e.from], label[first + e.to], 1});
    }
    // one-way edges: only from a lower-numbered part to a higher one
    for (int i = 0; i < 2 * n; ++i) {
      const int a = static_cast<int>(random() % n), b = static_cast<int>(random() % n);
      if (part_of[a] < part_of[b]) edges.push_back({a, b, 1});
    }
    std::shuffle(edges.begin(), edges.end(), random);
    SCOPED_TRACE("round " + std::to_string(round));

    const quorvel::Components found = quorvel::detail::FindComponents(n, Lib(edges));
    EXPECT_EQ(found.count(), parts);
    for (const Edge &e : edges)
      EXPECT_EQ(found.of[e.from] == found.of[e.to], part_of[e.from] == part_of[e.to]);
    const quorvel::Result s = Solve(n, edges);
    EXPECT_EQ(s.width, largest);
    ExpectValid(s, edges, n);
    const std::vector<int> position = Positions(s.order);
    for (const Edge &e : edges)
      if (part_of[e.from] != part_of[e.to]) {
        EXPECT_GT(position[e.from], position[e.to]) << "points forward";
      }
    for (int c = 0; c < parts; ++c) {
      int low = n, high = -1;
      for (int v = 0; v < n; ++v)
        if (part_of[v] == c) low = std::min(low, position[v]), high = std::max(high, position[v]);
      EXPECT_EQ(high - low + 1, size[c]) << "part " << c << " is split";
    }
  }
}

// What a report says, parsed back; every line must be one of the report's.
struct Parsed {
  int width = -1;
  std::vector<int> position;
  std::vector<std::string> crossings;  // the crossing lines as printed
};

Parsed Parse(const std::string &report, int n) {
  Parsed parsed;
  parsed.position.assign(n, -1);
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    int a, b, g;
    if (std::sscanf(line.c_str(), "Z = %d ;", &a) == 1) {
      parsed.width = a;
    } else if (std::sscanf(line.c_str(), "%d corresponds to %d,", &a, &b) == 2) {
      EXPECT_EQ(line, quorvel::PlacementLine(a, b, 1.0).substr(0, line.size()));
      EXPECT_TRUE(a >= 0 && a < n && parsed.position[a] == -1) << line;
      if (a >= 0 && a < n) parsed.position[a] = b;
    } else if (std::sscanf(line.c_str(), "edge from=%d to=%d k=%d,", &a, &b, &g) == 3) {
      parsed.crossings.push_back(line + "\n");
    } else if (!line.empty()) {
      ADD_FAILURE() << "unexpected line: " << line;
    }
  }
  return parsed;
}

std::string GraphFile(int n, const std::vector<Edge> &edges) {
  std::string text = "n=" + std::to_string(n) + "\nm=" + std::to_string(edges.size()) + "\n";
  for (const Edge &e : edges)
    text += std::to_string(e.from) + " " + std::to_string(e.to) + "\n";
  return text;
}

// The report of Quorvel-dp: a permutation of width Z whose crossing lines
// are exactly its crossings, edge by edge and gap by gap.
Parsed ExpectExactReport(const RunResult &run, const std::vector<Edge> &edges, int n) {
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const Parsed parsed = Parse(Report(run.out), n);
  std::vector<int> sorted = parsed.position;
  std::sort(sorted.begin(), sorted.end());
  for (int p = 0; p < n; ++p) EXPECT_EQ(sorted[p], p) << "not a permutation";
  if (n > 0) {
    EXPECT_EQ(Width(edges, parsed.position, n), parsed.width);
  }
  std::vector<std::string> expected;
  for (const Edge &e : edges)
    for (int g = 0; g < n; ++g)
      if (parsed.position[e.from] <= g && parsed.position[e.to] > g)
        expected.push_back(quorvel::CrossingLine({e.from, e.to, e.weight}, g, 1.0));
  EXPECT_EQ(parsed.crossings, expected);
  return parsed;
}

TEST(DpProgram, AgreesWithQuorvelAndTheBruteForce) {
  std::mt19937 random(4242);
  for (int round = 0; round < 24; ++round) {
    const int n = 1 + round % 7;
    // Quorvel's solve grows fast with the edges at n = 7.
    const int m = static_cast<int>(random() % (2 * n + 2));
    const std::vector<Edge> edges = RandomEdges(n, m, random);
    const std::string contents = GraphFile(n, edges);
    SCOPED_TRACE(contents);
    TempFile file(contents);
    const RunResult dp = RunDp({file.path()});
    const Parsed parsed = ExpectExactReport(dp, edges, n);
    EXPECT_EQ(parsed.width, BruteForceWidth(edges, n));
    const RunResult model = RunQuorvel({file.path()});
    ASSERT_EQ(model.status, 0) << model.err;
    EXPECT_EQ(Report(model.out).substr(0, Report(model.out).find('\n', 1)),
              Report(dp.out).substr(0, Report(dp.out).find('\n', 1)))
        << "the Z lines differ";
  }
}

TEST(DpProgram, LargerGraphsGiveExactReports) {
  std::mt19937 random(99);
  for (int n : {9, 12, 16, 22}) {
    std::vector<Edge> edges = RandomEdges(n, 3 * n, random);
    for (int v = 0; v + 1 < n; ++v) edges.push_back({v + 1, v, 1});
    TempFile file(GraphFile(n, edges));
    const Parsed parsed = ExpectExactReport(RunDp({file.path()}), edges, n);
    EXPECT_EQ(parsed.width, Solve(n, edges).width);
  }
}

std::string Echo(const std::vector<std::string> &args) {
  return quorvel_test::Echo(kDp, args);
}

TEST(DpProgram, PrintsTheEchoesThenItsWorkThenTheReport) {
  TempFile file("vertices=4\nedges=5\n0 1\n1 0 7\n2 3\n3 2\n2 2\n");
  const RunResult run = RunDp({file.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string preamble =
      Echo({file.path()}) + "4 5\n0 1 1 \n1 0 7 \n2 3 1 \n3 2 1 \n2 2 1 \n" +
      "read as a Quorvel graph file: 4 vertices, 5 edges\n" +
      "2 strongly connected parts, the largest of 2 vertices\nsolved in ";
  ASSERT_EQ(run.out.substr(0, preamble.size()), preamble);
  // the two parts side by side, where the process may run on two cores
  const int threads = std::min(2, quorvel::AvailableCores());
  EXPECT_NE(run.out.find(" s with " + std::to_string(threads) +
                         (threads == 1 ? " thread" : " threads") + "\n\nZ = 1 ;\n"),
            std::string::npos)
      << run.out;

  TempFile empty("n=0\nm=0\n");
  EXPECT_EQ(Report(RunDp({empty.path()}).out), "\nZ = 0 ;\n");
}

// 100,000 vertices on one long path (the deepest search there is) and
// more edges along it: width 0, within a stack of 256 KiB.
TEST(DpProgram, LargeAcyclicGraphUnderASmallStack) {
  const int n = 100000;
  std::string contents = "n=100000\nm=" + std::to_string(3 * n - 1) + "\n";
  std::mt19937 random(5);
  for (int v = 0; v + 1 < n; ++v) contents += std::to_string(v) + " " + std::to_string(v + 1) + "\n";
  for (int i = 0; i < 2 * n; ++i) {
    int a = static_cast<int>(random() % n), b = static_cast<int>(random() % n);
    if (a > b) std::swap(a, b);
    contents += std::to_string(a) + " " + std::to_string(b) + "\n";
  }
  TempFile file(contents);
  const RunResult run = quorvel_test::Run("/bin/sh", {"-c", "ulimit -s 256 && exec \"$0\" \"$1\"", kDp, file.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.signal, 0);
  const std::string report = Report(run.out);
  EXPECT_EQ(report.substr(0, 9), "\nZ = 0 ;\n");
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), n + 2);
  EXPECT_NE(run.out.find("100000 strongly connected parts, the largest of 1 vertex\n"),
            std::string::npos);
}

// A part whose table cannot fit is no longer refused: a cycle of 40 (a
// table of 2^40 sets), and of 30 under an address-space limit of 600 MiB
// (1 GiB of table), are answered, proven, with width 1.
TEST(DpProgram, AnswersPartsTooLargeForATable) {
  for (int k : {40, 30}) {
    SCOPED_TRACE(k);
    std::vector<Edge> cycle;
    for (int v = 0; v < k; ++v) cycle.push_back({v, (v + 1) % k, 1});
    TempFile file(GraphFile(k, cycle));
#if QUORVEL_TEST_SANITIZED  // the sanitizers reserve far more address space
    const std::string limit = ":";
#else
    const std::string limit = k == 30 ? "ulimit -v 614400" : ":";
#endif
    const RunResult run = quorvel_test::Run(
        "/bin/sh", {"-c", limit + " && exec \"$0\" \"$1\"", kDp, file.path()});
    const Parsed parsed = ExpectExactReport(run, cycle, k);
    EXPECT_EQ(parsed.width, 1);
  }
}

// Under an address-space limit every run is a success or a refusal before
// the graph echo, and a graph that solves under one limit solves under
// every larger one: parts side by side only as far as their threads'
// stacks and arenas fit, a part a worker could not get memory for finished
// later alone. Sixteen 20-cycles (the bounds settle them) and sixteen
// random 20-vertex parts (tables side by side), several runs a limit.
TEST(DpProgram, AddressSpaceLimitsSweep) {
#if QUORVEL_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory needs more than these limits";
#else
  std::mt19937 random(19);
  for (int extra : {0, 40}) {
    std::vector<Edge> edges;
    for (int c = 0; c < 16; ++c) {
      for (int v = 0; v < 20; ++v) edges.push_back({c * 20 + v, c * 20 + (v + 1) % 20, 1});
      for (const Edge &e : RandomEdges(20, extra, random))
        edges.push_back({c * 20 + e.from, c * 20 + e.to, 1});
    }
    TempFile file(GraphFile(320, edges));
    SCOPED_TRACE(extra ? "random parts" : "cycles");
    int smallest = 0;  // the smallest limit that succeeded
    for (int limit : {12000, 16000, 20000, 25000, 35000, 50000, 75000, 100000, 150000,
                      200000, 300000, 450000, 600000}) {
      for (int run = 0; run < 3; ++run) {
        RunOptions options;
        options.limits = "ulimit -v " + std::to_string(limit);
        const RunResult r = RunDp({file.path()}, options);
        SCOPED_TRACE("ulimit -v " + std::to_string(limit) + ": " + r.err);
        EXPECT_EQ(r.signal, 0);
        if (r.status == 0) {
          if (!smallest) smallest = limit;
          EXPECT_NE(r.out.find("\nZ = "), std::string::npos);
        } else {
          EXPECT_EQ(smallest, 0) << "failed above a limit that succeeded";
          EXPECT_EQ(r.status, 1);
          // before the graph is read nothing is out, after it the echo
          EXPECT_TRUE(r.out.empty() || r.out == Echo({file.path()})) << "failed after the echo";
        }
      }
    }
    EXPECT_NE(smallest, 0);
  }
#endif
}

// A report is a success only when it reached its reader whole.
TEST(DpProgram, LostOutputIsAFailure) {
  TempFile file("n=3\nm=3\n0 1\n1 2\n2 0\n");
  RunOptions to_full;
  to_full.output = "/dev/full";
  const RunResult full = RunDp({file.path()}, to_full);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("Quorvel-dp: " + file.path() + ": cannot write to standard output"),
            std::string::npos) << full.err;
  RunOptions closed;
  closed.close_output = true;
  EXPECT_EQ(RunDp({file.path()}, closed).status, 1);
}

}  // namespace
