// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel: reads a directed graph, builds the cutwidth model, has GLPK solve
// it and prints the optimal width, the arrangement and the edge crossings.
//
// Everything on standard output, GLPK's own messages included, goes through
// C stdio so that it stays in order in a file or a pipe. The program's own
// errors are one line each on standard error, with exit status 1.
#include <cstdio>

#include "quorvel.h"

using quorvel::CloseOutput;
using quorvel::EchoArguments;
using quorvel::IgnoreFileSizeSignal;
using quorvel::ReportFailure;

int main(int argc, char **argv) {
  IgnoreFileSizeSignal();
  if (argc < 2) {
    std::printf("Quorvel filename\n");
    return CloseOutput(nullptr, 0);
  }
  EchoArguments(argc, argv);

  const char *path = argv[1];
  // the solver first: it needs memory of its own to start
  if (!CatchSolverErrors(path)) return CloseOutput(path, 1);
  glp_prob *P = nullptr;
  try {
    // header pass: the vertex and edge counts, and whether a model fits
    InitializeGraph(path, &num_of_vertices, &num_of_edges);
    ComputeModelSize(num_of_vertices, num_of_edges);
    // edge pass: the edge list
    InitializeInputArray(path, input_arr, num_of_edges, num_of_vertices);

    // echo the graph
    EchoGraph();

    // build the model, solve it, report the solution
    P = BuildModel();
    SolveModel(P);
    ReportSolution(P);
    return CloseOutput(path, 0);
  } catch (...) {
    ReportFailure(path);
  }
  if (P) glp_delete_prob(P);
  return CloseOutput(path, 1);
}
