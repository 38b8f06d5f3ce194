// SPDX-License-Identifier: GPL-3.0-or-later
// What a failed check of the checking build does (checks.h).
#include "checks.h"

#include <cstdio>
#include <cstdlib>

namespace quorvel {
namespace detail {

void CheckFailed(const char *file, int line, const char *condition, const char *what) {
  std::fprintf(stderr, "%s:%d: solver check failed: %s (%s)\n", file, line, what, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace detail
}  // namespace quorvel
