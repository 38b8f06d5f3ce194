// SPDX-License-Identifier: GPL-3.0-or-later
// The cutwidth model, read back from GLPK after BuildModel.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <map>
#include <tuple>

#include "quorvel.h"

namespace {

// A row as GLPK holds it: column -> coefficient, with its bounds.
struct Row {
  int type;
  double lb;
  std::map<int, double> elements;
};

class Model : public testing::Test {
 protected:
  void TearDown() override {
    if (P) glp_delete_prob(P);
  }

  // Builds the model of a graph and keeps the two lines it prints.
  void Build(int32_t n, const std::vector<Edge> &edges) {
    num_of_vertices = n;
    num_of_edges = static_cast<int32_t>(edges.size());
    input_arr = edges;
    testing::internal::CaptureStdout();
    P = BuildModel();
    printed = testing::internal::GetCapturedStdout();
  }

  Row GetRow(int i) {
    Row row{glp_get_row_type(P, i), glp_get_row_lb(P, i), {}};
    const int len = glp_get_mat_row(P, i, nullptr, nullptr);
    std::vector<int> ind(len + 1);
    std::vector<double> val(len + 1);
    glp_get_mat_row(P, i, ind.data(), val.data());
    for (int k = 1; k <= len; ++k) row.elements[ind[k]] = val[k];
    return row;
  }

  void ExpectRow(int i, int type, double lb, std::map<int, double> elements) {
    SCOPED_TRACE("row " + std::to_string(i));
    const Row row = GetRow(i);
    EXPECT_EQ(row.type, type);
    EXPECT_EQ(row.lb, lb);
    if (type == GLP_FX) {
      EXPECT_EQ(glp_get_row_ub(P, i), lb);
    }
    EXPECT_EQ(row.elements, elements);
  }

  // Every column is integer; column 1 is Z with bounds 0..m and the only
  // objective coefficient, the others are binary.
  void ExpectColumns(int count, int32_t m) {
    ASSERT_EQ(glp_get_num_cols(P), count);
    EXPECT_EQ(glp_get_obj_dir(P), GLP_MIN);
    EXPECT_STREQ(glp_get_prob_name(P), "Quorvel");
    for (int j = 1; j <= count; ++j) {
      SCOPED_TRACE("column " + std::to_string(j));
      EXPECT_NE(glp_get_col_kind(P, j), GLP_CV);  // GLP_BV when 0..1
      EXPECT_EQ(glp_get_col_lb(P, j), 0.0);
      EXPECT_EQ(glp_get_col_ub(P, j), j == 1 ? m : 1.0);
      EXPECT_EQ(glp_get_obj_coef(P, j), j == 1 ? 1.0 : 0.0);
    }
    EXPECT_EQ(glp_get_col_type(P, 1), m > 0 ? GLP_DB : GLP_FX);
  }

  glp_prob *P = nullptr;
  std::string printed;
};

TEST_F(Model, ThreeVertexPath) {
  Build(3, {{0, 1, 1}, {1, 2, 1}});
  EXPECT_EQ(printed, "66, 16 1057 \n55\n");
  ExpectColumns(16, 2);
  ASSERT_EQ(glp_get_num_rows(P), 20);
  EXPECT_EQ(glp_get_num_nz(P), 54);
  ExpectRow(1, GLP_FX, 1, {{2, 1}, {5, 1}, {8, 1}});   // position 0
  ExpectRow(3, GLP_FX, 1, {{4, 1}, {7, 1}, {10, 1}});  // position 2
  ExpectRow(4, GLP_FX, 1, {{2, 1}, {3, 1}, {4, 1}});   // vertex 0
  ExpectRow(6, GLP_FX, 1, {{8, 1}, {9, 1}, {10, 1}});  // vertex 2
  ExpectRow(7, GLP_LO, 0, {{1, 1}, {11, -1}, {14, -1}});  // gap 0
  ExpectRow(9, GLP_LO, 0, {{1, 1}, {13, -1}, {16, -1}});  // gap 2
  for (int i = 10; i <= 12; ++i) ExpectRow(i, GLP_LO, 0, {{1, 1}});
  // Edge 0 (0 -> 1), triples (l, r, g): (0,1,0) (0,2,0) (0,2,1) (1,2,1).
  ExpectRow(13, GLP_LO, -1, {{2, -1}, {6, -1}, {11, 1}});
  ExpectRow(14, GLP_LO, -1, {{2, -1}, {7, -1}, {11, 1}});
  ExpectRow(15, GLP_LO, -1, {{2, -1}, {7, -1}, {12, 1}});
  ExpectRow(16, GLP_LO, -1, {{3, -1}, {7, -1}, {12, 1}});
  // Edge 1 (1 -> 2), the same triples on x[1][l], x[2][r] and y[1][g].
  ExpectRow(17, GLP_LO, -1, {{5, -1}, {9, -1}, {14, 1}});
  ExpectRow(20, GLP_LO, -1, {{6, -1}, {10, -1}, {15, 1}});
}

TEST_F(Model, TwoVerticesOneEdge) {
  Build(2, {{0, 1, 1}});
  EXPECT_EQ(printed, "14, 7 99 \n16\n");
  ExpectColumns(7, 1);
  ASSERT_EQ(glp_get_num_rows(P), 7);
  ExpectRow(5, GLP_LO, 0, {{1, 1}, {6, -1}});
  ExpectRow(6, GLP_LO, 0, {{1, 1}, {7, -1}});
  ExpectRow(7, GLP_LO, -1, {{2, -1}, {5, -1}, {6, 1}});
}

TEST_F(Model, OneVertexHasNoCrossingRows) {
  Build(1, {{0, 0, 1}, {0, 0, 5}, {0, 0, 1}});
  EXPECT_EQ(printed, "8, 5 41 \n9\n");
  ExpectColumns(5, 3);
  ASSERT_EQ(glp_get_num_rows(P), 5);
  ExpectRow(1, GLP_FX, 1, {{2, 1}});
  ExpectRow(2, GLP_FX, 1, {{2, 1}});
  ExpectRow(3, GLP_LO, 0, {{1, 1}, {3, -1}, {4, -1}, {5, -1}});
  ExpectRow(5, GLP_LO, 0, {{1, 1}});
}

TEST_F(Model, NoEdgesFixesTheWidthAtZero) {
  Build(3, {});
  EXPECT_EQ(printed, "6, 10 61 \n19\n");
  ExpectColumns(10, 0);
  EXPECT_EQ(glp_get_num_rows(P), 6);
}

TEST_F(Model, NoVerticesHoldsTheWidthAlone) {
  Build(0, {});
  EXPECT_EQ(printed, "0, 1 1 \n1\n");
  ExpectColumns(1, 0);
  EXPECT_EQ(glp_get_num_rows(P), 0);
}

TEST_F(Model, SelfLoopGetsCrossingRowsWithoutDuplicates) {
  Build(3, {{1, 1, 1}});
  EXPECT_EQ(printed, "36, 13 469 \n37\n");
  ASSERT_EQ(glp_get_num_rows(P), 13);
  ExpectRow(10, GLP_LO, -1, {{5, -1}, {6, -1}, {11, 1}});
}

TEST_F(Model, RefusesEdgesThatDoNotFitTheGraph) {
  num_of_vertices = 3;
  num_of_edges = 1;
  input_arr = {{0, 3, 1}};
  EXPECT_THROW(BuildModel(), QuorvelError);
  input_arr = {};
  EXPECT_THROW(BuildModel(), QuorvelError);
}

TEST_F(Model, SizingLineIsExactBeyond32Bits) {
  std::vector<Edge> edges;
  for (int i = 0; i < 100; ++i) edges.push_back({i % 30, (7 * i + 1) % 30, 1});
  Build(30, edges);
  // R = 100*27000 + 3000 + 60, NC = 900 + 3000 + 1.
  EXPECT_EQ(printed, "2703060, 3901 10544637061 \n1356301\n");
}

// 20 vertices and 60 edges ask the size bound for 770 million slots;
// the model itself has 242,600 elements.
TEST_F(Model, TwentyVerticesSixtyEdgesBuildsInLittleMemory) {
  std::vector<Edge> edges;
  for (int i = 0; i < 60; ++i) edges.push_back({i % 20, (i * 7 + 3) % 20, 1});
  Build(20, edges);
  EXPECT_EQ(printed, "481240, 1601 770465241 \n242601\n");
  EXPECT_EQ(glp_get_num_rows(P), 81040);
  EXPECT_EQ(glp_get_num_nz(P), 242600);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  RecordProperty("peak_rss_kib", static_cast<int>(usage.ru_maxrss));
  EXPECT_LT(usage.ru_maxrss, 1024L * 1024);  // KiB
}

// One constraint-matrix element as GLPK's arrays hold it: (row, column,
// value).
using Element = std::tuple<int, int, double>;

// The model written out from its description, without model.cpp's loops or
// numbering: every row appended in turn, every crossing triple (l, g, r)
// found by trying all n^3 of them.
struct Described {
  std::vector<Element> elements{{0, 0, 0.0}};  // slot 0 unused
  std::vector<std::pair<int, double>> bounds{{0, 0.0}};  // row -> type, lb
  int first_vertex_row = 0, first_width_row = 0;
  std::vector<int> first_crossing_row;  // of each edge
};

Described Describe(int n, const std::vector<Edge> &edges) {
  const int m = static_cast<int>(edges.size());
  const auto x = [n](int v, int p) { return 2 + v * n + p; };
  const auto y = [n](int e, int g) { return 2 + n * n + e * n + g; };
  Described d;
  int row = 0;
  const auto new_row = [&](int type, double lb) {
    d.bounds.push_back({type, lb});
    return ++row;
  };
  for (int p = 0; p < n; ++p) {
    new_row(GLP_FX, 1);
    for (int v = 0; v < n; ++v) d.elements.push_back({row, x(v, p), 1});
  }
  d.first_vertex_row = row + 1;
  for (int v = 0; v < n; ++v) {
    new_row(GLP_FX, 1);
    for (int p = 0; p < n; ++p) d.elements.push_back({row, x(v, p), 1});
  }
  d.first_width_row = row + 1;
  for (int t = 0; t < m * n; ++t) {
    new_row(GLP_LO, 0);
    d.elements.push_back({row, 1, 1});
    for (int e = 0; e < m && t < n; ++e) d.elements.push_back({row, y(e, t), -1});
  }
  for (int e = 0; e < m; ++e) {
    d.first_crossing_row.push_back(row + 1);
    const int a = edges[e].from, b = edges[e].to;
    for (int l = 0; l < n; ++l)
      for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
          if (l <= g && g < r) {
            new_row(GLP_LO, -1);
            d.elements.push_back({row, x(a, l), -1});
            d.elements.push_back({row, x(b, r), -1});
            d.elements.push_back({row, y(e, g), 1});
          }
  }
  return d;
}

// Graphs whose element order tells the loop orders apart: four and more
// positions (below that, running r or g outermost gives the same triples),
// endpoints other than 0 and 1, self-loops, parallel and backward edges.
const struct {
  const char *name;
  int32_t n;
  std::vector<Edge> edges;
} kOrderCases[] = {
    {"four vertices", 4, {{2, 3, 1}, {1, 1, 1}, {2, 3, 7}, {3, 0, 1}}},
    {"five vertices", 5, {{4, 1, 1}, {0, 2, 1}, {3, 3, 1}}},
    {"path", 3, {{0, 1, 1}, {1, 2, 1}}},
    {"one vertex", 1, {{0, 0, 1}, {0, 0, 2}}},
    {"no edges", 4, {}},
    {"no vertices", 0, {}},
};

// Where two element sequences first differ, or "" when they are equal.
std::string FirstDifference(const std::vector<Element> &actual,
                            const std::vector<Element> &expected) {
  const auto show = [](const Element &e) {
    return "(" + std::to_string(std::get<0>(e)) + ", " +
           std::to_string(std::get<1>(e)) + ", " +
           std::to_string(std::get<2>(e)) + ")";
  };
  for (size_t k = 0; k < std::max(actual.size(), expected.size()); ++k) {
    if (k < actual.size() && k < expected.size() && actual[k] == expected[k])
      continue;
    return "element " + std::to_string(k) + ": " +
           (k < actual.size() ? show(actual[k]) : "none") + ", expected " +
           (k < expected.size() ? show(expected[k]) : "none") + " (of " +
           std::to_string(expected.size()) + ")";
  }
  return "";
}

TEST(GenerateModel, ElementsComeInTheFixedOrder) {
  for (const auto &c : kOrderCases) {
    SCOPED_TRACE(c.name);
    const int32_t m = static_cast<int32_t>(c.edges.size());
    const GeneratedModel model = GenerateModel(c.n, m, c.edges);
    const Described expected = Describe(c.n, c.edges);
    std::vector<Element> actual;
    for (size_t k = 0; k < model.ia.size(); ++k)
      actual.push_back({model.ia[k], model.ja[k], model.ar[k]});
    EXPECT_EQ(FirstDifference(actual, expected.elements), "");
    // Exactly NE + 1 slots, reserved once.
    EXPECT_EQ(model.ia.size(), static_cast<size_t>(model.size.NE + 1));
    EXPECT_EQ(model.ar.capacity(), model.ar.size());

    // The row numbering the code and the report rely on.
    EXPECT_EQ(FirstVertexRow(c.n), expected.first_vertex_row);
    EXPECT_EQ(FirstWidthRow(c.n), expected.first_width_row);
    for (int32_t e = 0; e < m; ++e)
      EXPECT_EQ(FirstCrossingRow(c.n, m, e), expected.first_crossing_row[e]);
    std::vector<std::pair<int, double>> bounds{{0, 0.0}};
    for (const RowFamily &family : model.rows) {
      EXPECT_EQ(family.first, static_cast<int>(bounds.size()));
      for (int64_t k = 0; k < family.count; ++k)
        bounds.push_back({family.type, family.lb});
    }
    EXPECT_EQ(bounds, expected.bounds);
    EXPECT_EQ(model.size.NR + 1, static_cast<int64_t>(bounds.size()));
  }
}

// Edge 0 from 2 to 3 among four vertices, written out by hand: its ten
// crossing rows, l slowest, then r, then g.
TEST(GenerateModel, CrossingRowsOfFourPositionsByHand) {
  const GeneratedModel model = GenerateModel(4, 1, {{2, 3, 1}});
  // x[2][l] is column 10 + l, x[3][r] column 14 + r, y[0][g] column 18 + g;
  // the crossing rows follow 4 position, 4 vertex and 4 width rows.
  const int by_hand[][3] = {
      {10, 15, 18},  // l=0 r=1 g=0
      {10, 16, 18},  // l=0 r=2 g=0
      {10, 16, 19},  // l=0 r=2 g=1
      {10, 17, 18},  // l=0 r=3 g=0
      {10, 17, 19},  // l=0 r=3 g=1
      {10, 17, 20},  // l=0 r=3 g=2
      {11, 16, 19},  // l=1 r=2 g=1
      {11, 17, 19},  // l=1 r=3 g=1
      {11, 17, 20},  // l=1 r=3 g=2
      {12, 17, 20},  // l=2 r=3 g=2
  };
  std::vector<Element> expected, actual;
  for (int k = 0; k < 10; ++k) {
    expected.push_back({13 + k, by_hand[k][0], -1});
    expected.push_back({13 + k, by_hand[k][1], -1});
    expected.push_back({13 + k, by_hand[k][2], 1});
  }
  ASSERT_EQ(model.ia.size(), 71u);
  for (size_t k = 41; k < 71; ++k)
    actual.push_back({model.ia[k], model.ja[k], model.ar[k]});
  EXPECT_EQ(FirstDifference(actual, expected), "");
}

// BuildModel hands GLPK exactly the described rows: read back row by row,
// with their bounds and every element. GLPK lists a row's elements last
// loaded first, so the order within each row is checked too.
TEST_F(Model, BuildModelLoadsTheDescribedElements) {
  for (const auto &c : kOrderCases) {
    SCOPED_TRACE(c.name);
    if (P) glp_delete_prob(P);
    Build(c.n, c.edges);
    const Described expected = Describe(c.n, c.edges);
    const int32_t m = static_cast<int32_t>(c.edges.size());
    ExpectColumns(c.n * c.n + m * c.n + 1, m);
    const int rows = glp_get_num_rows(P);
    ASSERT_EQ(rows + 1, static_cast<int>(expected.bounds.size()));
    EXPECT_EQ(glp_get_num_nz(P) + 1, static_cast<int>(expected.elements.size()));
    EXPECT_EQ(printed.substr(printed.find('\n') + 1),
              std::to_string(expected.elements.size()) + "\n");
    std::vector<Element> loaded{{0, 0, 0.0}};
    std::vector<int> ind(glp_get_num_cols(P) + 1);
    std::vector<double> val(glp_get_num_cols(P) + 1);
    for (int i = 1; i <= rows; ++i) {
      EXPECT_EQ(glp_get_row_type(P, i), expected.bounds[i].first) << "row " << i;
      EXPECT_EQ(glp_get_row_lb(P, i), expected.bounds[i].second) << "row " << i;
      if (glp_get_row_type(P, i) == GLP_FX) {
        EXPECT_EQ(glp_get_row_ub(P, i), expected.bounds[i].second) << "row " << i;
      }
      for (int k = glp_get_mat_row(P, i, ind.data(), val.data()); k >= 1; --k)
        loaded.push_back({i, ind[k], val[k]});
    }
    EXPECT_EQ(FirstDifference(loaded, expected.elements), "");
  }
}

// A header of a few bytes can ask for a model larger than the machine's
// memory; it is refused before anything is allocated.
TEST(ComputeModelSize, RefusesModelsBeyondTheMachinesMemory) {
  const int64_t GiB = int64_t{1} << 30;
  EXPECT_NO_THROW(ComputeModelSize(20, 60, GiB));
  EXPECT_NO_THROW(ComputeModelSize(1, 500000, GiB));
  // The amounts in MiB below 10 GiB, the need rounded up, the limit down.
  const struct {
    int32_t n, m;
    int64_t memory;
    const char *message;
  } cases[] = {
      {1, 99999998, 16 * GiB,
       "the model for 1 vertex and 99999998 edges needs about 120 GiB of "
       "memory to build and solve, more than the 16 GiB this process may use"},
      {20, 60, 64 * (GiB >> 10) + 1,
       "the model for 20 vertices and 60 edges needs about 88 MiB of memory "
       "to build and solve, more than the 64 MiB this process may use"},
      {1, 30000000, 10 * GiB - 1,
       "the model for 1 vertex and 30000000 edges needs about 36 GiB of "
       "memory to build and solve, more than the 10239 MiB this process may "
       "use"},
  };
  for (const auto &c : cases) {
    try {
      ComputeModelSize(c.n, c.m, c.memory);
      ADD_FAILURE() << "accepted";
    } catch (const QuorvelError &error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
