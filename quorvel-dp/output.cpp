// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-dp's outputs. The report's lines are the shared ones of
// report.cpp; the JSON is written as it goes, without a tree of it in
// memory, its numbers by nlohmann-json. Names print as ShownName says.
#include "output.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "gaps.h"
#include "quorvel_io.h"

namespace {

std::vector<int32_t> Positions(const Answer &answer) {
  std::vector<int32_t> position(answer.order.size());
  for (size_t p = 0; p < answer.order.size(); ++p)
    position[answer.order[p]] = static_cast<int32_t>(p);
  return position;
}

// The count at every gap g = 0..n-2, weights counted.
std::vector<int64_t> Gaps(const InputGraph &graph,
                          const std::vector<int32_t> &position) {
  std::vector<Edge> edges;
  std::vector<int64_t> weights;
  edges.reserve(graph.edges.size());
  weights.reserve(graph.edges.size());
  for (const InputEdge &e : graph.edges) {
    edges.push_back({e.from, e.to, 1});
    weights.push_back(e.weight);
  }
  return GapCounts(graph.vertices(), edges, position, weights);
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
    throw QuorvelError("the edges' weights add up to " + std::to_string(m) +
                       ", more edge lines than a report can number; "
                       "--output json or order gives the answer");
  return static_cast<int32_t>(m);
}

void PrintGraphEcho(const InputGraph &graph) {
  std::fputs(CountsLine(graph.vertices(), ReportEdgeCount(graph)).c_str(), stdout);
  for (const InputEdge &e : graph.edges) {
    const std::string line = EdgeLine({e.from, e.to, e.shown});
    const int64_t copies = graph.format == InputFormat::kQuorvel ? 1 : e.weight;
    for (int64_t i = 0; i < copies; ++i) std::fputs(line.c_str(), stdout);
  }
}

std::string ReadAsLine(const InputGraph &graph) {
  return std::string("read as ") + FormatPhrase(graph.format) + ": " +
         Count(graph.vertices(), "vertex", "vertices") + ", " +
         Count(graph.format == InputFormat::kQuorvel
                   ? static_cast<int64_t>(graph.edges.size())
                   : graph.EdgeCount(),
               "edge", "edges");
}

std::string NotProvenLine(const Answer &answer) {
  return "not proven optimal, lower bound " + std::to_string(answer.lower_bound) +
         " (" + answer.reason + ")";
}

void PrintRunLines(const Answer &answer) {
  // Parts that took time or are large are named; the rest are counted.
  size_t named = 0;
  for (const PartAnswer &part : answer.parts) {
    if (part.vertices < 12 && part.seconds < 0.1 && part.proven) continue;
    if (++named > 20) continue;
    // the lower bound proved and what proved it, and the first heuristic
    // order's width; unproven, how far apart the two are and what found
    // the order
    std::string bounds = Format("lower bound %lld from the %s",
                                static_cast<long long>(part.lower_bound),
                                part.lower_bound_by.c_str());
    if (!part.proven)
      bounds += ", width " + Ratio(part) + " times it, order from the " + part.width_by;
    std::printf("part of %s and %s: width %lld, %s (%s, heuristic %lld), by %s, %s\n",
                Count(part.vertices, "vertex", "vertices").c_str(),
                Count(part.edges, "edge", "edges").c_str(),
                static_cast<long long>(part.width),
                part.proven ? "proven" : "not proven", bounds.c_str(),
                static_cast<long long>(part.upper_bound), part.method.c_str(),
                Seconds(part.seconds).c_str());
  }
  if (named > 20) std::printf("and %zu more parts like these\n", named - 20);
  if (!answer.memory_split.empty()) std::printf("%s\n", answer.memory_split.c_str());
  if (!answer.proven) std::printf("%s\n", NotProvenLine(answer).c_str());
  std::printf("solved in %s with %d thread%s\n", Seconds(answer.seconds).c_str(),
              answer.threads, answer.threads == 1 ? "" : "s");
}

void PrintAnswerReport(const InputGraph &graph, const Answer &answer) {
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
    for (; e < graph.edges.size(); ++e, copy = 0, gap = -1) {
      const InputEdge &edge = graph.edges[e];
      const int64_t copies = graph.format == InputFormat::kQuorvel ? 1 : edge.weight;
      for (; copy < copies; ++copy, gap = -1) {
        gap = gap < 0 ? position[edge.from] : gap + 1;
        if (gap < position[edge.to]) {
          *line = {{edge.from, edge.to, edge.shown}, gap, 1.0};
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
  for (const int32_t v : answer.order) {
    const std::string shown = ShownName(graph.names[v]);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc('\n', stdout);
  }
}

namespace {

// Writes JSON to standard output as nlohmann-json's dump(2) lays it out:
// an object's members in the order of their keys, each on a line of its
// own, as the elements of an array are. Strings are valid UTF-8 (shown
// names), so only quotes, backslashes and control characters are escaped.
class JsonWriter {
 public:
  void String(std::string_view text) {
    std::fputc('"', stdout);
    for (const char c : text) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        std::fputc('\\', stdout);
        std::fputc(c, stdout);
      } else if (u < 0x20) {
        std::fprintf(stdout, "\\u%04x", u);
      } else {
        std::fputc(c, stdout);
      }
    }
    std::fputc('"', stdout);
  }
  void Number(int64_t value) { std::fprintf(stdout, "%lld", static_cast<long long>(value)); }
  void Number(double value) {
    const std::string text = nlohmann::json(value).dump();
    std::fputs(text.c_str(), stdout);
  }
  void Bool(bool value) { std::fputs(value ? "true" : "false", stdout); }
  void Null() { std::fputs("null", stdout); }

  // Containers: Open, then Key (objects) or Item (arrays) before each
  // member, then Close.
  void Open(char bracket) {
    std::fputc(bracket, stdout);
    first_.push_back(true);
  }
  void Key(std::string_view key) {
    Item();
    String(key);
    std::fputs(": ", stdout);
  }
  void Item() {
    if (!first_.back()) std::fputc(',', stdout);
    first_.back() = false;
    NewLine(first_.size());
  }
  void Close(char bracket) {
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) NewLine(first_.size());
    std::fputc(bracket, stdout);
  }

 private:
  void NewLine(size_t depth) {
    std::fputc('\n', stdout);
    for (size_t i = 0; i < depth; ++i) std::fputs("  ", stdout);
  }
  std::vector<bool> first_;
};

}  // namespace

void PrintJson(const InputGraph &graph, const Answer &answer,
               const std::string &shown_path) {
  const std::vector<int32_t> position = Positions(answer);
  const std::vector<int64_t> gaps = Gaps(graph, position);
  // the names as printed: the graph's own unless one must change
  std::vector<std::string> changed;
  for (int32_t v = 0; v < graph.vertices(); ++v) {
    std::string shown = ShownName(graph.names[v]);
    if (changed.empty() && shown == graph.names[v]) continue;
    if (changed.empty()) changed.assign(graph.names.begin(), graph.names.begin() + v);
    changed.push_back(std::move(shown));
  }
  const std::vector<std::string> &names = changed.empty() ? graph.names : changed;
  // positions' keys in order, as a JSON object keeps them
  std::vector<int32_t> by_name(static_cast<size_t>(graph.vertices()));
  std::iota(by_name.begin(), by_name.end(), 0);
  std::sort(by_name.begin(), by_name.end(),
            [&](int32_t a, int32_t b) { return names[a] < names[b]; });

  JsonWriter out;
  out.Open('{');
  out.Key("edges");
  out.Open('[');
  for (const InputEdge &e : graph.edges) {
    out.Item();
    out.Open('{');
    out.Key("from");
    out.String(names[e.from]);
    out.Key("to");
    out.String(names[e.to]);
    out.Key("weight");
    out.Number(e.weight);
    out.Close('}');
  }
  out.Close(']');
  out.Key("format");
  out.String(FormatName(graph.format));
  out.Key("gaps");
  out.Open('[');
  for (const int64_t g : gaps) {
    out.Item();
    out.Number(g);
  }
  out.Close(']');
  out.Key("graph");
  out.String(ShownName(shown_path));
  out.Key("labels");
  out.Open('[');
  for (int32_t v = 0; v < graph.vertices(); ++v) {
    out.Item();
    if (graph.labels.empty() || graph.labels[v].empty())
      out.String(names[v]);
    else
      out.String(ShownName(graph.labels[v]));
  }
  out.Close(']');
  out.Key("lower_bound");
  out.Number(answer.lower_bound);
  out.Key("order");
  out.Open('[');
  for (const int32_t v : answer.order) {
    out.Item();
    out.String(names[v]);
  }
  out.Close(']');
  out.Key("parts");
  out.Open('[');
  for (const PartAnswer &p : answer.parts) {
    out.Item();
    out.Open('{');
    out.Key("edges");
    out.Number(p.edges);
    out.Key("lower_bound");
    out.Number(p.lower_bound);
    out.Key("lower_bound_by");
    out.String(p.lower_bound_by);
    out.Key("method");
    out.String(p.method);
    out.Key("proven");
    out.Bool(p.proven);
    // the width over the bound, null when the bound is 0
    out.Key("ratio");
    if (p.lower_bound > 0)
      out.Number(static_cast<double>(p.width) / static_cast<double>(p.lower_bound));
    else
      out.Null();
    out.Key("seconds");
    out.Number(p.seconds);
    out.Key("upper_bound");
    out.Number(p.upper_bound);
    out.Key("vertices");
    out.Number(static_cast<int64_t>(p.vertices));
    out.Key("width");
    out.Number(p.width);
    out.Key("width_by");
    out.String(p.width_by);
    out.Close('}');
  }
  out.Close(']');
  out.Key("positions");
  out.Open('{');
  for (const int32_t v : by_name) {
    out.Key(names[v]);
    out.Number(static_cast<int64_t>(position[v]));
  }
  out.Close('}');
  out.Key("program");
  out.String("Quorvel-dp");
  out.Key("proven");
  out.Bool(answer.proven);
  out.Key("seconds");
  out.Number(answer.seconds);
  out.Key("vertices");
  out.Open('[');
  for (int32_t v = 0; v < graph.vertices(); ++v) {
    out.Item();
    out.String(names[v]);
  }
  out.Close(']');
  out.Key("width");
  out.Number(answer.width);
  out.Close('}');
  std::fputc('\n', stdout);
}
