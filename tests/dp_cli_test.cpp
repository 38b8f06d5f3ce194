// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-dp the program, on the real binary: its input formats (edge
// lists, DOT, the Quorvel format, standard input) and their refusals, its
// outputs (report, order, JSON) and its options.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <sstream>

#include "support.h"

namespace {

using quorvel_test::HardGraph;
using quorvel_test::Report;
using quorvel_test::RunOptions;
using quorvel_test::RunResult;
using quorvel_test::TempFile;
using Json = nlohmann::json;

const std::string kDp = QUORVEL_DP_BINARY;

RunResult RunDp(const std::vector<std::string> &args,
                const RunOptions &options = {}) {
  return quorvel_test::Run(kDp, args, options);
}

// What a graph file must read as: its vertices' names in order of first
// appearance, its edges as name pairs (a pair twice for weight 2) and its
// width.
struct Expected {
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> edges;
  int width;
};

// The width of an order of names over the expected edges, counted here.
int WidthOf(const std::vector<std::string> &order, const Expected &graph) {
  std::map<std::string, int> position;
  for (size_t p = 0; p < order.size(); ++p) position[order[p]] = static_cast<int>(p);
  int width = 0;
  for (size_t g = 0; g + 1 < order.size(); ++g) {
    int count = 0;
    for (const auto &[from, to] : graph.edges)
      if (position.at(from) <= static_cast<int>(g) && position.at(to) > static_cast<int>(g))
        ++count;
    width = std::max(width, count);
  }
  return width;
}

// The JSON answer is the expected graph, its order has the width it says.
void ExpectJsonAnswer(const RunResult &run, const Expected &expected) {
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Json answer = Json::parse(run.out);
  EXPECT_EQ(answer["vertices"].get<std::vector<std::string>>(), expected.names);
  std::vector<std::pair<std::string, std::string>> edges;
  for (const Json &e : answer["edges"])
    for (int i = 0; i < e["weight"].get<int>(); ++i)
      edges.emplace_back(e["from"].get<std::string>(), e["to"].get<std::string>());
  EXPECT_EQ(edges, expected.edges);
  EXPECT_EQ(answer["width"].get<int>(), expected.width);
  EXPECT_TRUE(answer["proven"].get<bool>());
  const auto order = answer["order"].get<std::vector<std::string>>();
  std::vector<std::string> sorted = order, names = expected.names;
  std::sort(sorted.begin(), sorted.end());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(sorted, names) << "the order is not of the graph's vertices";
  EXPECT_EQ(WidthOf(order, expected), expected.width);
}

// The order output: the width line, then the names, nothing else.
void ExpectOrderAnswer(const RunResult &run, const Expected &expected) {
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "Z = " + std::to_string(expected.width) + " ;");
  std::vector<std::string> order;
  while (std::getline(lines, line)) order.push_back(line);
  ASSERT_EQ(order.size(), expected.names.size()) << run.out;
  EXPECT_EQ(WidthOf(order, expected), expected.width);
}

struct FormatCase {
  const char *name;
  std::string contents;
  Expected expected;
  std::vector<std::string> options = {};  // before the path
  const char *file_name = "graph.txt";
};

// Runs each case as a file and on standard input, as JSON and as an order.
void RunFormatCases(const std::vector<FormatCase> &cases) {
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.contents, c.file_name);
    for (const bool standard_input : {false, true}) {
      SCOPED_TRACE(standard_input ? "standard input" : "file");
      std::vector<std::string> args = c.options;
      RunOptions options;
      if (standard_input) {
        args.push_back("-");
        options.input = file.path();
      } else {
        args.push_back(file.path());
      }
      std::vector<std::string> json = args, order = args;
      json.insert(json.end(), {"--output", "json"});
      order.insert(order.end(), {"--output", "order"});
      ExpectJsonAnswer(RunDp(json, options), c.expected);
      ExpectOrderAnswer(RunDp(order, options), c.expected);
    }
  }
}

TEST(DpFormats, EdgeLists) {
  RunFormatCases({
      {"CycleWithTabsAndRunsOfBlanks", "a\tb\nb  \t c\nc a\n",
       {{"a", "b", "c"}, {{"a", "b"}, {"b", "c"}, {"c", "a"}}, 1}},
      {"OddNames", "lib++ \"q\"\n\"q\" back\\slash\nback\\slash lib++\n\xc3\xbc lib++\n",
       {{"lib++", "\"q\"", "back\\slash", "\xc3\xbc"},
        {{"lib++", "\"q\""}, {"\"q\"", "back\\slash"}, {"back\\slash", "lib++"},
         {"\xc3\xbc", "lib++"}}, 1}},
      {"NumbersAreNames", "10 20\n20 10\n7 10\n",
       {{"10", "20", "7"}, {{"10", "20"}, {"20", "10"}, {"7", "10"}}, 1}},
      {"CommentsAndBlankLines", "# deps\n\na b # a needs b\n  # indented\nb a\n\n",
       {{"a", "b"}, {{"a", "b"}, {"b", "a"}}, 1}},
      {"CarriageReturnLineFeed", "a b\r\nb a\r\nc\r\n",
       {{"a", "b", "c"}, {{"a", "b"}, {"b", "a"}}, 1}},
      {"LoneVertices", "x\na b\ny\nb a\n",
       {{"x", "a", "b", "y"}, {{"a", "b"}, {"b", "a"}}, 1}},
      {"ParallelEdges", "a b\na b\nb a\nb a\nb a\n",
       {{"a", "b"}, {{"a", "b"}, {"a", "b"}, {"b", "a"}, {"b", "a"}, {"b", "a"}}, 2}},
      {"WeightsCountAsParallelEdges", "a b 2\nb a 3.0\nc c 0\n",
       {{"a", "b", "c"}, {{"a", "b"}, {"a", "b"}, {"b", "a"}, {"b", "a"}, {"b", "a"}}, 2},
       {"--weights"}},
      {"SelfLoops", "a a\na b\nb b 4\nb a\n",
       {{"a", "b"}, {{"a", "a"}, {"a", "b"}, {"b", "b"}, {"b", "b"}, {"b", "b"},
                     {"b", "b"}, {"b", "a"}}, 1}, {"--weights"}},
      {"NoLineEndAtTheEnd", "a b\nb a", {{"a", "b"}, {{"a", "b"}, {"b", "a"}}, 1}},
      {"QuorvelLookingNamesWithTheOption", "n=2 m=1\nm=1 n=2\n",
       {{"n=2", "m=1"}, {{"n=2", "m=1"}, {"m=1", "n=2"}}, 1}, {"--format", "edges"}},
  });
}

TEST(DpFormats, Dot) {
  RunFormatCases({
      {"Digraph", "digraph { a -> b -> c; c -> a }",
       {{"a", "b", "c"}, {{"a", "b"}, {"b", "c"}, {"c", "a"}}, 1}},
      // both directions of every edge
      {"UndirectedGraph", "graph g {\n a -- b -- c\n c -- d\n}\n",
       {{"a", "b", "c", "d"},
        {{"a", "b"}, {"b", "a"}, {"b", "c"}, {"c", "b"}, {"c", "d"}, {"d", "c"}}, 1}},
      {"SubgraphsAndAttributes",
       "/* from a build tool */\ndigraph \"build\" {\n  rankdir=LR; node [shape=box];\n"
       "  subgraph cluster_lib { label=\"lib\"; x -> y [color=red]; }\n"
       "  y -> z; z -> x; w [label=\"Dee\"]\n  subgraph { rank=same; z -> y }\n}\n",
       {{"x", "y", "z", "w"}, {{"x", "y"}, {"y", "z"}, {"z", "x"}, {"z", "y"}}, 1}},
      {"MultiEdgesKept", "digraph { a -> b; a -> b; b -> a; b -> a; b -> a }",
       {{"a", "b"}, {{"a", "b"}, {"a", "b"}, {"b", "a"}, {"b", "a"}, {"b", "a"}}, 2}},
      {"StrictMerges", "strict digraph { a -> b; a -> b; b -> a }",
       {{"a", "b"}, {{"a", "b"}, {"b", "a"}}, 1}},
      // Graphviz's weight is a hint to its layout: each edge counts once
      {"WeightAttributeIgnored", "digraph { a -> b [weight=3]; b -> a [weight=0] }",
       {{"a", "b"}, {{"a", "b"}, {"b", "a"}}, 1}},
      {"WeightAttributeWithWeights", "digraph { a -> b [weight=3]; b -> a [weight=2] }",
       {{"a", "b"}, {{"a", "b"}, {"a", "b"}, {"a", "b"}, {"b", "a"}, {"b", "a"}}, 2},
       {"--weights"}},
      {"OtherAttributeWithWeight", "digraph { a -> b [n=2, weight=9]; b -> a }",
       {{"a", "b"}, {{"a", "b"}, {"a", "b"}, {"b", "a"}}, 1}, {"--weight", "n"}},
      {"QuotedNames", "digraph { \"a \\\"q\\\"\" -> \"b c\"; \"b c\" -> \"a \\\"q\\\"\" }",
       {{"a \"q\"", "b c"}, {{"a \"q\"", "b c"}, {"b c", "a \"q\""}}, 1}},
      {"SelfLoopAndLoneNode", "digraph { a -> a; b }", {{"a", "b"}, {{"a", "a"}}, 0}},
  });
  // labels where given, else the name
  TempFile file("digraph { a [label=\"Alpha\"]; a -> b }");
  const Json answer = Json::parse(RunDp({file.path(), "--output", "json"}).out);
  EXPECT_EQ(answer["labels"], Json::array({"Alpha", "b"}));
}

TEST(DpFormats, QuorvelFormat) {
  RunFormatCases({
      {"Header", "n=3\nm=3\n0 1\n1 2 5\n2 0\n",
       {{"0", "1", "2"}, {{"0", "1"}, {"1", "2"}, {"2", "0"}}, 1}},
      {"CarriageReturnLineFeed", "vertices=3\r\nedges=2\r\n1 0\r\n0 1\r\n",
       {{"0", "1", "2"}, {{"1", "0"}, {"0", "1"}}, 1}},
      {"WithTheOption", "n=2\nm=1\n0 1\n", {{"0", "1"}, {{"0", "1"}}, 0},
       {"--format", "quorvel"}},
  });
}

// One graph in every format gives one width.
TEST(DpFormats, EveryFormatOfOneGraphGivesTheSameWidth) {
  const Expected expected{{"0", "1", "2", "3"},
                          {{"0", "1"}, {"1", "2"}, {"2", "0"}, {"2", "3"}, {"3", "1"},
                           {"3", "0"}, {"0", "2"}},
                          2};
  RunFormatCases({
      {"Quorvel", "n=4\nm=7\n0 1\n1 2\n2 0\n2 3\n3 1\n3 0\n0 2\n", expected},
      {"Edges", "0 1\n1 2\n2 0\n2 3\n3 1\n3 0\n0 2\n", expected},
      {"Dot", "digraph { 0 -> 1 -> 2 -> 0; 2 -> 3 -> 1; 3 -> 0; 0 -> 2 }", expected},
  });
}

struct Refusal {
  const char *name;
  std::string contents;
  std::string says;  // after "Quorvel-dp: PATH"
  std::vector<std::string> options = {};
};

TEST(DpFormats, RefusalsAreOneLineNamingTheLine) {
  const Refusal refusals[] = {
      {"TooManyFields", "a b\nb c 1 x\n", ":2: more than three fields", {"--weights"}},
      {"WeightNotWhole", "a b 1.5\n", ":1: the weight '1.5' is not a whole number",
       {"--weights"}},
      {"NegativeWeight", "a b\n\nb a -1\n", ":3: the weight '-1' is not a whole number",
       {"--weights"}},
      {"WeightBeyond32Bits", "a b 2147483648\n", ":1: the weight '2147483648'",
       {"--weights"}},
      {"NulByte", std::string("a b\nc\0d\n", 8), ":2: a NUL byte"},
      {"Empty", "", ": the file is empty"},
      {"CommentsOnly", "# nothing here\n\n", ": no vertices"},
      {"DotSyntaxError", "digraph {\n  a -> b;\n  b -> -> c\n}\n", ":3: DOT: syntax error"},
      {"DotUnclosed", "digraph { a -> b", ":1: DOT: syntax error"},
      {"DotBadWeight", "digraph { a -> b [weight=2.5] }",
       ": DOT: the edge 'a' to 'b' has the weight '2.5'", {"--weights"}},
      {"DotGivenForAnEdgeList", "a b\n", ":1: DOT: syntax error", {"--format", "dot"}},
      {"DotEmptyGraph", "digraph {}", ": DOT: the graph has no nodes"},
      {"DotTwoGraphs", "digraph { a -> b }\ndigraph { b -> a }\n",
       ": DOT: the file holds more than one graph"},
      // lossy in the Quorvel format: the reader's warning is the refusal
      {"QuorvelTabs", "n=2\nm=1\n0\t1\n",
       ":3: text after a number's digits, or in place of a number, is not read, "
       "on this line; --lenient reads it as Quorvel does"},
      {"QuorvelMissingEdges", "n=2\nm=3\n0 1\n", ": the header gives 3 edges but only 1"},
  };
  for (const Refusal &r : refusals) {
    SCOPED_TRACE(r.name);
    TempFile file(r.contents);
    for (const bool standard_input : {false, true}) {
      std::vector<std::string> args = r.options;
      args.push_back(standard_input ? "-" : file.path());
      RunOptions options;
      if (standard_input) options.input = file.path();
      std::vector<std::string> report = args;
      const RunResult run = RunDp(report, options);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "") << "standard output holds only an answer";
      std::string says = r.says;
      if (standard_input && says.rfind(": the file is empty", 0) == 0)
        says = ": standard input is empty";
      const std::string prefix =
          "Quorvel-dp: " + (standard_input ? std::string("-") : file.path()) + says;
      EXPECT_EQ(run.err.compare(0, prefix.size(), prefix), 0) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
  }
}

// An endless stream that no format can read ends at its first NUL byte,
// not when memory runs out.
TEST(DpFormats, EndlessNulBytesAreRefusedAtOnce) {
  RunOptions options;
  options.input = "/dev/zero";
  options.seconds = 60;
  const RunResult run = RunDp({"-"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Quorvel-dp: -:1: a NUL byte: this is not a text file\n");
}

// --lenient reads a lossy file exactly as Quorvel does: the same warnings,
// the same echo, the same width.
TEST(DpFormats, LenientReadsAsQuorvelDoes) {
  TempFile file("n=3 vertices\nm=4\n0\t1\n1  2\n2 0 # back\n0 1 1 1\n");
  const RunResult quorvel = quorvel_test::RunQuorvel({file.path()});
  const RunResult dp = RunDp({"--lenient", file.path()});
  ASSERT_EQ(quorvel.status, 0);
  ASSERT_EQ(dp.status, 0) << dp.err;
  std::string renamed;  // Quorvel's messages under Quorvel-dp's name
  std::istringstream messages(quorvel.err);
  for (std::string line; std::getline(messages, line);)
    renamed += "Quorvel-dp:" + line.substr(line.find(':') + 1) + "\n";
  EXPECT_EQ(renamed, dp.err);
  EXPECT_NE(dp.err.find("warning"), std::string::npos);
  // the graph echo after the argument echo: the counts line and m edge lines
  const auto echo = [](const std::string &out, const std::string &args_echo) {
    std::istringstream lines(out.substr(args_echo.size()));
    std::string line, text;
    int n = 0, m = 0;
    std::getline(lines, line);
    std::sscanf(line.c_str(), "%d %d", &n, &m);
    text = line + "\n";
    for (int i = 0; i < m && std::getline(lines, line); ++i) text += line + "\n";
    return text;
  };
  EXPECT_EQ(echo(quorvel.out, quorvel_test::Echo(QUORVEL_BINARY, {file.path()})),
            echo(dp.out, quorvel_test::Echo(kDp, {"--lenient", file.path()})));
  const auto z = [](const std::string &out) {
    const std::string report = Report(out);
    return report.substr(0, report.find('\n', 1));
  };
  EXPECT_EQ(z(quorvel.out), z(dp.out));
  // and refused without it
  EXPECT_EQ(RunDp({file.path()}).status, 1);
}

// The JSON and the report of one graph say the same: the width, where
// each vertex stands, the count at every gap (from the crossing lines),
// the edges with their weights (as the report's edge lines).
TEST(DpOutputs, JsonAgreesWithTheReport) {
  TempFile file("a b\nb c 2\nc a\nc d\nd b\nd a 3\ne\n");
  const RunResult report = RunDp({"--weights", "--threads", "1", file.path()});
  const RunResult json =
      RunDp({"--weights", "--threads", "1", file.path(), "--output", "json"});
  ASSERT_EQ(report.status, 0) << report.err;
  ASSERT_EQ(json.status, 0) << json.err;
  const Json answer = Json::parse(json.out);
  EXPECT_EQ(answer["program"], "Quorvel-dp");
  EXPECT_EQ(answer["graph"], file.path());
  EXPECT_EQ(answer["format"], "edges");
  EXPECT_EQ(answer["lower_bound"], answer["width"]);
  const auto names = answer["vertices"].get<std::vector<std::string>>();
  ASSERT_EQ(names.size(), 5u);

  std::istringstream lines(Report(report.out));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  EXPECT_EQ(line, "Z = " + answer["width"].dump() + " ;");
  std::vector<int64_t> gaps(names.size() - 1, 0);
  int placed = 0;
  while (std::getline(lines, line)) {
    int a = -1, b = -1, g = -1;
    if (std::sscanf(line.c_str(), "%d corresponds to %d,", &a, &b) == 2) {
      ASSERT_TRUE(a >= 0 && a < 5) << line;
      EXPECT_EQ(answer["positions"][names[a]], b) << line;
      EXPECT_EQ(answer["order"][b], names[a]) << line;
      ++placed;
    } else if (std::sscanf(line.c_str(), "edge from=%d to=%d k=%d,", &a, &b, &g) == 3) {
      ASSERT_TRUE(g >= 0 && g < 4) << line;
      ++gaps[g];
    }
  }
  EXPECT_EQ(placed, 5);
  EXPECT_EQ(answer["gaps"].get<std::vector<int64_t>>(), gaps);
  EXPECT_EQ(*std::max_element(gaps.begin(), gaps.end()), answer["width"].get<int64_t>());
  // the echo: one edge line "a b 1" per unit of weight, m counting them
  std::string echo = "5 9\n";
  for (const Json &e : answer["edges"]) {
    const auto at = [&](const Json &name) {
      return std::to_string(std::find(names.begin(), names.end(), name) - names.begin());
    };
    for (int i = 0; i < e["weight"].get<int>(); ++i)
      echo += at(e["from"]) + " " + at(e["to"]) + " 1 \n";
  }
  const std::string args =
      quorvel_test::Echo(kDp, {"--weights", "--threads", "1", file.path()});
  EXPECT_EQ(report.out.substr(args.size(), echo.size()), echo);
  EXPECT_NE(report.out.find("\nread as an edge list: 5 vertices, 9 edges\n"), std::string::npos);
}

// Names that JSON must escape come out as valid JSON, read back the same;
// bytes that are not UTF-8 as \xHH.
TEST(DpOutputs, JsonEscapesAnyName) {
  TempFile file("digraph { \"q\\\"uote\" -> \"back\\\\slash\"; \"tab\there\" -> \"<&>\";"
                " \"\xff\xfe\" -> \"q\\\"uote\" }");
  const RunResult run = RunDp({file.path(), "--output", "json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json answer = Json::parse(run.out);
  EXPECT_EQ(answer["vertices"], Json::array({"q\"uote", "back\\\\slash", "tab\\x09here",
                                             "<&>", "\\xFF\\xFE"}));
}

// --no-echo leaves the graph echo out and nothing else.
TEST(DpOutputs, NoEchoLeavesOutTheGraphEchoOnly) {
  TempFile file("a b\nb a\n");
  const RunResult with = RunDp({file.path()});
  const RunResult without = RunDp({"--no-echo", file.path()});
  ASSERT_EQ(without.status, 0);
  const std::string args = quorvel_test::Echo(kDp, {"--no-echo", file.path()});
  EXPECT_EQ(without.out.compare(0, args.size() + 8, args + "read as "), 0) << without.out;
  EXPECT_EQ(Report(with.out), Report(without.out));
}

struct OptionCase {
  const char *name;
  std::vector<std::string> args;  // GRAPH stands for a graph file
  int status;
  std::string says;  // a piece of standard output (status 0) or of the error
};

TEST(DpOptions, GoodAndBad) {
  TempFile file("a b\nb a\n");
  const OptionCase cases[] = {
      {"Help", {"--help"}, 0, "Usage: Quorvel-dp [OPTIONS] FILE\n"},
      {"ShortHelp", {"-h"}, 0, "Usage: Quorvel-dp [OPTIONS] FILE\n"},
      {"Version", {"--version"}, 0, "Quorvel-dp 1.0\n"},
      {"FileAlone", {"GRAPH"}, 0, "\nZ = 1 ;\n"},
      {"OptionsAfterTheFile", {"GRAPH", "--output", "order", "--threads", "2"}, 0, "Z = 1 ;\n"},
      {"ValuesAfterEquals", {"--threads=2", "--time-limit=2.5", "--memory=512M", "GRAPH"}, 0,
       "\nZ = 1 ;\n"},
      {"MemoryUnits", {"--memory", "4G", "--memory", "100000000", "--memory", "64MiB", "GRAPH"},
       0, "\nZ = 1 ;\n"},
      {"FormatAndOutput", {"--format", "edges", "--output", "report", "GRAPH"}, 0, "\nZ = 1 ;\n"},
      {"DashDashEndsTheOptions", {"--", "GRAPH"}, 0, "\nZ = 1 ;\n"},
      {"NoFile", {}, 1, "Quorvel-dp: no graph file given"},
      {"TwoFiles", {"GRAPH", "GRAPH"}, 1, "Quorvel-dp: one graph file at a time"},
      {"Unknown", {"--bogus", "GRAPH"}, 1, "Quorvel-dp: unknown option '--bogus'"},
      {"UnknownShort", {"-x", "GRAPH"}, 1, "Quorvel-dp: unknown option '-x'"},
      {"MissingValue", {"GRAPH", "--threads"}, 1, "Quorvel-dp: option --threads needs a value"},
      {"NegativeThreads", {"--threads", "-1", "GRAPH"}, 1, "--threads wants a whole number"},
      {"WordThreads", {"--threads", "two", "GRAPH"}, 1, "not 'two'"},
      {"SignedThreads", {"--threads", "+2", "GRAPH"}, 1, "--threads wants"},
      {"ZeroTime", {"--time-limit", "0", "GRAPH"}, 1, "--time-limit wants a number of seconds"},
      {"NegativeTime", {"--time-limit", "-1", "GRAPH"}, 1, "--time-limit wants"},
      {"EndlessTime", {"--time-limit", "inf", "GRAPH"}, 1, "--time-limit wants"},
      {"TimeWithUnit", {"--time-limit", "10s", "GRAPH"}, 1, "not '10s'"},
      {"ZeroMemory", {"--memory", "0", "GRAPH"}, 1, "--memory wants at least 1K"},
      // bytes: a number without a unit, below what the tables take empty
      {"BytesBelowOneK", {"--memory", "1.5", "GRAPH"}, 1, "--memory wants at least 1K"},
      {"BadUnit", {"--memory", "12Q", "GRAPH"}, 1, "not '12Q'"},
      {"BadFormat", {"--format", "xml", "GRAPH"}, 1,
       "--format wants quorvel, edges, csv, tsv, dot, graphml, gml or pajek, not 'xml'"},
      {"BadOutput", {"--output", "pdf", "GRAPH"}, 1, "--output wants report, order or json"},
      {"FlagWithValue", {"--no-echo=yes", "GRAPH"}, 1, "option --no-echo takes no value"},
      {"ControlCharacters", {"--\x1b[2J", "GRAPH"}, 1, "unknown option '--?[2J'"},
      // the echo quotes it: no forged graph echo
      {"NewlineInASecondFile", {"GRAPH", "x\n3 1\n2 0 1 "}, 1, "one graph file at a time"},
  };
  for (const OptionCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (const std::string &a : c.args) args.push_back(a == "GRAPH" ? file.path() : a);
    const RunResult run = RunDp(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
      EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.out, "") << "standard output holds only an answer";
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
  }
}

// Every option --help lists is in the man page, and the reverse.
TEST(DpOptions, HelpAndManPageListTheSameOptions) {
  const std::string help = RunDp({"--help"}).out;
  const std::string man = quorvel_test::ReadFile(QUORVEL_SOURCE_DIR "/man/Quorvel-dp.1");
  ASSERT_FALSE(man.empty());
  // "--name" in the help, "\-\-name" (dashes escaped) in the man page
  const auto options = [](const std::string &text, const std::string &dash) {
    std::set<std::string> found;
    for (size_t at = text.find(dash + dash); at != std::string::npos;
         at = text.find(dash + dash, at + 1)) {
      std::string name;
      for (size_t i = at + 2 * dash.size(); i < text.size();) {
        if (std::islower(static_cast<unsigned char>(text[i]))) {
          name += text[i++];
        } else if (!name.empty() && text.compare(i, dash.size(), dash) == 0) {
          name += '-';
          i += dash.size();
        } else {
          break;
        }
      }
      if (!name.empty()) found.insert(name);
    }
    return found;
  };
  const std::set<std::string> in_help = options(help, "-"), in_man = options(man, "\\-");
  EXPECT_EQ(in_help, in_man);
}

// A stopped run: status 2, one not-proven line among the run's lines with
// L <= Z, and a complete report that Quorvel-draw accepts.
void ExpectNotProvenReport(const std::string &out, int status, const char *reason) {
  EXPECT_EQ(status, 2);
  std::istringstream lines(out);
  int found = 0;
  long lower = -1;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("not proven optimal, lower bound ", 0) != 0) continue;
    ++found;
    char why[64] = "";
    EXPECT_EQ(std::sscanf(line.c_str(), "not proven optimal, lower bound %ld (%63[^)])", &lower, why), 2)
        << line;
    if (reason) {
      EXPECT_STREQ(why, reason);
    }
  }
  EXPECT_EQ(found, 1) << out;
  const std::string report = Report(out);
  long width = -1;
  ASSERT_EQ(std::sscanf(report.c_str(), "\nZ = %ld ;", &width), 1) << out.substr(0, 300);
  EXPECT_GE(lower, 1);
  EXPECT_LE(lower, width);
  TempFile saved(out, "report.txt");
  RunOptions from_file;
  from_file.input = saved.path();
  const RunResult drawn = quorvel_test::Run(QUORVEL_DRAW_BINARY, {}, from_file);
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_NE(drawn.out.find("</svg>"), std::string::npos);
}

TEST(DpStopping, TimeLimitGivesTheBestOrderWithStatus2) {
  TempFile file(HardGraph());
  const auto start = std::chrono::steady_clock::now();
  const RunResult run = RunDp({"--time-limit", "1.5", file.path()});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 1.5 + 20) << "far past the limit";  // a loaded machine
  ExpectNotProvenReport(run.out, run.status, nullptr);
  // the JSON says the same
  const RunResult json = RunDp({"--time-limit", "0.5", file.path(), "--output", "json"});
  EXPECT_EQ(json.status, 2);
  const Json answer = Json::parse(json.out);
  EXPECT_FALSE(answer["proven"].get<bool>());
  EXPECT_LE(answer["lower_bound"].get<int64_t>(), answer["width"].get<int64_t>());
  EXPECT_NE(json.err.find("not proven optimal, lower bound "), std::string::npos) << json.err;
  // the unproven part: what proved its bound, what found its order, and
  // the width over the bound, in the JSON and on the part's line
  ASSERT_EQ(answer["parts"].size(), 1u);
  const Json &part = answer["parts"][0];
  EXPECT_FALSE(part["optimal"].get<bool>());
  EXPECT_FALSE(part["settled"].get<bool>());
  const std::vector<std::string> bounds = {"cuts", "flow", "search"},
                                  orders = {"heuristic", "order search", "search"};
  EXPECT_NE(std::find(bounds.begin(), bounds.end(), part["lower_bound_by"]), bounds.end()) << part;
  EXPECT_NE(std::find(orders.begin(), orders.end(), part["width_by"]), orders.end()) << part;
  EXPECT_DOUBLE_EQ(part["ratio"].get<double>(), part["width"].get<double>() /
                                                    part["lower_bound"].get<double>());
  const size_t at = run.out.find("\npart of 200 vertices");
  ASSERT_NE(at, std::string::npos) << run.out.substr(0, 2000);
  const std::string line = run.out.substr(at + 1, run.out.find('\n', at + 1) - at - 1);
  long width = 0, lower = 0;
  char bound_by[32] = "", width_by[32] = "";
  double ratio = 0;
  ASSERT_EQ(std::sscanf(line.c_str(),
                        "part of 200 vertices and %*d edges: width %ld, not proven (lower bound "
                        "%ld from the %31[a-z], width %lf times it, order from the %31[a-z ],",
                        &width, &lower, bound_by, &ratio, width_by),
            5)
      << line;
  EXPECT_NEAR(ratio, static_cast<double>(width) / static_cast<double>(lower), 0.006) << line;
  EXPECT_NE(std::find(bounds.begin(), bounds.end(), bound_by), bounds.end()) << line;
  EXPECT_NE(std::find(orders.begin(), orders.end(), width_by), orders.end()) << line;
}

// SIGINT, SIGTERM and SIGHUP (a closed terminal or ssh session) once the
// solve has begun: the same, "interrupted".
TEST(DpStopping, SignalGivesTheBestOrderWithStatus2) {
  TempFile file(HardGraph());
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const std::string out = file.dir() + "/out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args{kDp, "--time-limit", "100", file.path()};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kDp.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // the solve has begun once the parts line is out
    int status = -1;
    bool exited = false;
    for (int waited = 0; waited < 3000 && !exited; ++waited) {
      if (quorvel_test::ReadFile(out).find("strongly connected part") != std::string::npos) break;
      exited = waitpid(pid, &status, WNOHANG) == pid;
      usleep(10000);
    }
    ASSERT_FALSE(exited) << "ended before the signal: " << quorvel_test::ReadFile(out);
    usleep(200000);
    kill(pid, signal);
    for (int waited = 0; waited < 3000 && !exited; ++waited) {
      exited = waitpid(pid, &status, WNOHANG) == pid;
      if (!exited) usleep(10000);
    }
    if (!exited) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "still running 30 s after the signal";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    ExpectNotProvenReport(quorvel_test::ReadFile(out), WEXITSTATUS(status), "interrupted");
    std::remove(out.c_str());
  }
}

}  // namespace
