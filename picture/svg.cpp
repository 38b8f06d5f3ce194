// SPDX-License-Identifier: GPL-3.0-or-later
// The picture. Up to kLargestWhole vertices, or with --whole, it is one arc
// diagram: the vertices on one horizontal line in position order; edges
// that run forward, the ones the width counts, arc above it with an arrow
// head at the to-vertex; edges that run backward arc below it in grey,
// self-loops hang below their vertex; the count of every gap sits under
// it, and the gaps whose count is the width are shaded. Larger orders get
// two panels: the cut profile of the whole order (profile.cpp) over the arc
// diagram of a window of it, where edges that leave the window end at its
// edges and are counted there.
//
// Each layer of the picture is drawn by a function of its own. Everything
// is laid out from the arrangement alone, coordinates are printed with one
// or two decimals, and nothing depends on the clock or the environment, so
// the same input always gives the same bytes.
#include "svg.h"

#include "quorvel_shared.h"

#include "labels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

namespace quorvel {

namespace svg {

std::string XmlText(const std::string &text, size_t limit) {
  std::string out;
  size_t shown = 0;
  for (size_t i = 0; i < text.size(); ++shown) {
    if (shown == limit) {
      out += "\xe2\x80\xa6";
      break;
    }
    const unsigned char c = text[i];
    // the length and smallest code point of a sequence led by c
    size_t length = 1;
    uint32_t code = c, least = 0;
    if (c >= 0xc0 && c < 0xe0) length = 2, code = c & 0x1f, least = 0x80;
    else if (c >= 0xe0 && c < 0xf0) length = 3, code = c & 0x0f, least = 0x800;
    else if (c >= 0xf0 && c < 0xf8) length = 4, code = c & 0x07, least = 0x10000;
    bool good = c < 0x80 || length > 1;
    for (size_t k = 1; good && k < length; ++k) {
      const unsigned char next = i + k < text.size() ? text[i + k] : 0;
      good = (next & 0xc0) == 0x80;
      code = code << 6 | (next & 0x3f);
    }
    good = good && code >= least && code <= 0x10ffff &&
           !(code >= 0xd800 && code < 0xe000) && code != 0xfffe &&
           code != 0xffff && (code >= 0x20 || code == '\t') && code != 0x7f;
    if (!good) {
      out += "\xef\xbf\xbd";
      ++i;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

size_t Characters(const std::string &text) {
  size_t count = 0;
  bool in_entity = false;
  for (const unsigned char c : text) {
    if (c == '&') in_entity = true;
    if (!in_entity && (c & 0xc0) != 0x80) ++count;
    if (in_entity && c == ';') in_entity = false, ++count;
  }
  return count;
}

}  // namespace svg

namespace {

using namespace svg;

// The canvas a picture of any size fits in (--whole excepted), and the
// width the two panels are laid out for: a window on a laptop's screen.
constexpr double kMostHeight = 2500, kWidth = 1360;
// A letter's width at 11 pixels, and at 15 in bold (DejaVu Sans, wide
// letters counted), for the room text takes; characters a title's name
// may take.
constexpr double kLetter = 6.6, kBoldLetter = 9.6;
constexpr size_t kTitleRoom = 60;

int Digits(int64_t value) {
  int digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

std::string Str(int64_t value) { return std::to_string(value); }

// The name a vertex is shown by: from JSON its name, or its label where
// the labels are asked for and it has one; else its number. Not yet
// escaped.
std::string Name(const Report &report, int32_t v, bool dot_labels) {
  if (!report.json) return Str(v);
  if (dot_labels && !report.labels.empty() && !report.labels[v].empty())
    return report.labels[v];
  return report.names[v];
}

// Characters a vertex's name may take under its dot, shortened in the
// middle beyond.
constexpr size_t kLabelRoom = 28;

// An edge's multiplicity: a report's weight column counts nowhere.
int64_t Multiplicity(const Report &report, size_t e) { return report.edges[e].weight; }

// What one diagram shows: positions from..to, laid out along one line.
struct View {
  int32_t from = 0, to = 0;
  bool window = false;   // edges that leave it end at its edges
  bool numbered = true;  // the vertex number inside a large dot
  bool dot_labels = false;  // names shown by their labels (--labels label)
  // the names under the dots of from..to, shortened and escaped, when not
  // numbered
  std::vector<std::string> shown;
  Backward backward = Backward::kLight;
  double left = 0;        // x of position from
  double spacing = 40;    // between neighbouring positions
  double axis = 0;        // y of the line
  double radius = 10;     // of a dot
  double box_width = 20;  // of a gap's count label
  double arc_scale = 1;   // arcs flattened to fit the canvas
  double X(int32_t p) const { return left + (p - from) * spacing; }
  bool Inside(int32_t p) const { return p >= from && p <= to; }
  double Border(bool right) const {
    return right ? X(to) + spacing : X(from) - spacing;
  }
};

// An arc's height above or below the line: it grows with the span.
double ArcHeight(const View &view, double half_span) {
  return (10 + 0.42 * half_span) * view.arc_scale;
}
// A stub's, lower than any arc inside the window of its width, so that
// the two stay apart.
double StubHeight(const View &view, double width) {
  return (14 + 0.18 * width) * view.arc_scale;
}
constexpr double kLoopDepth = 24;

// Stroke width for a bundle of parallel edges.
double Stroke(double base, int64_t edges) {
  return std::min(base + 1.1 * std::log2(static_cast<double>(edges)), 6.0);
}

// The edges a view draws. Parallel edges share one path (a bundle) with
// their number; edges with one end outside a window are stubs, bundled by
// their end inside; edges over the whole window are a count.
struct Bundle {
  int32_t a = 0, b = 0;  // positions
  int64_t edges = 0;
  int32_t from = 0, to = 0;  // vertices
};
struct ViewEdges {
  std::vector<Bundle> forward, backward, loops;
  std::map<int32_t, int64_t> enters, leaves;  // position inside -> edges
  int64_t entering = 0, leaving = 0, passing = 0;
};

ViewEdges SortEdges(const Report &report, const Arrangement &arrangement,
                    const View &view) {
  std::map<std::pair<int32_t, int32_t>, Bundle> bundles;
  ViewEdges edges;
  for (size_t e = 0; e < report.edges.size(); ++e) {
    const int64_t k = Multiplicity(report, e);
    if (k == 0) continue;  // counts nowhere, drawn nowhere
    const Edge &edge = report.edges[e];
    const int32_t a = arrangement.position[edge.from];
    const int32_t b = arrangement.position[edge.to];
    const bool in_a = view.Inside(a), in_b = view.Inside(b);
    if (in_a && in_b) {
      Bundle &bundle = bundles[{a, b}];
      bundle = {a, b, bundle.edges + k, edge.from, edge.to};
    } else if (a < b && a < view.from && b > view.to) {
      edges.passing += k;
    } else if (a < b && in_b) {
      edges.enters[b] += k;
      edges.entering += k;
    } else if (a < b && in_a) {
      edges.leaves[a] += k;
      edges.leaving += k;
    }
  }
  for (const auto &[ends, bundle] : bundles)
    (ends.first < ends.second   ? edges.forward
     : ends.first > ends.second ? edges.backward
                                : edges.loops)
        .push_back(bundle);
  return edges;
}

// How far the diagram reaches above and below its line.
struct Reach {
  double above = 16, below = 0;
};

Reach Measure(const View &view, const ViewEdges &edges) {
  Reach reach;
  const double r = view.radius;
  reach.below = r + 30;
  if (!view.numbered) {
    // labels hang under the gap counts at 50 degrees
    size_t longest = 1;
    for (const std::string &name : view.shown)
      longest = std::max(longest, Characters(name));
    reach.below = r + 34 + kLetter * static_cast<double>(longest) * 0.77 + 8;
  }
  for (const Bundle &bundle : edges.forward)
    reach.above = std::max(
        reach.above, ArcHeight(view, (bundle.b - bundle.a) * view.spacing / 2) +
                         (bundle.edges > 1 ? 16 : 4));
  for (const bool right : {false, true})
    for (const auto &stub : right ? edges.leaves : edges.enters)
      reach.above = std::max(
          reach.above,
          StubHeight(view, std::abs(view.Border(right) - view.X(stub.first))) +
              16);
  reach.above += edges.passing > 0 ? 44 : 20;  // the window's counts
  if (view.backward != Backward::kNone) {
    for (const Bundle &bundle : edges.backward)
      reach.below = std::max(
          reach.below,
          ArcHeight(view, (bundle.a - bundle.b) * view.spacing / 2) + 4);
    if (!edges.loops.empty())
      reach.below = std::max(reach.below, r + kLoopDepth + 4);
  }
  return reach;
}

// ---- the layers of a diagram

std::string EdgeTip(const Report &report, const View &view,
                    const Bundle &bundle) {
  return "<title>" + Count(bundle.edges, "edge", "edges") + ": " +
         XmlText(Name(report, bundle.from, view.dot_labels), 200) +
         " \xe2\x86\x92 " +
         XmlText(Name(report, bundle.to, view.dot_labels), 200) + "</title>";
}

// The names under the dots: shortened to their room, none two alike.
void NameVertices(const Report &report, const Arrangement &arrangement,
                  View &view) {
  view.shown.clear();
  if (view.numbered) return;
  std::vector<std::string> names;
  for (int32_t p = view.from; p <= view.to; ++p)
    names.push_back(Name(report, arrangement.vertex_at[p], view.dot_labels));
  for (const std::string &name : labels::Distinct(names, kLabelRoom))
    view.shown.push_back(XmlText(name));
}

// A band through every gap of the view at the width, behind the rest; a
// width of 0 has no gap worth pointing at.
void WidthBands(const Arrangement &arrangement, const View &view, double top,
                double bottom, std::string &out) {
  out += "<g class=\"width-gaps\">\n";
  for (int32_t g = view.from; g < view.to; ++g)
    if (arrangement.width > 0 && arrangement.count[g] == arrangement.width)
      out += Format(
          "<rect class=\"width-gap\" x=\"%.1f\" y=\"%.1f\" "
          "width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>\n",
          view.X(g) + view.radius + 2, top, view.spacing - 2 * view.radius - 4,
          bottom - top, kWidthFill);
  out += "</g>\n";
}

void Line(const View &view, std::string &out) {
  if (view.to > view.from || view.window)
    out += Format(
        "<line class=\"axis\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" "
        "y2=\"%.1f\" stroke=\"#606060\" stroke-width=\"1\"/>\n",
        view.window ? view.Border(false) : view.X(view.from), view.axis,
        view.window ? view.Border(true) : view.X(view.to), view.axis);
}

// The bundles inside the view: half ellipses from the top or bottom of one
// dot to the other, parallel edges one thicker path marked with their
// number; backward edges pale (light) or with heads (full), or left out.
void Arcs(const Report &report, const View &view, const ViewEdges &edges,
          std::string &out) {
  const double y = view.axis, r = view.radius;
  const bool full = view.backward == Backward::kFull;
  const char *const pale = full ? kBackward : "#cccccc";
  out += "<g class=\"backward-edges\">\n";
  if (view.backward != Backward::kNone)
    for (const Bundle &bundle : edges.backward) {
      const double half = (bundle.a - bundle.b) * view.spacing / 2;
      out += Format(
          "<path class=\"backward\" data-edges=\"%lld\" d=\"M%.1f,%.1f "
          "A%.1f,%.1f 0 0 1 %.1f,%.1f\" fill=\"none\" stroke=\"%s\" "
          "stroke-width=\"%.1f\"%s>%s</path>\n",
          static_cast<long long>(bundle.edges), view.X(bundle.a), y + r, half,
          ArcHeight(view, half), view.X(bundle.b), y + r, pale,
          Stroke(full ? 1.2 : 1.0, bundle.edges),
          full ? " marker-end=\"url(#backward-head)\"" : "",
          EdgeTip(report, view, bundle).c_str());
    }
  out += "</g>\n<g class=\"self-loops\">\n";
  if (view.backward != Backward::kNone)
    for (const Bundle &bundle : edges.loops) {
      const double x = view.X(bundle.a);
      out += Format(
          "<path class=\"loop\" data-edges=\"%lld\" d=\"M%.1f,%.1f C%.1f,%.1f "
          "%.1f,%.1f %.1f,%.1f\" fill=\"none\" stroke=\"%s\" "
          "stroke-width=\"%.1f\">%s</path>\n",
          static_cast<long long>(bundle.edges), x - 4, y + r - 1, x - 15,
          y + r + kLoopDepth, x + 15, y + r + kLoopDepth, x + 4, y + r - 1,
          pale, Stroke(1.3, bundle.edges), EdgeTip(report, view, bundle).c_str());
    }
  out += "</g>\n<g class=\"forward-edges\">\n";
  for (const Bundle &bundle : edges.forward) {
    const double half = (bundle.b - bundle.a) * view.spacing / 2;
    const double height = ArcHeight(view, half);
    out += Format(
        "<path class=\"forward\" data-edges=\"%lld\" d=\"M%.1f,%.1f "
        "A%.1f,%.1f 0 0 1 %.1f,%.1f\" fill=\"none\" stroke=\"%s\" "
        "stroke-width=\"%.1f\" stroke-opacity=\"0.8\" "
        "marker-end=\"url(#forward-head)\">%s</path>\n",
        static_cast<long long>(bundle.edges), view.X(bundle.a), y - r, half,
        height, view.X(bundle.b), y - r, kForward, Stroke(1.6, bundle.edges),
        EdgeTip(report, view, bundle).c_str());
    if (bundle.edges > 1)
      out += Format(
          "<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" "
          "text-anchor=\"middle\" fill=\"%s\">\xc3\x97%lld</text>\n",
          (view.X(bundle.a) + view.X(bundle.b)) / 2, y - r - height - 4,
          kForward, static_cast<long long>(bundle.edges));
  }
  out += "</g>\n";
}

// A window's edges that leave it: quarter ellipses between a dot and the
// window's edge, as if the arc went on; the edges over the whole window as
// one line above it; the numbers at both edges.
void Stubs(const View &view, const ViewEdges &edges, int32_t last, double top,
           std::string &out) {
  const double y = view.axis, r = view.radius;
  const double left = view.Border(false), right = view.Border(true);
  out += "<g class=\"window-edges\">\n";
  for (const double x : {left, right})
    out += Format(
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
        "stroke=\"#1f5fbf\" stroke-width=\"1\" "
        "stroke-dasharray=\"4 4\"/>\n",
        x, top, x, y + 24);
  for (const auto &[p, k] : edges.enters) {
    const double rx = view.X(p) - left, ry = StubHeight(view, rx);
    out += Format(
        "<path class=\"enters\" data-edges=\"%lld\" d=\"M%.1f,%.1f A%.1f,%.1f "
        "0 0 1 %.1f,%.1f\" fill=\"none\" stroke=\"%s\" stroke-width=\"%.1f\" "
        "stroke-opacity=\"0.5\" marker-end=\"url(#forward-head)\"><title>%s "
        "from positions before %d</title></path>\n",
        static_cast<long long>(k), left, y - r - ry, rx, ry, view.X(p), y - r,
        kForward, Stroke(1.4, k), Count(k, "edge", "edges").c_str(), view.from);
  }
  for (const auto &[p, k] : edges.leaves) {
    const double rx = right - view.X(p), ry = StubHeight(view, rx);
    out += Format(
        "<path class=\"leaves\" data-edges=\"%lld\" d=\"M%.1f,%.1f A%.1f,%.1f "
        "0 0 1 %.1f,%.1f\" fill=\"none\" stroke=\"%s\" stroke-width=\"%.1f\" "
        "stroke-opacity=\"0.5\"><title>%s to positions after %d</title>"
        "</path>\n",
        static_cast<long long>(k), view.X(p), y - r, rx, ry, right, y - r - ry,
        kForward, Stroke(1.4, k), Count(k, "edge", "edges").c_str(), view.to);
  }
  if (edges.passing > 0) {
    out += Format(
        "<path class=\"passes\" data-edges=\"%lld\" d=\"M%.1f,%.1f "
        "L%.1f,%.1f\" stroke=\"%s\" stroke-width=\"%.1f\" "
        "stroke-opacity=\"0.5\" marker-end=\"url(#forward-head)\"/>\n",
        static_cast<long long>(edges.passing), left, top + 32, right, top + 32,
        kForward, Stroke(1.4, edges.passing));
    out += Format(
        "<text class=\"pass-count\" data-count=\"%lld\" x=\"%.1f\" "
        "y=\"%.1f\" font-size=\"11\" text-anchor=\"middle\" "
        "fill=\"%s\">%s over the whole window</text>\n",
        static_cast<long long>(edges.passing), (left + right) / 2, top + 26,
        kForward, Count(edges.passing, "edge passes", "edges pass").c_str());
  }
  // the counts just inside the window's edges, where there is an outside
  if (view.from > 0)
    out += Format(
        "<text class=\"enter-count\" data-count=\"%lld\" "
        "x=\"%.1f\" y=\"%.1f\" font-size=\"11\" fill=\"%s\">"
        "\xe2\x86\x92 %lld from positions before %d</text>\n",
        static_cast<long long>(edges.entering), left + 4, top + 10, kForward,
        static_cast<long long>(edges.entering), view.from);
  if (view.to < last)
    out += Format(
        "<text class=\"leave-count\" data-count=\"%lld\" "
        "x=\"%.1f\" y=\"%.1f\" font-size=\"11\" "
        "text-anchor=\"end\" fill=\"%s\">%lld to positions after "
        "%d \xe2\x86\x92</text>\n",
        static_cast<long long>(edges.leaving), right - 4, top + 10, kForward,
        static_cast<long long>(edges.leaving), view.to);
  out += "</g>\n";
}

// The count under every gap of the view (a window's two edge gaps too),
// over the arcs below so that it stays legible.
void DrawGapCounts(const Arrangement &arrangement, const View &view,
               std::string &out) {
  const int32_t gaps = static_cast<int32_t>(arrangement.count.size());
  const double y = view.axis;
  out += "<g class=\"gaps\">\n";
  for (int32_t g = std::max(0, view.window ? view.from - 1 : view.from);
       g < std::min(gaps, view.window ? view.to + 1 : view.to); ++g) {
    const bool at_width =
        arrangement.width > 0 && arrangement.count[g] == arrangement.width;
    const double middle = view.X(g) + view.spacing / 2;
    out += Format(
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"16\" "
        "rx=\"3\" fill=\"%s\" stroke=\"%s\" stroke-width=\"1\"/>\n",
        middle - view.box_width / 2, y + 6, view.box_width,
        at_width ? kWidthFill : "#ffffff", at_width ? kWidthInk : "#b0b0b0");
    out += Format(
        "<text class=\"%s\" data-gap=\"%d\" x=\"%.1f\" y=\"%.1f\" "
        "font-size=\"11\" text-anchor=\"middle\" fill=\"%s\"%s>%lld"
        "</text>\n",
        at_width ? "count at-width" : "count", g, middle, y + 18,
        at_width ? kWidthInk : kInk, at_width ? " font-weight=\"bold\"" : "",
        static_cast<long long>(arrangement.count[g]));
  }
  out += "</g>\n";
}

// The vertices, left to right: numbered dots, or small dots with their
// names hanging under the gap counts, shortened, the full name in the
// dot's tooltip.
void Vertices(const Report &report, const Arrangement &arrangement,
              const View &view, std::string &out) {
  const double y = view.axis, r = view.radius;
  const double font = r >= 14 ? 10 : 11;
  out += "<g class=\"vertices\">\n";
  for (int32_t p = view.from; p <= view.to; ++p) {
    const int32_t v = arrangement.vertex_at[p];
    const std::string name = Name(report, v, view.dot_labels);
    // the whole name, and the other of name and label where they differ
    const std::string other =
        !report.json ? name
        : view.dot_labels ? report.names[v]
        : report.labels.empty() ? name
                                : report.labels[v];
    const std::string full =
        other.empty() || other == name
            ? XmlText(name)
            : XmlText(name) + " (" + XmlText(other) + ")";
    out += Format(
        "<circle class=\"vertex\" data-vertex=\"%d\" cx=\"%.1f\" "
        "cy=\"%.1f\" r=\"%.1f\" fill=\"#303a46\"><title>%s at "
        "position %d</title></circle>\n",
        v, view.X(p), y, r, (report.json ? full : "vertex " + full).c_str(), p);
    if (view.numbered)
      out += Format(
          "<text class=\"label\" x=\"%.1f\" y=\"%.1f\" "
          "font-size=\"%.0f\" font-weight=\"bold\" "
          "text-anchor=\"middle\" fill=\"#ffffff\">%s</text>\n",
          view.X(p), y + font * 0.36, font, XmlText(name).c_str());
    else
      out += Format(
          "<text class=\"label\" x=\"%.1f\" y=\"%.1f\" "
          "font-size=\"11\" fill=\"%s\" stroke=\"#ffffff\" "
          "stroke-width=\"3\" paint-order=\"stroke\" "
          "transform=\"rotate(50 %.1f %.1f)\">%s</text>\n",
          view.X(p) - 2, y + 34, kInk, view.X(p) - 2, y + 34,
          view.shown[p - view.from].c_str());
  }
  out += "</g>\n";
}

// A whole diagram or a window: the layers in drawing order.
void Diagram(const Report &report, const Arrangement &arrangement,
             const View &view, const ViewEdges &edges, double top,
             double bottom, std::string &out) {
  out += std::string("<g class=\"") + (view.window ? "window" : "diagram") +
         "\">\n";
  WidthBands(arrangement, view, top, bottom, out);
  Line(view, out);
  Arcs(report, view, edges, out);
  if (view.window) Stubs(view, edges, report.n - 1, top, out);
  DrawGapCounts(arrangement, view, out);
  Vertices(report, arrangement, view, out);
  out += "</g>\n";
}

// ---- the document

std::string Open(double width, double height, const std::string &title) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
  out += Format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
      "width=\"100%%\" viewBox=\"0 0 %.0f %.0f\" "
      "font-family=\"DejaVu Sans, Verdana, sans-serif\">\n",
      width, height);
  out += "<title>" + title + "</title>\n<defs>\n";
  for (const auto &[id, colour] : {std::pair{"forward-head", kForward},
                                   std::pair{"backward-head", kBackward}})
    out += Format(
        "<marker id=\"%s\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" "
        "markerWidth=\"9\" markerHeight=\"9\" markerUnits=\"userSpaceOnUse\" "
        "orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" fill=\"%s\"/>"
        "</marker>\n",
        id, colour);
  out += "</defs>\n";
  out += Format("<rect width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n",
                width, height);
  return out;
}

// The caption: what was drawn and what was found, then how to read it.
// The title's name is shortened to fit; its tooltip holds the whole.
struct Caption {
  std::string title, tip;  // escaped
  std::vector<std::string> legend;
  double Width() const {
    double most = static_cast<double>(Characters(title)) * kBoldLetter;
    for (const std::string &line : legend)
      most = std::max(most, static_cast<double>(Characters(line)) * kLetter);
    return most + 40;
  }
  double Height() const {
    return 48 + 15.0 * static_cast<double>(legend.size());
  }
  std::string Draw() const {
    std::string out = "<g class=\"caption\">\n";
    out += Format(
        "<text class=\"title\" x=\"20\" y=\"28\" font-size=\"15\" "
        "font-weight=\"bold\" fill=\"#202020\"><title>%s</title>%s</text>\n",
        tip.c_str(), title.c_str());
    for (size_t i = 0; i < legend.size(); ++i)
      out += Format(
          "<text x=\"20\" y=\"%.0f\" font-size=\"11\" "
          "fill=\"%s\">%s</text>\n",
          48 + 15.0 * static_cast<double>(i), kMuted, legend[i].c_str());
    return out + "</g>\n";
  }
};

// The graph's edges as its user counts them: an undirected edge once,
// where the JSON says how many of them are ("78 edges, undirected").
std::string EdgesOf(const Report &report) {
  if (report.file_edges < 0 || report.undirected_edges == 0)
    return Count(report.m, "edge", "edges");
  const std::string edges = Count(report.file_edges, "edge", "edges");
  if (report.undirected_edges == report.file_edges) return edges + ", undirected";
  return edges + ", " + std::to_string(report.undirected_edges) + " of them undirected";
}

// What the picture is of: the graph's name (the caption's own with
// --title), its size, and what was proved of the order drawn.
Caption Titled(const Report &report, const DrawOptions &options,
               std::vector<std::string> legend) {
  const std::string name = options.titled              ? options.title
                           : !report.graph_file.empty() ? report.graph_file
                                                        : options.input;
  // the graph's name first, where there is one
  const std::string rest =
      (name.empty() ? "" : " \xc2\xb7 ") +
      Count(report.n, "vertex", "vertices") + ", " +
      EdgesOf(report) + " \xc2\xb7 " +
      (report.proven ? "proven optimal, width " + Str(report.width)
                     : "not proven optimal, width " + Str(report.width) +
                           ", lower bound " + Str(report.lower_bound));
  Caption caption;
  caption.title = XmlText(labels::Shorten(name, kTitleRoom)) + rest;
  caption.tip = XmlText(name) + rest;
  caption.legend = std::move(legend);
  return caption;
}

std::string BackwardLegend(const View &view, const ViewEdges &edges) {
  int64_t backward = 0;
  for (const auto &list : {edges.backward, edges.loops})
    for (const Bundle &bundle : list) backward += bundle.edges;
  if (view.backward == Backward::kNone)
    return Count(backward, "backward edge or self-loop",
                 "backward edges and self-loops") +
           (view.window ? " inside the window" : "") +
           " not drawn (--backward light shows them)";
  return "grey, below: backward edges and self-loops";
}

// How far the names hanging from the last dot reach right of it: rotated
// by 50 degrees, their length's cosine and a letter's height.
double NamesReach(const View &view) {
  size_t longest = 0;
  for (const std::string &name : view.shown)
    longest = std::max(longest, Characters(name));
  return 0.643 * kLetter * static_cast<double>(longest) + 12;
}

std::string Whole(const Report &report, const Arrangement &arrangement,
                  const DrawOptions &options) {
  const int32_t n = report.n;
  View view;
  view.to = n - 1;  // no positions at all for an empty graph
  view.numbered = !report.json;
  view.dot_labels = options.labels == Labels::kLabel;
  view.backward = options.backward == Backward::kDefault ? Backward::kLight
                                                         : options.backward;
  view.radius =
      view.numbered ? std::max(10.0, 3.6 * Digits(std::max(0, n - 1)) + 3) : 6;
  view.box_width = 8 + 6.6 * Digits(arrangement.width);
  // wide for a few vertices, never so narrow that labels touch
  const double roomy = n > 1 ? std::min(90.0, 640.0 / (n - 1)) : 90.0;
  view.spacing =
      std::max({roomy, 40.0, 2 * view.radius + 14, view.box_width + 10});
  NameVertices(report, arrangement, view);
  const ViewEdges edges = SortEdges(report, arrangement, view);
  const Reach reach = Measure(view, edges);

  const Caption caption =
      Titled(report, options,
             {"blue, above: forward edges, counted at every gap they "
              "span \xc2\xb7 " +
                  BackwardLegend(view, edges),
              "under each gap: its count \xc2\xb7 shaded: the gaps whose "
              "count is the width"});
  const double top = caption.Height();
  view.axis = top + reach.above + view.radius;
  const double row = std::max(0, n - 1) * view.spacing;
  const double before = 30 + view.radius;
  const double after = std::max(before, NamesReach(view));
  const double width = std::max(caption.Width(), before + row + after);
  // centred under a wider caption
  view.left = before + (width - before - row - after) / 2;
  const double height = view.axis + reach.below + 16;

  std::string out = Open(width, height, caption.tip) + caption.Draw();
  Diagram(report, arrangement, view, edges, top - 6, height, out);
  return out + "</svg>\n";
}

std::string Panels(const Report &report, const Arrangement &arrangement,
                   const DrawOptions &options) {
  const auto [from, to] = ChooseWindow(report, arrangement, options);
  const int32_t k = to - from + 1;
  View view;
  view.from = from;
  view.to = to;
  view.window = true;
  view.numbered = false;
  view.dot_labels = options.labels == Labels::kLabel;
  view.backward = options.backward == Backward::kDefault ? Backward::kNone
                                                         : options.backward;
  view.radius = 5;
  view.box_width = 8 + 6.6 * Digits(arrangement.width);
  NameVertices(report, arrangement, view);
  // the window's edges, one position beyond its first and last dot, then
  // the names hanging right of the last
  const double before = 40, after = std::max(40.0, NamesReach(view) - 34);
  view.spacing = std::clamp((kWidth - before - after) / (k + 1),
                            view.box_width + 4, 40.0);
  const ViewEdges edges = SortEdges(report, arrangement, view);

  const std::string around =
      options.window || options.around
          ? Format("positions %d..%d", from, to)
          : Format("positions %d..%d, around the first gap at the width", from,
                   to);
  const Caption caption = Titled(
      report, options,
      {"top: the cut profile, the count at every gap of the order, red at "
       "the width (a bar per pixel keeps its largest count) \xc2\xb7 under "
       "it the strongly connected parts and their sizes",
       "below: " + around +
           " \xc2\xb7 blue, above: forward edges, counted "
           "at every gap they span; edges that leave the window end at its "
           "edges",
       "under each gap: its count \xc2\xb7 shaded: the gaps whose count is "
       "the width \xc2\xb7 " +
           BackwardLegend(view, edges)});

  const double row = (k + 1) * view.spacing;
  const double width =
      std::max({kWidth, before + row + after, caption.Width()});
  view.left = before + (width - before - row - after) / 2 + view.spacing;
  ProfileFrame frame;
  frame.left = 80;
  // room for the levels' labels
  frame.right = width - 20 -
                kLetter * static_cast<double>(
                              Characters("lower bound " + Str(report.width)));
  frame.top = caption.Height() + 40;
  frame.bottom = frame.top + 200;
  frame.height = frame.bottom - frame.top + 120;
  const double window_top = frame.bottom + 120;

  // flatten the arcs if the window would push the canvas past its height
  Reach reach = Measure(view, edges);
  const double room = kMostHeight - window_top - view.radius - 16;
  if (reach.above + reach.below > room) {
    view.arc_scale = room / (reach.above + reach.below);
    reach = Measure(view, edges);
  }
  view.axis = window_top + reach.above + view.radius;
  const double height = std::min(kMostHeight, view.axis + reach.below + 16);

  std::string out = Open(width, height, caption.tip) + caption.Draw();
  const double parts_bottom =
      DrawProfile(report, arrangement, frame, from, to, out);
  // the window's place on the profile joined to its diagram
  const double ratio = (frame.right - frame.left) / (report.n - 1);
  for (const auto &[at, x] :
       {std::pair{from, view.Border(false)}, std::pair{to, view.Border(true)}})
    out += Format(
        "<line class=\"zoom\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" "
        "y2=\"%.1f\" stroke=\"#1f5fbf\" stroke-opacity=\"0.4\" "
        "stroke-width=\"1\"/>\n",
        frame.left + ratio * at, parts_bottom + 4, x, window_top - 8);
  Diagram(report, arrangement, view, edges, window_top, height - 8, out);
  return out + "</svg>\n";
}

}  // namespace

std::pair<int32_t, int32_t> ChooseWindow(const Report &report,
                                         const Arrangement &arrangement,
                                         const DrawOptions &options) {
  const int32_t n = report.n;
  if (n < 2)
    throw Error("a window needs two positions, the order has " +
                Count(n, "vertex", "vertices"));
  const std::string last = "the last position is " + Str(n - 1);
  if (options.window) {
    if (options.from < 0 || options.from >= options.to ||
        options.to - options.from + 1 > kLargestWindow)
      throw Error("--window " + Str(options.from) + ":" +
                  Str(options.to) + ": not a window");
    if (options.to > n - 1)
      throw Error("--window " + Str(options.from) + ":" +
                  Str(options.to) + ": " + last);
    return {static_cast<int32_t>(options.from),
            static_cast<int32_t>(options.to)};
  }
  int32_t centre = 0;
  if (options.around) {
    // a vertex by its name, or by its number where the input has none
    centre = -1;
    for (int32_t v = 0; v < n && centre < 0; ++v)
      if (report.json ? report.names[v] == options.vertex
                      : Str(v) == options.vertex)
        centre = arrangement.position[v];
    if (centre < 0)
      throw Error("--around " + Quote(options.vertex) +
                  ": no vertex of that name");
  } else {
    // the first gap at the width, between centre and centre + 1
    const auto at = std::find(arrangement.count.begin(),
                              arrangement.count.end(), arrangement.width);
    centre = static_cast<int32_t>(at - arrangement.count.begin());
  }
  const int32_t size = std::min(n, kWindowVertices);
  const int32_t from = std::clamp(centre - (size - 1) / 2, 0, n - size);
  return {from, from + size - 1};
}

std::string DrawPicture(const Report &report, const Arrangement &arrangement,
                        const DrawOptions &options) {
  const bool panels = !options.whole && (report.n > kLargestWhole ||
                                         options.window || options.around);
  return panels ? Panels(report, arrangement, options)
                : Whole(report, arrangement, options);
}

}  // namespace quorvel
