// SPDX-License-Identifier: GPL-3.0-or-later
// CSV and TSV edge lists as spreadsheets and graph tools write them: one
// edge a row, fields between separators, any field in double quotes
// (which may hold separators, line ends and doubled quotes). A first row
// naming its columns (source and target, from and to, ...) is a header:
// then, with --weights, a column named weight (or --weight's) counts; a
// column named type (Gephi's) says whether each edge is directed or
// undirected; the others are left aside. Without a header a row is a
// vertex or an edge, and a third field is the weight, with --weights.
// An empty weight field counts once, as an edge without a weight does.
// With --undirected every edge goes both ways. A row starting with '#' is
// a comment.
#include <cctype>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats.h"
#include "quorvel_shared.h"

namespace quorvel {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

struct Row {
  long line = 0;                  // where it starts
  std::vector<std::string> fields;
  std::vector<bool> quoted;
};

// Reads rows one at a time from the text.
class RowReader {
 public:
  RowReader(const std::string &text, char separator)
      : text_(text), separator_(separator) {}

  // The next row that is not blank or a comment; false at the end.
  bool Next(Row &row) {
    while (at_ < text_.size()) {
      row.line = line_;
      row.fields.clear();
      row.quoted.clear();
      size_t first = at_;
      while (first < text_.size() && text_[first] != '\n' && IsBlank(text_[first])) ++first;
      if (first < text_.size() && text_[first] == '#') {
        SkipLine();
        continue;
      }
      ReadRow(row);
      if (row.fields.size() == 1 && row.fields[0].empty() && !row.quoted[0]) continue;
      return true;
    }
    return false;
  }

 private:
  void SkipLine() {
    const size_t end = text_.find('\n', at_);
    at_ = end == std::string::npos ? text_.size() : end + 1;
    ++line_;
  }

  // One row: fields up to the line end outside quotes.
  void ReadRow(Row &row) {
    while (true) {
      std::string field;
      bool quoted = false;
      while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != separator_ &&
             IsBlank(text_[at_]))
        ++at_;
      if (at_ < text_.size() && text_[at_] == '"') {
        quoted = true;
        const long opened = line_;
        ++at_;
        while (true) {
          if (at_ == text_.size())
            throw Error("CSV: a quoted field that never closes, opened on this line",
                        opened);
          const char c = text_[at_++];
          if (c == '"') {
            if (at_ < text_.size() && text_[at_] == '"') {
              field += '"';
              ++at_;
              continue;
            }
            break;
          }
          if (c == '\n') ++line_;
          if (c == '\0') throw Error("a NUL byte: this is not a text file", line_);
          field += c;
        }
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != separator_ &&
               IsBlank(text_[at_]))
          ++at_;
        if (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != separator_)
          throw Error("CSV: text after a closing quote, where a " +
                          std::string(separator_ == '\t' ? "tab" : "comma") +
                          " or the line's end should follow",
                      line_);
      } else {
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != separator_) {
          if (text_[at_] == '\0') throw Error("a NUL byte: this is not a text file", line_);
          if (text_[at_] == '"')
            throw Error("CSV: a quote inside a field that does not start with one; "
                        "a field holding quotes is quoted, its quotes doubled",
                        line_);
          ++at_;
        }
        size_t end = at_;
        while (end > start && IsBlank(text_[end - 1])) --end;
        field.assign(text_, start, end - start);
      }
      row.fields.push_back(std::move(field));
      row.quoted.push_back(quoted);
      if (at_ < text_.size() && text_[at_] == separator_) {
        ++at_;
        continue;
      }
      if (at_ < text_.size()) ++at_;  // the line end
      ++line_;
      return;
    }
  }

  const std::string &text_;
  const char separator_;
  size_t at_ = 0;
  long line_ = 1;
};

std::string Lower(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

int Find(const std::vector<std::string> &names, std::initializer_list<const char *> wanted) {
  for (const char *w : wanted)
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == w) return static_cast<int>(i);
  return -1;
}

}  // namespace

InputGraph ReadCsv(const std::string &text, char separator, const ReadOptions &options) {
  InputGraph graph;
  graph.format = separator == '\t' ? InputFormat::kTsv : InputFormat::kCsv;
  VertexNumbering<std::string> vertex(graph);
  RowReader reader(text, separator);
  Row row;
  // the columns: the two ends and the weight, -1 for none
  int from = 0, to = 1, weight = -1, type = -1;
  bool header = false;
  bool first = true;
  while (reader.Next(row)) {
    if (first) {
      first = false;
      std::vector<std::string> names;
      for (size_t i = 0; i < row.fields.size(); ++i)
        names.push_back(Lower(row.fields[i]));
      const int source = Find(names, {"source", "from", "src", "tail", "start"});
      const int target = Find(names, {"target", "to", "dst", "head", "end"});
      if (source >= 0 && target >= 0 && source != target) {
        header = true;
        from = source;
        to = target;
        if (!options.weight.empty()) {
          for (size_t i = 0; i < row.fields.size(); ++i)
            if (row.fields[i] == options.weight) weight = static_cast<int>(i);
          if (weight < 0)
            throw Error("CSV: the header names no column " + Quote(options.weight) +
                                   " for --weight",
                               row.line);
        } else if (options.weights) {
          weight = Find(names, {"weight"});
        }
        type = Find(names, {"type"});
        continue;
      }
      if (!options.weight.empty())
        throw Error("CSV: --weight " + Quote(options.weight) +
                        " names a column, and the first row is not a header "
                        "(source,target,...)",
                    row.line);
      if (options.weights) weight = 2;
    }
    const size_t count = row.fields.size();
    if (!header && count > 3)
      throw Error("CSV: more than three fields: a row is FROM,TO[,WEIGHT], a "
                  "vertex row one name",
                  row.line);
    if (!header && count == 3 && weight < 0)
      throw Error("CSV: a third field " + Quote(row.fields[2]) +
                      ": a row is FROM,TO; --weights counts the third field as "
                      "the edge's weight",
                  row.line);
    const auto field = [&](int column) -> const std::string * {
      return column >= 0 && static_cast<size_t>(column) < count ? &row.fields[column]
                                                                : nullptr;
    };
    const std::string *a = field(from), *b = field(to);
    if (!a || (a->empty() && !row.quoted[from]))
      throw Error("CSV: a row without its first vertex", row.line);
    const int32_t u = vertex(*a, row.line);
    if (!b || (b->empty() && !row.quoted[to])) continue;  // a vertex alone
    const int32_t v = vertex(*b, row.line);
    int64_t multiplicity = 1;
    if (const std::string *w = field(weight); w && !w->empty()) {
      if (!ParseMultiplicity(*w, &multiplicity))
        throw Error("CSV: the weight " + Quote(*w) +
                        " is not a whole number from 0 to 2147483647 (a weight "
                        "counts as that many edges)",
                    row.line);
    }
    bool both = options.undirected;
    if (const std::string *t = field(type); t && !t->empty()) {
      const std::string kind = Lower(*t);
      if (kind != "directed" && kind != "undirected")
        throw Error("CSV: the type " + Quote(*t) + " is neither Directed nor Undirected",
                           row.line);
      both = both || kind == "undirected";
    }
    graph.edges.push_back({u, v, multiplicity});
    if (both && u != v) {
      graph.edges.push_back({v, u, multiplicity});
      graph.undirected_edges += multiplicity;
    }
  }
  if (graph.names.empty())
    throw Error(header ? "CSV: no vertices: the file holds its header only"
                       : "CSV: no vertices: the file holds no row");
  return graph;
}

}  // namespace quorvel
