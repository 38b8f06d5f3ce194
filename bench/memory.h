// What the benchmarks read of their own memory use.
#ifndef QUORVEL_BENCH_MEMORY_H
#define QUORVEL_BENCH_MEMORY_H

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

#endif  // QUORVEL_BENCH_MEMORY_H
