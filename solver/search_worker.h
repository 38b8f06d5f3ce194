// SPDX-License-Identifier: GPL-3.0-or-later
// One thread of the search: a depth-first walk over the prefix sets within
// one round's W, on the graph as the search needs it. Internal to the
// solver library.
#ifndef QUORVEL_SOLVER_SEARCH_WORKER_H
#define QUORVEL_SOLVER_SEARCH_WORKER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <random>
#include <vector>

#include "bounds.h"
#include "search_memo.h"
#include "stop.h"

namespace quorvel {
namespace detail {

class OrderBoard;

// The weight between each two neighbours, both directions added, and each
// vertex's out-weight: all the search needs of the graph.
struct SearchGraph {
  int32_t k = 0;
  int words = 0;
  std::vector<int32_t> start, to;
  std::vector<int64_t> weight;
  std::vector<int64_t> out;      // out-weight of each vertex
  std::vector<uint64_t> zobrist; // a random word per vertex, for hashing sets
  // each vertex's twin before it (twins.h), or -1: a vertex is tried only
  // once that twin is in the set; and whether it has one after it
  std::vector<int32_t> twin_before;
  std::vector<char> twin_after;
  // Pendants: vertices joined to one other (the hub) alone, at one weight
  // both ways. Some order of least width has each next to its hub, those
  // before it right before it (moving one there takes its edge out of
  // the gaps it passes) and those after right after (rule (a)): so a hub
  // is added with as many of its pendants first as keep the largest of
  // those cuts least, the rest after, and a pendant is never a child of
  // its own. The hub's pendants (pendants_start, pendants) share one
  // weight; with rule (a) off, none is taken for one.
  std::vector<int32_t> hub;  // each pendant's, else -1
  std::vector<int32_t> pendants_start, pendants;
  std::vector<int64_t> pendant_weight;  // each hub's pendants' one weight
  bool folds = false;  // some vertex is a pendant
  // Automorphisms of the part (symmetry.h), none but the identity where
  // none were found: syms of them, each vertex's image under the j-th at
  // sym_to[j * k + v], and the image's random word at sym_zobrist. A set
  // is looked up and filed in the memo as the image of it whose hash is
  // least (the identity's included): a set and its image can be completed
  // within W alike, and sets of one orbit share their entry.
  int syms = 0;
  std::vector<int32_t> sym_to;
  std::vector<uint64_t> sym_zobrist;
};

// Gives s the automorphisms perms of its part (each a permutation of the
// part's vertices; the identity left out).
void SetSymmetries(SearchGraph &s, const std::vector<std::vector<int32_t>> &perms);

// reversed: every edge turned around (the same cuts, read from the other
// end of the order).
// twins, pendants: found (else none is taken for one).
SearchGraph MakeSearchGraph(const PartGraph &g, bool reversed, bool twins = true,
                            bool pendants = true);

enum class RoundOutcome { kFound, kRuledOut, kStopped, kGaveUp };

// What the threads of one round share.
struct Round {
  int64_t w = 0;
  const OrderBoard *board = nullptr;  // an order within w there ends the round
  std::atomic<bool> over{false};  // some thread has the answer, or a stop
  std::mutex mutex;
  RoundOutcome outcome = RoundOutcome::kStopped;
  bool decided = false;
  std::vector<int32_t> order;
};

// An allocator of whole cache lines: the arrays each thread writes on every
// step share no line with another thread's (the workers are made one after
// another by one thread, and their small arrays would otherwise sit side
// by side).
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
         int64_t stack_bytes);

  uint64_t nodes() const { return nodes_; }
  // After a round that ruled its W out: the least cut above W that it
  // met (of a set it did not enter, or W' + 1 for a set the memo ruled
  // out at W' only). A search at any W below it walks the same sets, so
  // the width is at least that.
  int64_t overflow() const { return overflow_; }

  RoundOutcome Run(Round &round, const StopCheck *stop, uint64_t node_budget,
              std::atomic<uint64_t> &all_nodes, std::vector<int32_t> &order, bool sleep);

 private:
  struct Frame {
    int32_t mark;            // placed_.size() before the vertex that made this node
    size_t begin, next, end; // its children in arena_
    int64_t least, second;   // the two smallest increases of the vertices left
    int32_t least_vertex;    // the vertex of the smallest
    int64_t overflow;        // see overflow(), for this node's subtree so far,
                             // kept here while a child's is worked out
  };

  // Whether the round ends at a check, every few thousand words scanned
  // (total: the nodes of all its threads so far), and how.
  bool Ends(const Round &round, const StopCheck *stop, uint64_t node_budget, uint64_t total,
            RoundOutcome &outcome) const;

  // The node on top has no child left: its set is ruled out (the memo
  // told), the node closed, its vertices taken out.
  void LeaveNode(int64_t w);

  void Reset();

  // The memo's key of the current set, with extra added (-1: none): the
  // hash and the words of its image of least hash (set_ itself, extra's
  // bit set by the caller, when that is the identity's).
  const uint64_t *Key(int32_t extra, uint64_t &hash);
  uint64_t KeyHash(int32_t extra) const {
    uint64_t best = hash_ ^ (extra >= 0 ? g_.zobrist[extra] : 0);
    for (int j = 0; j < g_.syms; ++j)
      best = std::min(best, sym_hash_[j] ^ (extra >= 0 ? g_.sym_zobrist[static_cast<size_t>(j) * g_.k + extra] : 0));
    return best;
  }

  void Add(int32_t v);

  void Undo(int32_t mark);

  // Rule (a) from the vertex just added (all vertices at the root): every
  // vertex whose cut increase is no longer positive joins, until none.
  void Close(int32_t added);

  void Touch(int32_t v);

  // A hub's least largest cut increase over the gaps from its first
  // pendant before it to itself, its increase (all its pendants out) being
  // d; and how many pendants go before it for that. A vertex that is no
  // hub: d, none.
  int64_t Peak(int32_t v, int64_t d) const {
    const int32_t count = g_.pendants_start[v + 1] - g_.pendants_start[v];
    const int64_t a = count ? g_.pendant_weight[v] : 0;
    if (count == 0 || d <= a) return d;
    const int32_t j = PendantsBefore(v, d);
    return std::max(j * a, d - j * a);
  }
  int32_t PendantsBefore(int32_t v, int64_t d) const {
    const int32_t count = g_.pendants_start[v + 1] - g_.pendants_start[v];
    if (count == 0) return 0;
    const int64_t a = g_.pendant_weight[v];
    if (d <= a) return 0;
    // max(j a, d - j a) is least at j a nearest d / 2, one side or the other
    const int64_t low = std::min<int64_t>(count, std::max<int64_t>(1, d / (2 * a)));
    const int64_t high = std::min<int64_t>(count, low + 1);
    return static_cast<int32_t>(std::max(high * a, d - high * a) < std::max(low * a, d - low * a)
                                    ? high
                                    : low);
  }

  // The children of the current set, into arena_ from the returned index:
  // the vertices whose addition keeps the cut within w. Also the two
  // smallest cut increases of all the vertices left, for DeadEnd.
  size_t Gather(int64_t w);

  // Whether the child v of the node f (frame top) would be a set with no
  // child of its own, and closed by rule (a) no further: then it needs no
  // visit, no lookup. Its vertices left are v's neighbours, whose increases
  // fall by their weight to v, and the others, which keep theirs (the
  // node's smallest but v's bounds them from below). With sleep sets, a
  // child that is asleep there (see Asleep: done or asleep at f, and
  // within W) counts as none; the others within W are f's later children,
  // the least of which comes first, and v's twin after it, if any, which
  // was no child of f. False when unsure.
  bool DeadEnd(const Frame &f, size_t top, int32_t v, int64_t w);

  // Opens the node of the current set with the children gathered from
  // begin (at least one), smallest increase first.
  void Open(int64_t w, int32_t mark, size_t begin);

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
  void Asleep(size_t frame, int64_t w);

  // The checking build's own counts (checks.h), from the set's words and
  // the graph alone: membership, v's cut increase, the state's cut, hash
  // and increases (rule (a)'s closed sets: none left at or below 0); and
  // that no order of the vertices left (v added first, unless -1) keeps
  // every cut within w, where a plain depth-first search can tell soon.
  bool Member(int32_t v) const { return set_[v / 64] >> (v % 64) & 1; }
  int64_t PlainIncrease(int32_t v) const;
  void CheckState();
  int Completes(std::vector<char> &in, int64_t cut, int32_t left, int64_t w,
                int64_t &budget) const;
  void CheckFails(int32_t v, int64_t w, const char *what);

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
  LineVector<uint64_t> sym_hash_;  // the set's hash under each automorphism
  LineVector<uint64_t> image_;     // Key's image of the set
  int64_t least_ = 0, second_ = 0;  // from the last Gather
  int32_t least_vertex_ = -1;
  // What overflow() is when nothing was cut off; a part whose cuts pass
  // it (weights near 2^62) only gains less from it.
  static constexpr int64_t kNoCut = std::numeric_limits<int64_t>::max() / 2;
  int64_t overflow_ = 0;            // see overflow(), for the node on top
  int64_t gathered_overflow_ = 0;   // the least cut above W of the last Gather's set
  LineVector<uint64_t> keys_;      // Open's sort
  uint64_t nodes_ = 0;
  MemoCounts counts_;  // not yet counted in the memo
  uint64_t checked_ = 0;  // the checking build's claims seen, to sample them
};

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_SEARCH_WORKER_H
