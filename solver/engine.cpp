// SPDX-License-Identifier: GPL-3.0-or-later
// The solve: the plan (the graph split into its strongly connected parts,
// each with its own edges), bounds for every part, the choice of an exact
// method for each part the bounds leave open and the threads and memory it
// gets, and the assembly of the parts' orders into one.
//
// Parts are placed in the order of their numbers, so that every edge
// between two parts points back and the width is the largest part's. Small
// parts are worked on side by side, a thread each; large ones one at a
// time on every thread. A width proved for one part is a lower bound for
// the whole graph, which spares every part whose order already meets it.
#include "quorvel/cutwidth_dp.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "checks.h"
#include "components.h"
#include "core_bound.h"
#include "cover_bound.h"
#include "engine.h"
#include "flow_bound.h"
#include "memory_budget.h"
#include "order_search.h"
#include "order_width.h"
#include "plain_width.h"
#include "search.h"
#include "spectral_bound.h"
#include "table.h"
#include "threads.h"
#include "tree.h"

namespace quorvel {
namespace detail {

std::atomic<FaultyBound> faulty_bound_for_tests{FaultyBound::kNone};

PartMethod ChooseMethod(const PartGraph &g, int64_t lower, int64_t upper, int threads,
                        int64_t memory) {
  // The table's time doubles with every vertex whatever the edges; the
  // search's grows with the density and the gap between the bounds. The
  // table is chosen where it fits and the part has 10 edges a vertex or
  // more, or at most 20 vertices (BENCHMARKS.md, "The search against the
  // table", has the measurements behind the numbers).
  (void)lower;
  (void)threads;
  const int32_t k = g.k;
  if (k > 36) return PartMethod::kSearch;
  const int bytes = TableElementBytes(upper + 1), element = bytes > 0 ? bytes : 4;
  const int64_t table = static_cast<int64_t>(element) << k;
  if (memory > 0 && table > memory) return PartMethod::kSearch;
  if (k <= 20) return PartMethod::kTable;  // milliseconds either way
  return g.edges() >= 10 * static_cast<int64_t>(k) ? PartMethod::kTable : PartMethod::kSearch;
}

}  // namespace detail

namespace {

using detail::PartGraph;
using Clock = std::chrono::steady_clock;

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

// Parts of this size or more get every thread, one after another; smaller
// ones are solved side by side, one thread each.
constexpr int kSharedPart = 22;
// The work (LeastCutsWork) the least cuts of a part with a small cover
// may take: about two seconds on one core.
constexpr double kCoverWork = 2e9;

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
    case Source::kSpectral: return "spectral";
    case Source::kCover: return "cover";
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
  detail::CheckGraph(n, edges);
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
    if (p.vertices <= detail::kTableLargest) p.table_bytes = int64_t{1} << p.vertices;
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
  int64_t plain = -1;          // the checking build: PlainWidth, once counted
};

// A worker that could not get memory leaves its part for later, when the
// part runs alone on the calling thread.
struct Deferred {};

class Solver {
 public:
  Solver(const GraphData &graph, const Options &options)
      : graph_(graph),
        options_(options),
        start_(Clock::now()),
        reporter_(options.progress, start_),
        // A thread beyond the calling one costs its stack and arena beside
        // the tables and memos, unless the caller asked for a number of
        // threads, which it gets (the memory is then split among them; a
        // thread the system cannot start is done without).
        budget_(options.memory, options.threads > 0 ? 0 : detail::ThreadBytes()) {
    cores_ = options.threads > 0 ? options.threads : AvailableCores();
    stop_.cancel = options.cancel;
    stop_.abort = reporter_.abort_flag();
    // a limit past any run's end (INFINITY included) is none
    if (options.time_limit > 0 && options.time_limit < 1e9)
      stop_.deadline = start_ + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(options.time_limit));
  }

  Result Run() {
    const size_t large = graph_.large.size();
    states_.resize(large);
    std::vector<int32_t> all(large);
    for (size_t i = 0; i < large; ++i) {
      all[i] = static_cast<int32_t>(i);
      states_[i].result.vertices = graph_.parts.size(graph_.large[i]);
      states_[i].result.edges = states_[i].result.width = graph_.weight[i];
    }
    // the first news, unless the first part's bounds give it
    if (reporter_.wanted() && large > 0 && states_[0].result.vertices < kSharedPart)
      reporter_.Report(Start(0, Method::kBounds));

    // Bounds for every part, side by side; then for any a worker left, and
    // on all threads for the parts whose first flow routing would take a
    // thread more than a hundredth of a second (their weighted rounds,
    // each a shortest-path tree a source, take a hundred times that).
    OnWorkers(all, 0, [&](int32_t i) {
      const double k = graph_.parts.size(graph_.large[i]);
      const double arcs = static_cast<double>(graph_.arc_start[i + 1] - graph_.arc_start[i]);
      if (cores_ < 2 || k < kSharedPart || k * (k + arcs) < 1e6) Bounds(i, 1);
    });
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
    Result result = Assemble();
    if (reporter_.wanted() && !states_.empty()) {
      // the last report: the graph's width and bound
      const int32_t last = static_cast<int32_t>(states_.size()) - 1;
      Progress p = Start(last, states_[last].result.method);
      p.best = result.width;
      p.lower_bound = result.lower_bound;
      p.fraction = result.proven ? 1 : -1;
      reporter_.Report(p);
      reporter_.Rethrow();
    }
    return result;
  }

 private:
  double Seconds(Clock::time_point since) const {
    return std::chrono::duration<double>(Clock::now() - since).count();
  }

  int64_t Lower() const {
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
    if (s.result.vertices > detail::kTableLargest) return 0;
    const int64_t table = int64_t{1} << s.result.vertices;
    return table <= budget_.bytes() ? table : 0;
  }

  // Runs work on the parts, side by side on as many threads as fit with
  // need bytes each. A part whose worker ran short of memory is left as it
  // was, for the caller to finish alone.
  template <typename Work>
  void OnWorkers(const std::vector<int32_t> &parts, int64_t need, Work work) {
    const int workers = budget_.Fit(std::min<int>(cores_, static_cast<int>(parts.size())), need);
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
    UsedThreads(detail::RunOnThreads(workers, [&](int) { run(); }));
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
    if (options_.choice == Choice::kAuto && SolveTree(i, s)) {
      s.result.seconds = Seconds(begin);
      s.bounded = true;
      return;
    }
    // News of the parts whose bounds take time: their start, then their
    // heuristic order before the flow bound
    const bool news = reporter_.wanted() && k >= kSharedPart;
    if (news) reporter_.Report(Start(i, Method::kBounds));
    int64_t cuts = detail::LowerBound(s.graph);
    // Where the table costs less than the local search would, one greedy
    // pass: a graph of 10^5 small parts must not spend milliseconds on each.
    const double budget = k < kSharedPart ? 0 : detail::HeuristicBudget(s.graph);
    s.order = detail::HeuristicOrder(s.graph, stop_, budget, cuts);
    s.result.upper_bound = s.result.width = detail::PartOrderWidth(s.graph, s.order);
    // The least cuts of every size, exactly, where a few vertices cover
    // every arc, at most a third of the part (so that the 2^|C| steps of
    // the walk are few beside the 2^k sets of the table, and beside the
    // search's work on the many vertices outside the cover: on a 15 x 3
    // mesh or a random part of 28 vertices, the search or the table
    // settles the part in less time than the walk takes), and the walk
    // costs a second or so
    if (cuts < s.result.width && k >= kSharedPart)
      cuts = std::max(cuts, detail::CoverBound(s.graph, k / 3, threads, kCoverWork, &stop_));
    // Where they leave a gap and the cover is small enough for the
    // programme over its subsets (17 bytes a subset, a quarter of the
    // memory at most), the part's width and an order of it
    const bool by_cover = cuts < s.result.width && k >= kSharedPart && CoverWidth(i, s, cuts);
    int64_t lower = Admit(i, cuts, "the cuts' bound", s.result.width, "the heuristic's order");
    if (detail::kChecks && k <= detail::kPlainLargest) {
      s.plain = detail::PlainWidth(s.graph);
      Admit(i, cuts, "the cuts' bound", s.plain, "the plain subset programme's order");
    }
    // The bounds of the part's dense cores, before the flow's (whose
    // choices they then inform): a clique inside a sparse part is bounded
    // by its own cuts, which the part's leaves and communities do not
    // reach.
    const detail::CoreBoundResult cores = CoreBound(s, lower, threads);
    int64_t core =
        Admit(i, cores.bound, "the cores' bound", s.result.width, "the heuristic's order");
    if (news) {
      Progress p = Start(i, Method::kBounds);
      p.lower_bound = std::max({p.lower_bound, lower, core});
      reporter_.Report(p);
    }
    // Beside the flow bound of a part that has the threads to itself, under
    // a time limit of 8 s or more (where the bound's rounds are worth a
    // second or more), the order search (as beside the proof, see Exact):
    // the rounds are budgeted by their work, and on a loaded machine they
    // may take all of the time. (Under shorter limits the wait for its
    // threads to end, at nice 10 on a loaded machine, would cost more.)
    std::unique_ptr<detail::OrderBoard> board;
    std::unique_ptr<detail::OrderImprover> improver;
    if ((threads > 1 || graph_.large.size() == 1) && k >= kSharedPart &&
        std::max(lower, core) < s.result.width &&
        stop_.deadline != Clock::time_point::max() && options_.time_limit >= 8) {
      board = std::make_unique<detail::OrderBoard>(s.order, s.result.width);
      detail::ImproverSettings settings;
      settings.threads = std::max(1, threads / 4);
      settings.stop = &stop_;
      settings.target = std::max(lower, core);
      settings.yield = detail::ImproverSettings::Yield::kNice;
      // its first thread the multilevel course (the proof's the other)
      settings.first_course = 1;
      improver = std::make_unique<detail::OrderImprover>(s.graph, *board, settings);
    }
    int64_t flow = Admit(i, FlowBound(s, std::max(lower, core), threads), "the flow bound",
                         s.result.width, "the heuristic's order");
    s.result.width_by = by_cover ? Source::kCover : Source::kHeuristic;
    if (improver) {
      improver.reset();
      auto [width, order] = board->Best();
      if (width < s.result.width) {
        s.result.width = width;
        s.order = std::move(order);
        s.result.width_by = Source::kOrderSearch;
        lower = Admit(i, lower, "the cuts' bound", width, "the order search's order");
        flow = Admit(i, flow, "the flow bound", width, "the order search's order");
        core = Admit(i, core, "the cores' bound", width, "the order search's order");
      }
    }
    const int64_t spectral =
        Admit(i, SpectralBound(s, std::max({lower, flow, core})), "the spectral bound", s.result.width,
              improver && s.result.width_by == Source::kOrderSearch ? "the order search's order"
                                                                    : "the heuristic's order");
    s.result.lower_bound = std::max({lower, flow, spectral, core});
    s.result.lower_bound_by = spectral > std::max({lower, flow, core}) ? Source::kSpectral
                              : core > std::max(lower, flow)
                                  ? (cores.by_flow ? Source::kFlow : Source::kCuts)
                              : flow > lower ? Source::kFlow
                              : by_cover     ? Source::kCover
                                             : Source::kCuts;
    s.result.method = Method::kBounds;
    s.result.proven = s.result.lower_bound == s.result.width;
    // A forced method runs on every part, so that it can be measured.
    s.settled = s.result.proven && options_.choice == Choice::kAuto;
    s.result.seconds = Seconds(begin);
    s.bounded = true;
  }

  // The programme over the subsets of a small cover (cover_bound.h) on
  // part i: true, with its width in `cuts` and its order the part's, where
  // it ran to the end; its order is counted again, and one that does not
  // have the width claimed is a fault, never a proof.
  bool CoverWidth(int32_t i, PartState &s, int64_t &cuts) const {
    const int32_t k = s.graph.k;
    int32_t largest = std::min(k / 3, detail::kCoverWidthLargest);
    while (largest > 0 && (int64_t{17} << largest) > budget_.bytes() / 4) --largest;
    const std::vector<int32_t> cover = detail::SmallCover(s.graph, largest);
    if (cover.empty()) return false;
    detail::CoverWidthResult r = detail::CoverWidth(s.graph, cover, &stop_);
    if (!r.done) return false;
    const int64_t width = detail::PartOrderWidth(s.graph, r.order);
    if (width != r.width || width > s.result.width) {
      if (detail::kChecks) {
        const std::string what = "the cover's programme gave " + std::to_string(r.width) +
                                 " with an order of width " + std::to_string(width) + " (part " +
                                 std::to_string(i + 1) + ", heuristic " +
                                 std::to_string(s.result.width) + ")";
        detail::CheckFailed(__FILE__, __LINE__, "cover width", what.c_str());
      }
      return false;
    }
    cuts = width;
    s.result.width = width;
    s.order = std::move(r.order);
    return true;
  }

  // A bound proved for part i against the width of an order found for it:
  // a bound above that width is a fault of the method that gave it, never
  // a proof, and is dropped (0: no bound). The checking build stops there
  // with a message that names the bound and the order.
  int64_t Admit(int32_t i, int64_t bound, const char *bound_name, int64_t width,
                const char *order_name) const {
    if (bound <= width) return bound;
    if (detail::kChecks) {
      const std::string what = std::string(bound_name) + " " + std::to_string(bound) +
                               " lies above the width " + std::to_string(width) + " of " +
                               order_name + " (part " + std::to_string(i + 1) + ", " +
                               std::to_string(states_[i].result.vertices) + " vertices)";
      detail::CheckFailed(__FILE__, __LINE__, "bound <= width", what.c_str());
    }
    return 0;
  }

  // The multicommodity-flow bounds of a part that the table will not
  // settle in milliseconds and whose other bounds leave a gap, where a
  // first routing costs no more than a second or two on the threads (and
  // a twentieth of the time limit): uniform demands; then, where that
  // leaves the width more than a tenth above the bound (twice, before,
  // which left most sparse matrices to the uniform demands that their
  // low-degree vertices hold down, and let a slower heuristic order on a
  // loaded machine decide for the weighted ones more often), demands
  // weighted by the
  // vertices' in-arcs times out-arcs to the power 0.8 and tuned from there
  // (four passes), whose rounds go on improving for long on sparse
  // directed parts. The rounds are budgeted by their work in arc visits,
  // not by the clock, so that the same part, options and threads give the
  // same bound however loaded the machine (unless the rounds have not ended
  // at half the time limit, where they stop): rounds of about two
  // seconds' work in all for the uniform demands (an eighth of the time
  // limit where that is less) and a second's for the weighted ones (a
  // sixth of the limit, 20 s at most, where there is one); both stop
  // sooner where their rounds stall.
  int64_t FlowBound(const PartState &s, int64_t lower, int threads) const {
    const PartGraph &g = s.graph;
    if (g.k < kSharedPart || lower >= s.result.width) return 0;
    const double work = detail::FlowBoundWork(g), per_second = 1e8 * threads;
    const bool limited = stop_.deadline != Clock::time_point::max();
    const double limit = limited ? options_.time_limit : 0;
    double seconds = 2, weighted_seconds = 1;
    if (limited) {
      seconds = std::min(limit / 8, 2.0);
      weighted_seconds = std::min(limit / 6, 20.0);
    }
    if (work > 2 * per_second || (limited && work / per_second > limit / 20))
      return SampledFlowBound(g, threads, limited ? std::min(2.0, limit / 20) : 2, seconds);
    int64_t bound = FlowRun(g, threads, FlowRounds(g, threads, seconds), {});
    if (10 * s.result.width <= 11 * std::max(bound, lower) || stop_.Stopped()) return bound;
    // The tuned passes, on the part without its hanging trees (its 2-core,
    // strongly connected as the part is: a vertex of one neighbour lies on
    // no path between two others), whose bound holds for the part: every
    // demand to a leaf crosses its one arc, which the weights do not tune
    // away (the word ladder's part: 91 with its trees, about 190 without,
    // at 60 s). Two routings of these rounds, three of 30 at most.
    const PartGraph trimmed = detail::TwoCore(g);
    const PartGraph &h = trimmed.k >= kSharedPart ? trimmed : g;
    const int rounds = std::max(1, FlowRounds(h, threads, weighted_seconds) / 2);
    return std::max(bound, FlowRun(h, threads, rounds, detail::InOutWeights(h, 0.8), 4));
  }

  // Where the first routing of every vertex's demands would cost more than
  // first_seconds, the demands of a sample of sources alone, as many as
  // fit in them (any demands prove a bound): each source of the sample
  // weighs 1 and the others 0, drawn at random but the same for the same
  // part, and its rounds get `seconds` of work. None where fewer than
  // two sources fit.
  int64_t SampledFlowBound(const PartGraph &g, int threads, double first_seconds,
                           double seconds) const {
    const double per_source = static_cast<double>(g.k) + static_cast<double>(g.edges());
    const double sources = std::floor(first_seconds * 1e8 * threads / per_source);
    if (sources < 2) return 0;
    const int32_t r = static_cast<int32_t>(std::min<double>(sources, g.k / 2));
    std::vector<int32_t> all(g.k);
    for (int32_t v = 0; v < g.k; ++v) all[v] = v;
    std::mt19937_64 random(0x5a3b1e + static_cast<uint64_t>(g.k));
    std::vector<double> weights(g.k, 0.0);
    for (int32_t i = 0; i < r; ++i) {  // the first r of a random shuffle
      std::swap(all[i], all[i + static_cast<int32_t>(random() % static_cast<uint64_t>(g.k - i))]);
      weights[all[i]] = 1;
    }
    const double part = static_cast<double>(r) / g.k;
    const int rounds = static_cast<int>(FlowRounds(g, threads, seconds / part));
    return FlowRun(g, threads, rounds, std::move(weights));
  }

  // The bounds of the dense cores of a part whose cuts leave a gap, their
  // flows within a quarter of the work of the uniform flow's rounds
  // (FlowBound's seconds, counted, not timed): the cores' cuts are what
  // finds a clique; their flows gain a little where the part's tree-like
  // fringe holds its own flow down (685_bus 8 -> 11), and mostly stay
  // below the part's.
  detail::CoreBoundResult CoreBound(const PartState &s, int64_t lower, int threads) const {
    if (s.graph.k < kSharedPart || lower >= s.result.width || stop_.Stopped()) return {};
    const bool limited = stop_.deadline != Clock::time_point::max();
    detail::CoreLimits limits;
    limits.threads = threads;
    limits.stop = &stop_;
    limits.work = (limited ? std::min(options_.time_limit / 8, 2.0) : 2.0) * 3e8 * threads / 4;
    try {
      return detail::CoreBound(s.graph, limits);
    } catch (const std::bad_alloc &) {
      return {};
    }
  }

  // The spectral bound of a part whose other bounds leave the width more
  // than twice above them, within a factorization of 2^22 entries a core
  // (about 50 MB).
  int64_t SpectralBound(const PartState &s, int64_t bound) const {
    if (s.graph.k < kSharedPart || 2 * bound >= s.result.width || stop_.Stopped()) return 0;
    detail::SpectralLimits limits;
    limits.entries = int64_t{1} << 22;
    limits.stop = &stop_;
    try {
      return detail::SpectralBound(s.graph, limits);
    } catch (const std::bad_alloc &) {
      return 0;
    }
  }

  // The rerouting rounds that seconds of work allow on the threads a
  // routing takes (one for each 10^5 arc visits of the first routing, see
  // flow_bound.cpp): each round is a shortest-path tree a source, every
  // arc relaxed once and the heap's k pushes and pops at log2 k each, k (m
  // + 2 k log2 k) steps at about 3 10^8 a thread a second (measured within
  // a third on meshes, sparse and dense Harwell-Boeing matrices; counting
  // the heap's log on every arc, as before, gave the dense ones a sixth of
  // their rounds). 1,000 at the most.
  static int FlowRounds(const PartGraph &g, int threads, double seconds) {
    const double work = detail::FlowBoundWork(g);
    const double used = std::max(1.0, std::min({double(threads), double(g.k), work / 1e5}));
    const double k = g.k, heap = 2 * k * std::log2(std::max(2.0, k));
    const double visits = k * (static_cast<double>(g.edges()) + heap);
    return static_cast<int>(std::min(1000.0, std::floor(seconds * 3e8 * used / visits)));
  }

  // With weights and passes, the weights tuned to the part from those.
  int64_t FlowRun(const PartGraph &g, int threads, int rounds, std::vector<double> weights,
                  int passes = 0) const {
    detail::FlowBoundLimits limits;
    limits.threads = threads;
    limits.rounds = rounds;
    limits.stop = &stop_;
    limits.weights = std::move(weights);
    // a machine too loaded for the rounds' work to end by half the time
    // limit still leaves the other half to the rest of the solve
    if (stop_.deadline != Clock::time_point::max())
      limits.until = start_ + (stop_.deadline - start_) / 2;
    // A bound the part can do without: memory it cannot get (for its
    // routers on the threads) leaves the part's other bounds.
    try {
      const int64_t bound = passes > 0 ? detail::TunedFlowBound(g, limits, passes).bound
                                       : detail::MulticommodityFlowBound(g, limits).bound;
      const bool faulty = detail::faulty_bound_for_tests.load() == detail::FaultyBound::kFlow;
      return bound > 0 && faulty ? bound + detail::kFaultyExcess : bound;
    } catch (const std::bad_alloc &) {
      return 0;
    }
  }

  // A tree with every edge both ways at one weight w: w times the tree's
  // cutwidth, proved by the tree's own method whatever its size.
  bool SolveTree(int32_t i, PartState &s) {
    const int64_t weight = detail::TwoWayTreeWeight(s.graph);
    if (weight == 0) return false;
    detail::TreeResult tree = detail::TreeLayout(s.graph.k, detail::TreeEdges(s.graph));
    const int64_t width = detail::PartOrderWidth(s.graph, tree.order);
    // The order's width is what it is; the method's claim that nothing is
    // lower holds only when the two agree, and when no order that one
    // greedy pass finds is better.
    if (width != weight * tree.width) return false;
    const int64_t greedy = detail::PartOrderWidth(s.graph, detail::HeuristicOrder(s.graph, stop_, 0));
    if (Admit(i, width, "the tree method's width", greedy, "the greedy order") == 0) return false;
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
    p.lower_bound = std::max(states_[i].result.lower_bound, Lower());
    return p;
  }

  // The table for part i within budget bytes: false when it could not run.
  bool Table(int32_t i, int threads, int64_t budget, bool worker) {
    PartState &s = states_[i];
    s.tried_table = true;
    const int64_t upper = s.result.width;
    const int bytes = detail::TableElementBytes(upper + 1);
    if (!detail::TablePossible(s.graph) || bytes == 0) return false;
    // at the default memory, the machine asked again: other solves may
    // have taken what the budget counted on
    const int64_t table_bytes = int64_t{bytes} << s.graph.k;
    if (table_bytes > budget || (budget_.watch() && !budget_.watch()->Allows(table_bytes))) {
      s.short_of_memory = true;
      if (worker) throw Deferred();
      return false;
    }
    s.result.method = Method::kTable;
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
    const detail::TableOutcome outcome =
        detail::SolveByTable(s.graph, upper, threads, stop_, tick, width, order);
    UsedThreads(threads);
    if (outcome == detail::TableOutcome::kStopped) return true;
    if (outcome == detail::TableOutcome::kSolved &&
        detail::faulty_bound_for_tests.load() == detail::FaultyBound::kTable)
      width += detail::kFaultyExcess, order.clear();
    if (outcome == detail::TableOutcome::kNoMemory) {
      s.short_of_memory = true;
      if (worker) throw Deferred();
      return false;
    }
    // the table's width is proved: never above the order it was given
    if (Admit(i, width, "the table's width", upper, "the best order found") == 0) return false;
    if (!order.empty()) {
      QUORVEL_CHECK(detail::PartOrderWidth(s.graph, order) == width,
                    "the table's order has another width than its own");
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
    limits.watch = budget_.watch();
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
    detail::SearchResult r;
    try {
      r = detail::SearchPart(s.graph, lower, s.result.width, s.order, limits);
      if (detail::faulty_bound_for_tests.load() == detail::FaultyBound::kSearch)
        r.lower_bound += detail::kFaultyExcess, r.proven = false;
    } catch (const std::bad_alloc &) {
      // Not even the search's first memo: given up for memory, the part's
      // order and bounds as they were.
      r.width = s.result.width;
      r.lower_bound = lower;
      r.gave_up = true;
    }
    UsedThreads(r.threads);
    // What the search proved for the part itself (above what it was given)
    // never lies above an order's width: if it does, it is dropped.
    const int64_t best = std::min(r.width, s.result.width);
    if (r.lower_bound > lower &&
        Admit(i, r.lower_bound, "the search's bound", best, "the best order found") == 0)
      r.lower_bound = lower;
    if (r.proven && r.width > lower &&
        Admit(i, r.width, "the search's proved width", best, "the best order found") == 0)
      r.proven = false;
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
    const int64_t before = s.result.lower_bound;  // the bounds' own, for a fault found below
    const Source before_by = s.result.lower_bound_by;
    if (options_.choice == Choice::kAuto && s.result.width <= Lower()) {
      s.settled = s.result.proven = true;
      return;
    }
    // Alone, the part may take all the memory but for its threads'.
    const int64_t budget = worker ? budget_.bytes() / std::max(1, budget_.Fit(cores_, Need(s)))
                                  : budget_.bytes();
    if (!worker) threads = budget_.FitAlone(threads, Need(s));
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
      // Not before a second (a twentieth of a time limit, if less): most
      // proofs end sooner, and threads beside them would only slow them.
      double delay = 1.0;
      if (stop_.deadline != Clock::time_point::max())
        delay = std::min(delay, std::chrono::duration<double>(stop_.deadline - Clock::now()).count() / 20);
      settings.start_at = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, delay)));
      // Without a time limit the answer is the proof, and the order search
      // has only the cycles the proof leaves idle: even at nice 10 its
      // threads slow a proof on every core (BENCHMARKS.md, "Against the goals").
      settings.yield = detail::ImproverSettings::Yield::kIdle;
      if (stop_.deadline != Clock::time_point::max()) {
        settings.yield = detail::ImproverSettings::Yield::kNice;
        // A proof that has not ended after a tenth of the time left (two
        // seconds at least, half at most) may not end at all: from then
        // on a quarter more threads search orders at the proof's priority,
        // which slows the proof by a quarter at the most (none below four
        // threads). On a loaded machine the first threads, at nice 10,
        // get next to nothing: these are the order search's share.
        const double left = std::chrono::duration<double>(stop_.deadline - Clock::now()).count();
        settings.widen_at = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(
                                                   std::min(std::max(2.0, left / 10), left / 2)));
        settings.widen_threads = threads / 4;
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
      // an order below the part's proved bound: that bound was a fault
      if (Admit(i, s.result.lower_bound, "the part's proved bound", width, "the order search's order") ==
              0 &&
          s.result.lower_bound > 0) {
        s.result.lower_bound = before;
        s.result.lower_bound_by = before_by;
        s.result.proven = false;
        std::lock_guard<std::mutex> lock(mutex_);
        lower_ = 0;  // alone on the calling thread: no worker raises it now
        for (const PartState &other : states_) lower_ = std::max(lower_, other.result.lower_bound);
      }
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

  // The checking build: part i's order counted again from the plan's own
  // arcs, whatever method found it, and its bounds in order.
  void CheckPart(int32_t i) const {
    const PartState &s = states_[i];
    const int32_t k = graph_.parts.size(graph_.large[i]);
    QUORVEL_CHECK(static_cast<int32_t>(s.order.size()) == k, "a part's order is not whole");
    const std::vector<int32_t> position = detail::Positions(k, s.order, "a part's order");
    const std::vector<int64_t> cut = detail::PrefixCuts(k, position, [&](auto arc) {
      for (size_t a = graph_.arc_start[i]; a < graph_.arc_start[i + 1]; ++a)
        arc(graph_.arcs[a].from, graph_.arcs[a].to, graph_.arcs[a].weight);
    });
    QUORVEL_CHECK(*std::max_element(cut.begin(), cut.end()) == s.result.width,
                  "a part's order has another width than the one it is given");
    Admit(i, s.result.lower_bound, "the part's bound", s.result.width, "the part's order");
    // a part small enough for the plain subset programme: its bound and
    // its width against that programme's, and a proof only of that width
    if (k <= detail::kPlainLargest) {
      int64_t plain = s.plain;
      if (plain < 0) {
        std::vector<detail::PartArc> arcs(graph_.arcs.begin() + graph_.arc_start[i],
                                          graph_.arcs.begin() + graph_.arc_start[i + 1]);
        plain = detail::PlainWidth(detail::MakePartGraph(k, std::move(arcs)));
      }
      Admit(i, s.result.lower_bound, "the part's bound", plain, "the plain subset programme's order");
      QUORVEL_CHECK(s.result.width >= plain, "a part's order below the part's width");
      QUORVEL_CHECK(s.result.lower_bound < s.result.width || s.result.width == plain,
                    "a part proved at a width the plain subset programme does not reach");
    }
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
      if (detail::kChecks) CheckPart(large_of[c]);
    }

    for (PartState &s : states_) {
      // optimal only where the part's own bound meets its width; a part
      // within the graph's proved bound needs no more either
      s.result.optimal = s.result.lower_bound == s.result.width;
      s.result.settled = s.result.proven = s.result.optimal || s.result.width <= lower_;
      r.proven = r.proven && s.result.settled;

      r.parts.push_back(s.result);
    }
    r.lower_bound = r.proven ? r.width : lower_;
    QUORVEL_CHECK(r.lower_bound <= r.width, "the graph's bound above the width of its order");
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
  detail::SolveMemory budget_;
  std::vector<PartState> states_;
  bool last_ = false;                    // that part is the last one to prove
  mutable std::mutex mutex_;  // guards lower_ and threads_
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

}  // namespace quorvel
