// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-dp's outputs. The report's lines are the shared ones of
// report.cpp; the JSON is the graph files' library's. Names print as
// ShownName says.
#include "output.h"

#include <cstdio>

#include "quorvel_shared.h"

namespace quorvel {

namespace {

std::vector<int32_t> Positions(const Answer &answer) {
  std::vector<int32_t> position(answer.order.size());
  for (size_t p = 0; p < answer.order.size(); ++p)
    position[answer.order[p]] = static_cast<int32_t>(p);
  return position;
}

const char *FormatPhrase(InputFormat format) {
  switch (format) {
    case InputFormat::kQuorvel: return "a Quorvel graph file";
    case InputFormat::kDot: return "DOT";
    case InputFormat::kCsv: return "CSV";
    case InputFormat::kTsv: return "TSV";
    case InputFormat::kGraphml: return "GraphML";
    case InputFormat::kGml: return "GML";
    case InputFormat::kPajek: return "Pajek";
    default: return "an edge list";
  }
}

std::string Seconds(double s) { return Format("%.3f s", s); }

// The width over the lower bound, to two places ("-" for a bound of 0).
std::string Ratio(const PartAnswer &part) {
  if (part.lower_bound <= 0) return "-";
  return Format("%.2f", static_cast<double>(part.width) / static_cast<double>(part.lower_bound));
}

}  // namespace

int32_t ReportEdgeCount(const InputGraph &graph) {
  const int64_t m = graph.format == InputFormat::kQuorvel
                        ? static_cast<int64_t>(graph.edges.size())
                        : graph.EdgeCount();
  if (m > INT32_MAX)
    throw Error("the edges' weights add up to " + std::to_string(m) +
                ", more edge lines than a report can number; "
                "--output json or order gives the answer");
  return static_cast<int32_t>(m);
}

void PrintGraphEcho(const InputGraph &graph) {
  std::fputs(CountsLine(graph.vertices(), ReportEdgeCount(graph)).c_str(), stdout);
  for (size_t edge = 0; edge < graph.edges.size(); ++edge) {
    const Edge &e = graph.edges[edge];
    const std::string line = EdgeLine({e.from, e.to, graph.ShownWeight(edge)});
    const int64_t copies = graph.format == InputFormat::kQuorvel ? 1 : e.weight;
    for (int64_t i = 0; i < copies; ++i) std::fputs(line.c_str(), stdout);
  }
}

std::string ReadAsLine(const InputGraph &graph) {
  return std::string("read as ") + FormatPhrase(graph.format) + ": " +
         Count(graph.vertices(), "vertex", "vertices") + ", " +
         (graph.format == InputFormat::kQuorvel
              ? Count(static_cast<int64_t>(graph.edges.size()), "edge", "edges")
              : EdgesPhrase(graph));
}

std::string NotProvenLine(const Answer &answer) {
  return "not proven optimal, lower bound " + std::to_string(answer.lower_bound) +
         " (" + answer.reason + ")";
}

void PrintRunLines(const Answer &answer) {
  // Parts that took time or are large are named; the rest are counted.
  size_t named = 0;
  for (const PartAnswer &part : answer.parts) {
    if (part.vertices < 12 && part.seconds < 0.1 && part.settled) continue;
    if (++named > 20) continue;
    // the lower bound proved and what proved it, and the first heuristic
    // order's width; unproven, how far apart the two are and what found
    // the order
    std::string bounds = Format("lower bound %lld from the %s",
                                static_cast<long long>(part.lower_bound),
                                part.lower_bound_by.c_str());
    if (!part.settled)
      bounds += ", width " + Ratio(part) + " times it, order from the " + part.width_by;
    std::printf("part of %s and %s: width %lld, %s (%s, heuristic %lld), by %s, %s\n",
                Count(part.vertices, "vertex", "vertices").c_str(),
                Count(part.edges, "edge", "edges").c_str(),
                static_cast<long long>(part.width),
                part.optimal   ? "optimal"
                : part.settled ? "within the graph's bound"
                               : "not proven",
                bounds.c_str(),
                static_cast<long long>(part.upper_bound), part.method.c_str(),
                Seconds(part.seconds).c_str());
  }
  if (named > 20) std::printf("and %zu more parts like these\n", named - 20);
  if (!answer.memory_split.empty()) std::printf("%s\n", answer.memory_split.c_str());
  if (!answer.proven) std::printf("%s\n", NotProvenLine(answer).c_str());
  std::printf("solved in %s with %d thread%s\n", Seconds(answer.seconds).c_str(),
              answer.threads, answer.threads == 1 ? "" : "s");
}

int64_t CrossingLines(const InputGraph &graph, const Answer &answer) {
  const std::vector<int32_t> position = Positions(answer);
  int64_t lines = 0;
  for (const Edge &edge : graph.edges) {
    const int64_t copies = graph.format == InputFormat::kQuorvel ? 1 : edge.weight;
    if (position[edge.from] < position[edge.to])
      lines += copies * (position[edge.to] - position[edge.from]);
  }
  return lines;
}

void PrintAnswerReport(const InputGraph &graph, const Answer &answer, bool crossings) {
  const std::vector<int32_t> position = Positions(answer);
  int32_t v = 0;
  const auto next_placement = [&](ReportPlacement *line) {
    if (v == graph.vertices()) return false;
    *line = {v, position[v], 1.0};
    ++v;
    return true;
  };
  // exactly the crossings of this order, edge line by edge line, then by
  // gap: each edge as many times as the echo prints it
  size_t e = 0;
  int64_t copy = 0;
  int32_t gap = -1;
  const auto next_crossing = [&](ReportCrossing *line) {
    if (!crossings) return false;
    for (; e < graph.edges.size(); ++e, copy = 0, gap = -1) {
      const Edge &edge = graph.edges[e];
      const int64_t copies = graph.format == InputFormat::kQuorvel ? 1 : edge.weight;
      for (; copy < copies; ++copy, gap = -1) {
        gap = gap < 0 ? position[edge.from] : gap + 1;
        if (gap < position[edge.to]) {
          *line = {{edge.from, edge.to, graph.ShownWeight(e)}, gap, 1.0};
          return true;
        }
      }
    }
    return false;
  };
  PrintReport(answer.width, next_placement, next_crossing);
}

void PrintOrder(const InputGraph &graph, const Answer &answer) {
  std::fputs(WidthLine(answer.width).c_str(), stdout);
  const std::vector<std::string> changed = ShownNames(graph.names, true);
  const std::vector<std::string> &names = changed.empty() ? graph.names : changed;
  for (const int32_t v : answer.order) {
    const std::string &shown = names[v];
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc('\n', stdout);
  }
}

void PrintJson(const InputGraph &graph, const Answer &answer,
               const std::string &shown_path) {
  WriteAnswerJson(stdout, graph, answer, shown_path);
  std::fputc('\n', stdout);
}

}  // namespace quorvel
