// SPDX-License-Identifier: GPL-3.0-or-later
// What Quorvel-dp prints: the run's lines, then Quorvel's report, the
// order of names or one JSON object.
#ifndef QUORVEL_DP_OUTPUT_H
#define QUORVEL_DP_OUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/graph_files.h"

// One strongly connected part of two or more vertices, as it was solved.
struct PartAnswer {
  int32_t vertices = 0;
  int64_t edges = 0;
  int64_t lower_bound = 0, upper_bound = 0, width = 0;
  bool proven = true;
  std::string method;  // "single vertex", "bounds", "table", "search"
  std::string lower_bound_by, width_by;  // quorvel::SourceName's
  double seconds = 0;
};

// The solver's answer, in the graph's vertex numbers.
struct Answer {
  int64_t width = 0;
  std::vector<int32_t> order;  // the vertex at each position
  bool proven = true;
  int64_t lower_bound = 0;
  std::string reason;  // why not proven: "time limit", "interrupted", "memory"
  // "4 threads share the 64 MiB ...", where the threads asked for split a
  // small memory limit; else empty
  std::string memory_split;
  std::vector<PartAnswer> parts;
  int threads = 1;
  double seconds = 0;
};

// The report's count of edge lines: each edge as many times as its weight.
// Throws QuorvelError when that is more than the report can number.
int32_t ReportEdgeCount(const InputGraph &graph);

// The echo of the graph, as Quorvel prints it: the counts line, then one
// edge line per unit of weight.
void PrintGraphEcho(const InputGraph &graph);

// "read as an edge list: 19 vertices, 55 edges"
std::string ReadAsLine(const InputGraph &graph);

// The lines about the solve: the parts worth naming, the not-proven line,
// the time. Standard output, between the echo and the report.
void PrintRunLines(const Answer &answer);

// "not proven optimal, lower bound L (REASON)"
std::string NotProvenLine(const Answer &answer);

// The report of the order: the width line, every vertex's placement and
// exactly the crossings of the order, edge by edge, gap by gap.
void PrintAnswerReport(const InputGraph &graph, const Answer &answer);

// The width line, then one name per line in the order.
void PrintOrder(const InputGraph &graph, const Answer &answer);

// One JSON object; shown is the path as given ("-" for standard input).
void PrintJson(const InputGraph &graph, const Answer &answer,
               const std::string &shown);

#endif  // QUORVEL_DP_OUTPUT_H
