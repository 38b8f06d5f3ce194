// SPDX-License-Identifier: GPL-3.0-or-later
// The memory a solve takes for its tables and memos when the caller does
// not say: what the system can give without the kernel killing the
// process. Internal to the solver library.
//
//   int64_t bytes = DefaultMemoryBudget();   // at the start of a solve
//
// Physical memory alone is not that: other programs hold part of it, a
// cgroup may allow less, and an address-space limit refuses mappings long
// before memory runs out. The budget is the least of
//   - a share (kAvailableShare) of MemAvailable in /proc/meminfo, the
//     memory the kernel can hand out without swapping, at the start;
//   - each cgroup's room, from the process's own up to the root: v2's
//     memory.max less memory.current, v1's memory.limit_in_bytes less
//     memory.usage_in_bytes;
//   - the address-space limit (RLIMIT_AS) less what is mapped already.
// A budget measured once is not enough where several solves start
// together (a batch under GNU parallel, a process pool): each counts on
// the same free memory. So a solve at its default memory also measures
// the room again before each growth of its memo and before its table
// (MemoryWatch), and stops growing, keeping what it has as a cache, where
// the growth would leave less than a floor: half of the memory that was
// available at its start, an eighth of the address space's room, a
// quarter of the cgroup's. A memory that runs short anyway (another
// program grows) shows as a failed mapping or std::bad_alloc, which the
// table and the search turn into an unproven answer with the best order
// found.
#ifndef QUORVEL_SOLVER_MEMORY_BUDGET_H
#define QUORVEL_SOLVER_MEMORY_BUDGET_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace quorvel {
namespace detail {

// Where the probe reads; tests point it at fixture files.
struct MemoryFiles {
  std::string meminfo = "/proc/meminfo";
  std::string cgroup = "/proc/self/cgroup";     // the process's cgroups
  std::string cgroup_root = "/sys/fs/cgroup";  // v2 there or in unified/, v1 in CONTROLLERS/
  std::string statm = "/proc/self/statm";       // pages mapped, first field
  int64_t address_limit = -1;                   // bytes; -1: getrlimit(RLIMIT_AS)
};

// What each source leaves, in bytes; INT64_MAX where it sets no limit.
struct MemoryRoom {
  int64_t available = INT64_MAX;      // MemAvailable (MemTotal's physical memory without it)
  int64_t cgroup = INT64_MAX;         // the least limit less usage over the cgroups
  int64_t address_space = INT64_MAX;  // the address-space limit less what is mapped
};

MemoryRoom ProbeMemoryRoom(const MemoryFiles &files = {});

// The share of MemAvailable a solve takes: the rest is for the process's
// other memory (threads, orders, bounds) and for others' growth.
// Below half, so that a solve alone leaves at least half of what was
// available to others.
constexpr double kAvailableShare = 0.45;

// The least of the share of available and the other rooms, at least 0.
int64_t MemoryBudget(const MemoryRoom &room);

// MemoryBudget(ProbeMemoryRoom(files)).
int64_t DefaultMemoryBudget(const MemoryFiles &files = {});

// Set: a solve without Options::memory probes these files for its default,
// in place of the system's own (tests).
extern std::atomic<const MemoryFiles *> memory_files_for_tests;

// The least room each source must keep after a growth, from the room at
// a solve's start (INT64_MAX's sources set none): half of what was
// available, a quarter of the cgroup's room and an eighth of the address
// space's, each at least kLeastFloor.
constexpr int64_t kLeastFloor = int64_t{64} << 20;
MemoryRoom GrowthFloor(const MemoryRoom &start);

// The room measured again at each growth of a solve's memory.
// Allows(bytes) probes the files anew (a few small reads: it is asked once
// a growth, and growths double). Safe to ask from several threads.
class MemoryWatch {
 public:
  explicit MemoryWatch(const MemoryFiles &files);
  // Whether bytes more leave every source at or above its floor.
  bool Allows(int64_t bytes) const;
  const MemoryRoom &floor() const { return floor_; }

 private:
  MemoryFiles files_;
  MemoryRoom floor_;
};

// Address space a thread adds: its stack, and the malloc arena glibc gives
// each new thread (64 MiB reserved on 64-bit systems).
int64_t ThreadBytes();

// The bytes one solve may take at once, for its tables and memos, and how
// many threads fit beside them.
class SolveMemory {
 public:
  // bytes 0: DefaultMemoryBudget (of memory_files_for_tests where set),
  // with a watch on the same files; a budget given has none (the caller
  // chose it).
  // thread_cost: what each thread beyond the calling one takes beside the
  // tables and memos.
  SolveMemory(int64_t bytes, int64_t thread_cost);
  int64_t bytes() const { return bytes_; }
  // How many threads (up to wanted, at least 1) fit when each takes need
  // bytes.
  int Fit(int wanted, int64_t need) const;
  // Threads for one piece of work alone: need once, every thread's cost
  // beside it.
  int FitAlone(int wanted, int64_t need) const;
  // The default budget's watch; null for a budget given.
  const MemoryWatch *watch() const { return watch_.get(); }

 private:
  int64_t bytes_, thread_cost_;
  std::unique_ptr<MemoryWatch> watch_;
};

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_MEMORY_BUDGET_H
