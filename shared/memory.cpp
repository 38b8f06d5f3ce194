// SPDX-License-Identifier: GPL-3.0-or-later
// The memory probe: how much memory this process may really use. The reader,
// the model's sizing, the solver's memory limit and Quorvel-dp all ask it.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

#include "quorvel_shared.h"

namespace quorvel {

namespace {

// The least limit in the file named leaf of folder path (a cgroup under
// hierarchy) and of every folder above it up to the hierarchy's root. A
// file that is missing or holds no number ("max") limits nothing, and
// neither does a value past 2^62: cgroup v1 writes "no limit" as the
// largest page count in bytes, 9223372036854771712 with 4 KiB pages.
int64_t LeastLimitUpTo(const std::string &hierarchy, std::string path,
                       const char *leaf) {
  int64_t limit = INT64_MAX;
  if (path.empty() || path[0] != '/') return limit;
  for (;;) {
    std::ifstream file(hierarchy + (path == "/" ? "" : path) + "/" + leaf);
    long long value = 0;
    if (file >> value && value > 0 && value <= INT64_MAX / 2 && value < limit)
      limit = value;
    if (path == "/") break;
    const size_t slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return limit;
}

}  // namespace

int64_t CgroupMemoryLimit(const std::string &cgroup_file,
                          const std::string &root) {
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
  // v2 is mounted at the root, or at root/unified beside the v1
  // hierarchies (a hybrid system, where it rarely has the memory
  // controller); a v1 hierarchy at root/CONTROLLERS, root/memory when the
  // memory controller is mounted alone, as it usually is.
  return std::min({LeastLimitUpTo(root, unified, "memory.max"),
                   LeastLimitUpTo(root + "/unified", unified, "memory.max"),
                   LeastLimitUpTo(root + "/" + memory_controllers, memory,
                                  "memory.limit_in_bytes")});
}

int64_t AvailableMemory() {
  int64_t memory = INT64_MAX;  // unknown: no limit
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0)
    memory = static_cast<int64_t>(pages) * page_size;
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<uint64_t>(limit.rlim_cur) < static_cast<uint64_t>(memory))
    memory = static_cast<int64_t>(limit.rlim_cur);
  return std::min(memory, CgroupMemoryLimit("/proc/self/cgroup", "/sys/fs/cgroup"));
}

}  // namespace quorvel
