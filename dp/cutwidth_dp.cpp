// SPDX-License-Identifier: GPL-3.0-or-later
// The dynamic programme over vertex sets, for one strongly connected part
// at a time.
//
// For a set S of a part's vertices placed first, cut(S) is the number of
// edges from S to the rest, and best(S), the smallest largest cut over the
// ways to place S, is
//   best(empty) = 0,  best(S) = max(cut(S), min over v in S of best(S - v)).
// best(all) is the part's width. The table holds best(S) for every S,
// indexed by S's bit mask, capped at the greedy order's width + 1: capping
// commutes with max and min, so every value up to the width stays exact,
// and that is all the order's recovery reads.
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
#include "cutwidth_dp.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace {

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

// The width of the order that always adds the vertex leaving the smallest
// cut: an upper bound for the table's cap.
int64_t GreedyWidth(const DpPart &part) {
  uint64_t set = 0;
  int64_t cut = 0, width = 0;
  for (int step = 0; step < part.k; ++step) {
    int64_t best_delta = std::numeric_limits<int64_t>::max();
    int best_v = -1;
    for (int v = 0; v < part.k; ++v) {
      if (set >> v & 1) continue;
      const int64_t delta = AddDelta(part, v, set);
      if (delta < best_delta) best_delta = delta, best_v = v;
    }
    set |= uint64_t{1} << best_v;
    cut += best_delta;
    width = std::max(width, cut);
  }
  return width;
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
  static const bool fast =
      __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("avx2");
  if (fast) return FillBlocksFast(t, first, last);
#endif
  FillBlocksPortable(t, first, last);
}

}  // namespace

namespace {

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

// Fills the part's whole table: chunks of blocks by layers, on threads.
// Returns the number of threads it used.
template <typename T>
int FillTable(const Table<T> &t, int threads, int chunk_sets,
              DpProgress progress,
              const std::function<void(const DpProgress &)> &report) {
  const int k = t.part.k;
  if (k <= kLowBits) {
    FillPlain(t);
    return 1;
  }
  const int block_bits = k - kLowBits;
  // Chunks of at least 2^chunk_sets sets, at most 1024 of them: enough to
  // share among the cores, few enough to hand out cheaply.
  const int top = std::clamp(block_bits - std::max(chunk_sets - kLowBits, 0), 0, 10);
  const int chunk_bits = block_bits - top;
  const uint32_t chunks = uint32_t{1} << top;
  threads = std::max(1, std::min<int>(threads, chunks));

  // Chunk c can be filled once the chunks of c's top vertices less one
  // are: waiting[c] counts those still missing. The layer reported is the
  // lowest with chunks left, which only grows.
  std::vector<int> waiting(chunks), left_in_layer(top + 1, 0);
  for (uint32_t c = 0; c < chunks; ++c) {
    waiting[c] = __builtin_popcount(c);
    ++left_in_layer[waiting[c]];
  }
  progress.layers = top + 1;
  progress.chunks = chunks;
  const auto start = std::chrono::steady_clock::now();
  std::mutex mutex;  // guards everything from here on
  std::condition_variable changed;
  std::deque<uint32_t> ready{0};
  int64_t done = 0;
  int layer = 0;
  // Counts chunk as done, under the lock: frees the chunks that waited
  // for it and reports the progress.
  auto finish = [&](uint32_t chunk) {
    const size_t was_ready = ready.size();
    ++done;
    --left_in_layer[__builtin_popcount(chunk)];
    while (layer < top && left_in_layer[layer] == 0) ++layer;
    for (uint32_t rest = ~chunk & (chunks - 1); rest; rest &= rest - 1)
      if (--waiting[chunk | (rest & -rest)] == 0) ready.push_back(chunk | (rest & -rest));
    if (report) {
      DpProgress p = progress;
      p.layer = layer + 1;
      p.chunks_done = done;
      p.seconds = std::chrono::duration<double>(
                      std::chrono::steady_clock::now() - start)
                      .count();
      report(p);
    }
    return ready.size() - was_ready;  // chunks it freed
  };
  auto fill_chunk = [&](uint32_t chunk) {
    const uint64_t first = uint64_t{chunk} << chunk_bits;
    FillBlocks(t, first, first + (uint64_t{1} << chunk_bits));
  };

  if (threads == 1) {
    // One thread: the chunks in increasing order, which is the sets' own
    // increasing order.
    for (uint32_t c = 0; c < chunks; ++c) {
      fill_chunk(c);
      finish(c);
    }
    return 1;
  }

  // No barrier between layers: a thread that the system holds up delays
  // only the chunks that need its own.
  auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return !ready.empty() || done == chunks; });
      if (done == chunks) return;
      const uint32_t chunk = ready.front();
      ready.pop_front();
      lock.unlock();
      fill_chunk(chunk);
      lock.lock();
      // one thread for each chunk freed; all at the end, to stop them
      for (size_t freed = finish(chunk); freed > 1; --freed) changed.notify_one();
      if (done == chunks) changed.notify_all();
    }
  };
  return RunOnThreads(threads, work);
}

// Solves one part: its width, and its vertices (by rank) in an order of
// that width.
template <typename T>
int32_t SolvePart(const DpPart &part, int &threads, const DpOptions &options,
                  const DpProgress &progress, std::vector<int> &order) {
  const uint64_t count = uint64_t{1} << part.k;
  std::unique_ptr<T[]> best(new T[count]);  // every entry is written
  Table<T> t{part, static_cast<T>(part.upper_bound + 1), best.get(), {}, 0};
  const uint64_t low_mask = (uint64_t{1} << kLowBits) - 1;
  t.high_mask = (count - 1) & ~low_mask;
  for (int l = 0; l < kBlock; ++l) {
    t.cut_low[l] = 0;
    for (int v = 0; v < std::min(kLowBits, part.k); ++v)
      if (l >> v & 1)
        t.cut_low[l] += static_cast<int32_t>(Weight(
            part.out.data(), part.planes, part.k, v, ~static_cast<uint64_t>(l) & low_mask));
  }
  threads = FillTable(t, threads, options.chunk_sets, progress, options.progress);

  // Walk down from the whole part: some vertex's removal keeps best within
  // the width; it is placed last among what remains.
  uint64_t set = count - 1;
  const T width = best[set];
  order.assign(part.k, -1);
  for (int position = part.k - 1; position >= 0; --position) {
    int v = 0;
    while (v < part.k && (!(set >> v & 1) || best[set ^ (uint64_t{1} << v)] > width))
      ++v;
    if (v == part.k) throw std::logic_error("the table has no way down");
    order[position] = v;
    set ^= uint64_t{1} << v;
  }
  return width;
}

// The part of the graph made of the vertices of part c, in their ranks.
DpPart PreparePart(int k, const std::vector<std::pair<int32_t, int32_t>> &arcs) {
  DpPart part;
  part.k = k;
  part.table_bytes = std::numeric_limits<int64_t>::max();
  if (k > 62) return part;  // no table, and no masks, for such a part
  std::vector<int64_t> count(static_cast<size_t>(k) * k, 0);
  for (const auto &arc : arcs) ++count[arc.first * k + arc.second];
  const int64_t most = arcs.empty() ? 1 : *std::max_element(count.begin(), count.end());
  part.planes = 64 - __builtin_clzll(static_cast<uint64_t>(most));
  part.out.assign(static_cast<size_t>(part.planes) * k, 0);
  part.in.assign(static_cast<size_t>(part.planes) * k, 0);
  for (int u = 0; u < k; ++u)
    for (int v = 0; v < k; ++v)
      for (int p = 0; p < part.planes; ++p)
        if (count[u * k + v] >> p & 1) {
          part.out[p * k + u] |= uint64_t{1} << v;
          part.in[p * k + v] |= uint64_t{1} << u;
        }
  part.edges = static_cast<int64_t>(arcs.size());
  part.upper_bound = std::min(part.edges, GreedyWidth(part));
  part.element_bytes = part.upper_bound < 255 ? 1 : part.upper_bound < 65535 ? 2 : 4;
  if (k <= 60) part.table_bytes = int64_t{part.element_bytes} << k;
  return part;
}

}  // namespace

int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return CPU_COUNT(&set);
  return std::max(1u, std::thread::hardware_concurrency());
}

int64_t DpGraphBytes(int32_t n, int32_t m) {
  // The edge list (12 bytes an edge) and, at the most, the search's arrays
  // (about 14 ints a vertex) with the out-edges or the parts' edges (8
  // bytes an edge), the order and the positions; with room to spare.
  return 24 * int64_t{m} + 64 * int64_t{n} + (int64_t{1} << 20);
}

DpPlan PlanCutwidth(int32_t n, const std::vector<Edge> &edges) {
  DpPlan plan;
  plan.parts = FindComponents(n, edges);
  const Components &parts = plan.parts;
  const int32_t count = parts.count();
  plan.prepared_of.assign(count, -1);
  std::vector<int32_t> rank(n);
  for (int32_t c = 0; c < count; ++c) {
    plan.largest = std::max(plan.largest, parts.size(c));
    for (int32_t i = parts.start[c]; i < parts.start[c + 1]; ++i)
      rank[parts.members[i]] = i - parts.start[c];
  }
  // The edges inside each part, by part (a counting sort).
  std::vector<int32_t> first(static_cast<size_t>(count) + 1, 0);
  for (const Edge &e : edges)
    if (e.from != e.to && parts.of[e.from] == parts.of[e.to])
      ++first[parts.of[e.from] + 1];
  for (int32_t c = 0; c < count; ++c) first[c + 1] += first[c];
  std::vector<std::pair<int32_t, int32_t>> arcs(first[count]);
  {
    std::vector<int32_t> fill(first.begin(), first.end() - 1);
    for (const Edge &e : edges)
      if (e.from != e.to && parts.of[e.from] == parts.of[e.to])
        arcs[fill[parts.of[e.from]]++] = {rank[e.from], rank[e.to]};
  }
  std::vector<std::pair<int32_t, int32_t>> own;
  for (int32_t c = 0; c < count; ++c) {
    if (parts.size(c) < 2) continue;
    own.assign(arcs.begin() + first[c], arcs.begin() + first[c + 1]);
    plan.prepared_of[c] = static_cast<int32_t>(plan.prepared.size());
    plan.prepared.push_back(PreparePart(parts.size(c), own));
    plan.table_bytes = std::max(plan.table_bytes, plan.prepared.back().table_bytes);
  }
  return plan;
}

namespace {

// Parts from this size on get all the threads; smaller ones are solved
// side by side, one thread each.
constexpr int kSharedPart = 22;

int32_t SolveAnyPart(const DpPart &part, int &threads, const DpOptions &options,
                     const DpProgress &progress, std::vector<int> &order) {
  if (part.table_bytes == std::numeric_limits<int64_t>::max())
    throw QuorvelError("the strongly connected part of " + std::to_string(part.k) +
                       " vertices is too large for a table");
  switch (part.element_bytes) {
    case 1: return SolvePart<uint8_t>(part, threads, options, progress, order);
    case 2: return SolvePart<uint16_t>(part, threads, options, progress, order);
    default: return SolvePart<uint32_t>(part, threads, options, progress, order);
  }
}

}  // namespace

DpSolution SolvePlan(const DpPlan &plan, int32_t n, const DpOptions &options) {
  const Components &parts = plan.parts;
  DpSolution solution;
  DpProgress progress;
  progress.parts = static_cast<int32_t>(plan.prepared.size());
  const int cores = options.threads > 0 ? options.threads : AvailableCores();

  // The small parts first, several at once when there are several: as
  // many threads as there are cores and room for their tables.
  std::vector<int32_t> widths(plan.prepared.size(), -1);
  std::vector<std::vector<int>> orders(plan.prepared.size());
  std::vector<size_t> small;
  int64_t small_bytes = 1;
  for (size_t i = 0; i < plan.prepared.size(); ++i)
    if (plan.prepared[i].k < kSharedPart) {
      small.push_back(i);
      small_bytes = std::max(small_bytes, plan.prepared[i].table_bytes);
    }
  const int side_by_side = static_cast<int>(std::min<int64_t>(
      {cores, static_cast<int64_t>(small.size()),
       std::max<int64_t>(1, options.memory / small_bytes)}));
  if (side_by_side > 1) {
    std::mutex mutex;
    size_t next = 0;
    std::exception_ptr failure;
    auto work = [&] {
      for (;;) {
        size_t i;
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (next == small.size() || failure) return;
          i = small[next++];
        }
        try {
          int one = 1;
          widths[i] = SolveAnyPart(plan.prepared[i], one, options, progress, orders[i]);
        } catch (...) {
          std::lock_guard<std::mutex> lock(mutex);
          failure = std::current_exception();
        }
      }
    };
    solution.threads = RunOnThreads(side_by_side, work);
    if (failure) std::rethrow_exception(failure);
  }

  // Then every part in its place, the large ones on all the threads.
  solution.order.reserve(n);
  for (int32_t c = 0; c < parts.count(); ++c) {
    const int32_t *members = parts.members.data() + parts.start[c];
    const int32_t i = plan.prepared_of[c];
    if (i < 0) {
      solution.order.push_back(members[0]);
      continue;
    }
    if (widths[i] < 0) {
      const DpPart &part = plan.prepared[i];
      int threads = options.threads > 0 ? options.threads
                    : part.k >= kSharedPart ? cores
                                            : 1;
      progress.part = i + 1;
      progress.k = part.k;
      widths[i] = SolveAnyPart(part, threads, options, progress, orders[i]);
      solution.threads = std::max(solution.threads, threads);
    }
    solution.width = std::max(solution.width, widths[i]);
    for (int v : orders[i]) solution.order.push_back(members[v]);
    std::vector<int>().swap(orders[i]);
  }
  return solution;
}

DpSolution SolveCutwidth(int32_t n, const std::vector<Edge> &edges,
                         const DpOptions &options) {
  return SolvePlan(PlanCutwidth(n, edges), n, options);
}

int64_t OrderWidth(int32_t n, const std::vector<Edge> &edges,
                   const std::vector<int32_t> &order) {
  std::vector<int32_t> position(n);
  for (int32_t p = 0; p < n; ++p) position[order[p]] = p;
  // +1 where a forward edge starts, -1 where it ends: the running sum is
  // the count at each gap.
  std::vector<int64_t> change(static_cast<size_t>(n) + 1, 0);
  for (const Edge &e : edges)
    if (position[e.from] < position[e.to]) {
      ++change[position[e.from]];
      --change[position[e.to]];
    }
  int64_t count = 0, width = 0;
  for (int32_t g = 0; g < n; ++g) width = std::max(width, count += change[g]);
  return width;
}
