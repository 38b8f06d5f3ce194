// SPDX-License-Identifier: GPL-3.0-or-later
// The solver's default memory: each source it reads, from fixture files
// laid out like /proc and /sys/fs/cgroup; the engine choosing by it; and
// the real binary under an address-space limit keeping its best answer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine.h"
#include "memory_budget.h"
#include "quorvel/cutwidth_dp.h"
#include "support.h"

#define QUORVEL_TEST_SANITIZED (QUORVEL_TEST_ASAN || QUORVEL_TEST_TSAN)

namespace {

using quorvel::detail::MemoryBudget;
using quorvel::detail::MemoryFiles;
using quorvel::detail::MemoryRoom;
using quorvel::detail::MemoryWatch;
using quorvel::detail::kLeastFloor;
using quorvel::detail::ProbeMemoryRoom;
using quorvel_test::MakeTempDir;

constexpr int64_t kNone = INT64_MAX;
const char kUnlimitedV1[] = "9223372036854771712\n";

// Writes text to dir/path, making the folders on the way.
void Write(const std::string &dir, const std::string &path, const std::string &text) {
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir((dir + "/" + path.substr(0, slash)).c_str(), 0700);
  std::ofstream(dir + "/" + path) << text;
}

// A fixture folder, removed at the end: proc/meminfo, proc/cgroup,
// proc/statm and sys/... as given, and the files that point the probe at
// them.
class Fixture {
 public:
  Fixture(const std::vector<std::pair<std::string, std::string>> &files,
          int64_t address_limit = kNone)
      : dir_(MakeTempDir("quorvel-memory")) {
    for (const auto &f : files) Write(dir_, f.first, f.second);
    files_.meminfo = dir_ + "/proc/meminfo";
    files_.cgroup = dir_ + "/proc/cgroup";
    files_.statm = dir_ + "/proc/statm";
    files_.cgroup_root = dir_ + "/sys";
    files_.address_limit = address_limit == kNone ? -1 : address_limit;
  }
  ~Fixture() { std::filesystem::remove_all(dir_); }
  Fixture(const Fixture &) = delete;
  Fixture &operator=(const Fixture &) = delete;
  const MemoryFiles &files() const { return files_; }
  const std::string &dir() const { return dir_; }

 private:
  std::string dir_;
  MemoryFiles files_;
};

const char kMeminfo[] =
    "MemTotal:       24678048 kB\nMemFree:        18152140 kB\n"
    "MemAvailable:    4000000 kB\nBuffers:           39804 kB\n";

TEST(MemoryBudget, EachSourceFromItsFiles) {
  const int64_t page = sysconf(_SC_PAGESIZE);
  const struct {
    const char *name;
    std::vector<std::pair<std::string, std::string>> files;
    int64_t address_limit;
    MemoryRoom room;
  } cases[] = {
      {"MemAvailable, not MemTotal", {{"proc/meminfo", kMeminfo}}, kNone,
       {int64_t{4000000} * 1024, kNone, kNone}},
      {"MemTotal where MemAvailable is missing",
       {{"proc/meminfo", "MemTotal: 1000 kB\nMemFree: 10 kB\n"}}, kNone,
       {1000 * 1024, kNone, kNone}},
      {"v2: the least room from the own cgroup up",
       {{"proc/cgroup", "0::/a/b\n"},
        {"sys/a/b/memory.max", "5000000\n"}, {"sys/a/b/memory.current", "1000000\n"},
        {"sys/a/memory.max", "8000000\n"}, {"sys/a/memory.current", "6000000\n"}},
       kNone, {-1, 2000000, kNone}},
      {"v2 without a limit", {{"proc/cgroup", "0::/a\n"}, {"sys/a/memory.max", "max\n"},
                              {"sys/a/memory.current", "6000000\n"}},
       kNone, {-1, kNone, kNone}},
      {"v2 in unified/ beside v1",
       {{"proc/cgroup", "4:cpu:/\n0::/u\n"},
        {"sys/unified/u/memory.max", "3000000\n"}, {"sys/unified/u/memory.current", "1000\n"}},
       kNone, {-1, 2999000, kNone}},
      {"v1: limit less usage, no limit above",
       {{"proc/cgroup", "4:memory:/a\n0::/\n"},
        {"sys/memory/a/memory.limit_in_bytes", "3000000\n"},
        {"sys/memory/a/memory.usage_in_bytes", "2500000\n"},
        {"sys/memory/memory.limit_in_bytes", kUnlimitedV1},
        {"sys/memory/memory.usage_in_bytes", "9000000\n"}},
       kNone, {-1, 500000, kNone}},
      {"v1 used past its limit: no room",
       {{"proc/cgroup", "4:memory:/a\n"},
        {"sys/memory/a/memory.limit_in_bytes", "3000000\n"},
        {"sys/memory/a/memory.usage_in_bytes", "3500000\n"}},
       kNone, {-1, 0, kNone}},
      {"address space: the limit less what is mapped",
       {{"proc/statm", "1000 200 100 1 0 50 0\n"}}, int64_t{1} << 30,
       {-1, kNone, (int64_t{1} << 30) - 1000 * page}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Fixture fixture(c.files, c.address_limit);
    const MemoryRoom room = ProbeMemoryRoom(fixture.files());
    if (c.room.available >= 0) {
      EXPECT_EQ(room.available, c.room.available);
    }
    EXPECT_EQ(room.cgroup, c.room.cgroup);
    EXPECT_EQ(room.address_space, c.room.address_space);
  }
}

TEST(MemoryBudget, TheLeastOfAShareOfAvailableAndTheRooms) {
  const int64_t G = int64_t{1} << 30;
  const struct {
    MemoryRoom room;
    int64_t budget;
  } cases[] = {
      {{8 * G, kNone, kNone}, 8 * G * 9 / 20},  // less than half: room for others
      {{8 * G, 2 * G, kNone}, 2 * G},
      {{8 * G, kNone, G}, G},
      {{8 * G, 0, G}, 0},
      {{kNone, kNone, kNone}, kNone},  // nothing known: no limit
  };
  for (const auto &c : cases) {
    EXPECT_EQ(MemoryBudget(c.room), c.budget)
        << c.room.available << " " << c.room.cgroup << " " << c.room.address_space;
  }
}

// The room after a growth against its floor, set by the room at the start:
// each source where a growth just fits and where one byte more does not,
// and a small start whose floor is the least one.
TEST(MemoryBudget, AGrowthIsAllowedOnlyWhileEverySourceKeepsItsFloor) {
  const int64_t M = int64_t{1} << 20, page = sysconf(_SC_PAGESIZE);
  auto meminfo = [](int64_t bytes) {
    return "MemTotal: 99999999 kB\nMemAvailable: " + std::to_string(bytes / 1024) + " kB\n";
  };
  auto current = [](int64_t bytes) { return std::to_string(bytes) + "\n"; };
  const struct {
    const char *name;
    std::string file, start, later;  // the file that changes, before and after
    int64_t address_limit;
    int64_t fits;  // the largest growth allowed later
  } cases[] = {
      {"available: half of the start's", "proc/meminfo", meminfo(1024 * M), meminfo(700 * M),
       kNone, 700 * M - 512 * M},
      {"available: the least floor", "proc/meminfo", meminfo(100 * M), meminfo(100 * M), kNone,
       100 * M - kLeastFloor},
      {"cgroup: a quarter of the start's room", "sys/a/memory.current", current(1024 * M),
       current(1536 * M), kNone, 512 * M - 256 * M},
      {"address space: an eighth of the start's room", "proc/statm", "0\n",
       std::to_string(1024 * M / page) + "\n", 2048 * M, 1024 * M - 256 * M},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> files = {
        {"proc/cgroup", "0::/a\n"}, {"sys/a/memory.max", current(2048 * M)},
        {"sys/a/memory.current", current(0)}, {"proc/meminfo", meminfo(int64_t{64} << 30)},
        {"proc/statm", "0\n"}};
    for (auto &f : files)
      if (f.first == c.file) f.second = c.start;
    const Fixture fixture(files, c.address_limit);
    const MemoryWatch watch(fixture.files());
    Write(fixture.dir(), c.file, c.later);
    EXPECT_TRUE(watch.Allows(c.fits));
    EXPECT_FALSE(watch.Allows(c.fits + 1));
  }
}

// A dense random part of 20 vertices: its table (1 MiB) where the default
// budget allows, the search where it does not.
// The threads that fit: t of them take t * need and t - 1 thread costs
// (the calling thread's own is there already), alone need once; at least
// one, at most those wanted, and never one more than the bytes hold.
TEST(MemoryBudget, ThreadsFitTheBytesExactly) {
  struct Case {
    int64_t bytes, need, thread_cost;
    int wanted, fit, alone;
  };
  const Case cases[] = {
      {100, 30, 5, 8, 3, 8},    // 3: 90 + 10 = 100, just; alone: 30 + 7 * 5 = 65
      {99, 30, 5, 8, 2, 8},     // a byte short of the third
      {100, 30, 5, 2, 2, 2},    // no more than wanted
      {100, 0, 10, 16, 11, 11}, // the thread costs alone: 10 * 10 = 100, just
      {100, 50, 0, 8, 2, 8},    // 2 * 50 = 100, just
      {100, 101, 0, 4, 1, 1},   // not even one fits: one all the same
      {100, 40, 30, 4, 1, 3},   // 80 + 30 = 110 over; alone 40 + 2 * 30 = 100, just
  };
  for (const Case &c : cases) {
    const quorvel::detail::SolveMemory memory(c.bytes, c.thread_cost);
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes, need " + std::to_string(c.need) + ", thread " +
                 std::to_string(c.thread_cost));
    EXPECT_EQ(memory.Fit(c.wanted, c.need), c.fit);
    EXPECT_EQ(memory.FitAlone(c.wanted, c.need), c.alone);
  }
}

// A cycle of k vertices with 180 more distinct arcs (seeded): a part the
// table proves where it has the room, and the search otherwise.
std::vector<quorvel::Edge> DenseCycle(int k) {
  std::mt19937 random(5);
  std::vector<quorvel::Edge> edges;
  for (int v = 0; v < k; ++v) edges.push_back({v, (v + 1) % k, 1});
  std::set<std::pair<int, int>> pairs;
  while (pairs.size() < 180) {
    const int a = static_cast<int>(random() % k), b = static_cast<int>(random() % k);
    if (a != b && pairs.insert({a, b}).second) edges.push_back({a, b, 1});
  }
  return edges;
}

TEST(MemoryBudget, TheSolveTakesItsDefaultFromTheProbe) {
  const int k = 20;
  const std::vector<quorvel::Edge> edges = DenseCycle(k);
  const std::string roomy = "MemAvailable: 8000000 kB\n", tight = "MemAvailable: 1024 kB\n";
  const struct {
    const char *name;
    std::vector<std::pair<std::string, std::string>> files;
    int64_t address_limit;
    quorvel::Method method;
  } cases[] = {
      {"room everywhere", {{"proc/meminfo", roomy}}, kNone, quorvel::Method::kTable},
      {"little available", {{"proc/meminfo", tight}}, kNone, quorvel::Method::kSearch},
      {"a tight cgroup",
       {{"proc/meminfo", roomy}, {"proc/cgroup", "0::/a\n"},
        {"sys/a/memory.max", "4000000000\n"}, {"sys/a/memory.current", "3999500000\n"}},
       kNone, quorvel::Method::kSearch},
      {"a tight address space",
       {{"proc/meminfo", roomy}, {"proc/statm", "0\n"}}, 512 << 10, quorvel::Method::kSearch},
  };
  int64_t width = -1;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Fixture fixture(c.files, c.address_limit);
    quorvel::detail::memory_files_for_tests.store(&fixture.files());
    quorvel::Options options;
    options.threads = 1;
    const quorvel::Result r = quorvel::SolveCutwidth(k, edges, options);
    quorvel::detail::memory_files_for_tests.store(nullptr);
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_TRUE(r.proven);
    EXPECT_EQ(r.parts[0].method, c.method);
    if (width < 0) width = r.width;
    EXPECT_EQ(r.width, width);
  }
}

// The same part with room at the solve's start that is gone when its
// table would begin (another program took it: the fixture's MemAvailable
// falls at the first progress report): the table is not started, the
// search proves the part.
TEST(MemoryBudget, ATableIsNotStartedWhenTheRoomHasGoneSinceTheStart) {
  const int k = 20;
  const std::vector<quorvel::Edge> edges = DenseCycle(k);
  const Fixture fixture(std::vector<std::pair<std::string, std::string>>{
      {"proc/meminfo", "MemAvailable: 8000000 kB\n"}});
  quorvel::detail::memory_files_for_tests.store(&fixture.files());
  quorvel::Options options;
  options.threads = 1;
  bool fallen = false;
  options.progress = [&](const quorvel::Progress &) {
    if (!fallen) Write(fixture.dir(), "proc/meminfo", "MemAvailable: 3000000 kB\n");
    fallen = true;
  };
  const quorvel::Result r = quorvel::SolveCutwidth(k, edges, options);
  quorvel::detail::memory_files_for_tests.store(nullptr);
  ASSERT_TRUE(fallen);
  ASSERT_EQ(r.parts.size(), 1u);
  EXPECT_TRUE(r.proven);
  EXPECT_EQ(r.parts[0].method, quorvel::Method::kSearch);
}

// The two-way hypercube of dimension 11 (2,048 vertices), which no method
// proves in a second, on 15 threads under address-space limits that leave
// them little beside their stacks: every run that has read the graph ends
// by itself with its best order and a status of 0 or 2, even where a
// bound's routers or the search's first memo could not get their memory;
// a run may only be refused while reading, before the graph's echo.
TEST(MemoryBudget, TheProgramUnderAnAddressSpaceLimitKeepsItsBestAnswer) {
#if QUORVEL_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory needs more than these limits";
#else
  const int dimension = 11, n = 1 << dimension;
  std::ostringstream graph;
  for (int v = 0; v < n; ++v)
    for (int b = 0; b < dimension; ++b) graph << 'v' << v << " v" << (v ^ 1 << b) << '\n';
  quorvel_test::TempFile file(graph.str(), "cube.txt");
  const std::vector<std::string> args = {file.path(), "--time-limit", "1", "--threads", "15"};
  int answered = 0;
  for (int limit : {35000, 60000, 400000}) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limit));
    quorvel_test::RunOptions options;
    options.limits = "ulimit -v " + std::to_string(limit);
    const quorvel_test::RunResult r = quorvel_test::Run(QUORVEL_DP_BINARY, args, options);
    EXPECT_EQ(r.signal, 0);
    if (r.status == 1) {
      EXPECT_EQ(r.out, quorvel_test::Echo(QUORVEL_DP_BINARY, args)) << "failed after reading";
      continue;
    }
    ++answered;
    EXPECT_TRUE(r.status == 0 || r.status == 2) << r.status << ": " << r.err;
    EXPECT_NE(r.out.find("\nZ = "), std::string::npos);
    // every vertex placed: a line of the report for each
    size_t placed = 0;
    for (size_t at = 0; (at = r.out.find(" corresponds to ", at)) != std::string::npos; ++at)
      ++placed;
    EXPECT_EQ(placed, static_cast<size_t>(n));
  }
  EXPECT_GE(answered, 2);
#endif
}

// Whether a report places every one of n vertices, a line of it each.
[[maybe_unused]] bool WholeAnswer(const std::string &out, int n) {
  size_t placed = 0;
  for (size_t at = 0; (at = out.find(" corresponds to ", at)) != std::string::npos; ++at)
    ++placed;
  return out.find("\nZ = ") != std::string::npos && placed == static_cast<size_t>(n);
}

// Four runs started together on a part whose memo grows fast, each under
// an address-space limit its memo alone would fill: at the default memory
// and with a memory given past the limit (where the memo's growth is
// refused by the system), every run ends by itself with status 0 or 2 and
// a whole answer.
TEST(MemoryBudget, RunsSideBySideUnderALimitEachEndWithTheirAnswer) {
#if QUORVEL_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory needs more than these limits";
#else
  quorvel_test::TempFile file(quorvel_test::HardGraph(), "hard.txt");
  const std::vector<std::string> common = {file.path(), "--time-limit", "4", "--threads", "2"};
  for (const std::vector<std::string> &extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--memory", "8G"}}) {
    std::vector<std::string> args = common;
    args.insert(args.end(), extra.begin(), extra.end());
    SCOPED_TRACE(extra.empty() ? "default memory" : "--memory 8G");
    std::vector<quorvel_test::RunResult> results(4);
    std::vector<std::thread> runs;
    for (auto &result : results)
      runs.emplace_back([&args, &result] {
        quorvel_test::RunOptions options;
        options.limits = "ulimit -v 300000";
        options.seconds = 60;
        result = quorvel_test::Run(QUORVEL_DP_BINARY, args, options);
      });
    for (std::thread &run : runs) run.join();
    for (const auto &r : results) {
      EXPECT_EQ(r.signal, 0);
      EXPECT_TRUE(r.status == 0 || r.status == 2) << r.status << ": " << r.err;
      EXPECT_TRUE(WholeAnswer(r.out, 200)) << r.err;
    }
  }
#endif
}

}  // namespace
