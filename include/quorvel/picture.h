// SPDX-License-Identifier: GPL-3.0-or-later
// The arc diagram of an answer, drawn only after the answer has been
// checked against the graph it echoes: the library behind Quorvel-draw.
//
// An answer read by the graph files' library (graph_files.h: a report of
// Quorvel or Quorvel-dp, or Quorvel-dp's JSON) is checked to be a real
// arrangement of the printed width (check.cpp), then drawn as SVG
// (svg.cpp, profile.cpp).
#ifndef QUORVEL_PICTURE_H
#define QUORVEL_PICTURE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/error.h"
#include "quorvel/graph_files.h"

#include "quorvel/export.h"

namespace quorvel {

// A checked arrangement: a permutation of the vertices whose width is Z.
struct Arrangement {
  std::vector<int32_t> position;   // position[v]
  std::vector<int32_t> vertex_at;  // vertex_at[p]
  std::vector<int64_t> count;      // count[g] for the gaps g = 0..n-2
  int64_t width = 0;               // the largest count, 0 without gaps
};

// Checks that the placement is a permutation of 0..n-1, that its width is
// Z (and no less than a lower bound the run printed), and that the crossing
// lines belong to the edges in order and include every gap an edge is forced
// across; for JSON, that the order is a permutation of the names and the
// stated gaps and width are the ones its edges give. Throws Error
// naming the first fault.
QUORVEL_API Arrangement CheckReport(const Report &report);

// ---- the picture (svg.cpp)

enum class Backward { kDefault, kNone, kLight, kFull };
// What names a vertex under its dot (JSON only): its name, or its label
// where it has one (a DOT label).
enum class Labels { kName, kLabel };

// What the command line asks of the picture.
struct DrawOptions {
  bool window = false;  // --window FROM:TO, positions
  int64_t from = 0, to = 0;
  bool around = false;  // --around VERTEX: a number, or a name from JSON
  std::string vertex;
  Backward backward = Backward::kDefault;
  bool whole = false;  // --whole: one arc diagram whatever the size
  bool titled = false;  // --title TEXT in place of the graph's name
  std::string title;
  Labels labels = Labels::kName;  // --labels name|label
  // what the input is called, for an answer that does not name its graph
  // (Quorvel-draw: the file it read, or standard input); none by default
  std::string input;
};

// Above this many vertices the picture is the cut profile and a window.
constexpr int32_t kLargestWhole = 60;
// The window's default size and the largest a canvas holds.
constexpr int32_t kWindowVertices = 36;
constexpr int32_t kLargestWindow = 150;

// The positions [from, to] of the window the options choose, or the
// default one around the first gap at the width. Throws Error when
// the options do not fit the arrangement (positions past the last, a
// window too large, a vertex that is not there).
QUORVEL_API std::pair<int32_t, int32_t> ChooseWindow(const Report &report,
                                                     const Arrangement &arrangement,
                                                     const DrawOptions &options);

// The SVG document: up to kLargestWhole vertices (or with --whole) one arc
// diagram, vertices in position order, forward edges as arcs above the line,
// backward edges and self-loops below, the count under each gap; above it
// the cut profile of the whole order and the arc diagram of a window.
QUORVEL_API std::string DrawPicture(const Report &report, const Arrangement &arrangement,
                                    const DrawOptions &options = {});

// The picture of a solver's answer to graph (AnswerOf), checked and drawn
// as Quorvel-draw draws Quorvel-dp's JSON answer of it; name is what the
// answer calls the graph (its file). Throws Error when the answer does not
// check out.
QUORVEL_API std::string DrawAnswer(const InputGraph &graph, const Answer &answer,
                                   const std::string &name, const DrawOptions &options = {});

}  // namespace quorvel

#endif  // QUORVEL_PICTURE_H
