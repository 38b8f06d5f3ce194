// SPDX-License-Identifier: GPL-3.0-or-later
// Pajek's .net files, as Pajek, networkx and igraph write them: a line
// starting with '*' opens a section (*Vertices N, *Arcs, *Edges,
// *Arcslist, *Edgeslist, *Matrix, *Network), one starting with '%' is a
// comment. A vertex line is its number, then its label, quoted or not,
// then whatever the drawing wants (coordinates, colours), left aside.
// Arcs go one way, edges both ways, in the same file as in the sections
// they stand in. An arc's or edge's third field is its value, counted
// with --weights; an arc without one counts once, as in Pajek.
//
// A quoted label ends at the next quote that is not escaped: igraph
// writes '\"' and '\\' inside quotes, which are read back as '"' and
// '\'; any other backslash stays as written (networkx quotes names with
// blanks and writes backslashes as they are).
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "formats.h"
#include "quorvel_shared.h"

namespace quorvel {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The fields of a line: blank-separated tokens, a double-quoted one with
// its quotes removed.
std::vector<std::string> Fields(std::string_view line, long number) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::string field;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          field += line[i++];
          continue;
        }
        field += c;
      }
      if (!closed) throw Error("Pajek: a quoted label that does not close on its line", number);
    } else {
      const size_t first = i;
      while (i < line.size() && !IsBlank(line[i])) ++i;
      field.assign(line.substr(first, i - first));
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

bool WholeNumber(const std::string &text, int64_t *value) {
  if (text.empty() || text.size() > 18) return false;
  int64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// Whether a field is a number (a value), as Pajek writes them.
bool IsNumber(const std::string &text) {
  if (text.empty()) return false;
  char *end = nullptr;
  std::strtod(text.c_str(), &end);
  return *end == '\0';
}

enum class Section { kNone, kVertices, kArcs, kEdges, kArcsList, kEdgesList, kMatrix, kOther };

}  // namespace

InputGraph ReadPajek(const std::string &text, const ReadOptions &options) {
  if (!options.weight.empty())
    throw Error("Pajek: --weight names an attribute, and Pajek's arcs have only their "
                       "value, which --weights counts");
  InputGraph graph;
  graph.format = InputFormat::kPajek;
  int64_t n = -1;
  std::vector<std::string> labels;
  Section section = Section::kNone;
  int64_t matrix_row = 0;
  long number = 0;
  size_t start = 0;
  const auto vertex = [&](const std::string &field, long line) -> int32_t {
    int64_t v = 0;
    if (!WholeNumber(field, &v) || v < 1 || v > n)
      throw Error("Pajek: " + Quote(field) + " is not a vertex: the vertices are 1 to " +
                             std::to_string(n),
                         line);
    return static_cast<int32_t>(v - 1);
  };
  const auto add = [&](int32_t a, int32_t b, const std::string *value, bool both, long line) {
    int64_t count = 1;
    if (options.weights && value && !ParseMultiplicity(*value, &count))
      throw Error("Pajek: the value " + Quote(*value) +
                             " is not a whole number from 0 to 2147483647 (with --weights "
                             "a value counts as that many arcs)",
                         line);
    graph.edges.push_back({a, b, count});
    if (both && a != b) {
      graph.edges.push_back({b, a, count});
      graph.undirected_edges += count;
    }
  };
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++number;
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size() || line[first] == '%') continue;
    if (line[first] == '*') {
      const std::vector<std::string> fields = Fields(line.substr(first), number);
      const std::string word = Lower(fields[0]);
      if (word == "*vertices") {
        if (n >= 0) throw Error("Pajek: a second *Vertices: one network a file", number);
        if (fields.size() < 2 || !WholeNumber(fields[1], &n) || n > INT32_MAX)
          throw Error("Pajek: *Vertices wants the number of vertices", number);
        if (n == 0) throw Error("Pajek: the network has no vertices", number);
        // a vertex's name and numbering, read and solved, at most
        if (n * 96 > AvailableMemory())
          throw Error("Pajek: " + Count(n, "vertex", "vertices") + " need about " +
                          MemoryAmount(n * 96, true) + " of memory, more than the " +
                          MemoryAmount(AvailableMemory(), false) + " this process may use",
                      number);
        labels.assign(static_cast<size_t>(n), "");
        section = Section::kVertices;
        continue;
      }
      if (word == "*network") {
        if (n >= 0) throw Error("Pajek: a second *Network: one network a file", number);
        section = Section::kNone;
        continue;
      }
      if (n < 0)
        throw Error("Pajek: " + Quote(fields[0]) + " before *Vertices", number);
      if (word == "*arcs") {
        section = Section::kArcs;
      } else if (word == "*edges") {
        section = Section::kEdges;
      } else if (word == "*arcslist") {
        section = Section::kArcsList;
      } else if (word == "*edgeslist") {
        section = Section::kEdgesList;
      } else if (word == "*matrix") {
        section = Section::kMatrix;
        matrix_row = 0;
      } else {
        throw Error("Pajek: the section " + Quote(fields[0]) +
                               " is not one of a network's (*Vertices, *Arcs, *Edges, "
                               "*Arcslist, *Edgeslist, *Matrix)",
                           number);
      }
      continue;
    }
    const std::vector<std::string> fields = Fields(line.substr(first), number);
    switch (section) {
      case Section::kNone:
      case Section::kOther:
        throw Error("Pajek: a line outside any section (*Vertices first)", number);
      case Section::kVertices: {
        const int32_t v = vertex(fields[0], number);
        if (fields.size() > 1) labels[v] = fields[1];
        break;
      }
      case Section::kArcs:
      case Section::kEdges:
        if (fields.size() < 2)
          throw Error("Pajek: an arc or edge is two vertex numbers and a value", number);
        add(vertex(fields[0], number), vertex(fields[1], number),
            fields.size() > 2 && IsNumber(fields[2]) ? &fields[2] : nullptr,
            section == Section::kEdges, number);
        break;
      case Section::kArcsList:
      case Section::kEdgesList: {
        const int32_t from = vertex(fields[0], number);
        for (size_t i = 1; i < fields.size(); ++i)
          add(from, vertex(fields[i], number), nullptr, section == Section::kEdgesList, number);
        break;
      }
      case Section::kMatrix: {
        if (matrix_row >= n) throw Error("Pajek: more matrix rows than vertices", number);
        if (static_cast<int64_t>(fields.size()) != n)
          throw Error("Pajek: a matrix row of " + std::to_string(fields.size()) +
                                 " values for " + std::to_string(n) + " vertices",
                             number);
        for (int64_t j = 0; j < n; ++j) {
          if (!IsNumber(fields[j]))
            throw Error("Pajek: the matrix value " + Quote(fields[j]) + " is not a number",
                               number);
          if (std::strtod(fields[j].c_str(), nullptr) == 0) continue;
          add(static_cast<int32_t>(matrix_row), static_cast<int32_t>(j), &fields[j], false,
              number);
        }
        ++matrix_row;
        break;
      }
    }
  }
  if (n < 0) throw Error("Pajek: no *Vertices line: not a Pajek network");
  // the labels name the vertices where each has its own; else the numbers
  // do, and the labels are shown beside them
  std::unordered_set<std::string> seen;
  bool apart = true;
  for (const std::string &label : labels)
    apart = apart && !label.empty() && seen.insert(label).second;
  graph.names.reserve(labels.size());
  for (size_t v = 0; v < labels.size(); ++v)
    graph.names.push_back(apart ? labels[v] : std::to_string(v + 1));
  if (!apart && !seen.empty()) graph.labels = labels;
  return graph;
}

}  // namespace quorvel
