// SPDX-License-Identifier: GPL-3.0-or-later
// What two-way trees cost Quorvel-dp's solver, through its public entry,
// every edge both ways at weight 1:
//
//   BM_Complete/arity:K     the complete K-ary tree of the most levels
//                           within 1,023 vertices (K = 2..25);
//   BM_Caterpillar          a spine of 44 vertices with 1 to 44 legs (1,034);
//   BM_Random/seed:S        a random tree of 100,000 vertices (each vertex
//                           joined to one before it, chosen uniformly);
//   BM_Path, BM_Star        100,000 vertices.
//
// Counters: width, proven (1 when every part was proven), and tree (1 when
// every part was solved by the tree method).
#include <benchmark/benchmark.h>

#include <random>
#include <utility>
#include <vector>

#include "quorvel/cutwidth_dp.h"

namespace {

using quorvel::Edge;
using Pairs = std::vector<std::pair<int32_t, int32_t>>;

std::vector<Edge> TwoWay(const Pairs &pairs) {
  std::vector<Edge> edges;
  for (const auto &p : pairs) {
    edges.push_back({p.first, p.second, 1});
    edges.push_back({p.second, p.first, 1});
  }
  return edges;
}

void Solve(benchmark::State &state, const Pairs &pairs) {
  const int32_t n = static_cast<int32_t>(pairs.size()) + 1;
  const std::vector<Edge> edges = TwoWay(pairs);
  quorvel::Result r;
  for (auto _ : state) {
    r = quorvel::SolveCutwidth(n, edges);
    benchmark::DoNotOptimize(r.width);
  }
  bool tree = true;
  for (const quorvel::PartResult &p : r.parts) tree = tree && p.method == quorvel::Method::kTree;
  state.counters["vertices"] = n;
  state.counters["width"] = static_cast<double>(r.width);
  state.counters["proven"] = r.proven && quorvel::OrderWidth(n, edges, r.order) == r.width;
  state.counters["tree"] = tree;
}

void BM_Complete(benchmark::State &state) {
  const int32_t arity = static_cast<int32_t>(state.range(0));
  int32_t n = 1;
  for (int32_t level = arity; n + level <= 1023; level *= arity) n += level;
  Pairs pairs;
  for (int32_t v = 1; v < n; ++v) pairs.emplace_back((v - 1) / arity, v);
  Solve(state, pairs);
}
BENCHMARK(BM_Complete)->ArgName("arity")->DenseRange(2, 25)->Unit(benchmark::kMillisecond);

void BM_Caterpillar(benchmark::State &state) {
  Pairs pairs;
  int32_t next = 44;
  for (int32_t i = 1; i < 44; ++i) pairs.emplace_back(i - 1, i);
  for (int32_t i = 0; i < 44; ++i)
    for (int32_t leg = 0; leg <= i; ++leg) pairs.emplace_back(i, next++);
  Solve(state, pairs);
}
BENCHMARK(BM_Caterpillar)->Unit(benchmark::kMillisecond);

void BM_Random(benchmark::State &state) {
  std::mt19937 random(static_cast<uint32_t>(state.range(0)));
  Pairs pairs;
  for (int32_t v = 1; v < 100000; ++v)
    pairs.emplace_back(static_cast<int32_t>(random() % static_cast<uint32_t>(v)), v);
  Solve(state, pairs);
}
BENCHMARK(BM_Random)->ArgName("seed")->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

void BM_Path(benchmark::State &state) {
  Pairs pairs;
  for (int32_t v = 1; v < 100000; ++v) pairs.emplace_back(v - 1, v);
  Solve(state, pairs);
}
BENCHMARK(BM_Path)->Unit(benchmark::kMillisecond);

void BM_Star(benchmark::State &state) {
  Pairs pairs;
  for (int32_t v = 1; v < 100000; ++v) pairs.emplace_back(0, v);
  Solve(state, pairs);
}
BENCHMARK(BM_Star)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
