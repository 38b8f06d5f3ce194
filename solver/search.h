// SPDX-License-Identifier: GPL-3.0-or-later
// The exact search for one strongly connected part of any size: the
// solver's work beyond the table of 2^k vertex sets. Internal to the
// library; the engine (engine.cpp) chooses between the table and this.
//
//   SearchResult r = SearchPart(g, lower, PartOrderWidth(g, order), order, limits);
//
// with the part and its bounds of bounds.h, which this header includes.
#ifndef QUORVEL_SOLVER_SEARCH_H
#define QUORVEL_SOLVER_SEARCH_H

#include <cstdint>
#include <functional>
#include <vector>

#include "bounds.h"
#include "memory_budget.h"
#include "order_width.h"
#include "stop.h"

namespace quorvel {
namespace detail {

class OrderBoard;

// The most vertices of a part whose automorphisms the search uses: a
// lookup builds the image of its set, which on larger parts would cost more
// than the scan of the set's words each node makes.
constexpr int32_t kSymmetricPartSize = 4096;
// The most automorphisms (the identity's aside) it uses: every vertex
// added updates a hash for each.
constexpr int kMostSymmetries = 15;

struct SearchLimits {
  const StopCheck *stop = nullptr;  // none: never stops early
  // Bytes the memo of ruled-out sets and the search's stack may take; 0: a
  // default of 256 MiB. The memo is a cache: full, it replaces entries.
  int64_t memory_bytes = 0;
  // Where set (a solve at its default memory), asked before each growth of
  // the memo: see MemoryWatch.
  const MemoryWatch *watch = nullptr;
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
  // Chains taken out before the search, twins tried in one order, hubs
  // added with their pendants (chains.h, twins.h, search_worker.h). Off
  // only in tests and benchmarks: the search on the part as it is.
  bool reductions = true;
  // Sets filed in the memo under the least of their images by the part's
  // automorphisms (symmetry.h), on parts of up to symmetric_part_size
  // vertices. Off only in tests and benchmarks.
  bool symmetries = true;
  int32_t symmetric_part_size = kSymmetricPartSize;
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

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_SEARCH_H
