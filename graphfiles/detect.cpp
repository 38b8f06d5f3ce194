// SPDX-License-Identifier: GPL-3.0-or-later
// Telling a graph file's format from its name and its first lines, and
// naming the formats that are not read when a file is in one of them.
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "formats.h"
#include "quorvel_shared.h"

namespace quorvel {

const char kFormatsRead[] =
    "quorvel, edges, csv, tsv, dot, graphml, gml and pajek, each also gzip-compressed";

namespace {

bool EndsWith(const std::string &text, const char *suffix) {
  const size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i])
      return false;
  return true;
}

bool StartsWith(std::string_view text, const char *prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsIdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 128;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}


// The first line (without its end) that is neither blank nor, where
// comment is given, a comment; npos-sized when there is none yet.
std::string_view FirstLine(std::string_view text, char comment, bool *found) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
    size_t first = 0;
    while (first < line.size() && IsSpace(line[first])) ++first;
    if (first < line.size() && !(comment && line[first] == comment)) {
      *found = end < text.size();
      return line;
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  *found = false;
  return {};
}

// A first line of CSV: a comma, and no blank outside quotes but beside a
// comma ("a,b", "a, b", "\"x y\",z"; not "a b,c").
bool LooksLikeCsv(std::string_view line) {
  std::string bare;  // the line with quoted text and blanks beside commas left out
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      bare += c;
    }
  }
  if (bare.find(',') == std::string::npos) return false;
  for (size_t i = 0; i < bare.size(); ++i) {
    if (!IsBlank(bare[i])) continue;
    size_t a = i, b = i;
    while (a > 0 && IsBlank(bare[a - 1])) --a;
    while (b < bare.size() && IsBlank(bare[b])) ++b;
    const bool beside_comma = (a > 0 && bare[a - 1] == ',') || (b < bare.size() && bare[b] == ',');
    if (!beside_comma) return false;
    i = b - 1;
  }
  return true;
}

// Whether text holds GML's "graph [" (blanks and line ends between).
bool HasGmlGraph(std::string_view text) {
  for (size_t at = text.find("graph"); at != std::string_view::npos;
       at = text.find("graph", at + 1)) {
    size_t k = at + 5;
    while (k < text.size() && IsSpace(text[k])) ++k;
    if (k < text.size() && text[k] == '[') return true;
  }
  return false;
}

}  // namespace


void RefuseFormat(const char *kind) {
  throw Error(std::string("this looks like ") + kind +
              ", which is not a graph format Quorvel-dp reads; it reads " +
              kFormatsRead + " (--format)");
}

InputFormat FormatFromName(const std::string &path) {
  std::string name = path;
  if (EndsWith(name, ".gz")) name.resize(name.size() - 3);
  if (EndsWith(name, ".dot") || EndsWith(name, ".gv")) return InputFormat::kDot;
  if (EndsWith(name, ".csv")) return InputFormat::kCsv;
  if (EndsWith(name, ".tsv")) return InputFormat::kTsv;
  if (EndsWith(name, ".graphml")) return InputFormat::kGraphml;
  if (EndsWith(name, ".gml")) return InputFormat::kGml;
  if (EndsWith(name, ".net") || EndsWith(name, ".paj") || EndsWith(name, ".pajek"))
    return InputFormat::kPajek;
  return InputFormat::kDetect;
}

const char *BinaryKind(std::string_view text) {
  if (StartsWith(text, "BZh")) return "a bzip2-compressed file";
  if (StartsWith(text, "\xFD" "7zXZ")) return "an xz-compressed file";
  if (StartsWith(text, "\x28\xB5\x2F\xFD")) return "a zstd-compressed file";
  if (StartsWith(text, "PK\x03\x04")) return "a zip archive";
  if (StartsWith(text, "7z\xBC\xAF\x27\x1C")) return "a 7-Zip archive";
  if (StartsWith(text, "%PDF")) return "a PDF document";
  if (StartsWith(text, "\x89PNG")) return "a PNG image";
  if (StartsWith(text, "\x7F" "ELF")) return "a program (ELF)";
  if (StartsWith(text, "SQLite format 3")) return "an SQLite database";
  return nullptr;
}

namespace {

// The steps of DetectFormat, in its order: each gives the format it tells,
// kDetect when it needs more text to tell, or nothing when the text is of
// none of its formats.

// XML (GraphML, or another kind named by its root element) and JSON, from
// the first character that is not a space.
std::optional<InputFormat> DetectMarkup(std::string_view rest, bool complete) {
  if (rest[0] == '<') {
    if (rest.find("<graphml") != std::string_view::npos) return InputFormat::kGraphml;
    if (!complete) return InputFormat::kDetect;
    if (rest.find("<gexf") != std::string_view::npos) RefuseFormat("GEXF (Gephi's XML)");
    if (Lower(rest.substr(0, 200)).find("<html") != std::string::npos ||
        Lower(rest.substr(0, 200)).find("<!doctype html") != std::string::npos)
      RefuseFormat("HTML");
    if (rest.find("<svg") != std::string_view::npos) RefuseFormat("an SVG picture");
    RefuseFormat("XML that is not GraphML");
  }
  // JSON: an object, or an array of objects, strings or arrays
  if (rest[0] == '{' || rest[0] == '[') {
    size_t j = 1;
    while (j < rest.size() && IsSpace(rest[j])) ++j;
    if (j == rest.size() && !complete) return InputFormat::kDetect;
    const char next = j < rest.size() ? rest[j] : '\0';
    if ((rest[0] == '{' && (next == '"' || next == '}')) ||
        (rest[0] == '[' && (next == '{' || next == '[' || next == '"' || next == ']')))
      RefuseFormat("JSON");
  }
  return std::nullopt;
}

// The first word after comments: DOT's keywords, GML's graph [ or keys.
std::optional<InputFormat> DetectByFirstWord(std::string_view text, bool complete) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsSpace(c)) {
      ++i;
    } else if (c == '#' && (i == 0 || text[i - 1] == '\n')) {
      const size_t end = text.find('\n', i);  // a preprocessor or GML comment line
      if (end == std::string::npos) break;
      i = end + 1;
    } else if (text.compare(i, 2, "//") == 0) {
      const size_t end = text.find('\n', i);
      if (end == std::string::npos) break;
      i = end + 1;
    } else if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) break;
      i = end + 2;
    } else {
      size_t end = i;
      while (end < text.size() && IsIdentifierChar(text[end])) ++end;
      if (end == text.size() && !complete) return InputFormat::kDetect;
      const std::string word = Lower(text.substr(i, end - i));
      size_t after = end;
      while (after < text.size() && IsSpace(text[after])) ++after;
      if (after == text.size() && !complete) return InputFormat::kDetect;
      const char next = after < text.size() ? text[after] : ' ';
      if (word == "graph" && next == '[') return InputFormat::kGml;
      if ((word == "creator" || word == "version") && end < text.size() &&
          IsBlank(text[end]) && HasGmlGraph(text.substr(end)))
        return InputFormat::kGml;
      const bool keyword = word == "digraph" || word == "graph" || word == "strict";
      const char follows = end < text.size() ? text[end] : ' ';
      if (keyword && (IsSpace(follows) || follows == '{' || follows == '/' || follows == '#' ||
                      follows == '"'))
        return InputFormat::kDot;
      break;
    }
  }
  if (i == text.size() && !complete) return InputFormat::kDetect;
  return std::nullopt;
}

// Pajek: the first line that is not a comment ('%') starts a section.
std::optional<InputFormat> DetectPajek(std::string_view text, bool complete) {
  bool found = false;
  const std::string_view line = FirstLine(text, '%', &found);
  if (!found && !complete) return InputFormat::kDetect;
  if (!line.empty()) {
    size_t first = 0;
    while (first < line.size() && IsSpace(line[first])) ++first;
    const std::string head = Lower(line.substr(first, 10));
    if (StartsWith(head, "*vertices") || StartsWith(head, "*network") ||
        StartsWith(head, "*arcs") || StartsWith(head, "*edges"))
      return InputFormat::kPajek;
  }
  return std::nullopt;
}

// The Quorvel format: a header with '=' on either of the first two lines,
// a comment line ('#') not counted as one.
std::optional<InputFormat> DetectQuorvelHeader(std::string_view text, bool complete) {
  const size_t first_end = text.find('\n');
  const size_t second_end =
      first_end == std::string::npos ? first_end : text.find('\n', first_end + 1);
  if (second_end == std::string::npos && !complete) return InputFormat::kDetect;
  const std::string_view first_line = text.substr(0, first_end);
  const std::string_view second_line =
      first_end == std::string::npos
          ? std::string_view()
          : text.substr(first_end + 1, second_end == std::string::npos
                                           ? std::string::npos
                                           : second_end - first_end - 1);
  for (const std::string_view header : {first_line, second_line}) {
    size_t k = 0;
    while (k < header.size() && IsSpace(header[k])) ++k;
    if (k < header.size() && header[k] == '#') continue;
    if (header.find('=') != std::string_view::npos) return InputFormat::kQuorvel;
  }
  return std::nullopt;
}

}  // namespace

InputFormat DetectFormat(std::string_view text, bool complete) {
  if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  if (const char *kind = BinaryKind(text)) RefuseFormat(kind);
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i == text.size()) return complete ? InputFormat::kEdges : InputFormat::kDetect;
  if (const auto format = DetectMarkup(text.substr(i), complete)) return *format;
  if (const auto format = DetectByFirstWord(text, complete)) return *format;
  if (const auto format = DetectPajek(text, complete)) return *format;
  if (const auto format = DetectQuorvelHeader(text, complete)) return *format;

  // CSV: a first line of fields between commas
  bool found = false;
  const std::string_view line = FirstLine(text, '#', &found);
  if (!found && !complete) return InputFormat::kDetect;
  if (LooksLikeCsv(line)) return InputFormat::kCsv;
  return InputFormat::kEdges;
}

}  // namespace quorvel
