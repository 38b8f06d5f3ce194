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
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "order_search.h"
#include "search.h"

namespace quorvel {
namespace detail {
namespace {

// The weight between each two neighbours, both directions added, and each
// vertex's out-weight: all the search needs of the graph.
struct SearchGraph {
  int32_t k = 0;
  int words = 0;
  std::vector<int32_t> start, to;
  std::vector<int64_t> weight;
  std::vector<int64_t> out;      // out-weight of each vertex
  std::vector<uint64_t> zobrist; // a random word per vertex, for hashing sets
};

// reversed: every edge turned around (the same cuts, read from the other
// end of the order).
SearchGraph MakeSearchGraph(const PartGraph &g, bool reversed) {
  SearchGraph s;
  s.k = g.k;
  s.words = (g.k + 63) / 64;
  Neighbours both = MakeNeighbours(g);
  s.start = std::move(both.start);
  s.to = std::move(both.to);
  s.weight = std::move(both.weight);
  s.out.assign(g.k, 0);
  for (int32_t u = 0; u < g.k; ++u) {
    if (reversed)
      for (int32_t e = g.in_start[u]; e < g.in_start[u + 1]; ++e) s.out[u] += g.in_weight[e];
    else
      for (int32_t e = g.out_start[u]; e < g.out_start[u + 1]; ++e) s.out[u] += g.out_weight[e];
  }
  std::mt19937_64 random(0x9e3779b97f4a7c15ull);
  s.zobrist.resize(g.k);
  for (uint64_t &z : s.zobrist) z = random();
  return s;
}

// Ruled-out sets: buckets of a version word and four slots of [W + 1 (0:
// empty), hash, the set's words]. A writer takes a bucket by making its
// version odd and releases it even; a reader takes no lock, and reads the
// bucket again if its version changed meanwhile (a sequence lock: no
// thread waits for another on a lookup, and no line but the bucket's own is
// written). Every word is an atomic, loaded and stored relaxed.
//
// Growing moves every entry, so no thread may be using the table then:
// the threads that use it hold it (Enter, Leave) and let go at their
// checkpoints when a growth is wanted; the last to let go grows it.
class Memo {
 public:
  Memo(int words, int64_t max_bytes, const StopCheck *stop)
      : words_(words), slot_words_(2 + static_cast<size_t>(words)),
        bucket_words_(1 + kWays * slot_words_), stop_(stop) {
    max_slots_ = MaxSlots(max_bytes);
    Allocate(std::min<int64_t>(max_slots_, 4096));
  }

  ~Memo() { Unmap(table_, table_words_); }
  Memo(const Memo &) = delete;
  Memo &operator=(const Memo &) = delete;

  int64_t bytes() const { return peak_bytes_.load(std::memory_order_relaxed); }

  // Lets the memo grow up to max_bytes from now on (never below what it
  // has). Only while no thread holds it.
  void Allow(int64_t max_bytes) { max_slots_ = std::max(Slots(), MaxSlots(max_bytes)); }

  // Growing gives up (and the memo stays as it is) when stop says so or
  // abandon is set: copying gigabytes must not hold up a stop.
  void Abandon(bool abandon) { abandon_.store(abandon, std::memory_order_relaxed); }

  // A thread uses the table only between Enter and Leave, and calls
  // Checkpoint every so often in between. A thread that waits for a
  // growth helps to move the entries.
  void Enter() {
    std::unique_lock<std::mutex> lock(grow_mutex_);
    AwaitGrowth(lock);
    ++holders_;
  }
  void Leave() {
    std::unique_lock<std::mutex> lock(grow_mutex_);
    --holders_;
    if (GrowthDue()) {
      StartGrowth();
      AwaitGrowth(lock);
    }
  }
  void Checkpoint() {
    if (!grow_wanted_.load(std::memory_order_relaxed)) return;
    std::unique_lock<std::mutex> lock(grow_mutex_);
    --holders_;
    if (GrowthDue()) StartGrowth();
    AwaitGrowth(lock);
    ++holders_;
  }

  // Starts loading the bucket of hash, which Known will read: the load
  // is the search's largest cost, and overlaps this way with other work.
  void Prefetch(uint64_t hash) const {
    const std::atomic<uint64_t> *bucket = Bucket(hash);
    __builtin_prefetch(bucket);
    __builtin_prefetch(bucket + 8);
  }

  // The largest W at which set (hash) is known to admit no order; -1 if
  // none is known.
  int64_t Known(uint64_t hash, const uint64_t *set) const {
    const std::atomic<uint64_t> *bucket = Bucket(hash);
    for (;;) {
      const uint64_t version = bucket[0].load(std::memory_order_acquire);
      if (version & 1) {
        Pause();
        continue;
      }
      uint64_t found = 0;
      const std::atomic<uint64_t> *slot = bucket + 1;
      for (int i = 0; i < kWays && !found; ++i, slot += slot_words_)
        if (slot[1].load(std::memory_order_relaxed) == hash && Same(slot + 2, set))
          found = slot[0].load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (bucket[0].load(std::memory_order_relaxed) == version)
        return static_cast<int64_t>(found) - 1;
    }
  }

  // fresh counts the caller's new entries, added to the memo's own count
  // a batch at a time: one shared counter written on every insertion, by
  // every thread, cost more than the insertions.
  void Insert(uint64_t hash, const uint64_t *set, int64_t w, int64_t &fresh_count) {
    std::atomic<uint64_t> *bucket = Bucket(hash);
    uint64_t version = bucket[0].load(std::memory_order_relaxed);
    for (;;) {
      if (!(version & 1) && bucket[0].compare_exchange_weak(version, version + 1,
                                                           std::memory_order_acquire,
                                                           std::memory_order_relaxed))
        break;
      Pause();
      version = bucket[0].load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_release);
    std::atomic<uint64_t> *slot = bucket + 1, *target = nullptr;
    uint64_t target_w = 0;
    bool fresh = false;
    for (int i = 0; i < kWays; ++i, slot += slot_words_) {
      const uint64_t slot_w = slot[0].load(std::memory_order_relaxed);
      if (slot_w != 0 && slot[1].load(std::memory_order_relaxed) == hash && Same(slot + 2, set)) {
        if (slot_w < static_cast<uint64_t>(w) + 1)
          slot[0].store(static_cast<uint64_t>(w) + 1, std::memory_order_relaxed);
        target = nullptr;
        break;
      }
      // an empty slot, else the one that rules out least
      if (!target || (target_w != 0 && (slot_w == 0 || slot_w < target_w)))
        target = slot, target_w = slot_w;
    }
    if (target) {
      fresh = target_w == 0;
      target[0].store(static_cast<uint64_t>(w) + 1, std::memory_order_relaxed);
      target[1].store(hash, std::memory_order_relaxed);
      for (int i = 0; i < words_; ++i) target[2 + i].store(set[i], std::memory_order_relaxed);
    }
    bucket[0].store(version + 2, std::memory_order_release);
    if (fresh && ++fresh_count == kBatch) {
      fresh_count = 0;
      const int64_t used = used_.fetch_add(kBatch, std::memory_order_relaxed) + kBatch;
      if (used * 2 > Slots() && Slots() < max_slots_)
        grow_wanted_.store(true, std::memory_order_relaxed);
    }
  }

 private:
  static constexpr int kWays = 4;
  static constexpr int64_t kBatch = 64;

  // The most slots a table may have within max_bytes: growing holds the
  // old table and the new one, twice the size.
  int64_t MaxSlots(int64_t max_bytes) const {
    const int64_t slot_bytes = static_cast<int64_t>(slot_words_ * 8);
    int64_t slots = kWays;
    while (slots * 3 * slot_bytes <= max_bytes && slots < (int64_t{1} << 40)) slots *= 2;
    return slots;
  }

  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  static uint64_t Mix(uint64_t x) {
    x ^= x >> 31;
    x *= 0x7fb5d329728ea185ull;
    x ^= x >> 27;
    return x;
  }

  int64_t Slots() const { return static_cast<int64_t>(buckets_ * kWays); }

  std::atomic<uint64_t> *Bucket(uint64_t hash) const {
    return table_ + (Mix(hash) & (buckets_ - 1)) * bucket_words_;
  }

  bool Same(const std::atomic<uint64_t> *words, const uint64_t *set) const {
    for (int i = 0; i < words_; ++i)
      if (words[i].load(std::memory_order_relaxed) != set[i]) return false;
    return true;
  }

  // Growing: the table of twice the buckets is made by the last thread to
  // let go of the old one, and the entries are moved by every thread that
  // waits, a run of old buckets at a time. Bucket b's entries go to b or
  // b + buckets in the new table, so runs never meet.
  static constexpr uint64_t kRun = 256;  // old buckets moved at a time

  // What the threads moving entries share; set under grow_mutex_ before
  // moving_, read by each mover from its own copy.
  struct Move {
    const std::atomic<uint64_t> *old = nullptr;
    uint64_t old_buckets = 0;
    std::atomic<uint64_t> *fresh = nullptr;
    uint64_t runs = 0;
  };

  // Under grow_mutex_: a growth is wanted and no thread holds the table or
  // is still in a mover's loop (which may hold an earlier growth's Move).
  bool GrowthDue() const {
    return holders_ == 0 && movers_ == 0 && !moving_ &&
           grow_wanted_.load(std::memory_order_relaxed);
  }

  // Under grow_mutex_.
  void StartGrowth() {
    const uint64_t buckets = buckets_ * 2;
    Move move;
    try {
      move.fresh = Map(buckets * bucket_words_);
    } catch (const std::bad_alloc &) {
      max_slots_ = Slots();  // stay as we are
      grow_wanted_.store(false, std::memory_order_relaxed);
      grown_.notify_all();
      return;
    }
    peak_bytes_.store(std::max<int64_t>(peak_bytes_.load(std::memory_order_relaxed),
                                        static_cast<int64_t>((buckets * bucket_words_ + table_words_) * 8)),
                      std::memory_order_relaxed);
    move.old = table_;
    move.old_buckets = buckets_;
    move.runs = (buckets_ + kRun - 1) / kRun;
    move_ = move;
    next_run_.store(0, std::memory_order_relaxed);
    runs_done_.store(0, std::memory_order_relaxed);
    moved_.store(0, std::memory_order_relaxed);
    move_failed_.store(false, std::memory_order_relaxed);
    moving_ = true;
    grown_.notify_all();
  }

  // Under grow_mutex_ (let go while moving): until the growth wanted is
  // done, moves runs of entries or waits.
  void AwaitGrowth(std::unique_lock<std::mutex> &lock) {
    while (grow_wanted_.load(std::memory_order_relaxed)) {
      if (moving_ && next_run_.load(std::memory_order_relaxed) < move_.runs) {
        const Move move = move_;
        ++movers_;
        lock.unlock();
        MoveRuns(move);
        lock.lock();
        --movers_;
        if (GrowthDue()) StartGrowth();
        continue;
      }
      grown_.wait(lock);
    }
  }

  // Moves runs until none is left; whoever moves the last one puts the
  // new table in place. A stop (or abandon) leaves the old table.
  void MoveRuns(const Move &move) {
    const uint64_t buckets = move.old_buckets * 2;
    for (;;) {
      const uint64_t run = next_run_.fetch_add(1, std::memory_order_relaxed);
      if (run >= move.runs) return;
      if (abandon_.load(std::memory_order_relaxed) || (stop_ && stop_->Stopped()))
        move_failed_.store(true, std::memory_order_relaxed);
      if (!move_failed_.load(std::memory_order_relaxed)) {
        int64_t moved = 0;
        const uint64_t end = std::min(move.old_buckets, (run + 1) * kRun);
        for (uint64_t b = run * kRun; b < end; ++b) {
          const std::atomic<uint64_t> *s = move.old + b * bucket_words_ + 1;
          for (int i = 0; i < kWays; ++i, s += slot_words_) {
            if (s[0].load(std::memory_order_relaxed) == 0) continue;
            std::atomic<uint64_t> *slot = move.fresh +
                (Mix(s[1].load(std::memory_order_relaxed)) & (buckets - 1)) * bucket_words_ + 1;
            for (int j = 0; j < kWays; ++j, slot += slot_words_)
              if (slot[0].load(std::memory_order_relaxed) == 0) {
                for (size_t x = 0; x < slot_words_; ++x)
                  slot[x].store(s[x].load(std::memory_order_relaxed), std::memory_order_relaxed);
                ++moved;
                break;
              }
          }
        }
        moved_.fetch_add(moved, std::memory_order_relaxed);
      }
      if (runs_done_.fetch_add(1, std::memory_order_acq_rel) + 1 == move.runs) {
        std::lock_guard<std::mutex> lock(grow_mutex_);
        if (move_failed_.load(std::memory_order_relaxed)) {
          Unmap(move.fresh, buckets * bucket_words_);
        } else {
          Unmap(table_, table_words_);
          table_ = move.fresh;
          table_words_ = buckets * bucket_words_;
          buckets_ = buckets;
          used_.store(moved_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        }
        moving_ = false;
        grow_wanted_.store(false, std::memory_order_relaxed);
        grown_.notify_all();
        return;
      }
    }
  }

  // Zeroed pages from the kernel, untouched until used, in huge pages
  // where the system gives them: each lookup lands on a page of its own,
  // and with small pages most of its time went to the address lookup.
  static std::atomic<uint64_t> *Map(size_t words) {
    static_assert(sizeof(std::atomic<uint64_t>) == 8, "a table word is a plain word");
    void *p = mmap(nullptr, words * 8, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (words * 8 >= (size_t{2} << 20)) madvise(p, words * 8, MADV_HUGEPAGE);
#endif
    return static_cast<std::atomic<uint64_t> *>(p);
  }
  static void Unmap(std::atomic<uint64_t> *table, size_t words) {
    if (table) munmap(table, words * 8);
  }

  // The first table, of so many slots.
  void Allocate(int64_t slots) {
    buckets_ = static_cast<uint64_t>(slots / kWays);
    table_words_ = buckets_ * bucket_words_;
    table_ = Map(table_words_);
    peak_bytes_.store(static_cast<int64_t>(table_words_ * 8), std::memory_order_relaxed);
  }

  int words_;
  size_t slot_words_, bucket_words_;
  const StopCheck *stop_;
  std::atomic<uint64_t> *table_ = nullptr;  // mapped
  size_t table_words_ = 0;
  uint64_t buckets_ = 0;  // changed only while no thread holds the table
  std::atomic<int64_t> used_{0};
  std::atomic<int64_t> peak_bytes_{0};
  int64_t max_slots_ = 0;
  std::atomic<bool> abandon_{false};
  std::atomic<bool> grow_wanted_{false};
  std::mutex grow_mutex_;
  std::condition_variable grown_;
  int holders_ = 0;      // under grow_mutex_, as the rest of a growth's state
  int movers_ = 0;       // threads in MoveRuns
  bool moving_ = false;  // a growth's entries are being moved
  Move move_;
  std::atomic<uint64_t> next_run_{0}, runs_done_{0};
  std::atomic<int64_t> moved_{0};
  std::atomic<bool> move_failed_{false};
};

enum class Outcome { kFound, kRuledOut, kStopped, kGaveUp };

// What the threads of one round share.
struct Round {
  int64_t w = 0;
  const OrderBoard *board = nullptr;  // an order within w there ends the round
  std::atomic<bool> over{false};  // some thread has the answer, or a stop
  std::mutex mutex;
  Outcome outcome = Outcome::kStopped;
  bool decided = false;
  std::vector<int32_t> order;
};

// An allocator of whole cache lines: the arrays each thread writes on every
// step must share no line with another thread's (the workers are made one
// after another by one thread, and their small arrays would sit side by
// side: 6 % of the time on 15 threads went to passing those lines).
template <class T>
struct LineAllocator {
  using value_type = T;
  static constexpr std::size_t kLine = 64;
  LineAllocator() = default;
  template <class U>
  LineAllocator(const LineAllocator<U> &) {}
  T *allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T) - kLine) throw std::bad_alloc();
    const std::size_t bytes = (n * sizeof(T) + kLine - 1) / kLine * kLine;
    return static_cast<T *>(::operator new(bytes, std::align_val_t(kLine)));
  }
  void deallocate(T *p, std::size_t) { ::operator delete(p, std::align_val_t(kLine)); }
  template <class U>
  bool operator==(const LineAllocator<U> &) const { return true; }
  template <class U>
  bool operator!=(const LineAllocator<U> &) const { return false; }
};
template <class T>
using LineVector = std::vector<T, LineAllocator<T>>;

// One thread's search state: the current set, everything's cut increase,
// the order so far and the stack of open nodes.
class alignas(64) Worker {
 public:
  Worker(const SearchGraph &g, Memo &memo, int id, uint64_t tie_seed, bool greedy_steps,
         int64_t stack_bytes)
      : g_(g), memo_(memo), greedy_(greedy_steps), stack_bytes_(stack_bytes),
        random_(0x51ed + static_cast<uint64_t>(id) + tie_seed * 0x9e3779b97f4a7c15ull),
        random_ties_(id != 0 || tie_seed != 0),
        set_(g.words, 0), sleep_child_(g.words, 0), delta_(g.k), in_set_(g.k, 0), tie_(g.k, 0) {
    placed_.reserve(g.k);
  }

  uint64_t nodes() const { return nodes_; }
  // After a round that ruled its W out: the least cut above W that it
  // met (of a set it did not enter, or W' + 1 for a set the memo ruled
  // out at W' only). A search at any W below it walks the same sets, so
  // the width is at least that.
  int64_t overflow() const { return overflow_; }

  Outcome Run(Round &round, const StopCheck *stop, uint64_t node_budget,
              std::atomic<uint64_t> &all_nodes, std::vector<int32_t> &order, bool sleep) {
    const int64_t w = round.w;
    overflow_ = kNoCut;
    // A frame's sleep sets take k / 4 bytes, at a depth of up to k frames:
    // on a part of thousands of vertices they could take more than the
    // stack may, and the search goes on without them.
    sleep_ = sleep && 16 * static_cast<int64_t>(g_.words) * g_.k <= stack_bytes_ / 2;
    Reset();
    // holds the memo while searching, whatever way this ends
    struct Hold {
      Memo &memo;
      explicit Hold(Memo &m) : memo(m) { memo.Enter(); }
      ~Hold() { memo.Leave(); }
    } hold(memo_);
    auto finish = [&](Outcome outcome) {
      Undo(0);
      return outcome;
    };
    Close(-1);
    if (static_cast<int32_t>(placed_.size()) == g_.k) {
      order.assign(placed_.begin(), placed_.end());
      return finish(Outcome::kFound);
    }
    const size_t begin = Gather(w);
    if (arena_.size() == begin) {
      overflow_ = gathered_overflow_;
      return finish(Outcome::kRuledOut);
    }
    Open(w, 0, begin);
    // Checks after about 2048 words of set scanned, whatever k: every
    // 1024 steps up to 64 vertices, every step or few at 10^5, so that a
    // stop takes a millisecond or less.
    const uint64_t step_cost = 1 + static_cast<uint64_t>(g_.words);
    uint64_t since_check = 0, steps = 0;
    while (!frames_.empty()) {
      ++steps;
      if ((since_check += step_cost) >= 2048) {
        since_check = 0;
        const uint64_t total = all_nodes.fetch_add(steps, std::memory_order_relaxed) + steps;
        steps = 0;
        if (round.over.load(std::memory_order_relaxed)) return finish(Outcome::kStopped);
        if (round.board && round.board->width() <= w) return finish(Outcome::kStopped);
        if (stop && stop->Stopped()) return finish(Outcome::kStopped);
        if (node_budget && total >= node_budget) return finish(Outcome::kGaveUp);
        memo_.Checkpoint();
      }
      Frame &f = frames_.back();
      if (f.next == f.end) {
        // ruled out for every W below the least cut above W its subtree met
        const int64_t met = overflow_;
        memo_.Insert(hash_, set_.data(), std::max(w, std::min(met, kNoCut) - 1), fresh_);
        const int32_t mark = f.mark;
        arena_.resize(f.begin);
        frames_.pop_back();
        if (!frames_.empty()) overflow_ = std::min(frames_.back().overflow, met);
        Undo(mark);
        continue;
      }
      const int32_t v = arena_[f.next++];
      // the next sibling's bucket, loaded while this child is looked at
      // (the ones loaded when the node was opened are gone by now if the
      // last child's subtree was large)
      if (f.next < f.end) memo_.Prefetch(hash_ ^ g_.zobrist[arena_[f.next]]);
      ++nodes_;
      const size_t top = frames_.size() - 1;
      if (sleep_) Done(top)[v >> 6] |= uint64_t{1} << (v & 63);
      if (DeadEnd(f, top, v, w)) continue;
      const int32_t mark = static_cast<int32_t>(placed_.size());
      Add(v);
      if (sleep_) Asleep(top, w);
      Close(v);
      if (static_cast<int32_t>(placed_.size()) == g_.k) {
        order.assign(placed_.begin(), placed_.end());
        return finish(Outcome::kFound);
      }
      const int64_t known = memo_.Known(hash_, set_.data());
      if (known >= w) {
        overflow_ = std::min(overflow_, known + 1);
        Undo(mark);
        continue;
      }
      // A set with no child is a dead end found again by a scan: it is
      // worth no room in the memo.
      const size_t children = Gather(w);
      if (arena_.size() == children) {
        // with children asleep it is no dead end to a scan from elsewhere
        if (slept_) memo_.Insert(hash_, set_.data(), w, fresh_);
        overflow_ = std::min(overflow_, gathered_overflow_);
        Undo(mark);
        continue;
      }
      Open(w, mark, children);
      if (static_cast<int64_t>(arena_.capacity() * 4 + frames_.capacity() * sizeof(Frame) +
                               bits_.capacity() * 8) > stack_bytes_)
        return finish(Outcome::kGaveUp);
    }
    return Outcome::kRuledOut;
  }

 private:
  struct Frame {
    int32_t mark;            // placed_.size() before the vertex that made this node
    size_t begin, next, end; // its children in arena_
    int64_t least, second;   // the two smallest increases of the vertices left
    int32_t least_vertex;    // the vertex of the smallest
    int64_t overflow;        // see overflow(), for this node's subtree so far,
                             // kept here while a child's is worked out
  };

  void Reset() {
    std::fill(set_.begin(), set_.end(), 0);
    std::fill(in_set_.begin(), in_set_.end(), 0);
    std::fill(sleep_child_.begin(), sleep_child_.end(), 0);
    delta_.assign(g_.out.begin(), g_.out.end());
    cut_ = 0;
    hash_ = 0;
    placed_.clear();
    frames_.clear();
    arena_.clear();
    // thread 0 breaks ties by vertex number (unless a tie seed is given),
    // the others at random, so that they walk different parts of the tree
    // first
    for (int32_t v = 0; v < g_.k; ++v) tie_[v] = random_ties_ ? static_cast<uint32_t>(random_()) : 0;
  }

  void Add(int32_t v) {
    cut_ += delta_[v];
    set_[v >> 6] |= uint64_t{1} << (v & 63);
    in_set_[v] = 1;
    hash_ ^= g_.zobrist[v];
    placed_.push_back(v);
    for (int32_t e = g_.start[v]; e < g_.start[v + 1]; ++e) delta_[g_.to[e]] -= g_.weight[e];
  }

  void Undo(int32_t mark) {
    while (static_cast<int32_t>(placed_.size()) > mark) {
      const int32_t v = placed_.back();
      placed_.pop_back();
      for (int32_t e = g_.start[v]; e < g_.start[v + 1]; ++e) delta_[g_.to[e]] += g_.weight[e];
      set_[v >> 6] &= ~(uint64_t{1} << (v & 63));
      in_set_[v] = 0;
      hash_ ^= g_.zobrist[v];
      cut_ -= delta_[v];
    }
  }

  // Rule (a) from the vertex just added (all vertices at the root): every
  // vertex whose cut increase is no longer positive joins, until none.
  void Close(int32_t added) {
    if (!greedy_) return;
    work_.clear();
    if (added < 0) {
      for (int32_t v = 0; v < g_.k; ++v)
        if (delta_[v] <= 0) work_.push_back(v);
    } else {
      Touch(added);
    }
    while (!work_.empty()) {
      const int32_t v = work_.back();
      work_.pop_back();
      if (in_set_[v] || delta_[v] > 0) continue;
      Add(v);
      Touch(v);
    }
  }

  void Touch(int32_t v) {
    for (int32_t e = g_.start[v]; e < g_.start[v + 1]; ++e) {
      const int32_t u = g_.to[e];
      if (!in_set_[u] && delta_[u] <= 0) work_.push_back(u);
    }
  }

  // The children of the current set, into arena_ from the returned index:
  // the vertices whose addition keeps the cut within w. Also the two
  // smallest cut increases of all the vertices left, for DeadEnd.
  size_t Gather(int64_t w) {
    const size_t begin = arena_.size();
    const int64_t room = w - cut_;
    least_ = second_ = std::numeric_limits<int64_t>::max();
    gathered_overflow_ = kNoCut;
    least_vertex_ = -1;
    slept_ = false;
    for (int word = 0; word < g_.words; ++word) {
      uint64_t free = ~set_[word];
      if (word == g_.words - 1 && (g_.k & 63)) free &= (uint64_t{1} << (g_.k & 63)) - 1;
      const uint64_t asleep = sleep_ ? sleep_child_[word] : 0;
      for (; free; free &= free - 1) {
        const int32_t v = word * 64 + __builtin_ctzll(free);
        const int64_t d = delta_[v];
        if (d <= room) {
          if (asleep >> (v & 63) & 1) {
            // known to fail at w only: nothing learnt of the W above
            slept_ = true;
            gathered_overflow_ = std::min(gathered_overflow_, w + 1);
          } else {
            arena_.push_back(v);
          }
        } else {
          gathered_overflow_ = std::min(gathered_overflow_, cut_ + d);
        }
        if (d < second_) {
          if (d < least_) {
            second_ = least_, least_ = d, least_vertex_ = v;
          } else {
            second_ = d;
          }
        }
      }
    }
    return begin;
  }

  // Whether the child v of the node f (frame top) would be a set with no
  // child of its own, and closed by rule (a) no further: then it needs no
  // visit, no lookup. Its vertices left are v's neighbours, whose increases
  // fall by their weight to v, and the others, which keep theirs (the
  // node's smallest but v's bounds them from below). With sleep sets, a
  // child that is asleep there (see Asleep: done or asleep at f, and
  // within W) counts as none; the others within W are f's later children,
  // the least of which comes first. False when unsure.
  bool DeadEnd(const Frame &f, size_t top, int32_t v, int64_t w) {
    if (static_cast<int32_t>(placed_.size()) + 1 == g_.k) return false;  // v is the last
    const int64_t room = w - cut_ - delta_[v];
    int64_t lowest = v == f.least_vertex ? f.second : f.least;
    bool slept = false;
    if (lowest <= room) {
      // (v's increase is not negative, so room is no more than f's)
      if (!sleep_ || delta_[v] < 0 || (f.next < f.end && delta_[arena_[f.next]] <= room))
        return false;
      slept = true;
    }
    const uint64_t *sleep = sleep_ ? Sleep(top) : nullptr, *done = sleep_ ? Done(top) : nullptr;
    for (int32_t e = g_.start[v]; e < g_.start[v + 1]; ++e) {
      const int32_t u = g_.to[e];
      if (in_set_[u]) continue;
      const int64_t d = delta_[u] - g_.weight[e];
      if (d <= room) {
        if (d <= 0 || !sleep_ || !((sleep[u >> 6] | done[u >> 6]) >> (u & 63) & 1)) return false;
        slept = true;
        continue;
      }
      lowest = std::min(lowest, d);
    }
    if (slept) {
      // known to fail at w only, and no dead end to a scan from elsewhere
      overflow_ = std::min(overflow_, w + 1);
      set_[v >> 6] |= uint64_t{1} << (v & 63);
      memo_.Insert(hash_ ^ g_.zobrist[v], set_.data(), w, fresh_);
      set_[v >> 6] &= ~(uint64_t{1} << (v & 63));
    } else {
      overflow_ = std::min(overflow_, cut_ + delta_[v] + lowest);
    }
    return true;
  }

  // Opens the node of the current set with the children gathered from
  // begin (at least one), smallest increase first.
  void Open(int64_t w, int32_t mark, size_t begin) {
    const size_t n = arena_.size() - begin;
    int32_t *children = arena_.data() + begin;
    if (n <= 32 && least_ >= 0 && w - least_ < (int64_t{1} << 31)) {
      // A few children (most nodes): an insertion sort on one word each,
      // the increase above the least and the tie rank; Gather gave them in
      // vertex order, which the sort keeps for equal words.
      keys_.resize(n);
      for (size_t i = 0; i < n; ++i) {
        const int32_t v = children[i];
        const uint64_t key = static_cast<uint64_t>(delta_[v] - least_) << 32 | tie_[v];
        size_t j = i;
        for (; j > 0 && keys_[j - 1] > key; --j) {
          keys_[j] = keys_[j - 1];
          children[j] = children[j - 1];
        }
        keys_[j] = key;
        children[j] = v;
      }
    } else {
      std::sort(children, children + n, [this](int32_t a, int32_t b) {
        if (delta_[a] != delta_[b]) return delta_[a] < delta_[b];
        if (tie_[a] != tie_[b]) return tie_[a] < tie_[b];
        return a < b;
      });
    }
    // the children's buckets, where rule (a) adds nothing to them
    for (size_t i = begin; i < arena_.size(); ++i) memo_.Prefetch(hash_ ^ g_.zobrist[arena_[i]]);
    if (!frames_.empty()) frames_.back().overflow = overflow_;
    frames_.push_back(
        Frame{mark, begin, begin, arena_.size(), least_, second_, least_vertex_, kNoCut});
    if (sleep_) {
      bits_.resize(frames_.size() * 2 * g_.words);
      uint64_t *bits = Sleep(frames_.size() - 1);
      for (int i = 0; i < g_.words; ++i) bits[i] = sleep_child_[i] & ~set_[i], bits[g_.words + i] = 0;
    }
    overflow_ = gathered_overflow_;
  }

  // Sleep sets, in the rounds that need no more than whether W is ruled
  // out. A vertex x is asleep at a node T when the set T + x (closed) is
  // known to fail: then it is not tried there. The children of a node S
  // done so far, and the vertices asleep at S, are asleep at the child
  // S + c (closed) when the cut of S + c + x is within W before rule (a)
  // adds anything: then c is a child of the set S + x closed (its cut
  // with c is no more than that, as the cut is submodular), whose failure
  // covers S + c + x closed.
  uint64_t *Sleep(size_t frame) { return bits_.data() + frame * 2 * g_.words; }
  uint64_t *Done(size_t frame) { return Sleep(frame) + g_.words; }

  // Called with S + c made (c added, rule (a) not yet): the vertices
  // asleep at the child, into sleep_child_.
  void Asleep(size_t frame, int64_t w) {
    const uint64_t *sleep = Sleep(frame), *done = Done(frame);
    for (int word = 0; word < g_.words; ++word) {
      uint64_t keep = 0;
      for (uint64_t c = (sleep[word] | done[word]) & ~set_[word]; c; c &= c - 1) {
        const int bit = __builtin_ctzll(c);
        if (cut_ + delta_[word * 64 + bit] <= w) keep |= uint64_t{1} << bit;
      }
      sleep_child_[word] = keep;
    }
  }

  const SearchGraph &g_;
  Memo &memo_;
  bool greedy_;
  int64_t stack_bytes_;
  std::mt19937_64 random_;
  bool random_ties_;
  LineVector<uint64_t> set_;
  bool sleep_ = false;              // sleep sets on, in this round
  LineVector<uint64_t> bits_;      // each frame's sleep and done sets
  LineVector<uint64_t> sleep_child_;  // asleep at the set being opened
  bool slept_ = false;              // the last Gather left a child asleep
  LineVector<int64_t> delta_;  // cut(S + v) - cut(S), for every v (in S or not)
  LineVector<char> in_set_;
  LineVector<uint32_t> tie_;
  LineVector<int32_t> placed_, work_, arena_;
  LineVector<Frame> frames_;
  int64_t cut_ = 0;
  uint64_t hash_ = 0;
  int64_t least_ = 0, second_ = 0;  // from the last Gather
  int32_t least_vertex_ = -1;
  // What overflow() is when nothing was cut off; a part whose cuts pass
  // it (weights near 2^62) only gains less from it.
  static constexpr int64_t kNoCut = std::numeric_limits<int64_t>::max() / 2;
  int64_t overflow_ = 0;            // see overflow(), for the node on top
  int64_t gathered_overflow_ = 0;   // the least cut above W of the last Gather's set
  LineVector<uint64_t> keys_;      // Open's sort
  uint64_t nodes_ = 0;
  int64_t fresh_ = 0;  // new memo entries not yet counted there
};

}  // namespace

SearchResult SearchPart(const PartGraph &g, int64_t lower, int64_t upper,
                        std::vector<int32_t> upper_order, const SearchLimits &limits) {
  SearchResult result;
  result.order = std::move(upper_order);
  result.width = upper;
  result.lower_bound = std::min(lower, upper);
  if (g.k <= 1 || upper <= lower) {
    result.proven = true;
    result.lower_bound = upper;
    return result;
  }
  const int threads = std::max(1, limits.threads);
  // The search runs forward or on the reversed graph (every edge turned
  // around, the order read from its end: the same widths), whichever the
  // quick rounds found cheaper: the two trees often differ by a factor of
  // two, and the threads on one tree share its memo well (14 threads do
  // nearly the nodes of one), while racing the two on half the threads
  // each lost that factor. A graph that is its own reverse (every edge
  // both ways, equal weights: grids, paths, trees made two-way) has one.
  const bool own_reverse = g.out_start == g.in_start && g.out_to == g.in_from &&
                           g.out_weight == g.in_weight;
  std::vector<bool> reversed = {limits.reversed_only};
  if (!limits.reversed_only && !own_reverse) reversed.push_back(true);
  const int sides = static_cast<int>(reversed.size());
  const int64_t memory = limits.memory_bytes > 0 ? limits.memory_bytes : int64_t{256} << 20;
  // a quarter for the threads' stacks, the rest for the memo (shared by
  // the sides in the quick rounds, the chosen side's after)
  const int64_t stack_bytes = std::max<int64_t>(memory / 4 / threads, int64_t{1} << 16);
  const int64_t memo_bytes = memory - memory / 4;
  std::vector<std::unique_ptr<SearchGraph>> graphs;
  std::vector<std::unique_ptr<Memo>> memos;
  std::vector<std::unique_ptr<Worker>> quick_workers;
  for (int side = 0; side < sides; ++side) {
    graphs.push_back(std::make_unique<SearchGraph>(MakeSearchGraph(g, reversed[side])));
    memos.push_back(std::make_unique<Memo>(graphs.back()->words, memo_bytes / sides, limits.stop));
    quick_workers.push_back(std::make_unique<Worker>(*graphs[side], *memos[side], 0, limits.tie_seed,
                                                     limits.greedy_steps, stack_bytes));
  }
  auto take = [&](std::vector<int32_t> order, bool from_reversed, int64_t w) {
    if (from_reversed) std::reverse(order.begin(), order.end());
    result.order = std::move(order);
    result.width = PartOrderWidth(g, result.order);
    result.board_order = false;
    if (result.width > w) throw std::logic_error("the search found an order above its bound");
  };

  bool stopped = false;
  // Quick rounds from the lower bound up, on one thread a side with a
  // small node budget each: refutations of small W are cheap and raise the
  // proved lower bound, which is what a stopped search reports, and the
  // nodes each side took to refute the same W tell which tree is the
  // smaller. The memo keeps each set's W, so what they rule out stays true
  // for the rounds below.
  std::vector<int64_t> refuted(sides, -1);   // the largest W each side refuted
  std::vector<uint64_t> cost(sides, 0);      // the nodes that round took
  {
    const uint64_t quick = limits.node_budget ? std::max<uint64_t>(limits.node_budget / 4, 1)
                                              : uint64_t{1} << 19;
    std::vector<bool> spent(sides, false);
    bool found = false;
    // Each side's round on a thread of its own when there are two and the
    // last round was long enough to be worth a thread (a part of wide
    // weights can take a million quick rounds of a few nodes); an order
    // found on one side ends the other's round.
    std::vector<Round> rounds(sides);
    std::vector<Outcome> outcomes(sides);
    std::vector<std::vector<int32_t>> orders(sides);
    std::vector<uint64_t> nodes(sides, 0);
    auto quick_round = [&](int side) {
      std::atomic<uint64_t> counter{0};
      const uint64_t before = quick_workers[side]->nodes();
      try {
        outcomes[side] = quick_workers[side]->Run(rounds[side], limits.stop, quick, counter,
                                                  orders[side], false);
      } catch (const std::bad_alloc &) {
        outcomes[side] = Outcome::kGaveUp;
      }
      if (outcomes[side] == Outcome::kFound)
        for (Round &other : rounds) other.over.store(true);
      nodes[side] = quick_workers[side]->nodes() - before;
    };
    while (limits.quick_rounds && result.lower_bound < result.width - 1 && !found && !stopped) {
      std::vector<int> running;
      for (int side = 0; side < sides; ++side)
        if (!spent[side]) {
          rounds[side].w = result.lower_bound;
          rounds[side].over.store(false);
          running.push_back(side);
        }
      std::thread second;
      if (running.size() == 2 && threads >= 2 &&
          *std::max_element(nodes.begin(), nodes.end()) >= (uint64_t{1} << 14)) {
        try {
          second = std::thread(quick_round, running[1]);
        } catch (const std::system_error &) {
        }
      }
      quick_round(running[0]);
      if (second.joinable()) {
        second.join();
      } else if (running.size() == 2) {
        quick_round(running[1]);
      }
      bool any = false;
      int64_t next = result.lower_bound + 1;  // the least W not yet ruled out
      for (int side : running) {
        if (outcomes[side] == Outcome::kRuledOut) {
          refuted[side] = result.lower_bound;
          cost[side] = nodes[side];
          next = std::max(next, quick_workers[side]->overflow());
          any = true;
        } else if (outcomes[side] == Outcome::kFound) {
          if (!found) take(std::move(orders[side]), reversed[side], result.lower_bound);
          found = true;
        } else if (outcomes[side] == Outcome::kGaveUp) {
          spent[side] = true;
        }
      }
      stopped = !found && limits.stop && limits.stop->Stopped();
      if (found || stopped || !any) break;
      // Every W below the least cut the round met above its own is ruled
      // out with it: parts of wide weights skip up to the next cut there is.
      if (next > result.width) throw std::logic_error("the search ruled out its own order");
      result.lower_bound = next;
    }
  }
  // The side that refuted the larger W, or the same W in fewer nodes.
  int side = 0;
  for (int s = 1; s < sides; ++s)
    if (refuted[s] > refuted[side] || (refuted[s] == refuted[side] && cost[s] < cost[side]))
      side = s;
  int64_t released_bytes = 0;  // the other side's memo, at its most
  for (int s = 0; s < sides; ++s)
    if (s != side) {
      released_bytes += memos[s]->bytes();
      memos[s].reset();
    }
  result.reversed = reversed[side];
  Memo &memo = *memos[side];
  memo.Allow(memo_bytes);
  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < threads; ++t)
    workers.push_back(std::make_unique<Worker>(*graphs[side], memo, t, limits.tie_seed,
                                               limits.greedy_steps, stack_bytes));
  std::atomic<uint64_t> all_nodes{0};

  // An order of the order search's narrower than the best: from the board.
  auto board_order = [&] {
    if (!limits.board || limits.board->width() >= result.width) return false;
    auto [width, order] = limits.board->Best();
    if (width >= result.width) return false;
    if (PartOrderWidth(g, order) != width) throw std::logic_error("the board's order has another width");
    result.order = std::move(order);
    result.width = width;
    result.board_order = true;
    return true;
  };
  for (int64_t w = result.width - 1; w >= result.lower_bound && !stopped;) {
    if (board_order()) {
      w = result.width - 1;
      continue;
    }
    if (limits.progress) limits.progress(result.width, w);
    Round round;
    round.w = w;
    round.board = limits.board;
    memo.Abandon(false);
    auto work = [&](int t) {
      std::vector<int32_t> order;
      Outcome outcome;
      try {
        outcome = workers[t]->Run(round, limits.stop, limits.node_budget, all_nodes, order,
                                  limits.sleep_sets);
      } catch (const std::bad_alloc &) {
        outcome = Outcome::kGaveUp;  // out of memory: as the memory given
      }
      std::lock_guard<std::mutex> lock(round.mutex);
      if (round.decided) return;
      if (outcome == Outcome::kFound || outcome == Outcome::kRuledOut || t == 0) {
        // thread 0 is the last word on a stop or a budget: the others are
        // only told to end
        if (outcome == Outcome::kStopped && round.over.load()) return;
        round.decided = true;
        round.outcome = outcome;
        memo.Abandon(true);
        round.order = std::move(order);
        round.over.store(true);
      }
    };
    std::vector<std::thread> pool;
    int ran = 1;
    try {
      for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
    } catch (const std::system_error &) {
    }
    ran += static_cast<int>(pool.size());
    work(0);
    for (std::thread &thread : pool) thread.join();
    result.threads = std::max(result.threads, ran);
    if (!round.decided) round.outcome = Outcome::kStopped;

    if (round.outcome == Outcome::kFound) {
      take(std::move(round.order), reversed[side], w);
      w = result.width - 1;
    } else if (round.outcome == Outcome::kRuledOut) {
      result.lower_bound = w + 1;
      break;
    } else if (round.outcome == Outcome::kStopped && !(limits.stop && limits.stop->Stopped()) &&
               board_order()) {
      w = result.width - 1;  // the board's order ended the round
    } else {
      stopped = true;
      result.gave_up = round.outcome == Outcome::kGaveUp;
      break;
    }
  }
  if (!stopped) result.lower_bound = result.width;
  result.proven = result.lower_bound == result.width;
  result.nodes = 0;
  for (const auto &worker : quick_workers) result.nodes += worker->nodes();
  for (const auto &worker : workers) result.nodes += worker->nodes();
  result.memo_bytes = memo.bytes() + released_bytes;
  if (limits.progress) limits.progress(result.width, -1);
  return result;
}

PartMethod ChooseMethod(const PartGraph &g, int64_t lower, int64_t upper, int threads,
                        int64_t memory) {
  // Measured (BENCHMARKS.md, "The search against the table"): the table's
  // time doubles with every vertex whatever the edges; the search's grows
  // with the density and the gap between the bounds. At k = 28..30 on four
  // threads the search is ahead up to about 10 edges a vertex (random
  // parts, grids, tori, trees: milliseconds against seconds) and behind
  // beyond (tournaments: 11 s against 2 s at k = 30).
  (void)lower;
  (void)threads;
  const int32_t k = g.k;
  if (k > 36) return PartMethod::kSearch;
  const int element = upper < 255 ? 1 : upper < 65535 ? 2 : 4;
  const int64_t table = static_cast<int64_t>(element) << k;
  if (memory > 0 && table > memory) return PartMethod::kSearch;
  if (k <= 20) return PartMethod::kTable;  // milliseconds either way
  return g.edges() >= 10 * static_cast<int64_t>(k) ? PartMethod::kTable : PartMethod::kSearch;
}

}  // namespace detail
}  // namespace quorvel
