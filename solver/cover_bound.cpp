// SPDX-License-Identifier: GPL-3.0-or-later
// The least cuts of every size for a part with a small cover
// (cover_bound.h): the cover found by branching on the vertex of most
// uncovered edges, the subsets of the cover walked in Gray-code order in
// blocks shared by the threads.
#include "cover_bound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "threads.h"

namespace quorvel {
namespace detail {
namespace {

// A vertex cover by branching: the vertex v of most uncovered edges is in
// the cover, or else all its uncovered neighbours are (every edge at v
// needs one end in it). Bounded below by the uncovered edges over the most
// any vertex covers; at most 2^14 nodes, fewer on a part of more than
// 1,000 vertices (each node looks at every vertex), keeping the best found.
class CoverSearch {
 public:
  CoverSearch(const Neighbours &nb, int32_t k, int32_t largest)
      : nb_(nb), k_(k), in_(k, 0), degree_(k, 0), best_size_(largest + 1),
        nodes_left_(std::max<int64_t>(64, std::min<int64_t>(1 << 14, (int64_t{1} << 24) / k))) {
    for (int32_t v = 0; v < k; ++v) {
      degree_[v] = nb.start[v + 1] - nb.start[v];
      left_ += degree_[v];
    }
    left_ /= 2;
  }

  std::vector<int32_t> Run() {
    Go(0);
    return best_;
  }

 private:
  void Take(int32_t v) {
    in_[v] = 1;
    left_ -= degree_[v];
    for (int32_t e = nb_.start[v]; e < nb_.start[v + 1]; ++e)
      if (!in_[nb_.to[e]]) --degree_[nb_.to[e]];
  }
  void Give(int32_t v) {
    for (int32_t e = nb_.start[v]; e < nb_.start[v + 1]; ++e)
      if (!in_[nb_.to[e]]) ++degree_[nb_.to[e]];
    left_ += degree_[v];
    in_[v] = 0;
  }

  void Go(int32_t size) {
    if (--nodes_left_ < 0) return;
    int32_t v = -1;
    for (int32_t u = 0; u < k_; ++u)
      if (!in_[u] && (v < 0 || degree_[u] > degree_[v])) v = u;
    if (v < 0 || degree_[v] == 0) {
      best_size_ = size;
      best_.clear();
      for (int32_t u = 0; u < k_; ++u)
        if (in_[u]) best_.push_back(u);
      return;
    }
    if (size + (left_ + degree_[v] - 1) / degree_[v] >= best_size_) return;
    Take(v);
    Go(size + 1);
    Give(v);
    if (size + degree_[v] >= best_size_) return;
    std::vector<int32_t> taken;
    for (int32_t e = nb_.start[v]; e < nb_.start[v + 1]; ++e)
      if (!in_[nb_.to[e]]) {
        taken.push_back(nb_.to[e]);
        Take(nb_.to[e]);
      }
    Go(size + static_cast<int32_t>(taken.size()));
    for (auto at = taken.rbegin(); at != taken.rend(); ++at) Give(*at);
  }

  const Neighbours &nb_;
  int32_t k_;
  std::vector<char> in_;
  std::vector<int32_t> degree_;  // uncovered edges (v out of the cover); frozen inside it
  int64_t left_ = 0;             // uncovered edges
  int32_t best_size_;
  std::vector<int32_t> best_;
  int64_t nodes_left_;
};

// The part seen from its cover: the cover's own arcs, and the outside
// vertices in classes of the same arcs to and from the cover.
struct CoverView {
  int32_t c = 0;
  struct Arc {
    int32_t to;  // a cover index
    int64_t weight;
  };
  std::vector<std::vector<Arc>> out, in;  // within the cover, by cover index
  struct Touch {
    int32_t cls;
    int64_t both;  // the weight both ways between the class's vertex and x
    int64_t from;  // the weight of the arc from x to it
  };
  std::vector<std::vector<Touch>> touches;  // by cover index x
  std::vector<int64_t> count;               // vertices in each class
  std::vector<int64_t> out_total;           // one vertex's out-weight
  std::vector<std::vector<int32_t>> members;  // each class's vertices
  int64_t outside = 0;
};

CoverView View(const PartGraph &g, const std::vector<int32_t> &cover) {
  CoverView view;
  view.c = static_cast<int32_t>(cover.size());
  std::vector<int32_t> index(g.k, -1);
  for (int32_t i = 0; i < view.c; ++i) {
    if (cover[i] < 0 || cover[i] >= g.k || index[cover[i]] >= 0)
      throw std::invalid_argument("LeastCuts: the cover is not a set of the part's vertices");
    index[cover[i]] = i;
  }
  view.out.resize(view.c);
  view.in.resize(view.c);
  view.touches.resize(view.c);
  // each outside vertex's arcs to and from the cover: (x, to it, from it)
  std::map<std::vector<std::pair<int32_t, std::pair<int64_t, int64_t>>>, int32_t> classes;
  for (int32_t v = 0; v < g.k; ++v) {
    if (index[v] >= 0) {
      for (int32_t e = g.out_start[v]; e < g.out_start[v + 1]; ++e)
        if (index[g.out_to[e]] >= 0) {
          view.out[index[v]].push_back({index[g.out_to[e]], g.out_weight[e]});
          view.in[index[g.out_to[e]]].push_back({index[v], g.out_weight[e]});
        }
      continue;
    }
    std::map<int32_t, std::pair<int64_t, int64_t>> arcs;
    for (int32_t e = g.out_start[v]; e < g.out_start[v + 1]; ++e) {
      if (index[g.out_to[e]] < 0)
        throw std::invalid_argument("LeastCuts: an arc with neither end in the cover");
      arcs[index[g.out_to[e]]].first += g.out_weight[e];
    }
    for (int32_t e = g.in_start[v]; e < g.in_start[v + 1]; ++e) {
      if (index[g.in_from[e]] < 0)
        throw std::invalid_argument("LeastCuts: an arc with neither end in the cover");
      arcs[index[g.in_from[e]]].second += g.in_weight[e];
    }
    const auto key = std::vector<std::pair<int32_t, std::pair<int64_t, int64_t>>>(arcs.begin(), arcs.end());
    const auto [at, fresh] = classes.emplace(key, static_cast<int32_t>(view.count.size()));
    if (fresh) {
      int64_t total = 0;
      for (const auto &[x, w] : key) {
        view.touches[x].push_back({at->second, w.first + w.second, w.second});
        total += w.first;
      }
      view.count.push_back(0);
      view.out_total.push_back(total);
      view.members.emplace_back();
    }
    ++view.count[at->second];
    view.members[at->second].push_back(v);
    ++view.outside;
  }
  return view;
}

// One thread's walk over blocks of subsets T of the cover: the high bits
// of T fixed by the block, the low ones in Gray-code order. For each T,
// base = the arcs from T to C - T plus the arcs from T to every outside
// vertex, and delta[q] = what putting one vertex of class q into S adds
// (its arcs to C - T, less those from T to it).
class Walker {
 public:
  Walker(const CoverView &view, int32_t k)
      : v_(view), in_(view.c, 0), least_(k + 1, kNone), order_(view.count.size()) {
    for (size_t q = 0; q < order_.size(); ++q) order_[q] = static_cast<int32_t>(q);
  }

  void Block(uint64_t high, int32_t low_bits) {
    std::fill(in_.begin(), in_.end(), 0);
    base_ = 0;
    t_ = 0;
    delta_ = v_.out_total;
    for (int32_t x = low_bits; x < v_.c; ++x)
      if (high >> (x - low_bits) & 1) Flip(x);
    Visit();
    for (uint64_t i = 1; i < uint64_t{1} << low_bits; ++i) {
      Flip(__builtin_ctzll(i));
      Visit();
    }
  }

  const std::vector<int64_t> &least() const { return least_; }
  static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();

 private:
  void Flip(int32_t x) {
    const int64_t sign = in_[x] ? -1 : 1;
    // x's arcs to the cover out of T start (or stop) counting, those from T
    // to x stop (or start)
    for (const auto &arc : v_.out[x])
      if (!in_[arc.to]) base_ += sign * arc.weight;
    for (const auto &arc : v_.in[x])
      if (in_[arc.to]) base_ -= sign * arc.weight;
    for (const auto &touch : v_.touches[x]) {
      delta_[touch.cls] -= sign * touch.both;
      base_ += sign * v_.count[touch.cls] * touch.from;
    }
    in_[x] ^= 1;
    t_ += static_cast<int32_t>(sign);
  }

  // The classes by their delta, kept from the last step (a flip moves few
  // of them): insertion sort.
  void Visit() {
    for (size_t i = 1; i < order_.size(); ++i) {
      const int32_t q = order_[i];
      size_t j = i;
      for (; j > 0 && delta_[order_[j - 1]] > delta_[q]; --j) order_[j] = order_[j - 1];
      order_[j] = q;
    }
    int64_t cut = base_;
    int32_t s = t_;
    least_[s] = std::min(least_[s], cut);
    for (const int32_t q : order_) {
      const int64_t delta = delta_[q];
      for (int64_t r = v_.count[q]; r > 0; --r) {
        cut += delta;
        ++s;
        least_[s] = std::min(least_[s], cut);
      }
    }
  }

  const CoverView &v_;
  std::vector<char> in_;
  std::vector<int64_t> least_;
  std::vector<int64_t> delta_;
  std::vector<int32_t> order_;  // the classes, least delta first
  int64_t base_ = 0;
  int32_t t_ = 0;
};


// The cost of one step of an order of the cover: from the set T of the
// cover placed so far, vertex x next. The outside vertices placed so far
// are those whose delta (what each adds to a cut) is 0 or less at T: x is
// the cover vertex at which the classes of `groups` reach it, and some
// of each go right before x (each raising the cut before x by a, and
// lowering the one after it by -b), the rest right after. The step's
// cost is the larger of those two cuts, before = X + sum m a and after =
// Y + sum m b, least over the counts m; false where the counts to try are
// too many.
struct Group {
  int64_t a, b, n;
};

bool StepCost(int64_t before, int64_t after, const std::vector<Group> &groups,
              int64_t *cost, std::vector<int64_t> *counts) {
  counts->assign(groups.size(), 0);
  *cost = std::max(before, after);
  if (groups.empty() || after <= before) return true;  // any m raises the larger
  if (groups.size() == 1) {
    // before + m a rises, after + m b falls: the best m is next to where
    // they cross
    const Group &g = groups[0];
    const int64_t cross = (after - before) / (g.a - g.b);
    for (int64_t m : {cross, cross + 1}) {
      m = std::min(std::max<int64_t>(m, 0), g.n);
      const int64_t value = std::max(before + m * g.a, after + m * g.b);
      if (value < *cost) {
        *cost = value;
        (*counts)[0] = m;
      }
    }
    return true;
  }
  double ways = 1;
  for (const Group &g : groups) ways *= static_cast<double>(g.n + 1);
  if (ways > 4096) return false;
  std::vector<int64_t> m(groups.size(), 0);
  for (;;) {
    int64_t up = before, down = after;
    for (size_t i = 0; i < groups.size(); ++i) {
      up += m[i] * groups[i].a;
      down += m[i] * groups[i].b;
    }
    if (std::max(up, down) < *cost) {
      *cost = std::max(up, down);
      *counts = m;
    }
    size_t i = 0;
    while (i < m.size() && m[i] == groups[i].n) m[i++] = 0;
    if (i == m.size()) return true;
    ++m[i];
  }
}

// The programme over the subsets of the cover (see CoverWidth in
// cover_bound.h for why it is exact).
class CoverProgramme {
 public:
  explicit CoverProgramme(const CoverView &view)
      : v_(view), mask_(view.count.size(), 0), both_(view.count.size() * view.c, 0) {
    for (int32_t x = 0; x < v_.c; ++x)
      for (const auto &touch : v_.touches[x]) {
        mask_[touch.cls] |= uint32_t{1} << x;
        both_[static_cast<size_t>(touch.cls) * v_.c + x] = touch.both;
      }
  }

  bool Run(const StopCheck *stop) {
    const uint32_t sets = uint32_t{1} << v_.c;
    Cuts(sets);
    best_.assign(sets, std::numeric_limits<int64_t>::max());
    last_.assign(sets, 0);
    best_[0] = 0;
    for (uint32_t set = 1; set < sets; ++set) {
      if ((set & 0xffff) == 0 && stop && stop->Stopped()) return false;
      for (uint32_t rest = set; rest; rest &= rest - 1) {
        const int32_t x = __builtin_ctz(rest);
        const uint32_t before = set ^ (uint32_t{1} << x);
        if (best_[before] >= best_[set]) continue;
        int64_t cost = 0;
        if (!Step(before, x, &cost, nullptr)) return false;
        const int64_t value = std::max(best_[before], cost);
        if (value < best_[set]) {
          best_[set] = value;
          last_[set] = static_cast<uint8_t>(x);
        }
      }
    }
    return true;
  }

  int64_t width() const { return best_.back(); }

  // The order of least width: the cover in the order the programme chose,
  // each class beside the cover vertex at which its delta reaches 0.
  std::vector<int32_t> Order(const std::vector<int32_t> &cover) {
    std::vector<int32_t> steps;
    for (uint32_t set = static_cast<uint32_t>(best_.size() - 1); set; set ^= uint32_t{1} << last_[set])
      steps.push_back(last_[set]);
    std::reverse(steps.begin(), steps.end());
    std::vector<int32_t> order;
    for (size_t q = 0; q < v_.count.size(); ++q)
      if (v_.out_total[q] <= 0) order.insert(order.end(), v_.members[q].begin(), v_.members[q].end());
    uint32_t set = 0;
    for (const int32_t x : steps) {
      std::vector<std::pair<int32_t, int64_t>> placed;  // class, how many before x
      int64_t cost = 0;
      Step(set, x, &cost, &placed);
      for (const auto &[q, m] : placed)
        order.insert(order.end(), v_.members[q].begin(), v_.members[q].begin() + m);
      order.push_back(cover[x]);
      for (const auto &[q, m] : placed)
        order.insert(order.end(), v_.members[q].begin() + m, v_.members[q].end());
      set |= uint32_t{1} << x;
    }
    return order;
  }

 private:
  int64_t Delta(size_t q, uint32_t set) const {
    int64_t delta = v_.out_total[q];
    for (uint32_t in = set & mask_[q]; in; in &= in - 1)
      delta -= both_[q * v_.c + __builtin_ctz(in)];
    return delta;
  }

  // cuts_[T]: the cut of T with every outside vertex whose delta at T is 0
  // or less, by a Gray-code walk
  void Cuts(uint32_t sets) {
    cuts_.assign(sets, 0);
    std::vector<char> in(v_.c, 0);
    std::vector<int64_t> delta = v_.out_total;
    int64_t base = 0;
    uint32_t set = 0;
    for (uint32_t i = 0; i < sets; ++i) {
      if (i > 0) {
        const int32_t x = __builtin_ctz(i);
        const int64_t sign = in[x] ? -1 : 1;
        for (const auto &arc : v_.out[x])
          if (!in[arc.to]) base += sign * arc.weight;
        for (const auto &arc : v_.in[x])
          if (in[arc.to]) base -= sign * arc.weight;
        for (const auto &touch : v_.touches[x]) {
          delta[touch.cls] -= sign * touch.both;
          base += sign * v_.count[touch.cls] * touch.from;
        }
        in[x] ^= 1;
        set ^= uint32_t{1} << x;
      }
      int64_t cut = base;
      for (size_t q = 0; q < delta.size(); ++q)
        if (delta[q] < 0) cut += v_.count[q] * delta[q];
      cuts_[set] = cut;
    }
  }

  // The cost of placing x after the set `before` of the cover, and where
  // asked, the classes placed beside x with how many of each go before it.
  bool Step(uint32_t before, int32_t x, int64_t *cost,
            std::vector<std::pair<int32_t, int64_t>> *placed) {
    std::vector<Group> &groups = groups_;
    std::vector<int32_t> &group_of = group_of_;  // for each class met: its group, or -1
    std::vector<int32_t> &met = met_;
    groups.clear();
    group_of.clear();
    met.clear();
    int64_t reached = 0;  // sum of b over the vertices whose delta reaches 0 at x
    for (const auto &touch : v_.touches[x]) {
      const int64_t a = Delta(touch.cls, before);
      if (a <= 0) continue;  // placed already
      const int64_t b = a - touch.both;
      if (b > 0) continue;  // not yet
      reached += v_.count[touch.cls] * b;
      met.push_back(touch.cls);
      int32_t g = -1;
      if (b < 0) {  // b = 0: before x would only raise the cut before it
        for (size_t i = 0; i < groups.size(); ++i)
          if (groups[i].a == a && groups[i].b == b) g = static_cast<int32_t>(i);
        if (g < 0) {
          g = static_cast<int32_t>(groups.size());
          groups.push_back({a, b, 0});
        }
        groups[g].n += v_.count[touch.cls];
      }
      group_of.push_back(g);
    }
    const uint32_t after_set = before | uint32_t{1} << x;
    std::vector<int64_t> &counts = counts_;
    if (!StepCost(cuts_[before], cuts_[after_set] - reached, groups, cost, &counts)) return false;
    if (placed) {
      for (size_t i = 0; i < met.size(); ++i) {
        int64_t m = 0;
        if (group_of[i] >= 0) {
          m = std::min(counts[group_of[i]], v_.count[met[i]]);
          counts[group_of[i]] -= m;
        }
        placed->emplace_back(met[i], m);
      }
    }
    return true;
  }

  const CoverView &v_;
  std::vector<uint32_t> mask_;   // each class's cover neighbours
  std::vector<int64_t> both_;    // class q, cover vertex x: q * c + x
  std::vector<int64_t> cuts_;
  std::vector<int64_t> best_;    // least width of an order of each set of the cover
  std::vector<uint8_t> last_;    // its last cover vertex
  // Step's own, kept from call to call
  std::vector<Group> groups_;
  std::vector<int32_t> group_of_, met_;
  std::vector<int64_t> counts_;
};

}  // namespace

std::vector<int32_t> SmallCover(const PartGraph &g, int32_t largest) {
  if (largest < 0 || g.k == 0) return {};
  const Neighbours nb = MakeNeighbours(g);
  // a cover holds an end of each edge of a matching
  std::vector<char> matched(g.k, 0);
  int32_t matching = 0;
  for (int32_t v = 0; v < g.k; ++v)
    for (int32_t e = nb.start[v]; e < nb.start[v + 1] && !matched[v]; ++e)
      if (!matched[nb.to[e]]) {
        matched[v] = matched[nb.to[e]] = 1;
        if (++matching > largest) return {};
      }
  return CoverSearch(nb, g.k, largest).Run();
}

double LeastCutsWork(const PartGraph &g, const std::vector<int32_t> &cover) {
  const CoverView view = View(g, cover);
  const double c = static_cast<double>(view.c);
  // each walk step flips one vertex (its arcs), sorts the classes (nearly
  // in order) and sets a least cut for each outside vertex: about a
  // nanosecond each, and some fifty for the step itself
  return std::ldexp(1.0, view.c) *
         (50 + static_cast<double>(view.outside) + 2 * static_cast<double>(view.count.size()) +
          static_cast<double>(g.edges()) / std::max(1.0, c));
}

std::vector<int64_t> LeastCuts(const PartGraph &g, const std::vector<int32_t> &cover,
                               int threads, const StopCheck *stop) {
  if (cover.size() > 30) throw std::invalid_argument("LeastCuts: a cover of more than 30 vertices");
  const CoverView view = View(g, cover);
  const int32_t high_bits = std::min(view.c, 8);
  const int32_t low_bits = view.c - high_bits;
  const uint64_t blocks = uint64_t{1} << high_bits;
  std::atomic<uint64_t> next{0};
  std::atomic<bool> stopped{false};
  std::vector<std::vector<int64_t>> least(std::max(1, threads));
  RunOnThreads(std::max(1, threads), [&](int thread) {
    Walker walker(view, g.k);
    for (uint64_t block; (block = next.fetch_add(1)) < blocks;) {
      if (stop && stop->Stopped()) {
        stopped = true;
        break;
      }
      walker.Block(block, low_bits);
    }
    least[thread] = walker.least();
  });
  if (stopped) return {};
  std::vector<int64_t> all(static_cast<size_t>(g.k) + 1, Walker::kNone);
  for (const auto &one : least)
    for (size_t s = 0; s < one.size(); ++s) all[s] = std::min(all[s], one[s]);
  return all;
}

int64_t CoverBound(const PartGraph &g, int32_t largest, int threads, double work,
                   const StopCheck *stop) {
  const std::vector<int32_t> cover = SmallCover(g, std::min(largest, kCoverLargest));
  if (cover.empty() || LeastCutsWork(g, cover) > work) return 0;
  const std::vector<int64_t> least = LeastCuts(g, cover, threads, stop);
  return least.empty() ? 0 : *std::max_element(least.begin(), least.end());
}

CoverWidthResult CoverWidth(const PartGraph &g, const std::vector<int32_t> &cover,
                            const StopCheck *stop) {
  if (cover.size() > static_cast<size_t>(kCoverWidthLargest))
    throw std::invalid_argument("CoverWidth: a cover of more than kCoverWidthLargest vertices");
  const CoverView view = View(g, cover);
  CoverProgramme programme(view);
  CoverWidthResult result;
  if (!programme.Run(stop)) return result;
  result.done = true;
  result.width = programme.width();
  result.order = programme.Order(cover);
  return result;
}

}  // namespace detail
}  // namespace quorvel
