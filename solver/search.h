// SPDX-License-Identifier: GPL-3.0-or-later
// Bounds and the exact search for one strongly connected part of any size:
// the solver's work beyond the table of 2^k vertex sets. Internal to the
// library; the engine (cutwidth_dp.cpp) chooses between the table and this.
//
//   PartGraph g = MakePartGraph(k, arcs);          // merged, weighted CSR
//   int64_t lower = LowerBound(g);
//   std::vector<int32_t> order = HeuristicOrder(g, stop, budget, lower);
//   SearchResult r = SearchPart(g, lower, PartOrderWidth(g, order), order, limits);
//
// The width of an order is the largest cut over its gaps, the cut of a
// prefix set S being the weight of the edges from S to the rest.
#ifndef QUORVEL_DP_SEARCH_H
#define QUORVEL_DP_SEARCH_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace quorvel {
namespace detail {

class OrderBoard;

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

// When to stop: a deadline and up to two flags (the caller's cancel, and
// the engine's own, e.g. after a failure elsewhere). Cheap enough to call
// every few thousand steps.
struct StopCheck {
  std::chrono::steady_clock::time_point deadline =
      std::chrono::steady_clock::time_point::max();
  const std::atomic<bool> *cancel = nullptr;
  const std::atomic<bool> *abort = nullptr;
  bool Stopped() const {
    if (cancel && cancel->load(std::memory_order_relaxed)) return true;
    if (abort && abort->load(std::memory_order_relaxed)) return true;
    return deadline != std::chrono::steady_clock::time_point::max() &&
           std::chrono::steady_clock::now() >= deadline;
  }
};

// Both directions merged: for each vertex, its neighbours in ascending
// order with the weight between them, edges both ways added (what moving
// one past the other changes).
struct Neighbours {
  std::vector<int32_t> start, to;
  std::vector<int64_t> weight;
};
Neighbours MakeNeighbours(const PartGraph &g);

// The width of an order of the part's k vertices (a permutation of 0..k-1).
int64_t PartOrderWidth(const PartGraph &g, const std::vector<int32_t> &order);

// A proved lower bound on the part's width: the smallest cut of a first
// (and of a last) set of t vertices over small t, from exact pairs and a
// degree relaxation. At least 1 for a strongly connected part of k >= 2.
// Linear-ish: O(m + k log k) per t tried.
int64_t LowerBound(const PartGraph &g);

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

struct SearchLimits {
  const StopCheck *stop = nullptr;  // none: never stops early
  // Bytes the memo of ruled-out sets and the search's stack may take; 0: a
  // default of 256 MiB. The memo is a cache: full, it replaces entries.
  int64_t memory_bytes = 0;
  int threads = 1;          // threads inside this one search (>= 1)
  bool greedy_steps = true; // rule (a); off only in tests and benchmarks
  uint64_t node_budget = 0; // give up after this many nodes; 0: none
  // The search is run on the graph or on its reverse (the order read from
  // its end), whichever the quick rounds find cheaper; without them, on
  // the graph. Tests set this to search only the reverse.
  bool reversed_only = false;
  // Quick rounds first, from the lower bound up, each with a small node
  // budget, on both sides: they raise the proved lower bound cheaply and
  // choose the side. Off only in tests, so that the rounds from the upper
  // bound down do all the work.
  bool quick_rounds = true;
  // Sleep sets in the rounds from the upper bound down: a set reached
  // from two siblings is tried once. Off only in tests and benchmarks.
  bool sleep_sets = true;
  // Thread 0 breaks ties between children of equal increase by vertex
  // number, the others at random; with a seed other than 0, thread 0 too
  // (tests: another tree order on one thread).
  uint64_t tie_seed = 0;
  // Called from the thread that called SearchPart, never two at once, when
  // the bound being proved changes: best = width of the best order so far,
  // proving = the W being tried (-1 at the end). May throw: the search
  // stops and the exception reaches SearchPart's caller.
  std::function<void(int64_t best, int64_t proving)> progress;
  // The order search's board, beside the search (none: no such search).
  // An order it holds that is narrower than the round's W ends the round:
  // the search goes on below it.
  const OrderBoard *board = nullptr;
};

struct SearchResult {
  int64_t width = 0;           // of order, always a complete order
  std::vector<int32_t> order;
  bool proven = false;         // width is the part's width
  int64_t lower_bound = 0;     // proved; == width when proven
  bool gave_up = false;        // node budget or memory, not the stop
  uint64_t nodes = 0;          // search nodes visited, all threads
  int64_t memo_bytes = 0;      // the most the memo took
  int threads = 1;             // threads that ran
  bool reversed = false;       // the reversed graph was searched
  bool board_order = false;    // order is the one taken from limits.board
};

// Depth-first branch and bound over prefix sets S with cut(S) <= W: quick
// rounds from lower up (small node budgets) raise the lower bound, then W
// runs from upper - 1 down: each success gives a better order, the first
// failure proves the width. upper_order must have width upper. Returns
// early (proven = false) when stopped, out of nodes or out of memory, with
// the best order found and the best lower bound proved.
SearchResult SearchPart(const PartGraph &g, int64_t lower, int64_t upper,
                        std::vector<int32_t> upper_order,
                        const SearchLimits &limits);

enum class PartMethod { kTable, kSearch };

// Which exact method to try first for a part, from its size, its density,
// the gap between its bounds, the threads and the memory (bytes, 0: no
// limit known). The table needs 2^k bytes (two or four bytes a set for
// widths from 255 on); the engine falls back to the search if the table
// cannot be had.
PartMethod ChooseMethod(const PartGraph &g, int64_t lower, int64_t upper,
                        int threads, int64_t memory);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_DP_SEARCH_H
