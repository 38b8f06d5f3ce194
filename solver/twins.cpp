// SPDX-License-Identifier: GPL-3.0-or-later
// Classes of twins of a part (twins.h): vertices grouped by a hash of their
// neighbours (without themselves: twins that are not joined; with
// themselves: twins that are), each group split by comparing the rows.
#include "twins.h"

#include <algorithm>
#include <random>
#include <utility>

namespace quorvel {
namespace detail {
namespace {

// The weight of the arc from x to y, 0 without one (rows are sorted).
int64_t ArcWeight(const PartGraph &g, int32_t x, int32_t y) {
  const auto begin = g.out_to.begin() + g.out_start[x], end = g.out_to.begin() + g.out_start[x + 1];
  const auto at = std::lower_bound(begin, end, y);
  return at != end && *at == y ? g.out_weight[at - g.out_to.begin()] : 0;
}

// Whether one row of x and one of y (out-arcs or in-arcs) are the same but
// for the arcs between x and y.
bool SameRow(const std::vector<int32_t> &start, const std::vector<int32_t> &to,
             const std::vector<int64_t> &weight, int32_t x, int32_t y) {
  int32_t i = start[x], j = start[y];
  const int32_t i_end = start[x + 1], j_end = start[y + 1];
  for (;;) {
    while (i < i_end && to[i] == y) ++i;
    while (j < j_end && to[j] == x) ++j;
    if (i == i_end || j == j_end) return i == i_end && j == j_end;
    if (to[i] != to[j] || weight[i] != weight[j]) return false;
    ++i, ++j;
  }
}

bool Twins(const PartGraph &g, int32_t x, int32_t y) {
  if (ArcWeight(g, x, y) != ArcWeight(g, y, x)) return false;
  return SameRow(g.out_start, g.out_to, g.out_weight, x, y) &&
         SameRow(g.in_start, g.in_from, g.in_weight, x, y);
}

}  // namespace

std::vector<int32_t> TwinBefore(const PartGraph &g) {
  std::vector<int32_t> before(g.k, -1);
  if (g.k < 2) return before;
  std::mt19937_64 random(0x7a3c5e1f2b4d6a8full);
  std::vector<uint64_t> code(g.k);
  for (uint64_t &c : code) c = random();
  // each vertex's neighbours (either way), summed by their codes
  std::vector<uint64_t> open(g.k, 0);
  for (int32_t v = 0; v < g.k; ++v) {
    for (int32_t e = g.out_start[v]; e < g.out_start[v + 1]; ++e) open[v] += code[g.out_to[e]] * 3;
    for (int32_t e = g.in_start[v]; e < g.in_start[v + 1]; ++e) open[v] += code[g.in_from[e]] * 5;
  }
  std::vector<char> classed(g.k, 0);
  for (int closed = 0; closed < 2; ++closed) {
    // joined twins have each other's arcs both ways: themselves counted as
    // a neighbour each way makes their sums equal
    std::vector<std::pair<uint64_t, int32_t>> keys;
    for (int32_t v = 0; v < g.k; ++v)
      if (!classed[v]) keys.emplace_back(open[v] + (closed ? code[v] * 8 : 0), v);
    std::sort(keys.begin(), keys.end());
    for (size_t a = 0; a < keys.size();) {
      size_t b = a;
      while (b < keys.size() && keys[b].first == keys[a].first) ++b;
      // one group, by vertex number: each joins the first class whose
      // first member it is a twin of
      std::vector<int32_t> heads, lasts;
      for (size_t i = a; i < b; ++i) {
        const int32_t v = keys[i].second;
        size_t c = 0;
        while (c < heads.size() && !Twins(g, heads[c], v)) ++c;
        if (c == heads.size()) {
          heads.push_back(v);
          lasts.push_back(v);
        } else {
          before[v] = lasts[c];
          lasts[c] = v;
          classed[v] = classed[heads[c]] = 1;
        }
      }
      a = b;
    }
  }
  return before;
}

}  // namespace detail
}  // namespace quorvel
