// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's choice of an exact method for a part (engine.cpp), apart
// for its tests. Internal to the solver library.
#ifndef QUORVEL_SOLVER_ENGINE_H
#define QUORVEL_SOLVER_ENGINE_H

#include <atomic>
#include <cstdint>

#include "bounds.h"

namespace quorvel {
namespace detail {

enum class PartMethod { kTable, kSearch };

// Which exact method to try first for a part, from its size, its density,
// the gap between its bounds, the threads and the memory (bytes, 0: no
// limit known). The table needs 2^k bytes (two or four bytes a set for
// widths from 255 on); the engine falls back to the search if the table
// cannot be had.
PartMethod ChooseMethod(const PartGraph &g, int64_t lower, int64_t upper,
                        int threads, int64_t memory);

// Tests only: one method's bounds made kFaultyExcess larger than they are
// (the flow bound, the table's width, or the bound the search proves
// without a proof of the width), so that a bound above an order's width
// can be had on purpose.
enum class FaultyBound { kNone, kFlow, kTable, kSearch };
extern std::atomic<FaultyBound> faulty_bound_for_tests;
constexpr int64_t kFaultyExcess = 1000;

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_ENGINE_H
