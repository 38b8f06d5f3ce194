// SPDX-License-Identifier: GPL-3.0-or-later
// The solve on its own thread, watched from the calling Python thread.
#include "solve.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

using namespace quorvel;

namespace py = pybind11;

namespace quorvel_python {
namespace {

using Clock = std::chrono::steady_clock;

// How often the waiting thread looks at Python's signals: Ctrl-C stops the
// solve within about this, plus the time the library takes to notice.
constexpr std::chrono::milliseconds kTick(20);

// What the solving thread and the waiting one share.
struct Watch {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;                  // the library has returned
  std::deque<quorvel::Progress> news;  // not yet handed to Python
  std::atomic<bool> cancel{false};
  quorvel::Result result;
  std::exception_ptr failure;  // what the library threw

  // From the library's threads, one at a time. Only the newest word of a
  // part's method is kept while Python has not taken it, so the queue
  // stays short however often the library reports.
  void Report(const quorvel::Progress &p) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!news.empty() && news.back().part == p.part &&
        news.back().method == p.method)
      news.back() = p;
    else
      news.push_back(p);
    changed.notify_one();
  }
};

// The solves running, for the interpreter's exit. Never destroyed: the
// exit's own destructors run while daemon threads may still look here.
struct Running {
  std::mutex mutex;
  std::condition_variable left;
  std::set<Watch *> watches;
};
Running &running() {
  static Running *r = new Running();
  return *r;
}

// A solve's place among the running ones, for as long as its thread runs.
class Registration {
 public:
  explicit Registration(Watch &watch) : watch_(watch) {
    std::lock_guard<std::mutex> lock(running().mutex);
    running().watches.insert(&watch_);
  }
  ~Registration() {
    std::lock_guard<std::mutex> lock(running().mutex);
    running().watches.erase(&watch_);
    running().left.notify_all();
  }
  Registration(const Registration &) = delete;
  Registration &operator=(const Registration &) = delete;

 private:
  Watch &watch_;
};

// Joins the solving thread on every way out, stopping it first when the
// way out is an exception.
class Joiner {
 public:
  Joiner(std::thread &thread, Watch &watch) : thread_(thread), watch_(watch) {}
  ~Joiner() {
    if (!thread_.joinable()) return;
    watch_.cancel.store(true);
    thread_.join();
  }
  Joiner(const Joiner &) = delete;
  Joiner &operator=(const Joiner &) = delete;

 private:
  std::thread &thread_;
  Watch &watch_;
};

// Python is being finalized: a thread other than the finalizing one that
// takes the GIL back is ended there by the interpreter (by pthread_exit,
// which no C++ frame may be left by safely). Readable without the GIL.
bool Finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

// A daemon thread's solve at the interpreter's exit: stopped, its thread
// joined, and this thread parked for good, never to take the GIL again
// (the process ends around it).
[[noreturn]] void Park(std::thread &solver, Watch &watch, std::optional<Registration> &registered) {
  watch.cancel.store(true);
  if (solver.joinable()) solver.join();
  registered.reset();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

void StopSolvesAtExit() {
  Running &r = running();
  std::unique_lock<std::mutex> lock(r.mutex);
  for (Watch *watch : r.watches) watch->cancel.store(true);
  r.left.wait_for(lock, std::chrono::seconds(5), [&] { return r.watches.empty(); });
}

Answer Solve(int32_t n, const std::vector<quorvel::Edge> &edges,
             quorvel::Options options, const py::object &progress, double interval) {
  const auto start = Clock::now();
  // refusals of the graph reach Python here, before any thread starts
  const quorvel::Plan plan = quorvel::PlanCutwidth(n, edges);

  Watch watch;
  options.cancel = &watch.cancel;
  if (!progress.is_none())
    options.progress = [&watch](const quorvel::Progress &p) { watch.Report(p); };
  else
    options.progress = nullptr;
  const auto every = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(interval));

  std::optional<py::error_already_set> raised;
  {
    std::optional<Registration> registered(std::in_place, watch);
    std::thread solver([&watch, &plan, &options] {
      quorvel::Result result;
      std::exception_ptr failure;
      try {
        result = quorvel::SolvePlan(plan, options);
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(watch.mutex);
      watch.result = std::move(result);
      watch.failure = failure;
      watch.done = true;
      watch.changed.notify_one();
    });
    Joiner joiner(solver, watch);
    // the last news handed over, when it came and when it was last handed
    std::optional<quorvel::Progress> last;
    Clock::time_point came{}, handed{};
    for (bool done = false; !done;) {
      std::deque<quorvel::Progress> news;
      {
        // The GIL is let go and taken back here, not by a guard's
        // destructor: a thread that the interpreter's exit ends as it takes
        // the GIL back must not be in one.
        PyThreadState *state = PyEval_SaveThread();
        {
          std::unique_lock<std::mutex> lock(watch.mutex);
          watch.changed.wait_for(lock, kTick,
                                 [&] { return watch.done || !watch.news.empty(); });
          news.swap(watch.news);
          done = watch.done;
        }
        if (Finalizing()) Park(solver, watch, registered);
        PyEval_RestoreThread(state);
      }
      // Once Python has raised, the solve is stopping: nothing more is
      // handed over, and a second Ctrl-C waits for Python's own loop.
      if (raised) continue;
      try {
        const auto now = Clock::now();
        if (!news.empty()) {
          for (const quorvel::Progress &p : news) progress(p);
          last = news.back();
          came = handed = now;
        } else if (last && !done && now - handed >= every) {
          quorvel::Progress p = *last;
          p.seconds += std::chrono::duration<double>(now - came).count();
          handed = now;
          progress(p);
        }
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      } catch (py::error_already_set &error) {
        raised.emplace(std::move(error));
        watch.cancel.store(true);
      }
    }
    solver.join();
  }

  if (watch.failure) std::rethrow_exception(watch.failure);
  Answer solution = AnswerOf(
      watch.result,
      std::chrono::duration<double>(Clock::now() - start).count());
  if (raised) {
    // best effort: an exception object that takes no attributes still
    // reaches the caller, without the answer
    try {
      raised->value().attr("result") = py::cast(std::move(solution));
    } catch (py::error_already_set &) {
    }
    throw std::move(*raised);
  }
  return solution;
}

}  // namespace quorvel_python
