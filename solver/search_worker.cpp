// SPDX-License-Identifier: GPL-3.0-or-later
// The search's graph and one thread's walk. The helpers of Run are inline:
// they are its inner loop, and used nowhere else.
#include "search_worker.h"

#include <algorithm>

#include "checks.h"
#include "order_search.h"
#include "twins.h"

namespace quorvel {
namespace detail {

SearchGraph MakeSearchGraph(const PartGraph &g, bool reversed, bool twins, bool pendants) {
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
  s.twin_before = twins ? TwinBefore(g) : std::vector<int32_t>(g.k, -1);
  s.twin_after.assign(g.k, 0);
  for (int32_t before : s.twin_before)
    if (before >= 0) s.twin_after[before] = 1;
  // Pendants, by hub: out-weight half the weight between the two is the
  // same weight each way; a hub with pendants of two weights keeps them.
  s.hub.assign(g.k, -1);
  s.pendant_weight.assign(g.k, 0);
  std::vector<int32_t> count(g.k + 1, 0);
  for (int32_t v = 0; pendants && v < g.k; ++v) {
    if (s.start[v + 1] - s.start[v] != 1) continue;
    const int32_t u = s.to[s.start[v]];
    const int64_t w = s.weight[s.start[v]];
    if (2 * s.out[v] != w || s.start[u + 1] - s.start[u] < 2) continue;
    if (s.pendant_weight[u] == 0) s.pendant_weight[u] = w / 2;
    s.hub[v] = u;
    if (s.pendant_weight[u] != w / 2) s.pendant_weight[u] = -1;
  }
  for (int32_t v = 0; v < g.k; ++v)
    if (s.hub[v] >= 0 && s.pendant_weight[s.hub[v]] < 0) s.hub[v] = -1;
  for (int32_t v = 0; v < g.k; ++v)
    if (s.hub[v] >= 0) ++count[s.hub[v] + 1], s.folds = true;
  for (int32_t v = 0; v < g.k; ++v) count[v + 1] += count[v];
  s.pendants_start = count;
  s.pendants.resize(count[g.k]);
  for (int32_t v = 0; v < g.k; ++v)
    if (s.hub[v] >= 0) s.pendants[count[s.hub[v]]++] = v;
  return s;
}

void SetSymmetries(SearchGraph &s, const std::vector<std::vector<int32_t>> &perms) {
  s.syms = static_cast<int>(perms.size());
  s.sym_to.clear();
  s.sym_zobrist.clear();
  for (const auto &p : perms)
    for (int32_t v = 0; v < s.k; ++v) {
      s.sym_to.push_back(p[v]);
      s.sym_zobrist.push_back(s.zobrist[p[v]]);
    }
}

Worker::Worker(const SearchGraph &g, Memo &memo, int id, uint64_t tie_seed, bool greedy_steps,
       int64_t stack_bytes)
    : g_(g), memo_(memo), greedy_(greedy_steps), stack_bytes_(stack_bytes),
      random_(0x51ed + static_cast<uint64_t>(id) + tie_seed * 0x9e3779b97f4a7c15ull),
      random_ties_(id != 0 || tie_seed != 0),
      set_(g.words, 0), sleep_child_(g.words, 0), delta_(g.k), in_set_(g.k, 0), tie_(g.k, 0),
      sym_hash_(g.syms, 0), image_(g.words, 0) {
  placed_.reserve(g.k);
}

RoundOutcome Worker::Run(Round &round, const StopCheck *stop, uint64_t node_budget,
            std::atomic<uint64_t> &all_nodes, std::vector<int32_t> &order, bool sleep) {
  const int64_t w = round.w;
  overflow_ = kNoCut;
  // A frame's sleep sets take k / 4 bytes, at a depth of up to k frames:
  // on a part of thousands of vertices they could take more than the
  // stack may, and the search goes on without them.
  // A hub and its pendants are one step, which the sleep sets' argument
  // does not cover: a part with pendants goes without them.
  sleep_ = sleep && !g_.folds && 16 * static_cast<int64_t>(g_.words) * g_.k <= stack_bytes_ / 2;
  Reset();
  // holds the memo while searching, whatever way this ends
  struct Hold {
    Memo &memo;
    explicit Hold(Memo &m) : memo(m) { memo.Enter(); }
    ~Hold() { memo.Leave(); }
  } hold(memo_);
  auto finish = [&](RoundOutcome outcome) {
    Undo(0);
    return outcome;
  };
  Close(-1);
  if (static_cast<int32_t>(placed_.size()) == g_.k) {
    order.assign(placed_.begin(), placed_.end());
    return finish(RoundOutcome::kFound);
  }
  const size_t begin = Gather(w);
  if (arena_.size() == begin) {
    overflow_ = gathered_overflow_;
    return finish(RoundOutcome::kRuledOut);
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
      RoundOutcome end;
      if (Ends(round, stop, node_budget, total, end)) return finish(end);
      memo_.Checkpoint();
    }
    Frame &f = frames_.back();
    if (f.next == f.end) {
      LeaveNode(w);
      continue;
    }
    const int32_t v = arena_[f.next++];
    // the next sibling's bucket, loaded while this child is looked at
    // (the ones loaded when the node was opened are gone by now if the
    // last child's subtree was large)
    if (f.next < f.end) memo_.Prefetch(KeyHash(arena_[f.next]));
    ++nodes_;
    const size_t top = frames_.size() - 1;
    if (sleep_) Done(top)[v >> 6] |= uint64_t{1} << (v & 63);
    if (DeadEnd(f, top, v, w)) continue;
    const int32_t mark = static_cast<int32_t>(placed_.size());
    for (int32_t i = 0, before = PendantsBefore(v, delta_[v]); i < before; ++i)
      Add(g_.pendants[g_.pendants_start[v] + i]);
    Add(v);
    if (sleep_) Asleep(top, w);
    Close(v);
    if (kChecks) CheckState();
    if (static_cast<int32_t>(placed_.size()) == g_.k) {
      order.assign(placed_.begin(), placed_.end());
      return finish(RoundOutcome::kFound);
    }
    uint64_t key_hash;
    const uint64_t *key = Key(-1, key_hash);
    const int64_t known = memo_.Known(key_hash, key);
    if (known >= w) {
      memo_.Hit(counts_);
      if (kChecks) CheckFails(-1, known, "a set the memo rules out has an order");
      overflow_ = std::min(overflow_, known + 1);
      Undo(mark);
      continue;
    }
    // A set with no child is a dead end found again by a scan: it is
    // worth no room in the memo.
    const size_t children = Gather(w);
    if (arena_.size() == children) {
      // with children asleep it is no dead end to a scan from elsewhere
      if (slept_) {
        if (kChecks) CheckFails(-1, w, "a set whose children are all asleep has an order");
        memo_.Insert(key_hash, key, w, counts_);
      }
      overflow_ = std::min(overflow_, gathered_overflow_);
      Undo(mark);
      continue;
    }
    Open(w, mark, children);
    if (static_cast<int64_t>(arena_.capacity() * 4 + frames_.capacity() * sizeof(Frame) +
                             bits_.capacity() * 8) > stack_bytes_)
      return finish(RoundOutcome::kGaveUp);
  }
  return RoundOutcome::kRuledOut;
}

inline const uint64_t *Worker::Key(int32_t extra, uint64_t &hash) {
  hash = hash_ ^ (extra >= 0 ? g_.zobrist[extra] : 0);
  int best = -1;
  for (int j = 0; j < g_.syms; ++j) {
    const size_t base = static_cast<size_t>(j) * g_.k;
    const uint64_t h = sym_hash_[j] ^ (extra >= 0 ? g_.sym_zobrist[base + extra] : 0);
    if (h < hash) hash = h, best = j;
  }
  if (best < 0) return set_.data();
  const int32_t *to = g_.sym_to.data() + static_cast<size_t>(best) * g_.k;
  std::fill(image_.begin(), image_.end(), 0);
  for (int32_t v : placed_) image_[to[v] >> 6] |= uint64_t{1} << (to[v] & 63);
  if (extra >= 0) image_[to[extra] >> 6] |= uint64_t{1} << (to[extra] & 63);
  return image_.data();
}

inline bool Worker::Ends(const Round &round, const StopCheck *stop, uint64_t node_budget,
                         uint64_t total, RoundOutcome &outcome) const {
  outcome = RoundOutcome::kStopped;
  if (round.over.load(std::memory_order_relaxed)) return true;
  if (round.board && round.board->width() <= round.w) return true;
  if (stop && stop->Stopped()) return true;
  outcome = RoundOutcome::kGaveUp;
  return node_budget && total >= node_budget;
}

inline void Worker::LeaveNode(int64_t w) {
  // ruled out for every W below the least cut above W its subtree met
  const int64_t met = overflow_;
  QUORVEL_CHECK(met > w, "a set ruled out at W whose least cut above W is not above it");
  if (kChecks) CheckFails(-1, std::max(w, std::min(met, kNoCut) - 1),
                          "a set ruled out below its least cut above W has an order");
  uint64_t key_hash;
  const uint64_t *key = Key(-1, key_hash);
  memo_.Insert(key_hash, key, std::max(w, std::min(met, kNoCut) - 1), counts_);
  const int32_t mark = frames_.back().mark;
  arena_.resize(frames_.back().begin);
  frames_.pop_back();
  if (!frames_.empty()) overflow_ = std::min(frames_.back().overflow, met);
  Undo(mark);
}

inline void Worker::Reset() {
  std::fill(set_.begin(), set_.end(), 0);
  std::fill(in_set_.begin(), in_set_.end(), 0);
  std::fill(sleep_child_.begin(), sleep_child_.end(), 0);
  delta_.assign(g_.out.begin(), g_.out.end());
  cut_ = 0;
  hash_ = 0;
  std::fill(sym_hash_.begin(), sym_hash_.end(), 0);
  placed_.clear();
  frames_.clear();
  arena_.clear();
  // thread 0 breaks ties by vertex number (unless a tie seed is given),
  // the others at random, so that they walk different parts of the tree
  // first
  for (int32_t v = 0; v < g_.k; ++v) tie_[v] = random_ties_ ? static_cast<uint32_t>(random_()) : 0;
}

inline void Worker::Add(int32_t v) {
  cut_ += delta_[v];
  set_[v >> 6] |= uint64_t{1} << (v & 63);
  in_set_[v] = 1;
  hash_ ^= g_.zobrist[v];
  for (int j = 0; j < g_.syms; ++j) sym_hash_[j] ^= g_.sym_zobrist[static_cast<size_t>(j) * g_.k + v];
  placed_.push_back(v);
  for (int32_t e = g_.start[v]; e < g_.start[v + 1]; ++e) delta_[g_.to[e]] -= g_.weight[e];
}

inline void Worker::Undo(int32_t mark) {
  while (static_cast<int32_t>(placed_.size()) > mark) {
    const int32_t v = placed_.back();
    placed_.pop_back();
    for (int32_t e = g_.start[v]; e < g_.start[v + 1]; ++e) delta_[g_.to[e]] += g_.weight[e];
    set_[v >> 6] &= ~(uint64_t{1} << (v & 63));
    in_set_[v] = 0;
    hash_ ^= g_.zobrist[v];
    for (int j = 0; j < g_.syms; ++j) sym_hash_[j] ^= g_.sym_zobrist[static_cast<size_t>(j) * g_.k + v];
    cut_ -= delta_[v];
  }
}

inline void Worker::Close(int32_t added) {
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

inline void Worker::Touch(int32_t v) {
  for (int32_t e = g_.start[v]; e < g_.start[v + 1]; ++e) {
    const int32_t u = g_.to[e];
    if (!in_set_[u] && delta_[u] <= 0) work_.push_back(u);
  }
}

inline size_t Worker::Gather(int64_t w) {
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
      if (g_.hub[v] >= 0) continue;  // comes with its hub
      const int64_t d = Peak(v, delta_[v]);
      if (d <= room) {
        if (asleep >> (v & 63) & 1) {
          // known to fail at w only: nothing learnt of the W above
          slept_ = true;
          gathered_overflow_ = std::min(gathered_overflow_, w + 1);
        } else if (g_.twin_before[v] >= 0 && !in_set_[g_.twin_before[v]]) {
          // its twin before it comes first, at any W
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

inline bool Worker::DeadEnd(const Frame &f, size_t top, int32_t v, int64_t w) {
  if (static_cast<int32_t>(placed_.size()) + 1 == g_.k) return false;  // v is the last
  if (g_.pendants_start[v + 1] != g_.pendants_start[v]) return false;  // a hub: comes with more
  const int64_t room = w - cut_ - delta_[v];
  int64_t lowest = v == f.least_vertex ? f.second : f.least;
  bool slept = false;
  if (lowest <= room) {
    // (v's increase is not negative, so room is no more than f's)
    if (!sleep_ || delta_[v] < 0 || g_.twin_after[v] ||
        (f.next < f.end && delta_[arena_[f.next]] <= room))
      return false;
    slept = true;
  }
  const uint64_t *sleep = sleep_ ? Sleep(top) : nullptr, *done = sleep_ ? Done(top) : nullptr;
  for (int32_t e = g_.start[v]; e < g_.start[v + 1]; ++e) {
    const int32_t u = g_.to[e];
    if (in_set_[u]) continue;
    const int64_t d = Peak(u, delta_[u] - g_.weight[e]);
    if (d <= room) {
      if (d <= 0 || !sleep_ || !((sleep[u >> 6] | done[u >> 6]) >> (u & 63) & 1)) return false;
      QUORVEL_CHECK((sleep[u / 64] | done[u / 64]) >> (u % 64) & 1,
                    "a neighbour taken for asleep that is not");
      slept = true;
      continue;
    }
    lowest = std::min(lowest, d);
  }
  if (kChecks) CheckFails(v, w, "a dead end has an order");
  if (slept) {
    // known to fail at w only, and no dead end to a scan from elsewhere
    overflow_ = std::min(overflow_, w + 1);
    set_[v >> 6] |= uint64_t{1} << (v & 63);
    uint64_t key_hash;
    const uint64_t *key = Key(v, key_hash);
    memo_.Insert(key_hash, key, w, counts_);
    set_[v >> 6] &= ~(uint64_t{1} << (v & 63));
  } else {
    QUORVEL_CHECK(cut_ + delta_[v] + lowest > w, "a dead end's least cut is within W");
    overflow_ = std::min(overflow_, cut_ + delta_[v] + lowest);
  }
  return true;
}

inline void Worker::Open(int64_t w, int32_t mark, size_t begin) {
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
  for (size_t i = begin; i < arena_.size(); ++i) memo_.Prefetch(KeyHash(arena_[i]));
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

inline void Worker::Asleep(size_t frame, int64_t w) {
  const uint64_t *sleep = Sleep(frame), *done = Done(frame);
  for (int word = 0; word < g_.words; ++word) {
    uint64_t keep = 0;
    for (uint64_t c = (sleep[word] | done[word]) & ~set_[word]; c; c &= c - 1) {
      const int bit = __builtin_ctzll(c);
      if (cut_ + delta_[word * 64 + bit] <= w) keep |= uint64_t{1} << bit;
    }
    sleep_child_[word] = keep;
    if (kChecks)
      for (uint64_t c = keep; c; c &= c - 1) {
        const int32_t x = word * 64 + __builtin_ctzll(c);
        QUORVEL_CHECK(!Member(x) && cut_ + PlainIncrease(x) <= w,
                      "a vertex kept asleep whose set would pass W");
      }
  }
}

int64_t Worker::PlainIncrease(int32_t v) const {
  // out of v, less what v shares with the set both ways
  int64_t d = g_.out[v];
  for (int32_t e = g_.start[v]; e < g_.start[v + 1]; ++e)
    if (Member(g_.to[e])) d -= g_.weight[e];
  return d;
}

void Worker::CheckState() {
  // the cheap part at every node, the counts over the whole graph at one in 64
  QUORVEL_CHECK(g_.k % 64 == 0 || set_[g_.words - 1] >> (g_.k % 64) == 0,
                "a set holds vertices past the last");
  if (++checked_ % 64 != 0) return;
  int64_t members = 0, cut = 0, shared = 0;
  uint64_t hash = 0;
  for (int32_t v = 0; v < g_.k; ++v) {
    QUORVEL_CHECK(delta_[v] == PlainIncrease(v), "a vertex's cut increase is off");
    QUORVEL_CHECK(static_cast<bool>(in_set_[v]) == Member(v), "the set's two forms disagree");
    if (!Member(v)) {
      QUORVEL_CHECK(!greedy_ || delta_[v] > 0,
                    "a closed set leaves a vertex of no positive increase");
      continue;
    }
    ++members;
    hash ^= g_.zobrist[v];
    cut += g_.out[v];
    for (int32_t e = g_.start[v]; e < g_.start[v + 1]; ++e)
      if (Member(g_.to[e])) shared += g_.weight[e];
  }
  QUORVEL_CHECK(members == static_cast<int64_t>(placed_.size()), "the set is not what was placed");
  QUORVEL_CHECK(hash == hash_, "the set's hash is off");
  QUORVEL_CHECK(cut - shared / 2 == cut_, "the set's cut is off");
}

int Worker::Completes(std::vector<char> &in, int64_t cut, int32_t left, int64_t w,
                      int64_t &budget) const {
  if (left == 0) return 1;
  if (--budget < 0) return -1;
  for (int32_t v = 0; v < g_.k; ++v) {
    if (in[v]) continue;
    int64_t d = g_.out[v];
    for (int32_t e = g_.start[v]; e < g_.start[v + 1]; ++e)
      if (in[g_.to[e]]) d -= g_.weight[e];
    if (cut + d > w) continue;
    in[v] = 1;
    const int found = Completes(in, cut + d, left - 1, w, budget);
    in[v] = 0;
    if (found != 0) return found;
  }
  return 0;
}

void Worker::CheckFails(int32_t v, int64_t w, const char *what) {
  // one claim in 16, where few vertices are left
  const int32_t left = g_.k - static_cast<int32_t>(placed_.size()) - (v >= 0);
  if (left > 14 || ++checked_ % 16 != 0) return;
  std::vector<char> in(static_cast<size_t>(g_.k), 0);
  int64_t cut = 0, shared = 0;
  for (int32_t u = 0; u < g_.k; ++u)
    if (Member(u) || u == v) in[u] = 1;
  for (int32_t u = 0; u < g_.k; ++u) {
    if (!in[u]) continue;
    cut += g_.out[u];
    for (int32_t e = g_.start[u]; e < g_.start[u + 1]; ++e)
      if (in[g_.to[e]]) shared += g_.weight[e];
  }
  cut -= shared / 2;
  if (cut > w) return;  // no claim: the set itself is past W
  int64_t budget = 20000;
  QUORVEL_CHECK(Completes(in, cut, left, w, budget) != 1, what);
}

}  // namespace detail
}  // namespace quorvel
