// SPDX-License-Identifier: GPL-3.0-or-later
// The least cut of a vertex set of every size, exactly, for a part whose
// edges are all covered by a few of its vertices. Internal to the solver
// library.
//
//   std::vector<int32_t> cover = SmallCover(g, kCoverLargest);
//   std::vector<int64_t> least = LeastCuts(g, cover, threads);
//   int64_t bound = *std::max_element(least.begin(), least.end());
//
// Every order has a prefix of each size s, so its width is at least the
// least cut of any set of s vertices, for every s: the largest of these
// least cuts is a lower bound on the part's width.
//
// Where the vertices outside a cover C have no arcs among themselves, the
// cut of a set S splits by T = S n C: the arcs from T to C - T, and for
// each vertex v outside C either its arcs to C - T (v in S) or the arcs
// from T to v (v not in S), as no arc joins two outside vertices. For one
// T the best S of s vertices takes the s - |T| outside vertices whose
// first cost less the second is least. Outside vertices with the same
// arcs to and from C share that difference and are counted as one class.
// So the least cuts of every size come from one pass over the 2^|C|
// subsets of C, in Gray-code order (one vertex in or out per step).
#ifndef QUORVEL_SOLVER_COVER_BOUND_H
#define QUORVEL_SOLVER_COVER_BOUND_H

#include <cstdint>
#include <vector>

#include "bounds.h"
#include "stop.h"

namespace quorvel {
namespace detail {

// The largest cover CoverBound enumerates the subsets of.
constexpr int32_t kCoverLargest = 26;

// A set of at most `largest` vertices that every arc has an end in (the
// smallest a bounded branching finds), or empty where none is found: a
// matching of more than `largest` arcs shows there is none; a search past
// its node budget gives up. Ascending vertex numbers.
std::vector<int32_t> SmallCover(const PartGraph &g, int32_t largest);

// least[s], s = 0..k: the least cut of any set of s of the part's
// vertices, exactly, given a cover (every arc has an end in it) of at most
// 30 vertices. std::invalid_argument where cover is not one. On up to
// `threads` threads; empty where stop (if given) says so before the end.
std::vector<int64_t> LeastCuts(const PartGraph &g, const std::vector<int32_t> &cover,
                               int threads, const StopCheck *stop = nullptr);

// The steps LeastCuts takes for this cover, roughly: 2^|C| times the
// outside vertices and their classes.
double LeastCutsWork(const PartGraph &g, const std::vector<int32_t> &cover);

// The largest of LeastCuts where the part has a cover of at most
// `largest` vertices (no more than kCoverLargest) and LeastCutsWork is at
// most `work`; 0 otherwise (and where stopped).
int64_t CoverBound(const PartGraph &g, int32_t largest, int threads, double work,
                   const StopCheck *stop = nullptr);

// The largest cover CoverWidth takes: its tables hold 17 bytes for each
// of the 2^|C| subsets.
constexpr int32_t kCoverWidthLargest = 22;

// The part's width and an order of it, for a part whose vertices outside
// a cover C have no arcs among themselves, by a programme over the
// subsets of C.
//
// Why it is exact. The cut of a prefix with T of the cover and A of the
// outside vertices is base(T) + the sum over A of delta_v(T), where
// delta_v(T) = the weight from v to C - T less that from T to v; delta_v
// never grows as T does. Take any order of least width and one outside
// vertex v, the rest kept in place: put in after the prefix P of the
// rest, v adds delta_v(T(P)) to every prefix from P on. Where delta_v is
// 0 or less at the prefix P' before P, putting v in after P' instead
// makes no cut larger than one the order had (the one new cut, P' with
// v, is at most P''s own); where delta_v is above 0 at the prefix P"
// after P, putting v in after P" does the same (the one new cut, P"
// without v, is below P" with v). So v can sit right before or
// right after the cover vertex x at which delta_v first reaches 0 (at
// the start where it is 0 with nothing placed), every vertex alike.
// Between two cover vertices those after the first (cuts falling) go
// before those before the second (cuts rising), so the width of such an
// order is the largest, over its steps, of two cuts: just before x (the vertices placed so far, those put before x)
// and just after it. Both depend on the set T before x, on x and on how
// many of each class reaching 0 at x go before it, and on nothing else:
// so the least width over orders of the cover ending in T is the least
// over x in T of the larger of that of T - x and the step's cost.
//
// done is false where stop (if given) says so, or where one step would
// have more than 4,096 ways to split its classes (a weighted part).
// std::invalid_argument past kCoverWidthLargest or where cover is not one.
struct CoverWidthResult {
  bool done = false;
  int64_t width = 0;
  std::vector<int32_t> order;  // of the part's vertices, of that width
};
CoverWidthResult CoverWidth(const PartGraph &g, const std::vector<int32_t> &cover,
                            const StopCheck *stop = nullptr);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_COVER_BOUND_H
