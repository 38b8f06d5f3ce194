// SPDX-License-Identifier: GPL-3.0-or-later
// The descent of an order by moves of one vertex at a time: what the order
// search, its one-shot heuristic and the multilevel orders refine with.
// Internal to the solver library.
#ifndef QUORVEL_SOLVER_LOCAL_SEARCH_H
#define QUORVEL_SOLVER_LOCAL_SEARCH_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "bounds.h"
#include "order_width.h"
#include "stop.h"

namespace quorvel {
namespace detail {

// Local moves of one vertex at a time within a window of positions: a move
// is taken when no gap rises above the largest cut M and the gaps at M
// become fewer, or as many with a smaller sum of squared cuts.
class LocalSearch {
 public:
  LocalSearch(const PartGraph &g, const Neighbours &n, std::vector<int32_t> order)
      : n_(n), k_(g.k), order_(std::move(order)), position_(k_),
        mark_(k_, 0), left_(k_ + 1), right_(k_ + 1) {
    for (int32_t p = 0; p < k_; ++p) position_[order_[p]] = p;
    // cut_[s]: the cut of the first s vertices, s = 0..k (0 at both ends)
    cut_ = PrefixCuts(g, position_);
    Recount();
    // (not std::clamp: below 16 vertices its upper end is under its lower)
    window_ = static_cast<int32_t>(
        std::min<int64_t>(std::max<int64_t>((int64_t{1} << 22) / std::max(k_, 1), 16), k_));
  }

  int64_t width() const { return max_; }
  int64_t at_width() const { return at_max_; }  // gaps whose cut is the width
  const std::vector<int32_t> &order() const { return order_; }
  int32_t window() const { return window_; }

  // Passes until one moves nothing (or a stop, or the target).
  void Descend(std::mt19937_64 &random, const StopCheck &stop,
               std::chrono::steady_clock::time_point until, int64_t target) {
    while (max_ > target && Pass(random, stop, until, target)) {
      if (stop.Stopped() || std::chrono::steady_clock::now() >= until) break;
    }
  }

  // One pass over the vertices in a random order; true if any move was made.
  bool Pass(std::mt19937_64 &random, const StopCheck &stop,
            std::chrono::steady_clock::time_point until, int64_t target) {
    std::vector<int32_t> vertices(k_);
    std::iota(vertices.begin(), vertices.end(), 0);
    std::shuffle(vertices.begin(), vertices.end(), random);
    bool moved = false;
    for (int32_t i = 0; i < k_; ++i) {
      if ((i & 255) == 255 &&
          (stop.Stopped() || std::chrono::steady_clock::now() >= until))
        break;
      if (max_ <= target) break;
      moved |= TryMove(vertices[i]);
    }
    return moved;
  }

 private:
  void Recount() {
    max_ = 0;
    at_max_ = 0;
    for (int32_t s = 1; s < k_; ++s) {
      if (cut_[s] > max_) max_ = cut_[s], at_max_ = 0;
      if (cut_[s] == max_) ++at_max_;
    }
  }

  bool TryMove(int32_t v) {
    const int32_t i = position_[v];
    for (int32_t e = n_.start[v]; e < n_.start[v + 1]; ++e) mark_[n_.to[e]] = n_.weight[e];
    // the best target: fewest gaps at M, then the smallest change of squares
    int64_t best_count = 0;
    double best_squares = -1e-9 * static_cast<double>(max_) * static_cast<double>(max_) - 0.5;
    int32_t best_j = i;
    auto consider = [&](int64_t count, double squares, int32_t j) {
      if (count < best_count || (count == best_count && squares < best_squares)) {
        best_count = count, best_squares = squares, best_j = j;
      }
    };
    const int64_t own = cut_[i + 1] - cut_[i];  // v's cut increase where it stands
    {
      // to j < i: the first s of the new order, s in j+1..i, are the old
      // first s - 1 and v
      int64_t d = own, count = 0;
      double squares = 0;
      for (int32_t s = i; s >= 1 && s > i - window_; --s) {
        d += mark_[order_[s - 1]];
        const int64_t value = cut_[s - 1] + d;
        if (value > max_) break;
        left_[s] = value;
        count += (value == max_) - (cut_[s] == max_);
        squares += static_cast<double>(value) * static_cast<double>(value) -
                   static_cast<double>(cut_[s]) * static_cast<double>(cut_[s]);
        consider(count, squares, s - 1);
      }
    }
    {
      // to j > i: the first s, s in i+1..j, are the old first s + 1 but v
      int64_t d = own, count = 0;
      double squares = 0;
      for (int32_t s = i + 1; s < k_ && s <= i + window_; ++s) {
        d -= mark_[order_[s]];
        const int64_t value = cut_[s + 1] - d;
        if (value > max_) break;
        right_[s] = value;
        count += (value == max_) - (cut_[s] == max_);
        squares += static_cast<double>(value) * static_cast<double>(value) -
                   static_cast<double>(cut_[s]) * static_cast<double>(cut_[s]);
        consider(count, squares, s);
      }
    }
    for (int32_t e = n_.start[v]; e < n_.start[v + 1]; ++e) mark_[n_.to[e]] = 0;
    if (best_j == i) return false;
    if (best_j < i) {
      for (int32_t s = best_j + 1; s <= i; ++s) cut_[s] = left_[s];
      std::rotate(order_.begin() + best_j, order_.begin() + i, order_.begin() + i + 1);
      for (int32_t p = best_j; p <= i; ++p) position_[order_[p]] = p;
    } else {
      for (int32_t s = i + 1; s <= best_j; ++s) cut_[s] = right_[s];
      std::rotate(order_.begin() + i, order_.begin() + i + 1, order_.begin() + best_j + 1);
      for (int32_t p = i; p <= best_j; ++p) position_[order_[p]] = p;
    }
    at_max_ += best_count;
    if (at_max_ <= 0) Recount();
    return true;
  }

  const Neighbours &n_;
  int32_t k_;
  std::vector<int32_t> order_, position_;
  std::vector<int64_t> cut_, mark_, left_, right_;
  int64_t max_ = 0, at_max_ = 0;
  int32_t window_ = 16;
};


}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_LOCAL_SEARCH_H
