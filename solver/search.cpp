// SPDX-License-Identifier: GPL-3.0-or-later
// The exact search for one part: depth first over prefix sets S whose cut
// stays within W.
//
// From a set S, any vertex v with cut(S + v) <= cut(S) is added at once
// (rule (a)): moving v to the front of the rest of any order raises no later
// cut, because v's cut increase delta(v, S) only falls as S grows (the
// directed cut is submodular; weights keep it so). The sets so closed are
// unique (a vertex that qualifies keeps qualifying), so they can be
// remembered: a closed set from which no order stays within W is put in
// the memo with W, and it stays ruled out for every smaller W; a set with
// no child at all is not (a scan finds that again, cheaper than a lookup).
// The memo is a cache of fixed slots, grown up to the memory given, then
// replacing; its lookups take no lock.
//
// Quick rounds first try W from the lower bound up with a small node
// budget each, on the graph and on its reverse (the order read from its
// end, the same cuts): the small W fail fast and raise the proved lower
// bound, and the side that refutes more for fewer nodes is searched from
// then on. Then W runs from the upper bound down: every success is a
// better order, the first failure proves the width. These rounds also
// keep sleep sets (see Asleep): a set that two siblings lead to is tried
// from the first only. Several threads run
// the same search with different tie orders over one shared memo; the
// first to finish a round ends it (a failure by one thread is a whole
// proof: the memo holds only proved facts).
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "chains.h"
#include "order_search.h"
#include "search.h"
#include "search_worker.h"
#include "symmetry.h"
#include "threads.h"

namespace quorvel {
namespace detail {
namespace {

// One search of one part: its sides (the graph, and its reverse where that
// differs), each with its memo and a worker for the quick rounds, and the
// answer so far.
class PartSearch {
 public:
  // chains: what g was made from, to read the board's orders (of the
  // part) as orders of g; none: g is the part.
  PartSearch(const PartGraph &g, int64_t lower, int64_t upper,
             std::vector<int32_t> upper_order, const SearchLimits &limits,
             const ChainReduction *chains)
      : g_(g), limits_(limits), threads_(std::max(1, limits.threads)), chains_(chains) {
    result_.order = std::move(upper_order);
    result_.width = upper;
    result_.lower_bound = std::min(lower, upper);
    // The search runs forward or on the reversed graph (every edge turned
    // around, the order read from its end: the same widths), whichever the
    // quick rounds find cheaper: the threads on one tree share its memo
    // well, so one side is searched on all of them. A graph that is its
    // own reverse (every edge both ways, equal weights: grids, paths,
    // trees made two-way) has one side.
    const bool own_reverse = g.out_start == g.in_start && g.out_to == g.in_from &&
                             g.out_weight == g.in_weight;
    reversed_ = {limits.reversed_only};
    if (!limits.reversed_only && !own_reverse) reversed_.push_back(true);
    const int sides = static_cast<int>(reversed_.size());
    const int64_t memory =
        limits.memory_bytes > 0 ? limits.memory_bytes : int64_t{256} << 20;
    // a quarter for the threads' stacks, the rest for the memo (shared by
    // the sides in the quick rounds, the chosen side's after)
    stack_bytes_ = std::max<int64_t>(memory / 4 / threads_, int64_t{1} << 16);
    memo_bytes_ = memory - memory / 4;
    // an automorphism of the part is one of its reverse too
    const std::vector<std::vector<int32_t>> symmetries =
        limits.symmetries && g.k <= limits.symmetric_part_size ? PartSymmetries(g, kMostSymmetries)
                                                        : std::vector<std::vector<int32_t>>();
    for (int side = 0; side < sides; ++side) {
      graphs_.push_back(std::make_unique<SearchGraph>(
          MakeSearchGraph(g, reversed_[side], limits.reductions,
                          limits.reductions && limits.greedy_steps)));
      SetSymmetries(*graphs_.back(), symmetries);
      memos_.push_back(
          std::make_unique<Memo>(graphs_.back()->words, memo_bytes_ / sides, limits.stop,
                                 limits.watch));
      quick_workers_.push_back(std::make_unique<Worker>(
          *graphs_[side], *memos_[side], 0, limits.tie_seed, limits.greedy_steps, stack_bytes_));
    }
  }

  SearchResult Run() {
    QuickRounds();
    DescendingRounds(ChooseSides());
    if (!stopped_) result_.lower_bound = result_.width;
    result_.proven = result_.lower_bound == result_.width;
    result_.nodes = 0;
    for (const auto &worker : quick_workers_) result_.nodes += worker->nodes();
    for (const auto &side : workers_)
      for (const auto &worker : side) result_.nodes += worker->nodes();
    result_.memo_bytes = released_bytes_;
    for (const auto &memo : memos_)
      if (memo) result_.memo_bytes += memo->bytes();
    if (limits_.progress) limits_.progress(result_.width, -1);
    return std::move(result_);
  }

  int sides() const { return static_cast<int>(reversed_.size()); }

  // An order found at w on a side becomes the answer.
  void Take(std::vector<int32_t> order, bool from_reversed, int64_t w) {
    if (from_reversed) std::reverse(order.begin(), order.end());
    result_.order = std::move(order);
    result_.width = PartOrderWidth(g_, result_.order);
    result_.board_order = false;
    if (result_.width > w) throw std::logic_error("the search found an order above its bound");
  }

  // Quick rounds from the lower bound up, one worker a side with a small
  // node budget each: refutations of small W are cheap and raise the
  // proved lower bound, which is what a stopped search reports, and the
  // nodes each side took to refute the same W tell which tree is the
  // smaller. The memo keeps each set's W, so what they rule out stays true
  // for the rounds below.
  void QuickRounds() {
    const int sides = this->sides();
    refuted_.assign(sides, -1);
    cost_.assign(sides, 0);
    // a quarter of a node budget, and never more than without one
    quick_budget_ = std::max<uint64_t>(
        std::min<uint64_t>(limits_.node_budget ? limits_.node_budget / 4 : uint64_t{1} << 19,
                           uint64_t{1} << 19),
        1);
    quick_rounds_ = std::vector<Round>(sides);
    quick_outcomes_.assign(sides, RoundOutcome::kStopped);
    quick_orders_.assign(sides, {});
    quick_nodes_.assign(sides, 0);
    std::vector<bool> spent(sides, false);
    bool found = false;
    while (limits_.quick_rounds && result_.lower_bound < result_.width - 1 && !found &&
           !stopped_) {
      std::vector<int> running;
      for (int side = 0; side < sides; ++side)
        if (!spent[side]) {
          quick_rounds_[side].w = result_.lower_bound;
          quick_rounds_[side].over.store(false);
          running.push_back(side);
        }
      RunQuickRound(running);
      bool any = false;
      int64_t next = result_.lower_bound + 1;  // the least W not yet ruled out
      for (int side : running) {
        if (quick_outcomes_[side] == RoundOutcome::kRuledOut) {
          refuted_[side] = result_.lower_bound;
          cost_[side] = quick_nodes_[side];
          next = std::max(next, quick_workers_[side]->overflow());
          any = true;
        } else if (quick_outcomes_[side] == RoundOutcome::kFound) {
          if (!found) Take(std::move(quick_orders_[side]), reversed_[side], result_.lower_bound);
          found = true;
        } else if (quick_outcomes_[side] == RoundOutcome::kGaveUp) {
          spent[side] = true;
        }
      }
      stopped_ = !found && limits_.stop && limits_.stop->Stopped();
      if (found || stopped_ || !any) break;
      // Every W below the least cut the round met above its own is ruled
      // out with it: parts of wide weights skip up to the next cut there is.
      if (next > result_.width) throw std::logic_error("the search ruled out its own order");
      result_.lower_bound = next;
    }
  }

  // One quick round of a side.
  void QuickRound(int side) {
    std::atomic<uint64_t> counter{0};
    const uint64_t before = quick_workers_[side]->nodes();
    try {
      quick_outcomes_[side] = quick_workers_[side]->Run(
          quick_rounds_[side], limits_.stop, quick_budget_, counter, quick_orders_[side], false);
    } catch (const std::bad_alloc &) {
      quick_outcomes_[side] = RoundOutcome::kGaveUp;
    }
    if (quick_outcomes_[side] == RoundOutcome::kFound)
      for (Round &other : quick_rounds_) other.over.store(true);
    quick_nodes_[side] = quick_workers_[side]->nodes() - before;
  }

  // The running sides' rounds, each on a thread of its own when there are
  // two and the last round was long enough to be worth a thread (a part of
  // wide weights can take a million quick rounds of a few nodes); an order
  // found on one side ends the other's round.
  void RunQuickRound(const std::vector<int> &running) {
    std::thread second;
    if (running.size() == 2 && threads_ >= 2 &&
        *std::max_element(quick_nodes_.begin(), quick_nodes_.end()) >= (uint64_t{1} << 14)) {
      try {
        second = std::thread([this, side = running[1]] { QuickRound(side); });
      } catch (const std::exception &) {  // system_error, or bad_alloc for its state
      }
    }
    QuickRound(running[0]);
    if (second.joinable()) {
      second.join();
    } else if (running.size() == 2) {
      QuickRound(running[1]);
    }
  }

  // The side that refuted the larger W, or the same W in fewer nodes; the
  // other side's memo is let go. Where neither refuted any (the quick
  // rounds did not run, or gave up on both at the same W), the nodes tell
  // nothing, and both sides are searched at once: the cheaper tree may be
  // either one, and a part must be proved as fast as its reverse.
  std::vector<int> ChooseSides() {
    if (sides() == 2 && refuted_[0] < 0 && refuted_[1] < 0) {
      result_.reversed = reversed_[0];
      return {0, 1};
    }
    int side = 0;
    for (int s = 1; s < sides(); ++s)
      if (refuted_[s] > refuted_[side] || (refuted_[s] == refuted_[side] && cost_[s] < cost_[side]))
        side = s;
    for (int s = 0; s < sides(); ++s)
      if (s != side) {
        released_bytes_ += memos_[s]->bytes();
        memos_[s].reset();
      }
    result_.reversed = reversed_[side];
    return {side};
  }

  // W from the upper bound down on every thread: each success is a better
  // order, the first failure proves the width. With two sides, each has
  // its own memo (half the room each) and its share of the threads, and
  // the first side to decide a round decides it for both: an order of
  // either side is an order of the part, a failure of either a proof.
  void DescendingRounds(const std::vector<int> &sides) {
    const int count = static_cast<int>(sides.size());
    workers_.resize(this->sides());
    for (int j = 0; j < count; ++j) {
      const int side = sides[j];
      memos_[side]->Allow(memo_bytes_ / count);
      const int threads = count == 1 ? threads_ : std::max(1, (threads_ + (j == 0)) / 2);
      for (int t = 0; t < threads; ++t)
        workers_[side].push_back(std::make_unique<Worker>(
            *graphs_[side], *memos_[side], t, limits_.tie_seed, limits_.greedy_steps,
            stack_bytes_));
    }
    std::vector<int> running = sides;
    // one thread for two sides: they take turns, each with a node budget
    // that doubles every turn (the memo keeps what a turn ruled out)
    uint64_t turn_budget = count == 2 && threads_ == 1 ? quick_budget_ : 0;
    for (int64_t w = result_.width - 1; w >= result_.lower_bound && !stopped_;) {
      if (BoardOrder()) {
        w = result_.width - 1;
        continue;
      }
      if (limits_.progress) limits_.progress(result_.width, w);
      int side = -1;
      std::vector<int32_t> order;
      const RoundOutcome outcome = turn_budget > 0 ? Turns(w, running, turn_budget, order, side)
                                                   : RunRound(w, running, order, side);
      if (outcome == RoundOutcome::kFound) {
        Take(std::move(order), reversed_[side], w);
        result_.reversed = reversed_[side];
        w = result_.width - 1;
      } else if (outcome == RoundOutcome::kRuledOut) {
        result_.lower_bound = w + 1;
        result_.reversed = reversed_[side];
        break;
      } else if (outcome == RoundOutcome::kStopped &&
                 !(limits_.stop && limits_.stop->Stopped()) && BoardOrder()) {
        w = result_.width - 1;  // the board's order ended the round
      } else {
        stopped_ = true;
        result_.gave_up = outcome == RoundOutcome::kGaveUp;
        break;
      }
    }
  }

  // An order of the order search's narrower than the best, from the
  // board: false when there is none.
  bool BoardOrder() {
    if (!limits_.board || limits_.board->width() >= result_.width) return false;
    auto [width, order] = limits_.board->Best();
    if (width >= result_.width) return false;
    if (chains_) {
      // the part's order without the chains: no wider on g
      order = chains_->Restrict(order);
      const int64_t narrower = PartOrderWidth(g_, order);
      if (narrower > width) throw std::logic_error("the board's order is wider without its chains");
      width = narrower;
    } else if (PartOrderWidth(g_, order) != width) {
      throw std::logic_error("the board's order has another width");
    }
    result_.order = std::move(order);
    result_.width = width;
    result_.board_order = true;
    return true;
  }

  // One round at w on the running sides, each on its own workers and memo.
  // The first worker of a side to find an order or rule w out decides the
  // side's round (a failure by one thread is a whole proof: the memo holds
  // only proved facts), and with it the other side's, which is told to
  // end; a side's worker 0 is the last word on a stop or a budget. A side
  // that gives up leaves the round to the other. side: the deciding one.
  RoundOutcome RunRound(int64_t w, const std::vector<int> &running, std::vector<int32_t> &order,
                        int &side) {
    const int count = static_cast<int>(running.size());
    std::vector<Round> rounds(count);
    std::vector<std::pair<int, int>> slots;  // each thread's side (index in running), worker
    for (int j = 0; j < count; ++j) {
      rounds[j].w = w;
      rounds[j].board = limits_.board;
      memos_[running[j]]->Abandon(false);
      for (size_t t = 0; t < workers_[running[j]].size(); ++t)
        slots.emplace_back(j, static_cast<int>(t));
    }
    std::mutex mutex;  // guards decider
    int decider = -1;  // the first side to find an order or rule w out
    auto work = [&](int slot) {
      const auto [j, t] = slots[slot];
      Round &round = rounds[j];
      std::vector<int32_t> found;
      RoundOutcome outcome;
      try {
        outcome = workers_[running[j]][t]->Run(round, limits_.stop, limits_.node_budget,
                                               all_nodes_, found, limits_.sleep_sets);
      } catch (const std::bad_alloc &) {
        outcome = RoundOutcome::kGaveUp;  // out of memory: as the memory given
      }
      const bool answer = outcome == RoundOutcome::kFound || outcome == RoundOutcome::kRuledOut;
      {
        std::lock_guard<std::mutex> lock(round.mutex);
        if (round.decided) return;
        if (!answer && t != 0) return;
        if (outcome == RoundOutcome::kStopped && round.over.load()) return;
        round.decided = true;
        round.outcome = outcome;
        memos_[running[j]]->Abandon(true);
        round.order = std::move(found);
        round.over.store(true);
      }
      if (!answer) return;
      std::lock_guard<std::mutex> lock(mutex);
      if (decider >= 0) return;
      decider = j;
      for (int other = 0; other < count; ++other)
        if (other != j) {
          memos_[running[other]]->Abandon(true);
          rounds[other].over.store(true);
        }
    };
    result_.threads = std::max(result_.threads,
                               RunOnThreads(static_cast<int>(slots.size()), work));
    if (decider >= 0) {
      side = running[decider];
      order = std::move(rounds[decider].order);
      return rounds[decider].outcome;
    }
    // no answer: a give-up where every side gave up, else a stop
    bool all_gave_up = true;
    for (Round &round : rounds)
      all_gave_up = all_gave_up && round.decided && round.outcome == RoundOutcome::kGaveUp;
    return all_gave_up ? RoundOutcome::kGaveUp : RoundOutcome::kStopped;
  }

  // A round at w on one thread for two sides: turns of `budget` nodes a
  // side, the budget doubling after each pair of turns, which begins with
  // the side that went second in the last (both kept for the next
  // round). A side that gives up before its budget is spent (memory) is
  // out of the turns.
  RoundOutcome Turns(int64_t w, std::vector<int> &running, uint64_t &budget,
                     std::vector<int32_t> &order, int &side) {
    while (!running.empty()) {
      for (size_t j = 0; j < running.size();) {
        Round round;
        round.w = w;
        round.board = limits_.board;
        Memo &memo = *memos_[running[j]];
        memo.Abandon(false);
        uint64_t turn = budget;
        if (limits_.node_budget) {
          const uint64_t spent = all_nodes_.load();
          if (spent >= limits_.node_budget) return RoundOutcome::kGaveUp;
          turn = std::min(turn, limits_.node_budget - spent);
        }
        std::atomic<uint64_t> counter{0};
        RoundOutcome outcome;
        try {
          outcome = workers_[running[j]][0]->Run(round, limits_.stop, turn, counter, order,
                                                 limits_.sleep_sets);
        } catch (const std::bad_alloc &) {
          outcome = RoundOutcome::kGaveUp;
        }
        all_nodes_ += counter.load();
        if (outcome == RoundOutcome::kFound || outcome == RoundOutcome::kRuledOut) {
          side = running[j];
          return outcome;
        }
        if (outcome == RoundOutcome::kStopped) return outcome;
        if (counter.load() < turn) {  // gave up for memory
          running.erase(running.begin() + static_cast<std::ptrdiff_t>(j));
          continue;
        }
        ++j;
      }
      // the other side first next time: neither side of a part or of its
      // reverse always waits for the other's turn
      std::reverse(running.begin(), running.end());
      budget *= 2;
    }
    return RoundOutcome::kGaveUp;
  }

  const PartGraph &g_;
  const SearchLimits &limits_;
  const int threads_;
  const ChainReduction *chains_;
  SearchResult result_;
  std::vector<bool> reversed_;  // each side's: the reversed graph
  int64_t stack_bytes_ = 0, memo_bytes_ = 0;
  std::vector<std::unique_ptr<SearchGraph>> graphs_;
  std::vector<std::unique_ptr<Memo>> memos_;
  std::vector<std::unique_ptr<Worker>> quick_workers_;
  std::vector<std::vector<std::unique_ptr<Worker>>> workers_;  // by side, the descending rounds
  bool stopped_ = false;
  // the quick rounds: the largest W each side refuted, the nodes that took
  std::vector<int64_t> refuted_;
  std::vector<uint64_t> cost_;
  uint64_t quick_budget_ = 0;
  std::vector<Round> quick_rounds_;
  std::vector<RoundOutcome> quick_outcomes_;
  std::vector<std::vector<int32_t>> quick_orders_;
  std::vector<uint64_t> quick_nodes_;
  int64_t released_bytes_ = 0;  // the other side's memo, at its most
  std::atomic<uint64_t> all_nodes_{0};
};

}  // namespace

SearchResult SearchPart(const PartGraph &g, int64_t lower, int64_t upper,
                        std::vector<int32_t> upper_order, const SearchLimits &limits) {
  if (g.k <= 1 || upper <= lower) {
    SearchResult result;
    result.order = std::move(upper_order);
    result.width = upper;
    result.proven = true;
    result.lower_bound = upper;
    return result;
  }
  // The search runs on the part with its chains replaced by edges: the
  // same width, fewer sets. A few chains spare little and change the first
  // children: a mesh without its corners (4 of 648) took 30 s to find the
  // order it found in 2 s, so the part loses its chains where they hold a
  // sixteenth of its vertices or more.
  ChainReduction chains = limits.reductions ? ReduceChains(g) : ChainReduction();
  if (16 * static_cast<int64_t>(chains.removed()) < g.k) chains = ChainReduction();
  if (chains.removed() == 0) {
    PartSearch search(g, lower, upper, std::move(upper_order), limits, nullptr);
    return search.Run();
  }
  std::vector<int32_t> order = chains.Restrict(upper_order);
  const int64_t width = PartOrderWidth(chains.graph, order);
  SearchResult result;
  if (width <= lower) {
    result.order = std::move(order);
    result.width = width;
    result.proven = true;
    result.lower_bound = width;
  } else {
    PartSearch search(chains.graph, lower, width, std::move(order), limits, &chains);
    result = search.Run();
  }
  result.order = chains.Expand(std::move(result.order));
  const int64_t expanded = PartOrderWidth(g, result.order);
  if (expanded != result.width)
    throw std::logic_error("an order with its chains put back has another width");
  return result;
}

}  // namespace detail
}  // namespace quorvel
