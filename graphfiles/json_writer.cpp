// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-dp's JSON answer, written as it goes, without a tree of it in
// memory, its numbers by nlohmann-json: the graph by name, the order, what
// is known of it and how each part was solved.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <numeric>
#include <string_view>

#include "quorvel/cutwidth_dp.h"
#include "quorvel/graph_files.h"

namespace quorvel {

namespace {

// The count at every gap g = 0..n-2 of the order, weights counted.
std::vector<int64_t> Gaps(const InputGraph &graph, const std::vector<int32_t> &order) {
  return quorvel::GapCounts(graph.vertices(), graph.edges, order);
}

// Writes JSON to a stream as nlohmann-json's dump(2) lays it out:
// an object's members in the order of their keys, each on a line of its
// own, as the elements of an array are. Strings are valid UTF-8 (shown
// names), so only quotes, backslashes and control characters are escaped.
class JsonWriter {
 public:
  explicit JsonWriter(std::FILE *out) : out_(out) {}
  void String(std::string_view text) {
    std::fputc('"', out_);
    for (const char c : text) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        std::fputc('\\', out_);
        std::fputc(c, out_);
      } else if (u < 0x20) {
        std::fprintf(out_, "\\u%04x", u);
      } else {
        std::fputc(c, out_);
      }
    }
    std::fputc('"', out_);
  }
  void Number(int64_t value) { std::fprintf(out_, "%lld", static_cast<long long>(value)); }
  void Number(double value) {
    const std::string text = nlohmann::json(value).dump();
    std::fputs(text.c_str(), out_);
  }
  void Bool(bool value) { std::fputs(value ? "true" : "false", out_); }
  void Null() { std::fputs("null", out_); }

  // Containers: Open, then Key (objects) or Item (arrays) before each
  // member, then Close.
  void Open(char bracket) {
    std::fputc(bracket, out_);
    first_.push_back(true);
  }
  void Key(std::string_view key) {
    Item();
    String(key);
    std::fputs(": ", out_);
  }
  void Item() {
    if (!first_.back()) std::fputc(',', out_);
    first_.back() = false;
    NewLine(first_.size());
  }
  // A member whose value is a number, a truth value or a string.
  void Field(std::string_view key, int64_t value) {
    Key(key);
    Number(value);
  }
  void Field(std::string_view key, int32_t value) {
    Key(key);
    Number(int64_t{value});
  }
  void Field(std::string_view key, double value) {
    Key(key);
    Number(value);
  }
  void Field(std::string_view key, bool value) {
    Key(key);
    Bool(value);
  }
  void Field(std::string_view key, std::string_view value) {
    Key(key);
    String(value);
  }
  // (not to be taken for a truth value)
  void Field(std::string_view key, const char *value) {
    Key(key);
    String(value);
  }
  void Close(char bracket) {
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) NewLine(first_.size());
    std::fputc(bracket, out_);
  }

 private:
  void NewLine(size_t depth) {
    std::fputc('\n', out_);
    for (size_t i = 0; i < depth; ++i) std::fputs("  ", out_);
  }
  std::FILE *out_;
  std::vector<bool> first_;
};

// An array of count items, item(i) writing the i-th.
template <typename Item>
void WriteList(JsonWriter &out, size_t count, Item item) {
  out.Open('[');
  for (size_t i = 0; i < count; ++i) {
    out.Item();
    item(i);
  }
  out.Close(']');
}

// A label or a path as printed: as it is where it is UTF-8.
std::string Shown(std::string_view text) { return ShownName(text, NeedsEscapes(text, false)); }

void WriteEdge(JsonWriter &out, const Edge &e, const std::vector<std::string> &names) {
  out.Open('{');
  out.Field("from", names[e.from]);
  out.Field("to", names[e.to]);
  out.Field("weight", e.weight);
  out.Close('}');
}

void WritePart(JsonWriter &out, const PartAnswer &p) {
  out.Open('{');
  out.Field("edges", p.edges);
  out.Field("lower_bound", p.lower_bound);
  out.Field("lower_bound_by", p.lower_bound_by);
  out.Field("method", p.method);
  out.Field("optimal", p.optimal);
  // the width over the bound, null when the bound is 0
  out.Key("ratio");
  if (p.lower_bound > 0)
    out.Number(static_cast<double>(p.width) / static_cast<double>(p.lower_bound));
  else
    out.Null();
  out.Field("seconds", p.seconds);
  out.Field("settled", p.settled);
  out.Field("upper_bound", p.upper_bound);
  out.Field("vertices", p.vertices);
  out.Field("width", p.width);
  out.Field("width_by", p.width_by);
  out.Close('}');
}

// "positions": each name's position, the keys in order, as a JSON object
// keeps them.
void WritePositions(JsonWriter &out, const std::vector<std::string> &names,
                    const std::vector<int32_t> &order) {
  std::vector<int32_t> position(order.size());
  for (size_t p = 0; p < order.size(); ++p) position[order[p]] = static_cast<int32_t>(p);
  std::vector<int32_t> by_name(position.size());
  std::iota(by_name.begin(), by_name.end(), 0);
  std::sort(by_name.begin(), by_name.end(),
            [&](int32_t a, int32_t b) { return names[a] < names[b]; });
  out.Open('{');
  for (const int32_t v : by_name) {
    out.Key(names[v]);
    out.Number(static_cast<int64_t>(position[v]));
  }
  out.Close('}');
}

}  // namespace

void WriteAnswerJson(std::FILE *stream, const InputGraph &graph, const Answer &answer,
                     const std::string &shown_path) {
  const std::vector<int64_t> gaps = Gaps(graph, answer.order);
  const std::vector<std::string> changed = ShownNames(graph.names, false);
  const std::vector<std::string> &names = changed.empty() ? graph.names : changed;
  const size_t n = static_cast<size_t>(graph.vertices());
  JsonWriter out(stream);
  out.Open('{');
  // the arcs solved, an undirected edge as two; then the edges as the
  // file holds them, weights counted, and how many of them are undirected
  out.Key("edges");
  WriteList(out, graph.edges.size(), [&](size_t e) { WriteEdge(out, graph.edges[e], names); });
  out.Field("file_edges", graph.FileEdgeCount());
  out.Field("format", FormatName(graph.format));
  out.Key("gaps");
  WriteList(out, gaps.size(), [&](size_t g) { out.Number(gaps[g]); });
  out.Field("graph", Shown(shown_path));
  out.Key("labels");
  WriteList(out, n, [&](size_t v) {
    if (graph.labels.empty() || graph.labels[v].empty())
      out.String(names[v]);
    else
      out.String(Shown(graph.labels[v]));
  });
  out.Field("lower_bound", answer.lower_bound);
  out.Key("order");
  WriteList(out, answer.order.size(), [&](size_t p) { out.String(names[answer.order[p]]); });
  out.Key("parts");
  WriteList(out, answer.parts.size(), [&](size_t i) { WritePart(out, answer.parts[i]); });
  out.Key("positions");
  WritePositions(out, names, answer.order);
  out.Field("program", "Quorvel-dp");
  out.Field("proven", answer.proven);
  out.Field("seconds", answer.seconds);
  out.Field("undirected_edges", graph.undirected_edges);
  out.Key("vertices");
  WriteList(out, n, [&](size_t v) { out.String(names[v]); });
  out.Field("width", answer.width);
  out.Close('}');
}

std::string AnswerJson(const InputGraph &graph, const Answer &answer,
                       const std::string &shown_path) {
  // written through the stream writer, into memory
  char *text = nullptr;
  size_t size = 0;
  std::FILE *out = open_memstream(&text, &size);
  if (!out) throw std::bad_alloc();
  try {
    WriteAnswerJson(out, graph, answer, shown_path);
  } catch (...) {
    std::fclose(out);
    std::free(text);
    throw;
  }
  const bool failed = std::ferror(out) != 0;
  std::fclose(out);  // text and size hold the whole text from here
  std::unique_ptr<char, void (*)(void *)> owned(text, &std::free);
  if (failed) throw std::bad_alloc();
  return std::string(text, size);
}

}  // namespace quorvel
