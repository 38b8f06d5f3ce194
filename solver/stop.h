// SPDX-License-Identifier: GPL-3.0-or-later
// When a solve stops: what the table, the bounds and the search all ask.
// Internal to the solver library.
#ifndef QUORVEL_SOLVER_STOP_H
#define QUORVEL_SOLVER_STOP_H

#include <atomic>
#include <chrono>

namespace quorvel {
namespace detail {

// When to stop: a deadline and up to two flags (the caller's cancel, and
// the engine's own, e.g. after a failure elsewhere). Cheap enough to call
// every few thousand steps.
struct StopCheck {
  std::chrono::steady_clock::time_point deadline =
      std::chrono::steady_clock::time_point::max();
  const std::atomic<bool> *cancel = nullptr;
  const std::atomic<bool> *abort = nullptr;
  bool Stopped() const {
    if (cancel && cancel->load(std::memory_order_relaxed)) return true;
    if (abort && abort->load(std::memory_order_relaxed)) return true;
    return deadline != std::chrono::steady_clock::time_point::max() &&
           std::chrono::steady_clock::now() >= deadline;
  }
};

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_STOP_H
