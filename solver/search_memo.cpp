// SPDX-License-Identifier: GPL-3.0-or-later
// The memo's tables and their growth.
#include "search_memo.h"

#include <sys/mman.h>

#include <new>

namespace quorvel {
namespace detail {

Memo::Memo(int words, int64_t max_bytes, const StopCheck *stop, const MemoryWatch *watch)
    : words_(words), slot_words_(2 + static_cast<size_t>(words)),
      bucket_words_(1 + kWays * slot_words_), stop_(stop), watch_(watch) {
  max_slots_ = MaxSlots(max_bytes);
  Allocate(std::min<int64_t>(max_slots_, 4096));
}

bool Memo::Pays() const {
  const int64_t bytes = Slots() * static_cast<int64_t>(slot_words_ * 8);
  if (!watch_ || bytes < kPaysFrom) return true;
  const int64_t hits =
      hits_.load(std::memory_order_relaxed) - hits_at_growth_.load(std::memory_order_relaxed);
  const int64_t entered = entered_.load(std::memory_order_relaxed) -
                          entered_at_growth_.load(std::memory_order_relaxed);
  return hits * kPaysShare >= entered;
}

void Memo::MarkGrowth() {
  hits_at_growth_.store(hits_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  entered_at_growth_.store(entered_.load(std::memory_order_relaxed), std::memory_order_relaxed);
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
  // the buckets' version words (one for every four slots) are not counted
  const int64_t slot_bytes = static_cast<int64_t>(slot_words_ * 8);
  int64_t slots = kWays;
  while (slots * 2 * slot_bytes <= max_bytes && slots < (int64_t{1} << 40)) slots *= 2;
  return slots;
}

void Memo::StartGrowth() {
  const size_t words = buckets_ * 2 * bucket_words_;
  auto stay = [this] {  // as we are, from now on
    max_slots_ = Slots();
    grow_wanted_.store(false, std::memory_order_relaxed);
    grown_.notify_all();
  };
  if (watch_ && !watch_->Allows(static_cast<int64_t>((words - table_words_) * 8))) return stay();
  try {
    table_ = Resize(table_, table_words_, words);
  } catch (const std::bad_alloc &) {
    return stay();
  }
  table_words_ = words;
  peak_bytes_.store(std::max<int64_t>(peak_bytes_.load(std::memory_order_relaxed),
                                      static_cast<int64_t>(words * 8)),
                    std::memory_order_relaxed);
  Move move;
  move.table = table_;
  move.old_buckets = buckets_;
  move.runs = (buckets_ + kRun - 1) / kRun;
  move_ = move;
  next_run_.store(0, std::memory_order_relaxed);
  runs_done_.store(0, std::memory_order_relaxed);
  runs_split_.store(0, std::memory_order_relaxed);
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
  for (;;) {
    const uint64_t run = next_run_.fetch_add(1, std::memory_order_relaxed);
    if (run >= move.runs) return;
    if (abandon_.load(std::memory_order_relaxed) || (stop_ && stop_->Stopped()))
      move_failed_.store(true, std::memory_order_relaxed);
    if (!move_failed_.load(std::memory_order_relaxed)) {
      int64_t moved = 0;
      const uint64_t end = std::min(move.old_buckets, (run + 1) * kRun);
      for (uint64_t b = run * kRun; b < end; ++b) moved += Split(move, b);
      moved_.fetch_add(moved, std::memory_order_relaxed);
      runs_split_.fetch_add(1, std::memory_order_relaxed);
    }
    if (runs_done_.fetch_add(1, std::memory_order_acq_rel) + 1 == move.runs) {
      std::lock_guard<std::mutex> lock(grow_mutex_);
      if (runs_split_.load(std::memory_order_relaxed) == 0) {
        // given up before any run: back to the table as it was (its size
        // is what it can shrink to, and the new half was never touched)
        try {
          table_ = Resize(table_, table_words_, move.old_buckets * bucket_words_);
          table_words_ = move.old_buckets * bucket_words_;
        } catch (const std::bad_alloc &) {
          buckets_ = move.old_buckets * 2;  // the new half is all empty
        }
      } else {
        buckets_ = move.old_buckets * 2;
        // the runs not split keep their entries, some now out of reach
        if (!move_failed_.load(std::memory_order_relaxed))
          used_.store(moved_.load(std::memory_order_relaxed), std::memory_order_relaxed);
      }
      moving_ = false;
      MarkGrowth();
      grow_wanted_.store(false, std::memory_order_relaxed);
      grown_.notify_all();
      return;
    }
  }
}

int64_t Memo::Split(const Move &move, uint64_t b) const {
  const uint64_t mask = move.old_buckets * 2 - 1;
  std::atomic<uint64_t> *s = move.table + b * bucket_words_ + 1;
  std::atomic<uint64_t> *to = move.table + (b + move.old_buckets) * bucket_words_ + 1;
  int64_t entries = 0;
  for (int i = 0; i < kWays; ++i, s += slot_words_) {
    if (s[0].load(std::memory_order_relaxed) == 0) continue;
    ++entries;
    if ((Mix(s[1].load(std::memory_order_relaxed)) & mask) == b) continue;
    // to the new half, in the order they had: bucket b + old_buckets
    // receives only these, so there is room
    for (size_t x = 0; x < slot_words_; ++x) {
      to[x].store(s[x].load(std::memory_order_relaxed), std::memory_order_relaxed);
      s[x].store(0, std::memory_order_relaxed);
    }
    to += slot_words_;
  }
  return entries;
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

std::atomic<uint64_t> *Memo::Resize(std::atomic<uint64_t> *table, size_t words,
                                    size_t new_words) {
  void *p = mremap(table, words * 8, new_words * 8, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  if (new_words * 8 >= (size_t{2} << 20)) madvise(p, new_words * 8, MADV_HUGEPAGE);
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
