// SPDX-License-Identifier: GPL-3.0-or-later
// A report's edges as the solver library counts them. Internal to the
// picture.
#ifndef QUORVEL_PICTURE_REPORT_EDGES_H
#define QUORVEL_PICTURE_REPORT_EDGES_H

#include <vector>

#include "quorvel/cutwidth_dp.h"
#include "quorvel/graph_files.h"

namespace quorvel {

// Each edge with its weight: from JSON its stated multiplicity, from a
// report 1 (the report's weight column counts nowhere).
inline std::vector<quorvel::Edge> SolverEdges(const Report &report) {
  std::vector<quorvel::Edge> edges;
  edges.reserve(report.edges.size());
  for (size_t e = 0; e < report.edges.size(); ++e)
    edges.push_back({report.edges[e].from, report.edges[e].to,
                     report.weights.empty() ? 1 : report.weights[e]});
  return edges;
}

}  // namespace quorvel

#endif  // QUORVEL_PICTURE_REPORT_EDGES_H
