// SPDX-License-Identifier: GPL-3.0-or-later
// A lower bound on a part's width from the second eigenvalue of a
// Laplacian, for parts too large for the flow bound's routings. Internal
// to the library.
//
// With a(u, v) = w(u -> v) + w(v -> u), a set S has cut(S) + cut back(S) =
// A(S), the weight of a between S and the rest, and cut(S) - cut back(S)
// = D(S), the sum over S of each vertex's out-weight less its in-weight;
// so cut(S) = (A(S) + D(S)) / 2. Every set of h vertices has A(S) >= l2 h
// (k - h) / k, l2 the second smallest eigenvalue of a's Laplacian, and
// D(S) at least the sum of the h smallest excesses; every order has a gap
// after h vertices, for every h. The same holds on the subgraph of any
// vertex set, whose width is at most the part's (an order of the part
// keeps its cuts or less on it): the bound is the largest over the
// part's cores (the vertices left after taking away those of fewer than
// d neighbours, again and again, for d = 1, 2, 3, 4, 6, 8, ...), whose
// leaves and chains would hold l2 down.
//
// The eigenvalue is found by a Lanczos solver (Spectra) and proved, less
// a margin, by the inertia of L - mu I (a sparse LDL^T factorization:
// exactly one negative pivot, the all-ones vector's, shows every other
// eigenvalue above mu); a core whose factorization would hold more than
// the limits allow is left out.
//
//   SpectralLimits limits;
//   limits.entries = 1 << 24;
//   int64_t bound = SpectralBound(g, limits);
#ifndef QUORVEL_SOLVER_SPECTRAL_BOUND_H
#define QUORVEL_SOLVER_SPECTRAL_BOUND_H

#include <cstdint>

#include "bounds.h"
#include "stop.h"

namespace quorvel {
namespace detail {

struct SpectralLimits {
  int64_t entries = int64_t{1} << 24;  // of a factorization, each core's, at most
  const StopCheck *stop = nullptr;     // between cores and between the solver's steps
};

// 0 for parts of fewer than 3 vertices or where nothing is proved.
int64_t SpectralBound(const PartGraph &g, const SpectralLimits &limits);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_SPECTRAL_BOUND_H
