// SPDX-License-Identifier: GPL-3.0-or-later
// The memory probe: how much memory this process may really use. The reader,
// the model's sizing, the solver's memory limit and Quorvel-dp all ask it.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "cgroup_memory.h"
#include "quorvel_shared.h"

namespace quorvel {

int64_t CgroupMemoryLimit(const std::string &cgroup_file,
                          const std::string &root) {
  return detail::ReadCgroupMemory(cgroup_file, root).limit;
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
