// SPDX-License-Identifier: GPL-3.0-or-later
// The memory probe: how much memory this process may really use. The reader,
// the model's sizing, the solver's memory limit and Quorvel-dp all ask it.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

#include "quorvel_io.h"

namespace {

// The memory limit of this process's cgroup (v2), or INT64_MAX when there is
// none: the least memory.max from its own cgroup up to the root.
int64_t CgroupMemoryLimit() {
  std::ifstream cgroup("/proc/self/cgroup");
  std::string line, path;
  while (std::getline(cgroup, line))
    if (line.compare(0, 3, "0::") == 0) path = line.substr(3);
  int64_t limit = INT64_MAX;
  if (path.empty() || path[0] != '/') return limit;
  for (;;) {
    std::ifstream max("/sys/fs/cgroup" + path + "/memory.max");
    long long value = 0;
    if (max >> value && value > 0 && value < limit) limit = value;
    if (path == "/") break;
    const size_t slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return limit;
}

}  // namespace

int64_t AvailableMemory() {
  int64_t memory = INT64_MAX;  // unknown: no limit
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0)
    memory = static_cast<int64_t>(pages) * page_size;
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<uint64_t>(limit.rlim_cur) < static_cast<uint64_t>(memory))
    memory = static_cast<int64_t>(limit.rlim_cur);
  return std::min(memory, CgroupMemoryLimit());
}
