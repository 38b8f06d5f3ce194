// SPDX-License-Identifier: GPL-3.0-or-later
// Twins: vertices with the same arcs to and from every other vertex (and,
// between two that are joined, the same weight both ways). Internal to the
// solver library.
//
// Exchanging two twins maps the part onto itself, every cut kept: so from
// a prefix set that holds the first j twins of a class (by vertex number),
// an order within W goes on, if any does, with the twins of the class in
// the order of their numbers. The search tries only the next one of each
// class.
#ifndef QUORVEL_SOLVER_TWINS_H
#define QUORVEL_SOLVER_TWINS_H

#include <cstdint>
#include <vector>

#include "bounds.h"

namespace quorvel {
namespace detail {

// For each vertex, the twin of the largest number below its own, or -1.
// O(m log m) on a part whose classes are found by their neighbourhoods'
// hashes; a twin is only claimed after its rows are compared.
std::vector<int32_t> TwinBefore(const PartGraph &g);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_TWINS_H
