// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-draw on the real binary: which reports it draws and what the
// picture holds, read back with an XML parser and compared with the
// arrangement worked out here from the report's own lines; which inputs it
// refuses, and with what line; and the channels it reads and writes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "sample_report.h"
#include "support.h"

namespace {

using quorvel::Format;
using quorvel::SampleJson;
using quorvel::SampleReport;
using quorvel_test::ReadFile;
using quorvel_test::Run;
using quorvel_test::RunOptions;
using quorvel_test::RunQuorvel;
using quorvel_test::RunResult;
using quorvel_test::TempFile;

const std::string kDraw = QUORVEL_DRAW_BINARY;

RunResult Draw(const std::string &input) {
  TempFile file(input, "report.txt");
  return Run(kDraw, {file.path()});
}

std::string Replaced(std::string text, const std::string &from,
                     const std::string &to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos;
       at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// ---- the arrangement, worked out from the report's lines by brute force

struct Expected {
  std::string file;
  int n = 0;
  int64_t width = 0;
  std::vector<int> position, vertex_at;  // vertex_at: left to right
  std::vector<std::pair<int, int>> edges;
  std::vector<int64_t> weights;    // JSON only: each edge's multiplicity
  std::vector<std::string> names;  // JSON only
  int64_t forward = 0, backward = 0, loops = 0;
  std::vector<int64_t> count;  // gaps 0..n-2
  std::string lower_bound;  // Quorvel-dp's when it did not prove its width
  int64_t Weight(size_t e) const { return weights.empty() ? 1 : weights[e]; }
};

// Counts every gap of every edge one by one: no difference arrays here.
void Count(Expected &expected) {
  expected.vertex_at.assign(expected.n, -1);
  for (int v = 0; v < expected.n; ++v)
    expected.vertex_at.at(expected.position.at(v)) = v;
  expected.count.assign(expected.n > 1 ? expected.n - 1 : 0, 0);
  for (size_t e = 0; e < expected.edges.size(); ++e) {
    const int a = expected.position.at(expected.edges[e].first);
    const int b = expected.position.at(expected.edges[e].second);
    (a < b   ? expected.forward
     : a > b ? expected.backward
             : expected.loops) += expected.Weight(e);
    for (int g = a; g < b; ++g) expected.count[g] += expected.Weight(e);
  }
}

// Quorvel-dp's JSON answer, read with a JSON parser of the test's own.
Expected SolveJson(const std::string &text) {
  const nlohmann::json answer = nlohmann::json::parse(text);
  Expected expected;
  expected.file = answer.value("graph", "");
  expected.width = answer["width"].get<int64_t>();
  if (!answer["proven"].get<bool>())
    expected.lower_bound = std::to_string(answer["lower_bound"].get<int64_t>());
  std::map<std::string, int> number;
  for (const auto &name : answer["vertices"]) {
    number[name.get<std::string>()] = expected.n++;
    expected.names.push_back(name.get<std::string>());
  }
  for (const auto &edge : answer["edges"]) {
    expected.edges.emplace_back(number.at(edge["from"].get<std::string>()),
                                number.at(edge["to"].get<std::string>()));
    expected.weights.push_back(edge.value("weight", int64_t{1}));
  }
  expected.position.assign(expected.n, 0);
  int p = 0;
  for (const auto &name : answer["order"])
    expected.position.at(number.at(name.get<std::string>())) = p++;
  Count(expected);
  return expected;
}

Expected Solve(const std::string &report) {
  if (report.compare(0, 1, "{") == 0) return SolveJson(report);
  Expected expected;
  std::istringstream in(report);
  std::string line;
  int argc = 0;
  std::getline(in, line);
  std::sscanf(line.c_str(), "argc = %d", &argc);
  for (int i = 0; i < argc && std::getline(in, line); ++i)
    if (i == 1) expected.file = line.substr(std::strlen("arg 1: "));
  int m = 0;
  std::getline(in, line);
  std::sscanf(line.c_str(), "%d %d", &expected.n, &m);
  expected.edges.resize(m);
  for (auto &[from, to] : expected.edges) {
    std::getline(in, line);
    std::sscanf(line.c_str(), "%d %d", &from, &to);
  }
  expected.position.assign(expected.n, 0);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // ^not proven optimal, lower bound ([0-9]+)( \(.*\))?$
    const std::string lead = "not proven optimal, lower bound ";
    const bool starts = line.compare(0, lead.size(), lead) == 0;
    const size_t digits = line.find_first_not_of("0123456789", lead.size());
    if (starts && digits != lead.size() &&
        (digits == std::string::npos ||
         (line.compare(digits, 2, " (") == 0 && line.back() == ')')))
      expected.lower_bound = line.substr(lead.size(), digits - lead.size());
    int v, p;
    long long width;
    if (std::sscanf(line.c_str(), "Z = %lld ;", &width) == 1) {
      expected.width = width;
      continue;
    }
    if (std::sscanf(line.c_str(), "%d corresponds to %d", &v, &p) == 2)
      expected.position.at(v) = p;
  }
  Count(expected);
  return expected;
}

// ---- the picture, as an XML parser reads it

struct Picture {
  double width = 0, height = 0;  // of the viewBox
  std::string title;
  bool diagram = false, profile = false, window = false;  // the panels
  std::vector<std::pair<double, int>> dots;  // (x, vertex), in document order
  std::vector<std::string> labels;           // the vertices' labels, in order
  std::vector<std::string> tips;             // the dots' tooltips
  // the edges drawn: sums of data-edges, and the paths with arrow heads
  int64_t forward = 0, backward = 0, loops = 0;
  int64_t enters = 0, leaves = 0, passes = 0;
  int forward_paths = 0, forward_heads = 0, backward_heads = 0;
  std::map<std::string, int64_t> window_counts;  // enter-/leave-/pass-count
  std::vector<std::pair<int, int64_t>> count;    // (gap, label), left to right
  std::vector<bool> at_width;                    // which of them stand out
  int width_bands = 0;
  // the profile
  struct Bar {
    int64_t first, last, most, least;
    bool at_width;
  };
  std::vector<Bar> bars;
  int64_t width_level = -1, lower_bound_level = -1;
  int64_t window_from = -1, window_to = -1;
  int window_bands = 0;  // the window mark's rectangles
  // the parts' bands: (vertices, the size written on it or -1)
  std::vector<std::pair<int64_t, int64_t>> parts;
};

std::string Class(const tinyxml2::XMLElement *element) {
  const char *value = element->Attribute("class");
  return value ? value : "";
}

std::string Text(const tinyxml2::XMLElement *element) {
  return element && element->GetText() ? element->GetText() : "";
}

void Collect(const tinyxml2::XMLElement *element, Picture &picture) {
  const std::string name = element->Name(), kind = Class(element);
  const int64_t edges = element->Int64Attribute("data-edges");
  if (name == "g") {
    picture.diagram |= kind == "diagram";
    picture.profile |= kind == "profile";
    picture.window |= kind == "window";
  }
  if (name == "circle" && kind == "vertex") {
    picture.dots.emplace_back(element->DoubleAttribute("cx"),
                              element->IntAttribute("data-vertex", -1));
    picture.labels.push_back(Text(element->NextSiblingElement("text")));
    picture.tips.push_back(Text(element->FirstChildElement("title")));
  }
  const char *head = element->Attribute("marker-end");
  if (name == "path" && kind == "forward") {
    picture.forward += edges;
    ++picture.forward_paths;
    picture.forward_heads += head && std::string(head) == "url(#forward-head)";
  }
  if (name == "path" && kind == "backward") {
    picture.backward += edges;
    picture.backward_heads += head != nullptr;
  }
  if (name == "path" && kind == "loop") picture.loops += edges;
  if (name == "path" && kind == "enters") picture.enters += edges;
  if (name == "path" && kind == "leaves") picture.leaves += edges;
  if (name == "path" && kind == "passes") picture.passes += edges;
  if (name == "text" &&
      (kind == "enter-count" || kind == "leave-count" || kind == "pass-count"))
    picture.window_counts[kind] = element->Int64Attribute("data-count");
  if (name == "rect" && kind == "width-gap") ++picture.width_bands;
  if (name == "text" && kind.compare(0, 5, "count") == 0) {
    picture.count.emplace_back(element->IntAttribute("data-gap", -1),
                               std::atoll(Text(element).c_str()));
    picture.at_width.push_back(kind == "count at-width");
  }
  if (name == "rect" && kind.compare(0, 3, "bar") == 0)
    picture.bars.push_back({element->Int64Attribute("data-first"),
                            element->Int64Attribute("data-last"),
                            element->Int64Attribute("data-max"),
                            element->Int64Attribute("data-min"),
                            kind == "bar at-width"});
  if (name == "line" && kind == "width-level")
    picture.width_level = element->Int64Attribute("data-count");
  if (name == "line" && kind == "lower-bound-level")
    picture.lower_bound_level = element->Int64Attribute("data-count");
  if (kind == "window-mark") {
    picture.window_from = element->Int64Attribute("data-from");
    picture.window_to = element->Int64Attribute("data-to");
    for (auto *part = element->FirstChildElement("rect"); part;
         part = part->NextSiblingElement("rect"))
      ++picture.window_bands;
  }
  if (name == "rect" && kind == "part")
    picture.parts.emplace_back(element->Int64Attribute("data-vertices"), -1);
  if (name == "text" && kind == "part-size" && !picture.parts.empty())
    picture.parts.back().second = std::atoll(Text(element).c_str());
  for (auto *child = element->FirstChildElement(); child;
       child = child->NextSiblingElement())
    Collect(child, picture);
}

// Parses svg, failing the test unless it is a well-formed SVG 1.1 document
// with a viewBox that scales to the width it is shown at.
Picture ReadPicture(const std::string &svg) {
  Picture picture;
  tinyxml2::XMLDocument document;
  EXPECT_EQ(document.Parse(svg.data(), svg.size()), tinyxml2::XML_SUCCESS)
      << document.ErrorStr();
  const auto *root = document.RootElement();
  if (!root) {
    ADD_FAILURE() << "no root element";
    return picture;
  }
  EXPECT_STREQ(root->Name(), "svg");
  EXPECT_STREQ(root->Attribute("xmlns"), "http://www.w3.org/2000/svg");
  EXPECT_STREQ(root->Attribute("version"), "1.1");
  double x = -1, y = -1;
  const char *view_box = root->Attribute("viewBox");
  EXPECT_TRUE(view_box && std::sscanf(view_box, "%lf %lf %lf %lf", &x, &y,
                                      &picture.width, &picture.height) == 4);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_STREQ(root->Attribute("width"), "100%");
  EXPECT_EQ(root->Attribute("height"), nullptr);
  picture.title = Text(root->FirstChildElement("title"));
  Collect(root, picture);
  return picture;
}

// " · N vertices, M edges · proven optimal, width Z", or not proven with
// its lower bound, after the graph's name.
std::string CaptionEnd(const Expected &expected) {
  const auto count = [](size_t k, const char *one, const char *more) {
    return std::to_string(k) + " " + (k == 1 ? one : more);
  };
  const std::string width = "width " + std::to_string(expected.width);
  return " \xc2\xb7 " + count(expected.n, "vertex", "vertices") + ", " +
         count(expected.edges.size(), "edge", "edges") + " \xc2\xb7 " +
         (expected.lower_bound.empty()
              ? "proven optimal, " + width
              : "not proven optimal, " + width + ", lower bound " +
                    expected.lower_bound);
}

void ExpectCaption(const Expected &expected, const Picture &picture) {
  const std::string end = CaptionEnd(expected);
  EXPECT_GE(picture.title.size(), end.size());
  EXPECT_EQ(picture.title.substr(picture.title.size() -
                                 std::min(end.size(), picture.title.size())),
            end);
  EXPECT_EQ(picture.title.find("solved in"), std::string::npos);
}

// The dots of positions from..to, left to right, and the gap labels of
// gaps first..last with their counts and marks.
void ExpectVerticesAndGaps(const Expected &expected, const Picture &picture,
                           int from, int to, int first, int last) {
  std::vector<int> shown, placed;
  for (size_t i = 0; i < picture.dots.size(); ++i) {
    shown.push_back(picture.dots[i].second);
    if (i > 0) {
      EXPECT_LT(picture.dots[i - 1].first, picture.dots[i].first);
    }
  }
  for (int p = from; p <= to; ++p) placed.push_back(expected.vertex_at[p]);
  EXPECT_EQ(shown, placed);
  std::vector<std::pair<int, int64_t>> count;
  std::vector<bool> at_width;
  for (int g = first; g <= last; ++g) {
    count.emplace_back(g, expected.count[g]);
    at_width.push_back(expected.width > 0 &&
                       expected.count[g] == expected.width);
  }
  EXPECT_EQ(picture.count, count);
  EXPECT_EQ(picture.at_width, at_width);
}

// The picture shows the arrangement the report describes, and nothing else:
// one arc diagram of every vertex.
void ExpectPictureOf(const RunResult &run, const Expected &expected) {
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Picture picture = ReadPicture(run.out);
  EXPECT_TRUE(picture.diagram);
  EXPECT_FALSE(picture.profile || picture.window);
  ExpectVerticesAndGaps(expected, picture, 0, expected.n - 1, 0,
                        expected.n - 2);
  if (expected.names.empty()) {
    for (size_t i = 0; i < picture.dots.size(); ++i)
      EXPECT_EQ(picture.labels[i], std::to_string(picture.dots[i].second));
  }
  EXPECT_EQ(picture.forward, expected.forward);
  EXPECT_EQ(picture.forward_heads, picture.forward_paths);
  EXPECT_EQ(picture.backward, expected.backward);  // light by default
  EXPECT_EQ(picture.backward_heads, 0);
  EXPECT_EQ(picture.loops, expected.loops);
  EXPECT_EQ(picture.width_bands,
            std::count(picture.at_width.begin(), picture.at_width.end(), true));
  ExpectCaption(expected, picture);
}
void ExpectPictureOf(const std::string &report, const RunResult &run) {
  ExpectPictureOf(run, Solve(report));
}

// The two panels: the profile holds every gap of the order, in bars of
// consecutive gaps at their largest and smallest counts; the window shows
// its positions, the edges inside it, those that leave it and those over
// it, each counted at its edges.
void ExpectPanelsOf(const Expected &expected, const RunResult &run) {
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Picture picture = ReadPicture(run.out);
  EXPECT_TRUE(picture.profile && picture.window);
  EXPECT_FALSE(picture.diagram);
  EXPECT_LE(picture.width, 4000);
  EXPECT_LE(picture.height, 2500);
  ExpectCaption(expected, picture);

  // the profile: bars side by side from gap 0 to gap n-2
  int64_t next = 0;
  for (const Picture::Bar &bar : picture.bars) {
    ASSERT_EQ(bar.first, next);
    ASSERT_LE(bar.first, bar.last);
    ASSERT_LT(bar.last, expected.n - 1);
    const auto begin = expected.count.begin() + bar.first;
    const auto end = expected.count.begin() + bar.last + 1;
    EXPECT_EQ(bar.most, *std::max_element(begin, end)) << "gap " << bar.first;
    EXPECT_EQ(bar.least, *std::min_element(begin, end)) << "gap " << bar.first;
    EXPECT_EQ(bar.at_width, expected.width > 0 && bar.most == expected.width);
    next = bar.last + 1;
  }
  EXPECT_EQ(next, expected.n - 1);
  EXPECT_LE(picture.bars.size(), static_cast<size_t>(picture.width));
  EXPECT_EQ(picture.width_level, expected.width);
  // a part's band, where it says its size, says the right one
  for (const auto &[vertices, written] : picture.parts)
    if (written >= 0) {
      EXPECT_EQ(written, vertices);
    }

  // the window
  const int from = static_cast<int>(picture.window_from);
  const int to = static_cast<int>(picture.window_to);
  ASSERT_TRUE(0 <= from && from < to && to < expected.n) << from << ".." << to;
  ExpectVerticesAndGaps(expected, picture, from, to, std::max(0, from - 1),
                        std::min(to, expected.n - 2));
  int64_t inside = 0, enters = 0, leaves = 0, passes = 0, behind = 0;
  for (size_t e = 0; e < expected.edges.size(); ++e) {
    const int a = expected.position[expected.edges[e].first];
    const int b = expected.position[expected.edges[e].second];
    if (a >= b) continue;
    const bool in_a = from <= a && a <= to, in_b = from <= b && b <= to;
    (in_a && in_b         ? inside
     : in_b               ? enters
     : in_a               ? leaves
     : a < from && b > to ? passes
                          : behind) += expected.Weight(e);
  }
  EXPECT_EQ(picture.forward, inside);
  EXPECT_EQ(picture.enters, enters);
  EXPECT_EQ(picture.leaves, leaves);
  EXPECT_EQ(picture.passes, passes);
  std::map<std::string, int64_t> counts;
  if (from > 0) counts["enter-count"] = enters;
  if (to < expected.n - 1) counts["leave-count"] = leaves;
  if (passes > 0) counts["pass-count"] = passes;
  EXPECT_EQ(picture.window_counts, counts);
  // what crosses the window's edge gaps is what the counts there say
  if (from > 0) {
    EXPECT_EQ(expected.count[from - 1], enters + passes);
  }
  if (to < expected.n - 1) {
    EXPECT_EQ(expected.count[to], leaves + passes);
  }
}

std::string QuorvelReport(const std::string &graph) {
  TempFile file(graph);
  const RunResult run = RunQuorvel({file.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// Graphs Quorvel solves for the pictures: the bundled examples and the
// shapes that are drawn differently.
TEST(Picture, ShowsTheArrangementOfEveryReport) {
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

// Reports on each side of the size where one diagram stops, and far past
// it: the largest with edges of short reach, so that its report (every
// crossing line) stays some megabytes.
struct Sized {
  int n, m, reach;
  bool panels;
};
const Sized kSizes[] = {{5, 8, 0, false},
                        {60, 200, 0, false},
                        {61, 150, 0, true},
                        {1000, 3000, 0, true},
                        {100000, 150000, 8, true}};

const std::string &SizedReport(const Sized &size) {
  static std::map<int, std::string> made;
  std::string &report = made[size.n];
  if (report.empty())
    report = SampleReport(size.n, size.m, 5, "sample.txt", size.reach);
  return report;
}

TEST(Picture, LargeOrdersGetTheProfileAndAWindowAroundTheWidth) {
  for (const Sized &size : kSizes) {
    SCOPED_TRACE(std::to_string(size.n) + " vertices");
    const std::string &report = SizedReport(size);
    const Expected expected = Solve(report);
    const RunResult run = Draw(report);
    if (!size.panels) {
      ExpectPictureOf(run, expected);
      continue;
    }
    ExpectPanelsOf(expected, run);
    // by default the window holds 30 to 40 positions around the first
    // gap at the width
    const Picture picture = ReadPicture(run.out);
    const int widest =
        static_cast<int>(std::find(expected.count.begin(), expected.count.end(),
                                   expected.width) -
                         expected.count.begin());
    EXPECT_LE(picture.window_from, widest);
    EXPECT_GE(picture.window_to, widest + 1);
    EXPECT_GE(picture.window_to - picture.window_from + 1, 30);
    EXPECT_LE(picture.window_to - picture.window_from + 1, 40);
    // the window's place is a band behind the bars only where it is wider
    // than a bar or two, never a thin one that reads as a bar itself
    EXPECT_EQ(picture.window_bands, size.n >= 100000 ? 0 : 1);
    EXPECT_LT(run.out.size(), 2u << 20);
  }
}

// The options, each on the report it changes: what it draws, or the one
// line that refuses it.
TEST(Options, EachChangesThePictureOrIsRefused) {
  const std::string small = SizedReport(kSizes[0]),
                    large = SizedReport(kSizes[2]);
  const Expected at_small = Solve(small), at_large = Solve(large);
  const int widest = static_cast<int>(
      std::find(at_large.count.begin(), at_large.count.end(), at_large.width) -
      at_large.count.begin());
  const std::string vertex = std::to_string(at_large.vertex_at[3]);
  const std::string usage = " (Quorvel-draw --help lists the options)\n";
  const struct {
    const char *name;
    std::vector<std::string> options;
    bool on_small;
    std::function<void(const Picture &)> check;
    std::string refusal;  // after "Quorvel-draw: "; FILE stands for the path,
                          // in the options too
  } cases[] = {
      {"Window",
       {"--window", "10:20", "FILE"},
       false,
       [&](const Picture &p) {
         EXPECT_EQ(p.window_from, 10);
         EXPECT_EQ(p.window_to, 20);
       },
       ""},
      {"WindowInline",
       {"--window=0:60", "FILE"},
       false,
       [&](const Picture &p) {
         EXPECT_EQ(p.window_from, 0);
         EXPECT_EQ(p.window_to, 60);
       },
       ""},
      {"WindowOnASmallOrder",
       {"--window", "1:3", "FILE"},
       true,
       [&](const Picture &p) {
         EXPECT_TRUE(p.profile && p.window);
         EXPECT_EQ(p.window_to, 3);
       },
       ""},
      {"AroundAVertexNearTheStart",
       {"--around", vertex, "FILE"},
       false,
       [&](const Picture &p) {
         EXPECT_EQ(p.window_from, 0);
         EXPECT_EQ(p.window_to, 35);
       },
       ""},
      {"Whole",
       {"--whole", "FILE"},
       false,
       [&](const Picture &p) {
         EXPECT_TRUE(p.diagram);
         EXPECT_FALSE(p.profile);
         EXPECT_EQ(p.dots.size(), 61u);
         EXPECT_EQ(p.forward, at_large.forward);
       },
       ""},
      {"BackwardNone",
       {"--backward", "none", "FILE"},
       true,
       [&](const Picture &p) {
         EXPECT_EQ(p.backward + p.loops, 0);
         EXPECT_EQ(p.forward, at_small.forward);
       },
       ""},
      {"BackwardFull",
       {"--backward=full", "FILE"},
       true,
       [&](const Picture &p) {
         EXPECT_EQ(p.backward, at_small.backward);
         EXPECT_GT(p.backward_heads, 0);
       },
       ""},
      {"BackwardInAWindow",
       {"--backward", "light", "--window", "0:60", "FILE"},
       false,
       [&](const Picture &p) {
         EXPECT_EQ(p.backward, at_large.backward);
         EXPECT_EQ(p.backward_heads, 0);
       },
       ""},
      {"NoBackwardInAWindowByDefault",
       {"--window", "0:60", "FILE"},
       false,
       [&](const Picture &p) { EXPECT_EQ(p.backward + p.loops, 0); },
       ""},
      {"Title",
       {"--title", "deps <of> \"x\" & ]]>", "FILE"},
       true,
       [&](const Picture &p) {
         EXPECT_EQ(p.title.rfind("deps <of> \"x\" & ]]> \xc2\xb7 ", 0), 0u)
             << p.title;
       },
       ""},
      {"FileAfterTheDoubleDash",
       {"--", "FILE"},
       true,
       [](const Picture &) {},
       ""},

      {"Unknown",
       {"--colour", "FILE"},
       true,
       nullptr,
       "unknown option '--colour'" + usage},
      {"UnknownShort",
       {"-w", "FILE"},
       true,
       nullptr,
       "unknown option '-w'" + usage},
      {"WindowWithoutAValue",
       {"FILE", "--window"},
       true,
       nullptr,
       "--window needs a value" + usage},
      {"WindowOnePosition",
       {"--window", "5", "FILE"},
       true,
       nullptr,
       "--window '5': FROM:TO, two positions with FROM below TO" + usage},
      {"WindowBackwards",
       {"--window", "7:3", "FILE"},
       true,
       nullptr,
       "--window '7:3': FROM:TO, two positions with FROM below TO" + usage},
      {"WindowNegative",
       {"--window=-1:3", "FILE"},
       true,
       nullptr,
       "--window '-1:3': FROM:TO, two positions with FROM below TO" + usage},
      {"WindowNotNumbers",
       {"--window", "a:b", "FILE"},
       true,
       nullptr,
       "--window 'a:b': FROM:TO, two positions with FROM below TO" + usage},
      {"WindowTooLarge",
       {"--window", "0:150", "FILE"},
       true,
       nullptr,
       "--window '0:150': at most 150 positions fit a window (--whole draws "
       "them all)" +
           usage},
      {"BackwardOther",
       {"--backward", "some", "FILE"},
       true,
       nullptr,
       "--backward 'some': none, light or full" + usage},
      {"LabelsOther",
       {"--labels=dot", "FILE"},
       true,
       nullptr,
       "--labels 'dot': name or label" + usage},
      {"WindowAndAround",
       {"--window", "1:2", "--around", "3", "FILE"},
       true,
       nullptr,
       "--window and --around both choose the window: give one" + usage},
      {"WholeWithAWindow",
       {"--whole", "--window", "1:2", "FILE"},
       true,
       nullptr,
       "--whole draws every vertex: it takes no window" + usage},
      {"WholeWithAValue",
       {"--whole=yes", "FILE"},
       true,
       nullptr,
       "unknown option '--whole=yes'" + usage},
      {"TwoFiles",
       {"a.txt", "b.txt"},
       true,
       nullptr,
       "one file at most, not 'a.txt' and 'b.txt'" + usage},
      {"WindowPastTheLastPosition",
       {"--window", "10:61", "FILE"},
       false,
       nullptr,
       "FILE: --window 10:61: the last position is 60\n"},
      {"AroundNoSuchVertex",
       {"--around", "61", "FILE"},
       false,
       nullptr,
       "FILE: --around '61': no vertex of that name\n"},
  };
  TempFile small_file(small, "small.txt"), large_file(large, "large.txt");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string &path =
        c.on_small ? small_file.path() : large_file.path();
    std::vector<std::string> args = c.options;
    for (std::string &arg : args)
      if (arg == "FILE") arg = path;
    const RunResult run = quorvel_test::Run(kDraw, args);
    if (c.refusal.empty()) {
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      c.check(ReadPicture(run.out));
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "Quorvel-draw: " + Replaced(c.refusal, "FILE", path));
    }
  }
  (void)widest;
  // --help: the options, on standard output, as the man page lists them
  const RunResult help = quorvel_test::Run(kDraw, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  const std::string manual = ReadFile(QUORVEL_SOURCE_DIR "/man/Quorvel-draw.1");
  for (const char *option :
       {"--window", "--around", "--backward", "--whole", "--labels", "--title",
        "--help"}) {
    EXPECT_NE(help.out.find(std::string("  ") + option), std::string::npos)
        << option;
    EXPECT_NE(manual.find(Replaced(option, "-", "\\-")), std::string::npos)
        << option;
  }
}

// Whatever the graph file was called, the caption shows it and the document
// stays well-formed: markup characters escaped, bytes that are not UTF-8
// replaced. (A name holding a control character reaches it quoted, as the
// solvers echo it.)
TEST(Picture, CaptionHoldsAnyFileName) {
  TempFile file("n=2\nm=1\n0 1\n", "g<&\"'>\xff\xfe.txt");
  const RunResult quorvel = RunQuorvel({file.path()});
  const RunResult run = Draw(quorvel.out);
  ExpectPictureOf(quorvel.out, run);
  const std::string shown =
      file.dir() + "/g<&\"'>\xef\xbf\xbd\xef\xbf\xbd.txt \xc2\xb7 2 vertices, 1 edge "
      "\xc2\xb7 proven optimal, width 0";
  EXPECT_EQ(ReadPicture(run.out).title, shown);
}

// The characters of UTF-8 text.
std::vector<std::string> Characters(const std::string &text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80)
      out.emplace_back(1, text[i]);
    else if (!out.empty())
      out.back() += text[i];
  return out;
}

// label shows name in at most room characters: the whole of it where it
// fits, else pieces of it in order, an ellipsis for each gap between them,
// its first and last characters among them.
void ExpectShortened(const std::string &label, const std::string &name,
                     size_t room) {
  if (Characters(name).size() <= room) {
    EXPECT_EQ(label, name);
    return;
  }
  EXPECT_LE(Characters(label).size(), room) << label;
  std::vector<std::string> pieces;
  for (size_t at = 0;;) {
    const size_t cut = label.find("\xe2\x80\xa6", at);
    pieces.push_back(label.substr(at, cut - at));
    if (cut == std::string::npos) break;
    at = cut + 3;
  }
  ASSERT_GE(pieces.size(), 2u) << label;
  EXPECT_FALSE(pieces.front().empty() && pieces.back().empty()) << label;
  EXPECT_EQ(name.compare(0, pieces.front().size(), pieces.front()), 0)
      << label << " / " << name;
  const std::string &end = pieces.back();
  EXPECT_EQ(name.compare(name.size() - end.size(), end.size(), end), 0)
      << label << " / " << name;
  size_t at = pieces.front().size();
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    at = name.find(pieces[i], at);
    ASSERT_NE(at, std::string::npos) << label << " / " << name;
    at += pieces[i].size();
  }
  EXPECT_LE(at, name.size() - end.size()) << label << " / " << name;
}

// Draws a JSON answer whose vertices, in this order, have these names and
// labels (a path), with the options given.
RunResult DrawNames(const std::vector<std::string> &names,
                    const std::vector<std::string> &labels,
                    std::vector<std::string> options = {}) {
  nlohmann::json answer;
  answer["graph"] = "<names> & \"more\"";
  answer["vertices"] = names;
  answer["labels"] = labels;
  answer["edges"] = nlohmann::json::array();
  for (size_t v = 0; v + 1 < names.size(); ++v)
    answer["edges"].push_back({{"from", names[v]}, {"to", names[v + 1]}});
  answer["order"] = names;
  answer["gaps"] = std::vector<int>(names.size() - 1, 1);
  answer["width"] = 1;
  answer["proven"] = true;
  TempFile file(answer.dump() + "\n", "names.json");
  options.push_back(file.path());
  return quorvel_test::Run(kDraw, options);
}

// Names from Quorvel-dp's JSON: each vertex shows its name, shortened in
// the middle to 28 characters, the dot's tooltip the whole of it; markup in
// a name is text, never structure, in one diagram and in a window alike.
TEST(Picture, ShowsNamesEscapedAndShortened) {
  const std::vector<std::string> names = {
      "a<b", "x & y", "say \"hi\"", "]]>", "\xc3\xa9t\xc3\xa9 \xe2\x86\x92 ok",
      std::string(200, 'n') + "<", "ctl\x01here", "</text><circle class=\"vertex\"/>",
      "\xc3\xa9" + std::string(40, 'x') + "\xe2\x86\x92"};
  const std::string shown_control = "ctl\xef\xbf\xbdhere";  // U+FFFD
  std::vector<std::string> labels(names.size(), "LABEL");
  for (const std::vector<std::string> &options :
       {std::vector<std::string>{}, {"--window", "2:8"}}) {
    SCOPED_TRACE(options.empty() ? "one diagram" : "a window");
    const RunResult run = DrawNames(names, labels, options);
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture picture = ReadPicture(run.out);
    EXPECT_EQ(picture.title.rfind("<names> & \"more\" \xc2\xb7 9 vertices", 0), 0u)
        << picture.title;
    const int from = options.empty() ? 0 : 2, to = 8;
    ASSERT_EQ(picture.dots.size(), static_cast<size_t>(to - from + 1));
    for (int p = from; p <= to; ++p) {
      const std::string &name = p == 6 ? shown_control : names[p];
      const size_t i = static_cast<size_t>(p - from);
      EXPECT_EQ(picture.dots[i].second, p);
      ExpectShortened(picture.labels[i], name, 28);
      EXPECT_EQ(picture.tips[i].rfind(name + " (LABEL) at position ", 0), 0u)
          << picture.tips[i];
    }
  }
}

// length characters of c but one, at position at.
std::string Differing(char c, size_t at, char other, size_t length = 40) {
  std::string name(length, c);
  name[at] = other;
  return name;
}

// Names that read alike once shortened are told apart: paths keep their
// last parts, names that differ only in the middle show where, and labels
// alike in full are numbered; --labels label shows the labels, and a vertex
// without one its name.
TEST(Picture, TellsShortenedNamesApart) {
  const std::string long_folder = "/usr/include/suitesparse/";
  const std::string middle(30, 'm');
  const struct {
    const char *name;
    std::vector<std::string> names, labels, options;
    std::vector<std::string> shown;  // "": only distinct and shortened
  } cases[] = {
      {"PathsKeepTheirFirstFolderAndFile",
       {long_folder + "umfpack_tictoc_and_more.h", long_folder + "umfpack.h",
        "suitesparse/SuiteSparse_config/umfpack.h", "short.h"},
       {"", "", "", ""},
       {},
       {"/\xe2\x80\xa6/umfpack_tictoc_and_more.h",
        "/usr/\xe2\x80\xa6/suitesparse/umfpack.h",
        "suitesparse/\xe2\x80\xa6/umfpack.h", "short.h"}},
      {"NamesAlikeButInTheMiddle",
       {"lib" + middle + "A" + middle + "-dev", "lib" + middle + "B" + middle + "-dev",
        "lib" + middle + "C" + middle + "-dev"},
       {"", "", ""},
       {},
       {"", "", ""}},
      // 40 characters that differ at one: the head of 13 and the tail of
      // 14 read alike from the 13th on; each pair shows its difference
      // with the room on one side of it or the other (around the 20th)
      {"NamesThatDifferAtOneCharacter",
       {Differing('a', 13, 'X'), Differing('a', 13, 'Y'), Differing('b', 19, 'X'),
        Differing('b', 19, 'Y'), Differing('c', 20, 'X'), Differing('c', 20, 'Y'),
        Differing('d', 21, 'X'), Differing('d', 21, 'Y'), Differing('e', 25, 'X'),
        Differing('e', 25, 'Y'), Differing('f', 40, 'X', 80), Differing('f', 40, 'Y', 80)},
       std::vector<std::string>(12, ""),
       {},
       std::vector<std::string>(12, "")},
      {"LabelsAlikeInFull",
       {"n1", "n2", "n3", "n4"},
       {"same", "same", "other", ""},
       {"--labels", "label"},
       {"same #1", "same #2", "other", "n4"}},
      {"NamesByDefault",
       {"n1", "n2"},
       {"same", "same"},
       {},
       {"n1", "n2"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = DrawNames(c.names, c.labels, c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture picture = ReadPicture(run.out);
    ASSERT_EQ(picture.labels.size(), c.names.size());
    for (size_t i = 0; i < c.names.size(); ++i) {
      if (!c.shown[i].empty()) {
        EXPECT_EQ(picture.labels[i], c.shown[i]);
      } else {
        ExpectShortened(picture.labels[i], c.names[i], 28);
      }
      for (size_t j = 0; j < i; ++j)
        EXPECT_NE(picture.labels[i], picture.labels[j]);
      // names that differ show where, never a number in place of it
      if (c.labels[i].empty()) {
        EXPECT_EQ(picture.labels[i].find(" #"), std::string::npos) << picture.labels[i];
      }
      EXPECT_NE(picture.tips[i].find(c.names[i]), std::string::npos)
          << picture.tips[i];
    }
  }
}

// Quorvel-dp's own JSON answers, piped in: a DOT graph whose names and
// labels hold markup, in one diagram, and the README's large graph in two
// panels. Skipped while Quorvel-dp writes no JSON.
TEST(Picture, DrawsQuorvelDpJsonAnswers) {
  TempFile dot(
      "digraph g {\n  \"a<b\" [label=\"A & \\\"B\\\"\"];\n  \"]]>\" -> \"a<b\";\n"
      "  \"a<b\" -> \"]]>\";\n  \"a<b\" -> \"c\";\n  \"c\" -> \"]]>\";\n}\n",
      "g.dot");
  for (const std::string &graph :
       {dot.path(), std::string(QUORVEL_SOURCE_DIR "/docs/parts300.txt")}) {
    SCOPED_TRACE(graph);
    const RunResult json =
        quorvel_test::Run(QUORVEL_DP_BINARY, {graph, "--output", "json"});
    if (json.out.compare(0, 1, "{") != 0)
      GTEST_SKIP() << "Quorvel-dp writes no JSON for --output json";
    ASSERT_EQ(json.status, 0) << json.err;
    const Expected expected = SolveJson(json.out);
    const RunResult run = Draw(json.out);
    if (expected.n > 60) {
      ExpectPanelsOf(expected, run);
      // the parts of 5 to 16 vertices have room to say their sizes
      const Picture picture = ReadPicture(run.out);
      EXPECT_GT(std::count_if(picture.parts.begin(), picture.parts.end(),
                              [](const auto &part) { return part.second > 0; }),
                20);
      continue;
    }
    ExpectPictureOf(run, expected);
    // the names by default, the DOT labels where asked for
    TempFile answer(json.out, "answer.json");
    const RunResult labelled =
        quorvel_test::Run(kDraw, {"--labels=label", answer.path()});
    ASSERT_EQ(labelled.status, 0) << labelled.err;
    const Picture picture = ReadPicture(run.out);
    const Picture with_labels = ReadPicture(labelled.out);
    std::vector<std::string> names, labels;
    for (const auto &dot_at : picture.dots) {
      const std::string &name = expected.names.at(dot_at.second);
      names.push_back(name);
      labels.push_back(name == "a<b" ? "A & \"B\"" : name);
    }
    EXPECT_EQ(picture.labels, names);
    EXPECT_EQ(with_labels.labels, labels);
  }
}

// An answer of 20,000 vertices in Quorvel-dp's JSON, laid out as it writes
// it, is read whole and drawn as its report would be.
TEST(Picture, DrawsALargeJsonAnswer) {
  const std::string json = SampleJson(20000, 60000, 3, "sample.txt", 8);
  ExpectPanelsOf(SolveJson(json), Draw(json));
}

// The caption names the graph the run read, whatever options stood before
// it, or standard input; a JSON answer that names none is called by the
// file it came in.
TEST(Picture, CaptionNamesTheGraphRead) {
  TempFile graph("a b\nb c\nc a\n", "g.txt");
  const std::string &path = graph.path();
  RunOptions from_graph;
  from_graph.input = path;
  const struct {
    const char *name;
    std::vector<std::string> dp;  // Quorvel-dp's arguments
    bool from_stdin;
    std::string shown;
  } cases[] = {
      {"OptionsBefore", {"--time-limit", "5", "--threads=2", path}, false, path},
      {"EveryValuedOption",
       {"--format", "edges", "--output", "report", "--threads", "1", "--time-limit", "9",
        "--memory", "1G", "--weight", "w", path},
       false, path},
      {"AfterTheDoubleDash", {"--output", "report", "--", path}, false, path},
      {"StandardInput", {"-"}, true, ""},
      {"OptionsAfter", {"-", "--time-limit", "3"}, true, ""},
      {"Json", {"--output", "json", path}, false, path},
      {"JsonFromStandardInput", {"--output=json", "-"}, true, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult dp =
        quorvel_test::Run(QUORVEL_DP_BINARY, c.dp, c.from_stdin ? from_graph : RunOptions{});
    ASSERT_EQ(dp.status, 0) << dp.err;
    const RunResult run = Draw(dp.out);
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture picture = ReadPicture(run.out);
    const std::string shown = c.from_stdin ? "standard input" : c.shown;
    EXPECT_EQ(picture.title.rfind(shown + " \xc2\xb7 3 vertices, 3 edges \xc2\xb7 ", 0), 0u)
        << picture.title;
  }
  // an undirected graph's edges counted once, as its file holds them
  for (const auto &[options, says] :
       {std::pair<std::vector<std::string>, std::string>{{"--undirected"}, "3 edges, undirected"},
        {{}, "3 edges"}}) {
    TempFile edges("a b\nb c\nc a\n", "g.txt");
    std::vector<std::string> args = {edges.path(), "--output", "json"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult dp = quorvel_test::Run(QUORVEL_DP_BINARY, args);
    ASSERT_EQ(dp.status, 0) << dp.err;
    const std::string title = ReadPicture(Draw(dp.out).out).title;
    EXPECT_EQ(title.rfind(edges.path() + " \xc2\xb7 3 vertices, " + says + " \xc2\xb7 ", 0), 0u)
        << title;
  }
  // an answer without "graph" is called by its file, or standard input
  nlohmann::json answer = nlohmann::json::parse(
      quorvel_test::Run(QUORVEL_DP_BINARY, {"--output", "json", path}).out);
  answer.erase("graph");
  TempFile file(answer.dump(), "answer.json");
  const RunResult named = quorvel_test::Run(kDraw, {file.path()});
  EXPECT_EQ(ReadPicture(named.out).title.rfind(file.path() + " \xc2\xb7 ", 0), 0u);
  RunOptions piped;
  piped.input = file.path();
  const RunResult unnamed = quorvel_test::Run(kDraw, {}, piped);
  EXPECT_EQ(ReadPicture(unnamed.out).title.rfind("standard input \xc2\xb7 ", 0), 0u);
}

// Quorvel-dp's outputs that hold no graph are refused with the output
// that does.
TEST(Refusal, OtherOutputsOfQuorvelDpSayWhatToDraw) {
  TempFile graph("a b\nb c\nc a\n", "g.txt");
  const std::string advice =
      ": Quorvel-draw draws Quorvel-dp's report (its default output) or its "
      "--output json\n";
  const struct {
    const char *name;
    std::vector<std::string> dp;
    std::string refusal;  // after "Quorvel-draw: standard input"
  } cases[] = {
      {"Order", {graph.path(), "--output", "order"},
       ":1: this is Quorvel-dp's --output order, the names in order without "
       "the graph" + advice},
      {"NoEcho", {"--no-echo", graph.path()},
       ":5: this is a report of Quorvel-dp --no-echo, without the graph" + advice},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempFile out(quorvel_test::Run(QUORVEL_DP_BINARY, c.dp).out, "out.txt");
    RunOptions piped;
    piped.input = out.path();
    const RunResult drawn = quorvel_test::Run(kDraw, {}, piped);
    EXPECT_EQ(drawn.status, 1);
    EXPECT_EQ(drawn.out, "");
    EXPECT_EQ(drawn.err, "Quorvel-draw: standard input" + c.refusal);
  }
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
  std::istringstream in(kReport);
  std::string out, current;
  for (int number = 1; std::getline(in, current); ++number)
    out += number == line ? text : current + "\n";
  return out;
}
// The first lines of kReport.
std::string Cut(int lines) {
  size_t at = 0;
  for (int i = 0; i < lines; ++i) at = kReport.find('\n', at) + 1;
  return kReport.substr(0, at);
}

template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

const char *const kOne = ", isBelongTo=1.000000e+00\n";

struct Case {
  const char *name;
  std::string input;
  std::string refusal;  // after "Quorvel-draw: FILE"; empty: drawn
};

std::vector<Case> Cases() {
  const std::string placed = Cut(15);
  const std::string two_vertices =
      "argc = 2\narg 0: Quorvel\narg 1: p.txt\n2 2\n0 1 1 \n0 1 1 \n\nZ = 2 ;\n"
      "0 corresponds to 0" + std::string(kOne) + "1 corresponds to 1" + kOne;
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

// Quorvel-dp's JSON answer for the cycle a -> b -> c -> a in the order a,
// b, c, with edits made to it.
std::string JsonAnswer(const std::function<void(nlohmann::json &)> &edit = {}) {
  nlohmann::json answer = nlohmann::json::parse(R"({
    "program": "Quorvel-dp", "graph": "c.txt", "format": "edges",
    "width": 1, "proven": true, "lower_bound": 1,
    "vertices": ["a", "b", "c"], "labels": ["A", "b", "c"],
    "edges": [{"from": "a", "to": "b", "weight": 1},
              {"from": "b", "to": "c", "weight": 1},
              {"from": "c", "to": "a", "weight": 1}],
    "order": ["a", "b", "c"], "positions": {"a": 0, "b": 1, "c": 2},
    "gaps": [1, 1],
    "parts": [{"vertices": 3, "edges": 3, "width": 1, "lower_bound": 1,
               "upper_bound": 1, "proven": true, "method": "table",
               "seconds": 0.001}],
    "seconds": 0.002})");
  if (edit) edit(answer);
  return answer.dump(2) + "\n";
}

std::vector<Case> JsonCases() {
  using nlohmann::json;
  const std::string prefix = ": JSON answer: ";
  std::string deep = "{\"x\": ";
  for (int i = 0; i < 20; ++i) deep += "[";
  return {
      {"JsonAnswer", JsonAnswer(), ""},
      {"JsonNotProven", JsonAnswer([](json &a) {
         a["proven"] = false;
         a["lower_bound"] = 0;
       }),
       ""},
      {"JsonWeightsCount", JsonAnswer([](json &a) {
         a["edges"][0]["weight"] = 3;
         a["edges"][2]["weight"] = 0;
         a["gaps"] = {3, 1};
         a["width"] = 3;
         a["lower_bound"] = 3;
       }),
       ""},
      {"JsonOnlyWhatIsNeeded", JsonAnswer([](json &a) {
         for (const char *field :
              {"program", "graph", "format", "labels", "positions", "parts",
               "seconds", "lower_bound"})
           a.erase(field);
         a["edges"][1].erase("weight");
       }),
       ""},
      {"JsonCarriageReturns", Replaced(JsonAnswer(), "\n", "\r\n"), ""},

      {"JsonNotValid", "{\"vertices\": [\"a\",\n]}\n",
       ":2: not valid JSON: syntax error while parsing value - unexpected "
       "']'"},
      {"JsonCutShort", JsonAnswer().substr(0, 40),
       ":5: not valid JSON: syntax error while parsing object key - "
       "unexpected end of input"},
      {"JsonTooDeep", deep, prefix + "nested deeper than an answer is"},
      {"JsonTwoObjects", JsonAnswer() + JsonAnswer(),
       ":63: not valid JSON: syntax error while parsing value - unexpected "
       "'{'"},
      // found by the fuzzer: the parser's own exception for it
      {"JsonNumberTooLarge", "{\"program\": 2222222222220222E2242222222}\n",
       prefix + "a number too large for JSON to hold"},
      {"JsonNoOrder", JsonAnswer([](json &a) { a.erase("order"); }),
       prefix + "no field \"order\""},
      {"JsonNameTwice",
       JsonAnswer([](json &a) { a["vertices"] = {"a", "b", "a"}; }),
       prefix + "the name 'a' stands twice in \"vertices\""},
      {"JsonNameNotAString",
       JsonAnswer([](json &a) { a["vertices"][1] = 7; }),
       prefix + "a name in \"vertices\" is not a string"},
      {"JsonEdgeToAnUnknownName",
       JsonAnswer([](json &a) { a["edges"][2]["to"] = "d"; }),
       prefix + "edge 2 \"to\" names 'd', which is not in \"vertices\""},
      {"JsonNegativeWeight",
       JsonAnswer([](json &a) { a["edges"][0]["weight"] = -1; }),
       prefix + "edge 0 \"weight\" is below 0"},
      {"JsonFractionalWeight",
       JsonAnswer([](json &a) { a["edges"][0]["weight"] = 1.5; }),
       prefix + "edge 0 \"weight\" is not a whole number"},
      {"JsonWeightsBeyondCounting", JsonAnswer([](json &a) {
         a["edges"][0]["weight"] = int64_t{1} << 61;
         a["edges"][1]["weight"] = int64_t{1} << 61;
       }),
       prefix + "the weights add up to more than 2^62"},
      {"JsonOrderShort", JsonAnswer([](json &a) {
         a["order"] = {"a", "b"};
         a.erase("positions");
       }),
       prefix + "\"order\" holds 2 names for 3 vertices"},
      {"JsonOrderTwice",
       JsonAnswer([](json &a) {
         a["order"] = {"a", "b", "a"};
         a.erase("positions");
       }),
       prefix + "\"order\" names 'a' twice, at positions 0 and 2"},
      {"JsonOrderUnknown",
       JsonAnswer([](json &a) { a["order"] = {"a", "b", "x"}; }),
       prefix + "a name in \"order\" names 'x', which is not in \"vertices\""},
      {"JsonPositionsDisagree",
       JsonAnswer([](json &a) { a["positions"]["a"] = 1; }),
       prefix + "\"positions\" puts 'a' at 1, \"order\" does not"},
      {"JsonWidthWrong", JsonAnswer([](json &a) { a["width"] = 2; }),
       prefix + "the order has width 1, not the stated 2"},
      {"JsonWidthAString", JsonAnswer([](json &a) { a["width"] = "1"; }),
       prefix + "\"width\" is not a whole number"},
      {"JsonGapWrong", JsonAnswer([](json &a) { a["gaps"] = {1, 0}; }),
       prefix + "\"gaps\" says 0 at gap 1, where the edges give 1"},
      {"JsonGapsShort", JsonAnswer([](json &a) { a["gaps"] = {1}; }),
       prefix + "\"gaps\" holds 1 counts for 2 gaps"},
      {"JsonWeightNotCounted",
       JsonAnswer([](json &a) { a["edges"][0]["weight"] = 2; }),
       prefix + "the order has width 2, not the stated 1"},
      {"JsonLowerBoundAboveTheWidth", JsonAnswer([](json &a) {
         a["proven"] = false;
         a["lower_bound"] = 2;
       }),
       prefix + "the lower bound 2 is above the width 1"},
      {"JsonProvenBelowItsWidth",
       JsonAnswer([](json &a) { a["lower_bound"] = 0; }),
       prefix + "\"proven\" is true but the lower bound 0 is not the width 1"},
      {"JsonNotProvenWithoutABound", JsonAnswer([](json &a) {
         a["proven"] = false;
         a.erase("lower_bound");
       }),
       prefix + "no field \"lower_bound\""},
      {"JsonProvenNotABoolean", JsonAnswer([](json &a) { a["proven"] = 1; }),
       prefix + "\"proven\" is not true or false"},
      {"JsonLabelsShort", JsonAnswer([](json &a) { a["labels"] = {"A"}; }),
       prefix + "\"labels\" has 1 entries for 3 vertices"},
  };
}

TEST(Refusal, EveryInputIsDrawnOrRefusedWithItsLine) {
  std::vector<Case> cases = Cases();
  for (Case &c : JsonCases()) cases.push_back(std::move(c));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.input, "report.txt");
    const RunResult run = quorvel_test::Run(kDraw, {file.path()});
    EXPECT_EQ(run.signal, 0);
    if (c.refusal.empty()) {
      ExpectPictureOf(c.input, run);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "Quorvel-draw: " + file.path() + c.refusal + "\n");
      EXPECT_EQ(run.out, "");
    }
  }
}

// ---- the channels

// The report of Quorvel on examples/mixed5.txt, run from the source folder
// as the README does.
std::string MixedReport() {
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
  const RunResult runs[] = {
      quorvel_test::Run(kDraw, {}, from_stdin),
      quorvel_test::Run(kDraw, {"-"}, from_stdin),
      quorvel_test::Run("/bin/sh", {"-c", "cat \"$0\" | exec \"$1\"", file.path(), kDraw}),
  };
  for (const RunResult &run : runs) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, named.out);
  }
  // a refusal names standard input
  const RunResult empty = quorvel_test::Run(kDraw, {});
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
  full.output = "/dev/full";
  closed.close_output = true;
  limited.limits = "ulimit -f 1";  // 512 bytes, the file size signal at its default
  const std::string prefix = "Quorvel-draw: " + file.path();
  const struct {
    const char *name;
    std::vector<std::string> args;
    RunOptions options;
    std::string message;  // the whole line, or its start when it ends in ": "
  } cases[] = {
      {"FullDisk",
       {file.path()},
       full,
       prefix + ": cannot write to standard output: No space left on device"},
      {"FullDiskLargePicture",
       {large.path()},
       full,
       "Quorvel-draw: " + large.path() +
           ": cannot write to standard output: No space left on device"},
      {"FileSizeLimit", {large.path()}, limited,
       "Quorvel-draw: " + large.path() +
           ": cannot write to standard output: File too large"},
      {"ClosedOutput",
       {file.path()},
       closed,
       prefix + ": cannot write to standard output: "},
      {"NoSuchFile",
       {file.dir() + "/none"},
       {},
       "Quorvel-draw: " + file.dir() +
           "/none: cannot open: No such file or directory"},
      {"Directory",
       {file.dir()},
       {},
       "Quorvel-draw: " + file.dir() + ": cannot read: Is a directory"},
      {"ReadFails",
       {"/proc/self/mem"},
       {},
       "Quorvel-draw: /proc/self/mem: cannot read: Input/output error"},
      {"EndlessLine",
       {"/dev/zero"},
       {},
       "Quorvel-draw: /dev/zero:1: a line longer than 1 MiB, which Quorvel "
       "never prints"},
      {"TwoFiles",
       {file.path(), file.path()},
       {},
       "Quorvel-draw: one file at most, not '" + file.path() + "' and '" +
           file.path() + "' (Quorvel-draw --help lists the options)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = quorvel_test::Run(kDraw, c.args, c.options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.signal, 0);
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
  if (QUORVEL_SANITIZED) GTEST_SKIP() << "no address-space limit under the sanitizers";
  std::string many_edges = "argc = 2\narg 0: Q\narg 1: h.txt\n1 8000000\n";
  for (int e = 0; e < 8000000; ++e) many_edges += "0 0 0 \n";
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
    const RunResult run = quorvel_test::Run(
        "/bin/sh", {"-c", "ulimit -v 40000 && exec \"$1\" \"$0\"", file.path(), kDraw});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Quorvel-draw: " + file.path() + c.message + "\n");
  }
}

// ---- the picture in a renderer, and the one in the README

struct Png {
  uint32_t width = 0, height = 0;
  size_t bytes = 0;
};

// The size of a PNG image, from its IHDR chunk.
Png ReadPng(const std::string &image) {
  Png result;
  result.bytes = image.size();
  // the signature, then the IHDR chunk: length, type, width, height
  if (image.size() < 24 || image.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      image.compare(12, 4, "IHDR") != 0) {
    ADD_FAILURE() << "not a PNG image";
    return result;
  }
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

// Renders svg to PNG with rsvg-convert and reads the image's size.
Png Render(const std::string &svg) {
  TempFile file(svg, "picture.svg");
  const std::string png = file.dir() + "/picture.png";
  const RunResult run = quorvel_test::Run(RSVG_CONVERT, {"-o", png, file.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string image = ReadFile(png);
  std::remove(png.c_str());
  return ReadPng(image);
}

// The picture with nothing drawn on its canvas.
std::string Blank(const std::string &svg) {
  return svg.substr(0, svg.find("<title>")) + "</svg>\n";
}

TEST(Render, RsvgConvertDrawsEveryPictureAtItsAspect) {
  if (std::string(RSVG_CONVERT).empty())
    GTEST_SKIP() << "rsvg-convert not found (Debian package librsvg2-bin): "
                    "the pictures are not rendered";
  std::vector<std::string> reports = {MixedReport()};
  for (const Sized &size : kSizes) reports.push_back(SizedReport(size));
  for (const std::string &report : reports) {
    const RunResult run = Draw(report);
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture picture = ReadPicture(run.out);
    SCOPED_TRACE(picture.title);
    const Png png = Render(run.out);
    ASSERT_GT(png.width, 0u);
    ASSERT_GT(png.height, 0u);
    EXPECT_NEAR(png.width, picture.width, 1);
    EXPECT_NEAR(static_cast<double>(png.width) / png.height,
                picture.width / picture.height, 0.01);
    // an empty canvas of the same size compresses to a fraction of it
    EXPECT_GT(png.bytes, 4 * Render(Blank(run.out)).bytes)
        << "the picture looks empty";
  }
}

// A browser shows the picture of 1,000 vertices as drawn: Chromium's
// screenshot of it at its size is no blank page.
TEST(Render, ChromiumShowsTheLargePicture) {
  if (std::string(CHROMIUM).empty())
    GTEST_SKIP() << "chromium not found (Debian package chromium): the "
                    "picture is not shown in a browser";
  const RunResult run = Draw(SizedReport(kSizes[3]));
  ASSERT_EQ(run.status, 0) << run.err;
  const Picture picture = ReadPicture(run.out);
  const auto shoot = [&](const std::string &svg) {
    TempFile file(svg, "picture.svg");
    const std::string profile = quorvel_test::MakeTempDir("quorvel-chromium");
    const std::string shot = file.dir() + "/shot.png";
    std::vector<std::string> args = {
        "--headless", "--disable-gpu", "--no-first-run",
        "--disable-background-networking", "--disable-component-update",
        "--disable-sync", "--user-data-dir=" + profile,
        "--screenshot=" + shot,
        Format("--window-size=%.0f,%.0f", picture.width, picture.height),
        "file://" + file.path()};
    // Chromium's sandbox refuses to run as root
    if (geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
    const RunResult chromium = quorvel_test::Run(CHROMIUM, args);
    EXPECT_EQ(chromium.status, 0) << chromium.err;
    const std::string image = ReadFile(shot);
    std::remove(shot.c_str());
    quorvel_test::Run("/bin/rm", {"-rf", profile});
    return image;
  };
  const std::string image = shoot(run.out);
  const Png png = ReadPng(image);
  EXPECT_EQ(png.width, picture.width);
  EXPECT_EQ(png.height, picture.height);
  EXPECT_GT(png.bytes, 4 * ReadPng(shoot(Blank(run.out))).bytes)
      << "the screenshot looks blank";
}

// Measures, once the picture has loaded in its frame, every text's box
// against the canvas (the viewBox as the frame shows it) and the frame's
// window; writes how many texts it measured and those outside on the root.
const char kMeasureTexts[] = R"(<script><![CDATA[
addEventListener('load', () => {
  const root = document.documentElement;
  const box = root.viewBox.baseVal, m = root.getScreenCTM();
  const left = Math.max(m.e + box.x * m.a, 0), top = Math.max(m.f + box.y * m.d, 0);
  const right = Math.min(m.e + (box.x + box.width) * m.a, innerWidth);
  const bottom = Math.min(m.f + (box.y + box.height) * m.d, innerHeight);
  const outside = [];
  let texts = 0;
  for (const text of document.querySelectorAll('text')) {
    const r = text.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    ++texts;
    if (r.left < left - 1 || r.top < top - 1 || r.right > right + 1 ||
        r.bottom > bottom + 1)
      outside.push(text.textContent.slice(0, 30).replace(/[<>&]/g, '?'));
  }
  root.setAttribute('data-texts', texts);
  root.setAttribute('data-outside', outside.join(' | '));
});
]]></script>
)";

// The pictures a new user draws, in headless Chromium in a laptop's window
// (1400 by 900) and a small one (800 by 600): every text stands inside the
// canvas and the window, none cut off at their edges. The pictures are
// frames of one page, so that one run of Chromium shows them all.
TEST(Render, ChromiumShowsEveryTextInsideTheWindow) {
  if (std::string(CHROMIUM).empty())
    GTEST_SKIP() << "chromium not found (Debian package chromium): the "
                    "pictures are not shown in a browser";
  // a thousand vertices not proven, so that the lower bound is labelled too
  std::string not_proven = SizedReport(kSizes[3]);
  not_proven.insert(not_proven.find("\n\nZ = ") + 1,
                    "not proven optimal, lower bound 1 (time limit)\n");
  std::vector<std::string> twelve;
  for (int v = 0; v < 12; ++v)
    twelve.push_back("/usr/include/x86_64-linux-gnu/bits/types/struct_" +
                     std::to_string(v) + ".h");
  const struct {
    const char *name;
    std::string input;
  } pictures[] = {
      {"TwelveLongNames",
       [&] {
         nlohmann::json answer = nlohmann::json::parse(SampleJson(12, 30, 4));
         answer["vertices"] = answer["labels"] = twelve;
         std::map<std::string, std::string> renamed;
         for (int v = 0; v < 12; ++v)
           renamed["package-" + std::to_string(v)] = twelve[v];
         for (auto &edge : answer["edges"])
           for (const char *end : {"from", "to"})
             edge[end] = renamed.at(edge[end].get<std::string>());
         for (auto &name : answer["order"]) name = renamed.at(name.get<std::string>());
         answer.erase("positions");
         return answer.dump();
       }()},
      {"NotProvenThousand", not_proven},
      {"HundredThousand", SizedReport(kSizes[4])},
      {"LongNamesInAWindow",
       SampleJson(2000, 6000, 5, "a-graph-file-with-a-long-name-in-a-deep-folder/"
                  "of/many/parts.txt", 8,
                  "/usr/lib/x86_64-linux-gnu/perl5/5.36/auto/Encode/")},
  };
  const std::string dir = quorvel_test::MakeTempDir("quorvel-chromium");
  std::string page = "<!DOCTYPE html>\n<html><body>\n";
  std::vector<std::string> frames;
  for (const auto &picture : pictures) {
    const RunResult run = Draw(picture.input);
    ASSERT_EQ(run.status, 0) << picture.name << ": " << run.err;
    std::string svg = run.out;
    svg.insert(svg.rfind("</svg>"), kMeasureTexts);
    const std::string file = std::string(picture.name) + ".svg";
    {
      std::FILE *out = std::fopen((dir + "/" + file).c_str(), "w");
      ASSERT_NE(out, nullptr);
      std::fwrite(svg.data(), 1, svg.size(), out);
      std::fclose(out);
    }
    for (const auto &[width, height] : {std::pair{1400, 900}, std::pair{800, 600}}) {
      frames.push_back(Format("%s at %dx%d", picture.name, width, height));
      page += Format("<iframe src=\"%s\" style=\"width:%dpx;height:%dpx;"
                     "border:0;display:block\"></iframe>\n",
                     file.c_str(), width, height);
    }
  }
  page += R"(<pre id="results"></pre>
<script>
addEventListener('load', () => {
  const lines = [];
  for (const frame of document.querySelectorAll('iframe')) {
    const root = frame.contentDocument && frame.contentDocument.documentElement;
    lines.push(root && root.hasAttribute('data-texts')
                   ? 'texts ' + root.getAttribute('data-texts') + ' outside ' +
                         root.getAttribute('data-outside')
                   : 'unmeasured');
  }
  document.getElementById('results').textContent = lines.join('\n');
});
</script>
</body></html>
)";
  TempFile html(page, "page.html");
  quorvel_test::Run("/bin/cp", {html.path(), dir + "/page.html"});
  std::vector<std::string> args = {
      "--headless", "--disable-gpu", "--no-first-run",
      "--disable-background-networking", "--disable-component-update",
      "--disable-sync", "--allow-file-access-from-files",
      "--user-data-dir=" + dir + "/profile", "--window-size=1400,900",
      "--dump-dom", "file://" + dir + "/page.html"};
  // Chromium's sandbox refuses to run as root
  if (geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
  const RunResult chromium = quorvel_test::Run(CHROMIUM, args);
  quorvel_test::Run("/bin/rm", {"-rf", dir});
  ASSERT_EQ(chromium.status, 0) << chromium.err;
  const size_t open = chromium.out.find("<pre id=\"results\">");
  ASSERT_NE(open, std::string::npos) << chromium.out;
  std::istringstream results(chromium.out.substr(
      open + 18, chromium.out.find("</pre>", open) - open - 18));
  std::string line;
  for (const std::string &frame : frames) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(std::getline(results, line));
    long texts = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "texts %ld", &texts), 1) << line;
    EXPECT_GT(texts, 10) << line;
    EXPECT_EQ(line, "texts " + std::to_string(texts) + " outside ");
  }
}

// The README's pictures are what its commands make now. The large one is
// drawn from the committed output of Quorvel-dp, whose width Quorvel-dp
// still finds.
TEST(Readme, CommittedPicturesAreWhatTheProgramDraws) {
  const struct {
    const char *picture, *command;
  } cases[] = {
      {"docs/mixed5.svg", "\"$1\" examples/mixed5.txt | \"$2\""},
      {"docs/parts300.svg", "\"$2\" docs/parts300.out"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.picture);
    const RunResult run = quorvel_test::Run(
        "/bin/sh", {"-c", std::string("cd \"$0\" && ") + c.command,
                    QUORVEL_SOURCE_DIR, QUORVEL_BINARY, kDraw});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == ReadFile(QUORVEL_SOURCE_DIR "/" + std::string(c.picture)))
        << c.picture << " is not what Quorvel-draw draws now: remake it "
        << "with the command in README.md";
  }
  const RunResult dp = quorvel_test::Run(
      QUORVEL_DP_BINARY, {QUORVEL_SOURCE_DIR "/docs/parts300.txt"});
  const std::string committed = ReadFile(QUORVEL_SOURCE_DIR "/docs/parts300.out");
  const auto width = [](const std::string &out) {
    const size_t at = out.find("\n\nZ = ");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at + 2) - at);
  };
  EXPECT_EQ(dp.status, 0) << dp.err;
  EXPECT_EQ(width(dp.out), width(committed));
  EXPECT_NE(width(committed), "");
}

}  // namespace
