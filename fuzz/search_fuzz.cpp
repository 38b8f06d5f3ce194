// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the exact search's rounds from the upper bound down, where the
// sleep sets and the dead-end check prune, against the plain search (no
// sleep sets, one thread). The bytes:
//   0      the vertex count, 2 + b % 23 (one word of vertices and more
//          than a few children a node);
//   1      the threads, 1 + b % 3; rule (a) off when (b / 3) is odd; the
//          tie seed, b / 6 (0: thread 0 by vertex number);
//   2      the weight scale, one of 1, 3, 257 by b % 3;
//   3...   one edge from every three bytes: from, to, and weight
//          (b % 4) * scale, 0 counting nowhere.
// A cycle through every vertex keeps the part strongly connected. The
// search starts from the identity order (often far above the width: many
// rounds that must find an order) and must prove the plain search's width,
// with an order of that width.
// Seeds: fuzz/search_corpus (FUZZ_TARGET=search_fuzz FUZZ_SEEDS=fuzz/search_corpus).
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
  const int32_t n = 2 + data[0] % 23;
  const int64_t scales[] = {1, 3, 257};
  const int64_t scale = scales[data[2] % 3];
  std::vector<PartArc> arcs;
  for (int32_t v = 0; v < n; ++v) arcs.push_back({v, (v + 1) % n, scale});
  for (size_t i = 3; i + 2 < size; i += 3)
    arcs.push_back({data[i] % n, data[i + 1] % n, (data[i + 2] % 4) * scale});
  const PartGraph g = MakePartGraph(n, arcs);
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  const int64_t upper = PartOrderWidth(g, order);

  SearchLimits plain;
  plain.sleep_sets = false;
  plain.greedy_steps = (data[1] / 3) % 2 == 0;
  const SearchResult truth = SearchPart(g, 0, upper, order, plain);
  if (!truth.proven) abort();

  SearchLimits limits;
  limits.threads = 1 + data[1] % 3;
  limits.greedy_steps = plain.greedy_steps;
  limits.tie_seed = data[1] / 6;
  limits.quick_rounds = false;
  const SearchResult r = SearchPart(g, 0, upper, order, limits);
  if (!r.proven || r.width != truth.width || PartOrderWidth(g, r.order) != r.width) abort();
  return 0;
}
