// SPDX-License-Identifier: GPL-3.0-or-later
// The exact work on one part by a table over all 2^k of its vertex sets,
// on several threads. Internal to the solver library.
#ifndef QUORVEL_SOLVER_TABLE_H
#define QUORVEL_SOLVER_TABLE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "bounds.h"
#include "stop.h"

namespace quorvel {
namespace detail {

// Parts up to this size, with weights below 2^31 in all (so that cuts fit
// in the block code's 32 bits), may have a table.
constexpr int kTableLargest = 60;
bool TablePossible(const PartGraph &g);

// The one rule for the table's element: the bytes of the smallest unsigned
// type that holds the cap (the heuristic width + 1); 0 when none does. A
// table takes that many bytes for each of its 2^k sets.
int TableElementBytes(int64_t cap);

enum class TableOutcome { kSolved, kStopped, kNoMemory };

// Solves a part that TablePossible allows by its table, capped at upper + 1
// (TableElementBytes(upper + 1) must not be 0). On kSolved, width is the
// part's width and order, unless it is left empty (no better than upper:
// keep the order of that width), holds its vertices in an order of that
// width. threads becomes the number of threads used; tick, if set, is told
// the fraction done, in order, never by two threads at once. kNoMemory:
// the system refused the table's memory.
TableOutcome SolveByTable(const PartGraph &g, int64_t upper, int &threads,
                          const StopCheck &stop, const std::function<void(double)> &tick,
                          int64_t &width, std::vector<int32_t> &order);

// Switches for the tests, for code that would otherwise only run past a
// threshold. The table's chunks hold at least 2^chunk_sets sets (0: the
// default, 14); smaller chunks let small parts be shared among threads.
extern std::atomic<int> chunk_sets_for_tests;
// Non-zero: the block code's portable copy even where AVX2 is there (as
// QUORVEL_DP_PORTABLE=1 in the environment does).
extern std::atomic<int> portable_for_tests;

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_TABLE_H
