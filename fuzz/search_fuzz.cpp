// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the exact search's rounds from the upper bound down, where the
// sleep sets, the dead-end check, the chains, twins and pendants prune,
// against the plain search (none of them, one thread). The bytes:
//   0      the vertex count, 2 + b % 23 (one word of vertices and more
//          than a few children a node);
//   1      the threads, 1 + b % 3; rule (a) off when (b / 3) is odd; the
//          tie seed, b / 6 (0: thread 0 by vertex number);
//   2      the weight scale, one of 1, 3, 257 by b % 3; when (b / 3) is
//          odd, the vertices spread over two words of the sets (v to
//          v / 2, or 64 + v / 2 for odd v) and a directed path through the
//          rest of the first word closes the cycle (rule (a) on: off,
//          the search of so many vertices takes too long);
//   3...   one edge from every three bytes: from, to, and weight
//          (b % 4) * scale, 0 counting nowhere.
// A cycle through every vertex keeps the part strongly connected. The
// search starts from the identity order (often far above the width: many
// rounds that must find an order) and must prove the plain search's width,
// with an order of that width.
// Seeds: fuzz/seeds/search_fuzz (FUZZ_TARGET=search_fuzz scripts/fuzz).
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "search.h"

using quorvel::detail::MakePartGraph;
using quorvel::detail::PartArc;
using quorvel::detail::PartGraph;
using quorvel::detail::PartOrderWidth;
using quorvel::detail::SearchLimits;
using quorvel::detail::SearchPart;
using quorvel::detail::SearchResult;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const int32_t core = 2 + data[0] % 23;
  const int64_t scales[] = {1, 3, 257};
  const int64_t scale = scales[data[2] % 3];
  const bool spread = (data[2] / 3) % 2 == 1;
  std::vector<PartArc> arcs;
  for (int32_t v = 0; v < core; ++v) arcs.push_back({v, (v + 1) % core, scale});
  for (size_t i = 3; i + 2 < size; i += 3)
    arcs.push_back({data[i] % core, data[i + 1] % core, (data[i + 2] % 4) * scale});
  int32_t n = core;
  if (spread) {
    for (PartArc &a : arcs) {
      a.from = a.from / 2 + a.from % 2 * 64;
      a.to = a.to / 2 + a.to % 2 * 64;
    }
    const int32_t first = (core + 1) / 2;  // the path: first .. 63
    for (int32_t v = first; v < 63; ++v) arcs.push_back({v, v + 1, scale});
    arcs.push_back({0, first, scale});
    arcs.push_back({63, core > 1 ? 64 : 0, scale});
    n = 64 + core / 2;
  }
  const PartGraph g = MakePartGraph(n, arcs);
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  const int64_t upper = PartOrderWidth(g, order);

  SearchLimits plain;
  plain.sleep_sets = false;
  plain.reductions = false;
  plain.greedy_steps = spread || (data[1] / 3) % 2 == 0;
  plain.node_budget = uint64_t{1} << 22;  // an input that takes longer is not worth it
  const SearchResult truth = SearchPart(g, 0, upper, order, plain);
  if (!truth.proven) {
    if (truth.gave_up) return 0;
    abort();
  }

  SearchLimits limits;
  limits.threads = 1 + data[1] % 3;
  limits.greedy_steps = plain.greedy_steps;
  limits.tie_seed = data[1] / 6;
  limits.quick_rounds = false;
  limits.node_budget = plain.node_budget;
  // the sets over two words need the path that chains would take out
  limits.reductions = !spread;
  const SearchResult r = SearchPart(g, 0, upper, order, limits);
  if (!r.proven && r.gave_up) return 0;
  if (!r.proven || r.width != truth.width || PartOrderWidth(g, r.order) != r.width) abort();
  return 0;
}
