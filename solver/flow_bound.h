// SPDX-License-Identifier: GPL-3.0-or-later
// A lower bound on a part's width from a multicommodity flow. Internal to
// the library.
//
// Route one unit from every vertex to every other along directed paths of
// the part, and let C be the largest load of an arc over its weight. A set
// S of i vertices then sends i (k - i) units to the rest, each across some
// arc leaving S, and those arcs carry at most C times their weight: the
// cut of S is at least i (k - i) / C. Every order has a gap whose first
// set holds floor(k / 2) vertices, so its width is at least
// floor(k / 2) ceil(k / 2) / C. The routing starts as an even split over
// the shortest paths (edge betweenness, one breadth-first search a
// source), then is improved by rerouting over paths that avoid the loaded
// arcs (a conditional gradient step on a smoothed largest load, with the
// step chosen to lower the largest load), for as many rounds as allowed.
//
//   FlowBoundLimits limits;
//   limits.threads = 4;
//   limits.rounds = 50;
//   FlowBoundResult r = MulticommodityFlowBound(g, limits);  // r.bound
#ifndef QUORVEL_SOLVER_FLOW_BOUND_H
#define QUORVEL_SOLVER_FLOW_BOUND_H

#include <chrono>
#include <cstdint>
#include <vector>

#include "bounds.h"
#include "stop.h"

namespace quorvel {
namespace detail {

struct FlowBoundLimits {
  int threads = 1;            // over the sources
  int rounds = 0;             // rerouting rounds after the first routing; -1: until stopped
  const StopCheck *stop = nullptr;  // stops the rounds; stopped in the first routing: no bound
  // The rounds stop here too (the first routing is always finished unless stop says so).
  std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max();
  // A weight for each vertex, whole numbers from 0 to 10^6, two or more
  // not 0 (empty: 1 each): the demand from u to v is then weight[u]
  // weight[v] (see WeightedFlowBoundOf), and a vertex of weight 0 is no
  // source (a sample of sources of weight 1 costs the routing of those
  // alone). Weights of another size or range: no bound.
  std::vector<double> weights;
};

struct FlowBoundResult {
  int64_t bound = 0;        // proved: the width is at least this
  double congestion = 0;    // C of the best routing, 0 when none was finished
  int rounds = 0;           // rerouting rounds run
};

// The bound for a strongly connected part (0 for k < 2, or when some
// vertex cannot reach another, or when stopped in the first routing).
// O(k m) for the first routing, O(k m log k) a round.
FlowBoundResult MulticommodityFlowBound(const PartGraph &g, const FlowBoundLimits &limits);

// The weighted bound with weights tuned to the part, from limits.weights
// (required): a routing under the weights (for limits.rounds rounds), then
// each vertex's weight moved towards the vertices whose routes cost little
// under the routing's arc lengths (a vertex whose demand the loaded arcs
// carry gets less of it); `passes` times in all, the later ones up to 30
// rounds; then a last routing under the weights reached, for
// limits.rounds rounds. The passes are counted, not timed: limits.until
// stops them all where it falls (a share of the time for each pass would
// give a loaded machine other weights, and another bound, than an idle
// one). Each routing proves a bound for its own weights: the result is the
// largest of them (congestion: the last routing's). No bound where
// MulticommodityFlowBound would give none for limits.weights.
FlowBoundResult TunedFlowBound(const PartGraph &g, const FlowBoundLimits &limits, int passes);

// floor(k / 2) ceil(k / 2) / congestion, rounded up: what a routing of at
// most that congestion proves (the rounding of the loads computed is the
// caller's: LoadError).
int64_t FlowBoundOf(int32_t k, double congestion);

// What a routing of that congestion proves for demands weight[u] weight[v]:
// with W the weights' sum and w the largest, every order has a gap whose
// first set weighs W / 2 give or take w / 2, so (W^2 - w^2) / 4 of demand
// crosses it, over arcs that carry at most congestion times their weight.
int64_t WeightedFlowBoundOf(const std::vector<double> &weights, double congestion);

// Weights that suit sparse directed parts: a vertex's in-arcs times its
// out-arcs to the power `exponent`, rounded (at least 1, at most 10^6). A
// vertex with one arc in and one out forces all its demand through them,
// which the uniform demands pay for with a large load on one arc; hubs,
// which the paths pass anyway, get the demand instead.
std::vector<double> InOutWeights(const PartGraph &g, double exponent);

// How far below its own the largest load of a routing computed here may
// lie, over it, after `rounds` rounds (flow_bound.cpp has the argument): a
// routing of computed congestion C proves the bound of C / (1 - error).
double LoadError(const PartGraph &g, int rounds);

// The work of the first routing, in arc visits: k (k + m).
double FlowBoundWork(const PartGraph &g);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_FLOW_BOUND_H
