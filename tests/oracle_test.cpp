// SPDX-License-Identifier: GPL-3.0-or-later
// The solver against widths it has no part in finding. Nothing here calls
// the search or the table to learn a width:
//  - a plain programme over every vertex set, one thread, written here,
//    exact up to about 26 vertices (checked against every order where
//    there are few);
//  - graphs far beyond it whose width is known by construction: a small
//    hard core, solved by that programme, whose vertices are spread over
//    the first, second and third 64-bit word of the search's vertex sets,
//    with gadgets of known width (two-way paths, directed cycles, two-way
//    stars) glued on at the first and the last vertex of the core's best
//    order. Each gadget is glued by one vertex, the last of its own best
//    order (or the first), so that the orders join end to end and the
//    width is the largest of the pieces'; no order does better, as each
//    piece alone is a subgraph.
// The search is run from the identity order (most often far above the
// width: every round down to the width must find an order, the last one
// just at it) and must prove the width with an order that has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "quorvel/cutwidth_dp.h"
#include "search.h"

namespace {

using quorvel::detail::MakePartGraph;
using quorvel::detail::PartArc;
using quorvel::detail::PartGraph;
using quorvel::detail::SearchLimits;
using quorvel::detail::SearchPart;
using quorvel::detail::SearchResult;

struct Graph {
  int32_t n = 0;
  std::vector<PartArc> arcs;
};

// The width of an order counted from the definition: every gap, every arc.
int64_t CountedWidth(const Graph &g, const std::vector<int32_t> &order) {
  std::vector<int32_t> position(static_cast<size_t>(g.n), -1);
  for (size_t p = 0; p < order.size(); ++p) {
    if (order[p] < 0 || order[p] >= g.n || position[order[p]] >= 0) return -1;
    position[order[p]] = static_cast<int32_t>(p);
  }
  if (order.size() != static_cast<size_t>(g.n)) return -1;
  int64_t width = 0;
  for (int32_t gap = 0; gap + 1 < g.n; ++gap) {
    int64_t count = 0;
    for (const PartArc &a : g.arcs)
      if (a.from != a.to && position[a.from] <= gap && position[a.to] > gap) count += a.weight;
    width = std::max(width, count);
  }
  return width;
}

// The plain programme: best[S] = max(cut(S), min over v in S of
// best[S - v]), sets in increasing order, the cut of S from that of S less
// its lowest vertex. Returns the width and one order of it (the last
// vertex of each prefix walked back from the whole set). Unit cuts below
// 2^16 keep it to four bytes a set: 256 MiB at 26 vertices.
struct Plain {
  int64_t width = 0;
  std::vector<int32_t> order;
};
Plain PlainProgramme(const Graph &g) {
  const int32_t n = g.n;
  int64_t total = 0;
  for (const PartArc &a : g.arcs) total += a.from != a.to ? a.weight : 0;
  EXPECT_LT(total, 65535) << "the plain programme counts cuts in 16 bits";
  EXPECT_LE(n, 26);
  std::vector<std::vector<std::pair<int32_t, int64_t>>> out(n), in(n);
  for (const PartArc &a : g.arcs)
    if (a.from != a.to && a.weight != 0) {
      out[a.from].push_back({a.to, a.weight});
      in[a.to].push_back({a.from, a.weight});
    }
  const size_t sets = size_t{1} << n;
  std::vector<uint16_t> best(sets, 0), cut(sets, 0);
  for (size_t set = 1; set < sets; ++set) {
    const int32_t v = __builtin_ctzll(set);
    const size_t rest = set & (set - 1);
    int64_t c = cut[rest];
    for (const auto &[u, w] : out[v])
      if (!(set >> u & 1)) c += w;
    for (const auto &[u, w] : in[v])
      if (rest >> u & 1) c -= w;
    cut[set] = static_cast<uint16_t>(c);
    uint16_t smallest = std::numeric_limits<uint16_t>::max();
    for (size_t r = set; r; r &= r - 1) smallest = std::min(smallest, best[set & ~(r & -r)]);
    best[set] = std::max(cut[set], smallest);
  }
  Plain plain;
  plain.width = n == 0 ? 0 : best[sets - 1];
  plain.order.resize(static_cast<size_t>(n));
  for (size_t set = sets - 1, p = n; set; ) {
    size_t pick = 0;
    for (size_t r = set; r; r &= r - 1)
      if (!pick || best[set & ~(r & -r)] < best[set & ~pick]) pick = r & -r;
    plain.order[--p] = __builtin_ctzll(pick);
    set &= ~pick;
  }
  return plain;
}

// A cycle through a random order of the k vertices, then extra random arcs
// (parallel ones and self-loops among them) of weights 1..max_weight.
Graph RandomGraph(int32_t k, int extra, int64_t max_weight, std::mt19937 &random) {
  Graph g{k, {}};
  std::vector<int32_t> order(static_cast<size_t>(k));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  auto weight = [&] { return 1 + static_cast<int64_t>(random() % max_weight); };
  for (int32_t i = 0; i < k; ++i) g.arcs.push_back({order[i], order[(i + 1) % k], weight()});
  for (int i = 0; i < extra; ++i)
    g.arcs.push_back({static_cast<int32_t>(random() % k), static_cast<int32_t>(random() % k),
                      weight()});
  return g;
}

Graph Reversed(Graph g) {
  for (PartArc &a : g.arcs) std::swap(a.from, a.to);
  return g;
}

// The plain programme is right where every order can be tried.
TEST(Oracle, PlainProgrammeAgreesWithEveryOrder) {
  std::mt19937 random(25);
  for (int round = 0; round < 30; ++round) {
    const Graph g = RandomGraph(1 + round % 7, static_cast<int>(random() % 12), 3, random);
    std::vector<int32_t> order(static_cast<size_t>(g.n));
    std::iota(order.begin(), order.end(), 0);
    int64_t best = std::numeric_limits<int64_t>::max();
    do best = std::min(best, CountedWidth(g, order));
    while (std::next_permutation(order.begin(), order.end()));
    const Plain plain = PlainProgramme(g);
    EXPECT_EQ(plain.width, best) << "round " << round;
    EXPECT_EQ(CountedWidth(g, plain.order), best) << "round " << round;
  }
}

// What one run of the search is given.
struct Switches {
  int threads = 1;
  bool greedy = true;       // rule (a)
  bool sleep = true;
  bool quick = false;       // quick rounds from the lower bound up
  bool reversed = false;    // the search on the reversed graph only
  uint64_t tie_seed = 0;
  int64_t memory = 0;       // bytes; 1: one bucket of memo, the least stack
  // chains, twins, pendants: off, so that the sets span the words the
  // case puts its vertices in
  bool reductions = false;
  std::string Name() const {
    return "threads " + std::to_string(threads) + (greedy ? "" : ", no rule (a)") +
           (reductions ? ", reductions" : "") +
           (sleep ? "" : ", no sleep sets") + (quick ? ", quick rounds" : "") +
           (reversed ? ", reversed" : "") + ", tie seed " + std::to_string(tie_seed) +
           ", memory " + std::to_string(memory);
  }
};

void ExpectSearchFinds(const Graph &g, int64_t width, const Switches &s) {
  SCOPED_TRACE(s.Name());
  const PartGraph part = MakePartGraph(g.n, g.arcs);
  std::vector<int32_t> identity(static_cast<size_t>(g.n));
  std::iota(identity.begin(), identity.end(), 0);
  SearchLimits limits;
  limits.threads = s.threads;
  limits.greedy_steps = s.greedy;
  limits.sleep_sets = s.sleep;
  limits.quick_rounds = s.quick;
  limits.reversed_only = s.reversed;
  limits.tie_seed = s.tie_seed;
  limits.memory_bytes = s.memory;
  limits.reductions = s.reductions;
  // The most any search here takes is under 3 million nodes (a few
  // seconds); a fault that sends it astray gives up at this budget and
  // fails in seconds, where it would run on for as long as it took.
  limits.node_budget = 20000000;
  const SearchResult r = SearchPart(part, 0, CountedWidth(g, identity), identity, limits);
  EXPECT_TRUE(r.proven);
  EXPECT_FALSE(r.gave_up);
  EXPECT_EQ(r.width, width);
  EXPECT_EQ(r.lower_bound, width);
  EXPECT_EQ(CountedWidth(g, r.order), width);
}

// Through the library's entry point: the whole pipeline (parts, bounds,
// the method forced or chosen), its order counted here.
void ExpectSolveFinds(const Graph &g, int64_t width, quorvel::Choice choice, int threads,
                      bool greedy, int64_t memory) {
  // the library's runs have no budget: after a search that failed (a
  // fault, perhaps one that sends searches astray) they are not tried
  if (testing::Test::HasFailure()) return;
  SCOPED_TRACE("SolveCutwidth, threads " + std::to_string(threads) +
               (greedy ? "" : ", no rule (a)") + ", memory " + std::to_string(memory));
  std::vector<quorvel::Edge> edges;
  for (const PartArc &a : g.arcs) edges.push_back({a.from, a.to, a.weight});
  quorvel::Options options;
  options.threads = threads;
  options.choice = choice;
  options.greedy_steps = greedy;
  options.memory = memory;
  const quorvel::Result r = quorvel::SolveCutwidth(g.n, edges, options);
  EXPECT_TRUE(r.proven);
  EXPECT_EQ(r.width, width);
  EXPECT_EQ(CountedWidth(g, r.order), width);
}

// Random parts of one word, past the brute force and the tests' other
// programmes, against the plain programme: the search with every switch,
// the table, the choice made per part.
TEST(Oracle, PartsOfOneWordAgainstThePlainProgramme) {
  std::mt19937 random(2025);
  struct Case {
    int32_t k;
    int extra;
    int64_t max_weight;
  } cases[] = {{21, 30, 1}, {22, 12, 3}, {23, 40, 2}, {24, 26, 1}};
  for (const Case &c : cases) {
    const Graph g = RandomGraph(c.k, c.extra, c.max_weight, random);
    const Plain plain = PlainProgramme(g);
    ASSERT_EQ(CountedWidth(g, plain.order), plain.width);
    SCOPED_TRACE("k " + std::to_string(c.k) + ", width " + std::to_string(plain.width));
    const Switches runs[] = {
        {1, true, true, false, false, 0, 0},  {3, true, false, false, false, 6, 0},
        {4, false, true, false, false, 0, 0}, {1, false, false, true, false, 11, 1},
        {3, true, true, true, true, 0, 1},    {1, true, true, false, true, 6, 0},
    };
    for (const Switches &s : runs) ExpectSearchFinds(g, plain.width, s);
    ExpectSearchFinds(Reversed(g), plain.width, {3, true, true, false, false, 0, 0});
    ExpectSolveFinds(g, plain.width, quorvel::Choice::kTable, 3, true, 0);
    ExpectSolveFinds(g, plain.width, quorvel::Choice::kSearch, 4, false, 0);
    ExpectSolveFinds(g, plain.width, quorvel::Choice::kAuto, 1, true, 0);
  }
}

// The quick rounds from the lower bound up skip to the least cut above each
// W they rule out: on parts of uneven weights the cuts skip values, and a
// skip too far claims a bound above the width. Stopped anywhere by a node
// budget, the search's bound must stay at or below the width, and its
// order have the width it says.
TEST(Oracle, QuickRoundsNeverBoundAboveTheWidth) {
  for (uint32_t seed = 0; seed < 60; ++seed) {
    std::mt19937 random(seed);
    const int32_t k = 8 + static_cast<int32_t>(seed % 11);
    const Graph g = RandomGraph(k, k + static_cast<int>(random() % (2 * k)), 5, random);
    const int64_t width = PlainProgramme(g).width;
    const PartGraph part = MakePartGraph(g.n, g.arcs);
    std::vector<int32_t> identity(static_cast<size_t>(g.n));
    std::iota(identity.begin(), identity.end(), 0);
    for (bool greedy : {true, false})
      for (uint64_t budget : {30, 100, 300, 1000, 3000, 10000, 30000}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", width " + std::to_string(width) +
                     (greedy ? "" : ", no rule (a)") + ", node budget " +
                     std::to_string(budget));
        SearchLimits limits;
        limits.greedy_steps = greedy;
        limits.node_budget = budget;
        const SearchResult r = SearchPart(part, 0, CountedWidth(g, identity), identity, limits);
        EXPECT_LE(r.lower_bound, width);
        EXPECT_GE(r.width, width);
        EXPECT_EQ(CountedWidth(g, r.order), r.width);
        if (r.proven) {
          EXPECT_EQ(r.width, width);
        }
      }
  }
}

// A gadget glued to the graph at one vertex, `at`; the gadget's other
// vertices take the next free labels. Before: `at` is the last vertex of
// the gadget's best order, which then goes in front of the graph's (whose
// first vertex is `at`); after: `at` is its first, and it follows.
enum class Gadget { kTwoWayPath, kDirectedCycle, kTwoWayStar };
struct Piece {
  Gadget gadget;
  int32_t size;     // vertices besides `at`
  int64_t weight;   // of each arc
};

// Glues the gadget on; returns its width and puts its other vertices, in
// the order of the gadget's best order, into `placed`.
int64_t Glue(Graph &g, const Piece &p, int32_t at, bool before, std::vector<int32_t> &labels,
             std::vector<int32_t> &placed) {
  std::vector<int32_t> v;  // the gadget's vertices in its best order, `at` last
  for (int32_t i = 0; i < p.size; ++i) {
    v.push_back(labels.back());
    labels.pop_back();
  }
  v.push_back(at);
  auto arc = [&](int32_t a, int32_t b) {
    // read from the other end when the gadget follows: every arc turned
    // around keeps the width and puts `at` first
    if (before) g.arcs.push_back({v[a], v[b], p.weight});
    else g.arcs.push_back({v[b], v[a], p.weight});
  };
  const int32_t last = p.size;
  int64_t width = 0;
  switch (p.gadget) {
    case Gadget::kTwoWayPath:  // width one weight
      for (int32_t i = 0; i < last; ++i) arc(i, i + 1), arc(i + 1, i);
      width = p.weight;
      break;
    case Gadget::kDirectedCycle:  // forward along the order, back from `at`
      for (int32_t i = 0; i < last; ++i) arc(i, i + 1);
      arc(last, 0);
      width = p.weight;
      break;
    case Gadget::kTwoWayStar: {  // the hub in the middle of its leaves
      const int32_t hub = last / 2;
      for (int32_t i = 0; i <= last; ++i)
        if (i != hub) arc(i, hub), arc(hub, i);
      width = p.weight * ((last + 1) / 2);  // ceil(leaves / 2)
      break;
    }
  }
  v.pop_back();
  if (!before) std::reverse(v.begin(), v.end());
  placed = v;
  return width;
}

// A core of `core` random vertices whose labels are spread over the words
// of the sets (vertex i in word i % words, at bit i / words: the same bits
// in every word), `chains` of its arcs subdivided into directed paths
// through labels of the words in between, and gadgets in front and behind.
// A path of any length between two core vertices has the width of one
// middle vertex (from an order of the path, drop all but its first vertex;
// to one, put the path as a block where the middle vertex stood, read
// backward when both its arcs point back), so the core with one middle
// vertex a path is what the plain programme solves. Returns the graph and
// its width, checked on the order that the construction gives.
struct Built {
  Graph graph;
  int64_t width = 0;
};
Built Build(int32_t core, int extra, int64_t max_weight, int words, int chains,
            int32_t length, Piece front, const Piece &back, std::mt19937 &random) {
  Graph small = RandomGraph(core, extra, max_weight, random);
  std::vector<std::pair<int32_t, int32_t>> ends;  // of each path, in the core
  for (int i = 0; i < chains; ++i) {
    const int32_t a = static_cast<int32_t>(random() % core);
    const int32_t b = static_cast<int32_t>((a + 1 + random() % (core - 1)) % core);
    ends.push_back({a, b});
    small.arcs.push_back({a, small.n, 1});
    small.arcs.push_back({small.n, b, 1});
    ++small.n;
  }
  const Plain plain = PlainProgramme(small);
  Built built;
  Graph &g = built.graph;
  // the front gadget long enough for the core's last label
  const int32_t highest = (words - 1) * 64 + (core - 1) / words;
  front.size = std::max(front.size, highest + 1 - core - chains * length - back.size);
  g.n = core + chains * length + front.size + back.size;
  std::vector<int32_t> label(static_cast<size_t>(core));
  std::vector<char> used(static_cast<size_t>(g.n), 0);
  for (int32_t i = 0; i < core; ++i) {
    label[i] = i % words * 64 + i / words;
    used[label[i]] = 1;
  }
  std::vector<int32_t> free;  // taken from the back: lowest first
  for (int32_t v = g.n - 1; v >= 0; --v)
    if (!used[v]) free.push_back(v);
  for (const PartArc &a : small.arcs)
    if (a.from < core && a.to < core) g.arcs.push_back({label[a.from], label[a.to], a.weight});
  std::vector<std::vector<int32_t>> path(ends.size());
  for (size_t i = 0; i < ends.size(); ++i) {
    int32_t from = label[ends[i].first];
    for (int32_t j = 0; j < length; ++j) {
      path[i].push_back(free.back());
      free.pop_back();
      g.arcs.push_back({from, path[i].back(), 1});
      from = path[i].back();
    }
    g.arcs.push_back({from, label[ends[i].second], 1});
  }
  // the order: the core's, each middle vertex its path as a block, read
  // backward when both ends of the path stand on the wrong side of it
  std::vector<int32_t> order, at(static_cast<size_t>(small.n));
  for (size_t p = 0; p < plain.order.size(); ++p) at[plain.order[p]] = static_cast<int32_t>(p);
  for (int32_t v : plain.order) {
    if (v < core) {
      order.push_back(label[v]);
      continue;
    }
    const auto [a, b] = ends[v - core];
    std::vector<int32_t> block = path[v - core];
    if (at[a] > at[v] && at[b] < at[v]) std::reverse(block.begin(), block.end());
    order.insert(order.end(), block.begin(), block.end());
  }
  std::vector<int32_t> in_front, behind;
  const int64_t front_width = Glue(g, front, order.front(), true, free, in_front);
  const int64_t back_width = Glue(g, back, order.back(), false, free, behind);
  built.width = std::max({plain.width, front_width, back_width});
  order.insert(order.begin(), in_front.begin(), in_front.end());
  order.insert(order.end(), behind.begin(), behind.end());
  EXPECT_TRUE(free.empty());
  EXPECT_EQ(CountedWidth(g, order), built.width) << "the construction's own order";
  return built;
}

// Cores over one, two and three words (and seven, where the sleep sets of
// a frame no longer fit the least stack), across the search's switches:
// rule (a), sleep sets, threads 1, 3 and 4, tie seeds, the memo from one
// bucket up, the reversed side, quick rounds; and each graph reversed.
struct SpreadCase {
  const char *name;
  uint32_t seed;   // of the core and its paths
  int32_t core;
  int extra;
  int64_t max_weight;
  int words;
  int chains;      // core arcs made paths
  int32_t length;  // of each path
  Piece front, back;
  std::vector<Switches> runs;
};

const std::vector<SpreadCase> &SpreadCases() {
  static const std::vector<SpreadCase> cases = {
      {"one word, no rule (a)", 1, 12, 20, 2, 1, 1, 3, {Gadget::kTwoWayPath, 5, 1},
       {Gadget::kDirectedCycle, 4, 1},
       {{1, false, true, false, false, 0, 0}, {3, false, false, false, false, 6, 0},
        {4, false, true, true, false, 11, 1}}},
      {"two words", 2, 14, 34, 3, 2, 0, 0, {Gadget::kTwoWayPath, 40, 1},
       {Gadget::kTwoWayStar, 8, 1},
       {{1, true, true, false, false, 0, 0}, {3, true, false, false, false, 6, 0},
        {4, true, true, false, true, 0, 1}, {1, true, true, true, false, 11, 0}}},
      {"two words, no rule (a)", 3, 10, 16, 2, 2, 0, 0, {Gadget::kDirectedCycle, 30, 1},
       {Gadget::kTwoWayPath, 24, 1},
       {{1, false, true, false, false, 0, 0}, {3, false, false, false, false, 6, 0}}},
      {"two words, paths", 288, 16, 30, 3, 2, 1, 50, {Gadget::kTwoWayPath, 1, 1},
       {Gadget::kDirectedCycle, 1, 1},
       {{1, true, true, false, false, 1, 0}, {3, true, true, false, false, 0, 0},
        {4, true, true, true, false, 6, 1}}},
      {"two words, dead ends asleep by the second word", 96, 14, 30, 3, 2, 1, 50,
       {Gadget::kTwoWayPath, 1, 1}, {Gadget::kDirectedCycle, 1, 1},
       {{1, true, true, false, false, 0, 0}, {3, true, true, false, false, 1, 0}}},
      {"three words, paths", 5, 18, 40, 2, 3, 2, 50, {Gadget::kTwoWayPath, 1, 1},
       {Gadget::kDirectedCycle, 1, 1},
       {{1, true, true, false, false, 1, 0}, {3, true, true, false, false, 0, 0},
        {4, true, true, true, false, 6, 1}}},
      {"three words", 6, 15, 40, 3, 3, 0, 0, {Gadget::kTwoWayStar, 10, 1},
       {Gadget::kDirectedCycle, 110, 2},
       {{1, true, true, false, false, 0, 0}, {3, true, true, false, false, 6, 1},
        {4, true, false, true, true, 11, 0}, {1, true, true, false, false, 6, 0}}},
      {"three words, wide weights", 7, 14, 34, 4, 3, 1, 20, {Gadget::kDirectedCycle, 70, 3},
       {Gadget::kTwoWayPath, 60, 2},
       {{1, true, true, false, false, 0, 0}, {3, true, true, true, false, 0, 0},
        {4, true, true, false, false, 11, 1}}},
      {"seven words, sleep sets beyond the stack", 8, 14, 34, 2, 7, 2, 30,
       {Gadget::kTwoWayPath, 200, 1}, {Gadget::kTwoWayPath, 200, 1},
       {{1, true, true, false, false, 0, 1}, {3, true, true, false, false, 6, 0}}},
  };
  return cases;
}


// one test a case, so that they run side by side
class SpreadCores : public testing::TestWithParam<size_t> {};

TEST_P(SpreadCores, KnownWidthFound) {
  const SpreadCase &c = SpreadCases()[GetParam()];
  SCOPED_TRACE(c.name);
  std::mt19937 random(c.seed);
  const Built b = Build(c.core, c.extra, c.max_weight, c.words, c.chains, c.length, c.front,
                        c.back, random);
  for (const Switches &s : c.runs) ExpectSearchFinds(b.graph, b.width, s);
  Switches reduced = c.runs.front();  // the paths and gadgets' chains out
  reduced.reductions = true;
  ExpectSearchFinds(b.graph, b.width, reduced);
  Switches reverse = c.runs.front();
  reverse.greedy = true;  // the reverse of the gadgets without it takes long
  ExpectSearchFinds(Reversed(b.graph), b.width, reverse);
  // the whole pipeline, where its bounds take no more than the search
  if (c.front.gadget != Gadget::kTwoWayStar)
    ExpectSolveFinds(b.graph, b.width, quorvel::Choice::kSearch, 3, c.runs.front().greedy, 0);
}

INSTANTIATE_TEST_SUITE_P(Oracle, SpreadCores,
                         testing::Range(size_t{0}, SpreadCases().size()),
                         [](const testing::TestParamInfo<size_t> &param) {
                           std::string name;
                           for (const char *c = SpreadCases()[param.param].name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             else if (!name.empty() && name.back() != '_') name += '_';
                           if (!name.empty() && name.back() == '_') name.pop_back();
                           return name;
                         });

// The engine settles a part without exact work only where its width is no
// more than the graph's proved bound. A part B whose bounds leave a gap (its
// heuristic order one above its width or more) beside a part A of width
// one below B's order: the graph's bound is A's width, B must be solved
// below it; and stopped before any exact work, the graph is not proven.
TEST(Oracle, PartsSettleOnlyWithinTheGraphsBound) {
  std::mt19937 random(426);
  int found = 0, wider = 0;  // parts settled above their own smallest width
  for (int attempt = 0; attempt < 400 && found < 3; ++attempt) {
    const int32_t k = 10 + attempt % 9;
    const Graph b = RandomGraph(k, 2 * k + static_cast<int>(random() % k), 2, random);
    std::vector<quorvel::Edge> edges;
    for (const PartArc &a : b.arcs) edges.push_back({a.from + 2, a.to + 2, a.weight});
    const std::atomic<bool> cancelled{true};
    quorvel::Options stopped;
    stopped.cancel = &cancelled;
    // B alone, stopped: its bounds
    std::vector<quorvel::Edge> alone;
    for (const PartArc &a : b.arcs) alone.push_back({a.from, a.to, a.weight});
    const quorvel::Result bounds = quorvel::SolveCutwidth(k, alone, stopped);
    ASSERT_EQ(bounds.parts.size(), 1u);
    const int64_t upper = bounds.parts[0].upper_bound;
    const int64_t width = PlainProgramme(b).width;
    if (upper <= width) continue;  // the heuristic found the width
    ++found;
    SCOPED_TRACE("k " + std::to_string(k) + ", width " + std::to_string(width) +
                 ", heuristic " + std::to_string(upper));
    // A: a two-way pair of weight upper - 1, settled by its bounds
    edges.push_back({0, 1, upper - 1});
    edges.push_back({1, 0, upper - 1});
    Graph g{k + 2, {}};
    for (const quorvel::Edge &e : edges) g.arcs.push_back({e.from, e.to, e.weight});
    // each part's own smallest width: A's, then B's
    const int64_t own[] = {upper - 1, width};
    for (quorvel::Choice choice : {quorvel::Choice::kAuto, quorvel::Choice::kSearch}) {
      quorvel::Options options;
      options.choice = choice;
      const quorvel::Result r = quorvel::SolveCutwidth(k + 2, edges, options);
      EXPECT_TRUE(r.proven);
      EXPECT_EQ(r.width, upper - 1);
      EXPECT_EQ(CountedWidth(g, r.order), upper - 1);
      ASSERT_EQ(r.parts.size(), 2u);
      for (size_t i = 0; i < 2; ++i) {
        const quorvel::PartResult &p = r.parts[i];
        const int64_t smallest = own[p.vertices == 2 ? 0 : 1];
        EXPECT_TRUE(p.settled);
        EXPECT_EQ(p.proven, p.settled);
        // optimal is the part's own smallest width, proved, and nothing less
        EXPECT_EQ(p.optimal, p.lower_bound == p.width);
        if (p.optimal) {
          EXPECT_EQ(p.width, smallest);
        }
        EXPECT_LE(p.lower_bound, smallest);
        if (p.width > smallest) wider += 1;
      }
    }
    const quorvel::Result s = quorvel::SolveCutwidth(k + 2, edges, stopped);
    EXPECT_FALSE(s.proven);
    EXPECT_EQ(s.lower_bound, upper - 1);
    EXPECT_EQ(s.width, upper);
    EXPECT_EQ(CountedWidth(g, s.order), upper);
    for (const quorvel::PartResult &p : s.parts) {
      EXPECT_EQ(p.settled, p.vertices == 2);
      EXPECT_EQ(p.optimal, p.vertices == 2);
    }
  }
  EXPECT_EQ(found, 3) << "parts whose heuristic order is above their width";
  // the case a single "proven" got wrong: settled, and not optimal
  EXPECT_GE(wider, 1) << "no part was left above its own smallest width";
}

}  // namespace
