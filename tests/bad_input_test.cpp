// Malformed graph files, on the real binaries (Quorvel and Quorvel-dp, which
// share the reader): whatever the input, a run ends
// in one of four clean outcomes, and nothing else happens on the way: no
// signal, no sanitizer report, no GLPK abort, no partial report. The exact
// messages are checked in cli_test and reader_test; each case here only
// names the outcome its input must get.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <sstream>

#include "support.h"

namespace {

using quorvel_test::Report;
using quorvel_test::RunResult;
using quorvel_test::TempFile;

enum class Outcome {
  kReport,        // status 0, a full report, nothing on standard error
  kWarnedReport,  // status 0, a full report, one warning line
  kRefused,       // status 1, one "Quorvel: FILE..." line, no model built
  kCannotOpen,    // status 1, "Cannot open input file!" on standard output
};

// The programs every case runs through; their messages start with name.
struct Program {
  const char *binary, *name;
};
const Program kPrograms[] = {{QUORVEL_BINARY, "Quorvel"},
                             {QUORVEL_DP_BINARY, "Quorvel-dp"}};

// Text with NUL bytes in it: the whole literal, not up to its first NUL.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

std::string Echo(const Program &program, const std::string &path) {
  return "argc = 2\narg 0: " + std::string(program.binary) + "\narg 1: " +
         path + "\n";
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
void ExpectFullReport(const Program &program, const RunResult &run,
                      const std::string &path) {
  const std::string echo = Echo(program, path);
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

void ExpectOutcome(const Program &program, const RunResult &run,
                   const std::string &path, Outcome outcome) {
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.out.find("Error detected in file"), std::string::npos)
      << "GLPK aborted";
  const std::string prefix = std::string(program.name) + ": " + path + ":";
  switch (outcome) {
    case Outcome::kReport:
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      ExpectFullReport(program, run, path);
      break;
    case Outcome::kWarnedReport:
      EXPECT_EQ(run.status, 0);
      ExpectOneMessage(run.err, prefix);
      EXPECT_NE(run.err.find(": warning: "), std::string::npos) << run.err;
      ExpectFullReport(program, run, path);
      break;
    case Outcome::kRefused:
      EXPECT_EQ(run.status, 1);
      ExpectOneMessage(run.err, prefix);
      EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
      EXPECT_EQ(run.out, Echo(program, path));  // refused before any model line
      break;
    case Outcome::kCannotOpen:
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out, Echo(program, path) + "Cannot open input file!");
      break;
  }
}

struct Case {
  const char *name;
  std::string contents;
  Outcome outcome;
  std::optional<Outcome> dp = std::nullopt;  // Quorvel-dp's, when it differs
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
      {"TwoEmptyLines", "\n\n", O::kReport},
      {"NegativeZero", "n=-0\nm=-0\n", O::kReport},
      {"SmallestNegativeEdgeCount", "n=3\nm=-2147483648\n", O::kRefused},
      {"VertexCountAtInt32Max", "n=2147483647\nm=0\n", O::kRefused},
      {"EdgeCountAtInt32Max", "n=1\nm=2147483647\n", O::kRefused},
      {"VertexCountWrapsTo3In32Bits", "n=4294967299\nm=0\n", O::kRefused},
      {"EdgeCountWrapsTo1In64Bits", "n=3\nm=18446744073709551617\n", O::kRefused},
      {"VertexCountBelowInt64Min", "n=-9223372036854775809\nm=0\n", O::kRefused},
      {"CountsAsWords", "n=three\nm=two\n", O::kReport},
      {"HexCount", "n=0x10\nm=0\n", O::kReport},
      {"ExponentCount", "n=2e1\nm=1\n0 1\n", O::kReport},
      {"TwoSigns", "n=--2\nm=+-1\n", O::kReport},
      {"EdgesButEmptyVertexCount", "n=\nm=2147483647\n", O::kRefused},
      {"EdgesButWordVertexCount", "n=x\nm=1\n0 0\n", O::kRefused},
      // models GLPK could not hold
      // (no model limits for Quorvel-dp)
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
       O::kReport},
      {"ThousandsOfTokensBeyond32BitsAfterTheThird", many_tokens, O::kReport},
      // tabs, carriage returns, NUL bytes, invalid UTF-8
      {"TabsEverywhere", "n=\t2\t\nm=\t1\t\n\t0\t\t1\t\n", O::kReport},
      {"TabSeparated", "n=2\nm=1\n0\t1\t7\n", O::kReport},
      {"CarriageReturnLineFeed", "n=2\r\nm=1\r\n0 1\r\n\r\n", O::kReport},
      {"CarriageReturnsOnly", "n=2\rm=1\r0 1\r", O::kRefused},
      {"EdgeLineOfCarriageReturns", "n=2\nm=1\n\r\r\r\n", O::kReport},
      {"NulAfterCounts", Bytes("n=2\0\nm=1\0\n0\0 1\0\n"), O::kReport},
      {"NulBeforeCount", Bytes("n=\0" "5\nm=0\n"), O::kReport},
      {"NulBytesOnly", Bytes("\0\0\0"), O::kRefused},
      {"NulSurplusLine", Bytes("n=2\nm=1\n0 1\n\0\n"), O::kWarnedReport},
      {"InvalidUtf8Keys", "\xc3=2\n\x80=1\n0 1\n", O::kReport},
      {"InvalidUtf8InEdge", "n=2\nm=1\n\xff\xfe 1\n", O::kReport},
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
  for (const Program &program : kPrograms)
    for (const Case &c : Cases()) {
      SCOPED_TRACE(std::string(program.name) + ": " + c.name);
      TempFile file(c.contents);
      const bool dp = program.name == std::string("Quorvel-dp");
      ExpectOutcome(program, quorvel_test::Run(program.binary, {file.path()}), file.path(),
                    dp && c.dp ? *c.dp : c.outcome);
    }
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
  for (const Program &program : kPrograms)
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(program.name) + ": " + c.name);
      ExpectOutcome(program, quorvel_test::Run(program.binary, {c.path}), c.path, c.outcome);
    }
}

}  // namespace
