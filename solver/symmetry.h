// SPDX-License-Identifier: GPL-3.0-or-later
// Automorphisms of a part: permutations of its vertices that map every arc
// onto an arc of the same weight. An automorphism maps a prefix set that
// can be completed within W onto one that can (the image of the order has
// the same cuts), so the search may file a set it rules out under any
// image of it. Internal to the solver library; found with bliss.
#ifndef QUORVEL_SOLVER_SYMMETRY_H
#define QUORVEL_SOLVER_SYMMETRY_H

#include <cstdint>
#include <vector>

#include "bounds.h"

namespace quorvel {
namespace detail {

// Up to most automorphisms of g other than the identity, each as the image
// of every vertex: the group the generators bliss finds make, element by
// element, stopping at most. Each is checked against the arcs before it
// is returned; none where g has more than max_arcs arcs (the search is
// not worth the finding there, and bliss cannot be stopped: on WormNet's
// part, 2,274 vertices and 156,656 arcs with some 1,800 generators, it
// took more than a minute, past any time limit). A part whose group is
// larger than most + 1 gets a part of it, which the search uses the same
// way.
constexpr int64_t kSymmetryArcs = int64_t{1} << 16;
std::vector<std::vector<int32_t>> PartSymmetries(const PartGraph &g, int most,
                                                 int64_t max_arcs = kSymmetryArcs);

// Whether p maps every arc of g onto an arc of the same weight (p a
// permutation of g's vertices).
bool IsAutomorphism(const PartGraph &g, const std::vector<int32_t> &p);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_SYMMETRY_H
