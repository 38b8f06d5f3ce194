// SPDX-License-Identifier: GPL-3.0-or-later
// The memo's tables and their growth.
#include "search_memo.h"

#include <sys/mman.h>

#include <new>

namespace quorvel {
namespace detail {

Memo::Memo(int words, int64_t max_bytes, const StopCheck *stop)
    : words_(words), slot_words_(2 + static_cast<size_t>(words)),
      bucket_words_(1 + kWays * slot_words_), stop_(stop) {
  max_slots_ = MaxSlots(max_bytes);
  Allocate(std::min<int64_t>(max_slots_, 4096));
}

void Memo::Enter() {
  std::unique_lock<std::mutex> lock(grow_mutex_);
  AwaitGrowth(lock);
  ++holders_;
}

void Memo::Leave() {
  std::unique_lock<std::mutex> lock(grow_mutex_);
  --holders_;
  if (GrowthDue()) {
    StartGrowth();
    AwaitGrowth(lock);
  }
}

int64_t Memo::MaxSlots(int64_t max_bytes) const {
  // a table of 2 * slots beside the old one of slots; the buckets' version
  // words (one for every four slots) are not counted
  const int64_t slot_bytes = static_cast<int64_t>(slot_words_ * 8);
  int64_t slots = kWays;
  while (slots * 3 * slot_bytes <= max_bytes && slots < (int64_t{1} << 40)) slots *= 2;
  return slots;
}

void Memo::StartGrowth() {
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

void Memo::AwaitGrowth(std::unique_lock<std::mutex> &lock) {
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

void Memo::MoveRuns(const Move &move) {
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

std::atomic<uint64_t> *Memo::Map(size_t words) {
  static_assert(sizeof(std::atomic<uint64_t>) == 8, "a table word is a plain word");
  void *p = mmap(nullptr, words * 8, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  if (words * 8 >= (size_t{2} << 20)) madvise(p, words * 8, MADV_HUGEPAGE);
#endif
  return static_cast<std::atomic<uint64_t> *>(p);
}

void Memo::Unmap(std::atomic<uint64_t> *table, size_t words) {
  if (table) munmap(table, words * 8);
}

void Memo::Allocate(int64_t slots) {
  buckets_ = static_cast<uint64_t>(slots / kWays);
  table_words_ = buckets_ * bucket_words_;
  table_ = Map(table_words_);
  peak_bytes_.store(static_cast<int64_t>(table_words_ * 8), std::memory_order_relaxed);
}

}  // namespace detail
}  // namespace quorvel
