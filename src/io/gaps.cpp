// SPDX-License-Identifier: GPL-3.0-or-later
// The gap counts: every edge that runs forward adds its count where its span
// starts and takes it away where it ends, summed along the line, so the
// whole arrangement costs one pass over the edges and one over the gaps.
#include "gaps.h"

std::vector<int64_t> GapCounts(int32_t n, const std::vector<Edge> &edges,
                               const std::vector<int32_t> &position,
                               const std::vector<int64_t> &weights) {
  std::vector<int64_t> change(n > 0 ? n : 0, 0);
  for (size_t i = 0; i < edges.size(); ++i) {
    const int32_t a = position[edges[i].from], b = position[edges[i].to];
    if (a >= b) continue;  // backward or a self-loop: crosses nothing
    const int64_t count = weights.empty() ? 1 : weights[i];
    change[a] += count;
    change[b] -= count;
  }
  std::vector<int64_t> counts(n > 1 ? n - 1 : 0);
  int64_t running = 0;
  for (size_t g = 0; g < counts.size(); ++g) counts[g] = running += change[g];
  return counts;
}
