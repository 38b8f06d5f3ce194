// SPDX-License-Identifier: GPL-3.0-or-later
// What Quorvel-dp prints: the run's lines, then Quorvel's report, the
// order of names or one JSON object.
#ifndef QUORVEL_DP_OUTPUT_H
#define QUORVEL_DP_OUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/graph_files.h"

namespace quorvel {

// The report's count of edge lines: each edge as many times as its weight.
// Throws Error when that is more than the report can number.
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

// How many crossing lines the report of the order holds: one for each gap
// each edge (as many times as its weight) crosses.
int64_t CrossingLines(const InputGraph &graph, const Answer &answer);

// The report of the order: the width line, every vertex's placement and
// (where crossings) exactly the crossings of the order, edge by edge, gap
// by gap.
void PrintAnswerReport(const InputGraph &graph, const Answer &answer, bool crossings);

// The width line, then one name per line in the order.
void PrintOrder(const InputGraph &graph, const Answer &answer);

// One JSON object; shown is the path as given ("-" for standard input).
void PrintJson(const InputGraph &graph, const Answer &answer,
               const std::string &shown);

}  // namespace quorvel

#endif  // QUORVEL_DP_OUTPUT_H
