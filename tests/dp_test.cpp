// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-dp: the solver against a brute force and a plain programme
// written here, the parts, and the program's report, refusals and
// channels on the real binaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <sstream>

#include "brute_force.h"
#include "components.h"
#include "engine.h"
#include "quorvel/cutwidth_dp.h"
#include "support.h"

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
  for (int round = 0; round < 400; ++round) {
    const int n = 1 + static_cast<int>(round % 12);
    const int m = static_cast<int>(random() % (4 * n + 1));
    const std::vector<Edge> edges = RandomEdges(n, m, random);
    SCOPED_TRACE("n=" + std::to_string(n) + " round " + std::to_string(round));
    const int64_t expected = n <= 8 ? BruteForceWidth(edges, n) : PlainProgramme(edges, n);
    if (n <= 8) {
      EXPECT_EQ(PlainProgramme(edges, n), expected);
    }
    for (int threads : {1, 3}) {
      quorvel::Options options;
      options.threads = threads;
      options.choice = quorvel::Choice::kTable;
      const quorvel::Result s = Solve(n, edges, options);
      EXPECT_TRUE(s.proven);
      EXPECT_EQ(s.width, expected) << "threads " << threads;
      ExpectValid(s, edges, n);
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

TEST(DpSolver, ProgressComesChunkByChunkToTheEnd) {
  std::vector<Edge> edges;
  for (int v = 0; v < 20; ++v) edges.push_back({v, (v * 7 + 3) % 20, 1});
  for (int v = 0; v < 20; ++v) edges.push_back({v, (v + 1) % 20, 1});
  SmallChunks small;
  for (int threads : {1, 4}) {
    std::vector<quorvel::Progress> seen;
    quorvel::Options options;
    options.threads = threads;
    options.choice = quorvel::Choice::kTable;
    options.progress = [&](const quorvel::Progress &p) { seen.push_back(p); };
    const quorvel::Result r = Solve(20, edges, options);
    ASSERT_EQ(r.parts.size(), 1u);
    if (r.parts[0].method != quorvel::Method::kTable) continue;  // the bounds met
    ASSERT_FALSE(seen.empty());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].vertices, 20);
      EXPECT_EQ(seen[i].method, quorvel::Method::kTable);
      if (i > 0) {
        EXPECT_GT(seen[i].fraction, seen[i - 1].fraction);
      }
    }
    EXPECT_EQ(seen.back().fraction, 1.0);
  }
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

    const quorvel::detail::Components found = quorvel::detail::FindComponents(n, Lib(edges));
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
      EXPECT_EQ(line, PlacementLine(a, b, 1.0).substr(0, line.size()));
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
        expected.push_back(CrossingLine(e, g, 1.0));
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
  const RunResult usage = RunDp({});
  EXPECT_EQ(usage.out, "Quorvel-dp filename\n");
  EXPECT_EQ(usage.status, 0);

  TempFile file("vertices=4\nedges=5\n0 1\n1 0 7\n2 3\n3 2\n2 2\n");
  const RunResult run = RunDp({file.path(), "more"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string preamble =
      Echo({file.path(), "more"}) + "4 5\n0 1 1 \n1 0 7 \n2 3 1 \n3 2 1 \n2 2 1 \n" +
      "2 strongly connected parts, the largest of 2 vertices\nsolved in ";
  ASSERT_EQ(run.out.substr(0, preamble.size()), preamble);
  // the two parts side by side
  EXPECT_NE(run.out.find(" s with 2 threads\n\nZ = 1 ;\n"), std::string::npos) << run.out;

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

// A part whose table cannot fit: one line, status 1, nothing after the
// argument echo.
TEST(DpProgram, RefusesAPartTooLargeForMemory) {
  std::vector<Edge> cycle40;
  for (int v = 0; v < 40; ++v) cycle40.push_back({v, (v + 1) % 40, 1});
  TempFile file(GraphFile(40, cycle40));
  const RunResult run = RunDp({file.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, Echo({file.path()}));
  const std::string prefix = "Quorvel-dp: " + file.path() +
                             ": the strongly connected part of 40 vertices needs about "
                             "1024 GiB for its table, more than the ";
  EXPECT_EQ(run.err.substr(0, prefix.size()), prefix);
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);

#if !defined(__SANITIZE_ADDRESS__)  // sanitizers reserve far more address space
  // Under an address-space limit of 600 MiB: a 30-vertex part (1 GiB) is
  // refused, a 24-vertex part (16 MiB) is solved.
  for (int k : {30, 24}) {
    std::vector<Edge> cycle;
    for (int v = 0; v < k; ++v) cycle.push_back({v, (v + 1) % k, 1});
    TempFile limited(GraphFile(k, cycle));
    const RunResult r = quorvel_test::Run("/bin/sh", {"-c", "ulimit -v 614400 && exec \"$0\" \"$1\"", kDp,
                                        limited.path()});
    SCOPED_TRACE(k);
    if (k == 30) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("part of 30 vertices needs about 1024 MiB for its table, more "
                           "than the 600 MiB this process may use"),
                std::string::npos) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("\nZ = 1 ;\n"), std::string::npos);
    }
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
