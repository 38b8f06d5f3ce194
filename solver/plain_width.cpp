// SPDX-License-Identifier: GPL-3.0-or-later
// The plain subset programme of the checking build (plain_width.h).
#include "plain_width.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace quorvel {
namespace detail {

int64_t PlainWidth(const PartGraph &g) {
  if (g.k < 0 || g.k > kPlainLargest) throw std::invalid_argument("a part too large to count plainly");
  const uint32_t all = (uint32_t{1} << g.k) - 1;
  std::vector<int64_t> cut(size_t{all} + 1, 0), best(size_t{all} + 1, 0);
  for (uint32_t set = 1; set <= all; ++set) {
    // the cut of set from the set without its lowest vertex v: v's arcs
    // out of set join it, the arcs into v from the rest of set leave it
    int32_t v = 0;
    while (!(set >> v & 1)) ++v;
    const uint32_t rest = set & (set - 1);
    int64_t c = cut[rest];
    for (int32_t e = g.out_start[v]; e < g.out_start[v + 1]; ++e)
      if (!(set >> g.out_to[e] & 1)) c += g.out_weight[e];
    for (int32_t e = g.in_start[v]; e < g.in_start[v + 1]; ++e)
      if (rest >> g.in_from[e] & 1) c -= g.in_weight[e];
    cut[set] = c;
    int64_t least = INT64_MAX;
    for (int32_t u = 0; u < g.k; ++u)
      if (set >> u & 1) least = std::min(least, best[set ^ (uint32_t{1} << u)]);
    best[set] = std::max(c, least);
  }
  return best[all];
}

}  // namespace detail
}  // namespace quorvel
