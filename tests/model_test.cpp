// The cutwidth model, read back from GLPK after BuildModel.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <map>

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
    if (type == GLP_FX) EXPECT_EQ(glp_get_row_ub(P, i), lb);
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
