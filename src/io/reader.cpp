// SPDX-License-Identifier: GPL-3.0-or-later
// The graph file reader.
//
// Line 1 is "TEXT=n", line 2 is "TEXT=m"; the text before the first '=' is
// free. Every later line is one edge: numbers separated by single blanks,
// from-vertex, to-vertex and an optional weight (1 when absent).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "quorvel_io.h"

using quorvel::AvailableMemory;
using quorvel::Count;
using quorvel::PrintMessage;
using quorvel::Quote;
using quorvel::ReaderWarning;
using quorvel::ReleaseFailureReserve;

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

// ---- opening and reading the file

// What a file that is not a regular file is, for the message refusing it.
const char *FileKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a pipe or FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// An open graph file and the number of the line read last.
struct GraphFile {
  const char *path;
  FILE *stream = nullptr;
  long line = 0;
  explicit GraphFile(const char *file_path) : path(file_path) {}
  ~GraphFile() {
    if (stream) std::fclose(stream);
  }
  GraphFile(const GraphFile &) = delete;
  GraphFile &operator=(const GraphFile &) = delete;
};

// Opens the file for one pass. The file is read twice, so only a regular
// file will do: a pipe would be empty the second time, a FIFO would wait
// for a writer, a device would not end. It is opened without waiting (a
// FIFO without a writer would block the open itself) and checked before
// anything is read. A file that cannot be opened is said why on stderr.
void Open(GraphFile &file) {
  const int fd = open(file.path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOMEM) {
      ReleaseFailureReserve();
      throw QuorvelError("out of memory opening the file");
    }
    PrintMessage(file.path, 0,
                 std::string("cannot open: ") + std::strerror(error));
    throw CannotOpenError();
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    throw QuorvelError(std::string("cannot examine: ") + std::strerror(error));
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    if (S_ISDIR(status.st_mode))
      throw QuorvelError("is a directory, not a graph file");
    throw QuorvelError(std::string("is ") + FileKind(status.st_mode) +
                       ", not a regular file: the graph file is read twice");
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.stream = fdopen(fd, "r");
  if (!file.stream) {
    const int error = errno;
    close(fd);
    if (error == ENOMEM) {
      ReleaseFailureReserve();
      throw QuorvelError("out of memory opening the file");
    }
    throw QuorvelError(std::string("cannot open: ") + std::strerror(error));
  }
}

// Reads the next line, without its line end, into text. Returns false at
// the end of the file; a read error, or memory running out for a long
// line, is refused naming the line.
bool ReadLine(GraphFile &file, std::string &text) {
  text.clear();
  int c = 0;
  try {
    while ((c = getc_unlocked(file.stream)) != EOF && c != '\n')
      text += static_cast<char>(c);
  } catch (const std::bad_alloc &) {
    std::string().swap(text);
    throw QuorvelError("out of memory reading this line", file.line + 1);
  }
  if (c == EOF && std::ferror(file.stream))
    throw QuorvelError(std::string("cannot read: ") + std::strerror(errno),
                       file.line + 1);
  if (c == EOF && text.empty()) return false;
  ++file.line;
  return true;
}

// Reads no further than the first line after the last edge line that is
// not blank, and returns its number, or 0 when only blank lines follow:
// what follows the m-th edge line takes no memory, however long it is.
long FindSurplusLine(GraphFile &file) {
  long line = file.line + 1;
  int c;
  while ((c = getc_unlocked(file.stream)) != EOF) {
    if (c == '\n')
      ++line;
    else if (!std::isspace(c))
      return line;
  }
  if (std::ferror(file.stream))
    throw QuorvelError(std::string("cannot read: ") + std::strerror(errno), line);
  return 0;
}

// ---- what the format's rules read differently from what the text says

// The kinds of text that the number rules read as something else than it
// says. The values stay as the rules give them; each kind met is one warning.
enum Loss {
  kTextAfterDigits,  // "5,", "5\t7", "#": the number ends where digits end
  kEmptyNumber,      // "4  7", " 4 7", "4 7 ": an empty number reads 0
  kHeaderWithoutNumber,  // "n 4", "n=x": the count reads 0
  kFourthNumber,     // "4 7 9 11": numbers after the third are not read
  kNoToVertex,       // "4", an empty line: the to-vertex reads 0
  kLossKinds
};

const char *const kLossText[kLossKinds] = {
    "text after a number's digits, or in place of a number, is not read",
    ("an empty number (two blanks in a row, or a blank at the start or end "
     "of the line) reads 0"),
    "a header line without '=' or without digits reads 0",
    "numbers after the third of an edge line are not read",
    "an edge line with a single number reads its to-vertex as 0",
};

// Each kind's first line and number of lines.
struct Losses {
  long first[kLossKinds] = {};
  long lines[kLossKinds] = {};
  bool on_line[kLossKinds] = {};
};

void Note(Losses &losses, Loss kind, long line) {
  if (losses.first[kind] == 0) losses.first[kind] = line;
  if (!losses.on_line[kind]) ++losses.lines[kind];
  losses.on_line[kind] = true;
}

void EndLine(Losses &losses) {
  for (bool &on : losses.on_line) on = false;
}

// A warning on stderr, or kept for the caller when it asked for them.
void Warn(const char *path, long line, const std::string &text,
          std::vector<ReaderWarning> *warnings) {
  if (warnings)
    warnings->push_back({line, text});
  else
    PrintMessage(path, line, "warning: " + text);
}

// One warning for each kind met, in the order of their first lines.
void PrintLosses(const char *path, const Losses &losses,
                 std::vector<ReaderWarning> *warnings) {
  std::vector<int> kinds;
  for (int kind = 0; kind < kLossKinds; ++kind)
    if (losses.lines[kind] > 0) kinds.push_back(kind);
  std::stable_sort(kinds.begin(), kinds.end(), [&](int a, int b) {
    return losses.first[a] < losses.first[b];
  });
  for (const int kind : kinds)
    Warn(path, losses.first[kind],
         kLossText[kind] +
             (losses.lines[kind] == 1
                  ? std::string(", on this line")
                  : ", on " + Count(losses.lines[kind], "line", "lines") +
                        ", this the first"),
         warnings);
}

// Where the format's conversion of text stops reading: after leading white
// space, a sign and the digits. Sets *digits when there were any.
size_t NumberEnd(std::string_view text, bool *digits) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t start = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
    ++i;
  *digits = i > start;
  return i;
}

bool IsBlank(std::string_view text) {
  for (const char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

// The line without the CR of a CR LF line end, which loses nothing.
std::string_view WithoutCarriageReturn(std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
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

// What of a header line's count is not read, if anything.
std::optional<Loss> HeaderLoss(std::string_view text) {
  const std::string value = getInputParameter(WithoutCarriageReturn(text));
  bool digits = false;
  const size_t end = NumberEnd(value, &digits);
  if (text.find('=') == std::string_view::npos || !digits)
    return kHeaderWithoutNumber;
  if (end < value.size()) return kTextAfterDigits;
  return std::nullopt;
}

// Notes what of a header line's count is not read.
void NoteHeaderLine(std::string_view text, long line, Losses &losses) {
  if (const std::optional<Loss> loss = HeaderLoss(text))
    Note(losses, *loss, line);
  EndLine(losses);
}

// For a refusal that follows from a vertex count read by the format's rules
// from text that says something else: what line 1 is and what it read as,
// so that the message names the likelier cause. Empty when nothing was lost.
std::string VertexCountLoss(std::string_view line1, int32_t n) {
  const std::optional<Loss> loss = HeaderLoss(line1);
  if (!loss) return "";
  return "line 1, " + Quote(WithoutCarriageReturn(line1)) + ", reads as " +
         std::to_string(n) + ": " + kLossText[*loss];
}

// Reads one header line's count, or throws when the line is missing. The
// line's text is left in text.
int32_t ReadCount(GraphFile &file, const char *what, std::string &text) {
  if (!ReadLine(file, text))
    throw QuorvelError(std::string("missing the ") + what + " line",
                       file.line + 1);
  const int32_t count = ReadNumber(getInputParameter(text), what, file.line);
  if (count < 0)
    throw QuorvelError(std::string(what) + " " + std::to_string(count) +
                           " is negative",
                       file.line);
  return count;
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

// Notes what the numbers of one edge line lose, token by token as
// SplitEdgeLine cuts them.
void NoteEdgeLine(std::string_view line, long number, Losses &losses) {
  line = WithoutCarriageReturn(line);
  size_t tokens = 0, start = 0;
  bool empty_token = false;
  for (;;) {
    const size_t blank = line.find(' ', start);
    const std::string_view token = line.substr(start, blank - start);
    if (++tokens <= 3) {
      bool digits = false;
      const size_t end = NumberEnd(token, &digits);
      if (!digits && IsBlank(token))
        empty_token = true;
      else if (!digits || end < token.size())
        Note(losses, kTextAfterDigits, number);
    } else if (!token.empty()) {
      Note(losses, kFourthNumber, number);
    }
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  // An empty line or a lone number is one token: no blank made it empty.
  if (tokens == 1) Note(losses, kNoToVertex, number);
  if (empty_token && tokens > 1) Note(losses, kEmptyNumber, number);
  EndLine(losses);
}

// The model has columns for vertices 0..n-1 only. loss, when not empty,
// says how line 1 read as n.
void CheckEndpoint(const char *what, int32_t vertex, int32_t n, long line,
                   const std::string &loss) {
  if (vertex < 0 || vertex >= n)
    throw QuorvelError(std::string(what) + " " + std::to_string(vertex) +
                           " is outside 0.." + std::to_string(n - 1) +
                           (loss.empty() ? "" : " (" + loss + ")"),
                       line);
}

}  // namespace

void InitializeGraph(const char *path, int32_t *n, int32_t *m) {
  GraphFile file(path);
  Open(file);
  std::string line1, line2;
  *n = ReadCount(file, "vertex count", line1);
  *m = ReadCount(file, "edge count", line2);
  // A vertex count that only the format's rules read as 0 ("3" without '=',
  // "n=0x10") is named as the cause; its warning would come too late.
  if (*n == 0 && *m > 0) {
    const std::string loss = VertexCountLoss(line1, *n);
    if (!loss.empty())
      throw QuorvelError(Count(*m, "edge", "edges") + " but no vertices: " + loss,
                         1);
    throw QuorvelError(Count(*m, "edge", "edges") + " but no vertices", 2);
  }
}

void InitializeInputArray(const char *path, std::vector<Edge> &edges,
                          int32_t m, int32_t n,
                          std::vector<ReaderWarning> *warnings) {
  const int64_t bytes = int64_t{m} * static_cast<int64_t>(sizeof(Edge));
  if (bytes > AvailableMemory())
    throw QuorvelError("the edge list of " + Count(m, "edge", "edges") +
                           " needs more memory than this process may use",
                       2);
  edges.assign(m, Edge{});
  GraphFile file(path);
  Open(file);

  // The header pass's counts sized everything: the file must still give
  // them. Its losses are warned of here, with those of the edge lines.
  Losses losses;
  std::string line, vertex_count_loss;
  for (const int32_t expected : {n, m}) {
    const long number = file.line + 1;
    std::optional<int32_t> count;
    if (ReadLine(file, line))
      count = ConvertToInteger(getInputParameter(line));
    if (count != expected)
      throw QuorvelError("the file changed between its two reads: its header "
                         "no longer gives " +
                             (number == 1 ? Count(n, "vertex", "vertices")
                                          : Count(m, "edge", "edges")),
                         number);
    NoteHeaderLine(line, number, losses);
    if (number == 1) vertex_count_loss = VertexCountLoss(line, n);
  }

  size_t count = 0;
  while (count < edges.size() && ReadLine(file, line)) {
    const std::vector<std::string_view> tokens = SplitEdgeLine(line);
    NoteEdgeLine(line, file.line, losses);
    int32_t numbers[3] = {0, 0, 0};
    for (size_t i = 0; i < tokens.size(); ++i)
      numbers[i] = ReadNumber(tokens[i], "number", file.line);
    Edge &edge = edges[count++];
    edge.from = numbers[0];
    edge.to = numbers[1];
    edge.weight = tokens.size() >= 3 ? numbers[2] : 1;
    CheckEndpoint("from-vertex", edge.from, n, file.line, vertex_count_loss);
    CheckEndpoint("to-vertex", edge.to, n, file.line, vertex_count_loss);
  }
  // Blank lines are common at the end of a file and are dropped silently.
  const long surplus = count == edges.size() ? FindSurplusLine(file) : 0;

  PrintLosses(path, losses, warnings);
  if (surplus > 0)
    Warn(path, surplus,
         "this line and any after it are not read: the header gives " +
             Count(m, "edge", "edges"),
         warnings);
  if (count < edges.size())
    Warn(path, 0,
         "the header gives " + Count(m, "edge", "edges") + " but only " +
             std::to_string(count) + " edge line" +
             (count == 1 ? " follows" : "s follow") + "; the rest read as 0 0 0",
         warnings);
}

void EchoGraph() {
  std::fputs(quorvel::CountsLine(num_of_vertices, num_of_edges).c_str(), stdout);
  for (const Edge &edge : input_arr)
    std::fputs(quorvel::EdgeLine({edge.from, edge.to, edge.weight}).c_str(), stdout);
}
