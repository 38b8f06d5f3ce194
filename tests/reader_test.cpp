// SPDX-License-Identifier: GPL-3.0-or-later
// The graph file reader: header values, edge lines, and what it refuses.
#include <gtest/gtest.h>

#include "quorvel.h"
#include "support.h"

namespace {

using quorvel_test::TempFile;

TEST(ConvertToInteger, FollowsTheFormatsConversion) {
  const struct {
    const char *text;
    int32_t value;
  } cases[] = {
      {"5", 5},           {"  \t5", 5},       {"+7", 7},
      {"-12", -12},       {"12abc", 12},      {"abc", 0},
      {"", 0},            {"-", 0},           {"5\r", 5},
      {"0000000000005", 5}, {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN}, {"3=4", 3}, {"4\t7", 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(ConvertToInteger(c.text).has_value());
    EXPECT_EQ(*ConvertToInteger(c.text), c.value);
  }
}

TEST(ConvertToInteger, RefusesNumbersBeyond32Bits) {
  for (const char *text : {"2147483648", "-2147483649", "99999999999999999999999",
                           "4294967296"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ConvertToInteger(text).has_value());
  }
}

TEST(GetInputParameter, TakesEverythingAfterTheFirstEquals) {
  EXPECT_EQ(getInputParameter("vertices=3"), "3");
  EXPECT_EQ(getInputParameter("n=3=4"), "3=4");
  EXPECT_EQ(getInputParameter("no equals sign"), "");
  EXPECT_EQ(getInputParameter("n="), "");
  const std::string long_value(10000, '7');
  EXPECT_EQ(getInputParameter("n=" + long_value), long_value);
}

// Each parameterized case is named by its own name field.
const auto CaseName = [](const auto &info) { return std::string(info.param.name); };

struct HeaderCase {
  const char *name;
  const char *contents;
  int32_t n, m;
};

class Header : public testing::TestWithParam<HeaderCase> {};

TEST_P(Header, GivesTheCounts) {
  TempFile file(GetParam().contents);
  int32_t n = -1, m = -1;
  InitializeGraph(file.path().c_str(), &n, &m);
  EXPECT_EQ(n, GetParam().n);
  EXPECT_EQ(m, GetParam().m);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Header,
    testing::Values(
        HeaderCase{"Named", "vertices=3\nedges=2\n", 3, 2},
        HeaderCase{"FreeKeys", "a=3\nb=2\n", 3, 2},
        HeaderCase{"LeadingBlank", "n= 5\nm=0\n", 5, 0},
        HeaderCase{"NoDigits", "n=abc\nm=0\n", 0, 0},
        HeaderCase{"EmptyValue", "n=\nm=0\n", 0, 0},
        HeaderCase{"NoEqualsSign", "n 4\nm=0\n", 0, 0},
        HeaderCase{"SecondEquals", "n=3=4\nm=1\n", 3, 1},
        HeaderCase{"FifteenCharacters", "n=0000000000005\r\nm=1\r\n", 5, 1},
        HeaderCase{"LineOrderDecides", "edges=2\nvertices=3\n", 2, 3},
        HeaderCase{"LongValue", "n=0000000000000000000000000000000004\nm=1", 4, 1},
        HeaderCase{"LongKey",
                   "a very long key, longer than any buffer would hold, "
                   "really much longer than two hundred and fifty characters "
                   "...........................................................,"
                   "...........................................................,"
                   "...........................................................="
                   "6\nm=2\n",
                   6, 2}),
    CaseName);

struct RefusedCase {
  const char *name;
  const char *contents;
  long line;
  const char *message;
};

// Reading, done by read, must stop with the given message about the line.
template <typename Read>
void ExpectRefused(Read read, const RefusedCase &c) {
  try {
    read();
    ADD_FAILURE() << "accepted";
  } catch (const QuorvelError &error) {
    EXPECT_EQ(error.line, c.line);
    EXPECT_STREQ(error.what(), c.message);
  }
}

class RefusedHeader : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedHeader, NamesTheLine) {
  TempFile file(GetParam().contents);
  int32_t n, m;
  ExpectRefused(
      [&] {
        InitializeGraph(file.path().c_str(), &n, &m);
        ComputeModelSize(n, m);
      },
      GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedHeader,
    testing::Values(
        RefusedCase{"EmptyFile", "", 1, "missing the vertex count line"},
        RefusedCase{"OneLine", "n=3\n", 2, "missing the edge count line"},
        RefusedCase{"NegativeVertices", "n=-3\nm=2\n", 1,
                    "vertex count -3 is negative"},
        RefusedCase{"NegativeEdges", "n=3\nm=-1\n", 2,
                    "edge count -1 is negative"},
        RefusedCase{"VerticesBeyond32Bits", "n=2147483648\nm=0\n", 1,
                    "vertex count '2147483648' is outside the signed 32-bit range"},
        RefusedCase{"EdgesBeyond32Bits", "n=3\nm=-99999999999\n", 2,
                    "edge count '-99999999999' is outside the signed 32-bit range"},
        RefusedCase{"EdgesWithoutVertices", "n=0\nm=4\n", 2,
                    "4 edges but no vertices"},
        // a vertex count that only the rules read as 0 is the cause named
        RefusedCase{"EdgesButVertexCountWithoutEquals", "3\nedges=3\n", 1,
                    "3 edges but no vertices: line 1, '3', reads as 0: a "
                    "header line without '=' or without digits reads 0"},
        RefusedCase{"EdgesButHexVertexCount", "n=0x10\r\nm=1\r\n", 1,
                    "1 edge but no vertices: line 1, 'n=0x10', reads as 0: "
                    "text after a number's digits, or in place of a number, "
                    "is not read"},
        RefusedCase{"TooManyColumns", "n=10001\nm=0\n", 0,
                    "the model for 10001 vertices and 0 edges needs 100020002 "
                    "columns, more than GLPK's limit of 100000000"},
        RefusedCase{"TooManyRows", "n=2000\nm=2\n", 0,
                    "the model for 2000 vertices and 2 edges needs 2666674000 "
                    "rows, more than GLPK's limit of 100000000"},
        RefusedCase{"ManyEdges", "n=200\nm=100\n", 0,
                    "the model for 200 vertices and 100 edges needs 133350400 "
                    "rows, more than GLPK's limit of 100000000"},
        RefusedCase{"HugeCounts", "n=2147483647\nm=2147483647\n", 0,
                    "the model for 2147483647 vertices and 2147483647 edges "
                    "needs 9223372028264841219 columns, more than GLPK's limit "
                    "of 100000000"}),
    CaseName);

TEST(InitializeGraph, CannotOpenAMissingFile) {
  int32_t n, m;
  EXPECT_THROW(InitializeGraph("/nonexistent/graph.txt", &n, &m),
               CannotOpenError);
  std::vector<Edge> edges;
  EXPECT_THROW(InitializeInputArray("/nonexistent/graph.txt", edges, 1, 1),
               CannotOpenError);
}

// The file is read twice: anything but a regular file is refused before
// anything is read, naming what it is; a read error is not the end of the
// file.
TEST(InitializeGraph, ReadsOnlyARegularFileAndTellsReadErrors) {
  TempFile file("");
  const struct {
    std::string path;
    long line;
    const char *message;
  } cases[] = {
      {file.dir(), 0, "is a directory, not a graph file"},
      {"/dev/null", 0,
       "is a character device, not a regular file: the graph file is read twice"},
      {"/proc/self/mem", 1, "cannot read: Input/output error"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    int32_t n, m;
    ExpectRefused([&] { InitializeGraph(c.path.c_str(), &n, &m); },
                  RefusedCase{"", "", c.line, c.message});
    std::vector<Edge> edges;
    ExpectRefused([&] { InitializeInputArray(c.path.c_str(), edges, 0, 0); },
                  RefusedCase{"", "", c.line, c.message});
  }
}

// The edge pass trusts the counts of the header pass only as long as the
// file still gives them.
TEST(InitializeInputArray, RefusesAFileChangedSinceTheHeaderPass) {
  const struct {
    const char *now;  // the file's text at the edge pass
    long line;
    const char *message;
  } cases[] = {
      {"n=4\nm=2\n0 1\n1 2\n", 1,
       "the file changed between its two reads: its header no longer gives 3 "
       "vertices"},
      {"n=3\nm=1\n0 1\n", 2,
       "the file changed between its two reads: its header no longer gives 2 "
       "edges"},
      {"n=3\n", 2,
       "the file changed between its two reads: its header no longer gives 2 "
       "edges"},
      {"", 1,
       "the file changed between its two reads: its header no longer gives 3 "
       "vertices"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.now);
    TempFile file("n=3\nm=2\n0 1\n1 2\n");
    int32_t n, m;
    InitializeGraph(file.path().c_str(), &n, &m);
    std::ofstream(file.path(), std::ios::trunc) << c.now;
    std::vector<Edge> edges;
    ExpectRefused([&] { InitializeInputArray(file.path().c_str(), edges, m, n); },
                  RefusedCase{"", "", c.line, c.message});
  }
}

// Reads a file holding the header "n=100", "m=<count>" and the given edge
// lines; the endpoints of these cases stay below 100.
std::vector<Edge> ReadEdges(const std::string &edge_lines, int32_t m) {
  TempFile file("n=100\nm=" + std::to_string(m) + "\n" + edge_lines);
  std::vector<Edge> edges{{9, 9, 9}};
  InitializeInputArray(file.path().c_str(), edges, m, 100);
  return edges;
}

TEST(InitializeInputArray, ReadsEachEdgeLineAsTheFormatSays) {
  const struct {
    const char *line;
    Edge edge;
  } cases[] = {
      {"4 7\n", {4, 7, 1}},       {"4 7 9\n", {4, 7, 9}},
      {"4 7 \n", {4, 7, 0}},      {"4  7\n", {4, 0, 7}},
      {" 4 7\n", {0, 4, 7}},      {"4 \n", {4, 0, 1}},
      {"4\t7 9\n", {4, 9, 1}},    {"4 \t7\n", {4, 7, 1}},
      {"4 7 9\r\n", {4, 7, 9}},   {"4 7", {4, 7, 1}},
      {"4 7 9 11 13 15\n", {4, 7, 9}},  // only the first three count
      {"4\n", {4, 0, 1}},         {"\n", {0, 0, 1}},
      {"00000000000000000000004 0000000000000000000007\n", {4, 7, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
    const std::vector<Edge> edges = ReadEdges(c.line, 1);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].from, c.edge.from);
    EXPECT_EQ(edges[0].to, c.edge.to);
    EXPECT_EQ(edges[0].weight, c.edge.weight);
  }
}

TEST(InitializeInputArray, EveryLineStartsFromZero) {
  // A single-token line does not inherit the numbers of the line before.
  const std::vector<Edge> edges = ReadEdges("4 7 9\n5\n\n", 3);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ((std::vector<int32_t>{edges[1].from, edges[1].to, edges[1].weight}),
            (std::vector<int32_t>{5, 0, 1}));
  EXPECT_EQ((std::vector<int32_t>{edges[2].from, edges[2].to, edges[2].weight}),
            (std::vector<int32_t>{0, 0, 1}));
}

TEST(InitializeInputArray, MissingLinesLeaveZeroRecords) {
  const std::vector<Edge> edges = ReadEdges("1 2 3\n", 3);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0].weight, 3);
  for (int i : {1, 2}) {
    EXPECT_EQ(edges[i].from, 0);
    EXPECT_EQ(edges[i].to, 0);
    EXPECT_EQ(edges[i].weight, 0);
  }
}

TEST(InitializeInputArray, SurplusLinesAreNotStored) {
  const std::vector<Edge> edges = ReadEdges("1 2\n3 4\n5 6\n\n", 2);
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[1].from, 3);
}

TEST(InitializeInputArray, ReadsLinesOfAnyLength) {
  // Thousands of characters before the line end: no piece of it is
  // taken for a line of its own.
  const std::string line = std::string(5000, '0') + "3 " + std::string(5000, '0') +
                           "8" + std::string(3000, ' ') + "\n";
  const std::vector<Edge> edges = ReadEdges(line + "1 2\n", 2);
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[0].from, 3);
  EXPECT_EQ(edges[0].to, 8);
  EXPECT_EQ(edges[0].weight, 0);
  EXPECT_EQ(edges[1].from, 1);
}

// The contents here are the edge lines after the header "n=5", "m=3".
class RefusedEdge : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedEdge, NamesTheLineAndTheValue) {
  TempFile file(std::string("n=5\nm=3\n") + GetParam().contents);
  std::vector<Edge> edges;
  ExpectRefused(
      [&] { InitializeInputArray(file.path().c_str(), edges, 3, 5); },
      GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedEdge,
    testing::Values(
        RefusedCase{"ToVertexTooLarge", "0 1\n1 5\n", 4,
                    "to-vertex 5 is outside 0..4"},
        RefusedCase{"NegativeFromVertex", "0 1\n1 2\n-1 2\r\n", 5,
                    "from-vertex -1 is outside 0..4"},
        RefusedCase{"EndpointBeyond32Bits", "4294967296 1\n", 3,
                    "number '4294967296' is outside the signed 32-bit range"},
        RefusedCase{"WeightBeyond32Bits", "0 1\n0 1 -2147483649\n", 4,
                    "number '-2147483649' is outside the signed 32-bit range"}),
    CaseName);

}  // namespace
