// SPDX-License-Identifier: GPL-3.0-or-later
// The search's memo: the sets it has ruled out, shared by its threads
// without locks on lookups, grown up to the memory given and then a cache.
// Internal to the solver library.
#ifndef QUORVEL_SOLVER_SEARCH_MEMO_H
#define QUORVEL_SOLVER_SEARCH_MEMO_H

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "memory_budget.h"
#include "stop.h"

namespace quorvel {
namespace detail {

// Ruled-out sets: buckets of a version word and four slots of [W + 1 (0:
// empty), hash, the set's words]. A writer takes a bucket by making its
// version odd and releases it even; a reader takes no lock, and reads the
// bucket again if its version changed meanwhile (a sequence lock: no
// thread waits for another on a lookup, and no line but the bucket's own is
// written). Every word is an atomic, loaded and stored relaxed.
//
// Growing splits every bucket in two, so no thread may be using the table
// then: the threads that use it hold it (Enter, Leave) and let go at their
// checkpoints when a growth is wanted; the last to let go grows it.
// A thread's counts of its work with the memo, added to the memo's own a
// batch at a time, so that no line shared by the threads is written on
// every lookup or insertion.
struct MemoCounts {
  int64_t fresh = 0;    // entries put in an empty slot
  int64_t entered = 0;  // entries put in, in an empty slot or another's
  int64_t hits = 0;     // lookups that ruled their set out
};

class Memo {
 public:
  // watch, where set, is asked before each growth whether the machine
  // still has room for it; once it says no, the memo stays as it is (a
  // cache) for the rest of its life.
  Memo(int words, int64_t max_bytes, const StopCheck *stop,
       const MemoryWatch *watch = nullptr);

  ~Memo() { Unmap(table_, table_words_); }
  Memo(const Memo &) = delete;
  Memo &operator=(const Memo &) = delete;

  int64_t bytes() const { return peak_bytes_.load(std::memory_order_relaxed); }
  // The entries the table has room for now. Only while no thread holds it.
  int64_t capacity() const { return Slots(); }

  // Lets the memo grow up to max_bytes from now on (never below what it
  // has). Only while no thread holds it.
  void Allow(int64_t max_bytes) { max_slots_ = std::max(Slots(), MaxSlots(max_bytes)); }

  // Growing gives up (and the memo stays as it is) when stop says so or
  // abandon is set: copying gigabytes must not hold up a stop.
  void Abandon(bool abandon) { abandon_.store(abandon, std::memory_order_relaxed); }

  // A thread uses the table only between Enter and Leave, and calls
  // Checkpoint every so often in between. A thread that waits for a
  // growth helps to move the entries.
  void Enter();
  void Leave();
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

  // A lookup that ruled its set out.
  void Hit(MemoCounts &counts) {
    if (++counts.hits == kBatch) {
      counts.hits = 0;
      hits_.fetch_add(kBatch, std::memory_order_relaxed);
    }
  }

  void Insert(uint64_t hash, const uint64_t *set, int64_t w, MemoCounts &counts) {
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
    if (target && ++counts.entered == kBatch) {
      counts.entered = 0;
      entered_.fetch_add(kBatch, std::memory_order_relaxed);
    }
    if (fresh && ++counts.fresh == kBatch) {
      counts.fresh = 0;
      const int64_t used = used_.fetch_add(kBatch, std::memory_order_relaxed) + kBatch;
      if (used * 2 > Slots() && Slots() < max_slots_ && Pays())
        grow_wanted_.store(true, std::memory_order_relaxed);
    }
  }

 private:
  static constexpr int kWays = 4;
  static constexpr int64_t kBatch = 64;

  // At the default memory (a watch given), a table of kPaysFrom bytes or
  // more grows only while it pays: while the lookups it answered since its
  // last growth are at least one for every kPaysShare entries it took in
  // meanwhile. Sets that are met again (dense two-way meshes) hit far
  // above that; a search that rarely meets a set twice (arc130: about one
  // hit in a hundred) would only fill the machine (BENCHMARKS.md). Asked
  // again every batch of new entries, so a memo that starts to pay grows.
  static constexpr int64_t kPaysFrom = int64_t{64} << 20;
  static constexpr int64_t kPaysShare = 16;
  bool Pays() const;
  // At the end of a growth: the counts Pays measures from.
  void MarkGrowth();

  // The most slots a table may have within max_bytes (it grows in place,
  // so no old table is held beside it). The slots alone count: the
  // buckets' version words take up to an eighth more.
  int64_t MaxSlots(int64_t max_bytes) const;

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

  // Growing: the last thread to let go of the table doubles it in place
  // (the kernel moves or extends the mapping, copying nothing), and every
  // thread that waits splits runs of the old buckets: bucket b's entries
  // stay in b or go to b + buckets, the new half, so runs never meet and
  // only the new half is fresh memory.
  static constexpr uint64_t kRun = 256;  // old buckets split at a time

  // What the threads splitting buckets share; set under grow_mutex_ before
  // moving_, read by each mover from its own copy.
  struct Move {
    std::atomic<uint64_t> *table = nullptr;
    uint64_t old_buckets = 0;
    uint64_t runs = 0;
  };

  // Under grow_mutex_: a growth is wanted and no thread holds the table or
  // is still in a mover's loop (which may hold an earlier growth's Move).
  bool GrowthDue() const {
    return holders_ == 0 && movers_ == 0 && !moving_ &&
           grow_wanted_.load(std::memory_order_relaxed);
  }

  // Under grow_mutex_.
  void StartGrowth();

  // Under grow_mutex_ (let go while moving): until the growth wanted is
  // done, moves runs of entries or waits.
  void AwaitGrowth(std::unique_lock<std::mutex> &lock);

  // Splits runs until none is left; whoever ends the last one puts the
  // doubled table in use. A stop (or abandon) splits no more runs: with
  // none split, the table shrinks back as it was; else it is doubled with
  // the entries of the runs not split lost (a cache may lose entries).
  void MoveRuns(const Move &move);

  // Splits old bucket b of move's table into b and b + old_buckets; the
  // entries it holds.
  int64_t Split(const Move &move, uint64_t b) const;

  // Zeroed pages from the kernel, untouched until used, in huge pages
  // where the system gives them: each lookup lands on a page of its own,
  // whose address translation huge pages keep cheap (BENCHMARKS.md).
  // Resize keeps the table's words, and the new ones are zero.
  static std::atomic<uint64_t> *Map(size_t words);
  static std::atomic<uint64_t> *Resize(std::atomic<uint64_t> *table, size_t words,
                                       size_t new_words);
  static void Unmap(std::atomic<uint64_t> *table, size_t words);

  // The first table, of so many slots.
  void Allocate(int64_t slots);

  int words_;
  size_t slot_words_, bucket_words_;
  const StopCheck *stop_;
  const MemoryWatch *watch_;
  std::atomic<uint64_t> *table_ = nullptr;  // mapped
  size_t table_words_ = 0;
  uint64_t buckets_ = 0;  // changed only while no thread holds the table
  std::atomic<int64_t> used_{0};
  std::atomic<int64_t> hits_{0};
  std::atomic<int64_t> entered_{0};
  std::atomic<int64_t> hits_at_growth_{0}, entered_at_growth_{0};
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
  std::atomic<uint64_t> next_run_{0}, runs_done_{0}, runs_split_{0};
  std::atomic<int64_t> moved_{0};
  std::atomic<bool> move_failed_{false};
};

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_SEARCH_MEMO_H
