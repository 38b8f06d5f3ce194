// SPDX-License-Identifier: GPL-3.0-or-later
// The search for good orders of one part: greedy orders, the descent by
// insertion moves, and the anytime improvement that runs beside the proof
// on threads of its own and shares the best order found. Internal to the
// library.
//
//   OrderBoard board(order, PartOrderWidth(g, order));
//   {
//     OrderImprover improver(g, board, ImproverSettings{});  // threads start
//     ... the proof, which may read board.width() and board.Best() ...
//   }                                                        // threads end
//   auto [width, best] = board.Best();
//
// Each improving thread follows its own course, fixed by its seed and
// blind to the others: it publishes to the board and never reads from it,
// so that what a thread finds after n steps does not depend on timing, and
// more time never gives a worse answer.
#ifndef QUORVEL_SOLVER_ORDER_SEARCH_H
#define QUORVEL_SOLVER_ORDER_SEARCH_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "bounds.h"
#include "order_width.h"
#include "stop.h"

namespace quorvel {
namespace detail {

// The order that always adds the vertex of smallest cut increase, from a
// given first vertex (or the best one when first < 0). Ties: mode 0 the
// vertex touched last (depth first), 1 the one touched first (breadth
// first), 2 a random rank.
std::vector<int32_t> GreedyOrder(const PartGraph &g, const Neighbours &n, int32_t first,
                                 int mode, std::mt19937_64 &random);

// The best order of a part known so far, shared by threads: any may offer
// one, the better one stays. Its width may be read at any time without a
// lock.
class OrderBoard {
 public:
  OrderBoard(std::vector<int32_t> order, int64_t width);
  OrderBoard(const OrderBoard &) = delete;
  OrderBoard &operator=(const OrderBoard &) = delete;

  int64_t width() const { return width_.load(std::memory_order_acquire); }
  // Keeps the order if it is narrower than the one held; true if kept.
  bool Offer(const std::vector<int32_t> &order, int64_t width);
  std::pair<int64_t, std::vector<int32_t>> Best() const;

 private:
  mutable std::mutex mutex_;
  std::vector<int32_t> order_;
  std::atomic<int64_t> width_;
};

struct ImproveLimits {
  const StopCheck *stop = nullptr;  // none: only the steps or the target stop it
  uint64_t steps = 0;               // descents from perturbed orders; 0: no limit
  int64_t target = 0;               // a proved lower bound: stop on reaching it
  uint64_t seed = 0;                // another seed, another course
  // A flag that ends the work too (the improver's own, when the proof ends).
  const std::atomic<bool> *end = nullptr;
  // A course of multilevel orders only: new ones from random matchings,
  // each with ten V-cycles, the best kept (a step each). On sparse parts
  // with many pendant vertices these reach widths the other course does
  // not (fs_680_1: 16 in seconds against 17), on meshes the other does.
  bool multilevel = false;
};

struct ImproveResult {
  std::vector<int32_t> order;
  int64_t width = 0;
  uint64_t steps = 0;     // descents run
  uint64_t improved = 0;  // steps that lowered the width or the gaps at it
};

// One course of the improvement from a start order, on the calling thread:
// descents by insertion moves (incremental cut changes within a window of
// positions), perturbations of growing size when a descent finds nothing
// better (variable neighbourhoods; the largest a V-cycle of the multilevel
// scheme along the order, multilevel_order.h, and a recursive bisection of
// the order, bisection_order.h), restarts from new multilevel orders, from
// the best order bisected again and from new greedy orders. It begins with
// a multilevel order beside its start and goes on from the narrower. Every
// order it keeps is offered to the board when one is given. Never returns
// a wider order than start.
ImproveResult ImproveOrder(const PartGraph &g, std::vector<int32_t> start,
                           const ImproveLimits &limits, OrderBoard *board = nullptr);

struct ImproverSettings {
  int threads = 1;
  const StopCheck *stop = nullptr;
  int64_t target = 0;     // a proved lower bound of the part
  // The first threads begin at this time, not at once: a proof that ends
  // sooner is not slowed by them at all (min: at once).
  std::chrono::steady_clock::time_point start_at = std::chrono::steady_clock::time_point::min();
  // How the first threads give way to the proof: not at all, at nice 10
  // (about a tenth of a core beside a busy one) or with idle cycles only
  // (SCHED_IDLE). Either way the improvement has every idle cycle.
  enum class Yield { kNone, kNice, kIdle };
  Yield yield = Yield::kNice;
  // From this time on, widen_threads more at the proof's priority: a proof
  // that has not ended by then shares its cores with the order search
  // (max: never).
  std::chrono::steady_clock::time_point widen_at = std::chrono::steady_clock::time_point::max();
  int widen_threads = 0;
  int first_course = 0;  // 1: thread 0 runs the multilevel course, and so on
};

// Threads running ImproveOrder courses (thread t from the board's order for
// t = 0, from greedy orders otherwise, each its own seed; the courses of
// odd t + first_course multilevel ones) until stopped, the target is met,
// or the improver is destroyed.
class OrderImprover {
 public:
  OrderImprover(const PartGraph &g, OrderBoard &board, const ImproverSettings &settings);
  ~OrderImprover();
  OrderImprover(const OrderImprover &) = delete;
  OrderImprover &operator=(const OrderImprover &) = delete;

  // More threads, at the proof's priority: for when the proof has ended
  // and the time left is the improvement's.
  void Widen(int threads);
  // Waits for every thread to end by itself (stop or target).
  void Wait();
  int threads() const;

 private:
  void Launch(int thread, ImproverSettings::Yield yield);  // with mutex_ held
  void Begin();                         // the first threads, with mutex_ held
  void Manage();                        // the thread that starts at start_at, widens at widen_at
  const PartGraph &g_;
  OrderBoard &board_;
  ImproverSettings settings_;
  std::vector<int32_t> start_;
  std::atomic<bool> end_{false};
  bool begun_ = false;  // guarded by mutex_
  mutable std::mutex mutex_;  // guards pool_
  std::condition_variable wake_;
  std::vector<std::thread> pool_;
  std::thread manager_;
};

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_ORDER_SEARCH_H
