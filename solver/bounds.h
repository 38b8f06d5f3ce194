// SPDX-License-Identifier: GPL-3.0-or-later
// One strongly connected part as the exact methods see it, and its bounds:
// a proved lower bound and a good order, both near-linear in the part's
// size. Internal to the solver library.
//
//   PartGraph g = MakePartGraph(k, arcs);          // merged, weighted CSR
//   int64_t lower = LowerBound(g);
//   std::vector<int32_t> order = HeuristicOrder(g, stop, budget, lower);
//   int64_t upper = PartOrderWidth(g, order);     // order_width.h
//
// The width of an order is the largest cut over its gaps, the cut of a
// prefix set S being the weight of the edges from S to the rest.
#ifndef QUORVEL_SOLVER_BOUNDS_H
#define QUORVEL_SOLVER_BOUNDS_H

#include <cstdint>
#include <vector>

#include "stop.h"

namespace quorvel {
namespace detail {

// One part, vertices 0..k-1, in both directions as compressed rows: the
// out-edges of u are out_to[out_start[u] .. out_start[u+1]), with their
// weights. No self-loops, no zero weights, each ordered pair at most once.
struct PartGraph {
  int32_t k = 0;
  std::vector<int32_t> out_start, out_to;
  std::vector<int64_t> out_weight;
  std::vector<int32_t> in_start, in_from;
  std::vector<int64_t> in_weight;
  int64_t total_weight = 0;  // every edge's weight, summed: no cut exceeds it
  int64_t edges() const { return static_cast<int64_t>(out_to.size()); }
};

struct PartArc {
  int32_t from = 0, to = 0;
  int64_t weight = 1;  // >= 0
};

// Builds a part from arcs between 0..k-1: self-loops and zero weights left
// out, parallel arcs merged into one weight. The total weight must fit in
// 63 bits (the engine checks the graph's).
PartGraph MakePartGraph(int32_t k, std::vector<PartArc> arcs);

// Both directions merged: for each vertex, its neighbours in ascending
// order with the weight between them, edges both ways added (what moving
// one past the other changes).
struct Neighbours {
  std::vector<int32_t> start, to;
  std::vector<int64_t> weight;
};
Neighbours MakeNeighbours(const PartGraph &g);

// Each vertex's core number: the largest d such that it lies in a subgraph
// where every vertex has d neighbours or more (n: MakeNeighbours of the
// part's k vertices).
std::vector<int32_t> CoreNumbers(const Neighbours &n, int32_t k);

// A proved lower bound on the part's width: the smallest cut of a first
// (and of a last) set of t vertices over small t, from exact pairs and a
// degree relaxation, and over every t with each pair's arcs counted once
// (exact for tournaments). At least 1 for a strongly connected part of
// k >= 2. Linear-ish: O(m + k log k) per t tried.
int64_t LowerBound(const PartGraph &g);

// The part of LowerBound around single vertices (bounds.cpp has its
// argument): a two-way star of 2d leaves gets d.
int64_t VertexBound(const PartGraph &g);

// The time HeuristicOrder is worth for a part of this size: small for small
// parts, growing with the edges, under a second.
double HeuristicBudget(const PartGraph &g);

// A good order of all k vertices (in order_search.cpp): greedy orders (smallest cut increase
// first, several starts and tie rules) improved by moving single vertices
// to lower the largest cut or the number of gaps at it. Stops as soon as
// it reaches `target` (a proved lower bound: nothing better exists), when
// budget_seconds are spent, or when stop says so; always returns a complete
// order (at least one greedy pass, O((k + m) log k)).
std::vector<int32_t> HeuristicOrder(const PartGraph &g, const StopCheck &stop,
                                    double budget_seconds, int64_t target = 0);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_BOUNDS_H
