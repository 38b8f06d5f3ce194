// What building the cutwidth model costs, in time and memory, as the
// constraint matrix grows from about 10^3 to 10^7 elements.
//
// Three benchmarks over the same grid of vertex and edge counts:
//   BM_BuildModel    BuildModel itself: the columns, the rows, the coordinate
//                    arrays and glp_load_matrix, as the program runs it;
//   BM_FillArrays    only the coordinate arrays, filled in BuildModel's order,
//                    without GLPK: the program's own bookkeeping;
//   BM_GlpkCalls     only the GLPK calls BuildModel makes (glp_add_cols and
//                    the column settings, glp_add_rows, glp_set_row_bnds,
//                    glp_load_matrix), replayed with prebuilt arrays.
// BuildModel is about FillArrays plus GlpkCalls. BM_GlpkCalls first checks,
// up to 10^6 elements, that its replay builds the same model as BuildModel.
//
// Counters: elements (NE), rows (NR), time/elem (seconds per element), and
// from one extra build in a forked child, so that every size gets a fresh
// peak: peak_B/elem (peak resident memory growth during the build),
// kept_B/elem (resident growth still held once the call returned),
// glpk_B/elem (what GLPK reports holding for the problem). For
// BM_GlpkCalls, cols/rows/load_ns/elem split its time between the column
// calls, the row calls and glp_load_matrix.
//
// BuildModel prints two lines per call; main sends standard output to
// /dev/null and the benchmark table to standard error.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "quorvel.h"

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

// GLPK's coordinate arrays, 1-based, slot 0 unused.
struct Arrays {
  std::vector<int> ia, ja;
  std::vector<double> ar;
};

// Fills the arrays in the order BuildModel appends its elements: position
// rows, vertex rows, width rows, then the crossing rows edge by edge.
void FillArrays(const ModelSize &size, Arrays &el) {
  const int32_t n = num_of_vertices, m = num_of_edges;
  el.ia.reserve(size.NE + 1);
  el.ja.reserve(size.NE + 1);
  el.ar.reserve(size.NE + 1);
  auto add = [&el](int row, int column, double value) {
    el.ia.push_back(row);
    el.ja.push_back(column);
    el.ar.push_back(value);
  };
  add(0, 0, 0.0);
  int row = 0;
  for (int32_t p = 0; p < n; ++p) {
    ++row;
    for (int32_t v = 0; v < n; ++v) add(row, PlacementColumn(n, v, p), 1.0);
  }
  for (int32_t v = 0; v < n; ++v) {
    ++row;
    for (int32_t p = 0; p < n; ++p) add(row, PlacementColumn(n, v, p), 1.0);
  }
  for (int64_t t = 0; t < int64_t{m} * n; ++t) {
    add(++row, 1, 1.0);
    if (t < n)
      for (int32_t e = 0; e < m; ++e)
        add(row, CrossingColumn(n, e, static_cast<int32_t>(t)), -1.0);
  }
  for (int32_t e = 0; e < m; ++e) {
    const int32_t a = input_arr[e].from, b = input_arr[e].to;
    for (int32_t l = 0; l < n; ++l)
      for (int32_t r = l + 1; r < n; ++r)
        for (int32_t g = l; g < r; ++g) {
          ++row;
          add(row, PlacementColumn(n, a, l), -1.0);
          add(row, PlacementColumn(n, b, r), -1.0);
          add(row, CrossingColumn(n, e, g), 1.0);
        }
  }
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Time spent in each group of GLPK calls, in seconds.
struct GlpkSplit {
  double columns = 0, rows = 0, load = 0;
};

// The GLPK calls of BuildModel, in its order, with the arrays already built.
glp_prob *ReplayGlpkCalls(const ModelSize &size, const Arrays &el,
                          GlpkSplit *split) {
  const int32_t n = num_of_vertices, m = num_of_edges;
  const int NC = static_cast<int>(size.NC);
  const Clock::time_point t0 = Clock::now();
  glp_prob *P = glp_create_prob();
  glp_set_prob_name(P, "Quorvel");
  glp_set_obj_dir(P, GLP_MIN);
  glp_add_cols(P, NC);
  for (int j = 1; j <= NC; ++j) {
    glp_set_col_kind(P, j, GLP_IV);
    if (j > 1)
      glp_set_col_bnds(P, j, GLP_DB, 0.0, 1.0);
    else if (m > 0)
      glp_set_col_bnds(P, j, GLP_DB, 0.0, m);
    else
      glp_set_col_bnds(P, j, GLP_FX, 0.0, 0.0);
    glp_set_obj_coef(P, j, j == 1 ? 1.0 : 0.0);
  }
  const Clock::time_point t1 = Clock::now();
  if (size.NR > 0) glp_add_rows(P, static_cast<int>(size.NR));
  int row = 0;
  for (int32_t i = 0; i < 2 * n; ++i)
    glp_set_row_bnds(P, ++row, GLP_FX, 1.0, 1.0);
  for (int64_t t = 0; t < int64_t{m} * n; ++t)
    glp_set_row_bnds(P, ++row, GLP_LO, 0.0, 0.0);
  while (row < size.NR) glp_set_row_bnds(P, ++row, GLP_LO, -1.0, 0.0);
  const Clock::time_point t2 = Clock::now();
  glp_load_matrix(P, static_cast<int>(el.ia.size() - 1), el.ia.data(),
                  el.ja.data(), el.ar.data());
  const Clock::time_point t3 = Clock::now();
  if (split) {
    split->columns += Seconds(t0, t1);
    split->rows += Seconds(t1, t2);
    split->load += Seconds(t2, t3);
  }
  return P;
}

// Whether two problems hold the same columns, rows and matrix, so that the
// replay stands for BuildModel. Elements are compared row by row as sets.
bool SameModel(glp_prob *P, glp_prob *Q) {
  const int rows = glp_get_num_rows(P), columns = glp_get_num_cols(P);
  if (rows != glp_get_num_rows(Q) || columns != glp_get_num_cols(Q) ||
      glp_get_num_nz(P) != glp_get_num_nz(Q))
    return false;
  for (int j = 1; j <= columns; ++j)
    if (glp_get_col_kind(P, j) != glp_get_col_kind(Q, j) ||
        glp_get_col_type(P, j) != glp_get_col_type(Q, j) ||
        glp_get_col_lb(P, j) != glp_get_col_lb(Q, j) ||
        glp_get_col_ub(P, j) != glp_get_col_ub(Q, j) ||
        glp_get_obj_coef(P, j) != glp_get_obj_coef(Q, j))
      return false;
  std::vector<int> ind_p(columns + 1), ind_q(columns + 1);
  std::vector<double> val_p(columns + 1), val_q(columns + 1), dense(columns + 1);
  for (int i = 1; i <= rows; ++i) {
    if (glp_get_row_type(P, i) != glp_get_row_type(Q, i) ||
        glp_get_row_lb(P, i) != glp_get_row_lb(Q, i) ||
        glp_get_row_ub(P, i) != glp_get_row_ub(Q, i))
      return false;
    const int len = glp_get_mat_row(P, i, ind_p.data(), val_p.data());
    if (glp_get_mat_row(Q, i, ind_q.data(), val_q.data()) != len) return false;
    for (int k = 1; k <= len; ++k) dense[ind_p[k]] = val_p[k];
    bool same = true;
    for (int k = 1; k <= len; ++k) same = same && dense[ind_q[k]] == val_q[k];
    for (int k = 1; k <= len; ++k) dense[ind_p[k]] = 0;
    if (!same) return false;
  }
  return true;
}

long ReadStatusKiB(const char *key) {
  std::FILE *f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long value = -1;
  const size_t len = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, len) == 0) {
      value = std::atol(line + len);
      break;
    }
  std::fclose(f);
  return value;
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

void BM_FillArrays(benchmark::State &state) {
  MakeGraph(static_cast<int32_t>(state.range(0)),
            static_cast<int32_t>(state.range(1)));
  const ModelSize size = ComputeModelSize(num_of_vertices, num_of_edges);
  for (auto _ : state) {
    Arrays el;
    FillArrays(size, el);
    benchmark::DoNotOptimize(el.ar.data());
    if (el.ia.size() != static_cast<size_t>(size.NE + 1)) {
      state.SkipWithError("the arrays do not hold the model's elements");
      break;
    }
  }
  Memory memory = MeasureInChild([&size] {
    Arrays el;
    FillArrays(size, el);
    benchmark::DoNotOptimize(el.ar.data());
    return glp_create_prob();
  });
  memory.glpk = -1;
  SetCounters(state, size, memory);
}

void BM_GlpkCalls(benchmark::State &state) {
  MakeGraph(static_cast<int32_t>(state.range(0)),
            static_cast<int32_t>(state.range(1)));
  const ModelSize size = ComputeModelSize(num_of_vertices, num_of_edges);
  Arrays el;
  FillArrays(size, el);
  if (size.NE <= 1000000) {  // a second look at the largest sizes costs minutes
    glp_prob *built = BuildModel();
    glp_prob *replayed = ReplayGlpkCalls(size, el, nullptr);
    const bool same = SameModel(built, replayed);
    glp_delete_prob(built);
    glp_delete_prob(replayed);
    if (!same) {
      state.SkipWithError("the replay does not build BuildModel's model");
      return;
    }
  }
  GlpkSplit split;
  for (auto _ : state) {
    glp_prob *P = ReplayGlpkCalls(size, el, &split);
    state.PauseTiming();
    glp_delete_prob(P);
    state.ResumeTiming();
  }
  SetCounters(state, size, MeasureInChild([&size, &el] {
                return ReplayGlpkCalls(size, el, nullptr);
              }));
  const double per = 1e9 / (static_cast<double>(size.NE) *
                            static_cast<double>(state.iterations()));
  state.counters["cols_ns/elem"] = split.columns * per;
  state.counters["rows_ns/elem"] = split.rows * per;
  state.counters["load_ns/elem"] = split.load * per;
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
BENCHMARK(BM_FillArrays)->Apply(Sizes);
BENCHMARK(BM_GlpkCalls)->Apply(Sizes);

}  // namespace

int main(int argc, char **argv) {
  // glibc raises its mmap and trim thresholds after the first large free,
  // after which later benchmarks would reuse memory that is already
  // resident. Fixed thresholds (glibc's defaults) give every build fresh
  // pages from the kernel, as in a new Quorvel process, whatever ran before.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // BuildModel's two lines per call would drown the table.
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
