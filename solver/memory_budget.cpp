// SPDX-License-Identifier: GPL-3.0-or-later
// The solve's default memory: MemAvailable's share, the cgroups' room and
// the address space's room (memory_budget.h); the threads that fit in it.
#include "memory_budget.h"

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

// A number of bytes in a cgroup file, or -1 for none ("max", missing,
// unreadable, or v1's "no limit": the largest page count in bytes, past
// 2^62).
int64_t CgroupValue(const std::string &file) {
  std::ifstream in(file);
  long long value = 0;
  if (!(in >> value) || value < 0 || value > INT64_MAX / 2) return -1;
  return value;
}

// The least limit less usage from cgroup `path` of the hierarchy at
// `hierarchy` up to its root.
int64_t LeastRoomUpTo(const std::string &hierarchy, std::string path, const char *limit_leaf,
                      const char *usage_leaf) {
  int64_t room = kNone;
  if (path.empty() || path[0] != '/') return room;
  for (;;) {
    const std::string folder = hierarchy + (path == "/" ? "" : path) + "/";
    const int64_t limit = CgroupValue(folder + limit_leaf);
    if (limit >= 0) {
      const int64_t usage = std::max<int64_t>(CgroupValue(folder + usage_leaf), 0);
      room = std::min(room, std::max<int64_t>(limit - usage, 0));
    }
    if (path == "/") break;
    const size_t slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return room;
}

int64_t CgroupRoom(const MemoryFiles &files) {
  // Lines "ID:CONTROLLERS:PATH": "0::PATH" for the unified (v2) hierarchy,
  // one with "memory" among its controllers for the v1 memory hierarchy.
  std::ifstream cgroup(files.cgroup);
  std::string line, unified, memory, memory_controllers;
  while (std::getline(cgroup, line)) {
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (line.compare(0, first, "0") == 0 && controllers.empty()) unified = path;
    if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      memory = path;
      memory_controllers = controllers;
    }
  }
  const std::string &root = files.cgroup_root;
  return std::min({LeastRoomUpTo(root, unified, "memory.max", "memory.current"),
                   LeastRoomUpTo(root + "/unified", unified, "memory.max", "memory.current"),
                   LeastRoomUpTo(root + "/" + memory_controllers, memory,
                                 "memory.limit_in_bytes", "memory.usage_in_bytes")});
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
