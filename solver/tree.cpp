// SPDX-License-Identifier: GPL-3.0-or-later
// The cutwidth of a tree, exactly, in about n times the square of the width.
//
// The idea. In an order of a tree T of width K, take the path P from the
// first vertex to the last: it crosses every gap. Take the edges of P out
// of T: what is left is one tree S_p around each vertex p of P, and each
// S_p in the order's own restriction crosses each of its gaps at most
// K - 1 times (P adds one everywhere). Conversely, given a path P whose
// S_p all have orders of width K - 1 or less, placing the S_p one after
// another in the path's order has width K: each gap is then crossed by
// exactly one edge of P. So
//   cutwidth(T) <= K  iff  some path P leaves every S_p of cutwidth <= K - 1,
// and unfolding that gives labels on the edges: a labelling with 1..K is
// valid when, for every j, the edges labelled j in each piece of T that
// the edges labelled above j leave form one path (or none). The cutwidth
// is the smallest largest label of a valid labelling, and the order is
// read off the labels: the path of the largest label, its S_p one after
// another, each ordered in turn by its own largest label.
//
// The labels are chosen from the leaves up, with T hung from vertex 0. For
// a vertex v, what the edges below it show to the rest is, for each label
// j, whether an edge labelled j is seen from v through labels no higher
// than j, and if so whether the j-path ends at v with one edge (open: an
// edge labelled j above v may continue it) or cannot be continued
// (closed). Giving the edge from v to its parent the label L is allowed
// unless j = L is closed; seen from the parent, labels below L are then
// hidden, L is open and every label above L that v showed is closed.
// Where several children meet at u, a label may be shown by one child, or
// be open in two (u joins their paths: closed).
//
// What is shown is compared label by label from the highest down, none <
// open < closed. A vertex's smallest shown state is never worse for the
// rest of the tree than a larger one (for any label given to its edge
// above, the smaller state has a label giving a state no larger at any
// label), so choosing each vertex's smallest state from its children's
// smallest states is optimal. At u, the labels of the children's edges
// are chosen from the highest label down: at each label the smallest
// status that leaves the children still active (not yet given their
// edge's label) a way to finish, and among the ways to reach it the one
// that finishes the children whose shown states below the label are the
// largest. That exchanging them for smaller ones never helps is not proved
// here: the argument would be the one for the smallest states above (a
// larger state left active can only make a later label harder to give),
// but the interplay of open and closed labels among several children
// resists it. tree_test checks the method instead against a plain subset
// programme on every tree of up to 14 vertices and on random ones of up to
// 18, and the engine takes the method's width only where the order it
// reads off has that width and no greedy order is better. Whether they can
// finish is decided greedily too: at every label finish as many as may,
// the largest first.
#include "tree.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace quorvel {
namespace detail {

int64_t TwoWayTreeWeight(const PartGraph &g) {
  const int32_t k = g.k;
  if (k < 2 || g.edges() != 2 * static_cast<int64_t>(k - 1)) return 0;
  const int64_t weight = g.out_weight.empty() ? 0 : g.out_weight[0];
  // Each ordered pair appears at most once, so each unordered pair must
  // appear exactly twice: once each way.
  std::vector<std::pair<int32_t, int32_t>> pairs;
  pairs.reserve(g.out_to.size());
  for (int32_t u = 0; u < k; ++u)
    for (int32_t i = g.out_start[u]; i < g.out_start[u + 1]; ++i) {
      if (g.out_weight[i] != weight) return 0;
      const int32_t v = g.out_to[i];
      pairs.emplace_back(std::min(u, v), std::max(u, v));
    }
  std::sort(pairs.begin(), pairs.end());
  for (size_t i = 0; i < pairs.size(); i += 2)
    if (pairs[i] != pairs[i + 1] || (i + 2 < pairs.size() && pairs[i + 2] == pairs[i]))
      return 0;
  // k - 1 pairs joining a strongly connected (so connected) part: a tree.
  return weight;
}

std::vector<std::pair<int32_t, int32_t>> TreeEdges(const PartGraph &g) {
  std::vector<std::pair<int32_t, int32_t>> edges;
  edges.reserve(static_cast<size_t>(g.k > 0 ? g.k - 1 : 0));
  for (int32_t u = 0; u < g.k; ++u)
    for (int32_t i = g.out_start[u]; i < g.out_start[u + 1]; ++i)
      if (u < g.out_to[i]) edges.emplace_back(u, g.out_to[i]);
  return edges;
}

namespace {

// What a vertex shows: bit j of shown is set for a label j seen, of closed
// for one seen closed. Bit 0 is never used.
struct Shown {
  std::vector<uint64_t> shown, closed;
  bool Has(int32_t j) const {
    const size_t w = static_cast<size_t>(j) >> 6;
    return w < shown.size() && (shown[w] >> (j & 63) & 1);
  }
  bool Closed(int32_t j) const {
    const size_t w = static_cast<size_t>(j) >> 6;
    return w < closed.size() && (closed[w] >> (j & 63) & 1);
  }
  int Status(int32_t j) const { return Has(j) ? (Closed(j) ? 2 : 1) : 0; }
  int32_t Top() const {
    for (size_t w = shown.size(); w-- > 0;)
      if (shown[w]) return static_cast<int32_t>(64 * w + 63 - __builtin_clzll(shown[w]));
    return 0;
  }
  void Set(int32_t j, int status) {
    if (status == 0) return;
    const size_t w = static_cast<size_t>(j) >> 6;
    if (shown.size() <= w) {
      shown.resize(w + 1, 0);
      closed.resize(w + 1, 0);
    }
    shown[w] |= uint64_t{1} << (j & 63);
    if (status == 2) closed[w] |= uint64_t{1} << (j & 63);
  }
};

// Whether a shows more than b among the labels below `below`, compared
// from the highest down.
bool Larger(const Shown &a, const Shown &b, int32_t below) {
  if (below <= 0) return false;
  const size_t top = static_cast<size_t>(below - 1) >> 6;
  for (size_t w = top + 1; w-- > 0;) {
    auto word = [w](const std::vector<uint64_t> &bits) {
      return w < bits.size() ? bits[w] : uint64_t{0};
    };
    uint64_t diff = (word(a.shown) ^ word(b.shown)) | (word(a.closed) ^ word(b.closed));
    if (w == top && ((below - 1) & 63) != 63) diff &= (uint64_t{2} << ((below - 1) & 63)) - 1;
    if (diff) {
      const int32_t j = static_cast<int32_t>(64 * w + 63 - __builtin_clzll(diff));
      return a.Status(j) > b.Status(j);
    }
  }
  return false;
}

// The labels of the edges from one vertex's children to it. Children that
// show the same are taken together: a vertex of many leaves costs no more
// than one of a few.
class Meeting {
 public:
  // children[i]: what child i shows. Fills labels[i], the label of child
  // i's edge, and what the vertex shows.
  void Choose(const std::vector<const Shown *> &children, std::vector<int32_t> &labels,
              Shown &out) {
    Group(children);
    const int32_t groups = static_cast<int32_t>(state_.size());
    Active active;
    active.count = size_;
    for (int32_t g = 0; g < groups; ++g) {
      active.groups.push_back(g);
      active.left.push_back(static_cast<int32_t>(members_[g].size()));
    }
    labels.assign(children.size(), 0);
    int32_t top = 0;
    for (const Shown *s : state_) top = std::max(top, s->Top());
    // Above every label shown nothing is exposed and each label can finish
    // two children: the labels above the lowest from which all can finish
    // stay empty.
    int32_t lo = std::max(top, 1);
    int32_t hi = static_cast<int32_t>(top + (active.count + 1) / 2);
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (CanFinish(active, mid)) hi = mid;
      else lo = mid + 1;
    }
    for (int32_t z = lo; z >= 1 && active.count > 0; --z) {
      int32_t exposed[2], n_exposed = 0;
      if (!Exposed(active, z, exposed, n_exposed))
        throw std::logic_error("children show one label three times or closed twice");
      // The ways to go on, smallest status first. The last finishes the
      // most and is always possible, so it is not checked.
      struct Way {
        int status;
        int32_t finish[2];
        int n;
      };
      Way ways[3];
      int n_ways = 0;
      if (n_exposed == 0) {
        ways[n_ways++] = {0, {-1, -1}, 0};
        const int32_t first = Largest(active, z, -1);
        ways[n_ways++] = {1, {first, -1}, 1};
        const int32_t second = Largest(active, z, first);
        if (second >= 0) ways[n_ways++] = {2, {first, second}, 2};
      } else if (n_exposed == 1) {
        const int32_t e = exposed[0];
        if (state_[e]->Closed(z)) {
          ways[n_ways++] = {2, {-1, -1}, 0};  // it goes on, closed
        } else {
          ways[n_ways++] = {1, {e, -1}, 1};
          const int32_t other = Largest(active, z, e);
          if (other >= 0) ways[n_ways++] = {2, {e, other}, 2};
          else ways[n_ways++] = {2, {-1, -1}, 0};
        }
      } else {
        ways[n_ways++] = {2, {exposed[0], exposed[1]}, 2};
      }
      int chosen = n_ways - 1;
      for (int w = 0; w + 1 < n_ways; ++w) {
        Active rest = active;
        rest.Take(ways[w].finish, ways[w].n);
        if (CanFinish(rest, z - 1)) {
          chosen = w;
          break;
        }
      }
      const Way &way = ways[chosen];
      for (int f = 0; f < way.n; ++f) {
        std::vector<int32_t> &m = members_[way.finish[f]];
        labels[m.back()] = z;
        m.pop_back();
      }
      active.Take(way.finish, way.n);
      out.Set(z, way.status);
    }
    if (active.count > 0) throw std::logic_error("children left without a label");
  }

 private:
  // The children not yet given their edge's label, by group.
  struct Active {
    std::vector<int32_t> groups;  // with children left, in no order
    std::vector<int32_t> left;    // children left, by group number
    int64_t count = 0;            // in all
    void Take(const int32_t *finish, int n) {
      for (int f = 0; f < n; ++f) {
        --left[finish[f]];
        --count;
      }
      for (size_t i = 0; i < groups.size();)
        if (left[groups[i]] == 0) {
          groups[i] = groups.back();
          groups.pop_back();
        } else {
          ++i;
        }
    }
  };

  // The groups of children that show the same.
  void Group(const std::vector<const Shown *> &children) {
    const int32_t d = static_cast<int32_t>(children.size());
    std::vector<int32_t> by(d);
    for (int32_t i = 0; i < d; ++i) by[i] = i;
    auto key = [&](int32_t i) { return std::tie(children[i]->shown, children[i]->closed); };
    std::sort(by.begin(), by.end(), [&](int32_t a, int32_t b) { return key(a) < key(b); });
    state_.clear();
    members_.clear();
    for (int32_t j = 0; j < d; ++j) {
      if (j == 0 || key(by[j]) != key(by[j - 1])) {
        state_.push_back(children[by[j]]);
        members_.emplace_back();
      }
      members_.back().push_back(by[j]);
    }
    size_ = d;
  }

  // The groups of active children that show label z (a group of two
  // counts twice); false when that cannot be (three, or two not both open).
  bool Exposed(const Active &a, int32_t z, int32_t *exposed, int32_t &n) const {
    n = 0;
    for (int32_t g : a.groups)
      if (state_[g]->Has(z)) {
        for (int32_t c = 0; c < a.left[g]; ++c) {
          if (n == 2) return false;
          exposed[n++] = g;
        }
      }
    return n < 2 || !(state_[exposed[0]]->Closed(z) || state_[exposed[1]]->Closed(z));
  }

  // The group of the active child, not showing label z, that shows the most
  // below z; one child of group `taken` is already taken. -1 if none.
  int32_t Largest(const Active &a, int32_t z, int32_t taken) const {
    int32_t best = -1;
    for (int32_t g : a.groups) {
      if (a.left[g] - (g == taken ? 1 : 0) <= 0 || state_[g]->Has(z)) continue;
      if (best < 0 || Larger(*state_[g], *state_[best], z)) best = g;
    }
    return best;
  }

  // Whether the active children can all be given labels from z down: at
  // each label finish as many as may, the largest first.
  bool CanFinish(Active a, int32_t z) const {
    for (; a.count > 0; --z) {
      if (a.count > 2 * static_cast<int64_t>(z)) return false;
      int32_t exposed[2], n_exposed = 0;
      if (!Exposed(a, z, exposed, n_exposed)) return false;
      int32_t finish[2] = {-1, -1};
      int n = 0;
      if (n_exposed == 2) {
        finish[n++] = exposed[0];
        finish[n++] = exposed[1];
      } else if (n_exposed == 1) {
        if (!state_[exposed[0]]->Closed(z)) {
          finish[n++] = exposed[0];
          const int32_t other = Largest(a, z, exposed[0]);
          if (other >= 0) finish[n++] = other;
        }
      } else {
        finish[n++] = Largest(a, z, -1);
        const int32_t second = Largest(a, z, finish[0]);
        if (second >= 0) finish[n++] = second;
      }
      a.Take(finish, n);
    }
    return true;
  }

  std::vector<const Shown *> state_;            // each group's
  std::vector<std::vector<int32_t>> members_;   // each group's children left
  int64_t size_ = 0;
};

}  // namespace

namespace {

// A tree hung from vertex 0: neighbours as compressed rows, each vertex's
// parent (-1 for the root) and the vertices in breadth-first order, each
// after its parent.
struct HungTree {
  std::vector<int32_t> start, next, parent, bfs;
};

HungTree HangTree(int32_t k, const std::vector<std::pair<int32_t, int32_t>> &edges) {
  if (k < 1 || edges.size() != static_cast<size_t>(k - 1))
    throw std::invalid_argument("a tree of k vertices has k - 1 edges");
  // Neighbours as compressed rows.
  HungTree t;
  std::vector<int32_t> &start = t.start, &next = t.next, &parent = t.parent, &bfs = t.bfs;
  start.assign(static_cast<size_t>(k) + 1, 0);
  next.resize(2 * edges.size());
  for (const auto &e : edges) {
    if (e.first < 0 || e.first >= k || e.second < 0 || e.second >= k || e.first == e.second)
      throw std::invalid_argument("a tree edge outside 0..k-1 or a loop");
    ++start[e.first + 1];
    ++start[e.second + 1];
  }
  for (int32_t v = 0; v < k; ++v) start[v + 1] += start[v];
  {
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (const auto &e : edges) {
      next[fill[e.first]++] = e.second;
      next[fill[e.second]++] = e.first;
    }
  }
  // Hung from vertex 0: the vertices in breadth-first order, each after
  // its parent.
  parent.assign(k, -1);
  bfs.reserve(k);
  bfs.push_back(0);
  parent[0] = 0;
  for (size_t i = 0; i < bfs.size(); ++i) {
    const int32_t u = bfs[i];
    for (int32_t a = start[u]; a < start[u + 1]; ++a)
      if (parent[next[a]] < 0) {
        parent[next[a]] = u;
        bfs.push_back(next[a]);
      }
  }
  if (bfs.size() != static_cast<size_t>(k)) throw std::invalid_argument("the edges do not join every vertex");
  parent[0] = -1;
  return t;
}

// From the leaves up: each vertex's children's states give the labels of
// their edges to it (label[v]: of the edge from v to its parent), and its
// own state. A child's state is dropped once its parent's is known.
// Returns the tree's cutwidth.
int64_t LabelEdges(const HungTree &t, std::vector<int32_t> &label) {
  const std::vector<int32_t> &start = t.start, &next = t.next, &parent = t.parent, &bfs = t.bfs;
  const int32_t k = static_cast<int32_t>(bfs.size());
  std::vector<Shown> shown(k);
  label.assign(k, 0);
  std::vector<const Shown *> children;
  std::vector<int32_t> child_ids, labels;
  Meeting meeting;
  for (size_t i = bfs.size(); i-- > 0;) {
    const int32_t u = bfs[i];
    children.clear();
    child_ids.clear();
    for (int32_t a = start[u]; a < start[u + 1]; ++a)
      if (next[a] != parent[u]) {
        children.push_back(&shown[next[a]]);
        child_ids.push_back(next[a]);
      }
    if (children.empty()) continue;
    meeting.Choose(children, labels, shown[u]);
    for (size_t c = 0; c < child_ids.size(); ++c) {
      label[child_ids[c]] = labels[c];
      Shown().shown.swap(shown[child_ids[c]].shown);
      Shown().closed.swap(shown[child_ids[c]].closed);
    }
  }
  return shown[0].Top();
}

// The order, from the smallest label up. The pieces of the tree joined by
// labels up to j - 1 each have their order; the edges labelled j in each
// piece of labels up to j form one path, whose vertices lie in pieces of
// their own below j, and that piece's order is theirs one after another in
// the path's order. Each piece's order is a linked list, its pieces found
// by union-find: near linear time, no recursion.
std::vector<int32_t> OrderFromLabels(const HungTree &t, const std::vector<int32_t> &label,
                                     int32_t width) {
  const std::vector<int32_t> &parent = t.parent, &bfs = t.bfs;
  const int32_t k = static_cast<int32_t>(bfs.size());
  std::vector<int32_t> by_label_start(static_cast<size_t>(width) + 2, 0), by_label(k > 0 ? k - 1 : 0);
  for (int32_t v = 1; v < k; ++v) ++by_label_start[label[bfs[v]] + 1];
  for (int32_t j = 0; j <= width; ++j) by_label_start[j + 1] += by_label_start[j];
  {
    std::vector<int32_t> fill(by_label_start.begin(), by_label_start.end() - 1);
    for (int32_t v = 1; v < k; ++v) by_label[fill[label[bfs[v]]]++] = bfs[v];  // the child's end
  }
  std::vector<int32_t> root(k), head(k), tail(k), after(k, -1);
  for (int32_t v = 0; v < k; ++v) root[v] = head[v] = tail[v] = v;
  auto find = [&](int32_t v) {
    int32_t r = v;
    while (root[r] != r) r = root[r];
    while (root[v] != r) {
      const int32_t up = root[v];
      root[v] = r;
      v = up;
    }
    return r;
  };
  // Each vertex's edges of the current label: at most two.
  std::vector<int32_t> along(2 * static_cast<size_t>(k), -1);
  std::vector<char> walked(k, 0);
  for (int32_t j = 1; j <= width; ++j) {
    auto add = [&](int32_t u, int32_t v) {
      int32_t *slot = &along[2 * static_cast<size_t>(u)];
      if (slot[0] < 0) slot[0] = v;
      else if (slot[1] < 0) slot[1] = v;
      else throw std::logic_error("a label's edges branch");
    };
    for (int32_t i = by_label_start[j]; i < by_label_start[j + 1]; ++i) {
      const int32_t c = by_label[i];
      add(c, parent[c]);
      add(parent[c], c);
    }
    for (int32_t i = by_label_start[j]; i < by_label_start[j + 1]; ++i)
      for (int32_t end : {by_label[i], parent[by_label[i]]}) {
        if (walked[end] || along[2 * static_cast<size_t>(end) + 1] >= 0) continue;
        // A path from this end: its pieces' orders joined in turn.
        int32_t piece = find(end);
        walked[end] = 1;
        for (int32_t u = end, from = -1;;) {
          const int32_t *slot = &along[2 * static_cast<size_t>(u)];
          const int32_t to = slot[0] != from ? slot[0] : slot[1];
          if (to < 0) break;
          walked[to] = 1;
          const int32_t other = find(to);
          after[tail[piece]] = head[other];
          tail[piece] = tail[other];
          root[other] = piece;
          from = u;
          u = to;
        }
      }
    for (int32_t i = by_label_start[j]; i < by_label_start[j + 1]; ++i)
      for (int32_t v : {by_label[i], parent[by_label[i]]}) {
        along[2 * static_cast<size_t>(v)] = along[2 * static_cast<size_t>(v) + 1] = -1;
        walked[v] = 0;
      }
  }
  std::vector<int32_t> order;
  order.reserve(k);
  for (int32_t v = head[find(0)]; v >= 0; v = after[v]) order.push_back(v);
  if (order.size() != static_cast<size_t>(k))
    throw std::logic_error("the labels do not join the tree");
  return order;
}

}  // namespace

TreeResult TreeLayout(int32_t k, const std::vector<std::pair<int32_t, int32_t>> &edges) {
  const HungTree t = HangTree(k, edges);
  std::vector<int32_t> label;
  TreeResult result;
  result.width = LabelEdges(t, label);
  result.order = OrderFromLabels(t, label, static_cast<int32_t>(result.width));
  return result;
}

}  // namespace detail
}  // namespace quorvel
