// SPDX-License-Identifier: GPL-3.0-or-later
// Work on several threads at once, for the table, the engine and the
// search. Internal to the solver library.
#ifndef QUORVEL_SOLVER_THREADS_H
#define QUORVEL_SOLVER_THREADS_H

#include <functional>

namespace quorvel {
namespace detail {

// Runs work(0) on this thread and work(1) .. work(threads - 1) on threads
// of their own, and returns how many ran. Threads the system refuses (a
// thread limit, no memory for a stack) are done without: the ones started
// do the work, and work(t) for a t that did not start is never called.
int RunOnThreads(int threads, const std::function<void(int)> &work);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_THREADS_H
