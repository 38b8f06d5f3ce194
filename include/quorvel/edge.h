// SPDX-License-Identifier: GPL-3.0-or-later
// The one edge type of the public API: the solver takes it, the graph files
// give it, the picture draws it.
#ifndef QUORVEL_EDGE_H
#define QUORVEL_EDGE_H

#include <cstdint>

namespace quorvel {

// One edge, counted from its from-vertex to its to-vertex, weight times.
// Vertices are numbered 0..n-1. A weight of 0 makes the edge count nowhere;
// a negative weight, an endpoint outside 0..n-1 or weights whose sum does
// not fit in 63 bits are refused by the solver with std::invalid_argument.
// Self-loops count nowhere.
struct Edge {
  int32_t from = 0;
  int32_t to = 0;
  int64_t weight = 1;
};

}  // namespace quorvel

#endif  // QUORVEL_EDGE_H
