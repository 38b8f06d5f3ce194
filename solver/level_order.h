// SPDX-License-Identifier: GPL-3.0-or-later
// Orders by levels: breadth-first levels from a start set, each level in
// the order of its neighbours in the level before (as Cuthill-McKee), the
// start set being one end of the part's spectral order (the Laplacian's
// second eigenvector, both directions merged). On a mesh the vertices of
// least value are a whole short side, and the levels from it its rows:
// the sweep row by row of the mesh's least width. Internal to the library.
#ifndef QUORVEL_SOLVER_LEVEL_ORDER_H
#define QUORVEL_SOLVER_LEVEL_ORDER_H

#include <cstdint>
#include <vector>

#include "bounds.h"

namespace quorvel {
namespace detail {

// The levels from `start` (its vertices first, in the order given; each
// later level by its vertices' first neighbour in the level before, ties
// by `key`, then by number). Vertices the levels do not reach follow, from
// the one of least key on.
std::vector<int32_t> LevelOrder(const Neighbours &n, const std::vector<int32_t> &start,
                                const std::vector<double> &key);

// The narrowest of the level orders from either end of the spectral order
// (start sets: the vertices within 0, 1e-5 and 1e-3 of the range from the
// end, each set as a path by its own levels), the spectral order itself,
// and a Cuthill-McKee order from a pseudo-peripheral vertex, each forwards
// and reversed; where the second eigenvalue of the Laplacian is double (a
// square mesh), the same from the vectors of its plane that are flat on
// the most edges too. Always a permutation of 0..k-1.
std::vector<int32_t> BestLevelOrder(const PartGraph &g, const Neighbours &n);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_LEVEL_ORDER_H
