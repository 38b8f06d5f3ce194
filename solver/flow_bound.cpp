// SPDX-License-Identifier: GPL-3.0-or-later
// The multicommodity-flow lower bound (see flow_bound.h): loads of an
// all-pairs routing, split over the sources on threads, then rerouted.
#include "flow_bound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

#include "checks.h"
#include "threads.h"

namespace quorvel {
namespace detail {
namespace {

// How far the flow a vertex sends on may differ from what reaches it, over
// what reaches it: each of its shares is rounded once in its ratio and once
// in its product, each sum once an arc (far less than this for any degree
// under 10^6).
constexpr double kConserved = 1e-9;

// The arcs by their head as well as by their tail, each named by its
// index among the out-arcs.
struct Arcs {
  int32_t k = 0;
  const PartGraph *g = nullptr;
  std::vector<int32_t> from;                    // tail of each arc
  std::vector<int32_t> in_start, in_arc;        // arcs into each vertex
};

Arcs MakeArcs(const PartGraph &g) {
  Arcs a;
  a.k = g.k;
  a.g = &g;
  const size_t m = g.out_to.size();
  a.from.resize(m);
  a.in_start.assign(static_cast<size_t>(g.k) + 1, 0);
  for (int32_t u = 0; u < g.k; ++u)
    for (int32_t e = g.out_start[u]; e < g.out_start[u + 1]; ++e) {
      a.from[e] = u;
      ++a.in_start[g.out_to[e] + 1];
    }
  for (int32_t v = 0; v < g.k; ++v) a.in_start[v + 1] += a.in_start[v];
  a.in_arc.resize(m);
  std::vector<int32_t> fill(a.in_start.begin(), a.in_start.end() - 1);
  for (size_t e = 0; e < m; ++e) a.in_arc[fill[g.out_to[e]]++] = static_cast<int32_t>(e);
  return a;
}

// One thread's work space for routing from one source at a time.
struct Router {
  Router(const Arcs &arcs, const std::vector<double> &weights, bool costs)
      : a(arcs), weight(weights), load(arcs.from.size(), 0.0), cost(costs ? arcs.k : 0, 0.0),
        mine(kChecks ? arcs.from.size() : 0, 0.0), dist(arcs.k), sigma(arcs.k), paths(arcs.k),
        delta(arcs.k), length(arcs.k), parent(arcs.k) {
    order.reserve(arcs.k);
  }

  // The demand from s to t: the product of their weights (1 without any).
  double Demand(int32_t s, int32_t t) const { return weight.empty() ? 1.0 : weight[s] * weight[t]; }
  double Weight(int32_t v) const { return weight.empty() ? 1.0 : weight[v]; }

  // The demand from s to every other vertex, split evenly over the shortest
  // paths by arc count. False when some vertex is out of reach, or when
  // the split does not send on what reaches a vertex (a fault, never a
  // routing to bound with).
  //
  // The paths are counted level by level of the breadth-first search, each
  // level's counts over a scale of its own: paths[v] is the sum of sigma
  // over v's predecessors, and sigma the level's paths over their largest,
  // at most 1. The share of an arc (p, v) is then sigma[p] / paths[v] of
  // what v takes, a ratio in [0, 1] that the scales do not change. Counted
  // plainly, the paths pass the range of a double on graphs of some
  // hundreds of levels (3^646 paths through 646 levels of three), and an
  // infinite count makes every share past it 0 or NaN.
  bool Even(int32_t s) {
    const PartGraph &g = *a.g;
    std::fill(dist.begin(), dist.end(), -1);
    std::fill(paths.begin(), paths.end(), 0.0);
    order.clear();
    dist[s] = 0;
    paths[s] = sigma[s] = 1;
    order.push_back(s);
    size_t level_end = 1;  // the end in order of the level being read
    for (size_t head = 0; head < order.size(); ++head) {
      if (head == level_end) {
        // the next level is whole: its counts over their largest
        double most = 0;
        for (size_t j = head; j < order.size(); ++j) most = std::max(most, paths[order[j]]);
        for (size_t j = head; j < order.size(); ++j) sigma[order[j]] = paths[order[j]] / most;
        level_end = order.size();
      }
      const int32_t v = order[head];
      for (int32_t e = g.out_start[v]; e < g.out_start[v + 1]; ++e) {
        const int32_t t = g.out_to[e];
        if (dist[t] < 0) {
          dist[t] = dist[v] + 1;
          order.push_back(t);
        }
        if (dist[t] == dist[v] + 1) paths[t] += sigma[v];
      }
    }
    if (static_cast<int32_t>(order.size()) != a.k) return false;
    for (int32_t v : order) delta[v] = 0;
    for (size_t j = order.size(); j-- > 1;) {
      const int32_t v = order[j];
      // the unit for v and what passes through v, in proportion to the
      // paths that reach v through each arc
      const double through = Demand(s, v) + delta[v];
      const double per_path = 1 / paths[v];
      // predecessors whose counts are all below the smallest double: the
      // same share each
      const bool tiny = !std::isfinite(per_path);
      int32_t predecessors = 0;
      if (tiny)
        for (int32_t i = a.in_start[v]; i < a.in_start[v + 1]; ++i)
          predecessors += dist[a.from[a.in_arc[i]]] == dist[v] - 1;
      double sent = 0;
      for (int32_t i = a.in_start[v]; i < a.in_start[v + 1]; ++i) {
        const int32_t e = a.in_arc[i], p = a.from[e];
        if (dist[p] != dist[v] - 1) continue;
        const double share = through * (tiny ? 1.0 / predecessors : sigma[p] * per_path);
        Carry(e, share);
        delta[p] += share;
        sent += share;
      }
      if (!(std::fabs(sent - through) <= kConserved * through)) return false;
    }
    return Conserved(s);
  }

  // The demand from s to every other vertex along one tree of shortest
  // paths under the arcs' lengths.
  bool Shortest(int32_t s, const std::vector<double> &arc_length) {
    const PartGraph &g = *a.g;
    std::fill(length.begin(), length.end(), std::numeric_limits<double>::infinity());
    std::fill(parent.begin(), parent.end(), -1);
    order.clear();
    typedef std::pair<double, int32_t> Entry;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
    length[s] = 0;
    heap.emplace(0.0, s);
    while (!heap.empty()) {
      const auto [d, v] = heap.top();
      heap.pop();
      if (d != length[v]) continue;
      order.push_back(v);
      for (int32_t e = g.out_start[v]; e < g.out_start[v + 1]; ++e) {
        const int32_t t = g.out_to[e];
        const double through = d + arc_length[e];
        if (through < length[t]) {
          length[t] = through;
          parent[t] = e;
          heap.emplace(through, t);
        }
      }
    }
    if (static_cast<int32_t>(order.size()) != a.k) return false;
    if (!cost.empty())
      for (size_t j = 1; j < order.size(); ++j) {
        const int32_t v = order[j];
        cost[s] += Weight(v) * length[v];
        cost[v] += Weight(s) * length[v];
      }
    for (int32_t v : order) delta[v] = 0;
    for (size_t j = order.size(); j-- > 1;) {
      const int32_t v = order[j], e = parent[v];
      const double through = Demand(s, v) + delta[v];
      Carry(e, through);
      delta[a.from[e]] += through;
    }
    return Conserved(s);
  }

  // One source's share of arc e's load; the checking build keeps the
  // loads of the sources it checks apart to count their flow at every
  // vertex again.
  void Carry(int32_t e, double share) {
    if (checking) mine[e] += share;
    else load[e] += share;
  }

  // The checking build: what source s sent, counted again at every vertex
  // from the arcs' loads (each vertex keeps its demand and sends on the
  // rest; s sends out all its demand), every load finite and not negative.
  // Then added to the sum. True in the normal build.
  bool Conserved(int32_t s) {
    if (!checking) return true;
    const PartGraph &g = *a.g;
    in.assign(a.k, 0.0);
    out.assign(a.k, 0.0);
    double demand = 0;
    for (int32_t u = 0; u < a.k; ++u) {
      if (u != s) demand += Demand(s, u);
      for (int32_t e = g.out_start[u]; e < g.out_start[u + 1]; ++e) {
        QUORVEL_CHECK(std::isfinite(mine[e]) && mine[e] >= 0,
                      "a flow routing's load is not a finite number at least 0");
        out[u] += mine[e];
        in[g.out_to[e]] += mine[e];
      }
    }
    for (int32_t u = 0; u < a.k; ++u) {
      const double kept = u == s ? -demand : Demand(s, u);
      QUORVEL_CHECK(std::fabs(in[u] - out[u] - kept) <= kConserved * (in[u] + out[u] + demand),
                    "a flow routing does not conserve one source's flow");
    }
    for (size_t e = 0; e < mine.size(); ++e) load[e] += mine[e], mine[e] = 0;
    return true;
  }

  // The checking build: every source of the first routing (whose shares
  // come from the path counts), one in eight of the rounds' (whose shares
  // are whole subtrees' flow, in one place), so that the rounds keep
  // their pace.
  void Check(int32_t s, bool rounds) { checking = kChecks && (!rounds || s % 8 == 0); }
  bool checking = false;

  const Arcs &a;
  const std::vector<double> &weight;
  std::vector<double> load;
  // with costs: each vertex's shortest paths to and from the others, each
  // by the other's weight (Shortest only)
  std::vector<double> cost;
  std::vector<double> mine, in, out;  // the checking build: one source's loads, flow by vertex
  std::vector<int32_t> dist, order;
  std::vector<double> sigma, paths, delta, length;
  std::vector<int32_t> parent;
};

constexpr int64_t kVisitsPerThread = 100000;

// The loads of routing every source, by Even (arc_length null) or by
// Shortest, on up to `threads` threads, each a fixed block of sources (the
// sum does not depend on timing). Empty when stopped or out of reach. With
// `cost` (Shortest only), the routes' costs by vertex too.
std::vector<double> Route(const Arcs &arcs, const std::vector<double> &weights,
                          const std::vector<double> *arc_length, int threads, const StopCheck *stop,
                          std::vector<double> *cost = nullptr) {
  const int32_t k = arcs.k;
  // A thread is worth starting for a millisecond of arc visits or more: a
  // small part's round is over sooner than its threads would start.
  const int64_t visits = int64_t{k} * (k + static_cast<int64_t>(arcs.from.size()));
  threads = static_cast<int>(
      std::max<int64_t>(1, std::min<int64_t>({threads, k, visits / kVisitsPerThread})));
  std::vector<std::vector<double>> loads(threads), costs(threads);
  std::atomic<bool> failed{false};
  std::vector<std::exception_ptr> errors(threads);
  auto work = [&](int t) {
    try {
      Router router(arcs, weights, cost != nullptr);
      const int32_t first = static_cast<int32_t>(int64_t{k} * t / threads);
      const int32_t last = static_cast<int32_t>(int64_t{k} * (t + 1) / threads);
      for (int32_t s = first; s < last; ++s) {
        if (!weights.empty() && weights[s] == 0) continue;  // no demand from or to s
        if ((s & 15) == 0 && (failed.load(std::memory_order_relaxed) || (stop && stop->Stopped()))) {
          failed.store(true, std::memory_order_relaxed);
          return;
        }
        router.Check(s, arc_length != nullptr);
        const bool reached = arc_length ? router.Shortest(s, *arc_length) : router.Even(s);
        if (!reached) {
          failed.store(true, std::memory_order_relaxed);
          return;
        }
      }
      loads[t] = std::move(router.load);
      costs[t] = std::move(router.cost);
    } catch (...) {
      errors[t] = std::current_exception();
      failed.store(true, std::memory_order_relaxed);
    }
  };
  // fewer threads: the calling one then does the blocks that found none
  const int started = RunOnThreads(threads, work);
  for (int t = started; t < threads; ++t) work(t);
  for (const std::exception_ptr &error : errors)
    if (error) std::rethrow_exception(error);
  if (failed.load()) return {};
  std::vector<double> total = std::move(loads[0]);
  for (int t = 1; t < threads; ++t)
    for (size_t e = 0; e < total.size(); ++e) total[e] += loads[t][e];
  // a load that is not a finite number at least 0 bounds nothing
  for (double load : total) {
    QUORVEL_CHECK(std::isfinite(load) && load >= 0,
                  "a flow routing's load is not a finite number at least 0");
    if (!(load >= 0) || !std::isfinite(load)) return {};
  }
  if (cost) {
    *cost = std::move(costs[0]);
    for (int t = 1; t < threads; ++t)
      for (size_t v = 0; v < cost->size(); ++v) (*cost)[v] += costs[t][v];
  }
  return total;
}

// The largest load over its arc's weight; NaN when some load is not a
// finite number at least 0 (std::max would pass over a NaN).
double Congestion(const std::vector<double> &load, const std::vector<double> &capacity) {
  double most = 0;
  for (size_t e = 0; e < load.size(); ++e) {
    const double c = load[e] / capacity[e];
    if (!(c >= 0) || !std::isfinite(c)) return std::numeric_limits<double>::quiet_NaN();
    most = std::max(most, c);
  }
  return most;
}

// The cut some gap of every order must have: the demand that crosses it
// over the largest load a unit of weight carries (at least), rounded up.
// crossing is a whole number below 2^66 or a quarter of one, congestion a
// double: their quotient in long double (64 bits of mantissa) is within a
// few units of 2^-64 of its value, and the margin of 2^-60 of it keeps a
// whole quotient from rounding up past itself.
int64_t CutOf(long double crossing, double congestion) {
  const long double value = crossing / static_cast<long double>(congestion);
  const long double rounded = std::ceil(value - value * 0x1p-60L);
  if (rounded <= 0) return 0;
  if (rounded >= static_cast<long double>(std::numeric_limits<int64_t>::max() / 2))
    return std::numeric_limits<int64_t>::max() / 2;
  return static_cast<int64_t>(rounded);
}

}  // namespace

// How far the largest load of a routing found here may lie below that of
// the routing it stands for, over it. Every number summed is at least 0,
// and a sum of n such numbers, each within a relative e of its value, is
// within e + (n - 1) u of its own (u = 2^-53, to first order; n u < 1/2
// gives the bound below with 1 / (1 - n u) for 1 + n u).
//
// The routing a first routing stands for sends from each source what
// reaches a vertex v on over v's arcs from the level above in the fractions
// f_p = sigma[p] / paths[v] as computed, each over their sum: conserved,
// every demand met. Their sum is within indeg(v) + 1 roundings of 1 (paths
// summed, then 1 / paths and the product each once), so each fraction is
// that far from what it stands for; a share, through * f_p, one more;
// delta[p], the shares p sends on summed, outdeg(p); through at p (its
// demand, then delta[p]) one. Along the levels from v back to the source
// these add up to at most the sum over vertices of indeg + outdeg + 3,
// 2m + 3k roundings, for one source's share of an arc's load; the k
// sources' shares summed (over threads too), k + threads more; the load
// over its weight, one. A tree of shortest paths (the rounds) sends all of
// through on one arc: at most k roundings in one subtree's sums, then the
// same. A round's mix (1 - g) x + g s of two routings stands for the same
// mix of theirs: three roundings a round. So the largest load computed is
// at least (1 - n u) times the one it stands for with
//   n = 2m + 6k + 3 rounds + 8
// (threads <= k, and some to spare), and the routing proves the bound of
// that load over 1 - n u. At k = 5 * 10^4 and m = 5 * 10^5, past what the
// first routing's work allows, that is 1.5 * 10^-10.
double LoadError(const PartGraph &g, int rounds) {
  const double n = 2.0 * static_cast<double>(g.edges()) + 6.0 * g.k + 3.0 * rounds + 8;
  return n * 0x1p-53;
}

int64_t FlowBoundOf(int32_t k, double congestion) {
  if (k < 2 || !(congestion > 0) || !std::isfinite(congestion)) return 0;
  const long double half = k / 2, other = k - k / 2;
  return CutOf(half * other, congestion);
}

int64_t WeightedFlowBoundOf(const std::vector<double> &weights, double congestion) {
  if (weights.size() < 2 || !(congestion > 0) || !std::isfinite(congestion)) return 0;
  long double total = 0, most = 0;
  for (double w : weights) total += w, most = std::max<long double>(most, w);
  // every order has a gap whose first set weighs within most / 2 of half
  // the total: its demand across is at least (total^2 - most^2) / 4
  return CutOf((total * total - most * most) / 4, congestion);
}

std::vector<double> InOutWeights(const PartGraph &g, double exponent) {
  std::vector<double> weights(static_cast<size_t>(std::max(g.k, 0)));
  for (int32_t v = 0; v < g.k; ++v) {
    const double in = g.in_start[v + 1] - g.in_start[v], out = g.out_start[v + 1] - g.out_start[v];
    weights[v] = std::min(std::max(1.0, std::round(std::pow(in * out, exponent))), 1e6);
  }
  return weights;
}

double FlowBoundWork(const PartGraph &g) {
  return static_cast<double>(g.k) * (static_cast<double>(g.k) + static_cast<double>(g.edges()));
}

namespace {

bool UsableWeights(const PartGraph &g, const std::vector<double> &weights) {
  if (weights.empty()) return true;
  if (weights.size() != static_cast<size_t>(g.k)) return false;
  int32_t demanding = 0;
  for (double w : weights) {
    if (!(w >= 0) || w != std::floor(w) || w > 1e6) return false;
    demanding += w > 0;
  }
  return demanding >= 2;
}

// The first routing and its rounds under limits.weights (usable ones).
// With `cost`, the routes' costs by vertex under the routing reached (left
// as it was when no round ran or when stopped).
FlowBoundResult Reroute(const PartGraph &g, const Arcs &arcs, const FlowBoundLimits &limits,
                        std::vector<double> *cost) {
  FlowBoundResult result;
  std::vector<double> capacity(g.out_weight.begin(), g.out_weight.end());
  const std::vector<double> &weights = limits.weights;
  // what a routing of that congestion proves, its rounding allowed for
  auto bound_of = [&](double congestion) {
    const double error = LoadError(g, result.rounds);
    if (!(error < 0.5)) return int64_t{0};
    congestion /= 1 - error;
    return std::min(weights.empty() ? FlowBoundOf(g.k, congestion)
                                    : WeightedFlowBoundOf(weights, congestion),
                    g.total_weight);
  };
  std::vector<double> x = Route(arcs, weights, nullptr, limits.threads, limits.stop);
  if (x.empty()) return result;
  double phi = Congestion(x, capacity);
  if (!(phi > 0)) return result;  // NaN included: no bound from this routing
  result.congestion = phi;
  result.bound = bound_of(phi);

  // Rerouting: lengths from the gradient of a smoothed largest load (the
  // arcs near the largest weigh most), every pair on its shortest path
  // under them, and the step towards that routing that lowers the largest
  // load most (the largest load of a mix is convex in its share).
  const size_t m = x.size();
  std::vector<double> length(m);
  double sharpness = 16;
  const double sharpest = weights.empty() ? 4096 : 64;
  int idle = 0;
  // the largest load after each round: rounds that lower it by less than
  // a fifth of a percent in twenty are not worth their time
  std::vector<double> history = {phi};
  for (int round = 0; limits.rounds < 0 || round < limits.rounds; ++round) {
    if (limits.stop && limits.stop->Stopped()) break;
    if (std::chrono::steady_clock::now() >= limits.until) break;
    for (size_t e = 0; e < m; ++e)
      length[e] = (std::exp(sharpness * (x[e] / capacity[e] / phi - 1)) + 1e-6) / capacity[e];
    const std::vector<double> s = Route(arcs, weights, &length, limits.threads, limits.stop);
    if (s.empty()) break;
    ++result.rounds;
    auto mixed = [&](double gamma) {
      double most = 0;
      for (size_t e = 0; e < m; ++e)
        most = std::max(most, ((1 - gamma) * x[e] + gamma * s[e]) / capacity[e]);
      return most;
    };
    double lo = 0, hi = 1;
    for (int step = 0; step < 40; ++step) {  // golden section on a convex function
      const double a = hi - (hi - lo) * 0.6180339887498949, b = lo + (hi - lo) * 0.6180339887498949;
      if (mixed(a) <= mixed(b)) hi = b;
      else lo = a;
    }
    const double gamma = (lo + hi) / 2, value = mixed(gamma);
    if (value < phi * (1 - 1e-9)) {
      for (size_t e = 0; e < m; ++e) x[e] = (1 - gamma) * x[e] + gamma * s[e];
      phi = Congestion(x, capacity);
      if (!(phi > 0)) {  // mixes of finite loads: not expected, and no bound
        result.congestion = 0;
        return result;
      }
      idle = 0;
    } else if (++idle >= 4) {
      break;  // neither sharper nor flatter lengths help any more
    }
    // Sharper lengths as the loads even out: the arcs within a few percent
    // of the largest are the ones to relieve. Under weighted demands no
    // sharper than 64 while the steps succeed: sharper ones see only the
    // few arcs at the largest load, and on the sparse directed parts that
    // those demands are for they move the routing by very little each
    // round (ten times the rounds for the same bound), where on meshes
    // they gain a few percent.
    sharpness = idle > 0 ? sharpness * 2 : std::min(sharpness * 1.2, sharpest);
    result.congestion = phi;
    result.bound = std::max(result.bound, bound_of(phi));
    history.push_back(phi);
    if (history.size() > 20 && history[history.size() - 21] - phi < 0.002 * phi) break;
  }
  // The costs under lengths of the routing reached at a mild sharpness, so
  // that arcs a little below the largest load count too.
  if (cost && result.rounds > 0) {
    for (size_t e = 0; e < m; ++e)
      length[e] = (std::exp(16 * (x[e] / capacity[e] / phi - 1)) + 1e-6) / capacity[e];
    Route(arcs, weights, &length, limits.threads, limits.stop, cost);
  }
  return result;
}

// Weights moved towards the vertices whose routes cost little: each times
// (the mean cost / its cost)^0.6, the mean by weight, then scaled to at
// most 10^5 and rounded (at least 1). The same weights where some cost is
// not a positive number.
std::vector<double> Reweighed(const std::vector<double> &weights, const std::vector<double> &cost) {
  double total = 0, spent = 0;
  for (size_t v = 0; v < weights.size(); ++v) {
    if (!(cost[v] > 0) || !std::isfinite(cost[v])) return weights;
    total += weights[v];
    spent += weights[v] * cost[v];
  }
  const double mean = spent / total;
  std::vector<double> moved(weights.size());
  double most = 0;
  for (size_t v = 0; v < weights.size(); ++v) {
    moved[v] = weights[v] * std::pow(mean / cost[v], 0.6);
    most = std::max(most, moved[v]);
  }
  if (!(most > 0) || !std::isfinite(most)) return weights;
  for (double &w : moved) w = std::min(std::max(1.0, std::round(w / most * 1e5)), 1e5);
  return moved;
}

constexpr int kPassRounds = 30;

}  // namespace

FlowBoundResult MulticommodityFlowBound(const PartGraph &g, const FlowBoundLimits &limits) {
  if (g.k < 2 || g.out_to.empty() || !UsableWeights(g, limits.weights)) return FlowBoundResult();
  return Reroute(g, MakeArcs(g), limits, nullptr);
}

FlowBoundResult TunedFlowBound(const PartGraph &g, const FlowBoundLimits &limits, int passes) {
  FlowBoundResult best;
  if (g.k < 2 || g.out_to.empty() || limits.weights.empty() || !UsableWeights(g, limits.weights))
    return best;
  const Arcs arcs = MakeArcs(g);
  FlowBoundLimits pass = limits;
  std::vector<double> cost;
  const int pass_rounds = limits.rounds < 0 ? kPassRounds : std::min(limits.rounds, kPassRounds);
  for (int i = 0; i <= passes; ++i) {
    const bool last = i == passes;
    pass.rounds = last || i == 0 ? limits.rounds : pass_rounds;
    if (std::chrono::steady_clock::now() >= limits.until) break;
    cost.clear();
    const FlowBoundResult r = Reroute(g, arcs, pass, last ? nullptr : &cost);
    if (r.congestion == 0) break;  // stopped in the first routing
    best.bound = std::max(best.bound, r.bound);
    best.congestion = r.congestion;
    best.rounds += r.rounds;
    if (!cost.empty()) pass.weights = Reweighed(pass.weights, cost);
    else if (!last) i = passes - 1;  // no round ran in time: the last routing next
  }
  return best;
}

}  // namespace detail
}  // namespace quorvel
