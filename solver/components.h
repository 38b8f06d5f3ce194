// SPDX-License-Identifier: GPL-3.0-or-later
// The strongly connected parts of a graph: internal to the DP library.
#ifndef QUORVEL_DP_COMPONENTS_H
#define QUORVEL_DP_COMPONENTS_H

#include <cstdint>
#include <vector>

#include "quorvel/cutwidth_dp.h"

namespace quorvel {
namespace detail {

// StronglyConnectedParts without the check of the edges: endpoints must
// lie in 0..n-1. Finds the parts without recursion.
Components FindComponents(int32_t n, const std::vector<Edge> &edges);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_DP_COMPONENTS_H
