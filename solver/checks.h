// SPDX-License-Identifier: GPL-3.0-or-later
// The checking build (-DQUORVEL_CHECKS=ON): assertions of the invariants
// the search and the table rely on, and every order a method returns
// counted again. Off, they compile to nothing. A failed check is a fault
// of the library, never of its input: one line on standard error, then
// abort(). Internal to the solver library.
//
//   QUORVEL_CHECK(cut_ + delta <= w, "a vertex asleep beyond W");
//   if (kChecks) { ...a check too long for one condition... }
#ifndef QUORVEL_SOLVER_CHECKS_H
#define QUORVEL_SOLVER_CHECKS_H

namespace quorvel {
namespace detail {

#ifdef QUORVEL_CHECKS
constexpr bool kChecks = true;
#else
constexpr bool kChecks = false;
#endif

[[noreturn]] void CheckFailed(const char *file, int line, const char *condition,
                              const char *what);

}  // namespace detail
}  // namespace quorvel

#define QUORVEL_CHECK(condition, what)                                               \
  do {                                                                               \
    if (::quorvel::detail::kChecks && !(condition))                                  \
      ::quorvel::detail::CheckFailed(__FILE__, __LINE__, #condition, what);          \
  } while (false)

#endif  // QUORVEL_SOLVER_CHECKS_H
