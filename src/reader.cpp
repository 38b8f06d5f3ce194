// The graph file reader.
//
// Line 1 is "TEXT=n", line 2 is "TEXT=m"; the text before the first '=' is
// free. Every later line is one edge: numbers separated by single blanks,
// from-vertex, to-vertex and an optional weight (1 when absent).
#include <cctype>
#include <cstdio>
#include <fstream>

#include "quorvel.h"

int32_t num_of_vertices = 0;
int32_t num_of_edges = 0;
std::vector<Edge> input_arr;

std::optional<int32_t> ConvertToInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  // Accumulate the magnitude; stop counting once it is out of range but keep
  // going so that every digit is consumed.
  const int64_t limit = negative ? -int64_t{INT32_MIN} : int64_t{INT32_MAX};
  int64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
       ++i) {
    if (!overflow) value = value * 10 + (text[i] - '0');
    if (value > limit) overflow = true;
  }
  if (overflow) return std::nullopt;
  return static_cast<int32_t>(negative ? -value : value);
}

std::string getInputParameter(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return "";
  return std::string(line.substr(equals + 1));
}

namespace {

// A quoted excerpt of outside text for a message: at most 40 characters,
// with control characters and non-ASCII bytes shown as '?'.
std::string Quote(std::string_view text) {
  std::string out = "'";
  for (size_t i = 0; i < text.size() && i < 40; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  }
  if (text.size() > 40) out += "...";
  return out + "'";
}

// Converts one number of the file, or throws naming the line.
int32_t ReadNumber(std::string_view text, const char *what, long line) {
  const std::optional<int32_t> value = ConvertToInteger(text);
  if (!value)
    throw QuorvelError(std::string(what) + " " + Quote(text) +
                           " is outside the signed 32-bit range",
                       line);
  return *value;
}

// Reads one header line's count, or throws when the line is missing.
int32_t ReadCount(std::ifstream &file, const char *what, long line) {
  std::string text;
  if (!std::getline(file, text))
    throw QuorvelError(std::string("missing the ") + what + " line", line);
  const int32_t count = ReadNumber(getInputParameter(text), what, line);
  if (count < 0)
    throw QuorvelError(std::string(what) + " " + std::to_string(count) +
                           " is negative",
                       line);
  return count;
}

bool IsBlankLine(const std::string &line) {
  for (const char c : line)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

// The blank-separated tokens of an edge line, up to the first three.
// Two blanks in a row, or a blank at either end, make an empty token.
std::vector<std::string_view> SplitEdgeLine(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t start = 0;
  while (tokens.size() < 3) {
    const size_t blank = line.find(' ', start);
    tokens.push_back(line.substr(start, blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return tokens;
}

// The model has columns for vertices 0..n-1 only.
void CheckEndpoint(const char *what, int32_t vertex, int32_t n, long line) {
  if (vertex < 0 || vertex >= n)
    throw QuorvelError(std::string(what) + " " + std::to_string(vertex) +
                           " is outside 0.." + std::to_string(n - 1),
                       line);
}

}  // namespace

void InitializeGraph(const char *path, int32_t *n, int32_t *m) {
  std::ifstream file(path);
  if (!file) throw CannotOpenError();
  *n = ReadCount(file, "vertex count", 1);
  *m = ReadCount(file, "edge count", 2);
  if (*n == 0 && *m > 0)
    throw QuorvelError(std::to_string(*m) + " edges but no vertices", 2);
}

void InitializeInputArray(const char *path, std::vector<Edge> &edges,
                          int32_t m, int32_t n) {
  const int64_t bytes = int64_t{m} * static_cast<int64_t>(sizeof(Edge));
  if (bytes > AvailableMemory())
    throw QuorvelError("the edge list of " + std::to_string(m) +
                       " edges needs more memory than this process may use",
                       2);
  edges.assign(m, Edge{});
  std::ifstream file(path);
  if (!file) throw CannotOpenError();
  std::string line;
  for (int header = 0; header < 2; ++header) std::getline(file, line);

  long line_number = 2;
  size_t count = 0;
  long ignored = 0, first_ignored = 0;
  while (std::getline(file, line)) {
    ++line_number;
    if (count == edges.size()) {
      // Lines past the last edge: blank ones are common at the end of a
      // file and are dropped silently; the others are counted and reported.
      if (!IsBlankLine(line) && ignored++ == 0) first_ignored = line_number;
      continue;
    }
    const std::vector<std::string_view> tokens = SplitEdgeLine(line);
    int32_t numbers[3] = {0, 0, 0};
    for (size_t i = 0; i < tokens.size(); ++i)
      numbers[i] = ReadNumber(tokens[i], "number", line_number);
    Edge &edge = edges[count++];
    edge.from = numbers[0];
    edge.to = numbers[1];
    edge.weight = tokens.size() >= 3 ? numbers[2] : 1;
    CheckEndpoint("from-vertex", edge.from, n, line_number);
    CheckEndpoint("to-vertex", edge.to, n, line_number);
  }

  if (ignored > 0)
    PrintMessage(path, first_ignored,
                 "warning: " + std::to_string(ignored) + " line" +
                     (ignored == 1 ? "" : "s") + " after the last of the " +
                     std::to_string(m) + " edges ignored");
  if (count < edges.size())
    PrintMessage(path, 0,
                 "warning: the header gives " + std::to_string(m) +
                     " edges but only " + std::to_string(count) + " edge line" +
                     (count == 1 ? " follows" : "s follow") +
                     "; the rest read as 0 0 0");
}
