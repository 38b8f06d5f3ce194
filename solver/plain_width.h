// SPDX-License-Identifier: GPL-3.0-or-later
// The checking build's own measure of a small part's width: a plain
// programme over every subset of the part's vertices, written for nothing
// but being plainly right (no cap, no pruning, no threads), against which
// every bound and width the methods give a part of up to kPlainLargest
// vertices is compared. Internal to the solver library.
//
//   if (kChecks && g.k <= kPlainLargest) QUORVEL_CHECK(bound <= PlainWidth(g), "...");
#ifndef QUORVEL_SOLVER_PLAIN_WIDTH_H
#define QUORVEL_SOLVER_PLAIN_WIDTH_H

#include <cstdint>

#include "bounds.h"

namespace quorvel {
namespace detail {

// The largest part PlainWidth takes: 2^20 sets of eight bytes, about 2 * 10^7
// steps.
constexpr int32_t kPlainLargest = 20;

// The part's width: best(S), the least over orders of S of the largest cut
// of a prefix, is max(cut(S), least over v in S of best(S - v)), from the
// empty set (0) up to all k vertices. std::invalid_argument past
// kPlainLargest vertices.
int64_t PlainWidth(const PartGraph &g);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_PLAIN_WIDTH_H
