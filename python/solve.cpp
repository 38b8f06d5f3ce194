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
#include <thread>
#include <utility>

using namespace quorvel;

namespace py = pybind11;

namespace quorvel_python {
namespace {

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

}  // namespace

Answer Solve(int32_t n, const std::vector<quorvel::Edge> &edges,
               quorvel::Options options, const py::object &progress) {
  const auto start = std::chrono::steady_clock::now();
  // refusals of the graph reach Python here, before any thread starts
  const quorvel::Plan plan = quorvel::PlanCutwidth(n, edges);

  Watch watch;
  options.cancel = &watch.cancel;
  if (!progress.is_none())
    options.progress = [&watch](const quorvel::Progress &p) { watch.Report(p); };
  else
    options.progress = nullptr;

  std::optional<py::error_already_set> raised;
  {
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
    for (bool done = false; !done;) {
      std::deque<quorvel::Progress> news;
      {
        py::gil_scoped_release release;
        std::unique_lock<std::mutex> lock(watch.mutex);
        watch.changed.wait_for(lock, kTick,
                               [&] { return watch.done || !watch.news.empty(); });
        news.swap(watch.news);
        done = watch.done;
      }
      // Once Python has raised, the solve is stopping: nothing more is
      // handed over, and a second Ctrl-C waits for Python's own loop.
      if (raised) continue;
      try {
        for (const quorvel::Progress &p : news) progress(p);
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
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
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
