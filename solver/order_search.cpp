// SPDX-License-Identifier: GPL-3.0-or-later
// Good orders of a part: greedy orders, the one-shot heuristic of the
// bounds, and the anytime improvement beside the proof (see order_search.h;
// the descent by insertion moves is local_search.h's).
#include "order_search.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <numeric>
#include <queue>
#include <random>
#include <tuple>
#include <vector>

#include "bisection_order.h"
#include "level_order.h"
#include "local_search.h"
#include "multilevel_order.h"

namespace quorvel {
namespace detail {
std::vector<int32_t> GreedyOrder(const PartGraph &g, const Neighbours &n, int32_t first,
                                 int mode, std::mt19937_64 &random) {
  const int32_t k = g.k;
  std::vector<int64_t> delta(k, 0);
  for (int32_t v = 0; v < k; ++v)
    for (int32_t e = g.out_start[v]; e < g.out_start[v + 1]; ++e) delta[v] += g.out_weight[e];
  std::vector<int64_t> rank(k);
  for (int32_t v = 0; v < k; ++v)
    rank[v] = mode == 2 ? static_cast<int64_t>(random() >> 2) : int64_t{1} << 40 | v;
  typedef std::tuple<int64_t, int64_t, int32_t> Entry;  // delta, tie, vertex
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
  for (int32_t v = 0; v < k; ++v) heap.emplace(v == first ? std::numeric_limits<int64_t>::min() : delta[v], rank[v], v);
  std::vector<char> placed(k, 0);
  std::vector<int32_t> order;
  order.reserve(k);
  int64_t clock = 0;
  while (!heap.empty()) {
    const auto [d, tie, v] = heap.top();
    heap.pop();
    if (placed[v] || (d != delta[v] && !(v == first && order.empty())) || tie != rank[v]) continue;
    placed[v] = 1;
    order.push_back(v);
    ++clock;
    for (int32_t e = n.start[v]; e < n.start[v + 1]; ++e) {
      const int32_t w = n.to[e];
      if (placed[w]) continue;
      delta[w] -= n.weight[e];
      if (mode == 0) rank[w] = -clock;
      else if (mode == 1 && rank[w] >= int64_t{1} << 40) rank[w] = clock;
      heap.emplace(delta[w], rank[w], w);
    }
  }
  return order;
}

std::vector<int32_t> HeuristicOrder(const PartGraph &g, const StopCheck &stop,
                                    double budget_seconds, int64_t target) {
  const int32_t k = g.k;
  if (k <= 1) return std::vector<int32_t>(static_cast<size_t>(std::max(k, 0)), 0);
  const auto begin = std::chrono::steady_clock::now();
  const auto until = begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(std::max(0.0, budget_seconds)));
  const Neighbours n = MakeNeighbours(g);
  std::mt19937_64 random(0x5eed + static_cast<uint64_t>(k));
  std::vector<int32_t> best;
  int64_t best_width = std::numeric_limits<int64_t>::max();
  if (budget_seconds > 0) {
    // the levels from an end of the spectral order first, with an eighth
    // of the time: a mesh's sweep row by row (at its least width from the
    // start), and on other parts a start the greedy orders may not find;
    // where they do better (the word ladder, a long directed cycle), the
    // greedy orders have the rest
    LocalSearch local(g, n, BestLevelOrder(g, n));
    local.Descend(random, stop, begin + (until - begin) / 8, target);
    best_width = local.width(), best = local.order();
    if (best_width <= target) return best;
  }
  for (int attempt = 0;; ++attempt) {
    // The first greedy orders start where the graph says (the smallest
    // out-weight first); later ones from random vertices.
    const int32_t first = attempt < 3 ? -1 : static_cast<int32_t>(random() % static_cast<uint64_t>(k));
    std::vector<int32_t> order = GreedyOrder(g, n, first, attempt % 3, random);
    LocalSearch local(g, n, std::move(order));
    if (local.width() < best_width) best_width = local.width(), best = local.order();
    while (local.width() > target && !stop.Stopped() &&
           std::chrono::steady_clock::now() < until && local.Pass(random, stop, until, target)) {
    }
    if (local.width() < best_width) best_width = local.width(), best = local.order();
    if (best_width <= target || stop.Stopped() || std::chrono::steady_clock::now() >= until) break;
  }
  return best;
}

OrderBoard::OrderBoard(std::vector<int32_t> order, int64_t width)
    : order_(std::move(order)), width_(width) {}

bool OrderBoard::Offer(const std::vector<int32_t> &order, int64_t width) {
  if (width >= width_.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (width >= width_.load(std::memory_order_relaxed)) return false;
  order_ = order;
  width_.store(width, std::memory_order_release);
  return true;
}

std::pair<int64_t, std::vector<int32_t>> OrderBoard::Best() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {width_.load(std::memory_order_relaxed), order_};
}

namespace {

// The calling thread's priority below the proof's. Where the idle policy
// is refused (a container's seccomp filter), nice 19 does nearly as well.
void GiveWay(ImproverSettings::Yield yield) {
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  if (yield == ImproverSettings::Yield::kNice) {
    setpriority(PRIO_PROCESS, tid, 10);
  } else if (yield == ImproverSettings::Yield::kIdle) {
    sched_param idle{};
    if (sched_setscheduler(0, SCHED_IDLE, &idle) != 0) setpriority(PRIO_PROCESS, tid, 19);
  }
}

// Recursive bisection from an order, then from its own result a few
// times: the narrowest of these orders (fewer rounds on a stop).
std::vector<int32_t> Bisected(const PartGraph &g, std::vector<int32_t> order,
                              std::mt19937_64 &random, const StopCheck &stop) {
  std::vector<int32_t> best;
  int64_t best_width = std::numeric_limits<int64_t>::max();
  for (int round = 0; round < 4 && (round == 0 || !stop.Stopped()); ++round) {
    order = BisectionOrder(g, std::move(order), random, stop);
    const int64_t width = PartOrderWidth(g, order);
    if (width < best_width) best_width = width, best = order;
  }
  return best;
}

// A multilevel order from random matchings, then `cycles` V-cycles from
// it (the matchings along the order), each kept when no wider.
std::vector<int32_t> Multilevel(const PartGraph &g, std::mt19937_64 &random,
                                const StopCheck &stop, int cycles) {
  std::vector<int32_t> order = MultilevelOrder(g, nullptr, random, stop);
  int64_t width = PartOrderWidth(g, order);
  for (int c = 0; c < cycles && !stop.Stopped(); ++c) {
    std::vector<int32_t> next = MultilevelOrder(g, &order, random, stop);
    const int64_t next_width = PartOrderWidth(g, next);
    if (next_width > width) continue;
    width = next_width;
    order = std::move(next);
  }
  return order;
}

// Moves `count` vertices, each to a random place within `span` positions
// of its own; every third change instead reverses a short run.
void Perturb(std::vector<int32_t> &order, int count, int32_t span, std::mt19937_64 &random) {
  const int32_t k = static_cast<int32_t>(order.size());
  if (k < 2) return;
  span = std::max<int32_t>(1, std::min(span, k - 1));
  for (int c = 0; c < count; ++c) {
    const int32_t i = static_cast<int32_t>(random() % static_cast<uint64_t>(k));
    const int32_t lo = std::max(0, i - span), hi = std::min(k - 1, i + span);
    const int32_t j = lo + static_cast<int32_t>(random() % static_cast<uint64_t>(hi - lo + 1));
    if (random() % 3 == 0) {
      std::reverse(order.begin() + std::min(i, j), order.begin() + std::max(i, j) + 1);
    } else if (j < i) {
      std::rotate(order.begin() + j, order.begin() + i, order.begin() + i + 1);
    } else if (j > i) {
      std::rotate(order.begin() + i, order.begin() + i + 1, order.begin() + j + 1);
    }
  }
}

}  // namespace

ImproveResult ImproveOrder(const PartGraph &g, std::vector<int32_t> start,
                           const ImproveLimits &limits, OrderBoard *board) {
  ImproveResult result;
  const int32_t k = g.k;
  const StopCheck never;
  const StopCheck &stop = limits.stop ? *limits.stop : never;
  const auto forever = std::chrono::steady_clock::time_point::max();
  result.width = PartOrderWidth(g, start);
  result.order = start;
  if (k < 3) return result;
  const Neighbours n = MakeNeighbours(g);
  std::mt19937_64 random(0x0dde7 + limits.seed * 0x9e3779b97f4a7c15ull);
  auto ended = [&] {
    return stop.Stopped() || (limits.end && limits.end->load(std::memory_order_relaxed)) ||
           result.width <= limits.target || (limits.steps && result.steps >= limits.steps);
  };
  // The descents see the end flag too, at every 256 vertices of a pass: a
  // pass over a large part takes long on a thread of low priority. (The
  // caller's abort flag is seen between descents.)
  StopCheck inner = stop;
  if (limits.end) inner.abort = limits.end;
  auto keep = [&](const LocalSearch &l) {
    if (l.width() < result.width) {
      result.width = l.width();
      result.order = l.order();
      if (board) board->Offer(result.order, result.width);
    }
  };

  // The current order of the course and its measure: the width, then the
  // gaps at it. A perturbed order's descent replaces it when no worse (a
  // plateau is walked), and the perturbation grows while nothing better
  // comes (its largest sizes a bisection of the whole order, which moves
  // many vertices at once without widening the gaps it splits), up to a
  // restart.
  LocalSearch first(g, n, std::move(start));
  first.Descend(random, inner, forever, limits.target);
  keep(first);
  if (limits.multilevel) {
    while (!ended()) {
      LocalSearch fresh(g, n, Multilevel(g, random, inner, 10));
      ++result.steps;
      const int64_t before = result.width;
      keep(fresh);
      if (result.width < before) ++result.improved;
    }
    return result;
  }
  std::vector<int32_t> current = first.order();
  int64_t width = first.width(), at_width = first.at_width();
  // a multilevel order as well, the course going on from the narrower
  if (!ended()) {
    LocalSearch coarse(g, n, Multilevel(g, random, inner, 10));
    keep(coarse);
    if (coarse.width() < width || (coarse.width() == width && coarse.at_width() < at_width)) {
      current = coarse.order();
      width = coarse.width(), at_width = coarse.at_width();
    }
  }
  const int32_t span = std::max<int32_t>(8, first.window());
  const int most_level = 12;
  int level = 1;
  uint64_t restarts = 0;
  while (!ended()) {
    std::vector<int32_t> candidate = current;
    // the largest changes: the current order bisected again
    if (level == most_level - 2) candidate = MultilevelOrder(g, &candidate, random, inner);
    else if (level > most_level - 3) candidate = Bisected(g, std::move(candidate), random, inner);
    else Perturb(candidate, level, span, random);
    LocalSearch local(g, n, std::move(candidate));
    local.Descend(random, inner, forever, limits.target);
    ++result.steps;
    const bool better = local.width() < width || (local.width() == width && local.at_width() < at_width);
    if (better || (local.width() == width && local.at_width() == at_width)) {
      if (better) ++result.improved, level = 1;
      else ++level;
      current = local.order();
      width = local.width();
      at_width = local.at_width();
      keep(local);
    } else {
      ++level;
    }
    if (level > most_level) {
      // A restart: every other one from the course's best order bisected
      // again, the others from a greedy order from a random first vertex.
      level = 1;
      ++restarts;
      if (restarts % 3 == 1) {
        current = Multilevel(g, random, inner, 10);
      } else if (restarts % 3 == 2) {
        current = Bisected(g, result.order, random, inner);
      } else {
        const int32_t from = static_cast<int32_t>(random() % static_cast<uint64_t>(k));
        current = GreedyOrder(g, n, from, static_cast<int>(restarts / 3 % 3), random);
      }
      LocalSearch fresh(g, n, std::move(current));
      fresh.Descend(random, inner, forever, limits.target);
      keep(fresh);
      current = fresh.order();
      width = fresh.width();
      at_width = fresh.at_width();
    }
  }
  return result;
}

OrderImprover::OrderImprover(const PartGraph &g, OrderBoard &board, const ImproverSettings &settings)
    : g_(g), board_(board), settings_(settings), start_(board.Best().second) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool later = settings.start_at > std::chrono::steady_clock::now();
  if (!later) Begin();
  if (later || (settings.widen_threads > 0 &&
                settings.widen_at != std::chrono::steady_clock::time_point::max())) {
    try {
      manager_ = std::thread(&OrderImprover::Manage, this);
    } catch (const std::exception &) {  // system_error, or bad_alloc for its state
      Begin();  // no thread to wait with: the first threads now
    }
  }
}

OrderImprover::~OrderImprover() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    end_.store(true);
  }
  wake_.notify_all();
  Wait();
}

void OrderImprover::Begin() {
  if (begun_) return;
  begun_ = true;
  for (int t = 0; t < std::max(1, settings_.threads); ++t) Launch(t, settings_.yield);
}

void OrderImprover::Manage() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(mutex_);
  const bool widens = settings_.widen_threads > 0 && settings_.widen_at != Clock::time_point::max();
  bool widened = false;
  // woken when the improver ends; a stop is seen within a tenth of a second
  while (!end_.load() && !(settings_.stop && settings_.stop->Stopped())) {
    const auto now = Clock::now();
    if (!begun_ && now >= settings_.start_at) Begin();
    if (widens && !widened && now >= settings_.widen_at) {
      const int from = static_cast<int>(pool_.size());
      for (int t = from; t < from + settings_.widen_threads; ++t) Launch(t, ImproverSettings::Yield::kNone);
      widened = true;
    }
    if (begun_ && (widened || !widens)) return;
    auto next = now + std::chrono::milliseconds(100);
    if (!begun_) next = std::min(next, settings_.start_at);
    if (widens && !widened) next = std::min(next, settings_.widen_at);
    wake_.wait_until(lock, next);
  }
}

void OrderImprover::Widen(int threads) {
  std::lock_guard<std::mutex> lock(mutex_);
  begun_ = true;  // these take the place of the first threads
  for (int t = static_cast<int>(pool_.size()); t < threads; ++t) Launch(t, ImproverSettings::Yield::kNone);
}

int OrderImprover::threads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(pool_.size());
}

void OrderImprover::Wait() {
  if (manager_.joinable()) manager_.join();
  std::vector<std::thread> pool;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pool.swap(pool_);
  }
  for (std::thread &thread : pool) thread.join();
}

void OrderImprover::Launch(int thread, ImproverSettings::Yield yield) {
  auto course = [this, thread, yield] {
    GiveWay(yield);
    try {
      std::vector<int32_t> start = start_;
      if (thread > 0) {
        // the other threads from greedy orders of their own
        std::mt19937_64 random(0x57a27 + static_cast<uint64_t>(thread));
        const Neighbours n = MakeNeighbours(g_);
        const int32_t from = static_cast<int32_t>(random() % static_cast<uint64_t>(g_.k));
        start = GreedyOrder(g_, n, from, thread % 3, random);
      }
      ImproveLimits limits;
      limits.stop = settings_.stop;
      limits.target = settings_.target;
      limits.seed = static_cast<uint64_t>(thread);
      limits.end = &end_;
      limits.multilevel = (thread + settings_.first_course) % 2 == 1;
      ImproveOrder(g_, std::move(start), limits, &board_);
    } catch (...) {
      // out of memory: the improvement is worth no failure of the solve
    }
  };
  try {
    pool_.emplace_back(course);
  } catch (const std::exception &) {  // system_error, or bad_alloc for its state
  }
}

}  // namespace detail
}  // namespace quorvel
