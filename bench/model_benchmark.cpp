// SPDX-License-Identifier: GPL-3.0-or-later
// What building the cutwidth model costs, in time and memory, as the
// constraint matrix grows from about 10^3 to 10^7 elements.
//
// Three benchmarks over the same grid of vertex and edge counts, each
// calling the program's own code:
//   BM_BuildModel    BuildModel, as the program runs it;
//   BM_GenerateModel GenerateModel alone: the row families and the
//                    coordinate arrays, without GLPK;
//   BM_LoadModel     LoadModel alone: the GLPK calls (problem, columns, rows,
//                    glp_load_matrix) and the two lines, for a model
//                    generated beforehand.
// BuildModel is GenerateModel plus LoadModel (and a look at the memory
// limit).
//
// Counters: elements (NE), rows (NR), time/elem (seconds per element), and
// from one extra run in a forked child, so that every size gets a fresh
// peak: peak_B/elem (peak resident memory growth during the call),
// kept_B/elem (resident growth still held once the call returned),
// glpk_B/elem (what GLPK reports holding for the problem). For
// BM_LoadModel the generated model is already resident when the child
// starts, so its peak is GLPK's part alone.
//
// BuildModel and LoadModel print two lines per call; main sends standard
// output to /dev/null and the benchmark table to standard error.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

#include "quorvel.h"
#include "memory.h"

namespace {

// The graph for n vertices and m edges: pseudo-random edges without self
// loops, the same for every run. The model's size depends on n and m only.
void MakeGraph(int32_t n, int32_t m) {
  num_of_vertices = n;
  num_of_edges = m;
  input_arr.assign(m, Edge{});
  uint32_t state = 12345;
  for (int32_t e = 0; e < m; ++e) {
    state = state * 1664525u + 1013904223u;
    const int32_t a = static_cast<int32_t>((state >> 8) % n);
    state = state * 1664525u + 1013904223u;
    const int32_t b = (a + 1 + static_cast<int32_t>((state >> 8) % (n - 1))) % n;
    input_arr[e] = Edge{a, b, 1};
  }
}

// Memory of one build, in bytes: resident growth at the peak and after the
// build returned, and what GLPK counts as allocated for the problem.
struct Memory {
  double peak = -1, kept = -1, glpk = -1;
};

// Runs build once in a forked child, whose peak resident size starts from
// its resident size at the fork, and returns what it measured.
template <typename Build>
Memory MeasureInChild(Build build) {
  Memory memory;
  int fds[2];
  if (pipe(fds) != 0) return memory;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Writing 5 to clear_refs resets the peak resident size (VmHWM).
    if (std::FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    int count, count_peak;
    size_t glpk_before, glpk_after, total_peak;
    glp_mem_usage(&count, &count_peak, &glpk_before, &total_peak);
    const long base = ReadStatusKiB("VmRSS:");
    glp_prob *P = build();
    const long peak = ReadStatusKiB("VmHWM:");
    const long kept = ReadStatusKiB("VmRSS:");
    glp_mem_usage(&count, &count_peak, &glpk_after, &total_peak);
    Memory m{1024.0 * static_cast<double>(peak - base),
             1024.0 * static_cast<double>(kept - base),
             static_cast<double>(glpk_after - glpk_before)};
    if (base < 0 || peak < 0 || kept < 0) m = Memory{};
    ssize_t written = write(fds[1], &m, sizeof m);
    (void)written;
    glp_delete_prob(P);
    _exit(0);
  }
  close(fds[1]);
  if (pid > 0) {
    Memory m;
    if (read(fds[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m)) memory = m;
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return memory;
}

void SetCounters(benchmark::State &state, const ModelSize &size,
                 const Memory &memory) {
  using benchmark::Counter;
  const double ne = static_cast<double>(size.NE);
  state.counters["elements"] = ne;
  state.counters["rows"] = static_cast<double>(size.NR);
  state.counters["time/elem"] =
      Counter(ne, Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["peak_B/elem"] = memory.peak / ne;
  state.counters["kept_B/elem"] = memory.kept / ne;
  if (memory.glpk >= 0) state.counters["glpk_B/elem"] = memory.glpk / ne;
}

void BM_BuildModel(benchmark::State &state) {
  MakeGraph(static_cast<int32_t>(state.range(0)),
            static_cast<int32_t>(state.range(1)));
  const ModelSize size = ComputeModelSize(num_of_vertices, num_of_edges);
  for (auto _ : state) {
    glp_prob *P = BuildModel();
    state.PauseTiming();
    glp_delete_prob(P);
    state.ResumeTiming();
  }
  SetCounters(state, size, MeasureInChild([] { return BuildModel(); }));
}

void BM_GenerateModel(benchmark::State &state) {
  MakeGraph(static_cast<int32_t>(state.range(0)),
            static_cast<int32_t>(state.range(1)));
  const ModelSize size = ComputeModelSize(num_of_vertices, num_of_edges);
  for (auto _ : state) {
    const GeneratedModel model =
        GenerateModel(num_of_vertices, num_of_edges, input_arr);
    benchmark::DoNotOptimize(model.ar.data());
  }
  Memory memory = MeasureInChild([] {
    const GeneratedModel model =
        GenerateModel(num_of_vertices, num_of_edges, input_arr);
    benchmark::DoNotOptimize(model.ar.data());
    return glp_create_prob();
  });
  memory.glpk = -1;
  SetCounters(state, size, memory);
}

void BM_LoadModel(benchmark::State &state) {
  MakeGraph(static_cast<int32_t>(state.range(0)),
            static_cast<int32_t>(state.range(1)));
  const GeneratedModel model =
      GenerateModel(num_of_vertices, num_of_edges, input_arr);
  for (auto _ : state) {
    glp_prob *P = LoadModel(model);
    state.PauseTiming();
    glp_delete_prob(P);
    state.ResumeTiming();
  }
  SetCounters(state, model.size,
              MeasureInChild([&model] { return LoadModel(model); }));
}

// Vertex counts 6..48 against edge counts 8..128, from about 10^3 to
// 7*10^6 elements, and one size beyond 10^7.
void Sizes(benchmark::internal::Benchmark *b) {
  b->ArgNames({"n", "m"});
  b->ArgsProduct({{6, 12, 24, 48}, {8, 32, 128}});
  b->Args({56, 128});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BuildModel)->Apply(Sizes);
BENCHMARK(BM_GenerateModel)->Apply(Sizes);
BENCHMARK(BM_LoadModel)->Apply(Sizes);

}  // namespace

int main(int argc, char **argv) {
  UseFreshPages();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The model's two lines per call would drown the table.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  benchmark::ConsoleReporter console(
      isatty(2) ? benchmark::ConsoleReporter::OO_ColorTabular
                : benchmark::ConsoleReporter::OO_Tabular);
  console.SetOutputStream(&std::cerr);
  console.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&console);
  benchmark::Shutdown();
  return 0;
}
