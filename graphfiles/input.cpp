// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the graph, telling its format and reading it in the Quorvel
// format; the edge list and DOT have files of their own.
#include "quorvel/graph_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "formats.h"
#include "quorvel_shared.h"

namespace quorvel {

const char *FormatName(InputFormat format) {
  switch (format) {
    case InputFormat::kQuorvel: return "quorvel";
    case InputFormat::kEdges: return "edges";
    case InputFormat::kDot: return "dot";
    case InputFormat::kCsv: return "csv";
    case InputFormat::kTsv: return "tsv";
    case InputFormat::kGraphml: return "graphml";
    case InputFormat::kGml: return "gml";
    case InputFormat::kPajek: return "pajek";
    case InputFormat::kDetect: break;
  }
  return "detect";
}

int64_t InputGraph::EdgeCount() const {
  int64_t count = 0;
  for (const Edge &e : edges) count += e.weight;
  return count;
}

std::string EdgesPhrase(const InputGraph &graph) {
  const int64_t count = graph.FileEdgeCount();
  std::string phrase = Count(count, "edge", "edges");
  if (graph.undirected_edges == 0) return phrase;
  // a loop of an undirected graph is read once, and counts as undirected
  if (graph.undirected_edges == count) return phrase + ", undirected";
  return phrase + ", " + std::to_string(graph.undirected_edges) + " of them undirected";
}

namespace {

// An open input: standard input, or a file that can be read to its end (a
// regular file or a pipe). Closed when done, but for standard input.
struct OpenInput {
  int fd = -1;
  bool regular = false;
  bool owned = false;
  ~OpenInput() {
    if (owned) close(fd);
  }
};

// What a path that cannot be read as a stream of text is.
const char *DeviceKind(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Opens path without waiting (a FIFO without a writer would block the open
// itself, and then reads as empty). Devices would not end: refused.
void Open(const std::string &path, OpenInput &source) {
  if (path == "-") {
    source.fd = STDIN_FILENO;
  } else {
    source.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (source.fd < 0) {
      const int error = errno;
      if (error == ENOMEM) throw Error("out of memory opening the file");
      PrintMessage(path.c_str(), 0,
                   std::string("cannot open: ") + std::strerror(error));
      throw CannotOpenError();
    }
    source.owned = true;
  }
  struct stat status;
  if (fstat(source.fd, &status) != 0)
    throw Error(std::string("cannot examine: ") + std::strerror(errno));
  if (S_ISDIR(status.st_mode))
    throw Error("is a directory, not a graph file");
  source.regular = S_ISREG(status.st_mode);
  if (!source.regular && !S_ISFIFO(status.st_mode) && path != "-")
    throw Error(std::string("is ") + DeviceKind(status.st_mode) +
                ", not a graph file");
  if (source.owned) {
    const int flags = fcntl(source.fd, F_GETFL);
    if (flags != -1) fcntl(source.fd, F_SETFL, flags & ~O_NONBLOCK);
  }
}

// Appends up to one chunk of the source to text; false at its end.
bool ReadChunk(const OpenInput &source, std::string &text) {
  const size_t chunk = size_t{1} << 16, old = text.size();
  text.resize(old + chunk);
  ssize_t got;
  do {
    got = read(source.fd, text.data() + old, chunk);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int error = errno;
    text.resize(old);
    throw Error(std::string("cannot read: ") + std::strerror(error));
  }
  text.resize(old + static_cast<size_t>(got));
  return got > 0;
}

// The beginning looked at: enough for any comment before DOT's keyword or
// any two header lines a user writes, and the detection stays linear in it.
constexpr size_t kDetectBytes = size_t{1} << 16;

InputFormat Detect(const std::string &text, bool complete) {
  return DetectFormat(std::string_view(text).substr(0, kDetectBytes),
                      complete || text.size() >= kDetectBytes);
}

// The Quorvel format from text read already (standard input, a pipe): the
// shared reader wants a regular file it can read twice, so the text goes
// to a temporary file without a name first.
InputGraph ReadQuorvelText(const std::string &text, const char *shown,
                           bool lenient) {
  std::unique_ptr<FILE, int (*)(FILE *)> spool(std::tmpfile(), std::fclose);
  if (!spool)
    throw Error(std::string("cannot make a temporary file for standard "
                            "input: ") + std::strerror(errno));
  if (std::fwrite(text.data(), 1, text.size(), spool.get()) != text.size() ||
      std::fflush(spool.get()) != 0)
    throw Error(std::string("cannot write a temporary file: ") +
                std::strerror(errno));
  const std::string path = "/proc/self/fd/" + std::to_string(fileno(spool.get()));
  return ReadQuorvelFile(path.c_str(), shown, lenient);
}

}  // namespace

InputGraph ReadInput(const std::string &path, const ReadOptions &options) {
  OpenInput source;
  Open(path, source);
  const bool lenient = options.lenient;
  InputFormat format = options.format;
  if (format == InputFormat::kDetect) format = FormatFromName(path);
  // The first bytes tell a compressed file, whatever its name says.
  std::string text;
  bool complete = false;
  while (!complete && text.size() < 16) complete = !ReadChunk(source, text);
  const bool gzip = IsGzip(text);
  if (const char *kind = BinaryKind(text)) RefuseFormat(kind);
  // A regular file's first lines tell; the shared reader then reads a
  // Quorvel file itself, however large.
  while (!gzip && format == InputFormat::kDetect && source.regular && !complete) {
    format = Detect(text, complete);
    if (format == InputFormat::kDetect) complete = !ReadChunk(source, text);
  }
  if (!gzip && format == InputFormat::kDetect && source.regular) format = Detect(text, true);
  if (!gzip && format == InputFormat::kQuorvel && source.regular && path != "-")
    return ReadQuorvelFile(path.c_str(), path.c_str(), lenient);
  // Every format refuses a NUL byte (but Quorvel's, read leniently):
  // refused at once, so that an endless stream of them ends too; and no
  // text is held past half the memory the process may use. A gzip file is
  // inflated as it is read, and its text checked so, piece by piece.
  const int64_t limit = AvailableMemory() / 2;
  const auto check = [&](size_t from) {
    const size_t nul = lenient ? std::string::npos : text.find('\0', from);
    if (nul != std::string::npos)
      throw Error("a NUL byte: this is not a text file",
                         1 + std::count(text.begin(), text.begin() + nul, '\n'));
    if (static_cast<int64_t>(text.size()) > limit)
      throw Error("the file's text takes more than the " + MemoryAmount(limit, false) +
                         " of memory this process may use");
  };
  if (gzip) {
    GzipStream inflater(limit);
    std::string compressed;
    compressed.swap(text);
    while (true) {
      inflater.Feed(compressed, text, check);
      if (complete) break;
      compressed.clear();
      complete = !ReadChunk(source, compressed);
    }
    inflater.Finish();
  } else {
    check(0);
    while (!complete) {
      const size_t old = text.size();
      complete = !ReadChunk(source, text);
      check(old);
    }
  }
  StripByteOrderMark(text);
  if (format == InputFormat::kDetect) format = Detect(text, true);
  if (text.empty())
    throw Error(path == "-" ? "standard input is empty: no graph"
                                   : "the file is empty: no graph");
  if (options.undirected && format != InputFormat::kEdges && format != InputFormat::kCsv &&
      format != InputFormat::kTsv)
    throw Error(std::string("--undirected is for edge lists and CSV files; a ") +
                       FormatName(format) + " file says itself which edges are directed");
  switch (format) {
    case InputFormat::kQuorvel: return ReadQuorvelText(text, path.c_str(), lenient);
    case InputFormat::kDot: return ReadDot(text, options);
    case InputFormat::kCsv: return ReadCsv(text, ',', options);
    case InputFormat::kTsv: return ReadCsv(text, '\t', options);
    case InputFormat::kGraphml: return ReadGraphml(text, options);
    case InputFormat::kGml: return ReadGml(text, options);
    case InputFormat::kPajek: return ReadPajek(text, options);
    default: return ReadEdgeList(text, options);
  }
}

}  // namespace quorvel
