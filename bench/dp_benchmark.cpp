// SPDX-License-Identifier: GPL-3.0-or-later
// What Quorvel-dp's solver costs.
//
//   BM_Part/k:K/threads:T   one strongly connected random graph of K
//                           vertices (a cycle through all of them and 2K
//                           more edges), T threads, 0 meaning every core;
//   BM_PlainDp/k:K          the same graphs by the plain dynamic programme:
//                           one byte per set, the sets in increasing order,
//                           the minimum over every vertex of each set, the
//                           cut kept up to date from set to set. The solver
//                           must be no slower on one thread;
//   BM_Composite/n:N        N vertices in strongly connected parts of 8 to
//                           20 vertices, joined by one-way edges;
//   BM_Acyclic/n:N          N vertices and 3N edges without a cycle.
//
// Counters: width (checked against the plain programme up to k = 26),
// table_MiB, and peak_MiB, the growth of the peak resident size during one
// extra solve in a forked child.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "memory.h"
#include "quorvel/cutwidth_dp.h"

namespace {

using quorvel::Edge;
using quorvel::OrderWidth;
using quorvel::SolveCutwidth;

// A strongly connected graph: the cycle of a random order, then count
// more edges between distinct vertices, no pair twice.
std::vector<Edge> StrongGraph(int k, int count, std::mt19937 &random,
                              int offset = 0) {
  std::vector<int> order(k);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  std::set<std::pair<int, int>> pairs;
  for (int i = 0; i < k && k > 1; ++i) pairs.insert({order[i], order[(i + 1) % k]});
  const size_t wanted = std::min<size_t>(pairs.size() + count,
                                         static_cast<size_t>(k) * (k - 1));
  while (pairs.size() < wanted) {
    const int a = static_cast<int>(random() % k), b = static_cast<int>(random() % k);
    if (a != b) pairs.insert({a, b});
  }
  std::vector<Edge> edges;
  for (const auto &p : pairs) edges.push_back({p.first + offset, p.second + offset, 1});
  std::shuffle(edges.begin(), edges.end(), random);
  return edges;
}

// Runs solve once in a forked child and returns the growth of its peak
// resident size, in MiB.
template <typename Solve>
double PeakMiB(Solve solve) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (std::FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);  // resets the peak resident size
      std::fclose(f);
    }
    const long base = ReadStatusKiB("VmRSS:");
    solve();
    double peak = static_cast<double>(ReadStatusKiB("VmHWM:") - base) / 1024.0;
    ssize_t written = write(fds[1], &peak, sizeof peak);
    (void)written;
    _exit(0);
  }
  close(fds[1]);
  double peak = -1;
  if (pid > 0) {
    if (read(fds[0], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) peak = -1;
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return peak;
}

// The plain programme over the k vertices 0..k-1 of a simple graph,
// compiled for the same instructions as the solver's fast copy.
#if defined(__x86_64__)
__attribute__((target("popcnt,avx2")))
#endif
int PlainDp(int k, const std::vector<Edge> &edges) {
  std::vector<uint32_t> out(k, 0), in(k, 0);
  for (const Edge &e : edges) {
    out[e.from] |= 1u << e.to;
    in[e.to] |= 1u << e.from;
  }
  const uint32_t count = 1u << k;
  std::unique_ptr<uint8_t[]> best(new uint8_t[count]);
  best[0] = 0;
  int cut = 0;
  for (uint32_t set = 1; set < count; ++set) {
    // from set - 1 to set: its trailing ones leave, the next bit enters
    uint32_t current = set - 1;
    for (uint32_t gone = current & ~set; gone; gone &= gone - 1) {
      const int u = __builtin_ctz(gone);
      current &= ~(1u << u);
      cut -= __builtin_popcount(out[u] & ~(current | 1u << u)) -
             __builtin_popcount(in[u] & current);
    }
    const int v = __builtin_ctz(set);
    cut += __builtin_popcount(out[v] & ~set) - __builtin_popcount(in[v] & current);
    uint8_t value = 255;
    for (uint32_t rest = set; rest; rest &= rest - 1)
      value = std::min(value, best[set ^ (rest & -rest)]);
    best[set] = std::max<uint8_t>(value, static_cast<uint8_t>(std::min(cut, 255)));
  }
  return best[count - 1];
}

std::vector<Edge> PartGraph(int k) {
  std::mt19937 random(1000 + k);
  return StrongGraph(k, 2 * k, random);
}

void BM_Part(benchmark::State &state) {
  const int k = static_cast<int>(state.range(0));
  const std::vector<Edge> edges = PartGraph(k);
  quorvel::Options options;
  options.threads = static_cast<int>(state.range(1));
  options.choice = quorvel::Choice::kTable;
  quorvel::Result solution;
  for (auto _ : state) solution = SolveCutwidth(k, edges, options);
  if (k <= 26 && PlainDp(k, edges) != solution.width)
    state.SkipWithError("the width differs from the plain programme's");
  state.counters["width"] = static_cast<double>(solution.width);
  state.counters["threads"] = solution.threads;
  state.counters["table_MiB"] = std::ldexp(1.0, k - 20);
  state.counters["peak_MiB"] = PeakMiB([&] { SolveCutwidth(k, edges, options); });
}

void BM_PlainDp(benchmark::State &state) {
  const int k = static_cast<int>(state.range(0));
  const std::vector<Edge> edges = PartGraph(k);
  int width = 0;
  for (auto _ : state) benchmark::DoNotOptimize(width = PlainDp(k, edges));
  state.counters["width"] = width;
  state.counters["peak_MiB"] = PeakMiB([&] { PlainDp(k, edges); });
}

// n vertices in parts of 8 to 20, each edge between parts from a later
// part to an earlier one or the reverse, at random, never both ways.
std::vector<Edge> CompositeGraph(int n, std::mt19937 &random) {
  std::vector<Edge> edges;
  std::vector<int> first;
  for (int start = 0; start < n;) {
    const int k = std::min(n - start, 8 + static_cast<int>(random() % 13));
    for (const Edge &e : StrongGraph(k, 2 * k, random, start)) edges.push_back(e);
    first.push_back(start);
    start += k;
  }
  // the parts in a random order; edges only from earlier to later in it
  std::vector<int> rank(first.size());
  std::iota(rank.begin(), rank.end(), 0);
  std::shuffle(rank.begin(), rank.end(), random);
  for (size_t i = 1; i < first.size(); ++i)
    for (int j = 0; j < 3; ++j) {
      const size_t other = random() % i;
      size_t a = i, b = other;
      if (rank[a] > rank[b]) std::swap(a, b);
      const int from = first[a] + static_cast<int>(random() % 8);
      const int to = first[b] + static_cast<int>(random() % 8);
      edges.push_back({from, to, 1});
    }
  return edges;
}

void BM_Composite(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 random(n);
  const std::vector<Edge> edges = CompositeGraph(n, random);
  quorvel::Result solution;
  for (auto _ : state) solution = SolveCutwidth(n, edges);
  if (OrderWidth(n, edges, solution.order) != solution.width)
    state.SkipWithError("the order's width is not the width");
  state.counters["m"] = static_cast<double>(edges.size());
  state.counters["parts"] = quorvel::PlanCutwidth(n, edges).parts;
  state.counters["width"] = static_cast<double>(solution.width);
  state.counters["peak_MiB"] = PeakMiB([&] { SolveCutwidth(n, edges); });
}

void BM_Acyclic(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 random(n);
  std::vector<Edge> edges;
  for (int i = 0; i < 3 * n; ++i) {
    int a = static_cast<int>(random() % n), b = static_cast<int>(random() % n);
    if (a > b) std::swap(a, b);
    if (a != b) edges.push_back({a, b, 1});
  }
  quorvel::Result solution;
  for (auto _ : state) solution = SolveCutwidth(n, edges);
  if (solution.width != 0) state.SkipWithError("an acyclic graph has width 0");
  state.counters["m"] = static_cast<double>(edges.size());
  state.counters["peak_MiB"] = PeakMiB([&] { SolveCutwidth(n, edges); });
}

double Min(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

void Parts(benchmark::internal::Benchmark *b) {
  b->ArgNames({"k", "threads"});
  for (int k = 16; k <= 30; k += 2)
    for (int threads : {1, 0}) b->Args({k, threads});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Min);
}

BENCHMARK(BM_Part)->Apply(Parts);
BENCHMARK(BM_PlainDp)
    ->ArgName("k")
    ->DenseRange(16, 30, 2)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Min);
BENCHMARK(BM_Composite)
    ->ArgName("n")
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Min);
BENCHMARK(BM_Acyclic)
    ->ArgName("n")
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Min);

}  // namespace

int main(int argc, char **argv) {
  UseFreshPages();  // every table from the kernel, so peak_MiB sees it
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
