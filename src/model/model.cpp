// SPDX-License-Identifier: GPL-3.0-or-later
// The cutwidth model.
//
// Columns, all integer (see PlacementColumn and CrossingColumn): the width Z,
// 0..m, with the only objective coefficient; the placements x[v][p], 0..1,
// vertex v at position p; the crossings y[e][g], 0..1, edge e across gap g.
// Rows, in this order (see FirstVertexRow and the others):
//   position rows: position p holds one vertex, sum over v of x[v][p] = 1;
//   vertex rows: vertex v stands at one position, sum over p of x[v][p] = 1;
//   width rows: Z - sum over e of y[e][g] >= 0 for each gap g, then the
//     m*n - n rows the sizing counts beyond the gaps, which hold Z >= 0;
//   crossing rows, edge by edge: for edge e from a to b and positions
//     l <= g < r, -x[a][l] - x[b][r] + y[e][g] >= -1, the triples taken
//     with l slowest, then r, then g. With its from-vertex at or before gap
//     g and its to-vertex after it, the edge crosses g; an edge whose
//     to-vertex stands at or before its from-vertex is forced across no
//     gap, and no row forces gap n-1.
// Each row stores its elements in the order written, sums by ascending index.
// Minimizing Z gives the smallest width of any arrangement, each edge
// counted in its own direction.
//
// GenerateModel makes the rows and the matrix without GLPK; LoadModel hands
// them over. The matrix elements are generated once, straight into the
// arrays GLPK loads, which are their only copy: GLPK makes its own while
// loading them, and the peak of building is that moment.
#include <algorithm>
#include <cstdio>
#include <string>

#include "quorvel.h"

using quorvel::Count;
using quorvel::MemoryAmount;

namespace {

// What the process holds before any model, the program, its libraries and
// GLPK's environment (its address space is about 8 MiB), with room to spare.
constexpr int64_t kBaseMemory = int64_t{16} << 20;

std::string Graph(int32_t n, int32_t m) {
  return Count(n, "vertex", "vertices") + " and " + Count(m, "edge", "edges");
}

std::string TooLarge(int32_t n, int32_t m, const char *what, int64_t count,
                     int64_t limit) {
  return "the model for " + Graph(n, m) + " needs " + std::to_string(count) +
         " " + what + ", more than GLPK's limit of " + std::to_string(limit);
}

}  // namespace

ModelSize ComputeModelSize(int32_t n, int32_t m, int64_t memory) {
  ModelSize s{};
  if (n < 0 || m < 0 || (n == 0 && m > 0))
    throw QuorvelError("no model for " + Graph(n, m));
  // n > 10^4 alone gives more than 10^8 columns; below that every product
  // here fits in 64 bits, checked in an order that keeps it so.
  const int64_t N = n, M = m;
  if (N * N > kMaxRowsOrColumns)
    throw QuorvelError(TooLarge(n, m, "columns", N * N + M * N + 1,
                                kMaxRowsOrColumns));
  s.NC = N * N + M * N + 1;
  if (s.NC > kMaxRowsOrColumns)
    throw QuorvelError(TooLarge(n, m, "columns", s.NC, kMaxRowsOrColumns));
  // Now n <= 10^4 and m*n <= 10^8, so m*T <= 10^8 * n^2 / 6 < 2^63.
  s.T = (N - 1) * N * (N + 1) / 6;
  s.NR = 2 * N + M * N + M * s.T;
  if (s.NR > kMaxRowsOrColumns)
    throw QuorvelError(TooLarge(n, m, "rows", s.NR, kMaxRowsOrColumns));
  s.NE = 2 * N * N + 2 * M * N + 3 * M * s.T;
  if (s.NE > kMaxElements)
    throw QuorvelError(TooLarge(n, m, "matrix elements", s.NE, kMaxElements));
  // With m*T <= 10^8, m*n^3 <= 8*m*T, so R*NC + 1 stays below 2^63.
  s.R = M * N * N * N + M * N + 2 * N;
  // Measured with bench/solve-memory (BENCHMARKS.md), from 0.8 to 11
  // million elements: the peak address space of a run through the build,
  // the simplex method and 20 s of branch and bound stays within 140 bytes
  // per element and 500 per row or column, plus what the process holds
  // before any model. Of that, building takes about 70 per element and 140
  // per row or column (bench/model_benchmark: while glp_load_matrix runs,
  // GLPK's copy of the model and the coordinate arrays are held at once,
  // about 116 bytes per element); the solve adds GLPK's working copy of
  // the LP, the basis factorization and the search tree. A header of a few
  // bytes can ask for tens of gigabytes, and running out halfway would end
  // the run inside GLPK or through the kernel.
  s.bytes = kBaseMemory + 140 * s.NE + 500 * (s.NR + s.NC);
  if (s.bytes > memory)
    throw QuorvelError("the model for " + Graph(n, m) + " needs about " +
                       MemoryAmount(s.bytes, true) +
                       " of memory to build and solve, more than the " +
                       MemoryAmount(memory, false) + " this process may use");
  return s;
}

GeneratedModel GenerateModel(int32_t n, int32_t m,
                             const std::vector<Edge> &edges) {
  GeneratedModel model{n, m, ComputeModelSize(n, m, INT64_MAX), {}, {}, {}, {}};
  const ModelSize &size = model.size;
  // Anything else would wire the wrong columns or make GLPK abort.
  if (edges.size() != static_cast<size_t>(m))
    throw QuorvelError("the edge list holds " + std::to_string(edges.size()) +
                       " edges, not " + std::to_string(m));
  for (const Edge &edge : edges)
    if (edge.from < 0 || edge.from >= n || edge.to < 0 || edge.to >= n)
      throw QuorvelError("edge " + std::to_string(edge.from) + " " +
                         std::to_string(edge.to) + " has an endpoint outside 0.." +
                         std::to_string(n - 1));

  model.rows = {{1, n, GLP_FX, 1.0, 1.0},
                {FirstVertexRow(n), n, GLP_FX, 1.0, 1.0},
                {FirstWidthRow(n), int64_t{m} * n, GLP_LO, 0.0, 0.0},
                {FirstCrossingRow(n, m, 0), m * size.T, GLP_LO, -1.0, 0.0}};

  // Reserved to the exact count, so that they never grow or move.
  std::vector<int> &ia = model.ia, &ja = model.ja;
  std::vector<double> &ar = model.ar;
  ia.reserve(size.NE + 1);
  ja.reserve(size.NE + 1);
  ar.reserve(size.NE + 1);
  const auto add = [&](int row, int column, double value) {
    ia.push_back(row);
    ja.push_back(column);
    ar.push_back(value);
  };
  add(0, 0, 0.0);  // GLPK's arrays are 1-based

  // position rows
  for (int32_t p = 0; p < n; ++p)
    for (int32_t v = 0; v < n; ++v) add(1 + p, PlacementColumn(n, v, p), 1.0);
  // vertex rows
  for (int32_t v = 0; v < n; ++v)
    for (int32_t p = 0; p < n; ++p)
      add(FirstVertexRow(n) + v, PlacementColumn(n, v, p), 1.0);
  // width rows: the gaps, then Z alone
  for (int64_t t = 0; t < int64_t{m} * n; ++t) {
    const int row = FirstWidthRow(n) + static_cast<int>(t);
    add(row, 1, 1.0);
    if (t < n)
      for (int32_t e = 0; e < m; ++e)
        add(row, CrossingColumn(n, e, static_cast<int32_t>(t)), -1.0);
  }
  // crossing rows: the triples l <= g < r, l slowest, then r, then g
  for (int32_t e = 0; e < m; ++e) {
    const int32_t a = edges[e].from, b = edges[e].to;
    int row = FirstCrossingRow(n, m, e);
    for (int32_t l = 0; l < n; ++l)
      for (int32_t r = l + 1; r < n; ++r)
        for (int32_t g = l; g < r; ++g, ++row) {
          add(row, PlacementColumn(n, a, l), -1.0);
          add(row, PlacementColumn(n, b, r), -1.0);
          add(row, CrossingColumn(n, e, g), 1.0);
        }
  }
  return model;
}

glp_prob *LoadModel(const GeneratedModel &model) {
  const ModelSize &size = model.size;
  const int NC = static_cast<int>(size.NC);

  glp_prob *P = glp_create_prob();
  glp_set_prob_name(P, "Quorvel");
  // A problem is mixed-integer as soon as it has an integer column.
  glp_set_obj_dir(P, GLP_MIN);

  glp_add_cols(P, NC);
  for (int j = 1; j <= NC; ++j) {
    glp_set_col_kind(P, j, GLP_IV);
    if (j > 1)
      glp_set_col_bnds(P, j, GLP_DB, 0.0, 1.0);
    else if (model.m > 0)
      glp_set_col_bnds(P, j, GLP_DB, 0.0, model.m);
    else  // GLPK rejects a double bound whose ends are equal
      glp_set_col_bnds(P, j, GLP_FX, 0.0, 0.0);
    glp_set_obj_coef(P, j, j == 1 ? 1.0 : 0.0);
  }
  std::printf("%lld, %lld %lld \n", static_cast<long long>(size.R),
              static_cast<long long>(size.NC),
              static_cast<long long>(size.R * size.NC + 1));

  // GLPK aborts on a request for no rows; n = 0 leaves Z alone.
  if (size.NR > 0) glp_add_rows(P, static_cast<int>(size.NR));
  for (const RowFamily &family : model.rows)
    for (int64_t k = 0; k < family.count; ++k)
      glp_set_row_bnds(P, family.first + static_cast<int>(k), family.type,
                       family.lb, family.ub);
  std::printf("%zu\n", model.ia.size());

  glp_load_matrix(P, static_cast<int>(model.ia.size() - 1), model.ia.data(),
                  model.ja.data(), model.ar.data());
  return P;
}

glp_prob *BuildModel() {
  // Refused before anything is allocated when this process's memory could
  // not hold it.
  ComputeModelSize(num_of_vertices, num_of_edges);
  const GeneratedModel model =
      GenerateModel(num_of_vertices, num_of_edges, input_arr);
  return LoadModel(model);
}
