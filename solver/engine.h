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

// Tests only: added to every flow bound the engine finds (0: none), so
// that a bound above an order's width can be had on purpose.
extern std::atomic<int64_t> flow_bound_excess_for_tests;

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_ENGINE_H
