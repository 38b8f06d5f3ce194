// SPDX-License-Identifier: GPL-3.0-or-later
// Lower bounds on a part's width from its dense cores. Internal to the
// library.
//
// A subgraph's width is at most the part's: an order of the part, kept to
// the subgraph's vertices, crosses each of its gaps with the subgraph's
// arcs that cross the part's gap just after the earlier of the two
// vertices, and with no others. So any bound of any subgraph holds for
// the part. The subgraphs tried are the part's cores (the vertices left
// after taking away those of fewer than d neighbours, again and again, for
// d = 2, 3, 4, 6, 9, ... and the deepest d) and each core's connected
// pieces, the largest four: where leaves, chains and thin communities hold
// the part's own bounds down (the flow's demands to a vertex of one arc
// all cross that arc), a clique or a mesh inside gets its own. Each piece
// gets the cuts' bound (LowerBound, which holds for any graph) and, within
// a budget of work, the flow bound (strongly connected pieces only).
//
//   CoreLimits limits;
//   limits.work = 1e9;
//   CoreBoundResult r = CoreBound(g, limits);  // r.bound, r.by_flow
#ifndef QUORVEL_SOLVER_CORE_BOUND_H
#define QUORVEL_SOLVER_CORE_BOUND_H

#include <cstdint>
#include <vector>

#include "bounds.h"
#include "stop.h"

namespace quorvel {
namespace detail {

struct CoreLimits {
  int threads = 1;                  // the flows' routings
  const StopCheck *stop = nullptr;  // between pieces and in the routings
  // The flows' work in all, in the steps that FlowBoundWork counts for a
  // first routing and k (m + 2 k log2 k) for a round: the deepest core's
  // largest piece first, each piece at most half of what is left (its
  // first routing whole, or no flow for it). 0: the cuts' bounds alone.
  double work = 0;
};

struct CoreBoundResult {
  int64_t bound = 0;     // proved for the part
  bool by_flow = false;  // the bound is a piece's flow bound (else its cuts')
  int32_t vertices = 0;  // of the piece that gave it
};

// The largest bound over the pieces of the part's cores that are not the
// whole part (whose own bounds are the caller's). Deterministic: the same
// part, limits and threads give the same bound.
CoreBoundResult CoreBound(const PartGraph &g, const CoreLimits &limits);

// The part without its hanging trees: the vertices of core number 2 or
// more (see CoreNumbers), every arc between them. The part itself where
// that is all of it; empty where nothing is left (a tree).
PartGraph TwoCore(const PartGraph &g);

// The subgraph of g on the vertices `inside` (ascending), numbered in that
// order: every arc of g between two of them, with its weight.
PartGraph InducedPart(const PartGraph &g, const std::vector<int32_t> &inside);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_CORE_BOUND_H
