// SPDX-License-Identifier: GPL-3.0-or-later
// Malformed graph files and hostile channels, on the real binaries (Quorvel
// and Quorvel-dp, which share the reader and the output): whatever
// the input and however the run is wired, it ends in one of five clean
// outcomes, and nothing else happens on the way: no signal, no sanitizer
// report, no GLPK abort, no partial report reported as success, no hang.
// The exact messages are checked in cli_test and reader_test; each case
// here names the outcome its input must get, the channel cases also a piece
// of the message that says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "support.h"

namespace {

using quorvel_test::MakeTempDir;
using quorvel_test::Report;
using quorvel_test::Run;
using quorvel_test::RunOptions;
using quorvel_test::RunResult;
using quorvel_test::TempFile;

enum class Outcome {
  kReport,        // status 0, a full report, nothing on standard error
  kWarnedReport,  // status 0, a full report, warning lines only
  kRefused,       // status 1, one "Quorvel: FILE..." line, no model built
  kCannotOpen,    // status 1, "Cannot open input file!" on standard output
                  // (Quorvel-dp: nothing) and one line saying why on
                  // standard error
  kLostOutput,    // status 1, one line: standard output could not be written
};

// The programs every case runs through; messages start with name.
// Quorvel-dp runs twice: as a user runs it, where a file whose reading
// loses text is refused and the format is told from the file, and told to
// read the Quorvel format leniently, where it must read what Quorvel reads.
struct Program {
  const char *binary, *name;
  std::vector<std::string> options;  // before the path
  bool lossless = false;  // refuses what the reader warns of
};
const Program kPrograms[] = {
    {QUORVEL_BINARY, "Quorvel", {}},
    {QUORVEL_DP_BINARY, "Quorvel-dp", {}, true},
    {QUORVEL_DP_BINARY, "Quorvel-dp", {"--format", "quorvel", "--lenient"}}};
const Program *program = &kPrograms[0];  // the one being run
bool IsDp() { return program != &kPrograms[0]; }

// The program's options, then args.
std::vector<std::string> Arguments(const std::vector<std::string> &args) {
  std::vector<std::string> all = program->options;
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

quorvel_test::RunResult RunProgram(const std::vector<std::string> &args,
                                   const quorvel_test::RunOptions &options = {}) {
  return quorvel_test::Run(program->binary, Arguments(args), options);
}

// The program as a trace names it.
std::string Shown(const Program &p) {
  std::string shown = p.name;
  for (const std::string &o : p.options) shown += " " + o;
  return shown;
}

// Text with NUL bytes in it: the whole literal, not up to its first NUL.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// The echo of a run given path and, after it, more arguments.
std::string Echo(const std::string &path,
                 const std::vector<std::string> &more = {}) {
  std::vector<std::string> args = Arguments({path});
  args.insert(args.end(), more.begin(), more.end());
  return quorvel_test::Echo(program->binary, args);
}

// One line that starts with prefix and says briefly what is wrong: an
// excerpt of the file, not the whole of a long line.
void ExpectOneMessage(const std::string &err, const std::string &prefix) {
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_EQ(err.compare(0, prefix.size(), prefix), 0) << err;
  EXPECT_LT(err.size(), prefix.size() + 200) << err;
}

// A full report: the graph echo's counts line, then after GLPK's messages
// the objective line, every vertex 0..n-1 in order at a position of its
// own, and crossing lines only after that.
void ExpectFullReport(const RunResult &run, const std::string &echo) {
  ASSERT_EQ(run.out.compare(0, echo.size(), echo), 0) << run.out;
  int n = -1, m = -1;
  ASSERT_EQ(std::sscanf(run.out.c_str() + echo.size(), "%d %d", &n, &m), 2);
  std::istringstream report(Report(run.out));
  std::string line;
  std::getline(report, line);
  ASSERT_EQ(line, "") << run.out;
  std::getline(report, line);
  int width = -1;
  char end = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "Z = %d %c", &width, &end), 2) << line;
  EXPECT_EQ(end, ';');
  EXPECT_GE(width, 0);
  EXPECT_LE(width, m);
  std::set<int> positions;
  for (int v = 0; v < n; ++v) {
    ASSERT_TRUE(std::getline(report, line)) << "vertex " << v << " missing";
    int vertex = -1, position = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d corresponds to %d,", &vertex,
                          &position), 2) << line;
    EXPECT_EQ(vertex, v);
    EXPECT_TRUE(position >= 0 && position < n) << line;
    EXPECT_TRUE(positions.insert(position).second) << line;
  }
  while (std::getline(report, line))
    EXPECT_EQ(line.compare(0, 10, "edge from="), 0) << line;
  EXPECT_EQ(run.out.back(), '\n');
}

// says, when given, is a piece of text the message must hold; more, the
// arguments the run was given after path.
void ExpectOutcome(const RunResult &run, const std::string &path,
                   Outcome outcome, const std::string &says = "",
                   const std::vector<std::string> &more = {}) {
  const std::string echo = Echo(path, more);
  // Quorvel starts its output with the argument echo whatever comes next;
  // Quorvel-dp's standard output holds nothing but a whole answer.
  const std::string refused_out = IsDp() ? "" : echo;
  EXPECT_EQ(run.signal, 0);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.out.find("Error detected in file"), std::string::npos)
      << "GLPK aborted";
  // Where Quorvel-dp refuses what Quorvel warns of, the warning is the
  // refusal's text.
  std::string text = says;
  if (program->lossless && outcome == Outcome::kWarnedReport &&
      text.find("warning: ") != std::string::npos)
    text.erase(text.find("warning: "), 9);
  EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
  const std::string prefix = std::string(program->name) + ": " + quorvel_test::Shown(path) + ":";
  switch (outcome) {
    case Outcome::kReport:
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      ExpectFullReport(run, echo);
      break;
    case Outcome::kWarnedReport: {
      if (program->lossless) {  // the warning is the refusal
        EXPECT_EQ(run.status, 1);
        ExpectOneMessage(run.err, prefix);
        EXPECT_NE(run.err.find("--lenient"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, refused_out);
        break;
      }
      EXPECT_EQ(run.status, 0);
      EXPECT_FALSE(run.err.empty());
      std::istringstream lines(run.err);
      for (std::string line; std::getline(lines, line);) {
        ExpectOneMessage(line + "\n", prefix);
        EXPECT_NE(line.find(": warning: "), std::string::npos) << line;
      }
      EXPECT_EQ(run.err.back(), '\n');
      ExpectFullReport(run, echo);
      break;
    }
    case Outcome::kRefused:
      EXPECT_EQ(run.status, 1);
      ExpectOneMessage(run.err, prefix);
      EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
      EXPECT_EQ(run.out, refused_out);  // refused before any model line
      break;
    case Outcome::kCannotOpen:
      EXPECT_EQ(run.status, 1);
      ExpectOneMessage(run.err, prefix + " cannot open: ");
      EXPECT_EQ(run.out, IsDp() ? "" : echo + "Cannot open input file!");
      break;
    case Outcome::kLostOutput:
      EXPECT_EQ(run.status, 1);
      ExpectOneMessage(run.err, prefix + " cannot write to standard output: ");
      break;
  }
}

struct Case {
  const char *name;
  std::string contents;
  Outcome outcome;
  std::optional<Outcome> dp = std::nullopt;  // Quorvel-dp's, when it differs
  // Quorvel-dp's as a user runs it, when the file reads as another format
  std::optional<Outcome> as_user = std::nullopt;
};

std::vector<Case> Cases() {
  using O = Outcome;
  const std::string long_text(100000, 'k');
  const std::string zeros(100000, '0');
  std::string many_tokens = "n=3\nm=1\n0 1 2";
  for (int i = 0; i < 5000; ++i) many_tokens += " 99999999999";
  return {
      // header lines
      {"OneHeaderLineWithoutLineEnd", "n=3", O::kRefused},
      {"OneEmptyLine", "\n", O::kRefused},
      // no '=' on the first line: an edge list, and an empty one
      {"TwoEmptyLines", "\n\n", O::kWarnedReport, std::nullopt, O::kRefused},
      {"NegativeZero", "n=-0\nm=-0\n", O::kReport},
      {"SmallestNegativeEdgeCount", "n=3\nm=-2147483648\n", O::kRefused},
      {"VertexCountAtInt32Max", "n=2147483647\nm=0\n", O::kRefused},
      {"EdgeCountAtInt32Max", "n=1\nm=2147483647\n", O::kRefused},
      {"VertexCountWrapsTo3In32Bits", "n=4294967299\nm=0\n", O::kRefused},
      {"EdgeCountWrapsTo1In64Bits", "n=3\nm=18446744073709551617\n", O::kRefused},
      {"VertexCountBelowInt64Min", "n=-9223372036854775809\nm=0\n", O::kRefused},
      {"CountsAsWords", "n=three\nm=two\n", O::kWarnedReport},
      {"HexCount", "n=0x10\nm=0\n", O::kWarnedReport},
      {"ExponentCount", "n=2e1\nm=1\n0 1\n", O::kWarnedReport},
      {"TwoSigns", "n=--2\nm=+-1\n", O::kWarnedReport},
      {"EdgesButEmptyVertexCount", "n=\nm=2147483647\n", O::kRefused},
      {"EdgesButWordVertexCount", "n=x\nm=1\n0 0\n", O::kRefused},
      // models GLPK could not hold
      // (Quorvel-dp has no model: it reports)
      {"ColumnsJustPastTheLimit", "n=10000\nm=1\n0 0\n", O::kRefused, O::kReport},
      {"RowsPastTheLimit", "n=500\nm=5\n", O::kRefused, O::kWarnedReport},
      // edge lines
      {"EndpointAtInt32Max", "n=2\nm=1\n0 2147483647\n", O::kRefused},
      {"EndpointAtInt32Min", "n=2\nm=1\n-2147483648 1\n", O::kRefused},
      {"EndpointEqualToVertexCount", "n=2\nm=2\n0 1\n2 0", O::kRefused},
      {"WeightBeyond32Bits", "n=2\nm=1\n0 1 2147483648\n", O::kRefused},
      {"EndpointWrapsTo0In64Bits", "n=2\nm=1\n0 -18446744073709551616\n",
       O::kRefused},
      // long lines and many tokens
      {"LongHeaderKey", long_text + "=2\n" + long_text + "=1\n0 1\n", O::kReport},
      {"LongHeaderValue", "n=" + zeros + "2\nm=" + zeros + "1\n1 0\n", O::kReport},
      {"LongEdgeNumber", "n=2\nm=1\n1" + zeros + "\n", O::kRefused},
      {"LongEdgeLineOfZeros", "n=2\nm=1\n" + zeros + "1 " + zeros + "\n",
       O::kReport},
      {"LongSurplusLine", "n=2\nm=1\n0 1\n" + long_text + "\n", O::kWarnedReport},
      {"ThousandsOfBlanks", "n=2\nm=1\n1 0" + std::string(10000, ' ') + "\n",
       O::kWarnedReport},
      {"ThousandsOfTokensBeyond32BitsAfterTheThird", many_tokens, O::kWarnedReport},
      // tabs, carriage returns, NUL bytes, invalid UTF-8
      {"TabsEverywhere", "n=\t2\t\nm=\t1\t\n\t0\t\t1\t\n", O::kWarnedReport},
      {"TabSeparated", "n=2\nm=1\n0\t1\t7\n", O::kWarnedReport},
      {"CarriageReturnLineFeed", "n=2\r\nm=1\r\n0 1\r\n\r\n", O::kReport},
      {"CarriageReturnsOnly", "n=2\rm=1\r0 1\r", O::kRefused},
      {"EdgeLineOfCarriageReturns", "n=2\nm=1\n\r\r\r\n", O::kWarnedReport},
      {"NulAfterCounts", Bytes("n=2\0\nm=1\0\n0\0 1\0\n"), O::kWarnedReport},
      {"NulBeforeCount", Bytes("n=\0" "5\nm=0\n"), O::kWarnedReport},
      {"NulBytesOnly", Bytes("\0\0\0"), O::kRefused},
      {"NulSurplusLine", Bytes("n=2\nm=1\n0 1\n\0\n"), O::kWarnedReport},
      {"InvalidUtf8Keys", "\xc3=2\n\x80=1\n0 1\n", O::kReport},
      {"InvalidUtf8InEdge", "n=2\nm=1\n\xff\xfe 1\n", O::kWarnedReport},
      {"InvalidUtf8AfterLongNumber", "n=2\nm=1\n0 99999999999\xff\xfe\n",
       O::kRefused},
      {"ByteOrderMark", "\xef\xbb\xbfn=2\nm=0\n", O::kReport},
      // more and fewer edge lines than the header gives
      {"OneSurplusEdge", "n=3\nm=2\n0 1\n1 2\n2 0\n", O::kWarnedReport},
      {"SurplusEdgeOutOfRange", "n=2\nm=1\n0 1\n0 5\n", O::kWarnedReport},
      {"NoEdgeLines", "n=3\nm=3\n", O::kWarnedReport},
      {"ThousandEdgesMissing", "n=1\nm=1000\n", O::kWarnedReport},
  };
}

TEST(BadInput, EveryFileEndsInItsOutcome) {
  for (const Program &p : kPrograms) {
    program = &p;
    for (const Case &c : Cases()) {
      SCOPED_TRACE(Shown(p) + ": " + c.name);
      TempFile file(c.contents);
      Outcome outcome = IsDp() && c.dp ? *c.dp : c.outcome;
      if (program->lossless && c.as_user) outcome = *c.as_user;
      ExpectOutcome(RunProgram({file.path()}), file.path(), outcome);
    }
  }
  program = &kPrograms[0];
}

// Paths that are not plain graph files.
TEST(BadInput, EveryPathEndsInItsOutcome) {
  TempFile file("n=1\nm=0\n");
  const struct {
    const char *name;
    std::string path;
    Outcome outcome;
  } cases[] = {
      {"Device", "/dev/null", Outcome::kRefused},
      {"DirectoryWithTrailingSlash", file.dir() + "/", Outcome::kRefused},
      {"OpensButReadsFail", "/proc/self/mem", Outcome::kRefused},
      {"BeneathARegularFile", file.path() + "/graph.txt", Outcome::kCannotOpen},
      {"EmptyPath", "", Outcome::kCannotOpen},
      {"NameTooLong", file.dir() + "/" + std::string(5000, 'g'),
       Outcome::kCannotOpen},
  };
  for (const Program &p : kPrograms) {
    program = &p;
    for (const auto &c : cases) {
      SCOPED_TRACE(Shown(p) + ": " + c.name);
      ExpectOutcome(RunProgram({c.path}), c.path, c.outcome);
    }
  }
  program = &kPrograms[0];
}

// ---- channels: how the file is given, read and written

const std::string kGraph = "n=3\nm=2\n0 1\n1 2\n";
const std::string kCycle = "n=3\nm=3\n0 1\n1 2\n2 0\n";
// Lines that read as the graph echo of another graph, of one edge.
const char kForged[] = "x\n3 1\n2 0 1 ";

// Runs the binary through sh, which sets limits first; the binary's own
// arguments stay as RunProgram would give them.
RunResult RunLimited(const std::string &limits, const std::string &path,
                     RunOptions options = {},
                     const std::vector<std::string> &more = {}) {
  options.limits = limits;
  std::vector<std::string> args{path};
  args.insert(args.end(), more.begin(), more.end());
  return RunProgram(args, options);
}

// Runs the binary with the shim making the given open of path go wrong.
RunResult RunWithShim(const std::string &path,
                      std::vector<std::string> settings) {
  RunOptions options;
  options.environment = std::move(settings);
  options.environment.push_back(std::string("LD_PRELOAD=") + QUORVEL_SHIM);
  options.environment.push_back("QUORVEL_SHIM_PATH=" + path);
  // Quorvel-dp opens the file once more first, to tell its format.
  if (IsDp()) options.environment.push_back("QUORVEL_SHIM_OPEN=3");
  // A sanitized binary wants its runtime first; the shim comes before it.
  const char *asan = std::getenv("ASAN_OPTIONS");
  options.environment.push_back(std::string("ASAN_OPTIONS=") +
                                (asan ? std::string(asan) + ":" : "") +
                                "verify_asan_link_order=0");
  return RunProgram({path}, options);
}

bool GetsThroughTheEcho(const RunResult &run) {
  return run.out.compare(0, 7, "argc = ") == 0;
}

// The smallest address-space limit, in KiB, under which the program given
// path and more gets as far as started says: by default its argument echo;
// below it the dynamic loader fails.
long SmallestLimitThatStarts(
    const std::string &path, const std::vector<std::string> &more = {},
    const std::function<bool(const RunResult &)> &started = GetsThroughTheEcho) {
  long low = 1024, high = 1024 * 1024;  // fails, starts
  while (high - low > 4) {
    const long middle = (low + high) / 2;
    const RunResult run =
        RunLimited("ulimit -v " + std::to_string(middle), path, {}, more);
    (started(run) ? high : low) = middle;
  }
  return high;
}

constexpr bool kSanitized = QUORVEL_TEST_ASAN;  // its shadow memory needs terabytes of space

// What a channel case ran: the path the program was given, the run, and
// the arguments it was given after the path.
struct Ran {
  std::string path;
  RunResult run;
  std::vector<std::string> more = {};
};

struct Channel {
  int fault;  // the number of what the case catches
  const char *name;
  std::string contents;  // the graph file's
  std::function<Ran(const TempFile &file)> run;  // runs the program
  Outcome outcome;
  const char *says;  // a piece of the message
  bool needs_address_limit = false;  // not under the sanitizers
  const char *file_name = "graph.txt";
  bool model_only = false;  // about the model, which Quorvel-dp has not
  // When given, the run's standard output is drawn too: Quorvel-draw must
  // draw it, its picture holding this text.
  const char *draws = nullptr;
  // Quorvel-dp's, when it differs (it reads a pipe to its end, takes one
  // graph file only)
  std::optional<Outcome> dp_outcome = std::nullopt;
  const char *dp_says = "";
  // Quorvel-dp refuses a second argument that is not an option (dp_cli_test
  // has that row): the case is Quorvel's only
  bool one_file_only = false;
};

Ran Plain(const TempFile &file) {
  return {file.path(), RunProgram({file.path()})};
}

Ran WithOptions(const std::string &path, const RunOptions &options) {
  return {path, RunProgram({path}, options)};
}

std::vector<Channel> Channels() {
  using O = Outcome;
  return {
      {1, "FullDisk", kGraph,
       [](const TempFile &file) {
         RunOptions options;
         options.output = "/dev/full";
         return WithOptions(file.path(), options);
       },
       O::kLostOutput, "No space left on device"},
      {1, "ClosedStandardOutput", kGraph,
       [](const TempFile &file) {
         RunOptions options;
         options.close_output = true;
         return WithOptions(file.path(), options);
       },
       O::kLostOutput, "Bad file descriptor"},
      // 512 bytes: less than the report, more than the message (twelve
      // vertices: Quorvel-dp prints no solver log)
      {1, "FileSizeLimit", "n=12\nm=0\n",
       [](const TempFile &file) {
         RunOptions options;
         options.output = file.dir() + "/out";
         Ran ran{file.path(), RunLimited("ulimit -f 1", file.path(), options)};
         std::remove(options.output.c_str());
         return ran;
       },
       O::kLostOutput, "File too large"},
      {2, "ReadErrorInTheEdgePass", kGraph,
       [](const TempFile &file) {
         return Ran{file.path(),
                    RunWithShim(file.path(), {"QUORVEL_SHIM_READ_ERROR=10"})};
       },
       O::kRefused, ":3: cannot read: Input/output error"},
      // A 200 MB line of NUL bytes (a hole) where an edge line belongs.
      {2, "MemoryRunsOutForALongLine", "n=2\nm=1\n",
       [](const TempFile &file) {
         EXPECT_EQ(truncate(file.path().c_str(), 200 << 20), 0);
         return Ran{file.path(), RunLimited("ulimit -v 131072", file.path())};
       },
       O::kRefused, ":3: out of memory reading this line", true},
      // Without a writer: the open itself would wait.
      {3, "NamedPipe", "",
       [](const TempFile &file) {
         const std::string fifo = file.dir() + "/fifo";
         EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
         RunOptions options;
         options.seconds = 30;
         Ran ran = WithOptions(fifo, options);
         unlink(fifo.c_str());
         return ran;
       },
       O::kRefused,
       ": is a pipe or FIFO, not a regular file: the graph file is read twice",
       false, "graph.txt", false, nullptr, O::kRefused, ": the file is empty"},
      // Process substitution, or cat g | Quorvel /dev/stdin: empty the
      // second time.
      {3, "PipeOnStandardInput", kGraph,
       [](const TempFile &file) {
         std::vector<std::string> args{
             "-c", "f=$1; shift; cat \"$f\" | exec \"$0\" \"$@\"",
             program->binary, file.path()};
         for (const std::string &a : Arguments({"/dev/stdin"})) args.push_back(a);
         return Ran{"/dev/stdin", Run("/bin/sh", args)};
       },
       O::kRefused, ": is a pipe or FIFO, not a regular file", false,
       "graph.txt", false, nullptr, O::kReport},
      {3, "EndlessDevice", "",
       [](const TempFile &) {
         RunOptions options;
         options.seconds = 30;
         return WithOptions("/dev/zero", options);
       },
       O::kRefused, ": is a character device, not a regular file", false,
       "graph.txt", false, nullptr, O::kRefused,
       ": is a character device, not a graph file"},
      {3, "Directory", "",
       [](const TempFile &file) { return WithOptions(file.dir(), {}); },
       O::kRefused, ": is a directory, not a graph file"},
      {4, "ChangedBetweenTheReads", kGraph,
       [](const TempFile &file) {
         return Ran{file.path(),
                    RunWithShim(file.path(),
                                {"QUORVEL_SHIM_REWRITE=n=2\nm=2\n0 1\n1 0\n"})};
       },
       O::kRefused, ":1: the file changed between its two reads"},
      // 3 GB of NUL bytes (a hole) after the last edge: read no further
      // than its first byte, in memory and time.
      {5, "HugeTailAfterTheLastEdge", kGraph,
       [](const TempFile &file) {
         EXPECT_EQ(truncate(file.path().c_str(), int64_t{3} << 30), 0);
         return Ran{file.path(), RunLimited(kSanitized ? ":" : "ulimit -v 262144",
                                            file.path())};
       },
       O::kWarnedReport, ":5: warning: this line and any after it are not read"},
      // The header alone asks for about 770 MiB, of which the build takes
      // less than 300: the solve must be counted too.
      {6, "AddressSpaceLimit", "n=40\nm=80\n",
       [](const TempFile &file) {
         return Ran{file.path(), RunLimited("ulimit -v 524288", file.path())};
       },
       O::kRefused, "more than the 512 MiB this process may use", true,
       "graph.txt", true},
      // At the smallest limit that gets through the echo GLPK cannot start,
      // or it can and the model's estimate refuses: one message either way.
      {7, "TooLittleMemoryForGlpk", kGraph,
       [](const TempFile &file) {
         const long limit = SmallestLimitThatStarts(file.path());
         return Ran{file.path(), RunLimited("ulimit -v " + std::to_string(limit),
                                            file.path())};
       },
       O::kRefused, "memory", true, "graph.txt", true},
      {8, "NewlineInThePath", "n=0\nm=1\n", Plain, O::kRefused,
       "?file.txt':2: 1 edge but no vertices", false, "graph\nfile.txt"},
      {9, "LossyNumbers", "n=3\nm=3 edges\n0,1\n1  2\n2 0 # back to 0\n", Plain,
       O::kWarnedReport, ":2: warning: text after a number's digits"},
      {10, "CannotOpenSaysWhy", "",
       [](const TempFile &file) {
         return WithOptions(file.path() + ".missing", {});
       },
       O::kCannotOpen, ": cannot open: No such file or directory"},
      // A newline in an argument or the file name is quoted in the echo,
      // which stays argc + 1 lines: no forged graph echo for Quorvel-draw
      // to take for the real one.
      {11, "NewlineForgedArgument", kCycle,
       [](const TempFile &file) {
         return Ran{file.path(), RunProgram({file.path(), kForged}), {kForged}};
       },
       O::kReport, "", false, "graph.txt", false, "3 vertices, 3 edges",
       std::nullopt, "", true},
      {11, "NewlineForgedFileName", kCycle, Plain, O::kReport, "", false,
       "c3\n3 1\n2 0 1 ", false, "3 vertices, 3 edges"},
      // Header lines without '=' read as 0: the refusal names line 1.
      {12, "VertexCountReadAsZero", "3\nedges=3\n0 1\n1 2\n2 0\n", Plain,
       O::kRefused,
       ":1: 3 edges but no vertices: line 1, '3', reads as 0: a header line "
       "without '='"},
  };
}

TEST(BadInput, EveryChannelEndsInItsOutcome) {
  for (const Program &p : kPrograms) {
    program = &p;
    for (const Channel &c : Channels()) {
      SCOPED_TRACE(Shown(p) + ": fault " + std::to_string(c.fault) + ": " +
                   c.name);
      if ((c.model_only || c.one_file_only) && IsDp()) continue;
      if (c.needs_address_limit && kSanitized) {
        std::printf("[ SKIPPED  ] %s: no address-space limit under the "
                    "sanitizers\n", c.name);
        continue;
      }
      TempFile file(c.contents, c.file_name);
      const Ran ran = c.run(file);
      const bool differs = IsDp() && c.dp_outcome;
      ExpectOutcome(ran.run, ran.path, differs ? *c.dp_outcome : c.outcome,
                    differs ? c.dp_says : c.says, ran.more);
      if (c.draws && !differs) {
        const std::string output = file.dir() + "/output";
        std::ofstream(output, std::ios::binary) << ran.run.out;
        RunOptions options;
        options.input = output;
        const RunResult drawn = quorvel_test::Run(QUORVEL_DRAW_BINARY, {}, options);
        std::remove(output.c_str());
        EXPECT_EQ(drawn.status, 0) << drawn.err;
        EXPECT_NE(drawn.out.find(c.draws), std::string::npos) << drawn.out;
      }
    }
  }
  program = &kPrograms[0];
}

// From the smallest address-space limit under which the program's own code
// runs, every limit ends in a report or one message:
// at the lowest there is no memory even to throw an exception (the program
// says so before any output), a little higher a long argument with line
// ends in it must be quoted without allocating, higher still the reader
// and the solver refuse or report.
TEST(BadInput, EveryAddressLimitEndsInAReportOrOneMessage) {
  if (kSanitized) GTEST_SKIP() << "no address-space limit under the sanitizers";
  TempFile file(kGraph);
  std::string lines(100000, 'a');
  for (size_t i = 1; i < lines.size(); i += 2) lines[i] = '\n';
  for (const Program &p : kPrograms) {
    program = &p;
    // where the program's own code runs: below it the dynamic loader fails
    // (glibc's own, at times with a signal)
    const long runs = SmallestLimitThatStarts(
        file.path(), {lines}, [](const RunResult &run) {
          return !run.out.empty() ||
                 run.err.compare(0, std::strlen(program->name) + 2,
                                 std::string(program->name) + ": ") == 0;
        });
    for (long limit = runs; limit < runs + 1024; limit += 8) {
      SCOPED_TRACE(std::string(p.name) + ": ulimit -v " + std::to_string(limit));
      const RunResult run =
          RunLimited("ulimit -v " + std::to_string(limit), file.path(), {}, {lines});
      ASSERT_EQ(run.signal, 0) << run.err;
      if (run.status == 0) {
        EXPECT_EQ(run.err, "");
        ExpectFullReport(run, Echo(file.path(), {lines}));
      } else {
        ASSERT_EQ(run.status, 1) << run.err;
        ExpectOneMessage(run.err, std::string(p.name) + ": ");
        EXPECT_TRUE(run.out.empty() || run.out.compare(0, 7, "argc = ") == 0);
      }
    }
  }
  program = &kPrograms[0];
}

}  // namespace
