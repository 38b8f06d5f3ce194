// SPDX-License-Identifier: GPL-3.0-or-later
// The cut profile: the count at every gap along the whole order, as an area
// chart over the positions. However long the order, the chart holds at
// most one bar per pixel column: the gaps that share a column are one bar
// at their largest count (so a gap at the width is never averaged away),
// with their smallest count in its tooltip. Its size in bytes therefore
// grows with the canvas, not with the graph.
#include <algorithm>
#include <cmath>

#include "quorvel/cutwidth_dp.h"
#include "quorvel_shared.h"
#include "svg.h"

namespace quorvel {

namespace svg {

int64_t TickStep(double span, int ticks) {
  const double raw = std::max(span / std::max(ticks, 1), 1.0);
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0})
    if (factor * power >= raw) return static_cast<int64_t>(factor * power);
  return static_cast<int64_t>(10 * power);
}

std::vector<PartSpan> PartSpans(const Report &report,
                                const Arrangement &arrangement) {
  const quorvel::Components parts =
      quorvel::StronglyConnectedParts(report.n, report.edges);
  std::vector<PartSpan> spans;
  for (int32_t c = 0; c < parts.count(); ++c) {
    if (parts.size(c) < 2) continue;
    PartSpan span{report.n, -1, parts.size(c)};
    for (int32_t i = parts.start[c]; i < parts.start[c + 1]; ++i) {
      const int32_t p = arrangement.position[parts.members[i]];
      span.first = std::min(span.first, p);
      span.last = std::max(span.last, p);
    }
    spans.push_back(span);
  }
  std::sort(spans.begin(), spans.end(),
            [](const PartSpan &a, const PartSpan &b) {
              return a.first < b.first || (a.first == b.first && a.last < b.last);
            });
  return spans;
}

namespace {

struct Scale {
  const ProfileFrame &frame;
  int32_t n;
  double top_count;
  double X(double position) const {
    return frame.left + (frame.right - frame.left) * position / (n - 1);
  }
  double Y(double count) const {
    return frame.bottom - (frame.bottom - frame.top) * count / top_count;
  }
};

void Axes(const Scale &scale, int64_t y_step, std::string &out) {
  const ProfileFrame &f = scale.frame;
  out += "<g class=\"profile-axes\" font-size=\"11\" fill=\"#505050\">\n";
  // horizontal grid lines with the counts at the left
  for (int64_t c = 0; static_cast<double>(c) <= scale.top_count;
       c += y_step) {
    const double y = scale.Y(static_cast<double>(c));
    out += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                  "stroke=\"%s\" stroke-width=\"1\"/>\n",
                  f.left, y, f.right, y, c == 0 ? "#606060" : "#e4e4e4");
    out += Format("<text class=\"y-tick\" x=\"%.1f\" y=\"%.1f\" "
                  "text-anchor=\"end\">%lld</text>\n",
                  f.left - 6, y + 4, static_cast<long long>(c));
  }
  // positions along the bottom
  const int64_t x_step = TickStep(scale.n - 1, 10);
  for (int64_t p = 0; p <= scale.n - 1; p += x_step) {
    const double x = scale.X(static_cast<double>(p));
    out += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                  "stroke=\"#606060\" stroke-width=\"1\"/>\n",
                  x, f.bottom, x, f.bottom + 5);
    out += Format("<text class=\"x-tick\" x=\"%.1f\" y=\"%.1f\" "
                  "text-anchor=\"middle\">%lld</text>\n",
                  x, f.bottom + 17, static_cast<long long>(p));
  }
  out += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                "stroke=\"#606060\" stroke-width=\"1\"/>\n",
                f.left, f.top, f.left, f.bottom);
  out += Format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">position "
                "in the order</text>\n",
                (f.left + f.right) / 2, f.bottom + 31);
  out += Format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" "
                "transform=\"rotate(-90 %.1f %.1f)\">edges across the "
                "gap</text>\n",
                f.left - 44, (f.top + f.bottom) / 2, f.left - 44,
                (f.top + f.bottom) / 2);
  out += "</g>\n";
}

// One bar per pixel column (per gap while the gaps are wider than a pixel),
// then the outline of the maxima over them.
void Bars(const Scale &scale, const Arrangement &arrangement, int64_t width,
          std::string &out) {
  const int64_t gaps = scale.n - 1;
  const int64_t columns = std::min<int64_t>(
      gaps, std::max<int64_t>(1, static_cast<int64_t>(scale.frame.right -
                                                      scale.frame.left)));
  std::string outline =
      Format("M%.1f,%.1f", scale.frame.left, scale.frame.bottom);
  std::string markers;
  out += "<g class=\"profile-bars\">\n";
  for (int64_t b = 0; b < columns; ++b) {
    const int64_t first = b * gaps / columns;
    const int64_t last = (b + 1) * gaps / columns - 1;
    int64_t most = 0, least = INT64_MAX;
    for (int64_t g = first; g <= last; ++g) {
      most = std::max(most, arrangement.count[g]);
      least = std::min(least, arrangement.count[g]);
    }
    const bool at_width = width > 0 && most == width;
    const double x0 = scale.X(static_cast<double>(first));
    const double x1 = scale.X(static_cast<double>(last + 1));
    const double y = scale.Y(static_cast<double>(most));
    const std::string tip =
        first == last
            ? Format("gap %lld: %lld", static_cast<long long>(first),
                     static_cast<long long>(most))
            : Format("gaps %lld..%lld: %lld to %lld",
                     static_cast<long long>(first),
                     static_cast<long long>(last),
                     static_cast<long long>(least),
                     static_cast<long long>(most));
    out += Format(
        "<rect class=\"%s\" data-first=\"%lld\" data-last=\"%lld\" "
        "data-max=\"%lld\" data-min=\"%lld\" x=\"%.2f\" y=\"%.1f\" "
        "width=\"%.2f\" height=\"%.1f\" fill=\"%s\"><title>%s</title></rect>\n",
        at_width ? "bar at-width" : "bar", static_cast<long long>(first),
        static_cast<long long>(last), static_cast<long long>(most),
        static_cast<long long>(least), x0, y, x1 - x0, scale.frame.bottom - y,
        at_width ? "#e8846f" : "#b9cdeb", tip.c_str());
    outline += Format(" L%.1f,%.1f L%.1f,%.1f", x0, y, x1, y);
    // a mark above every bar at the width, visible however thin the bar
    if (at_width)
      markers += Format("<path d=\"M%.1f,%.1f l-4,-7 h8 z\" fill=\"%s\"/>\n",
                        (x0 + x1) / 2, y - 2, kWidthInk);
  }
  out += "</g>\n<g class=\"width-markers\">\n" + markers + "</g>\n";
  outline += Format(" L%.1f,%.1f", scale.frame.right, scale.frame.bottom);
  out += "<path class=\"profile-outline\" d=\"" + outline +
         "\" fill=\"none\" stroke=\"" + kForward +
         "\" stroke-width=\"1.2\" stroke-linejoin=\"round\"/>\n";
}

// A dashed line across the plot at count, labelled at its right end.
void Level(const Scale &scale, const char *kind, int64_t count,
           const std::string &label, const char *colour, std::string &out) {
  const double y = scale.Y(static_cast<double>(count));
  out += Format("<line class=\"%s\" data-count=\"%lld\" x1=\"%.1f\" "
                "y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                "stroke-width=\"1.2\" stroke-dasharray=\"6 4\"/>\n",
                kind, static_cast<long long>(count), scale.frame.left, y,
                scale.frame.right, y, colour);
  out += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" "
                "fill=\"%s\">%s</text>\n",
                scale.frame.right + 6, y + 4, colour, label.c_str());
}

// The parts as bands under the axis labels, in lanes so that parts whose
// spans overlap (an order that interleaves them) stay apart; bands closer
// than a pixel share one rectangle. A band wide enough for it holds its
// number of vertices. Returns the y of the lowest band's bottom.
double PartBands(const Scale &scale, const std::vector<PartSpan> &spans,
                 std::string &out) {
  const double y0 = scale.frame.bottom + 40;
  out += "<g class=\"parts\">\n";
  out += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" "
                "text-anchor=\"end\" fill=\"#505050\">parts</text>\n",
                scale.frame.left - 6, y0 + 9);
  struct Band {
    double x0, x1;
    int32_t first, last, parts, vertices;
  };
  constexpr int kLanes = 3;
  constexpr double kLane = 13;  // pixels from one lane to the next
  std::vector<Band> lanes[kLanes];
  for (const PartSpan &span : spans) {
    const double x0 = scale.X(span.first), x1 = scale.X(span.last);
    int lane = 0;
    while (lane + 1 < kLanes && !lanes[lane].empty() &&
           lanes[lane].back().last >= span.first)
      ++lane;
    std::vector<Band> &bands = lanes[lane];
    if (!bands.empty() && x0 - bands.back().x1 < 1.0) {
      Band &band = bands.back();
      band.x1 = std::max(band.x1, x1);
      band.last = std::max(band.last, span.last);
      ++band.parts;
      band.vertices += span.vertices;
    } else {
      bands.push_back({x0, x1, span.first, span.last, 1, span.vertices});
    }
  }
  for (int lane = 0; lane < kLanes; ++lane)
    for (size_t i = 0; i < lanes[lane].size(); ++i) {
      const Band &band = lanes[lane][i];
      const std::string tip =
          band.parts == 1
              ? Format("a part of %d vertices, positions %d..%d",
                       band.vertices, band.first, band.last)
              : Format("%d parts of %d vertices in all, positions %d..%d",
                       band.parts, band.vertices, band.first, band.last);
      out += Format("<rect class=\"part\" data-parts=\"%d\" "
                    "data-vertices=\"%d\" x=\"%.2f\" y=\"%.1f\" "
                    "width=\"%.2f\" height=\"%.0f\" fill=\"%s\"><title>%s"
                    "</title></rect>\n",
                    band.parts, band.vertices, band.x0, y0 + kLane * lane,
                    std::max(band.x1 - band.x0, 1.5), kLane - 2,
                    i % 2 ? "#8e7cc3" : "#5b4a9e", tip.c_str());
      const std::string size = std::to_string(band.vertices);
      if (band.x1 - band.x0 >= 6.0 * static_cast<double>(size.size()) + 6)
        out += Format("<text class=\"part-size\" x=\"%.1f\" y=\"%.1f\" "
                      "font-size=\"9\" text-anchor=\"middle\" "
                      "fill=\"#ffffff\">%s</text>\n",
                      (band.x0 + band.x1) / 2, y0 + kLane * lane + 9,
                      size.c_str());
    }
  int used = 0;
  for (int lane = 0; lane < kLanes; ++lane)
    if (!lanes[lane].empty()) used = lane + 1;
  out += "</g>\n";
  return y0 + kLane * std::max(used, 1);
}

// Where the window stands on the profile: a bracket over the plot, and a
// pale band behind the bars where it is wide enough to read as one. It
// never crosses the plot as a line, which would read as a bar.
void WindowMark(const Scale &scale, int32_t from, int32_t to,
                std::string &out) {
  const ProfileFrame &f = scale.frame;
  const double x0 = scale.X(from), x1 = scale.X(to);
  const double middle = (x0 + x1) / 2;
  // the bracket at least 10 pixels wide, its ends pointing down
  const double left = std::min(x0, middle - 5), right = std::max(x1, middle + 5);
  const double y = f.top - 10;
  out += Format("<g class=\"window-mark\" data-from=\"%d\" data-to=\"%d\">\n",
                from, to);
  if (x1 - x0 >= 6)
    out += Format("<rect x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" "
                  "height=\"%.1f\" fill=\"#1f5fbf\" fill-opacity=\"0.08\"/>\n",
                  x0, f.top, x1 - x0, f.bottom - f.top);
  out += Format("<path d=\"M%.1f,%.1f V%.1f H%.1f V%.1f\" fill=\"none\" "
                "stroke=\"#1f5fbf\" stroke-width=\"1.5\"/>\n",
                left, y + 6, y, right, y + 6);
  // the label kept within the plot's width
  const std::string label = Format("window %d..%d", from, to);
  const double half = 3.1 * static_cast<double>(label.size());
  out += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" "
                "text-anchor=\"middle\" fill=\"#1f5fbf\">%s</text>\n",
                std::clamp(middle, f.left + half, f.right - half), y - 4,
                label.c_str());
  out += "</g>\n";
}

}  // namespace

double DrawProfile(const Report &report, const Arrangement &arrangement,
                   const ProfileFrame &frame, int32_t from, int32_t to,
                   std::string &out) {
  const int64_t most = std::max<int64_t>(arrangement.width, 1);
  const int64_t y_step = TickStep(static_cast<double>(most), 5);
  const double top = static_cast<double>((most + y_step - 1) / y_step * y_step);
  const Scale scale{frame, report.n, top};

  out += "<g class=\"profile\">\n";
  // the window's place first, behind the bars
  WindowMark(scale, from, to, out);
  Axes(scale, y_step, out);
  Bars(scale, arrangement, arrangement.width, out);
  Level(scale, "width-level", arrangement.width,
        "width " + std::to_string(arrangement.width), kWidthInk, out);
  if (!report.proven && report.lower_bound < arrangement.width)
    Level(scale, "lower-bound-level", report.lower_bound,
          "lower bound " + std::to_string(report.lower_bound), kMuted, out);
  const double bottom = PartBands(scale, PartSpans(report, arrangement), out);
  out += "</g>\n";
  return bottom;
}

}  // namespace svg

}  // namespace quorvel
