// SPDX-License-Identifier: GPL-3.0-or-later
// Solving and reporting: exact reports on the real binary, agreement with a
// brute force over all arrangements, and the solver's failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <sstream>

#include "quorvel.h"
#include "brute_force.h"
#include "support.h"

namespace {

using quorvel_test::BruteForceWidth;
using quorvel_test::Report;
using quorvel_test::Width;
using quorvel_test::RunQuorvel;
using quorvel_test::TempFile;

std::string Placement(int v, int p) {
  return std::to_string(v) + " corresponds to " + std::to_string(p) +
         ", isBelongTo=1.000000e+00\n";
}

TEST(Report, MatchesExactly) {
  const struct {
    const char *name;
    const char *contents;
    std::string report;
  } cases[] = {
      {"path", "vertices=3\nedges=2\n0 1\n1 2\n",
       "\nZ = 0 ;\n" + Placement(0, 2) + Placement(1, 1) + Placement(2, 0)},
      {"one vertex", "n=1\nm=2\n0 0\n0 0 4\n", "\nZ = 0 ;\n" + Placement(0, 0)},
      {"one edge", "n=2\nm=1\n0 1\n",
       "\nZ = 0 ;\n" + Placement(0, 1) + Placement(1, 0)},
      {"no vertices", "n=0\nm=0\n", "\nZ = 0 ;\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.contents);
    const auto run = RunQuorvel({file.path()});
    EXPECT_EQ(Report(run.out), c.report);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

// What a report says, parsed back.
struct Parsed {
  int width = -1;
  std::vector<int> position;  // of each vertex, -1 when not printed
  struct Crossing {
    int from, to, gap;
  };
  std::vector<Crossing> crossings;
};

std::string Crossing(int from, int to, int gap) {
  return "edge from=" + std::to_string(from) + " to=" + std::to_string(to) +
         " k=" + std::to_string(gap) + ", isBelongTo=1.000000e+00\n";
}

// Every line must be one of the report's lines whole, format included: the
// numbers are read, the line is written out again here from them and must
// come out the same.
Parsed Parse(const std::string &report, int n) {
  Parsed parsed;
  parsed.position.assign(n, -1);
  std::istringstream in(report);
  std::string line;
  for (int number = 0; std::getline(in, line); ++number) {
    const std::string whole = line + "\n";
    int a, b, g;
    if (number == 0) {
      EXPECT_EQ(line, "") << "the report starts with an empty line";
    } else if (std::sscanf(line.c_str(), "Z = %d", &a) == 1) {
      EXPECT_EQ(whole, "Z = " + std::to_string(a) + " ;\n");
      EXPECT_EQ(number, 1) << line;
      parsed.width = a;
    } else if (std::sscanf(line.c_str(), "%d corresponds to %d", &a, &b) == 2) {
      EXPECT_EQ(whole, Placement(a, b));
      EXPECT_TRUE(a >= 0 && a < n && parsed.position[a] == -1) << line;
      if (a >= 0 && a < n) parsed.position[a] = b;
    } else if (std::sscanf(line.c_str(), "edge from=%d to=%d k=%d", &a, &b, &g) == 3) {
      EXPECT_EQ(whole, Crossing(a, b, g));
      parsed.crossings.push_back({a, b, g});
    } else {
      ADD_FAILURE() << "unexpected line: " << line;
    }
  }
  return parsed;
}

// Whether the crossing lines come edge by edge in edge-list order and by
// ascending gap within an edge: each line can be given an edge of its
// endpoints such that (edge, gap) only grows. Parallel edges make the
// choice open; staying with the current edge is never worse.
bool InEdgeOrder(const std::vector<Parsed::Crossing> &crossings,
                 const std::vector<Edge> &edges) {
  size_t e = 0;
  int gap = -1;
  const auto matches = [&](size_t i, const Parsed::Crossing &c) {
    return edges[i].from == c.from && edges[i].to == c.to;
  };
  for (const auto &c : crossings) {
    if (e < edges.size() && matches(e, c) && c.gap > gap) {
      gap = c.gap;
      continue;
    }
    do ++e;
    while (e < edges.size() && !matches(e, c));
    if (e == edges.size()) return false;
    gap = c.gap;
  }
  return true;
}

// The gaps an edge crosses when its endpoints stand at positions pa and pb.
std::vector<int> CrossedGaps(int pa, int pb) {
  std::vector<int> gaps;
  for (int g = pa; g < pb; ++g) gaps.push_back(g);
  return gaps;
}

TEST(Report, AgreesWithBruteForceOnRandomGraphs) {
  std::mt19937 random(20261221);
  for (int round = 0; round < 120; ++round) {
    const int n = 1 + static_cast<int>(random() % 6);
    const int m = static_cast<int>(random() % (3 * n + 1));
    std::vector<Edge> edges;
    std::string contents = "n=" + std::to_string(n) + "\nm=" + std::to_string(m) + "\n";
    for (int i = 0; i < m; ++i) {
      // Self-loops, parallel and opposite edges all occur at these sizes.
      const Edge e{static_cast<int32_t>(random() % n),
                   static_cast<int32_t>(random() % n), 1};
      edges.push_back(e);
      contents += std::to_string(e.from) + " " + std::to_string(e.to) + "\n";
    }
    SCOPED_TRACE(contents);
    TempFile file(contents);
    const auto run = RunQuorvel({file.path()});
    ASSERT_EQ(run.status, 0);
    const Parsed parsed = Parse(Report(run.out), n);
    EXPECT_TRUE(InEdgeOrder(parsed.crossings, edges)) << Report(run.out);

    EXPECT_EQ(parsed.width, BruteForceWidth(edges, n));
    std::vector<int> sorted = parsed.position;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> identity(n);
    std::iota(identity.begin(), identity.end(), 0);
    ASSERT_EQ(sorted, identity) << "not a permutation";
    EXPECT_EQ(Width(edges, parsed.position, n), parsed.width);

    // Every forced crossing is printed, and no gap holds more crossing
    // lines than the width allows.
    std::vector<int> per_gap(n, 0);
    for (const auto &c : parsed.crossings) {
      ASSERT_TRUE(c.gap >= 0 && c.gap < n);
      ++per_gap[c.gap];
    }
    for (int g = 0; g < n; ++g) EXPECT_LE(per_gap[g], parsed.width);
    for (const Edge &e : edges)
      for (int g : CrossedGaps(parsed.position[e.from], parsed.position[e.to])) {
        const auto forced = [&](const Parsed::Crossing &c) {
          return c.from == e.from && c.to == e.to && c.gap == g;
        };
        const auto need = std::count_if(edges.begin(), edges.end(), [&](const Edge &f) {
          return f.from == e.from && f.to == e.to;
        });
        EXPECT_EQ(std::count_if(parsed.crossings.begin(), parsed.crossings.end(), forced),
                  need)
            << "edge " << e.from << " " << e.to << " gap " << g;
      }
  }
}

TEST(Report, DirectedCycleNeedsWidthOne) {
  TempFile file("n=3\nm=3\n0 1\n1 2\n2 0\n");
  const auto run = RunQuorvel({file.path()});
  const Parsed parsed = Parse(Report(run.out), 3);
  EXPECT_EQ(parsed.width, 1);
  EXPECT_FALSE(parsed.crossings.empty());
  EXPECT_EQ(run.status, 0);
}

TEST(Report, NoEdgesStillPlacesEveryVertex) {
  TempFile file("n=4\nm=0\n");
  const auto run = RunQuorvel({file.path()});
  const Parsed parsed = Parse(Report(run.out), 4);
  EXPECT_EQ(parsed.width, 0);
  std::vector<int> sorted = parsed.position;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(run.status, 0);
}

// The model of a graph with every placement and crossing column fixed by
// hand, so that the integer solution is known: the report must print
// exactly these columns, gap n-1 and crossings no row forces included, edge
// by edge.
TEST(ReportSolution, PrintsEveryColumnHeldAtOne) {
  num_of_vertices = 4;
  num_of_edges = 4;
  input_arr = {{2, 3, 1}, {0, 1, 1}, {3, 0, 1}, {1, 2, 1}};
  const int position[] = {0, 2, 1, 3};  // of vertex 0..3
  // Forced: edge 0 across gaps 1 and 2, edge 1 across 0 and 1. Not forced:
  // edge 2 (backward) across 0 and 3, edge 3 (backward) across 3.
  const std::vector<std::pair<int, int>> held = {{0, 1}, {0, 2}, {1, 0},
                                                 {1, 1}, {2, 0}, {2, 3}, {3, 3}};
  testing::internal::CaptureStdout();
  glp_prob *P = BuildModel();
  for (int v = 0; v < 4; ++v)
    for (int p = 0; p < 4; ++p) {
      const double x = position[v] == p;
      glp_set_col_bnds(P, PlacementColumn(4, v, p), GLP_FX, x, x);
    }
  for (int e = 0; e < 4; ++e)
    for (int g = 0; g < 4; ++g) {
      const double y = static_cast<double>(
          std::count(held.begin(), held.end(), std::make_pair(e, g)));
      glp_set_col_bnds(P, CrossingColumn(4, e, g), GLP_FX, y, y);
    }
  SolveModel(P);
  ReportSolution(P);
  const std::string out = testing::internal::GetCapturedStdout();
  // Gaps 0, 1 and 3 hold two crossings each.
  EXPECT_EQ(Report(out), "\nZ = 2 ;\n" + Placement(0, 0) + Placement(1, 2) +
                             Placement(2, 1) + Placement(3, 3) +
                             "edge from=2 to=3 k=1, isBelongTo=1.000000e+00\n"
                             "edge from=2 to=3 k=2, isBelongTo=1.000000e+00\n"
                             "edge from=0 to=1 k=0, isBelongTo=1.000000e+00\n"
                             "edge from=0 to=1 k=1, isBelongTo=1.000000e+00\n"
                             "edge from=3 to=0 k=0, isBelongTo=1.000000e+00\n"
                             "edge from=3 to=0 k=3, isBelongTo=1.000000e+00\n"
                             "edge from=1 to=2 k=3, isBelongTo=1.000000e+00\n");
}

// Problems no graph gives, built by hand: the solver's failures must come
// back as errors, never as a report of zeros.
TEST(SolveModel, ReportsWhatTheSolverCouldNotDo) {
  const struct {
    const char *name;
    int column_type;
    double lb, ub, row_lb, coefficient;
    const char *message;
  } cases[] = {
      {"equal double bounds", GLP_DB, 1, 1, 0, 1,
       "the solver found no optimal arrangement: simplex: some variable has "
       "incorrect bounds"},
      {"infeasible relaxation", GLP_DB, 0, 1, 2, 1,
       "the solver found no optimal arrangement: simplex: the problem has no "
       "feasible solution"},
      {"no integer point", GLP_DB, 0, 1, 1, 2,
       "the solver found no optimal arrangement: branch and bound: the problem "
       "has no feasible solution"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // One integer column x and the row coefficient * x = row_lb (or >= when
    // the row bound is 0).
    glp_prob *P = glp_create_prob();
    glp_add_cols(P, 1);
    glp_set_col_kind(P, 1, GLP_IV);
    glp_set_col_bnds(P, 1, c.column_type, c.lb, c.ub);
    glp_add_rows(P, 1);
    glp_set_row_bnds(P, 1, c.row_lb == 0 ? GLP_LO : GLP_FX, c.row_lb, c.row_lb);
    int ia[] = {0, 1}, ja[] = {0, 1};
    double ar[] = {0, c.coefficient};
    glp_load_matrix(P, 1, ia, ja, ar);
    try {
      SolveModel(P);
      ADD_FAILURE() << "solved";
    } catch (const QuorvelError &error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    glp_delete_prob(P);
  }
}

// An internal error of GLPK, here a request for no rows, would abort the
// process; it ends it with one line and status 1 instead.
TEST(CatchSolverErrors, TurnsGlpksAbortIntoAnError) {
  EXPECT_EXIT(
      {
        CatchSolverErrors("graph.txt");
        glp_add_rows(glp_create_prob(), 0);
      },
      testing::ExitedWithCode(1),
      "^Quorvel: graph.txt: GLPK stopped on an internal error\n$");
}

}  // namespace
