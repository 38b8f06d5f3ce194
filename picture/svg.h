// SPDX-License-Identifier: GPL-3.0-or-later
// What the two halves of the picture share: the arc diagram (svg.cpp) and
// the cut profile (profile.cpp). Internal to Quorvel-draw.
#ifndef QUORVEL_DRAW_SVG_H
#define QUORVEL_DRAW_SVG_H

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/picture.h"

namespace quorvel::svg {

inline const char *const kForward = "#1f5fbf";
inline const char *const kBackward = "#a0a0a0";
inline const char *const kWidthFill = "#ffe9d6";
inline const char *const kWidthInk = "#c0392b";
inline const char *const kInk = "#303030";
inline const char *const kMuted = "#505050";

// Text from the input as XML character data: well-formed UTF-8 only, the
// markup characters escaped, and anything XML cannot hold (control
// characters, broken sequences) shown as U+FFFD. At most limit characters,
// an ellipsis marking the cut.
std::string XmlText(const std::string &text, size_t limit = 1000);

// Characters of escaped text as a reader sees them, for sizing.
size_t Characters(const std::string &text);

// A round step for an axis over 0..span with about `ticks` ticks: 1, 2 or
// 5 times a power of ten, at least 1.
int64_t TickStep(double span, int ticks);

// Where the cut profile stands on the canvas.
struct ProfileFrame {
  double left = 0, right = 0;  // the plot's x range: position 0 to n-1
  double top = 0, bottom = 0;  // the plot's y range: top count to 0
  double height = 0;           // of the whole panel, axes and bands included
};

// The strongly connected parts of two or more vertices, each as the
// positions it spans: parts placed together (as Quorvel-dp places them)
// span exactly their vertices.
struct PartSpan {
  int32_t first = 0, last = 0;  // positions
  int32_t vertices = 0;
};
std::vector<PartSpan> PartSpans(const Report &report,
                                const Arrangement &arrangement);

// The profile's layers, appended to out: the axes, the count at every gap
// (kept at its maximum and minimum where several gaps share a pixel), the
// width and the lower bound, the parts, and the window's place. Returns
// the y of the parts' lowest band.
double DrawProfile(const Report &report, const Arrangement &arrangement,
                 const ProfileFrame &frame, int32_t from, int32_t to,
                 std::string &out);

}  // namespace quorvel::svg

#endif  // QUORVEL_DRAW_SVG_H
