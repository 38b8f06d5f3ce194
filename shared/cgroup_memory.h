// SPDX-License-Identifier: GPL-3.0-or-later
// The memory limits of the process's cgroups, read one way for the whole
// project: the programs' memory probe (memory.cpp, which Halvestrin.o
// holds) and the solver library's default budget (solver/memory_budget.cpp)
// both include this reader. Inline, so that each keeps its own copy and
// neither links the other. Internal: no installed header includes it.
#ifndef QUORVEL_SHARED_CGROUP_MEMORY_H
#define QUORVEL_SHARED_CGROUP_MEMORY_H

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

namespace quorvel {
namespace detail {

// Over the process's cgroups, from its own up to the root of each
// hierarchy; INT64_MAX where none sets a limit.
struct CgroupMemory {
  int64_t limit = INT64_MAX;  // the least limit
  int64_t room = INT64_MAX;   // the least limit less its cgroup's usage, at least 0
};

// A number of bytes in a cgroup file, or -1 for none ("max", missing,
// unreadable, or v1's "no limit": the largest page count in bytes,
// 9223372036854771712 with 4 KiB pages, past 2^62).
inline int64_t CgroupValue(const std::string &file) {
  std::ifstream in(file);
  long long value = 0;
  if (!(in >> value) || value < 0 || value > INT64_MAX / 2) return -1;
  return value;
}

// Takes into least the limits (limit_leaf) and rooms (less usage_leaf) of
// cgroup path of the hierarchy mounted at hierarchy and of every cgroup
// above it.
inline void LeastCgroupMemoryUpTo(const std::string &hierarchy, std::string path,
                                  const char *limit_leaf, const char *usage_leaf,
                                  CgroupMemory &least) {
  if (path.empty() || path[0] != '/') return;
  for (;;) {
    const std::string folder = hierarchy + (path == "/" ? "" : path) + "/";
    const int64_t limit = CgroupValue(folder + limit_leaf);
    if (limit >= 0) {
      const int64_t usage = std::max<int64_t>(CgroupValue(folder + usage_leaf), 0);
      least.limit = std::min(least.limit, limit);
      least.room = std::min(least.room, std::max<int64_t>(limit - usage, 0));
    }
    if (path == "/") break;
    const size_t slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

// cgroup_file is laid out like /proc/self/cgroup, root like /sys/fs/cgroup:
// v2's memory.max and memory.current there, or in root/unified beside the
// v1 hierarchies (a hybrid system); v1's memory.limit_in_bytes and
// memory.usage_in_bytes in root/CONTROLLERS, root/memory when the memory
// controller is mounted alone, as it usually is.
inline CgroupMemory ReadCgroupMemory(const std::string &cgroup_file, const std::string &root) {
  // Lines "ID:CONTROLLERS:PATH": "0::PATH" for the unified (v2) hierarchy,
  // one with "memory" among its comma-separated controllers for the v1
  // memory hierarchy.
  std::ifstream cgroup(cgroup_file);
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
  CgroupMemory least;
  LeastCgroupMemoryUpTo(root, unified, "memory.max", "memory.current", least);
  LeastCgroupMemoryUpTo(root + "/unified", unified, "memory.max", "memory.current", least);
  LeastCgroupMemoryUpTo(root + "/" + memory_controllers, memory, "memory.limit_in_bytes",
                        "memory.usage_in_bytes", least);
  return least;
}

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SHARED_CGROUP_MEMORY_H
