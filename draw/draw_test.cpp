// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-draw on the real binary: which reports it draws and what the
// picture holds, read back with an XML parser and compared with the
// arrangement worked out here from the report's own lines; which inputs it
// refuses, and with what line; and the channels it reads and writes.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "sample_report.h"
#include "support.h"

namespace {

using quorvel_test::ReadFile;
using quorvel_test::Run;
using quorvel_test::RunOptions;
using quorvel_test::RunQuorvel;
using quorvel_test::RunResult;
using quorvel_test::TempFile;

// The build passes the path of the program under test as a macro. The tests below run that binary
// as a separate process, so status, signal, both output streams and memory limits are observed
// from outside.
const std::string kDraw = QUORVEL_DRAW_BINARY;

// The report goes through a temporary file named as the only argument. The file object lives until
// the function returns, so it exists for the whole run.
RunResult Draw(const std::string &input) {
  TempFile file(input, "report.txt");
  return Run(kDraw, {file.path()});
}

// ---- the arrangement, worked out from the report's lines by brute force

struct Expected {
  std::string file;
  // The width is the number the report prints, while count is worked out from the edges. Comparing
  // the two decides which gaps should stand out in the picture.
  int n = 0, width = 0;
  std::vector<int> vertex_at;  // left to right
  int forward = 0, backward = 0, loops = 0;
  // Stays empty for zero or one vertex, because a gap needs a vertex on both sides.
  std::vector<int> count;  // gaps 0..n-2
  std::string lower_bound;  // Quorvel-dp's when it did not prove its width
};

// Reads the report loosely with sscanf, apart from the program's own strict reader, and ignores
// the crossing lines: the counts come from the edges and the placement alone. It suits only
// reports that should be drawn, because a vertex or position outside 0..n-1 makes at() throw.
Expected Solve(const std::string &report) {
  Expected expected;
  std::istringstream in(report);
  std::string line;
  int argc = 0;
  std::getline(in, line);
  std::sscanf(line.c_str(), "argc = %d", &argc);
  // The index is tested before the line is read, so exactly argc lines are consumed and the counts
  // line is left for the next read. With argc = 2 these are the lines of arg 0 and arg 1.
  for (int i = 0; i < argc && std::getline(in, line); ++i)
    if (i == 1) expected.file = line.substr(std::strlen("arg 1: "));
  int m = 0;
  std::getline(in, line);
  std::sscanf(line.c_str(), "%d %d", &expected.n, &m);
  // The list is sized from the counts line first, then one line is read into each element. Only
  // the two endpoints are taken; the weight that follows them plays no part in the picture's
  // counts.
  std::vector<std::pair<int, int>> edges(m);
  for (auto &[from, to] : edges) {
    std::getline(in, line);
    std::sscanf(line.c_str(), "%d %d", &from, &to);
  }
  std::vector<int> position(expected.n);
  while (std::getline(in, line)) {
    // getline keeps the carriage return of a CRLF report. Left in place, it would be the last
    // character where the bound's line must end in a digit or a closing bracket, and the bound
    // would be missed.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // ^not proven optimal, lower bound ([0-9]+)( \(.*\))?$
    const std::string lead = "not proven optimal, lower bound ";
    // A line shorter than the lead compares unequal without throwing, since the comparison starts
    // at 0.
    const bool starts = line.compare(0, lead.size(), lead) == 0;
    // The first character after the lead that is not a digit, or npos when the digits run to the
    // end of the line or the line is shorter than the lead.
    const size_t digits = line.find_first_not_of("0123456789", lead.size());
    // The lead is 32 characters long. In "lower bound 1 (time limit)" digits is 33, " (" follows
    // and the line ends in ")", so the bound is the one character at 32, "1". In "lower bound 1 or
    // so" the two characters at 33 are " o" and the line is passed over. When nothing follows the
    // lead, the substring is empty, which means no bound.
    if (starts && digits != lead.size() &&
        (digits == std::string::npos ||
         (line.compare(digits, 2, " (") == 0 && line.back() == ')')))
      expected.lower_bound = line.substr(lead.size(), digits - lead.size());
    int v, p;
    // sscanf returns the number of values converted, so a line such as "Z = x" gives 0 and falls
    // through to the placement test.
    if (std::sscanf(line.c_str(), "Z = %d ;", &expected.width) == 1) continue;
    // Both numbers must convert. A crossing line starts with "edge", fails at the first number and
    // is ignored.
    if (std::sscanf(line.c_str(), "%d corresponds to %d", &v, &p) == 2)
      position.at(v) = p;
  }
  expected.vertex_at.resize(expected.n);
  // Turns the position of each vertex into the vertex at each position. In a report that places
  // vertex 0 at 1 and vertex 1 at 0, the result is 1, 0.
  for (int v = 0; v < expected.n; ++v) expected.vertex_at.at(position[v]) = v;
  for (const auto &[from, to] : edges) {
    const int a = position.at(from), b = position.at(to);
    // The conditional yields one of the three counters itself, which is then incremented.
    // Positions are distinct in a drawn report, so equal positions mean that both ends are the
    // same vertex.
    ++(a < b ? expected.forward : a > b ? expected.backward : expected.loops);
  }
  // Gap g lies between positions g and g + 1. Writing the test as g + 1 < n leaves no gaps for n =
  // 0 or n = 1.
  for (int g = 0; g + 1 < expected.n; ++g) {
    int count = 0;
    // An edge crosses gap g when it starts at or before g and ends after it, so backward edges and
    // loops add nothing. For the cycle in kReport the edges 0 -> 1 and 1 -> 2 give the counts 1,
    // 1, and the edge from position 2 back to 0 crosses neither gap. Parallel edges count once
    // each.
    for (const auto &[from, to] : edges)
      count += position[from] <= g && g < position[to];
    expected.count.push_back(count);
  }
  return expected;
}

// ---- the picture, as an XML parser reads it

struct Picture {
  double width = 0, height = 0;  // of the viewBox
  std::string title;
  std::vector<std::pair<double, int>> dots;  // (x, label), in document order
  int forward = 0, backward = 0, loops = 0, forward_heads = 0;
  // A label without text is stored as -1, which no real count equals, so it shows up as a mismatch
  // instead of passing for 0.
  std::vector<int> count;         // the gap labels' values, left to right
  // Parallel to count: both grow together, one entry for each gap label.
  std::vector<bool> at_width;     // which of them stand out
  int width_bands = 0;
};

// An element without the attribute gives an empty string, so callers can compare the class without
// a null check.
std::string Class(const tinyxml2::XMLElement *element) {
  const char *value = element->Attribute("class");
  return value ? value : "";
}

// Visits an element before its children and the children in document order, so the lists in
// Picture follow the order of the SVG text. Elements whose name and class match none of the tests
// are passed over, but their children are still visited, so grouping elements do not hide
// anything.
void Collect(const tinyxml2::XMLElement *element, Picture &picture) {
  const std::string name = element->Name(), kind = Class(element);
  if (name == "circle" && kind == "vertex") {
    // the label is the text element that follows the dot
    const auto *label = element->NextSiblingElement("text");
    // A dot with no text element after it, or with an empty one, gets the label -1. No vertex has
    // that number, so the comparison with the expected order fails.
    picture.dots.emplace_back(element->DoubleAttribute("cx"),
                              label && label->GetText() ? std::atoi(label->GetText()) : -1);
  }
  if (name == "path" && kind == "forward") {
    ++picture.forward;
    // The attribute is null when absent and must be tested before it is made a string. The boolean
    // result adds 1 only for an arc that carries the forward arrowhead.
    const char *head = element->Attribute("marker-end");
    picture.forward_heads += head && std::string(head) == "url(#forward-head)";
  }
  if (name == "path" && kind == "backward") ++picture.backward;
  if (name == "path" && kind == "loop") ++picture.loops;
  if (name == "rect" && kind == "width-gap") ++picture.width_bands;
  // The prefix test accepts both "count" and "count at-width"; the exact comparison two lines
  // below then tells them apart.
  if (name == "text" && kind.compare(0, 5, "count") == 0) {
    picture.count.push_back(element->GetText() ? std::atoi(element->GetText()) : -1);
    picture.at_width.push_back(kind == "count at-width");
  }
  for (auto *child = element->FirstChildElement(); child;
       child = child->NextSiblingElement())
    Collect(child, picture);
}

// Parses svg, failing the test unless it is a well-formed SVG 1.1 document
// with a viewBox that matches its size.
Picture ReadPicture(const std::string &svg) {
  // The function returns a value, which the fatal ASSERT macros do not allow. It therefore records
  // failures with EXPECT and returns what it has read so far.
  Picture picture;
  tinyxml2::XMLDocument document;
  EXPECT_EQ(document.Parse(svg.data(), svg.size()), tinyxml2::XML_SUCCESS)
      << document.ErrorStr();
  const auto *root = document.RootElement();
  // Without a root there is nothing to query, so this must come before the first use of root.
  if (!root) {
    ADD_FAILURE() << "no root element";
    return picture;
  }
  EXPECT_STREQ(root->Name(), "svg");
  EXPECT_STREQ(root->Attribute("xmlns"), "http://www.w3.org/2000/svg");
  EXPECT_STREQ(root->Attribute("version"), "1.1");
  // Starting at -1 makes the two checks against 0 below fail as well when the viewBox is absent or
  // cannot be parsed.
  double x = -1, y = -1;
  const char *view_box = root->Attribute("viewBox");
  EXPECT_TRUE(view_box && std::sscanf(view_box, "%lf %lf %lf %lf", &x, &y,
                                      &picture.width, &picture.height) == 4);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // The size attributes must equal the viewBox numbers exactly, so one user unit is one pixel. The
  // rendering test relies on this when it compares pixel widths with the viewBox.
  EXPECT_EQ(root->DoubleAttribute("width"), picture.width);
  EXPECT_EQ(root->DoubleAttribute("height"), picture.height);
  const auto *title = root->FirstChildElement("title");
  picture.title = title && title->GetText() ? title->GetText() : "";
  Collect(root, picture);
  return picture;
}

// The picture shows the arrangement the report describes, and nothing else.
void ExpectPictureOf(const std::string &report, const RunResult &run) {
  // A fatal check, so the output of a failed run is not parsed as a picture. It leaves only this
  // function; the calling test goes on.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Expected expected = Solve(report);
  const Picture picture = ReadPicture(run.out);
  std::vector<int> labels;
  for (size_t i = 0; i < picture.dots.size(); ++i) {
    labels.push_back(picture.dots[i].second);
    // The x coordinates must strictly increase in document order. Only then does the list of
    // labels, also in document order, show the vertices from left to right.
    if (i > 0) {
      EXPECT_LT(picture.dots[i - 1].first, picture.dots[i].first);
    }
  }
  EXPECT_EQ(labels, expected.vertex_at);
  EXPECT_EQ(picture.forward, expected.forward);
  // Each forward arc must carry its arrowhead, so both tallies are compared with the same expected
  // number.
  EXPECT_EQ(picture.forward_heads, expected.forward);
  EXPECT_EQ(picture.backward, expected.backward);
  EXPECT_EQ(picture.loops, expected.loops);
  EXPECT_EQ(picture.count, expected.count);
  std::vector<bool> at_width;
  // Where the width is 0 every gap count is 0 and would equal it. Requiring a positive width
  // expects no gap to stand out in such a picture.
  for (const int c : expected.count)
    at_width.push_back(expected.width > 0 && c == expected.width);
  EXPECT_EQ(picture.at_width, at_width);
  // One band is expected for each gap at the width: kReport has counts 1, 1 and width 1, so two
  // bands.
  EXPECT_EQ(picture.width_bands, std::count(at_width.begin(), at_width.end(), true));
  // The part of the title after the file name, up to the vertex count. For kReport it is ": width
  // 1, 3"; with a bound of 1 it is ": width 1 (not proven optimal, lower bound 1), 3".
  const std::string caption =
      ": width " + std::to_string(expected.width) +
      (expected.lower_bound.empty()
           ? ""
           : " (not proven optimal, lower bound " + expected.lower_bound + ")") +
      ", " + std::to_string(expected.n);
  EXPECT_NE(picture.title.find(caption), std::string::npos) << picture.title;
}

// Runs the real solver on the graph text, so the pictures are tested on reports as it prints them.
// A failed solve is recorded here, and its output is still returned.
std::string QuorvelReport(const std::string &graph) {
  TempFile file(graph);
  const RunResult run = RunQuorvel({file.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// Graphs Quorvel solves for the pictures: the bundled examples and the
// shapes that are drawn differently.
TEST(Picture, ShowsTheArrangementOfEveryReport) {
  // The written-out graphs cover parallel edges in one direction beside an edge the other way,
  // repeated loops, a single vertex that has no gap, and a two-vertex graph whose edges run one
  // way.
  const struct {
    const char *name;
    std::string graph;
  } cases[] = {
      {"Path", ReadFile(QUORVEL_SOURCE_DIR "/examples/path3.txt")},
      {"Cycle", ReadFile(QUORVEL_SOURCE_DIR "/examples/cycle3.txt")},
      {"Mixed", ReadFile(QUORVEL_SOURCE_DIR "/examples/mixed5.txt")},
      {"ParallelEdgesAndLoops",
       "n=4\nm=10\n0 1\n0 1\n0 1\n1 0\n2 2\n2 2\n1 2\n2 3\n3 0\n3 1\n"},
      {"OneVertexWithALoop", "n=1\nm=1\n0 0\n"},
      {"OneForwardEdge", "n=2\nm=2\n0 1\n0 1\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string report = QuorvelReport(c.graph);
    ExpectPictureOf(report, Draw(report));
  }
}

// Both sizes stay within kLargestWhole, so each report is expected as a single arc diagram holding
// all its vertices, which is what ExpectPictureOf compares.
TEST(Picture, ShowsLargeArrangements) {
  for (const auto &[n, m] : {std::pair{50, 300}, std::pair{12, 40}}) {
    SCOPED_TRACE(std::to_string(n) + " vertices, " + std::to_string(m) + " edges");
    const std::string report = SampleReport(n, m, 7);
    const RunResult run = Draw(report);
    ExpectPictureOf(report, run);
    // the canvas grows with n: at least one dot's width per vertex
    EXPECT_GT(ReadPicture(run.out).width, 40.0 * n);
  }
}

// Whatever the graph file was called, the caption shows it and the document
// stays well-formed: markup characters escaped, bytes that are not UTF-8
// replaced. (A name holding a control character reaches it quoted, as the
// solvers echo it.)
TEST(Picture, CaptionHoldsAnyFileName) {
  // The name holds the characters that XML reserves and two bytes that cannot occur in UTF-8.
  TempFile file("n=2\nm=1\n0 1\n", "g<&\"'>\xff\xfe.txt");
  const RunResult quorvel = RunQuorvel({file.path()});
  const RunResult run = Draw(quorvel.out);
  ExpectPictureOf(quorvel.out, run);
  // The parser undoes the escaping, so the markup characters are expected as typed. Each of the
  // two bad bytes becomes one U+FFFD, the bytes EF BF BD. The width is 0 because placing vertex 1
  // before vertex 0 makes the only edge point backward.
  const std::string shown =
      file.dir() + "/g<&\"'>\xef\xbf\xbd\xef\xbf\xbd.txt: width 0, 2 vertices, 1 edge";
  EXPECT_EQ(ReadPicture(run.out).title, shown);
}

// ---- what is drawn and what is refused

// A report of the cycle 0 -> 1 -> 2 -> 0 in the order 0, 1, 2: two edges
// forward, each across one gap, one edge back.
const std::string kReport =
    "argc = 2\n"                                            // 1
    "arg 0: Quorvel\n"                                      // 2
    "arg 1: g.txt\n"                                        // 3
    "3 3\n"                                                 // 4
    "0 1 1 \n"                                              // 5
    "1 2 1 \n"                                              // 6
    "2 0 1 \n"                                              // 7
    "66, 16 1057 \n"                                        // 8
    "55\n"                                                  // 9
    "INTEGER OPTIMAL SOLUTION FOUND\n"                      // 10
    "\n"                                                    // 11
    "Z = 1 ;\n"                                             // 12
    "0 corresponds to 0, isBelongTo=1.000000e+00\n"         // 13
    "1 corresponds to 1, isBelongTo=1.000000e+00\n"         // 14
    "2 corresponds to 2, isBelongTo=1.000000e+00\n"         // 15
    "edge from=0 to=1 k=0, isBelongTo=1.000000e+00\n"       // 16
    "edge from=1 to=2 k=1, isBelongTo=1.000000e+00\n";      // 17

// kReport with line number `line` replaced by text (several lines, or none).
std::string Edit(int line, const std::string &text) {
  // Lines are numbered from 1, as in the refusals. The replacement must bring its own line ends:
  // an empty text removes the line, and a text of two lines moves each later line down by one.
  std::istringstream in(kReport);
  std::string out, current;
  for (int number = 1; std::getline(in, current); ++number)
    out += number == line ? text : current + "\n";
  return out;
}
// The first lines of kReport.
std::string Cut(int lines) {
  // Each step moves just past the next line end, so the result keeps its final one. The argument
  // must not exceed the 17 lines of kReport: after the last line end find returns npos, and npos +
  // 1 wraps to 0.
  size_t at = 0;
  for (int i = 0; i < lines; ++i) at = kReport.find('\n', at) + 1;
  return kReport.substr(0, at);
}

template <size_t N>
std::string Bytes(const char (&text)[N]) {
  // Takes the length from the array type, less the terminator, so NUL bytes inside the literal are
  // kept. Building the string from a plain pointer would stop at the first of them.
  return std::string(text, N - 1);
}

std::string Replaced(std::string text, const std::string &from,
                     const std::string &to) {
  // The search resumes after the inserted text. Without that, replacing "\n" by "\r\n" would find
  // the same line end again and never finish. The text searched for must not be empty, for a
  // similar reason.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos;
       at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The ending shared by placement and crossing lines whose value is 1. It is a plain pointer, so
// one operand beside it in a concatenation has to be a std::string; hence the conversions in the
// table.
const char *const kOne = ", isBelongTo=1.000000e+00\n";

struct Case {
  const char *name;
  std::string input;
  std::string refusal;  // after "Quorvel-draw: FILE"; empty: drawn
};

// Most inputs are kReport with one thing changed, so a refusal can be traced to that change. The
// line numbers in the refusals count lines of the edited input, not of kReport.
std::vector<Case> Cases() {
  const std::string placed = Cut(15);
  const std::string two_vertices =
      "argc = 2\narg 0: Quorvel\narg 1: p.txt\n2 2\n0 1 1 \n0 1 1 \n\nZ = 2 ;\n"
      "0 corresponds to 0" + std::string(kOne) + "1 corresponds to 1" + kOne;
  // The line names the endpoints only, so it reads the same for both parallel edges. The number
  // and order of such lines decide which edge each belongs to: gaps 0, 1, 0 mean that the first
  // edge names gaps 0 and 1 and the second names gap 0, while a single line leaves the second edge
  // uncovered.
  const std::string parallel_crossing = "edge from=0 to=1 k=0" + std::string(kOne);
  return {
      // drawn
      {"Report", kReport, ""},
      {"CarriageReturnLineFeed", Replaced(kReport, "\n", "\r\n"), ""},
      {"OtherLinesBeforeTheReport",
       Edit(8, "dynamic programming over 8 subsets\n\n\nZ\nZ = x\n"), ""},
      {"NothingBetweenEchoAndReport", Cut(7) + kReport.substr(Cut(10).size()),
       ""},
      {"MoreArguments",
       Replaced(Edit(1, "argc = 3\n"), "arg 1: g.txt\n", "arg 1: g.txt\narg 2: x\n"),
       ""},
      {"CrossingAtTheLastGap", kReport + "edge from=2 to=0 k=2" + kOne, ""},
      {"NoEdges", "argc = 2\narg 0: Q\narg 1: e.txt\n2 0\n\nZ = 0 ;\n"
                  "0 corresponds to 1" + std::string(kOne) + "1 corresponds to 0" + kOne, ""},
      {"NoVertices", "argc = 2\narg 0: Q\narg 1: e.txt\n0 0\n\nZ = 0 ;\n", ""},
      {"ParallelEdges", two_vertices + parallel_crossing + parallel_crossing, ""},
      {"NotProven", Edit(8, "not proven optimal, lower bound 1 (time limit)\n"),
       ""},
      {"NotProvenWithoutAReason", Edit(9, "not proven optimal, lower bound 0\n"),
       ""},
      {"OtherLineLikeNotProven",
       Edit(8, "not proven optimal, lower bound 1 or so\nnot proven optimal, "
               "lower bound \n"),
       ""},
      // an argument with line ends, quoted by the solver that echoed it
      {"QuotedArgument", Edit(3, "arg 1: 'c3?3 1?2 0 1 '\n"), ""},
      {"ParallelEdgesOneWithAnUnforcedGap",
       two_vertices + parallel_crossing + "edge from=0 to=1 k=1" + kOne +
       parallel_crossing, ""},

      // no complete report
      {"Empty", "", ": no complete report: the input is empty"},
      {"UsageLine", "Quorvel filename\n",
       ":1: expected Quorvel's output, which starts 'argc = N' with N of 2 or "
       "more, found 'Quorvel filename'"},
      {"ArgcOfOne", "argc = 1\narg 0: Quorvel\n",
       ":1: expected Quorvel's output, which starts 'argc = N' with N of 2 or "
       "more, found 'argc = 1'"},
      {"CannotOpenGraphFile", Cut(3) + "Cannot open input file!",
       ":4: no complete report: the last line has no line end, the output "
       "was cut short"},
      {"RefusedGraphFile", Cut(3),
       ": no complete report: the input ends before the graph echo"},
      {"FewerEdgeLinesThanM", Cut(5),
       ": no complete report: the input ends before edge line 2 of 3"},
      {"NoWidthLine", Cut(11),
       ": no complete report: no line 'Z = W ;' after the graph echo, Quorvel "
       "failed or was cut short"},
      {"WidthLineWithoutTheEmptyLine", Edit(11, ""),
       ": no complete report: no line 'Z = W ;' after the graph echo, Quorvel "
       "failed or was cut short"},
      {"LastLineCutShort", kReport.substr(0, kReport.size() - 10),
       ":17: no complete report: the last line has no line end, the output "
       "was cut short"},
      {"CarriageReturnsOnly", Replaced(kReport, "\n", "\r"),
       ":1: no complete report: the last line has no line end, the output "
       "was cut short"},
      {"ArgumentLinesCutShort", "argc = 3\narg 0: Quorvel\narg 1: g.txt\n",
       ": no complete report: the input ends before the end of the argument "
       "echo"},

      // lines that are not Quorvel's
      {"WrongArgumentNumber", Edit(3, "arg 2: g.txt\n"),
       ":3: expected argument line 'arg 1: ...', found 'arg 2: g.txt'"},
      {"CountsWithTwoBlanks", Edit(4, "3  3\n"),
       ":4: expected the graph echo's counts line 'n m', found '3  3'"},
      {"CountBeyond32Bits", Edit(4, "3 4294967299\n"),
       ":4: expected the graph echo's counts line 'n m', found '3 4294967299'"},
      {"NegativeCount", Edit(4, "-1 3\n"), ":4: a vertex or edge count below 0"},
      {"EdgeLineWithoutItsBlank", Edit(5, "0 1 1\n"),
       ":5: expected an edge line 'from to weight ', found '0 1 1'"},
      {"EdgeLineWithANul", Edit(5, Bytes("0 1\0 1 \n")),
       ":5: expected an edge line 'from to weight ', found '0 1? 1 '"},
      {"WidthLineWithoutItsBlank", Edit(12, "Z = 1;\n"),
       ":12: expected the width line 'Z = W ;', found 'Z = 1;'"},
      {"PlacementValueNotOne",
       Edit(14, "1 corresponds to 1, isBelongTo=5.000000e-01\n"),
       ":14: the value of a column in an integer solution is 0 or 1, this "
       "line shows another"},
      {"PlacementValueMisprinted", Edit(14, "1 corresponds to 1, isBelongTo=1\n"),
       ":14: expected a placement line 'V corresponds to P, isBelongTo=1...' "
       "or a crossing line, found '1 corresponds to 1, isBelongTo=1'"},
      {"EmptyLineAfterTheReport", kReport + "\n",
       ":18: expected a placement line 'V corresponds to P, isBelongTo=1...' "
       "or a crossing line, found ''"},
      {"LineLongerThanQuorvelPrints", Edit(10, std::string(2 << 20, 'x') + "\n"),
       ":10: a line longer than 1 MiB, which Quorvel never prints"},
      {"TwoReports", kReport + kReport,
       ":18: expected a placement line 'V corresponds to P, isBelongTo=1...' "
       "or a crossing line, found 'argc = 2'"},
      {"Binary", Bytes("\xff\xfe\0\x01"),
       ":1: no complete report: the last line has no line end, the output "
       "was cut short"},
      {"BinaryLine", Bytes("\x89PNG\r\n\x1a\n"),
       ":1: expected Quorvel's output, which starts 'argc = N' with N of 2 or "
       "more, found '?PNG'"},

      {"ArgumentEchoPastArgcByAnArgumentLine", Edit(3, "arg 1: g\narg 2: x\n"),
       ":4: the argument echo runs past argc = 2: an argument holding a line "
       "end was not quoted"},
      {"LowerBoundAboveTheWidth",
       Edit(8, "not proven optimal, lower bound 2 (memory)\n"),
       ":8: the lower bound 2 is above the width 1 of the order found"},
      {"TwoNotProvenLines",
       Edit(8, "not proven optimal, lower bound 1 (time limit)\n"
               "not proven optimal, lower bound 0 (interrupted)\n"),
       ":9: a second line 'not proven optimal': the output of one run has at "
       "most one"},

      // the graph
      {"EndpointOutOfRange", Edit(6, "1 3 1 \n"),
       ":6: edge 1 from 1 to 3: vertex 3 is outside 0..2"},

      // the placement
      {"VertexMissing", Edit(14, ""), ": vertex 1 has no placement line"},
      {"LastVertexMissing", Edit(15, ""), ": vertex 2 has no placement line"},
      {"VertexPlacedTwice", Edit(14, "0 corresponds to 1" + std::string(kOne)),
       ":14: vertex 0 is placed twice"},
      {"PlacementLinesOutOfOrder",
       Cut(12) + "1 corresponds to 1" + kOne + "0 corresponds to 0" + kOne +
           kReport.substr(Cut(14).size()),
       ":14: vertex 0 is placed after vertex 1: the placement lines are out "
       "of order"},
      {"PositionUsedTwice", Edit(15, "2 corresponds to 1" + std::string(kOne)),
       ":15: position 1 is used twice, by vertices 1 and 2"},
      {"VertexOutOfRange", Edit(15, "3 corresponds to 2" + std::string(kOne)),
       ":15: vertex 3 is outside 0..2"},
      {"NegativeVertex", Edit(13, "-1 corresponds to 0" + std::string(kOne)),
       ":13: vertex -1 is outside 0..2"},
      {"PositionOutOfRange", Edit(15, "2 corresponds to 3" + std::string(kOne)),
       ":15: position 3 is outside 0..2"},
      {"MorePlacementLinesThanVertices",
       placed + "3 corresponds to 0" + kOne + kReport.substr(placed.size()),
       ":16: vertex 3 is outside 0..2"},
      {"PlacementAfterCrossings", kReport + "0 corresponds to 0" + kOne,
       ":18: a placement line after the crossing lines"},
      {"HugeVertexCountFewLines",
       "argc = 2\narg 0: Q\narg 1: h.txt\n2147483647 0\n\nZ = 0 ;\n"
       "0 corresponds to 0" + std::string(kOne),
       ": vertex 1 has no placement line"},
      {"HugeEdgeCountFewLines", Replaced(Cut(7), "3 3\n", "3 2147483647\n"),
       ": no complete report: the input ends before edge line 4 of 2147483647"},

      // the width
      {"WidthTooLarge", Edit(12, "Z = 2 ;\n"),
       ":12: this placement has width 1, not the printed 2"},
      {"WidthTooSmall", Edit(12, "Z = 0 ;\n"),
       ":12: this placement has width 1, not the printed 0"},

      // the crossing lines
      {"ForcedCrossingMissing", Edit(17, ""),
       ":6: edge 1 from 1 to 2 crosses gap 1, which no crossing line names"},
      {"NoCrossingLines", placed,
       ":5: edge 0 from 0 to 1 crosses gap 0, which no crossing line names"},
      {"ParallelEdgeWithoutItsCrossing", two_vertices + parallel_crossing,
       ":6: edge 1 from 0 to 1 crosses gap 0, which no crossing line names"},
      {"CrossingOfNoEdge", kReport + "edge from=2 to=1 k=0" + kOne,
       ":18: crossing line of an edge from 2 to 1, which the graph does not "
       "have"},
      {"CrossingLinesOutOfOrder",
       placed + "edge from=1 to=2 k=1" + kOne + "edge from=0 to=1 k=0" + kOne,
       ":17: crossing line out of order: they follow the edge list, gaps "
       "ascending within an edge"},
      {"CrossingLineTwice", kReport + "edge from=1 to=2 k=1" + kOne,
       ":18: crossing line out of order: they follow the edge list, gaps "
       "ascending within an edge"},
      {"CrossingGapOutOfRange", Edit(17, "edge from=1 to=2 k=3" + std::string(kOne)),
       ":17: gap 3 is outside 0..2"},
      {"MoreCrossingsAtAGapThanTheWidth", kReport + "edge from=2 to=0 k=0" + kOne,
       ":18: gap 0 holds more crossing lines than the width 1 allows"},
      {"CrossingValueNotOne",
       Edit(17, "edge from=1 to=2 k=1, isBelongTo=0.000000e+00\n"),
       ":17: the value of a column in an integer solution is 0 or 1, this "
       "line shows another"},
  };
}

// An empty refusal sends the case to the full comparison of the picture, so its input must also be
// readable by Solve. The other cases must match the whole error line, path included.
TEST(Refusal, EveryInputIsDrawnOrRefusedWithItsLine) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    TempFile file(c.input, "report.txt");
    const RunResult run = quorvel_test::Run(kDraw, {file.path()});
    // Checked for both kinds of case: a program killed by a signal has neither drawn nor refused
    // the input.
    EXPECT_EQ(run.signal, 0);
    if (c.refusal.empty()) {
      ExpectPictureOf(c.input, run);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "Quorvel-draw: " + file.path() + c.refusal + "\n");
      // The refusal must come before any output, so that a caller who redirects the picture is not
      // left with part of one.
      EXPECT_EQ(run.out, "");
    }
  }
}

// ---- the channels

// The report of Quorvel on examples/mixed5.txt, run from the source folder
// as the README does.
std::string MixedReport() {
  // The shell receives the source folder as $0 and the solver as $1. Changing folder first lets
  // the report echo the relative path, so the picture does not depend on where the sources lie; a
  // relative path to the solver would then be looked up from that folder. With exec the status
  // returned is the solver's own.
  const RunResult run =
      quorvel_test::Run("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\" examples/mixed5.txt",
                                    QUORVEL_SOURCE_DIR, QUORVEL_BINARY});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

TEST(Channels, ReadsAFileStandardInputOrAPipeAlike) {
  TempFile file(MixedReport(), "mixed5.out");
  const RunResult named = quorvel_test::Run(kDraw, {file.path()});
  ASSERT_EQ(named.status, 0) << named.err;
  RunOptions from_stdin;
  from_stdin.input = file.path();
  // Standard input is used when no file is named and when the name is "-". The third run reads
  // from a pipe, which cannot be rewound, so the program must manage with one pass over its input.
  const RunResult runs[] = {
      quorvel_test::Run(kDraw, {}, from_stdin),
      quorvel_test::Run(kDraw, {"-"}, from_stdin),
      quorvel_test::Run("/bin/sh", {"-c", "cat \"$0\" | exec \"$1\"", file.path(), kDraw}),
  };
  for (const RunResult &run : runs) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The outputs are compared byte for byte, so the picture may not depend on how the report was
    // supplied, including the report's own path.
    EXPECT_EQ(run.out, named.out);
  }
  // a refusal names standard input
  const RunResult empty = quorvel_test::Run(kDraw, {});
  // This run is given no input, and the message puts "standard input" where a file's path would
  // stand.
  EXPECT_EQ(empty.err,
            "Quorvel-draw: standard input: no complete report: the input is empty\n");
  EXPECT_EQ(empty.status, 1);
}

// The picture is a success only when all of it reached standard output; an
// input that cannot be read is one line, like a bad one.
TEST(Channels, EveryFailureIsOneLineAndStatus1) {
  TempFile file(kReport, "report.txt");
  // a picture larger than the output buffer is written past it
  TempFile large(SampleReport(50, 300, 7), "large.txt");
  RunOptions full, closed, limited;
  // On Linux every write to this device fails for lack of space, while opening it succeeds. The
  // failure therefore appears only when output is written or flushed.
  full.output = "/dev/full";
  closed.close_output = true;
  limited.limits = "ulimit -f 1";  // 512 bytes, the file size signal at its default
  const std::string prefix = "Quorvel-draw: " + file.path();
  // A directory can be opened for reading but not read, so its message differs from that of a
  // missing file. The endless device supplies bytes without a line end, and only the limit on a
  // line's length stops the read.
  const struct {
    const char *name;
    std::vector<std::string> args;
    RunOptions options;
    std::string message;  // the whole line, or its start when it ends in ": "
  } cases[] = {
      {"FullDisk", {file.path()}, full,
       prefix + ": cannot write to standard output: No space left on device"},
      {"FullDiskLargePicture", {large.path()}, full,
       "Quorvel-draw: " + large.path() +
           ": cannot write to standard output: No space left on device"},
      {"FileSizeLimit", {large.path()}, limited,
       "Quorvel-draw: " + large.path() +
           ": cannot write to standard output: File too large"},
      {"ClosedOutput", {file.path()}, closed,
       prefix + ": cannot write to standard output: "},
      {"NoSuchFile", {file.dir() + "/none"}, {},
       "Quorvel-draw: " + file.dir() + "/none: cannot open: No such file or directory"},
      {"Directory", {file.dir()}, {},
       "Quorvel-draw: " + file.dir() + ": cannot read: Is a directory"},
      {"ReadFails", {"/proc/self/mem"}, {},
       "Quorvel-draw: /proc/self/mem: cannot read: Input/output error"},
      {"EndlessLine", {"/dev/zero"}, {},
       "Quorvel-draw: /dev/zero:1: a line longer than 1 MiB, which Quorvel never prints"},
      {"TwoFiles", {file.path(), file.path()}, {},
       "Quorvel-draw: usage: Quorvel-draw [FILE], FILE the output of Quorvel"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = quorvel_test::Run(kDraw, c.args, c.options);
    EXPECT_EQ(run.status, 1);
    // Passing the file size limit raises a signal that kills a process by default. The program
    // must survive it to report the failed write with status 1.
    EXPECT_EQ(run.signal, 0);
    // A message that ends in a blank leaves the system's reason open, so only its start is
    // compared. The count of line ends below still holds such a case to one line.
    if (c.message.back() == ' ')
      EXPECT_EQ(run.err.compare(0, c.message.size(), c.message), 0) << run.err;
    else
      EXPECT_EQ(run.err, c.message + "\n");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// Under a memory limit: counts stated in the input size nothing, so a tiny
// report claiming two billion vertices gets its refusal, not a failed
// allocation, and so does a line far longer than the limit; what does not
// fit, a graph of millions of edges, is one message. The sanitizers
// reserve more address space than any such limit allows.
TEST(Channels, MemoryGrowsWithTheLinesOnly) {
  // The limit below caps address space, not memory in use, so a sanitizer's reservation alone
  // would exceed it.
  if (QUORVEL_SANITIZED) GTEST_SKIP() << "no address-space limit under the sanitizers";
  std::string many_edges = "argc = 2\narg 0: Q\narg 1: h.txt\n1 8000000\n";
  // The text is 7 bytes a line, 56 MB in all. The endpoints alone, at two 32-bit numbers an edge,
  // take 64 MB, more than the 40000 KiB allowed below, so holding the whole list must fail.
  for (int e = 0; e < 8000000; ++e) many_edges += "0 0 0 \n";
  // The first two inputs are tiny and state counts near the largest 32-bit number; they must be
  // refused for the line that is missing. The long line is 64 MiB, above the memory limit, so it
  // has to be refused before it is held whole.
  const struct {
    const char *name;
    std::string input;
    std::string message;
  } cases[] = {
      {"HugeCounts",
       "argc = 2\narg 0: Q\narg 1: h.txt\n2147483647 2147483647\n0 0 0 \n",
       ": no complete report: the input ends before edge line 2 of 2147483647"},
      {"HugeVertexCount",
       "argc = 2\narg 0: Q\narg 1: h.txt\n2147483647 0\n\nZ = 0 ;\n",
       ": vertex 0 has no placement line"},
      {"LongLine",
       Cut(10) + std::string(64 << 20, 'x') + "\n" + kReport.substr(Cut(10).size()),
       ":11: a line longer than 1 MiB, which Quorvel never prints"},
      {"EdgesBeyondTheLimit", many_edges, ": out of memory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.input, "report.txt");
    // The limit is in KiB and applies to this shell and the program that replaces it, not to the
    // test process. If the limit cannot be set, the program is not started and the status and
    // message checks fail.
    const RunResult run = quorvel_test::Run(
        "/bin/sh", {"-c", "ulimit -v 40000 && exec \"$1\" \"$0\"", file.path(), kDraw});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Quorvel-draw: " + file.path() + c.message + "\n");
  }
}

// ---- the picture in a renderer, and the one in the README

struct Png {
  uint32_t width = 0, height = 0;
  // The size of the compressed file, used as a rough measure of how much the image shows.
  size_t bytes = 0;
};

// Renders svg to PNG with rsvg-convert and reads the image's size.
Png Render(const std::string &svg) {
  TempFile file(svg, "picture.svg");
  const std::string png = file.dir() + "/picture.png";
  const RunResult run = quorvel_test::Run(RSVG_CONVERT, {"-o", png, file.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string image = ReadFile(png);
  // The image has been read into memory by now, so the file is no longer needed.
  std::remove(png.c_str());
  Png result;
  // The signature takes bytes 0 to 7, the chunk length 8 to 11, its type 12 to 15, the width 16 to
  // 19 and the height 20 to 23, hence at least 24 bytes. That length is tested first because
  // comparing at offset 12 throws on a string shorter than that.
  result.bytes = image.size();
  // the signature, then the IHDR chunk: length, type, width, height
  if (image.size() < 24 || image.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      image.compare(12, 4, "IHDR") != 0) {
    // The zero sizes returned here make the caller's fatal checks stop before it divides by the
    // height.
    ADD_FAILURE() << "not a PNG image";
    return result;
  }
  // PNG stores numbers with the highest byte first: 00 00 04 B0 gives 4 * 256 + 176 = 1200. The
  // cast to unsigned char matters where char is signed, since a byte of 80 or more would otherwise
  // extend its sign over the bits already gathered.
  const auto word = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(image[at + i]);
    return value;
  };
  result.width = word(16);
  result.height = word(20);
  return result;
}

TEST(Render, RsvgConvertDrawsEveryPictureAtItsAspect) {
  if (std::string(RSVG_CONVERT).empty())
    GTEST_SKIP() << "rsvg-convert not found (Debian package librsvg2-bin): "
                    "the pictures are not rendered";
  for (const std::string &report : {MixedReport(), SampleReport(50, 300, 3)}) {
    const RunResult run = Draw(report);
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture picture = ReadPicture(run.out);
    const Png png = Render(run.out);
    // Fatal, because the aspect ratio below divides by the height.
    ASSERT_GT(png.width, 0u);
    ASSERT_GT(png.height, 0u);
    // One unit of the viewBox is rendered as one pixel; the tolerance of 1 leaves room for
    // rounding to whole pixels.
    EXPECT_NEAR(png.width, picture.width, 1);
    EXPECT_NEAR(static_cast<double>(png.width) / png.height,
                picture.width / picture.height, 0.01);
    // an empty canvas of the same size compresses to a fraction of it
    const std::string blank =
        run.out.substr(0, run.out.find("<title>")) + "</svg>\n";
    // The blank picture keeps the text before the title, and with it the root element and its
    // size, then closes at once. Equal canvas sizes make the file sizes comparable: a real picture
    // must take more than four times the bytes of the empty one.
    EXPECT_GT(png.bytes, 4 * Render(blank).bytes) << "the picture looks empty";
  }
}

TEST(Readme, CommittedPictureIsWhatTheProgramDraws) {
  // Without a pipefail setting the status of the pipeline is that of its last command, the drawing
  // program. A solver that failed would still be noticed, through the refusal of its incomplete
  // report. Running from the source folder gives the relative graph path that the caption holds,
  // so the result can be compared byte for byte with the committed file.
  const RunResult run = quorvel_test::Run(
      "/bin/sh", {"-c", "cd \"$0\" && \"$1\" examples/mixed5.txt | \"$2\"",
                  QUORVEL_SOURCE_DIR, QUORVEL_BINARY, kDraw});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, ReadFile(QUORVEL_SOURCE_DIR "/docs/mixed5.svg"))
      << "docs/mixed5.svg is not what Quorvel-draw draws now: remake it with "
         "the command in README.md";
}

}  // namespace
