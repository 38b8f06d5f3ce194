// SPDX-License-Identifier: GPL-3.0-or-later
// The solve's default memory: MemAvailable's share, the cgroups' room and
// the address space's room (memory_budget.h); the threads that fit in it.
#include "memory_budget.h"

#include "cgroup_memory.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quorvel {
namespace detail {
namespace {

constexpr int64_t kNone = INT64_MAX;

// The least room over the cgroups, read as the programs read their limits
// (cgroup_memory.h).
int64_t CgroupRoom(const MemoryFiles &files) {
  return ReadCgroupMemory(files.cgroup, files.cgroup_root).room;
}

// MemAvailable, or MemTotal where the kernel is too old to say; in bytes.
int64_t Available(const std::string &meminfo) {
  std::ifstream in(meminfo);
  std::string line;
  int64_t available = -1, total = -1;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    long long kib = 0;
    if (!(fields >> key >> kib) || kib < 0 || kib > INT64_MAX / 1024) continue;
    if (key == "MemAvailable:") available = int64_t{kib} * 1024;
    if (key == "MemTotal:") total = int64_t{kib} * 1024;
  }
  if (available >= 0) return available;
  if (total >= 0) return total;
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? static_cast<int64_t>(pages) * page : kNone;
}

int64_t AddressRoom(const MemoryFiles &files) {
  int64_t limit = files.address_limit;
  if (limit < 0) {
    rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY ||
        rl.rlim_cur > static_cast<rlim_t>(INT64_MAX))
      return kNone;
    limit = static_cast<int64_t>(rl.rlim_cur);
  }
  std::ifstream statm(files.statm);
  long long pages = 0;
  const long page = sysconf(_SC_PAGESIZE);
  int64_t mapped = 0;
  if (statm >> pages && pages > 0 && page > 0) mapped = static_cast<int64_t>(pages) * page;
  return std::max<int64_t>(limit - mapped, 0);
}

}  // namespace

MemoryRoom ProbeMemoryRoom(const MemoryFiles &files) {
  MemoryRoom room;
  room.available = Available(files.meminfo);
  room.cgroup = CgroupRoom(files);
  room.address_space = AddressRoom(files);
  return room;
}

int64_t MemoryBudget(const MemoryRoom &room) {
  int64_t share = room.available;
  if (share != kNone) share = static_cast<int64_t>(static_cast<double>(share) * kAvailableShare);
  return std::max<int64_t>(std::min({share, room.cgroup, room.address_space}), 0);
}

int64_t DefaultMemoryBudget(const MemoryFiles &files) {
  return MemoryBudget(ProbeMemoryRoom(files));
}

std::atomic<const MemoryFiles *> memory_files_for_tests{nullptr};

MemoryRoom GrowthFloor(const MemoryRoom &start) {
  auto part = [](int64_t room, int64_t divisor) {
    return room == kNone ? kNone : std::max(room / divisor, kLeastFloor);
  };
  MemoryRoom floor;
  floor.available = part(start.available, 2);
  floor.cgroup = part(start.cgroup, 4);
  floor.address_space = part(start.address_space, 8);
  return floor;
}

MemoryWatch::MemoryWatch(const MemoryFiles &files)
    : files_(files), floor_(GrowthFloor(ProbeMemoryRoom(files))) {}

bool MemoryWatch::Allows(int64_t bytes) const {
  const MemoryRoom room = ProbeMemoryRoom(files_);
  auto keeps = [bytes](int64_t left, int64_t floor) {
    return floor == kNone || left == kNone || (left >= floor && left - floor >= bytes);
  };
  return keeps(room.available, floor_.available) && keeps(room.cgroup, floor_.cgroup) &&
         keeps(room.address_space, floor_.address_space);
}

int64_t ThreadBytes() {
  static const int64_t bytes = [] {
    size_t stack = 8 << 20;
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
    }
    return static_cast<int64_t>(stack) + (int64_t{64} << 20);
  }();
  return bytes;
}

SolveMemory::SolveMemory(int64_t bytes, int64_t thread_cost) : thread_cost_(thread_cost) {
  if (bytes > 0) {
    bytes_ = bytes;
  } else {
    const MemoryFiles *given = memory_files_for_tests.load();
    const MemoryFiles files = given ? *given : MemoryFiles();
    bytes_ = DefaultMemoryBudget(files);
    watch_ = std::make_unique<MemoryWatch>(files);
  }
}

int SolveMemory::Fit(int wanted, int64_t need) const {
  int threads = 1;
  while (threads < wanted && (threads + 1) * need + threads * thread_cost_ <= bytes_)
    ++threads;
  return threads;
}

int SolveMemory::FitAlone(int wanted, int64_t need) const {
  int threads = 1;
  while (threads < wanted && need + threads * thread_cost_ <= bytes_) ++threads;
  return threads;
}

}  // namespace detail
}  // namespace quorvel
