// SPDX-License-Identifier: GPL-3.0-or-later
// The gap counts of an arrangement, for the companion programs: Quorvel-draw
// checks and draws a report with them, Quorvel-dp counts its report's gaps.
// Quorvel itself counts no gaps, so Halvestrin.o does not hold this.
#ifndef QUORVEL_GAPS_H
#define QUORVEL_GAPS_H

#include <cstdint>
#include <vector>

#include "quorvel_io.h"

// The count at every gap g = 0..n-2 (none for n < 2) of the arrangement
// that puts vertex v at position[v]: the edges from a position at or before
// g to one after it, each edge in its own direction. Edge i counts
// weights[i] when weights are given (one per edge), else 1. position must
// be a permutation of 0..n-1 and every endpoint lie in 0..n-1.
std::vector<int64_t> GapCounts(int32_t n, const std::vector<Edge> &edges,
                               const std::vector<int32_t> &position,
                               const std::vector<int64_t> &weights = {});

#endif  // QUORVEL_GAPS_H
