// SPDX-License-Identifier: GPL-3.0-or-later
// The arc diagram. Vertices stand on one horizontal line in position order;
// edges that run forward, the ones the width counts, arc above it with an
// arrow head at the to-vertex; edges that run backward arc below it in grey,
// self-loops hang below their vertex; the count of every gap sits under it,
// and the gaps whose count is the width are shaded.
//
// Everything is laid out from the arrangement alone, coordinates are printed
// with one decimal, and nothing depends on the clock or the environment, so
// the same input always gives the same bytes.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "draw.h"

namespace {

const char *const kForward = "#1f5fbf";
const char *const kBackward = "#a0a0a0";
const char *const kWidthFill = "#ffe9d6";
const char *const kWidthInk = "#c0392b";

// Text from the input as XML character data: well-formed UTF-8 only, the
// markup characters escaped, and anything XML cannot hold (control
// characters, broken sequences) shown as U+FFFD. At most limit characters,
// an ellipsis marking the cut.
std::string XmlText(const std::string &text, size_t limit = 1000) {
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

// Characters of text as a reader sees them, for sizing the canvas.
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

int Digits(int64_t value) {
  int digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

// Sizes of the picture, in its own units (pixels at scale 1).
struct Layout {
  double radius;     // of a vertex dot
  double spacing;    // between neighbouring positions
  double left;       // x of position 0
  double axis;       // y of the line the vertices stand on
  double box_width;  // of a gap's count label
  double width, height;
};

// An arc's height above or below the line: it grows with the span, and
// each further edge between the same two vertices stands a little higher.
double ArcHeight(double half_span, int copy) {
  return 10 + 0.42 * half_span + 7.0 * copy;
}
double LoopDepth(int copy) { return 24 + 8.0 * copy; }

}  // namespace

std::string DrawPicture(const Report &report, const Arrangement &arrangement) {
  const int32_t n = report.n;
  const auto &position = arrangement.position;
  Layout layout{};
  layout.radius = std::max(10.0, 3.6 * Digits(n > 0 ? n - 1 : 0) + 3);
  int32_t most = 0;
  for (const int32_t c : arrangement.count) most = std::max(most, c);
  layout.box_width = 8 + 6.6 * Digits(most);
  // wide for a few vertices, never so narrow that labels touch
  const double roomy = n > 1 ? std::min(90.0, 640.0 / (n - 1)) : 90.0;
  layout.spacing =
      std::max({roomy, 40.0, 2 * layout.radius + 14, layout.box_width + 10});
  layout.left = 30 + layout.radius;

  // which copy of its pair every edge is (parallel edges, repeated loops)
  std::map<std::pair<int32_t, int32_t>, int> seen;
  std::vector<int> copy(report.m);
  double above = 16, below = layout.radius + 34;
  for (int32_t e = 0; e < report.m; ++e) {
    const Edge &edge = report.edges[e];
    copy[e] = seen[{edge.from, edge.to}]++;
    const int32_t a = position[edge.from], b = position[edge.to];
    const double half = std::abs(b - a) * layout.spacing / 2;
    if (a < b) above = std::max(above, ArcHeight(half, copy[e]) + 4);
    if (a > b) below = std::max(below, ArcHeight(half, copy[e]) + 4);
    if (a == b) below = std::max(below, layout.radius + LoopDepth(copy[e]) + 4);
  }

  // the caption: where the graph came from, what was found, how to read it
  const std::string file = XmlText(report.graph_file, 80);
  const std::string title =
      file + ": width " + std::to_string(report.width) +
      (report.proven ? ""
                     : " (not proven optimal, lower bound " +
                           std::to_string(report.lower_bound) + ")") +
      ", " + std::to_string(n) + (n == 1 ? " vertex, " : " vertices, ") +
      std::to_string(report.m) + (report.m == 1 ? " edge" : " edges");
  const std::string legend =
      "blue, above: forward edges, counted at every gap they span \xc2\xb7 "
      "grey, below: backward edges and self-loops";
  const std::string shaded =
      "under each gap: its count \xc2\xb7 shaded: the gaps whose count is "
      "the width";
  const double caption_width =
      std::max({static_cast<double>(Characters(title)) * 8.6,
                static_cast<double>(Characters(legend)) * 6.2,
                static_cast<double>(Characters(shaded)) * 6.2}) + 40;

  const double top = 78;
  layout.axis = top + above + layout.radius;
  const double row = std::max(0, n - 1) * layout.spacing;
  layout.width = std::max(caption_width, 2 * layout.left + row);
  layout.left = (layout.width - row) / 2;  // centred under a wider caption
  layout.height = layout.axis + below + 16;
  const auto x = [&](int32_t p) { return layout.left + p * layout.spacing; };
  const double y = layout.axis, r = layout.radius;

  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
  svg += Format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
      "width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
      "font-family=\"DejaVu Sans, Verdana, sans-serif\">\n",
      layout.width, layout.height, layout.width, layout.height);
  svg += "<title>" + title + "</title>\n";
  svg += "<defs>\n";
  for (const auto &[id, colour] :
       {std::pair{"forward-head", kForward}, std::pair{"backward-head", kBackward}})
    svg += Format(
        "<marker id=\"%s\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" "
        "markerWidth=\"9\" markerHeight=\"9\" markerUnits=\"userSpaceOnUse\" "
        "orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" fill=\"%s\"/></marker>\n",
        id, colour);
  svg += "</defs>\n";
  svg += Format("<rect width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n",
                layout.width, layout.height);
  svg += "<g class=\"caption\">\n";
  svg += Format("<text x=\"20\" y=\"28\" font-size=\"15\" font-weight=\"bold\" "
                "fill=\"#202020\">%s</text>\n", title.c_str());
  svg += Format("<text x=\"20\" y=\"48\" font-size=\"11\" fill=\"#505050\">"
                "%s</text>\n", legend.c_str());
  svg += Format("<text x=\"20\" y=\"63\" font-size=\"11\" fill=\"#505050\">"
                "%s</text>\n", shaded.c_str());
  svg += "</g>\n";

  // a band through every gap at the width, behind everything else; a width
  // of 0 has no gap worth pointing at
  svg += "<g class=\"width-gaps\">\n";
  for (int32_t g = 0; g + 1 < n; ++g)
    if (report.width > 0 && arrangement.count[g] == report.width)
      svg += Format("<rect class=\"width-gap\" x=\"%.1f\" y=\"%.1f\" "
                    "width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>\n",
                    x(g) + r + 2, top - 6, layout.spacing - 2 * r - 4,
                    layout.height - top, kWidthFill);
  svg += "</g>\n";
  if (n > 1)
    svg += Format("<line class=\"axis\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" "
                  "y2=\"%.1f\" stroke=\"#606060\" stroke-width=\"1\"/>\n",
                  x(0), y, x(n - 1), y);

  // the edges: half ellipses from the top or bottom of one dot to the other
  std::string forward, backward, loops;
  for (int32_t e = 0; e < report.m; ++e) {
    const Edge &edge = report.edges[e];
    const int32_t a = position[edge.from], b = position[edge.to];
    const std::string tip = Format("<title>edge %d: %d \xe2\x86\x92 %d</title>",
                                   e, edge.from, edge.to);
    if (a == b) {
      const double depth = LoopDepth(copy[e]), spread = 9 + 3.0 * copy[e];
      loops += Format(
          "<path class=\"loop\" d=\"M%.1f,%.1f C%.1f,%.1f %.1f,%.1f %.1f,%.1f\" "
          "fill=\"none\" stroke=\"%s\" stroke-width=\"1.3\">%s</path>\n",
          x(a) - 4, y + r - 1, x(a) - spread - 6, y + r + depth,
          x(a) + spread + 6, y + r + depth, x(a) + 4, y + r - 1, kBackward,
          tip.c_str());
      continue;
    }
    const double half = std::abs(b - a) * layout.spacing / 2;
    const double height = ArcHeight(half, copy[e]);
    if (a < b)
      forward += Format(
          "<path class=\"forward\" d=\"M%.1f,%.1f A%.1f,%.1f 0 0 1 %.1f,%.1f\" "
          "fill=\"none\" stroke=\"%s\" stroke-width=\"1.6\" "
          "stroke-opacity=\"0.8\" marker-end=\"url(#forward-head)\">%s</path>\n",
          x(a), y - r, half, height, x(b), y - r, kForward, tip.c_str());
    else
      backward += Format(
          "<path class=\"backward\" d=\"M%.1f,%.1f A%.1f,%.1f 0 0 1 %.1f,%.1f\" "
          "fill=\"none\" stroke=\"%s\" stroke-width=\"1.2\" "
          "marker-end=\"url(#backward-head)\">%s</path>\n",
          x(a), y + r, half, height, x(b), y + r, kBackward, tip.c_str());
  }
  svg += "<g class=\"backward-edges\">\n" + backward + "</g>\n";
  svg += "<g class=\"self-loops\">\n" + loops + "</g>\n";
  svg += "<g class=\"forward-edges\">\n" + forward + "</g>\n";

  // the count under every gap, over the arcs below so that it stays legible
  svg += "<g class=\"gaps\">\n";
  for (int32_t g = 0; g + 1 < n; ++g) {
    const bool at_width = report.width > 0 && arrangement.count[g] == report.width;
    const double middle = (x(g) + x(g + 1)) / 2;
    svg += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"16\" "
                  "rx=\"3\" fill=\"%s\" stroke=\"%s\" stroke-width=\"1\"/>\n",
                  middle - layout.box_width / 2, y + 6, layout.box_width,
                  at_width ? kWidthFill : "#ffffff",
                  at_width ? kWidthInk : "#b0b0b0");
    svg += Format("<text class=\"%s\" x=\"%.1f\" y=\"%.1f\" font-size=\"11\" "
                  "text-anchor=\"middle\" fill=\"%s\"%s>%d</text>\n",
                  at_width ? "count at-width" : "count", middle, y + 18,
                  at_width ? kWidthInk : "#303030",
                  at_width ? " font-weight=\"bold\"" : "", arrangement.count[g]);
  }
  svg += "</g>\n";

  // the vertices, left to right, each with its number
  const double font = r >= 14 ? 10 : 11;
  svg += "<g class=\"vertices\">\n";
  for (int32_t p = 0; p < n; ++p) {
    const int32_t v = arrangement.vertex_at[p];
    svg += Format("<circle class=\"vertex\" cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" "
                  "fill=\"#303a46\"><title>vertex %d at position %d</title>"
                  "</circle>\n",
                  x(p), y, r, v, p);
    svg += Format("<text class=\"label\" x=\"%.1f\" y=\"%.1f\" font-size=\"%.0f\" "
                  "font-weight=\"bold\" text-anchor=\"middle\" fill=\"#ffffff\">"
                  "%d</text>\n",
                  x(p), y + font * 0.36, font, v);
  }
  svg += "</g>\n</svg>\n";
  return svg;
}
