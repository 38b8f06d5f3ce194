// SPDX-License-Identifier: GPL-3.0-or-later
// One part, one method, one line of figures: the harness behind
// bench/run-search, which ladders the families of BENCHMARKS.md.
//
//   search-bench FAMILY SIZE [options]
//     FAMILY: random (SIZE = k; --density D gives m = D k), grid / torus
//             (SIZE = AxB), tree (two-way binary tree), tournament, cycle
//             (directed), path2 / cycle2 (two-way), complete, file (SIZE =
//             a graph file in Quorvel's format: its largest strongly
//             connected part)
//     --method search|table|bounds   (default search)
//     --threads T (0: every core; default 1)   --time SECONDS (default 60)
//     --memory MIB (default 4096)   --seed S   --no-rule-a   --no-sleep
//     --no-quick (no quick rounds: the rounds from the upper bound do it all)
//     --reverse (every edge turned around: the same width, another search)
//
// Prints, tab-separated: family and size, k, m, lower bound, upper bound,
// the lower bound proved, the width found, proven, seconds (bounds
// included), seconds of the bounds, search nodes, memo MiB, peak resident MiB.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "components.h"
#include "quorvel/cutwidth_dp.h"
#include "search.h"

using quorvel::Edge;
using quorvel::detail::PartArc;
using quorvel::detail::PartGraph;

namespace {

struct Graph {
  int32_t k = 0;
  std::vector<PartArc> arcs;
};

void TwoWay(Graph &g, int32_t a, int32_t b) {
  g.arcs.push_back({a, b, 1});
  g.arcs.push_back({b, a, 1});
}

// A cycle through all k vertices, then distinct random arcs up to m, the
// labels shuffled.
Graph Random(int32_t k, double density, std::mt19937_64 &random) {
  Graph g;
  g.k = k;
  std::vector<int32_t> label(k);
  std::iota(label.begin(), label.end(), 0);
  std::shuffle(label.begin(), label.end(), random);
  std::set<std::pair<int32_t, int32_t>> pairs;
  for (int32_t i = 0; i < k; ++i) pairs.insert({label[i], label[(i + 1) % k]});
  const size_t m = std::min<size_t>(static_cast<size_t>(density * k),
                                    static_cast<size_t>(k) * (k - 1));
  while (pairs.size() < m) {
    const int32_t a = static_cast<int32_t>(random() % k), b = static_cast<int32_t>(random() % k);
    if (a != b) pairs.insert({a, b});
  }
  for (const auto &p : pairs) g.arcs.push_back({p.first, p.second, 1});
  std::shuffle(g.arcs.begin(), g.arcs.end(), random);
  return g;
}

Graph Grid(int32_t a, int32_t b, bool torus) {
  Graph g;
  g.k = a * b;
  for (int32_t i = 0; i < a; ++i)
    for (int32_t j = 0; j < b; ++j) {
      if (j + 1 < b || (torus && b > 2)) TwoWay(g, i * b + j, i * b + (j + 1) % b);
      if (i + 1 < a || (torus && a > 2)) TwoWay(g, i * b + j, ((i + 1) % a) * b + j);
    }
  return g;
}

// The largest strongly connected part of a graph file (Quorvel's format).
Graph FromFile(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  auto count = [&] {
    std::getline(in, line);
    return std::atoi(line.c_str() + line.find('=') + 1);
  };
  const int32_t n = count(), m = count();
  std::vector<Edge> edges;
  for (int32_t i = 0; i < m && std::getline(in, line); ++i) {
    std::istringstream s(line);
    Edge e;
    s >> e.from >> e.to;
    e.weight = 1;
    edges.push_back(e);
  }
  const quorvel::Components parts = quorvel::detail::FindComponents(n, edges);
  int32_t largest = 0;
  for (int32_t c = 0; c < parts.count(); ++c)
    if (parts.size(c) > parts.size(largest)) largest = c;
  std::vector<int32_t> rank(n, -1);
  for (int32_t i = parts.start[largest]; i < parts.start[largest + 1]; ++i)
    rank[parts.members[i]] = i - parts.start[largest];
  Graph g;
  g.k = parts.size(largest);
  for (const Edge &e : edges)
    if (rank[e.from] >= 0 && rank[e.to] >= 0) g.arcs.push_back({rank[e.from], rank[e.to], 1});
  return g;
}

double PeakMiB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: search-bench FAMILY SIZE [options]\n");
    return 1;
  }
  const std::string family = argv[1], size = argv[2];
  std::string method = "search";
  int threads = 1;
  double seconds = 60, density = 2;
  int64_t memory_mib = 4096;
  uint64_t seed = 1;
  bool rule_a = true, reverse = false;  // --reverse: every edge turned around
  bool sleep = true, quick = true;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--method") method = value();
    else if (a == "--threads") threads = std::atoi(value().c_str());
    else if (a == "--time") seconds = std::atof(value().c_str());
    else if (a == "--density") density = std::atof(value().c_str());
    else if (a == "--memory") memory_mib = std::atoll(value().c_str());
    else if (a == "--seed") seed = std::strtoull(value().c_str(), nullptr, 10);
    else if (a == "--no-rule-a") rule_a = false;
    else if (a == "--no-sleep") sleep = false;
    else if (a == "--no-quick") quick = false;
    else if (a == "--reverse") reverse = true;
    else {
      std::fprintf(stderr, "search-bench: unknown option %s\n", a.c_str());
      return 1;
    }
  }
  if (threads <= 0) threads = quorvel::AvailableCores();
  std::mt19937_64 random(seed * 1000003 + 17);
  Graph graph;
  const int32_t n = std::atoi(size.c_str());
  const size_t x = size.find('x');
  if (family == "random") graph = Random(n, density, random);
  else if (family == "grid" || family == "torus")
    graph = Grid(n, std::atoi(size.c_str() + x + 1), family == "torus");
  else if (family == "tree") {
    graph.k = n;
    for (int32_t i = 1; i < n; ++i) TwoWay(graph, (i - 1) / 2, i);
  } else if (family == "tournament") {
    graph.k = n;
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = i + 1; j < n; ++j) {
        const bool forward = (j == i + 1) ? true : (i == 0 && j == n - 1) ? false : random() % 2 == 1;
        graph.arcs.push_back(forward ? PartArc{i, j, 1} : PartArc{j, i, 1});
      }
  } else if (family == "cycle") {
    graph.k = n;
    for (int32_t i = 0; i < n; ++i) graph.arcs.push_back({i, (i + 1) % n, 1});
  } else if (family == "path2" || family == "cycle2") {
    graph.k = n;
    for (int32_t i = 0; i + 1 < n; ++i) TwoWay(graph, i, i + 1);
    if (family == "cycle2") TwoWay(graph, n - 1, 0);
  } else if (family == "complete") {
    graph.k = n;
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j)
        if (i != j) graph.arcs.push_back({i, j, 1});
  } else if (family == "file") {
    graph = FromFile(size);
  } else {
    std::fprintf(stderr, "search-bench: unknown family %s\n", family.c_str());
    return 1;
  }

  if (reverse)
    for (PartArc &a : graph.arcs) std::swap(a.from, a.to);
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  quorvel::detail::StopCheck stop;
  stop.deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
  const PartGraph g = quorvel::detail::MakePartGraph(graph.k, graph.arcs);
  const int64_t lower = quorvel::detail::LowerBound(g);
  const std::vector<int32_t> order = quorvel::detail::HeuristicOrder(
      g, stop, quorvel::detail::HeuristicBudget(g), lower);
  const int64_t upper = quorvel::detail::PartOrderWidth(g, order);
  const double bound_seconds = elapsed();
  int64_t width = upper, proved = lower;
  bool proven = upper == lower;
  uint64_t nodes = 0;
  double memo_mib = 0;
  if (method == "search" && !proven) {
    quorvel::detail::SearchLimits limits;
    limits.stop = &stop;
    limits.threads = threads;
    limits.greedy_steps = rule_a;
    limits.sleep_sets = sleep;
    limits.quick_rounds = quick;
    limits.memory_bytes = memory_mib << 20;
    if (std::getenv("SEARCH_BENCH_ROUNDS"))  // each round's start on standard error
      limits.progress = [&](int64_t best, int64_t proving) {
        std::fprintf(stderr, "%.3f s: best %lld, trying %lld\n", elapsed(),
                     static_cast<long long>(best), static_cast<long long>(proving));
      };
    const quorvel::detail::SearchResult r = quorvel::detail::SearchPart(g, lower, upper, order, limits);
    width = r.width;
    proved = r.lower_bound;
    proven = r.proven;
    nodes = r.nodes;
    memo_mib = static_cast<double>(r.memo_bytes) / (1 << 20);
  } else if (method == "table") {
    std::vector<Edge> edges;
    for (const PartArc &a : graph.arcs) edges.push_back({a.from, a.to, a.weight});
    quorvel::Options options;
    options.threads = threads;
    options.choice = quorvel::Choice::kTable;
    options.time_limit = seconds;
    options.memory = memory_mib << 20;
    const quorvel::Result r = quorvel::SolveCutwidth(graph.k, edges, options);
    width = r.width;
    proved = r.lower_bound;
    proven = r.proven;
  }
  std::printf("%s %s\t%d\t%lld\t%lld\t%lld\t%lld\t%lld\t%s\t%.3f\t%.3f\t%llu\t%.1f\t%.0f\n",
              family.c_str(), size.c_str(), g.k, static_cast<long long>(g.edges()),
              static_cast<long long>(lower), static_cast<long long>(upper),
              static_cast<long long>(proved), static_cast<long long>(width), proven ? "yes" : "no",
              elapsed(), bound_seconds, static_cast<unsigned long long>(nodes), memo_mib, PeakMiB());
  return 0;
}
