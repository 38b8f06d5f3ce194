// SPDX-License-Identifier: GPL-3.0-or-later
// The smallest directed cutwidth of a graph, exactly where it can be
// proved: the solver of Quorvel-dp, as a library.
//
// An arrangement puts the n vertices on positions 0..n-1. An edge counts at
// gap g (between positions g and g+1) when its from-vertex stands at a
// position no greater than g and its to-vertex at one greater than g; an
// edge of weight w counts w times (weights are multiplicities). The width
// of an arrangement is the largest count over its gaps.
//
//   quorvel::Result r = quorvel::SolveCutwidth(n, edges);
//   // r.width, r.order (the vertex at each position), r.proven
//
// The graph is split into strongly connected parts: placed so that every
// edge between two parts points backward, they do not interact, and the
// width is the largest part's. A part that is a tree with every edge both
// ways at one weight is solved at once, at any size, as a tree (kTree);
// forcing the table or the search (Options::choice) forces them on trees
// too. Every other part gets bounds first (a heuristic
// order and a lower bound); a part whose order already meets the graph's
// lower bound needs nothing more. The others are solved exactly, by a table
// over their 2^k vertex sets or by a search over the sets that can begin an
// order, whichever suits the part, on every core.
//
// A solve stopped by the time limit, the cancel flag or memory it could not
// get throws nothing: it returns a complete order with proven = false,
// width the width of that order and lower_bound the best bound proved.
//
// Standard headers, quorvel/edge.h (Edge, the one edge type) and
// quorvel/export.h (QUORVEL_API, what the shared library exports) only,
// every name in namespace quorvel.
#ifndef QUORVEL_CUTWIDTH_DP_H
#define QUORVEL_CUTWIDTH_DP_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "quorvel/edge.h"

#include "quorvel/export.h"

namespace quorvel {

// How a part's answer was found.
enum class Method {
  kSingle,  // one vertex: width 0
  kBounds,  // the heuristic order met the graph's lower bound
  kTable,   // the table over all vertex sets
  kSearch,  // the search over prefix sets
  kTree,    // a tree with every edge both ways at one weight, solved as a tree
};
// "single vertex", "bounds", "table", "search", "tree"
QUORVEL_API const char *MethodName(Method method);

// What proved a part's lower bound, and what found its order.
enum class Source {
  kCuts,         // bound: the least cuts of first and last sets and around each vertex
                 //   (of the part or of a dense core of it), and of sets of every size
                 //   where a few vertices cover every arc
  kFlow,         // bound: a multicommodity flow through the part (or a dense core of it)
  kHeuristic,    // order: the greedy orders improved by single moves
  kOrderSearch,  // order: the order search that runs beside the proof
  kTable,        // both: the table over all vertex sets
  kSearch,       // both: the search over prefix sets (a bound by its refutations)
  kTree,         // both: the method of two-way trees
  kSpectral,     // bound: the second eigenvalue of a Laplacian of the part's cores
  kCover,        // both: the programme over the subsets of a small vertex cover
};
// "cuts", "flow", "heuristic", "order search", "table", "search", "tree",
// "spectral", "cover"
QUORVEL_API const char *SourceName(Source source);

// Which exact method to use: kAuto chooses per part (and falls back to the
// other when the first cannot get its memory or gives up); the others force
// one, for tests and benchmarks.
enum class Choice { kAuto, kTable, kSearch };

// One strongly connected part of two or more vertices.
struct PartResult {
  int32_t vertices = 0;
  int64_t edges = 0;        // inside the part, weights counted
  int64_t lower_bound = 0;  // proved for this part
  int64_t upper_bound = 0;  // the width of its first heuristic order
  int64_t width = 0;        // of the order kept for it
  // width is this part's own smallest width, proved (lower_bound == width).
  bool optimal = false;
  // Nothing better is needed for the graph: optimal, or width no more than
  // the graph's proved lower bound (a part solved only down to that bound
  // is settled, not optimal).
  bool settled = false;
  // Deprecated: the same as settled, kept for programs written before
  // optimal and settled were told apart.
  bool proven = false;
  Method method = Method::kBounds;  // the last that worked on the part
  Source lower_bound_by = Source::kCuts;  // what proved lower_bound
  Source width_by = Source::kHeuristic;   // what found the order of width `width`
  double seconds = 0;       // spent on it, bounds included
};

// Where a solve is: sent as it starts, as a large part's bounds begin and
// its heuristic order is found, while a part is solved exactly (the table
// as it goes, the search at each width it tries) and once as it ends.
struct Progress {
  int32_t part = 0, parts = 0;  // 1-based, of the parts of two or more vertices
  int32_t vertices = 0;         // of this part
  Method method = Method::kTable;  // kBounds while its bounds are found
  // The width of the best order of the part so far (before the first, the
  // weight of its edges, which no order exceeds). In the last report, as
  // the solve ends, the graph's width.
  int64_t best = 0;
  int64_t proving = -1;         // the width being tried, or -1
  double fraction = -1;         // 0..1 of the part's work where known (table), else -1
  double seconds = 0;           // since the solve began
  // Proved: the graph's width is at least this (the larger of the part's
  // own bound and the graph's), so the part's order need go no lower. In
  // the last report, the graph's lower bound. (Last, so that the fields
  // before it stay where programs built before it read them.)
  int64_t lower_bound = 0;
};

struct Options {
  // 0: every core this process may run on, as far as their stacks fit
  // beside the memory below; more: that many, whatever the memory (which
  // they then share)
  int threads = 0;
  double time_limit = 0;   // seconds; 0, INFINITY or 1e9 and more: none
  // Set (e.g. by a signal handler) to stop the solve soon after.
  const std::atomic<bool> *cancel = nullptr;
  // Bytes the tables and the search's memos may take at once; 0: what the
  // system can give when the solve starts, the least of three quarters of
  // MemAvailable (/proc/meminfo), each cgroup's limit less its usage (v2
  // and v1, up to the root) and the address-space limit less what is
  // mapped already. Threads are started only as far as their stacks fit
  // beside it.
  int64_t memory = 0;
  Choice choice = Choice::kAuto;
  bool greedy_steps = true;  // the search's rule of free steps; off only in tests
  // Never called by two threads at once, and only when there is news (a
  // caller that wants a clock repeats the last). May throw: the solve stops
  // and the exception reaches the caller of SolveCutwidth or SolvePlan.
  std::function<void(const Progress &)> progress;
};

// Why a result is not proven.
enum class StopReason {
  kNone,       // proven
  kTimeLimit,  // Options::time_limit ran out
  kCancelled,  // Options::cancel was set
  kMemory,     // a part could get neither its table nor enough memo
};

struct Result {
  int64_t width = 0;            // of order
  std::vector<int32_t> order;   // the vertex at each position 0..n-1
  bool proven = true;           // width is the graph's smallest width
  int64_t lower_bound = 0;      // proved; == width when proven
  // parts of two or more vertices, in their order in `order`; Progress::part
  // counts them from 1 in the same order
  std::vector<PartResult> parts;
  int threads = 1;              // the most threads that ran at once
  StopReason stop_reason = StopReason::kNone;
};

// The graph split into its parts, before any bound or table: what solving
// it would involve, cheaply (linear in n + m).
struct PartPlan {
  int32_t vertices = 0;
  int64_t edges = 0;        // inside the part, weights counted
  // Bytes the table of this part would take at the least (one byte a set),
  // or -1 for a part too large for any table (over 60 vertices).
  int64_t table_bytes = -1;
};
struct Plan {
  int32_t vertices = 0;              // n
  int32_t parts = 0;                 // all parts, single vertices included
  int32_t largest = 0;               // vertices in the largest part
  std::vector<PartPlan> large;       // parts of two or more vertices, in order
  std::shared_ptr<const void> graph; // the graph as the solve needs it
};

// Checks the graph (std::invalid_argument) and splits it.
QUORVEL_API Plan PlanCutwidth(int32_t n, const std::vector<Edge> &edges);
// Solves a planned graph.
QUORVEL_API Result SolvePlan(const Plan &plan, const Options &options = {});
// PlanCutwidth, then SolvePlan.
QUORVEL_API Result SolveCutwidth(int32_t n, const std::vector<Edge> &edges,
                                 const Options &options = {});

// The width of an order (the vertex at each position), weights counted.
// std::invalid_argument when order is not a permutation of 0..n-1 or an
// edge is refused as above.
QUORVEL_API int64_t OrderWidth(int32_t n, const std::vector<Edge> &edges,
                               const std::vector<int32_t> &order);
// The count at every gap g = 0..n-2 of the same order (none for n < 2):
// the weight of the edges from a position at or before g to one after it.
// Refused as OrderWidth.
QUORVEL_API std::vector<int64_t> GapCounts(int32_t n, const std::vector<Edge> &edges,
                                           const std::vector<int32_t> &order);

// The strongly connected parts of a graph, numbered so that every edge
// between two parts runs from a higher-numbered part to a lower-numbered
// one: placing the parts in their order makes every such edge point back.
// Self-loops and edges of weight 0 join nothing.
struct Components {
  std::vector<int32_t> of;       // the part of each vertex
  std::vector<int32_t> start;    // part c is members[start[c] .. start[c+1])
  std::vector<int32_t> members;  // the vertices, part by part, ascending
  int32_t count() const { return static_cast<int32_t>(start.size()) - 1; }
  int32_t size(int32_t c) const {
    return start[static_cast<size_t>(c) + 1] - start[static_cast<size_t>(c)];
  }
};
// In time and memory linear in n + m; edges refused as above.
QUORVEL_API Components StronglyConnectedParts(int32_t n, const std::vector<Edge> &edges);

// The cores this process may run on (its CPU affinity), at least 1.
QUORVEL_API int AvailableCores();

}  // namespace quorvel

#endif  // QUORVEL_CUTWIDTH_DP_H
