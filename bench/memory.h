// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks read of their own memory use.
#ifndef QUORVEL_BENCH_MEMORY_H
#define QUORVEL_BENCH_MEMORY_H

#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <string>

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), or -1.
inline long ReadStatusKiB(const std::string &key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0)
      return std::atol(line.c_str() + key.size());
  return -1;
}

// glibc raises its mmap and trim thresholds after the first large free,
// after which later benchmarks would reuse memory that is already resident.
// Fixed thresholds (glibc's defaults) give every large allocation fresh
// pages from the kernel, as in a new process, whatever ran before.
inline void UseFreshPages() {
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

#endif  // QUORVEL_BENCH_MEMORY_H
