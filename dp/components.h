// SPDX-License-Identifier: GPL-3.0-or-later
// The strongly connected parts of a graph: internal to the DP library.
#ifndef QUORVEL_DP_COMPONENTS_H
#define QUORVEL_DP_COMPONENTS_H

#include <cstdint>
#include <vector>

#include "quorvel/cutwidth_dp.h"

namespace quorvel {
namespace detail {

// The parts, numbered so that every edge between two parts runs from a
// higher-numbered part to a lower-numbered one: placing the parts in their
// order makes every such edge point back.
struct Components {
  std::vector<int32_t> of;       // the part of each vertex
  std::vector<int32_t> start;    // part c is members[start[c] .. start[c+1])
  std::vector<int32_t> members;  // the vertices, part by part, ascending
  int32_t count() const { return static_cast<int32_t>(start.size()) - 1; }
  int32_t size(int32_t c) const { return start[c + 1] - start[c]; }
};

// Finds the parts without recursion, in time and memory linear in n + m.
// Self-loops and edges of weight 0 are left out (they count nowhere);
// endpoints must lie in 0..n-1.
Components FindComponents(int32_t n, const std::vector<Edge> &edges);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_DP_COMPONENTS_H
