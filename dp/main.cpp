// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-dp: reads a directed graph like Quorvel and prints the same
// report, found by dynamic programming over the vertex sets of each
// strongly connected part instead of by the integer model.
//
// Its own lines about the work (the parts, the time) stand where Quorvel
// prints the model's size and GLPK's messages. A long solve shows its
// progress on standard error when that is a terminal.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "quorvel/cutwidth_dp.h"
#include "quorvel_io.h"

namespace {

// One line on the terminal, rewritten in place: the part being solved and
// an estimate of what is left. Nothing during the first second, so quick
// solves leave no trace. The library calls it one call at a time.
void ShowProgress(const quorvel::Progress &p) {
  static double shown = 0;
  static bool showing = false;
  if (p.fraction >= 1) {
    if (showing) std::fprintf(stderr, "\r%-78s\r", "");
    showing = false;
    shown = 0;
    return;
  }
  if (p.seconds < 1 || p.seconds - shown < 0.25 || p.fraction <= 0) return;
  shown = p.seconds;
  showing = true;
  std::fprintf(stderr, "\r%s: part %d of %d (%d vertices): %s, %3d%% ", program_name,
               p.part, p.parts, p.vertices, quorvel::MethodName(p.method),
               static_cast<int>(100 * p.fraction));
}

// Bytes that reading and decomposing a graph of n vertices and m edges
// takes, the edge list included, before any table: the edge list twice (12
// and 16 bytes an edge) and the parts' arrays, with room to spare.
int64_t DpGraphBytes(int32_t n, int32_t m) {
  return 48 * int64_t{m} + 64 * int64_t{n} + (int64_t{1} << 20);
}

// Refuses, saying which part needs how much, a graph whose largest table
// would not fit in memory bytes next to the graph itself.
void CheckMemory(const quorvel::Plan &plan, int32_t n, int32_t m, int64_t memory) {
  const quorvel::PartPlan *largest = nullptr;
  for (const quorvel::PartPlan &part : plan.large)
    if (!largest || part.vertices > largest->vertices) largest = &part;
  if (!largest || (largest->table_bytes >= 0 &&
                   largest->table_bytes <= memory - DpGraphBytes(n, m)))
    return;
  const std::string need =
      largest->table_bytes < 0
          ? "a table of 2^" + std::to_string(largest->vertices) + " entries"
          : "about " + MemoryAmount(largest->table_bytes, true) + " for its table";
  throw QuorvelError("the strongly connected part of " +
                     std::to_string(largest->vertices) + " vertices needs " + need +
                     ", more than the " + MemoryAmount(memory, false) +
                     " this process may use");
}

}  // namespace

int main(int argc, char **argv) {
  IgnoreFileSizeSignal();
  program_name = "Quorvel-dp";
  if (argc < 2) {
    std::printf("Quorvel-dp filename\n");
    return CloseOutput(nullptr, 0);
  }
  EchoArguments(argc, argv);

  const char *path = argv[1];
  try {
    // header pass: the counts, and whether the graph itself fits
    InitializeGraph(path, &num_of_vertices, &num_of_edges);
    const int32_t n = num_of_vertices, m = num_of_edges;
    const int64_t memory = AvailableMemory();
    if (DpGraphBytes(n, m) > memory)
      throw QuorvelError("the graph of " + Count(n, "vertex", "vertices") + " and " +
                         Count(m, "edge", "edges") + " needs about " +
                         MemoryAmount(DpGraphBytes(n, m), true) +
                         " of memory, more than the " +
                         MemoryAmount(memory, false) + " this process may use");
    // edge pass, then the parts and their tables' sizes
    InitializeInputArray(path, input_arr, m, n);
    const auto start = std::chrono::steady_clock::now();
    std::vector<quorvel::Edge> edges;
    edges.reserve(input_arr.size());
    // the file's weights are echoed, never counted, as in Quorvel
    for (const Edge &e : input_arr) edges.push_back({e.from, e.to, 1});
    const quorvel::Plan plan = quorvel::PlanCutwidth(n, edges);
    CheckMemory(plan, n, m, memory);

    EchoGraph();
    std::printf("%s, the largest of %s\n",
                Count(plan.parts, "strongly connected part",
                      "strongly connected parts").c_str(),
                Count(plan.largest, "vertex", "vertices").c_str());
    std::fflush(stdout);
    quorvel::Options options;
    if (isatty(STDERR_FILENO)) options.progress = ShowProgress;
    options.memory = memory - DpGraphBytes(n, m);
    const quorvel::Result solution = quorvel::SolvePlan(plan, options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    std::printf("solved in %.3f s with %d thread%s\n", seconds,
                solution.threads, solution.threads == 1 ? "" : "s");

    std::vector<int32_t> position(n);
    for (int32_t p = 0; p < n; ++p) position[solution.order[p]] = p;
    std::printf("\n%s", WidthLine(static_cast<int>(solution.width)).c_str());
    for (int32_t v = 0; v < n; ++v)
      std::fputs(PlacementLine(v, position[v], 1.0).c_str(), stdout);
    // exactly the crossings of this arrangement, by edge, then by gap
    for (const Edge &edge : input_arr)
      for (int32_t g = position[edge.from]; g < position[edge.to]; ++g)
        std::fputs(CrossingLine(edge, g, 1.0).c_str(), stdout);
    return CloseOutput(path, 0);
  } catch (...) {
    ReportFailure(path);
  }
  return CloseOutput(path, 1);
}
