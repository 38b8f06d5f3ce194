// SPDX-License-Identifier: GPL-3.0-or-later
// The command line, on the real binary: usage, echo, errors, exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support.h"

namespace {

using quorvel_test::Preamble;
using quorvel_test::Report;
using quorvel_test::RunQuorvel;
using quorvel_test::TempFile;

const std::string kBinary = QUORVEL_BINARY;

std::string Echo(const std::vector<std::string> &args) {
  return quorvel_test::Echo(kBinary, args);
}

TEST(CommandLine, WithoutAFileNamePrintsTheUsageLine) {
  const auto run = RunQuorvel({});
  EXPECT_EQ(run.out, "Quorvel filename\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(CommandLine, EchoesArgumentsAndGraphThenTheModelLines) {
  TempFile file("vertices=3\nedges=2\n0 1\n1 2\n");
  const auto run = RunQuorvel({file.path(), "second", "third"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Preamble(run.out), Echo({file.path(), "second", "third"}) +
                                   "3 2\n0 1 1 \n1 2 1 \n66, 16 1057 \n55\n");
  // GLPK's messages come between the element count and the report, in
  // order although standard output is a file.
  const size_t simplex = run.out.find("GLPK Simplex Optimizer");
  const size_t intopt = run.out.find("GLPK Integer Optimizer");
  const size_t report = run.out.find("\n\nZ = ");
  EXPECT_LT(simplex, intopt);
  EXPECT_LT(intopt, report);
  EXPECT_NE(report, std::string::npos);
}

TEST(CommandLine, NoEdgesEchoesNothingAfterTheCounts) {
  TempFile file("n=2\nm=0\n");
  const auto run = RunQuorvel({file.path()});
  EXPECT_EQ(Preamble(run.out), Echo({file.path()}) + "2 0\n4, 5 21 \n9\n");
  EXPECT_EQ(run.status, 0);
}

// Without a line end after it, as it has always been; the reason goes to
// standard error.
TEST(CommandLine, UnopenableFile) {
  const auto run = RunQuorvel({"/nonexistent/graph.txt"});
  EXPECT_EQ(run.out, Echo({"/nonexistent/graph.txt"}) + "Cannot open input file!");
  EXPECT_EQ(run.err,
            "Quorvel: /nonexistent/graph.txt: cannot open: No such file or "
            "directory\n");
  EXPECT_EQ(run.status, 1);
}

TEST(CommandLine, UsageLineThatCannotBeWritten) {
  quorvel_test::RunOptions options;
  options.output = "/dev/full";
  const auto run = RunQuorvel({}, options);
  EXPECT_EQ(run.err,
            "Quorvel: cannot write to standard output: No space left on device\n");
  EXPECT_EQ(run.status, 1);
}

// Standard output is flushed before every message, so that one file holding
// both (2>&1) has them in the order they were printed.
TEST(CommandLine, MessagesStayInOrderInOneFile) {
  TempFile file("n=2\nm=1\n0 1\n1 0\n");
  quorvel_test::RunOptions options;
  options.error_to_output = true;
  const auto run = RunQuorvel({file.path()}, options);
  EXPECT_EQ(Preamble(run.out),
            Echo({file.path()}) + "Quorvel: " + file.path() +
                ":4: warning: this line and any after it are not read: the "
                "header gives 1 edge\n2 1\n0 1 1 \n14, 7 99 \n16\n");
  EXPECT_EQ(run.status, 0);
}

// A file the program may not read. Root reads every file, so as root the
// program runs as the user nobody, who can reach the folder but not the file.
TEST(CommandLine, UnreadableFile) {
  TempFile file("n=1\nm=0\n");
  ASSERT_EQ(chmod(file.path().c_str(), 0), 0);
  quorvel_test::RunResult run;
  if (geteuid() != 0) {
    run = RunQuorvel({file.path()});
  } else {
    ASSERT_EQ(chmod(file.dir().c_str(), 0755), 0);
    const std::string setpriv = "/usr/bin/setpriv";
    const std::vector<std::string> as_nobody = {"--reuid=nobody", "--regid=nogroup",
                                                "--clear-groups"};
    if (access(setpriv.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << setpriv;
    std::vector<std::string> probe = as_nobody;
    probe.insert(probe.end(), {"/usr/bin/test", "-x", kBinary, "-a", "-x", file.dir()});
    if (quorvel_test::Run(setpriv, probe).status != 0)
      GTEST_SKIP() << "the user nobody cannot reach " << kBinary << " or "
                   << file.dir();
    std::vector<std::string> args = as_nobody;
    args.insert(args.end(), {kBinary, file.path()});
    run = quorvel_test::Run(setpriv, args);
  }
  EXPECT_EQ(run.out, Echo({file.path()}) + "Cannot open input file!");
  EXPECT_EQ(run.err,
            "Quorvel: " + file.path() + ": cannot open: Permission denied\n");
  EXPECT_EQ(run.status, 1);
}

// Each refused file: exactly one line on standard error, nothing on standard
// output beyond the argument echo, exit status 1.
TEST(CommandLine, RefusedInputIsOneLineOnStandardError) {
  const struct {
    const char *contents;
    const char *message;  // after "Quorvel: FILE"
  } cases[] = {
      {"", ":1: missing the vertex count line"},
      {"n=3\n", ":2: missing the edge count line"},
      {"n=-1\nm=0\n", ":1: vertex count -1 is negative"},
      {"n=3\nm=9999999999\n",
       ":2: edge count '9999999999' is outside the signed 32-bit range"},
      {"n=0\nm=1\n0 0\n", ":2: 1 edge but no vertices"},
      {"n=3\nm=2\n0 1\n1 3\n", ":4: to-vertex 3 is outside 0..2"},
      {"n=2,5\nm=1\n0 3\n",
       ":3: to-vertex 3 is outside 0..1 (line 1, 'n=2,5', reads as 2: text "
       "after a number's digits, or in place of a number, is not read)"},
      {"n=3\nm=1\n-1 2\n", ":3: from-vertex -1 is outside 0..2"},
      {"n=3\nm=1\n0 1 99999999999\n",
       ":3: number '99999999999' is outside the signed 32-bit range"},
      {"n=50000\nm=10\n",
       ": the model for 50000 vertices and 10 edges needs 2500500001 columns, "
       "more than GLPK's limit of 100000000"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.contents)));
    TempFile file(c.contents);
    const auto run = RunQuorvel({file.path()});
    EXPECT_EQ(run.err, "Quorvel: " + file.path() + c.message + "\n");
    EXPECT_EQ(run.out, Echo({file.path()}));
    EXPECT_EQ(run.status, 1);
  }
}

TEST(CommandLine, ADirectoryIsRefused) {
  TempFile file("");
  const auto run = RunQuorvel({file.dir()});
  EXPECT_EQ(run.err, "Quorvel: " + file.dir() + ": is a directory, not a graph file\n");
  EXPECT_EQ(run.status, 1);
}

TEST(CommandLine, WarnsOfLinesItDoesNotUse) {
  const struct {
    const char *contents;
    const char *warning;  // after "Quorvel: FILE"
  } cases[] = {
      {"n=2\nm=1\n0 1\n\n\r\n", ""},
      {"n=2\nm=1\n0 1\n\n1 0\n1 1\n",
       ":5: warning: this line and any after it are not read: the header "
       "gives 1 edge\n"},
      {"n=2\nm=3\n0 1\n",
       ": warning: the header gives 3 edges but only 1 edge line follows; "
       "the rest read as 0 0 0\n"},
      // CR LF is a line end like LF
      {"n=2\r\nm=2\r\n0 1 4\r\n1 0\r\n\r\n", ""},
      // one warning per kind, at its first line, counting its lines, in
      // the order of their first lines
      {"n 3\nm=0\n",
       ":1: warning: a header line without '=' or without digits reads 0, on "
       "this line\n"},
      {"n=3\nm=5 edges\n0,1\n1  2\n2\n0 1 2 3\n# 2\n",
       ":2: warning: text after a number's digits, or in place of a number, "
       "is not read, on 3 lines, this the first\n"
       "Quorvel: FILE:3: warning: an edge line with a single number reads "
       "its to-vertex as 0, on 2 lines, this the first\n"
       "Quorvel: FILE:4: warning: an empty number (two blanks in a row, or a "
       "blank at the start or end of the line) reads 0, on this line\n"
       "Quorvel: FILE:6: warning: numbers after the third of an edge line "
       "are not read, on this line\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.contents)));
    TempFile file(c.contents);
    const auto run = RunQuorvel({file.path()});
    std::string expected = *c.warning ? "Quorvel: " + file.path() + c.warning : "";
    for (size_t at; (at = expected.find("FILE")) != std::string::npos;)
      expected.replace(at, 4, file.path());
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(Report(run.out), "");
  }
}

TEST(CommandLine, SizingLineBeyond32Bits) {
  // One vertex and 40,000 self-loops: R = 80,002 and NC = 40,002, so
  // R*NC + 1 is past 2^31, yet the model solves at once.
  std::string contents = "n=1\nm=40000\n";
  for (int i = 0; i < 40000; ++i) contents += "0 0\n";
  TempFile file(contents);
  const auto run = RunQuorvel({file.path()});
  EXPECT_NE(run.out.find("\n80002, 40002 3200240005 \n80003\n"), std::string::npos);
  EXPECT_EQ(Report(run.out), "\nZ = 0 ;\n0 corresponds to 0, isBelongTo=1.000000e+00\n");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
