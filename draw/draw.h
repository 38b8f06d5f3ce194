// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-draw: an arc diagram of one Quorvel report, drawn only after the
// report has been checked against the graph it echoes.
//
// The run (main.cpp): read the output of Quorvel or Quorvel-dp (read.cpp),
// check that its placement is a real arrangement of the printed width
// (check.cpp), then draw it as SVG (svg.cpp). Every echo and report line is
// read by re-formatting its numbers with the shared line functions of
// quorvel_io.h and comparing, so a line is accepted only when those functions
// print exactly it.
#ifndef QUORVEL_DRAW_H
#define QUORVEL_DRAW_H

#include <cstdint>
#include <cstdio>
#include <string>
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

// The input, every line of it that matters read back exactly.
struct Report {
  std::string graph_file;  // the text of the "arg 1:" line
  int32_t n = 0;           // from the graph echo's counts line
  int32_t m = 0;
  std::vector<Edge> edges;     // the m edge lines, in order
  long first_edge_line = 0;    // the line of edge 0
  int width = 0;               // Z from "Z = W ;"
  long width_line = 0;
  // Quorvel-dp's "not proven optimal, lower bound L" before the report
  bool proven = true;
  int64_t lower_bound = 0;
  long lower_bound_line = 0;
  std::vector<PlacementRecord> placements;  // in input order
  std::vector<CrossingRecord> crossings;    // in input order
};

// A checked arrangement: a permutation of the vertices whose width is Z.
struct Arrangement {
  std::vector<int32_t> position;   // position[v]
  std::vector<int32_t> vertex_at;  // vertex_at[p]
  std::vector<int32_t> count;      // count[g] for the gaps g = 0..n-2
  int32_t width = 0;               // the largest count, 0 without gaps
};

// Reads the whole input: the argument echo, the graph echo, any lines up to
// the report, then the report to its end. Memory grows with the lines
// read, never with counts the input states. Throws QuorvelError when the input
// holds no complete report or a line is not one Quorvel prints.
Report ReadReport(std::FILE *input);

// Checks that the placement is a permutation of 0..n-1, that its width is
// Z (and no less than a lower bound the run printed), and that the crossing
// lines belong to the edges in order and include every gap an edge is forced
// across. Throws QuorvelError naming the first fault.
Arrangement CheckReport(const Report &report);

// The SVG document: vertices in position order, forward edges as arcs above
// the line, backward edges and self-loops below, the count under each gap.
std::string DrawPicture(const Report &report, const Arrangement &arrangement);

#endif  // QUORVEL_DRAW_H
