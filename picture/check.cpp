// SPDX-License-Identifier: GPL-3.0-or-later
// The checks that let a picture vouch for its report: the placement is an
// arrangement, its width is the printed Z, and the crossing lines agree with
// it the way the model's solution must.
#include <algorithm>
#include <utility>

#include "quorvel/cutwidth_dp.h"
#include "quorvel_shared.h"
#include "quorvel/picture.h"

namespace quorvel {

namespace {

std::string Range(int32_t n) { return "0.." + std::to_string(n - 1); }

std::string Str(int64_t value) { return std::to_string(value); }

// The edge's endpoints are vertices of the graph, as Quorvel's reader made
// sure before it echoed them.
void CheckEdges(const Report &report) {
  for (int32_t e = 0; e < report.m; ++e) {
    const Edge &edge = report.edges[e];
    for (const int32_t v : {edge.from, edge.to})
      if (v < 0 || v >= report.n)
        throw Error("edge " + Str(e) + " from " + Str(edge.from) +
                        " to " + Str(edge.to) + ": vertex " + Str(v) +
                        " is outside " + Range(report.n),
                    report.first_edge_line + e);
  }
}

// Quorvel prints one placement line per vertex in ascending vertex order,
// each at a position of its own. Nothing here is sized from n before n
// placement lines have been seen.
void CheckPlacement(const Report &report, Arrangement &arrangement) {
  const int32_t n = report.n;
  const auto &lines = report.placements;
  for (size_t i = 0; i < lines.size(); ++i) {
    const PlacementRecord &line = lines[i];
    if (line.vertex < 0 || line.vertex >= n)
      throw Error(
          "vertex " + Str(line.vertex) + " is outside " + Range(n), line.line);
    if (line.position < 0 || line.position >= n)
      throw Error(
          "position " + Str(line.position) + " is outside " + Range(n),
          line.line);
    if (i > 0 && line.vertex == lines[i - 1].vertex)
      throw Error("vertex " + Str(line.vertex) + " is placed twice",
                  line.line);
    if (i > 0 && line.vertex < lines[i - 1].vertex)
      throw Error("vertex " + Str(line.vertex) +
                      " is placed after vertex " +
                      Str(lines[i - 1].vertex) +
                      ": the placement lines are out of order",
                  line.line);
  }
  // ascending and without repeats, so the first line whose vertex is not
  // its index follows a vertex without a line
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].vertex != static_cast<int64_t>(i))
      throw Error("vertex " + Str(i) + " has no placement line");
  if (static_cast<int64_t>(lines.size()) < n)
    throw Error("vertex " + Str(lines.size()) +
                " has no placement line");

  arrangement.position.assign(n, -1);
  arrangement.vertex_at.assign(n, -1);
  for (const PlacementRecord &line : lines) {
    int32_t &there = arrangement.vertex_at[line.position];
    if (there >= 0)
      throw Error("position " + Str(line.position) +
                      " is used twice, by vertices " + Str(there) +
                      " and " + Str(line.vertex),
                  line.line);
    there = line.vertex;
    arrangement.position[line.vertex] = line.position;
  }
}

// An edge counts at the gaps g with position(from) <= g < position(to), as
// the solver counts them (quorvel::GapCounts): the edges' endpoints are
// checked, their weights are not negative and add up to less than 2^62.
void CountGaps(const Report &report, Arrangement &arrangement) {
  arrangement.count =
      quorvel::GapCounts(report.n, report.edges, arrangement.vertex_at);
  arrangement.width = 0;
  for (const int64_t count : arrangement.count)
    arrangement.width = std::max(arrangement.width, count);
  if (report.json && arrangement.width != report.width)
    throw Error("JSON answer: the order has width " +
                Str(arrangement.width) + ", not the stated " +
                Str(report.width));
  if (arrangement.width != report.width)
    throw Error("this placement has width " + Str(arrangement.width) +
                    ", not the printed " + Str(report.width),
                report.width_line);
  if (report.json && report.proven && report.lower_bound != report.width)
    throw Error("JSON answer: \"proven\" is true but the lower bound " +
                Str(report.lower_bound) + " is not the width " +
                Str(report.width));
  if (!report.proven && report.lower_bound > report.width)
    throw Error("the lower bound " + Str(report.lower_bound) +
                    " is above the width " + Str(report.width) +
                    " of the order found",
                report.lower_bound_line);
}

// The crossing lines, in the order Quorvel prints them (edge-list order,
// ascending gaps within an edge), assigned to their edges. Parallel edges
// print the same lines, so a line goes to the current edge while its gaps
// ascend and to the next edge with the same endpoints after that. Then
// every gap an edge is forced across must be among its lines, and no gap
// may hold more crossing lines than the width, as the model's width rows
// require.
void CheckCrossings(const Report &report, const Arrangement &arrangement) {
  const int32_t n = report.n, m = report.m;
  std::vector<std::pair<int32_t, int32_t>> assigned;  // (edge, gap), sorted
  std::vector<int64_t> at_gap(n, 0);
  int32_t e = 0;
  for (const CrossingRecord &line : report.crossings) {
    if (line.gap < 0 || line.gap >= n)
      throw Error("gap " + Str(line.gap) + " is outside " + Range(n),
                  line.line);
    const auto belongs = [&](int32_t edge) {
      return report.edges[edge].from == line.from &&
             report.edges[edge].to == line.to;
    };
    const bool continues = e < m && belongs(e) && !assigned.empty() &&
                           assigned.back().first == e &&
                           assigned.back().second < line.gap;
    const bool starts = e < m && belongs(e) &&
                        (assigned.empty() || assigned.back().first != e);
    if (!continues && !starts) {
      int32_t next = e + 1;
      while (next < m && !belongs(next)) ++next;
      if (next >= m) {
        bool anywhere = false;
        for (int32_t f = 0; f < m && !anywhere; ++f) anywhere = belongs(f);
        throw Error(
            anywhere
                ? "crossing line out of order: they follow the edge list, "
                  "gaps ascending within an edge"
                : "crossing line of an edge from " + Str(line.from) + " to " +
                      Str(line.to) + ", which the graph does not have",
            line.line);
      }
      e = next;
    }
    assigned.emplace_back(e, line.gap);
    if (++at_gap[line.gap] > report.width)
      throw Error("gap " + Str(line.gap) +
                      " holds more crossing lines "
                      "than the width " +
                      Str(report.width) + " allows",
                  line.line);
  }

  for (int32_t edge = 0; edge < m; ++edge) {
    const int32_t a = arrangement.position[report.edges[edge].from];
    const int32_t b = arrangement.position[report.edges[edge].to];
    if (a >= b) continue;
    const auto first =
        std::lower_bound(assigned.begin(), assigned.end(), std::make_pair(edge, a));
    for (int32_t g = a; g < b; ++g) {
      const size_t k = static_cast<size_t>(first - assigned.begin()) + (g - a);
      if (k >= assigned.size() || assigned[k] != std::make_pair(edge, g))
        throw Error("edge " + Str(edge) + " from " +
                        Str(report.edges[edge].from) + " to " +
                        Str(report.edges[edge].to) + " crosses gap " +
                        Str(g) + ", which no crossing line names",
                    report.first_edge_line + edge);
    }
  }
}

// JSON's order: every vertex once.
void CheckOrder(const Report &report, Arrangement &arrangement) {
  const int32_t n = report.n;
  if (static_cast<int64_t>(report.order.size()) != n)
    throw Error("JSON answer: \"order\" holds " +
                Str(report.order.size()) + " names for " +
                Count(n, "vertex", "vertices"));
  arrangement.position.assign(n, -1);
  arrangement.vertex_at = report.order;
  for (int32_t p = 0; p < n; ++p) {
    int32_t &at = arrangement.position[report.order[p]];
    if (at >= 0)
      throw Error("JSON answer: \"order\" names " +
                  Quote(report.names[report.order[p]]) +
                  " twice, at positions " + Str(at) + " and " + Str(p));
    at = p;
  }
}

// JSON's gaps: the counts its edges give, weights counted.
void CheckGaps(const Report &report, const Arrangement &arrangement) {
  if (report.gaps.size() != arrangement.count.size())
    throw Error("JSON answer: \"gaps\" holds " +
                Str(report.gaps.size()) + " counts for " +
                Count(arrangement.count.size(), "gap", "gaps"));
  for (size_t g = 0; g < report.gaps.size(); ++g)
    if (report.gaps[g] != arrangement.count[g])
      throw Error("JSON answer: \"gaps\" says " + Str(report.gaps[g]) +
                  " at gap " + Str(g) + ", where the edges give " +
                  Str(arrangement.count[g]));
}

}  // namespace

Arrangement CheckReport(const Report &report) {
  Arrangement arrangement;
  CheckEdges(report);
  if (report.json) {
    CheckOrder(report, arrangement);
    CountGaps(report, arrangement);
    CheckGaps(report, arrangement);
    return arrangement;
  }
  CheckPlacement(report, arrangement);
  CountGaps(report, arrangement);
  CheckCrossings(report, arrangement);
  return arrangement;
}

}  // namespace quorvel
