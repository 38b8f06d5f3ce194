// SPDX-License-Identifier: GPL-3.0-or-later
// A pool started for one piece of work and joined at its end.
#include "threads.h"

#include <exception>
#include <thread>
#include <vector>

namespace quorvel {
namespace detail {

int RunOnThreads(int threads, const std::function<void(int)> &work) {
  std::vector<std::thread> pool;
  try {
    for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
  } catch (const std::exception &) {  // system_error, or bad_alloc for its state
  }
  work(0);
  for (std::thread &thread : pool) thread.join();
  return static_cast<int>(pool.size()) + 1;
}

}  // namespace detail
}  // namespace quorvel
