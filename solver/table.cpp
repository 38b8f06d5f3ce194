// SPDX-License-Identifier: GPL-3.0-or-later
// The exact work on one part by a table over its vertex sets.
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
#include "table.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "threads.h"

namespace quorvel {
namespace detail {

std::atomic<int> chunk_sets_for_tests{0};
std::atomic<int> portable_for_tests{0};

int TableElementBytes(int64_t cap) {
  return cap <= UINT8_MAX ? 1 : cap <= UINT16_MAX ? 2 : cap <= UINT32_MAX ? 4 : 0;
}

bool TablePossible(const PartGraph &g) {
  return g.k <= kTableLargest && g.total_weight < (int64_t{1} << 31);
}

namespace {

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
  return fast && portable_for_tests.load(std::memory_order_relaxed) == 0;
}

// One part prepared for its table: the edges inside it as bit masks over
// its own vertex numbers (the rank in Components::members).
struct PartMasks {
  int k = 0;
  // Edge weights in binary: bit p of the weight of u -> v is bit v of
  // out[p * k + u] and bit u of in[p * k + v].
  int planes = 0;
  std::vector<uint64_t> out, in;
};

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
DP_INLINE int64_t AddDelta(const PartMasks &part, int v, uint64_t set) {
  const uint64_t after = set | uint64_t{1} << v;
  return Weight(part.out.data(), part.planes, part.k, v, ~after) -
         Weight(part.in.data(), part.planes, part.k, v, set);
}

DP_INLINE int64_t Cut(const PartMasks &part, uint64_t set) {
  int64_t cut = 0;
  for (int v = 0; v < part.k; ++v)
    if (set >> v & 1)
      cut += Weight(part.out.data(), part.planes, part.k, v, ~set);
  return cut;
}

// The part's table and what filling it needs.
template <typename T>
struct TableFill {
  const PartMasks &part;
  T cap;
  T *best;
  int32_t cut_low[kBlock];  // cut(L) among the low vertices alone
  uint64_t high_mask;       // the part's vertices from kLowBits on
};

// Fills blocks [first, last) in increasing order. Every block it reads
// through a high vertex is done, or lies in this range below the current one.
template <typename T>
DP_INLINE void FillBlocksBody(const TableFill<T> &t, uint64_t first, uint64_t last) {
  const PartMasks &part = t.part;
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
void FillBlocksPortable(const TableFill<T> &t, uint64_t first, uint64_t last) {
  FillBlocksBody(t, first, last);
}

#if defined(__x86_64__)
template <typename T>
__attribute__((target("popcnt,avx2"))) void FillBlocksFast(const TableFill<T> &t,
                                                            uint64_t first,
                                                            uint64_t last) {
  FillBlocksBody(t, first, last);
}
#endif

template <typename T>
void FillBlocks(const TableFill<T> &t, uint64_t first, uint64_t last) {
#if defined(__x86_64__)
  if (UseFastCode()) return FillBlocksFast(t, first, last);
#endif
  FillBlocksPortable(t, first, last);
}

// The table of a part too small for blocks, in increasing order of the sets.
template <typename T>
void FillPlain(const TableFill<T> &t) {
  const PartMasks &part = t.part;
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
// Returns false when stopped before the end; threads becomes the number
// of threads it used.
template <typename T>
bool FillTable(const TableFill<T> &t, int &threads, const StopCheck &stop,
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
  const int chunk_sets = chunk_sets_for_tests.load() > 0
                             ? chunk_sets_for_tests.load()
                             : 14;
  const int top = std::clamp(block_bits - std::max(chunk_sets - kLowBits, 0), 0, 10);
  const int chunk_bits = block_bits - top;
  const uint32_t chunks = uint32_t{1} << top;
  threads = std::max(1, std::min<int>(threads, static_cast<int>(chunks)));
  // A chunk is filled a slice of 2^kSliceBits blocks at a time, in order,
  // the stop looked at between slices: a stop is seen within a slice's
  // time (about a millisecond), however large a chunk grows with k.
  // False when stopped, the chunk unfinished.
  constexpr int kSliceBits = 12;
  auto fill_chunk = [&](uint32_t chunk) {
    const uint64_t first = uint64_t{chunk} << chunk_bits;
    const uint64_t last = first + (uint64_t{1} << chunk_bits);
    for (uint64_t from = first; from < last; from += uint64_t{1} << kSliceBits) {
      if (from != first && stop.Stopped()) return false;
      FillBlocks(t, from, std::min(last, from + (uint64_t{1} << kSliceBits)));
    }
    return true;
  };

  if (threads == 1) {
    // One thread: the chunks in increasing order, which is the sets' own
    // increasing order.
    for (uint32_t c = 0; c < chunks; ++c) {
      if (stop.Stopped() || !fill_chunk(c)) return false;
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
      const bool filled = fill_chunk(chunk);
      lock.lock();
      if (!filled) {
        quit = true;
        changed.notify_all();
        return;
      }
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
  threads = RunOnThreads(threads, [&](int) { work(); });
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

// Solves one part by its table, capped at upper + 1: on kSolved, order
// holds its vertices (by rank) in an order of the smallest width, width.
template <typename T>
TableOutcome SolveTable(const PartMasks &part, int64_t upper, int &threads, const StopCheck &stop,
                   const std::function<void(double)> &tick, int64_t &width,
                   std::vector<int32_t> &order) {
  const int64_t cap = upper + 1;
  // The invariant of the whole table: every value, the cap included, fits.
  if (cap > static_cast<int64_t>(std::numeric_limits<T>::max()) || cap > INT32_MAX)
    throw std::logic_error("the table's cap does not fit its elements");
  const uint64_t count = uint64_t{1} << part.k;
  MappedTable memory(count * sizeof(T));
  if (!memory.data()) return TableOutcome::kNoMemory;
  T *best = static_cast<T *>(memory.data());  // every entry is written
  TableFill<T> t{part, static_cast<T>(cap), best, {}, 0};
  const uint64_t low_mask = (uint64_t{1} << kLowBits) - 1;
  t.high_mask = (count - 1) & ~low_mask;
  for (int l = 0; l < kBlock; ++l) {
    t.cut_low[l] = 0;
    for (int v = 0; v < std::min(kLowBits, part.k); ++v)
      if (l >> v & 1)
        t.cut_low[l] += static_cast<int32_t>(Weight(
            part.out.data(), part.planes, part.k, v, ~static_cast<uint64_t>(l) & low_mask));
  }
  if (!FillTable(t, threads, stop, tick)) return TableOutcome::kStopped;

  // Walk down from the whole part: some vertex's removal keeps best within
  // the width; it is placed last among what remains.
  uint64_t set = count - 1;
  width = best[set];
  if (width == cap) {  // no better than the heuristic order: keep that
    width = upper;
    return TableOutcome::kSolved;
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
  return TableOutcome::kSolved;
}

// The part's edges as bit masks, one plane per bit of the weights.
PartMasks MakeMasks(const PartGraph &g) {
  PartMasks part;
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

}  // namespace

TableOutcome SolveByTable(const PartGraph &g, int64_t upper, int &threads,
                          const StopCheck &stop, const std::function<void(double)> &tick,
                          int64_t &width, std::vector<int32_t> &order) {
  if (!TablePossible(g)) throw std::logic_error("a part too large for its table");
  const PartMasks part = MakeMasks(g);
  switch (TableElementBytes(upper + 1)) {
    case 1: return SolveTable<uint8_t>(part, upper, threads, stop, tick, width, order);
    case 2: return SolveTable<uint16_t>(part, upper, threads, stop, tick, width, order);
    case 4: return SolveTable<uint32_t>(part, upper, threads, stop, tick, width, order);
  }
  throw std::logic_error("a table's widths beyond its elements");
}

}  // namespace detail
}  // namespace quorvel
