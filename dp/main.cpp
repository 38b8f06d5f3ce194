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

#include "cutwidth_dp.h"
#include "quorvel_io.h"

namespace {

// One line on the terminal, rewritten in place: the part being solved,
// its layer and an estimate of what is left. Nothing during the first
// second, so quick solves leave no trace.
void ShowProgress(const DpProgress &p) {
  static double shown = 0;
  static bool showing = false;
  const bool finished = p.chunks_done == p.chunks;
  if (finished) {
    if (showing) std::fprintf(stderr, "\r%-78s\r", "");
    showing = false;
    shown = 0;
    return;
  }
  if (p.seconds < 1 || p.seconds - shown < 0.25) return;
  shown = p.seconds;
  showing = true;
  const double left = p.seconds * static_cast<double>(p.chunks - p.chunks_done) /
                      static_cast<double>(p.chunks_done);
  std::fprintf(stderr,
               "\r%s: part %d of %d (%d vertices): layer %d of %d, %3d%%, "
               "about %.0f s left ",
               program_name, p.part, p.parts, p.k, p.layer, p.layers,
               static_cast<int>(100 * p.chunks_done / p.chunks), left + 0.5);
}

// Refuses, saying which part needs how much, a graph whose largest table
// would not fit in memory bytes next to the graph itself.
void CheckMemory(const DpPlan &plan, int32_t n, int32_t m, int64_t memory) {
  const int64_t graph = DpGraphBytes(n, m);
  if (plan.table_bytes <= memory - graph) return;
  const DpPart *largest = nullptr;
  for (const DpPart &part : plan.prepared)
    if (!largest || part.table_bytes > largest->table_bytes) largest = &part;
  const std::string need =
      largest->k > 60 ? "a table of 2^" + std::to_string(largest->k) + " entries"
                      : "about " + MemoryAmount(largest->table_bytes, true) +
                            " for its table";
  throw QuorvelError("the strongly connected part of " +
                     std::to_string(largest->k) + " vertices needs " + need +
                     ", more than the " + MemoryAmount(memory, false) +
                     " this process may use");
}

}  // namespace

int main(int argc, char **argv) {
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
    const DpPlan plan = PlanCutwidth(n, input_arr);
    CheckMemory(plan, n, m, memory);

    EchoGraph();
    std::printf("%s, the largest of %s\n",
                Count(plan.parts.count(), "strongly connected part",
                      "strongly connected parts").c_str(),
                Count(plan.largest, "vertex", "vertices").c_str());
    std::fflush(stdout);
    DpOptions options;
    if (isatty(STDERR_FILENO)) options.progress = ShowProgress;
    options.memory = memory - DpGraphBytes(n, m);
    const DpSolution solution = SolvePlan(plan, n, options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    std::printf("solved in %.3f s with %d thread%s\n", seconds,
                solution.threads, solution.threads == 1 ? "" : "s");

    std::vector<int32_t> position(n);
    for (int32_t p = 0; p < n; ++p) position[solution.order[p]] = p;
    std::printf("\n%s", WidthLine(solution.width).c_str());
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
