// SPDX-License-Identifier: GPL-3.0-or-later
// The solve: parts, their bounds, and the exact work on each part that
// needs it, by the table over its vertex sets.
//
// The table. For a set S of a part's vertices placed first, cut(S) is the
// weight of the edges from S to the rest, and best(S), the smallest largest
// cut over the ways to place S, is
//   best(empty) = 0,  best(S) = max(cut(S), min over v in S of best(S - v)).
// best(all) is the part's width. The table holds best(S) for every S,
// indexed by S's bit mask, capped at the heuristic order's width + 1:
// capping commutes with max and min, so every value up to the width stays
// exact, and that is all the order's recovery reads.
//
// The sets are visited in blocks of 64 that share their high vertices H
// (the vertices from kLowBits on) and differ in the low ones L. For a
// block, the predecessors through a high vertex u are the whole block of
// H - u, taken with one elementwise minimum; only those through a low
// vertex lie inside the block. The cuts of a block are
//   cut(H + L) = cut(H) + cut_low(L) + sum over v in L of c_H(v),
// with c_H(v) the edges from v to the high vertices outside H less those
// from H to v: a few popcounts per block, nothing stored per set.
//
// Blocks are grouped into chunks by their top vertices. A chunk depends
// only on itself and the chunks of its top vertices less one, so the
// chunks with the same number of top vertices (a layer) can be filled by
// several threads at once; each chunk starts as soon as those below it are
// done. One thread fills the chunks in increasing order, which is the
// plain increasing order of the sets.
#include "quorvel/cutwidth_dp.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <queue>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "components.h"
#include "engine.h"
#include "memory_budget.h"
#include "flow_bound.h"
#include "order_search.h"
#include "search.h"
#include "tree.h"

namespace quorvel {
namespace detail {

std::atomic<int> chunk_sets_for_tests{0};
std::atomic<int> portable_for_tests{0};
std::atomic<const MemoryFiles *> memory_files_for_tests{nullptr};

}  // namespace detail

namespace {

using detail::PartGraph;
using Clock = std::chrono::steady_clock;

// Runs work on this thread and up to threads - 1 more, and returns how many
// ran it. Threads the system refuses (a thread limit, no memory for a
// stack) are done without: the ones started do the work.
template <typename Work>
int RunOnThreads(int threads, Work &work) {
  std::vector<std::thread> pool;
  try {
    for (int i = 1; i < threads; ++i) pool.emplace_back(std::ref(work));
  } catch (const std::system_error &) {
  }
  work();
  for (std::thread &thread : pool) thread.join();
  return static_cast<int>(pool.size()) + 1;
}

// The block code's AVX2 copy, unless the processor lacks it or the
// environment (QUORVEL_DP_PORTABLE=1) or a test asks for the portable one.
bool UseFastCode() {
  static const bool fast = [] {
    const char *forced = std::getenv("QUORVEL_DP_PORTABLE");
    if (forced && std::strcmp(forced, "1") == 0) return false;
#if defined(__x86_64__)
    return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
  }();
  return fast && detail::portable_for_tests.load(std::memory_order_relaxed) == 0;
}

// One part prepared for its table: the edges inside it as bit masks over
// its own vertex numbers (the rank in Components::members).
struct DpPart {
  int k = 0;
  // Edge weights in binary: bit p of the weight of u -> v is bit v of
  // out[p * k + u] and bit u of in[p * k + v].
  int planes = 0;
  std::vector<uint64_t> out, in;
};

// The one rule for the table's element: the smallest unsigned type that
// holds the cap (the heuristic width + 1). 0 when none does.
int ElementBytes(int64_t cap) {
  return cap <= UINT8_MAX ? 1 : cap <= UINT16_MAX ? 2 : cap <= UINT32_MAX ? 4 : 0;
}

constexpr int kLowBits = 6;
constexpr int kBlock = 1 << kLowBits;

// The hot functions are inlined into two copies of the block loop: one for
// any x86-64 (or other) processor, and on x86-64 one with the popcnt
// instruction and AVX2, chosen at run time where the processor has them.
#define DP_INLINE inline __attribute__((always_inline))

// Edges from vertex v of the part to the vertices of set, with multiplicity.
DP_INLINE int64_t Weight(const uint64_t *masks, int planes, int k, int v,
                      uint64_t set) {
  int64_t weight = 0;
  for (int p = 0; p < planes; ++p)
    weight += static_cast<int64_t>(__builtin_popcountll(masks[p * k + v] & set))
              << p;
  return weight;
}

// cut(S + v) - cut(S) for v outside S.
DP_INLINE int64_t AddDelta(const DpPart &part, int v, uint64_t set) {
  const uint64_t after = set | uint64_t{1} << v;
  return Weight(part.out.data(), part.planes, part.k, v, ~after) -
         Weight(part.in.data(), part.planes, part.k, v, set);
}

DP_INLINE int64_t Cut(const DpPart &part, uint64_t set) {
  int64_t cut = 0;
  for (int v = 0; v < part.k; ++v)
    if (set >> v & 1)
      cut += Weight(part.out.data(), part.planes, part.k, v, ~set);
  return cut;
}

// The part's table and what filling it needs.
template <typename T>
struct Table {
  const DpPart &part;
  T cap;
  T *best;
  int32_t cut_low[kBlock];  // cut(L) among the low vertices alone
  uint64_t high_mask;       // the part's vertices from kLowBits on
};

// Fills blocks [first, last) in increasing order. Every block it reads
// through a high vertex is done, or lies in this range below the current one.
template <typename T>
DP_INLINE void FillBlocksBody(const Table<T> &t, uint64_t first, uint64_t last) {
  const DpPart &part = t.part;
  const int k = part.k, planes = part.planes;
  const uint64_t *out = part.out.data(), *in = part.in.data();
  uint64_t high = first << kLowBits;  // H as a set of the part's vertices
  int64_t cut_high = Cut(part, high);
  for (uint64_t block = first; block < last; ++block) {
    if (block != first) {
      // From the previous block's H to this one's: the trailing ones of the
      // block number leave, the next bit enters.
      uint64_t set = high;
      high = block << kLowBits;
      for (uint64_t gone = set & ~high; gone; gone &= gone - 1) {
        const int u = __builtin_ctzll(gone);
        set &= ~(uint64_t{1} << u);
        cut_high -= AddDelta(part, u, set);
      }
      cut_high += AddDelta(part, __builtin_ctzll(high), set);
    }

    // The block's cuts, capped, as vectors of 4: all fit in 32 bits, since
    // every partial sum is a cut less cut_low, and cuts are at most m.
    typedef int32_t Cuts __attribute__((vector_size(16)));
    Cuts cuts[kBlock / 4];
    {
      int32_t c[kLowBits];
      const uint64_t outside = t.high_mask & ~high;
      for (int v = 0; v < kLowBits; ++v)
        c[v] = static_cast<int32_t>(Weight(out, planes, k, v, outside) -
                                    Weight(in, planes, k, v, high));
      const int32_t h = static_cast<int32_t>(cut_high);
      cuts[0] = Cuts{h, h + c[0], h + c[1], h + c[0] + c[1]};
      for (int v = 2; v < kLowBits; ++v)
        for (int i = 0; i < 1 << (v - 2); ++i)
          cuts[i + (1 << (v - 2))] = cuts[i] + c[v];
      // (a cut is at most m, so a cap of 2^31 binds nowhere)
      const Cuts cap = Cuts{} + static_cast<int32_t>(std::min<int64_t>(t.cap, INT32_MAX));
      for (int i = 0; i < kBlock / 4; ++i) {
        Cuts low;
        std::memcpy(&low, t.cut_low + 4 * i, sizeof low);
        cuts[i] += low;
        cuts[i] = cuts[i] < cap ? cuts[i] : cap;
      }
    }

    // The minimum over the blocks of H - u, 16 bytes at a time.
    typedef T Vector __attribute__((vector_size(16)));
    constexpr int kLanes = 16 / sizeof(T), kVectors = kBlock / kLanes;
    Vector vectors[kVectors];
    for (int i = 0; i < kVectors; ++i) vectors[i] = Vector{} + t.cap;
    for (uint64_t rest = block; rest; rest &= rest - 1) {
      const T *below = t.best + ((block ^ (rest & -rest)) << kLowBits);
      for (int i = 0; i < kVectors; ++i) {
        Vector x;
        std::memcpy(&x, below + i * kLanes, sizeof x);
        vectors[i] = vectors[i] < x ? vectors[i] : x;
      }
    }
    T acc[kBlock];
    std::memcpy(acc, vectors, sizeof acc);
    if (block == 0) acc[0] = 0;  // the empty set

    T *here = t.best + (block << kLowBits);
#pragma GCC unroll 64
    for (int l = 0; l < kBlock; ++l) {
      T value = acc[l];
#pragma GCC unroll 6
      for (int v = 0; v < kLowBits; ++v)
        if (l >> v & 1) value = std::min(value, here[l ^ (1 << v)]);
      here[l] = std::max(value, static_cast<T>(cuts[l / 4][l % 4]));
    }
  }
}

template <typename T>
void FillBlocksPortable(const Table<T> &t, uint64_t first, uint64_t last) {
  FillBlocksBody(t, first, last);
}

#if defined(__x86_64__)
template <typename T>
__attribute__((target("popcnt,avx2"))) void FillBlocksFast(const Table<T> &t,
                                                            uint64_t first,
                                                            uint64_t last) {
  FillBlocksBody(t, first, last);
}
#endif

template <typename T>
void FillBlocks(const Table<T> &t, uint64_t first, uint64_t last) {
#if defined(__x86_64__)
  if (UseFastCode()) return FillBlocksFast(t, first, last);
#endif
  FillBlocksPortable(t, first, last);
}

// The table of a part too small for blocks, in increasing order of the sets.
template <typename T>
void FillPlain(const Table<T> &t) {
  const DpPart &part = t.part;
  const uint64_t count = uint64_t{1} << part.k;
  t.best[0] = 0;
  int64_t cut = 0;
  for (uint64_t set = 1; set < count; ++set) {
    uint64_t current = set - 1;
    for (uint64_t gone = current & ~set; gone; gone &= gone - 1) {
      const int u = __builtin_ctzll(gone);
      current &= ~(uint64_t{1} << u);
      cut -= AddDelta(part, u, current);
    }
    cut += AddDelta(part, __builtin_ctzll(set), current);
    T value = t.cap;
    for (uint64_t rest = set; rest; rest &= rest - 1)
      value = std::min(value, t.best[set ^ (rest & -rest)]);
    t.best[set] = std::max(value, cut < t.cap ? static_cast<T>(cut) : t.cap);
  }
}

using detail::StopCheck;

// The caller's progress callback, one call at a time from any thread. The
// first exception it throws is kept, and stops the solve.
class Reporter {
 public:
  Reporter(const std::function<void(const Progress &)> &callback, Clock::time_point start)
      : callback_(callback), start_(start) {}
  bool wanted() const { return static_cast<bool>(callback_); }
  void Report(Progress p) {
    if (!callback_ || abort_.load()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) return;
    p.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    try {
      callback_(p);
    } catch (...) {
      failure_ = std::current_exception();
      abort_.store(true);
    }
  }
  // Keeps the first failure (of a callback or a worker) and stops the rest.
  void Fail(std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = failure;
    abort_.store(true);
  }
  const std::atomic<bool> *abort_flag() const { return &abort_; }
  // Once every thread is done.
  void Rethrow() {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  const std::function<void(const Progress &)> &callback_;
  Clock::time_point start_;
  std::mutex mutex_;  // one call at a time; guards failure_
  std::exception_ptr failure_;
  std::atomic<bool> abort_{false};
};

// Fills the part's whole table: chunks of blocks by layers, on threads.
// Returns false when stopped before the end; threads becomes the number
// of threads it used.
template <typename T>
bool FillTable(const Table<T> &t, int &threads, const StopCheck &stop,
               const std::function<void(double)> &tick) {
  const int k = t.part.k;
  if (k <= kLowBits) {
    FillPlain(t);
    threads = 1;
    return true;
  }
  const int block_bits = k - kLowBits;
  // Chunks of at least 2^chunk_sets sets, at most 1024 of them: enough to
  // share among the cores, few enough to hand out cheaply.
  const int chunk_sets = detail::chunk_sets_for_tests.load() > 0
                             ? detail::chunk_sets_for_tests.load()
                             : 14;
  const int top = std::clamp(block_bits - std::max(chunk_sets - kLowBits, 0), 0, 10);
  const int chunk_bits = block_bits - top;
  const uint32_t chunks = uint32_t{1} << top;
  threads = std::max(1, std::min<int>(threads, static_cast<int>(chunks)));
  auto fill_chunk = [&](uint32_t chunk) {
    const uint64_t first = uint64_t{chunk} << chunk_bits;
    FillBlocks(t, first, first + (uint64_t{1} << chunk_bits));
  };

  if (threads == 1) {
    // One thread: the chunks in increasing order, which is the sets' own
    // increasing order.
    for (uint32_t c = 0; c < chunks; ++c) {
      if (stop.Stopped()) return false;
      fill_chunk(c);
      if (tick) tick(static_cast<double>(c + 1) / chunks);
    }
    return true;
  }

  // Chunk c can be filled once the chunks of c's top vertices less one
  // are: waiting[c] counts those still missing.
  std::vector<int> waiting(chunks);
  for (uint32_t c = 0; c < chunks; ++c) waiting[c] = __builtin_popcount(c);
  // The chunks ready to fill, in the order they became so: each enters
  // once, so the array never grows and the threads allocate nothing (an
  // exception there would end the process).
  std::vector<uint32_t> ready(chunks);
  ready[0] = 0;
  uint32_t first_ready = 0, end_ready = 1;
  std::mutex mutex;  // guards everything from here on
  std::condition_variable changed;
  uint32_t done = 0;
  bool quit = false;
  // No barrier between layers: a thread that the system holds up delays
  // only the chunks that need its own.
  auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return first_ready != end_ready || done == chunks || quit; });
      if (done == chunks || quit) return;
      if (stop.Stopped()) {
        quit = true;
        changed.notify_all();
        return;
      }
      const uint32_t chunk = ready[first_ready++];
      lock.unlock();
      fill_chunk(chunk);
      lock.lock();
      ++done;
      size_t freed = 0;
      for (uint32_t rest = ~chunk & (chunks - 1); rest; rest &= rest - 1)
        if (--waiting[chunk | (rest & -rest)] == 0) {
          ready[end_ready++] = chunk | (rest & -rest);
          ++freed;
        }
      const double fraction = static_cast<double>(done) / chunks;
      // one thread for each chunk freed; all at the end, to stop them
      if (done == chunks) changed.notify_all();
      for (; freed > 1; --freed) changed.notify_one();
      if (tick) tick(fraction);  // under the lock: the fractions in order
    }
  };
  threads = RunOnThreads(threads, work);
  return done == chunks;
}

// Memory from the kernel for a table, zeroed on first touch and returned
// whole when done: no allocator's arena grows for it. Empty when the
// system refuses it.
class MappedTable {
 public:
  explicit MappedTable(size_t bytes) : bytes_(bytes) {
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : p;
  }
  ~MappedTable() {
    if (data_) munmap(data_, bytes_);
  }
  MappedTable(const MappedTable &) = delete;
  MappedTable &operator=(const MappedTable &) = delete;
  void *data() const { return data_; }

 private:
  size_t bytes_;
  void *data_;
};

enum class Outcome { kSolved, kStopped, kNoMemory };

// Solves one part by its table, capped at upper + 1: on kSolved, order
// holds its vertices (by rank) in an order of the smallest width, width.
template <typename T>
Outcome SolveTable(const DpPart &part, int64_t upper, int &threads, const StopCheck &stop,
                   const std::function<void(double)> &tick, int64_t &width,
                   std::vector<int32_t> &order) {
  const int64_t cap = upper + 1;
  // The invariant of the whole table: every value, the cap included, fits.
  if (cap > static_cast<int64_t>(std::numeric_limits<T>::max()) || cap > INT32_MAX)
    throw std::logic_error("the table's cap does not fit its elements");
  const uint64_t count = uint64_t{1} << part.k;
  MappedTable memory(count * sizeof(T));
  if (!memory.data()) return Outcome::kNoMemory;
  T *best = static_cast<T *>(memory.data());  // every entry is written
  Table<T> t{part, static_cast<T>(cap), best, {}, 0};
  const uint64_t low_mask = (uint64_t{1} << kLowBits) - 1;
  t.high_mask = (count - 1) & ~low_mask;
  for (int l = 0; l < kBlock; ++l) {
    t.cut_low[l] = 0;
    for (int v = 0; v < std::min(kLowBits, part.k); ++v)
      if (l >> v & 1)
        t.cut_low[l] += static_cast<int32_t>(Weight(
            part.out.data(), part.planes, part.k, v, ~static_cast<uint64_t>(l) & low_mask));
  }
  if (!FillTable(t, threads, stop, tick)) return Outcome::kStopped;

  // Walk down from the whole part: some vertex's removal keeps best within
  // the width; it is placed last among what remains.
  uint64_t set = count - 1;
  width = best[set];
  if (width == cap) {  // no better than the heuristic order: keep that
    width = upper;
    return Outcome::kSolved;
  }
  order.assign(part.k, -1);
  for (int position = part.k - 1; position >= 0; --position) {
    int v = 0;
    while (v < part.k &&
           (!(set >> v & 1) || best[set ^ (uint64_t{1} << v)] > static_cast<T>(width)))
      ++v;
    if (v == part.k) throw std::logic_error("the table has no way down");
    order[position] = v;
    set ^= uint64_t{1} << v;
  }
  return Outcome::kSolved;
}

// What a plan holds: the graph split into parts, each with its own edges
// between its own vertex numbers (the ranks in Components::members).
struct GraphData {
  int32_t n = 0;
  Components parts;
  std::vector<int32_t> large;     // the component of each part of two or more
  std::vector<size_t> arc_start;  // part i's arcs: arcs[arc_start[i] .. [i+1])
  std::vector<detail::PartArc> arcs;
  std::vector<int64_t> weight;    // per large part, weights summed
};

// Parts up to this size, with weights below 2^31 in all (so that cuts fit
// in the block code's 32 bits), may have a table.
constexpr int kTableLargest = 60;

bool TablePossible(const PartGraph &g) {
  return g.k <= kTableLargest && g.total_weight < (int64_t{1} << 31);
}

// The part's edges as bit masks, one plane per bit of the weights.
DpPart MakeMasks(const PartGraph &g) {
  DpPart part;
  part.k = g.k;
  int64_t most = 1;
  for (int64_t w : g.out_weight) most = std::max(most, w);
  part.planes = 64 - __builtin_clzll(static_cast<uint64_t>(most));
  part.out.assign(static_cast<size_t>(part.planes) * g.k, 0);
  part.in.assign(static_cast<size_t>(part.planes) * g.k, 0);
  for (int32_t u = 0; u < g.k; ++u)
    for (int32_t i = g.out_start[u]; i < g.out_start[u + 1]; ++i) {
      const int32_t v = g.out_to[i];
      for (int p = 0; p < part.planes; ++p)
        if (g.out_weight[i] >> p & 1) {
          part.out[p * g.k + u] |= uint64_t{1} << v;
          part.in[p * g.k + v] |= uint64_t{1} << u;
        }
    }
  return part;
}

void CheckEdges(int32_t n, const std::vector<Edge> &edges) {
  if (n < 0) throw std::invalid_argument("a negative number of vertices");
  int64_t total = 0;
  for (const Edge &e : edges) {
    if (e.from < 0 || e.from >= n || e.to < 0 || e.to >= n)
      throw std::invalid_argument("an edge's endpoint lies outside 0..n-1");
    if (e.weight < 0) throw std::invalid_argument("an edge has a negative weight");
    if (e.weight > std::numeric_limits<int64_t>::max() - total)
      throw std::invalid_argument("the edges' weights add up beyond 63 bits");
    total += e.weight;
  }
}

// Parts of this size or more get every thread, one after another; smaller
// ones are solved side by side, one thread each.
constexpr int kSharedPart = 22;

}  // namespace

const char *MethodName(Method method) {
  switch (method) {
    case Method::kSingle: return "single vertex";
    case Method::kBounds: return "bounds";
    case Method::kTable: return "table";
    case Method::kSearch: return "search";
    case Method::kTree: return "tree";
  }
  return "?";
}

const char *SourceName(Source source) {
  switch (source) {
    case Source::kCuts: return "cuts";
    case Source::kFlow: return "flow";
    case Source::kHeuristic: return "heuristic";
    case Source::kOrderSearch: return "order search";
    case Source::kTable: return "table";
    case Source::kSearch: return "search";
    case Source::kTree: return "tree";
  }
  return "?";
}

int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return CPU_COUNT(&set);
  return std::max(1u, std::thread::hardware_concurrency());
}

Plan PlanCutwidth(int32_t n, const std::vector<Edge> &edges) {
  CheckEdges(n, edges);
  auto data = std::make_shared<GraphData>();
  data->n = n;
  data->parts = detail::FindComponents(n, edges);
  const Components &parts = data->parts;
  const int32_t count = parts.count();
  Plan plan;
  plan.vertices = n;
  plan.parts = count;
  std::vector<int32_t> rank(n), large_of(count, -1);
  for (int32_t c = 0; c < count; ++c) {
    plan.largest = std::max(plan.largest, parts.size(c));
    for (int32_t i = parts.start[c]; i < parts.start[c + 1]; ++i)
      rank[parts.members[i]] = i - parts.start[c];
    if (parts.size(c) >= 2) {
      large_of[c] = static_cast<int32_t>(data->large.size());
      data->large.push_back(c);
    }
  }
  // The edges inside each part, by part (a counting sort).
  const size_t large = data->large.size();
  data->arc_start.assign(large + 1, 0);
  data->weight.assign(large, 0);
  auto inside = [&](const Edge &e) {
    return e.from != e.to && e.weight != 0 && parts.of[e.from] == parts.of[e.to];
  };
  for (const Edge &e : edges)
    if (inside(e)) ++data->arc_start[large_of[parts.of[e.from]] + 1];
  for (size_t i = 0; i < large; ++i) data->arc_start[i + 1] += data->arc_start[i];
  data->arcs.resize(data->arc_start[large]);
  {
    std::vector<size_t> fill(data->arc_start.begin(), data->arc_start.end() - 1);
    for (const Edge &e : edges)
      if (inside(e)) {
        const int32_t i = large_of[parts.of[e.from]];
        data->arcs[fill[i]++] = {rank[e.from], rank[e.to], e.weight};
        data->weight[i] += e.weight;
      }
  }
  for (size_t i = 0; i < large; ++i) {
    PartPlan p;
    p.vertices = parts.size(data->large[i]);
    p.edges = data->weight[i];
    if (p.vertices <= kTableLargest) p.table_bytes = int64_t{1} << p.vertices;
    plan.large.push_back(p);
  }
  plan.graph = data;
  return plan;
}

namespace {

// One part of two or more vertices on its way through the solve.
struct PartState {
  PartGraph graph;
  PartResult result;
  std::vector<int32_t> order;  // by rank: the best order so far
  bool bounded = false;        // its bounds are known
  bool settled = false;        // no more work to do or possible
  bool tried_table = false, tried_search = false;
  bool short_of_memory = false;
};

// Address space a thread adds: its stack, and the malloc arena glibc gives
// each new thread (64 MiB reserved on 64-bit systems).
int64_t ThreadBytes() {
  static const int64_t bytes = [] {
    size_t stack = 8 << 20;
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
    }
    return static_cast<int64_t>(stack) + (int64_t{64} << 20);
  }();
  return bytes;
}

// A worker that could not get memory leaves its part for later, when the
// part runs alone on the calling thread.
struct Deferred {};

class Solver {
 public:
  Solver(const GraphData &graph, const Options &options)
      : graph_(graph),
        options_(options),
        start_(Clock::now()),
        reporter_(options.progress, start_) {
    cores_ = options.threads > 0 ? options.threads : AvailableCores();
    stop_.cancel = options.cancel;
    stop_.abort = reporter_.abort_flag();
    // a limit past any run's end (INFINITY included) is none
    if (options.time_limit > 0 && options.time_limit < 1e9)
      stop_.deadline = start_ + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(options.time_limit));
    if (options.memory > 0) {
      memory_ = options.memory;
    } else {
      const detail::MemoryFiles *files = detail::memory_files_for_tests.load();
      memory_ = detail::DefaultMemoryBudget(files ? *files : detail::MemoryFiles());
    }
  }

  Result Run() {
    const size_t large = graph_.large.size();
    states_.resize(large);
    std::vector<int32_t> all(large);
    for (size_t i = 0; i < large; ++i) all[i] = static_cast<int32_t>(i);

    // Bounds for every part, side by side; then for any a worker left.
    OnWorkers(all, 0, [&](int32_t i) { Bounds(i, 1); });
    for (int32_t i : all) Bounds(i, cores_);
    reporter_.Rethrow();
    for (const PartState &s : states_) lower_ = std::max(lower_, s.result.lower_bound);

    // The exact work: the parts whose bounds do not meet, those with the
    // largest upper bounds first, so that proved widths lift the graph's
    // lower bound early and spare the others. Small parts side by side, one
    // thread each; then every part left, one at a time on all threads.
    std::vector<int32_t> todo;
    for (int32_t i : all)
      if (!states_[i].settled) todo.push_back(i);
    std::stable_sort(todo.begin(), todo.end(), [&](int32_t a, int32_t b) {
      return states_[a].result.upper_bound > states_[b].result.upper_bound;
    });
    std::vector<int32_t> small;
    int64_t small_need = 0;
    for (int32_t i : todo)
      if (states_[i].result.vertices < kSharedPart) {
        small.push_back(i);
        small_need = std::max(small_need, Need(states_[i]));
      }
    if (small.size() > 1) OnWorkers(small, small_need, [&](int32_t i) { Exact(i, 1, true); });
    for (size_t j = 0; j < todo.size(); ++j) {
      last_ = j + 1 == todo.size();
      Exact(todo[j], cores_, false);
    }
    reporter_.Rethrow();
    return Assemble();
  }

 private:
  double Seconds(Clock::time_point since) const {
    return std::chrono::duration<double>(Clock::now() - since).count();
  }

  int64_t Lower() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lower_;
  }

  void Raise(int64_t lower) {
    std::lock_guard<std::mutex> lock(mutex_);
    lower_ = std::max(lower_, lower);
  }

  void UsedThreads(int threads) {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_ = std::max(threads_, threads);
  }

  // Memory one part's exact work asks for at the least: its smallest table,
  // or nothing where that table could not be had (then only the search
  // runs, and every thread it is given is worth its stack).
  int64_t Need(const PartState &s) const {
    if (s.result.vertices > kTableLargest) return 0;
    const int64_t table = int64_t{1} << s.result.vertices;
    return table <= memory_ ? table : 0;
  }

  // What a thread beyond the calling one costs beside the tables and memos:
  // its stack and arena, unless the caller asked for a number of threads,
  // which it gets (the memory is then split among them; a thread the
  // system cannot start is done without).
  int64_t ThreadCost() const { return options_.threads > 0 ? 0 : ThreadBytes(); }

  // How many threads fit beside need bytes for each.
  int Fit(int wanted, int64_t need) const {
    int threads = 1;
    while (threads < wanted &&
           (threads + 1) * need + threads * ThreadCost() <= memory_)
      ++threads;
    return threads;
  }

  // Threads for one part alone: its memory once, every thread's cost beside it.
  int FitAlone(int wanted, int64_t need) const {
    int threads = 1;
    while (threads < wanted && need + threads * ThreadCost() <= memory_) ++threads;
    return threads;
  }

  // Runs work on the parts, side by side on as many threads as fit with
  // need bytes each. A part whose worker ran short of memory is left as it
  // was, for the caller to finish alone.
  template <typename Work>
  void OnWorkers(const std::vector<int32_t> &parts, int64_t need, Work work) {
    const int workers = Fit(std::min<int>(cores_, static_cast<int>(parts.size())), need);
    if (workers < 2) return;
    std::atomic<size_t> next{0};
    auto run = [&] {
      for (size_t j; !stop_.Stopped() && (j = next++) < parts.size();) {
        try {
          work(parts[j]);
        } catch (const std::bad_alloc &) {
        } catch (const Deferred &) {
        } catch (...) {
          reporter_.Fail(std::current_exception());
        }
      }
    };
    UsedThreads(RunOnThreads(workers, run));
  }

  void Bounds(int32_t i, int threads) {
    PartState &s = states_[i];
    if (s.bounded) return;
    const auto begin = Clock::now();
    const int32_t k = graph_.parts.size(graph_.large[i]);
    std::vector<detail::PartArc> arcs(graph_.arcs.begin() + graph_.arc_start[i],
                                      graph_.arcs.begin() + graph_.arc_start[i + 1]);
    s.graph = detail::MakePartGraph(k, std::move(arcs));
    s.result.vertices = k;
    s.result.edges = graph_.weight[i];
    if (options_.choice == Choice::kAuto && SolveTree(s)) {
      s.result.seconds = Seconds(begin);
      s.bounded = true;
      return;
    }
    const int64_t lower = detail::LowerBound(s.graph);
    // Where the table costs less than the local search would, one greedy
    // pass: a graph of 10^5 small parts must not spend milliseconds on each.
    const double budget = k < kSharedPart ? 0 : detail::HeuristicBudget(s.graph);
    s.order = detail::HeuristicOrder(s.graph, stop_, budget, lower);
    s.result.upper_bound = s.result.width = detail::PartOrderWidth(s.graph, s.order);
    const int64_t flow = FlowBound(s, lower, threads);
    s.result.lower_bound = std::min(std::max(lower, flow), s.result.width);
    s.result.lower_bound_by = flow > lower ? Source::kFlow : Source::kCuts;
    s.result.width_by = Source::kHeuristic;
    s.result.method = Method::kBounds;
    s.result.proven = s.result.lower_bound == s.result.width;
    // A forced method runs on every part, so that it can be measured.
    s.settled = s.result.proven && options_.choice == Choice::kAuto;
    s.result.seconds = Seconds(begin);
    s.bounded = true;
  }

  // The multicommodity-flow bound of a part that the table will not
  // settle in milliseconds and whose other bounds leave a gap, where its
  // first routing costs no more than a second or two on the threads (and
  // a twentieth of the time left); its rerouting rounds get the time of
  // the heuristic, or with a time limit up to a twentieth of it.
  int64_t FlowBound(const PartState &s, int64_t lower, int threads) const {
    const PartGraph &g = s.graph;
    if (g.k < kSharedPart || lower >= s.result.width) return 0;
    const double work = detail::FlowBoundWork(g), per_second = 1e8 * threads;
    double seconds = detail::HeuristicBudget(g);
    if (stop_.deadline != Clock::time_point::max()) {
      const double left = std::chrono::duration<double>(stop_.deadline - Clock::now()).count();
      if (work / per_second > left / 20) return 0;
      seconds = std::max(seconds, std::min(left / 20, 10.0));
    }
    if (work > 2 * per_second) return 0;
    detail::FlowBoundLimits limits;
    limits.threads = threads;
    limits.rounds = -1;
    limits.stop = &stop_;
    limits.until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(seconds));
    // A bound the part can do without: memory it cannot get (for its
    // routers on the threads) leaves the part's other bounds.
    try {
      return detail::MulticommodityFlowBound(g, limits).bound;
    } catch (const std::bad_alloc &) {
      return 0;
    }
  }

  // A tree with every edge both ways at one weight w: w times the tree's
  // cutwidth, proved by the tree's own method whatever its size.
  bool SolveTree(PartState &s) {
    const int64_t weight = detail::TwoWayTreeWeight(s.graph);
    if (weight == 0) return false;
    detail::TreeResult tree = detail::TreeLayout(s.graph.k, detail::TreeEdges(s.graph));
    const int64_t width = detail::PartOrderWidth(s.graph, tree.order);
    // The order's width is what it is; the method's claim that nothing is
    // lower holds only when the two agree.
    if (width != weight * tree.width) return false;
    s.order = std::move(tree.order);
    s.result.upper_bound = s.result.width = s.result.lower_bound = width;
    s.result.method = Method::kTree;
    s.result.lower_bound_by = s.result.width_by = Source::kTree;
    s.result.proven = s.settled = true;
    s.graph = PartGraph();
    return true;
  }

  Progress Start(int32_t i, Method method) const {
    Progress p;
    p.part = i + 1;
    p.parts = static_cast<int32_t>(states_.size());
    p.vertices = states_[i].result.vertices;
    p.method = method;
    p.best = states_[i].result.width;
    return p;
  }

  // The table for part i within budget bytes: false when it could not run.
  bool Table(int32_t i, int threads, int64_t budget, bool worker) {
    PartState &s = states_[i];
    s.tried_table = true;
    const int64_t upper = s.result.width;
    const int bytes = ElementBytes(upper + 1);
    if (!TablePossible(s.graph) || bytes == 0) return false;
    if ((int64_t{bytes} << s.graph.k) > budget) {
      s.short_of_memory = true;
      if (worker) throw Deferred();
      return false;
    }
    s.result.method = Method::kTable;
    const DpPart part = MakeMasks(s.graph);
    const Progress progress = Start(i, Method::kTable);
    std::function<void(double)> tick;
    if (reporter_.wanted())
      tick = [&](double fraction) {
        Progress p = progress;
        p.fraction = fraction;
        reporter_.Report(p);
      };
    int64_t width = upper;
    std::vector<int32_t> order;
    Outcome outcome;
    switch (bytes) {
      case 1: outcome = SolveTable<uint8_t>(part, upper, threads, stop_, tick, width, order); break;
      case 2: outcome = SolveTable<uint16_t>(part, upper, threads, stop_, tick, width, order); break;
      default: outcome = SolveTable<uint32_t>(part, upper, threads, stop_, tick, width, order); break;
    }
    UsedThreads(threads);
    if (outcome == Outcome::kStopped) return true;
    if (outcome == Outcome::kNoMemory) {
      s.short_of_memory = true;
      if (worker) throw Deferred();
      return false;
    }
    if (!order.empty()) {
      s.order = std::move(order);
      s.result.width_by = Source::kTable;
    }
    s.result.width = s.result.lower_bound = width;
    s.result.lower_bound_by = Source::kTable;
    s.result.proven = true;
    s.result.method = Method::kTable;
    s.short_of_memory = false;
    Raise(width);
    return true;
  }

  // The search for part i within budget bytes: false when it gave up.
  bool Search(int32_t i, int threads, int64_t budget, bool worker,
              const detail::OrderBoard *board) {
    PartState &s = states_[i];
    s.tried_search = true;
    // Below the graph's lower bound nothing need be proved: the search
    // stops when it reaches it.
    const int64_t own = s.result.lower_bound, lower = std::max(own, Lower());
    detail::SearchLimits limits;
    limits.stop = &stop_;
    limits.memory_bytes = std::max<int64_t>(budget, 1 << 20);
    limits.threads = threads;
    limits.greedy_steps = options_.greedy_steps;
    limits.board = board;
    if (reporter_.wanted())
      limits.progress = [&](int64_t best, int64_t proving) {
        Progress p = Start(i, Method::kSearch);
        p.best = best;
        p.proving = proving;
        reporter_.Report(p);
      };
    s.result.method = Method::kSearch;
    detail::SearchResult r =
        detail::SearchPart(s.graph, lower, s.result.width, s.order, limits);
    UsedThreads(r.threads);
    if (r.width < s.result.width) {
      s.result.width = r.width;
      s.order = std::move(r.order);
      s.result.width_by = r.board_order ? Source::kOrderSearch : Source::kSearch;
    }
    // Proved for the part itself only where it lies above what was given.
    if (r.lower_bound > lower && r.lower_bound > own) {
      s.result.lower_bound = r.lower_bound;
      s.result.lower_bound_by = Source::kSearch;
    }
    if (r.proven) {
      s.result.proven = true;
      s.result.method = Method::kSearch;
      s.short_of_memory = false;
      if (r.width > lower && r.width > s.result.lower_bound) {
        s.result.lower_bound = r.width;
        s.result.lower_bound_by = Source::kSearch;
      }
    }
    // what the part's search proved holds for the graph, proven or not
    Raise(s.result.lower_bound);
    if (r.proven) return true;
    if (r.gave_up) {
      s.short_of_memory = true;
      if (worker) throw Deferred();
      return false;
    }
    return true;  // stopped
  }

  // The exact work on part i, unless it is settled or its upper bound
  // meets the graph's lower bound.
  void Exact(int32_t i, int threads, bool worker) {
    PartState &s = states_[i];
    if (s.settled || stop_.Stopped()) return;
    const auto begin = Clock::now();
    if (options_.choice == Choice::kAuto && s.result.width <= Lower()) {
      s.settled = s.result.proven = true;
      return;
    }
    // Alone, the part may take all the memory but for its threads'.
    const int64_t budget = worker ? memory_ / std::max(1, Fit(cores_, Need(s)))
                                  : memory_;
    if (!worker) threads = FitAlone(threads, Need(s));
    const bool table_first =
        options_.choice == Choice::kTable ||
        (options_.choice == Choice::kAuto &&
         detail::ChooseMethod(s.graph, s.result.lower_bound, s.result.width, threads,
                              budget) == detail::PartMethod::kTable);
    const bool fall_back = options_.choice == Choice::kAuto;
    // Beside the proof of a part alone, the order search on threads of its
    // own (see OrderImprover: at a lower priority); with a time limit, what
    // the proof leaves of it when it cannot go on is the order search's.
    std::unique_ptr<detail::OrderBoard> board;
    std::unique_ptr<detail::OrderImprover> improver;
    if (!worker && s.graph.k >= kSharedPart) {
      board = std::make_unique<detail::OrderBoard>(s.order, s.result.width);
      detail::ImproverSettings settings;
      settings.threads = std::max(1, threads / 4);
      settings.stop = &stop_;
      settings.target = std::max(s.result.lower_bound, Lower());
      if (stop_.deadline != Clock::time_point::max()) {
        // A proof that has not ended after a tenth of the time left (two
        // seconds at least, half at most) may not end at all: from then
        // on a sixth more threads search orders at the proof's priority,
        // which slows the proof by a sixth at the most.
        const double left = std::chrono::duration<double>(stop_.deadline - Clock::now()).count();
        settings.widen_at = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(
                                                   std::min(std::max(2.0, left / 10), left / 2)));
        settings.widen_threads = std::max(1, threads / 6);
      }
      improver = std::make_unique<detail::OrderImprover>(s.graph, *board, settings);
    }
    bool done;
    if (table_first) {
      done = Table(i, threads, budget, worker);
      if (!done && fall_back && !stop_.Stopped())
        done = Search(i, threads, budget, worker, board.get());
    } else {
      done = Search(i, threads, budget, worker, board.get());
      if (!done && fall_back && !stop_.Stopped()) done = Table(i, threads, budget, worker);
    }
    if (improver) {
      if (last_ && !s.result.proven && stop_.deadline != Clock::time_point::max()) {
        improver->Widen(threads);
        improver->Wait();
      }
      improver.reset();
      auto [width, order] = board->Best();
      if (!s.result.proven && width < s.result.width) {
        s.result.width = width;
        s.order = std::move(order);
        s.result.width_by = Source::kOrderSearch;
      }
    }
    s.result.seconds += Seconds(begin);
    // Stopped: not settled, the order kept. Otherwise nothing more to try.
    if (!stop_.Stopped() || s.result.proven) s.settled = true;
    if (s.result.proven) s.graph = PartGraph();
  }

  Result Assemble() {
    Result r;
    const Components &parts = graph_.parts;
    r.order.reserve(graph_.n);
    std::vector<int32_t> large_of(parts.count(), -1);
    for (size_t i = 0; i < graph_.large.size(); ++i)
      large_of[graph_.large[i]] = static_cast<int32_t>(i);
    for (int32_t c = 0; c < parts.count(); ++c) {
      const int32_t *members = parts.members.data() + parts.start[c];
      if (large_of[c] < 0) {
        r.order.push_back(members[0]);
        continue;
      }
      const PartState &s = states_[large_of[c]];
      for (int32_t v : s.order) r.order.push_back(members[v]);
      r.width = std::max(r.width, s.result.width);
    }

    for (PartState &s : states_) {
      // a part within the graph's proved bound needs no more
      if (!s.result.proven && s.result.width <= lower_) s.result.proven = true;
      r.proven = r.proven && s.result.proven;

      r.parts.push_back(s.result);
    }
    r.lower_bound = r.proven ? r.width : lower_;
    if (!r.proven) {
      if (options_.cancel && options_.cancel->load()) r.stop_reason = StopReason::kCancelled;
      else if (stop_.deadline != Clock::time_point::max() && Clock::now() >= stop_.deadline)
        r.stop_reason = StopReason::kTimeLimit;
      else r.stop_reason = StopReason::kMemory;
    }
    r.threads = threads_;
    return r;
  }

  const GraphData &graph_;
  const Options &options_;
  Clock::time_point start_;
  Reporter reporter_;
  StopCheck stop_;
  int cores_ = 1;
  int64_t memory_ = 0;
  std::vector<PartState> states_;
  bool last_ = false;                    // that part is the last one to prove
  std::mutex mutex_;  // guards lower_ and threads_
  int64_t lower_ = 0;
  int threads_ = 1;
};

}  // namespace

Result SolvePlan(const Plan &plan, const Options &options) {
  if (!plan.graph) throw std::invalid_argument("a plan that PlanCutwidth did not make");
  const auto &graph = *static_cast<const GraphData *>(plan.graph.get());
  Solver solver(graph, options);
  return solver.Run();
}

Result SolveCutwidth(int32_t n, const std::vector<Edge> &edges, const Options &options) {
  return SolvePlan(PlanCutwidth(n, edges), options);
}

Components StronglyConnectedParts(int32_t n, const std::vector<Edge> &edges) {
  CheckEdges(n, edges);
  return detail::FindComponents(n, edges);
}

int64_t OrderWidth(int32_t n, const std::vector<Edge> &edges,
                   const std::vector<int32_t> &order) {
  CheckEdges(n, edges);
  if (order.size() != static_cast<size_t>(n))
    throw std::invalid_argument("the order does not hold every vertex once");
  std::vector<int32_t> position(n, -1);
  for (int32_t p = 0; p < n; ++p) {
    if (order[p] < 0 || order[p] >= n || position[order[p]] != -1)
      throw std::invalid_argument("the order does not hold every vertex once");
    position[order[p]] = p;
  }
  // +weight where a forward edge starts, -weight where it ends: the
  // running sum is the count at each gap.
  std::vector<int64_t> change(static_cast<size_t>(n) + 1, 0);
  for (const Edge &e : edges)
    if (position[e.from] < position[e.to]) {
      change[position[e.from]] += e.weight;
      change[position[e.to]] -= e.weight;
    }
  int64_t count = 0, width = 0;
  for (int32_t g = 0; g < n; ++g) width = std::max(width, count += change[g]);
  return width;
}

}  // namespace quorvel
