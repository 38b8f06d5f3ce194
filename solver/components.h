// SPDX-License-Identifier: GPL-3.0-or-later
// A graph as the library is given it: its check, and its strongly
// connected parts. Internal to the solver library.
#ifndef QUORVEL_SOLVER_COMPONENTS_H
#define QUORVEL_SOLVER_COMPONENTS_H

#include <cstdint>
#include <vector>

#include "quorvel/cutwidth_dp.h"

namespace quorvel {
namespace detail {

// Refuses, with std::invalid_argument, what the public header says every
// function refuses: a negative n, an endpoint outside 0..n-1, a negative
// weight, weights whose sum does not fit in 63 bits.
void CheckGraph(int32_t n, const std::vector<Edge> &edges);

// StronglyConnectedParts without the check of the edges: endpoints must
// lie in 0..n-1. Finds the parts without recursion.
Components FindComponents(int32_t n, const std::vector<Edge> &edges);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_COMPONENTS_H
