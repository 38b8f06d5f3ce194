// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-draw: an arc diagram of one Quorvel report, drawn only after the
// report has been checked against the graph it echoes.
//
// The run (main.cpp): read the output of Quorvel or Quorvel-dp (read.cpp),
// or Quorvel-dp's JSON answer (json.cpp), check that its placement is a
// real arrangement of the printed width (check.cpp), then draw it as SVG
// (svg.cpp, profile.cpp). Every echo and report line is
// read by re-formatting its numbers with the shared line functions of
// quorvel_io.h and comparing, so a line is accepted only when those functions
// print exactly it.
#ifndef QUORVEL_DRAW_H
#define QUORVEL_DRAW_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "quorvel_io.h"

// "v corresponds to p": vertex v stands at position p.
struct PlacementRecord {
  int32_t vertex = 0;
  int32_t position = 0;
  long line = 0;
};

// "edge from=a to=b k=g": the crossing column of an edge from a to b at gap g
// is 1. The line names the endpoints, not the edge; which edge of the list
// it belongs to follows from the order of the lines (CheckReport).
struct CrossingRecord {
  int32_t from = 0;
  int32_t to = 0;
  int32_t gap = 0;
  long line = 0;
};

// The input, every line of it that matters read back exactly: a report of
// Quorvel or Quorvel-dp (ReadReport), or Quorvel-dp's JSON (ReadJson).
struct Report {
  std::string graph_file;  // the text of the "arg 1:" line, or JSON "graph"
  int32_t n = 0;           // from the graph echo's counts line
  int32_t m = 0;
  std::vector<Edge> edges;     // the m edge lines, in order
  long first_edge_line = 0;    // the line of edge 0
  int64_t width = 0;           // Z from "Z = W ;"
  long width_line = 0;
  // Quorvel-dp's "not proven optimal, lower bound L" before the report
  bool proven = true;
  int64_t lower_bound = 0;
  long lower_bound_line = 0;
  std::vector<PlacementRecord> placements;  // in input order
  std::vector<CrossingRecord> crossings;    // in input order

  // From JSON only (all empty for a report): the vertices' names and
  // labels, each edge's weight (its multiplicity: the report's weight
  // column counts nowhere), the vertex at each position, the stated gaps.
  bool json = false;
  std::vector<std::string> names, labels;
  std::vector<int64_t> weights;
  std::vector<int32_t> order;
  std::vector<int64_t> gaps;
};

// A checked arrangement: a permutation of the vertices whose width is Z.
struct Arrangement {
  std::vector<int32_t> position;   // position[v]
  std::vector<int32_t> vertex_at;  // vertex_at[p]
  std::vector<int64_t> count;      // count[g] for the gaps g = 0..n-2
  int64_t width = 0;               // the largest count, 0 without gaps
};

// Reads the whole input: the argument echo, the graph echo, any lines up to
// the report, then the report to its end. Memory grows with the lines
// read, never with counts the input states. Throws QuorvelError when the
// input holds no complete report or a line is not one Quorvel prints.
Report ReadReport(std::FILE *input);

// Reads Quorvel-dp's JSON answer (json.cpp): the names, the edges, the order
// and what it states about them, each field of the type it must have.
// Throws QuorvelError for anything else.
Report ReadJson(std::FILE *input);

// ReadJson when the input's first character is '{', else ReadReport.
Report ReadInput(std::FILE *input);

// Checks that the placement is a permutation of 0..n-1, that its width is
// Z (and no less than a lower bound the run printed), and that the crossing
// lines belong to the edges in order and include every gap an edge is forced
// across; for JSON, that the order is a permutation of the names and the
// stated gaps and width are the ones its edges give. Throws QuorvelError
// naming the first fault.
Arrangement CheckReport(const Report &report);

// ---- the picture (svg.cpp)

enum class Backward { kDefault, kNone, kLight, kFull };

// What the command line asks of the picture.
struct DrawOptions {
  bool window = false;  // --window FROM:TO, positions
  int64_t from = 0, to = 0;
  bool around = false;  // --around VERTEX: a number, or a name from JSON
  std::string vertex;
  Backward backward = Backward::kDefault;
  bool whole = false;  // --whole: one arc diagram whatever the size
  bool titled = false;  // --title TEXT in place of the file's name
  std::string title;
};

// Above this many vertices the picture is the cut profile and a window.
constexpr int32_t kLargestWhole = 60;
// The window's default size and the largest a canvas holds.
constexpr int32_t kWindowVertices = 36;
constexpr int32_t kLargestWindow = 150;

// The positions [from, to] of the window the options choose, or the
// default one around the first gap at the width. Throws QuorvelError when
// the options do not fit the arrangement (positions past the last, a
// window too large, a vertex that is not there).
std::pair<int32_t, int32_t> ChooseWindow(const Report &report,
                                         const Arrangement &arrangement,
                                         const DrawOptions &options);

// The SVG document: up to kLargestWhole vertices (or with --whole) one arc
// diagram, vertices in position order, forward edges as arcs above the line,
// backward edges and self-loops below, the count under each gap; above it
// the cut profile of the whole order and the arc diagram of a window.
std::string DrawPicture(const Report &report, const Arrangement &arrangement,
                        const DrawOptions &options = {});

#endif  // QUORVEL_DRAW_H
