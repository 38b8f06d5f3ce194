// SPDX-License-Identifier: GPL-3.0-or-later
// Switches inside the DP library that its tests turn, for code that would
// otherwise only run past a threshold. Internal to the library.
#ifndef QUORVEL_DP_ENGINE_H
#define QUORVEL_DP_ENGINE_H

#include <atomic>

namespace quorvel {
namespace detail {

// The table's chunks hold at least 2^chunk_sets sets (0: the default, 14);
// smaller chunks let small parts be shared among threads.
extern std::atomic<int> chunk_sets_for_tests;
// Non-zero: the block code's portable copy even where AVX2 is there (as
// QUORVEL_DP_PORTABLE=1 in the environment does).
extern std::atomic<int> portable_for_tests;
// Set: a solve without Options::memory probes these files
// (memory_budget.h) for its default, in place of the system's own.
struct MemoryFiles;
extern std::atomic<const MemoryFiles *> memory_files_for_tests;

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_DP_ENGINE_H
