// SPDX-License-Identifier: GPL-3.0-or-later
// The search's memo on its own: sets whose hashes collide (differing in
// any word), the choice of the entry a full bucket gives up, growth on one
// thread and on several (each splitting runs of the old table's buckets),
// growth refused by the memory given and given up on a stop, before it
// began and midway.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "memory_budget.h"
#include "search_memo.h"
#include "stop.h"
#include "support.h"

namespace {

using quorvel::detail::Memo;
using quorvel::detail::MemoCounts;
using quorvel::detail::MemoryFiles;
using quorvel::detail::MemoryWatch;
using quorvel::detail::StopCheck;

// A set of two words with its number in both, so that no two numbers give
// the same set.
struct Set {
  uint64_t words[2];
  explicit Set(uint64_t number) : words{number, ~number} {}
};

// Entries hashed apart: a different hash for every number.
uint64_t HashOf(uint64_t number) { return number * 0x9e3779b97f4a7c15ull + 1; }

// One thread inserting entries first .. last - 1 at W = number % 50,
// passing a checkpoint after each, as a worker does.
void InsertRange(Memo &memo, uint64_t first, uint64_t last) {
  MemoCounts fresh;
  memo.Enter();
  for (uint64_t i = first; i < last; ++i) {
    const Set set(i);
    memo.Insert(HashOf(i), set.words, static_cast<int64_t>(i % 50), fresh);
    memo.Checkpoint();
  }
  memo.Leave();
}

TEST(SearchMemo, SetsOfOneHashAreToldApartPastTheFirstWordAndAFullBucketGivesUpItsLeast) {
  Memo memo(2, int64_t{1} << 20, nullptr);
  memo.Enter();
  MemoCounts fresh;
  const uint64_t hash = 0x1234;  // every set below in one bucket
  const Set a(1), b(2), c(3), d(4), e(5), stranger(6);
  memo.Insert(hash, a.words, 7, fresh);
  EXPECT_EQ(memo.Known(hash, a.words), 7);
  EXPECT_EQ(memo.Known(hash, stranger.words), -1) << "same hash, another set";
  // a larger W replaces the smaller one for the same set, never the reverse
  memo.Insert(hash, a.words, 9, fresh);
  memo.Insert(hash, a.words, 4, fresh);
  EXPECT_EQ(memo.Known(hash, a.words), 9);
  memo.Insert(hash, b.words, 3, fresh);
  memo.Insert(hash, c.words, 5, fresh);
  memo.Insert(hash, d.words, 6, fresh);
  for (const auto &[set, w] : {std::pair{&a, 9}, {&b, 3}, {&c, 5}, {&d, 6}})
    EXPECT_EQ(memo.Known(hash, set->words), w);
  // the bucket is full: a fifth set takes the place of the one that rules
  // out least (b, W 3)
  memo.Insert(hash, e.words, 8, fresh);
  EXPECT_EQ(memo.Known(hash, e.words), 8);
  EXPECT_EQ(memo.Known(hash, b.words), -1);
  for (const auto &[set, w] : {std::pair{&a, 9}, {&c, 5}, {&d, 6}})
    EXPECT_EQ(memo.Known(hash, set->words), w);
  memo.Leave();

  // sets of three words with one hash that differ only past the first
  // word, in the middle one or in the last one
  Memo wide(3, int64_t{1} << 20, nullptr);
  wide.Enter();
  const uint64_t first[3] = {5, 0, 0}, middle[3] = {5, 1, 0}, last[3] = {5, 0, 1};
  wide.Insert(hash, first, 4, fresh);
  EXPECT_EQ(wide.Known(hash, middle), -1);
  EXPECT_EQ(wide.Known(hash, last), -1);
  wide.Insert(hash, last, 2, fresh);
  EXPECT_EQ(wide.Known(hash, last), 2);
  EXPECT_EQ(wide.Known(hash, first), 4);
  wide.Leave();
}

// Growth from the first table of 4096 slots, three times over, on one
// thread and on four: every entry known before a growth is known after it,
// at its W. The threads fill the table, then all wait at a checkpoint, so
// that the growth's runs of buckets are moved by several of them.
TEST(SearchMemo, GrowsKeepingEveryEntryOnOneThreadAndOnSeveral) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Memo memo(2, int64_t{1} << 26, nullptr);
    uint64_t next = 0;
    for (int growth = 0; growth < 3; ++growth) {
      const int64_t before = memo.capacity();
      // past half full: a growth is wanted, but none can start while
      // every thread holds the table
      const uint64_t per_thread = (static_cast<uint64_t>(before) * 3 / 5 - next) / threads;
      std::atomic<int> filled{0};
      auto fill = [&](int t) {
        MemoCounts fresh;
        memo.Enter();
        for (uint64_t i = next + t * per_thread; i < next + (t + 1) * per_thread; ++i) {
          const Set set(i);
          memo.Insert(HashOf(i), set.words, static_cast<int64_t>(i % 50), fresh);
        }
        filled.fetch_add(1);
        while (filled.load() < threads + 1) std::this_thread::yield();
        memo.Checkpoint();
        memo.Leave();
      };
      std::vector<std::thread> pool;
      for (int t = 0; t < threads; ++t) pool.emplace_back(fill, t);
      while (filled.load() < threads) std::this_thread::yield();
      std::vector<uint64_t> known;
      for (uint64_t i = next; i < next + threads * per_thread; ++i) {
        const Set set(i);
        if (memo.Known(HashOf(i), set.words) == static_cast<int64_t>(i % 50)) known.push_back(i);
      }
      EXPECT_GT(known.size(), threads * per_thread * 4 / 5);
      filled.fetch_add(1);  // now the threads wait for the growth, and move it
      for (std::thread &thread : pool) thread.join();
      EXPECT_EQ(memo.capacity(), 2 * before);
      uint64_t lost = 0;
      for (const uint64_t i : known) {
        const Set set(i);
        lost += memo.Known(HashOf(i), set.words) != static_cast<int64_t>(i % 50);
      }
      EXPECT_EQ(lost, 0u);
      next += threads * per_thread;
    }
  }
}

// A meminfo of its own for a memo's watch, whose MemAvailable the test
// sets; no cgroup, nothing mapped.
class Room {
 public:
  explicit Room(int64_t available) : dir_(quorvel_test::MakeTempDir("quorvel-room")) {
    files_.meminfo = dir_ + "/meminfo";
    files_.cgroup = dir_ + "/none";
    files_.statm = dir_ + "/none";
    files_.address_limit = int64_t{1} << 50;
    Set(available);
  }
  ~Room() { std::filesystem::remove_all(dir_); }
  void Set(int64_t available) const {
    std::ofstream(files_.meminfo) << "MemAvailable: " << available / 1024 << " kB\n";
  }
  const MemoryFiles &files() const { return files_; }

 private:
  std::string dir_;
  MemoryFiles files_;
};

// At the default memory the machine is asked before each growth: the
// first growth (4096 slots of 32 bytes and their 1024 version words to
// twice that) fits the room left above the floor (half of the 1 GiB at
// the start) exactly, the next does not; a byte less and none fits.
// Either way the memo goes on as a cache and keeps what it has.
TEST(SearchMemo, GrowsOnlyWhileTheMachineKeepsItsFloor) {
  const int64_t start = int64_t{1} << 30, first_growth = 1024 * (1 + 4 * 4) * 8;
  for (const auto &[room_left, capacity] : {std::pair<int64_t, int64_t>{first_growth, 8192},
                                            {first_growth - 1024, 4096}}) {
    SCOPED_TRACE(room_left);
    const Room room(start);
    const MemoryWatch watch(room.files());
    room.Set(start / 2 + room_left);
    Memo memo(2, int64_t{1} << 26, nullptr, &watch);
    InsertRange(memo, 0, 40000);
    EXPECT_EQ(memo.capacity(), capacity);
    uint64_t found = 0;
    for (uint64_t i = 39900; i < 40000; ++i) {
      const Set set(i);
      found += memo.Known(HashOf(i), set.words) == static_cast<int64_t>(i % 50);
    }
    EXPECT_GE(found, 50u) << "the latest entries are there";
  }
}

// Past 64 MiB (2^21 slots of 32 bytes) a memo at the default memory grows
// only while its lookups hit, one for every 16 entries it takes in, in
// empty slots or in others' (a full table that hits rarely stays full);
// with a memory given (no watch) it grows to what it was given whatever
// the hits.
TEST(SearchMemo, AtTheDefaultMemoryALargeMemoGrowsOnlyWhileItPays) {
  const Room room(int64_t{64} << 30);
  const MemoryWatch watch(room.files());
  const uint64_t M = 1 << 20;
  const struct {
    const char *name;
    const MemoryWatch *watch;
    uint64_t quiet;  // entries first without a hit
    uint64_t hit_every;
    uint64_t entries;
    int64_t capacity;
  } cases[] = {
      {"no hits", &watch, 0, 0, 2300000, int64_t{1} << 21},
      {"a hit for every 32 entries", &watch, 0, 32, 2300000, int64_t{1} << 21},
      {"a hit for every 8 entries", &watch, 0, 8, 2300000, int64_t{1} << 23},
      {"full, then a hit for every 32 entries", &watch, 4 * M, 32, 8 * M, int64_t{1} << 21},
      {"a memory given", nullptr, 0, 0, 2300000, int64_t{1} << 23},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Memo memo(2, int64_t{1} << 28, nullptr, c.watch);
    MemoCounts counts;
    memo.Enter();
    for (uint64_t i = 0; i < c.entries; ++i) {
      const Set set(i);
      memo.Insert(HashOf(i), set.words, 1, counts);
      if (c.hit_every && i >= c.quiet && i % c.hit_every == 0) memo.Hit(counts);
      memo.Checkpoint();
    }
    memo.Leave();
    EXPECT_EQ(memo.capacity(), c.capacity);
  }
}

TEST(SearchMemo, StaysWithinItsMemoryAndAsACacheBeyond) {
  const int64_t most = int64_t{3} << 20;
  Memo memo(2, most, nullptr);
  InsertRange(memo, 0, 200000);
  // the slots within the limit, the buckets' version words beside them
  EXPECT_LE(memo.bytes(), most + most / 8);
  EXPECT_GT(memo.bytes(), most / 3) << "it grew";
  // a full bucket gives up what rules out least: the entries of the
  // largest W are nearly all there
  uint64_t found = 0, largest = 0;
  for (uint64_t i = 49; i < 200000; i += 50, ++largest) {
    const Set set(i);
    found += memo.Known(HashOf(i), set.words) == 49;
  }
  EXPECT_GE(found, largest * 9 / 10);
}

TEST(SearchMemo, AGrowthGivenUpOnAStopKeepsTheOldTable) {
  std::atomic<bool> cancel{true};
  StopCheck stop;
  stop.cancel = &cancel;
  Memo memo(2, int64_t{1} << 26, &stop);
  const int64_t first = memo.capacity();
  InsertRange(memo, 0, 5000);
  EXPECT_EQ(memo.capacity(), first);
  // what the old table holds is still there: the latest of each bucket
  uint64_t found = 0;
  for (uint64_t i = 4900; i < 5000; ++i) {
    const Set set(i);
    found += memo.Known(HashOf(i), set.words) == static_cast<int64_t>(i % 50);
  }
  EXPECT_GE(found, 80u);
  // once the stop is lifted it grows again
  cancel.store(false);
  InsertRange(memo, 5000, 10000);
  EXPECT_GT(memo.capacity(), first);
}

// A stop while four threads split a large table's buckets (a thousand
// runs of them): the growth ends undone or done with entries lost, but
// every entry still found has its own W, and once the stop is lifted the
// memo grows on.
TEST(SearchMemo, AGrowthStoppedMidwayLeavesNoEntryWrong) {
  std::atomic<bool> cancel{false};
  StopCheck stop;
  stop.cancel = &cancel;
  Memo memo(2, int64_t{1} << 28, &stop);
  InsertRange(memo, 0, 600000);  // grows to 2^20 slots on the way
  const int64_t before = memo.capacity();
  const uint64_t count = static_cast<uint64_t>(before) * 3 / 5;
  std::atomic<int> filled{0};
  auto fill = [&](int t) {
    MemoCounts fresh;
    memo.Enter();
    for (uint64_t i = 600000 + t * count / 4; i < 600000 + (t + 1) * count / 4; ++i) {
      const Set set(i);
      memo.Insert(HashOf(i), set.words, static_cast<int64_t>(i % 50), fresh);
    }
    filled.fetch_add(1);
    while (filled.load() < 4) std::this_thread::yield();
    memo.Checkpoint();  // the growth, split by the four
    memo.Leave();
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < 4; ++t) pool.emplace_back(fill, t);
  // the stop a little after the growth began, most often midway
  while (filled.load() < 4) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  cancel.store(true);
  for (std::thread &thread : pool) thread.join();
  EXPECT_TRUE(memo.capacity() == before || memo.capacity() == 2 * before) << memo.capacity();
  uint64_t wrong = 0, found = 0;
  for (uint64_t i = 0; i < 600000 + count; ++i) {
    const Set set(i);
    const int64_t w = memo.Known(HashOf(i), set.words);
    found += w >= 0;
    wrong += w >= 0 && w != static_cast<int64_t>(i % 50);
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(found, 0u);
  cancel.store(false);
  const int64_t after = memo.capacity();
  InsertRange(memo, 600000 + count, 600000 + count + static_cast<uint64_t>(after));
  EXPECT_GT(memo.capacity(), after);
}

}  // namespace
