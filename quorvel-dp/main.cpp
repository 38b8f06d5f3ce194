// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-dp: the smallest directed cutwidth of a graph, exactly, by
// dynamic programming and search over the vertex sets of each strongly
// connected part, for graphs as users have them (Quorvel's format, edge
// lists, DOT), with Quorvel's report, an order of names or JSON.
//
// Its own lines about the work (the format read, the parts, the time)
// stand where Quorvel prints the model's size and GLPK's messages. A long
// solve shows its progress on standard error when that is a terminal.
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <string>

#include "quorvel/cutwidth_dp.h"
#include "quorvel/graph_files.h"
#include "options.h"
#include "output.h"
#include "quorvel_shared.h"

using namespace quorvel;

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "unknown"
#endif

namespace {

// Set by SIGINT, SIGTERM and SIGHUP (a closed terminal or ssh session),
// read by the solve, which stops soon after and returns the best order
// found. A second signal ends the process as usual.
std::atomic<bool> interrupted{false};

extern "C" void Interrupt(int) { interrupted.store(true); }

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = Interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

// The time limit counts from the start, reading included: a read that
// outlasts it ends the run with this line (made before the alarm is set,
// written by the handler without allocating) and status 1.
std::string read_timeout_line;

extern "C" void ReadTimedOut(int) {
  const ssize_t written =
      write(STDERR_FILENO, read_timeout_line.data(), read_timeout_line.size());
  (void)written;
  _exit(1);
}

void SetReadAlarm(double seconds, const std::string &path) {
  read_timeout_line = std::string(program_name) + ": " + path +
                      ": the time limit of " + Format("%g", seconds) +
                      " s ran out while reading the graph\n";
  struct sigaction action {};
  action.sa_handler = ReadTimedOut;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(seconds);
  timer.it_value.tv_usec =
      static_cast<suseconds_t>((seconds - static_cast<double>(timer.it_value.tv_sec)) * 1e6);
  if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) timer.it_value.tv_usec = 1;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

// A signal while the graph is read ends the run with this line and status
// 1: the solve, which answers a signal with its best order, has not
// started. Made before the handler is set; written without allocating.
std::string read_interrupt_line = "Quorvel-dp: interrupted before the graph was read\n";

extern "C" void ReadInterrupted(int) {
  const ssize_t written =
      write(STDERR_FILENO, read_interrupt_line.data(), read_interrupt_line.size());
  (void)written;
  _exit(1);
}

void EndOnSignalWhileReading() {
  struct sigaction action {};
  action.sa_handler = ReadInterrupted;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

// The crossing lines past which the report is announced on standard
// error: QUORVEL_DP_CROSSINGS_WARNING, else ten million (some 500 MiB).
int64_t CrossingWarningLines() {
  const char *given = std::getenv("QUORVEL_DP_CROSSINGS_WARNING");
  if (given && *given) {
    char *end = nullptr;
    const long long lines = std::strtoll(given, &end, 10);
    if (*end == '\0' && lines >= 0) return lines;
  }
  return 10'000'000;
}

void ClearReadAlarm() {
  itimerval timer{};
  setitimer(ITIMER_REAL, &timer, nullptr);
  signal(SIGALRM, SIG_DFL);
}

// One line on the terminal, rewritten in place: the part being solved, its
// method and how far it is (the table's share done, the best width and the
// proved lower bound, the width the search tries where that is not one
// below the best), and the seconds since the start.
// Nothing during the first second, so quick solves leave no trace; after
// it a thread of its own redraws the line at least once a second, with
// what the solver said last, however long the solver stays silent.
class ProgressLine {
 public:
  explicit ProgressLine(std::chrono::steady_clock::time_point began) : began_(began) {}
  ~ProgressLine() { Erase(); }

  // Without a thread (none to be had, or no memory for one) the line is
  // drawn only when the solver has news.
  void Start() {
    try {
      ticker_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
          Draw();
          wake_.wait_for(lock, std::chrono::milliseconds(250));
        }
      });
    } catch (const std::exception &) {
    }
  }
  // The solver's news, from any of its threads (one call at a time).
  void Show(const quorvel::Progress &p) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = p;
    known_ = true;
    Draw();
  }
  // Stops the redrawing and erases the line.
  void Erase() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
    if (showing_) std::fprintf(stderr, "\r%-78s\r", "");
    showing_ = false;
  }

 private:
  // With mutex_ held.
  void Draw() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    if (seconds < 1 || seconds - shown_ < 0.2) return;
    shown_ = seconds;
    showing_ = true;
    std::string where = "solving";
    if (known_) {
      const quorvel::Progress &p = last_;
      where = Format("part %d of %d (%d vertices): %s", p.part, p.parts, p.vertices,
                     quorvel::MethodName(p.method));
      if (p.fraction >= 0) where += Format(", %3d%%", static_cast<int>(100 * p.fraction));
      where += Format(", best %lld, bound %lld", static_cast<long long>(p.best),
                      static_cast<long long>(p.lower_bound));
      // the search tries one below the best, unless it says otherwise
      if (p.proving >= 0 && p.proving != p.best - 1)
        where += Format(", trying %lld", static_cast<long long>(p.proving));
    }
    where += Format(", %.0f s", std::floor(seconds));
    std::fprintf(stderr, "\r%s: %-66.66s", program_name, where.c_str());
    std::fflush(stderr);
  }

  const std::chrono::steady_clock::time_point began_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread ticker_;
  quorvel::Progress last_;
  bool known_ = false, done_ = false, showing_ = false;
  double shown_ = 0;
};

// Solves the graph, each edge counted as often as its weight says (the
// Quorvel format's weights are 1: Quorvel does not count them); before the
// work starts, starting() prints what comes before it.
template <typename Starting>
Answer Solve(const InputGraph &graph, const CommandLine &line, bool report,
             std::chrono::steady_clock::time_point began, const Starting &starting) {
  const int32_t n = graph.vertices();
  const std::vector<quorvel::Edge> &edges = graph.edges;
  const auto start = std::chrono::steady_clock::now();
  const quorvel::Plan plan = quorvel::PlanCutwidth(n, edges);
  starting();
  if (report) {
    std::printf("%s, the largest of %s\n",
                Count(plan.parts, "strongly connected part",
                      "strongly connected parts").c_str(),
                Count(plan.largest, "vertex", "vertices").c_str());
    std::fflush(stdout);
  }
  ProgressLine progress(began);
  quorvel::Options options;
  options.threads = line.threads;
  // what is left of the limit after reading, but never none
  if (line.time_limit > 0)
    options.time_limit = std::max(
        1e-6, line.time_limit - std::chrono::duration<double>(
                                    std::chrono::steady_clock::now() - began).count());
  // 0: the solver's own budget, measured as the solve starts, when the
  // graph and its parts already hold their memory
  options.memory = line.memory;
  options.cancel = &interrupted;
  if (isatty(STDERR_FILENO)) {
    options.progress = [&progress](const quorvel::Progress &p) { progress.Show(p); };
    progress.Start();
  }
  const quorvel::Result result = quorvel::SolvePlan(plan, options);
  progress.Erase();
  Answer answer = AnswerOf(
      result,
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  // The threads asked for all run, sharing the memory: said where each
  // gets less than a thread's own stack and arena would take.
  if (line.threads > 1 && line.memory > 0 && result.threads > 1 &&
      line.memory / result.threads < (int64_t{72} << 20))
    answer.memory_split = Format("%d threads share the %s the tables and memos may take",
                                 result.threads, MemoryAmount(line.memory, false).c_str());
  return answer;
}

}  // namespace

int main(int argc, char **argv) {
  const auto began = std::chrono::steady_clock::now();
  IgnoreFileSizeSignal();
  program_name = "Quorvel-dp";
  EndOnSignalWhileReading();
  CommandLine line;
  try {
    line = ParseCommandLine(argc, argv);
  } catch (...) {
    // standard output holds the answer and nothing else: not even the
    // argument echo, which is the report's
    ReportFailure(nullptr);
    return CloseOutput(nullptr, 1);
  }
  if (line.help) {
    std::fputs(kHelpText, stdout);
    return CloseOutput(nullptr, 0);
  }
  if (line.version) {
    std::printf("Quorvel-dp %s\n", QUORVEL_VERSION);
    return CloseOutput(nullptr, 0);
  }
  const bool report = line.output == OutputKind::kReport;

  const char *path = line.path.c_str();
  try {
    ReadOptions read;
    read.format = line.format;
    read.lenient = line.lenient;
    read.weights = line.weights;
    read.weight = line.weight;
    read.undirected = line.undirected;
    {
      // set with the signals held, so that no handler sees it half made
      sigset_t held, old;
      sigemptyset(&held);
      sigaddset(&held, SIGINT);
      sigaddset(&held, SIGTERM);
      sigaddset(&held, SIGHUP);
      sigprocmask(SIG_BLOCK, &held, &old);
      read_interrupt_line = std::string(program_name) + ": " + line.path +
                            ": interrupted while reading the graph\n";
      sigprocmask(SIG_SETMASK, &old, nullptr);
    }
    if (line.time_limit > 0) SetReadAlarm(line.time_limit, line.path);
    const InputGraph graph = ReadInput(line.path, read);
    if (line.time_limit > 0) ClearReadAlarm();
    CatchInterrupts();
    // The report starts with the argument echo, once there is a graph to
    // answer for; a refusal leaves standard output empty.
    if (report) {
      ReportEdgeCount(graph);  // refused before the echo
      EchoArguments(argc, argv);
    }
    const Answer answer = Solve(graph, line, report, began, [&] {
      if (!report) return;
      if (line.echo) PrintGraphEcho(graph);
      std::printf("%s\n", ReadAsLine(graph).c_str());
    });
    int status = answer.proven ? 0 : 2;
    switch (line.output) {
      case OutputKind::kReport: {
        PrintRunLines(answer);
        // A report longer than anyone reads is still written, as asked,
        // but said first: a pipeline gets the format it expects.
        const int64_t lines = line.crossings ? CrossingLines(graph, answer) : 0;
        if (lines > CrossingWarningLines())
          PrintMessage(path, 0,
                       Format("warning: the report's %lld crossing lines take about %s; "
                              "--no-crossings leaves them out, --output order or json is "
                              "as long as the graph",
                              static_cast<long long>(lines),
                              MemoryAmount(lines * 48, false).c_str()));
        PrintAnswerReport(graph, answer, line.crossings);
        break;
      }
      case OutputKind::kOrder:
        if (!answer.proven) PrintMessage(path, 0, NotProvenLine(answer));
        PrintOrder(graph, answer);
        break;
      case OutputKind::kJson:
        if (!answer.proven) PrintMessage(path, 0, NotProvenLine(answer));
        PrintJson(graph, answer, line.path);
        break;
    }
    return CloseOutput(path, status);
  } catch (const CannotOpenError &) {
    // said on standard error already, by the reader
  } catch (...) {
    ReportFailure(path);
  }
  return CloseOutput(path, 1);
}
