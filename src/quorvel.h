// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel: the smallest cutwidth of a directed graph, found as the optimum
// of a mixed-integer program solved by GLPK.
//
// The program runs one fixed sequence (main.cpp): read the graph file
// (io/reader.cpp), build the model (model/model.cpp), solve it and print the
// report (model/solve.cpp), in the lines of shared/report.cpp. This header
// declares the data they share and the operations, everything that
// Halvestrin.o holds: quorvel_io.h the graph file and its reader,
// quorvel_shared.h (which it includes) the messages, the report lines and
// the memory probe, which use no GLPK and which the companion programs
// (quorvel-dp/, quorvel-draw/) share in namespace quorvel; this file the
// model and the solve, the only code that uses GLPK.
#ifndef QUORVEL_H
#define QUORVEL_H

#include <cstdint>
#include <vector>

#include <glpk.h>

#include "quorvel_io.h"

// ---- cutwidth model (model.cpp)

// Sizes of the model for n vertices and m edges.
struct ModelSize {
  int64_t R;   // m*n^3 + m*n + 2n, the bound the sizing line prints
  int64_t NC;  // columns: n^2 + m*n + 1
  int64_t T;   // crossing rows per edge: (n-1)*n*(n+1)/6
  int64_t NR;  // rows: 2n + m*n + m*T
  int64_t NE;  // constraint-matrix elements: 2n^2 + 2m*n + 3m*T
  int64_t bytes;  // memory that building and solving the model take, estimated
};

// GLPK aborts the process beyond these.
constexpr int64_t kMaxRowsOrColumns = 100000000;
constexpr int64_t kMaxElements = 500000000;

// Computes the sizes for n >= 0 vertices and m >= 0 edges. Throws
// QuorvelError when GLPK could not hold the model, or building it would take
// more than memory bytes; never overflows.
ModelSize ComputeModelSize(int32_t n, int32_t m,
                           int64_t memory = quorvel::AvailableMemory());

// Column layout, numbered from 1: the width Z is column 1, then the
// placements x[v][p] (vertex v at position p), then the crossings y[e][g]
// (edge e crosses gap g, between positions g and g+1).
inline int PlacementColumn(int32_t n, int32_t v, int32_t p) {
  return 2 + v * n + p;
}
inline int CrossingColumn(int32_t n, int32_t e, int32_t g) {
  return 2 + n * n + e * n + g;
}

// Row layout, numbered from 1: the n position rows (row 1 + p for position
// p), the n vertex rows, the m*n width rows (the first n for the gaps), then
// T crossing rows for each edge in edge-list order. Valid for the sizes
// ComputeModelSize accepts, where every row number fits in an int.
inline int FirstVertexRow(int32_t n) { return 1 + n; }
inline int FirstWidthRow(int32_t n) { return 1 + 2 * n; }
inline int FirstCrossingRow(int32_t n, int32_t m, int32_t e) {
  const int64_t N = n, T = (N - 1) * N * (N + 1) / 6;
  return static_cast<int>(1 + 2 * N + int64_t{m} * N + e * T);
}

// A block of consecutive rows that share their bounds, in GLPK's terms.
struct RowFamily {
  int first;     // the first row's number
  int64_t count;
  int type;      // GLP_FX or GLP_LO
  double lb, ub;
};

// The model as GLPK takes it, made without GLPK.
struct GeneratedModel {
  int32_t n, m;
  ModelSize size;
  // The position and vertex rows (fixed at 1), the width rows (at least 0)
  // and the crossing rows (at least -1), in row order.
  std::vector<RowFamily> rows;
  // The constraint matrix in GLPK's 1-based coordinate arrays: element k is
  // (ia[k], ja[k], ar[k]); slot 0 is a placeholder. Exactly NE + 1 slots,
  // in the fixed element order: row by row, each row's elements as
  // model.cpp describes them.
  std::vector<int> ia, ja;
  std::vector<double> ar;
};

// Generates the model for n vertices and the m edges: no GLPK, no output.
// Throws QuorvelError when there are not m edges, an endpoint lies outside
// 0..n-1 or ComputeModelSize refuses n and m (without a memory limit:
// whether the machine can hold it is the caller's to ask first).
GeneratedModel GenerateModel(int32_t n, int32_t m,
                             const std::vector<Edge> &edges);

// Hands a generated model to GLPK in a new problem: creates it, defines the
// columns, prints the sizing line, defines the rows, prints the element
// count and loads the matrix. The caller owns the problem.
glp_prob *LoadModel(const GeneratedModel &model);

// Builds the model of the process-wide graph in a new GLPK problem:
// refuses what the machine's memory cannot hold, then GenerateModel and
// LoadModel. The caller owns the problem.
glp_prob *BuildModel();

// ---- solve and report (solve.cpp)

// Starts GLPK's environment, limits GLPK's memory to what this process may
// use, and makes an internal error of GLPK (running out of that memory
// included), which would abort the process, end it with one line on stderr
// about path and exit status 1 instead. Returns false after one line on
// stderr when GLPK cannot start (too little memory); throws nothing.
bool CatchSolverErrors(const char *path);

// Solves the LP relaxation, then the integer program. Throws QuorvelError
// when GLPK fails or finds no optimal integer solution.
void SolveModel(glp_prob *P);

// Prints the width, the placements and the crossings of the integer
// solution, then deletes the problem.
void ReportSolution(glp_prob *P);

#endif  // QUORVEL_H
