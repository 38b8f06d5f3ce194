// SPDX-License-Identifier: GPL-3.0-or-later
// Orders of a part by the multilevel scheme: the part is coarsened by
// matchings (two vertices joined by an arc become one, their arcs summed),
// level after level down to a few dozen vertices; the smallest graph is
// ordered, and each level's order is expanded to the level below (a
// coarse vertex's members side by side) and refined there by the descent
// of local_search.h. Internal to the solver library.
//
// From an order, the matchings pair only vertices side by side in it: the
// coarse order is then the order itself, no wider, and the refinement of a
// coarse level moves whole runs of the order at once (a V-cycle).
#ifndef QUORVEL_SOLVER_MULTILEVEL_ORDER_H
#define QUORVEL_SOLVER_MULTILEVEL_ORDER_H

#include <cstdint>
#include <random>
#include <vector>

#include "bounds.h"
#include "stop.h"

namespace quorvel {
namespace detail {

// One coarsening: coarse[v] is the coarse vertex of v (0..graph.k-1), the
// coarse graph's arcs the sums of the arcs between members of different
// coarse vertices. With an order (a permutation of g's vertices), only
// vertices side by side in it are paired, and coarse vertices are numbered
// in the order of their members.
struct Coarsening {
  PartGraph graph;
  std::vector<int32_t> coarse;
};
Coarsening Coarsen(const PartGraph &g, const Neighbours &n, const std::vector<int32_t> *order,
                   std::mt19937_64 &random);

// The multilevel order of the part: from `start` (a permutation of its
// vertices) when given, whose width it never exceeds, else from random
// matchings and a greedy order of the smallest level. On a stop the order
// reached so far, expanded, is returned: always an order of the part.
std::vector<int32_t> MultilevelOrder(const PartGraph &g, const std::vector<int32_t> *start,
                                     std::mt19937_64 &random, const StopCheck &stop);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_MULTILEVEL_ORDER_H
