// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of reading a graph file that every format shares: telling
// the format, gzip, the byte-order mark, weights counted as multiplicity
// and names shown so that none is mistaken for another.
#ifndef QUORVEL_GRAPHFILES_FORMATS_H
#define QUORVEL_GRAPHFILES_FORMATS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "quorvel/graph_files.h"

struct z_stream_s;  // zlib's

namespace quorvel {

// The formats read, listed for messages: "quorvel, edges, csv, ...".
extern const char kFormatsRead[];

// The format a file's name says (".dot", ".csv", ".graphml", ... after any
// ".gz"), or kDetect.
InputFormat FormatFromName(const std::string &path);

// The format text's beginning (a leading byte-order mark removed) tells,
// or kDetect when more text is needed to tell (complete: there is no more).
// A file in a format that is not read (JSON, GEXF, a PDF, an archive...)
// throws Error naming what it looks like and the formats read.
InputFormat DetectFormat(std::string_view text, bool complete);

// Refuses a file in a format that is not read: one line naming the kind
// it looks like ("JSON", "a bzip2-compressed file") and the formats read.
[[noreturn]] void RefuseFormat(const char *kind);

// Names a compressed or binary file that no format reads from its first
// bytes, or returns nullptr. gzip is not among them: it is read.
const char *BinaryKind(std::string_view text);

// Whether text starts as a gzip stream does.
bool IsGzip(std::string_view text);

// A gzip file inflated as it is read: Feed appends the text of each piece
// of the file (any number of members one after the other) to text, calling
// check(from) after each 64 KiB at most that it appends from text[from]
// on, and Finish says the file has ended. Throws Error when it is damaged or
// cut short, and when the text would take more than limit bytes.
class GzipStream {
 public:
  explicit GzipStream(int64_t limit);
  ~GzipStream();
  GzipStream(const GzipStream &) = delete;
  GzipStream &operator=(const GzipStream &) = delete;
  void Feed(std::string_view compressed, std::string &text,
            const std::function<void(size_t)> &check);
  void Finish() const;

 private:
  int64_t limit_;
  std::unique_ptr<z_stream_s> stream_;
  bool member_done_ = false;
};

// Removes a UTF-8 byte-order mark from the start of text; true if there
// was one.
bool StripByteOrderMark(std::string &text);

// A weight read as how many times its edge counts: a whole number from 0
// to 2147483647, written as digits ("3") or as a decimal that is whole
// ("3.0", "3e0"). False otherwise.
bool ParseMultiplicity(std::string_view text, int64_t *count);

// Vertices numbered by first appearance, their names kept in graph.names:
// number(name, line) is the name's vertex, a new one if it is new. Name is
// std::string, or std::string_view where the names view text that lives
// as long as the numbering. Throws Error (naming the line) past
// INT32_MAX vertices.
template <typename Name>
class VertexNumbering {
 public:
  explicit VertexNumbering(InputGraph &graph) : graph_(graph) {}
  int32_t operator()(Name name, long line) {
    const auto found = number_.find(name);
    if (found != number_.end()) return found->second;
    if (graph_.names.size() >= static_cast<size_t>(INT32_MAX))
      throw Error("more vertices than a signed 32-bit number counts", line);
    const int32_t v = static_cast<int32_t>(graph_.names.size());
    graph_.names.emplace_back(name);
    number_.emplace(name, v);
    return v;
  }

 private:
  InputGraph &graph_;
  std::unordered_map<Name, int32_t> number_;
};

// The readers of CSV (separator ',' or '\t'), GraphML, GML and Pajek,
// for the whole text of a file.
InputGraph ReadCsv(const std::string &text, char separator,
                   const ReadOptions &options);
InputGraph ReadGraphml(const std::string &text, const ReadOptions &options);
InputGraph ReadGml(const std::string &text, const ReadOptions &options);
InputGraph ReadPajek(const std::string &text, const ReadOptions &options);

// The Quorvel format, by Quorvel's own reader (quorvel_format.cpp), from a
// regular file at reader_path that can be read twice; shown is the path
// messages name. A file whose reading loses text is refused with the
// reader's first warning unless lenient, which prints the warnings as
// Quorvel does.
InputGraph ReadQuorvelFile(const char *reader_path, const char *shown,
                           bool lenient);

}  // namespace quorvel

#endif  // QUORVEL_GRAPHFILES_FORMATS_H
