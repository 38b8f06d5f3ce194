// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel's graph file, messages and report lines, and the memory probe: the
// part of the program that Quorvel, Quorvel-dp and Quorvel-draw share. It
// uses no GLPK; quorvel.h adds the model and the solve, which do.
#ifndef QUORVEL_IO_H
#define QUORVEL_IO_H

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One edge of the graph, counted from its from-vertex to its to-vertex.
// Vertices are numbered from 0; the weight is read and echoed, never used.
struct Edge {
  int32_t from = 0;
  int32_t to = 0;
  int32_t weight = 0;
};

// The graph, process-wide: set by the reader, read by the model and report.
extern int32_t num_of_vertices;   // n, from header line 1
extern int32_t num_of_edges;      // m, from header line 2
extern std::vector<Edge> input_arr;  // the m edges in file order

// The name every message of the program starts with: "Quorvel", or the
// companion program's own name.
extern const char *program_name;

// The graph file cannot be opened; main prints "Cannot open input file!".
// The reader has already said why on standard error.
struct CannotOpenError : std::runtime_error {
  CannotOpenError() : std::runtime_error("Cannot open input file!") {}
};

// Anything else that stops a run: bad input, a model beyond GLPK's limits,
// a solver failure. main prints it with PrintMessage.
struct QuorvelError : std::runtime_error {
  explicit QuorvelError(const std::string &message, long line_number = 0)
      : std::runtime_error(message), line(line_number) {}
  long line;  // the graph file's line the message is about, or 0
};

// ---- graph file reader (reader.cpp)

// Reads the two header lines of the file at path into *n and *m: counts of
// 0 or more, and no edges without vertices. Whether a model can be built for
// them is ComputeModelSize's to say. Throws CannotOpenError or QuorvelError.
// Both passes refuse anything but a regular file (a pipe would be empty the
// second time) and tell a read error from the end of the file.
void InitializeGraph(const char *path, int32_t *n, int32_t *m);

// The value text of a header line: everything after its first '=', or ""
// when it has none.
std::string getInputParameter(std::string_view line);

// Reads the edge lines of the file at path into edges, which it resizes to
// m records; records without a line stay (0, 0, 0). The header must still
// give n and m (the file may have changed since the header pass). Endpoints
// must lie in 0..n-1; m records that would not fit in AvailableMemory are
// refused before they are allocated. Warnings go to stderr: one for each
// kind of text the format's rules read as something else than it says
// (with its first line and the number of lines), one when lines follow the
// m-th edge line (read no further than the first of them) and one when
// edge lines are missing. Given warnings, it keeps them there instead, in
// the same order, for the caller to print or refuse.
struct ReaderWarning {
  long line;         // the line it names, or 0
  std::string text;  // without the "warning: " it is printed with
};
void InitializeInputArray(const char *path, std::vector<Edge> &edges,
                          int32_t m, int32_t n,
                          std::vector<ReaderWarning> *warnings = nullptr);

// The file format's number conversion: leading white space, an optional
// sign, decimal digits up to the first other character; no digits give 0.
// Returns nullopt when the number does not fit in a signed 32-bit integer.
std::optional<int32_t> ConvertToInteger(std::string_view text);

// ---- messages and the report's lines (report.cpp)

// One line on standard error, "PROGRAM: PATH[:LINE]: TEXT" (no ":LINE" when
// line is 0, no "PATH: " when path is null). A path holding control
// characters is quoted as Quote does. Standard output is flushed first, so
// that both stay in order when they go to one file. Allocates nothing for a
// plain path, so it works when memory has run out.
void PrintMessage(const char *path, long line, std::string_view text);

// Gives back the little memory held from the start for reporting a failure
// (operator new does so when it fails): call it before throwing when a C
// call fails with ENOMEM, so that the exception and its message can be made.
void ReleaseFailureReserve();

// Called first in main: a write past the file size limit (ulimit -f) then
// fails with "File too large" for CloseOutput to report, instead of the
// signal ending the program without a word.
void IgnoreFileSizeSignal();

// Flushes and closes standard output and tells whether everything printed
// reached it. Returns status, or 1 after a message naming the cause when
// some output was lost (a full disk, a closed descriptor, a size limit).
// path is the message's path, or null when there is none.
int CloseOutput(const char *path, int status);

// Called from a catch block: says what stopped the run on the graph file at
// path, "Cannot open input file!" on standard output or one message.
void ReportFailure(const char *path);

// Outside text in a message: in single quotes, control characters and
// non-ASCII bytes shown as '?', cut with "..." after limit characters.
std::string Quote(std::string_view text, size_t limit = 40);

// "1 edge", "2 edges": count and the noun in the number it takes.
std::string Count(int64_t count, const char *singular, const char *plural);

// An amount of memory for a message, in MiB below 10 GiB and in GiB above,
// rounded up (a need) or down (a limit) so that a need above a limit always
// reads larger.
std::string MemoryAmount(int64_t bytes, bool round_up);

// printf into a string.
std::string Format(const char *format, ...)
    __attribute__((format(printf, 1, 2)));

// The lines of the output, each with its line end. Quorvel and Quorvel-dp
// print them; Quorvel-draw reads them back by comparing with these.
std::string CountsLine(int32_t n, int32_t m);  // "n m", opens the graph echo
std::string EdgeLine(const Edge &edge);        // "from to weight "
std::string WidthLine(int64_t width);          // "Z = W ;", after an empty line
std::string PlacementLine(int32_t v, int32_t p, double value);
std::string CrossingLine(const Edge &edge, int32_t g, double value);

// The report, as both solvers print it after their own lines: an empty
// line, the width line, then one placement line for each placement and one
// crossing line for each crossing, in the order the sources give them. A
// source fills in the next line's record and returns true, or returns
// false after the last: no list of crossings is held in memory (a large
// arrangement may have billions).
struct ReportPlacement {
  int32_t vertex, position;
  double value;  // the solution's value of the placement, 1 for a certain one
};
struct ReportCrossing {
  Edge edge;
  int32_t gap;
  double value;
};
void PrintReport(int64_t width,
                 const std::function<bool(ReportPlacement *)> &next_placement,
                 const std::function<bool(ReportCrossing *)> &next_crossing);

// Prints "argc = N" and one "arg I: TEXT" line per argument, TEXT quoted as
// Quote does when the argument holds a control character.
void EchoArguments(int argc, char **argv);

// Prints the counts line and one edge line per edge of the process-wide graph.
void EchoGraph();

// ---- memory probe (memory.cpp)

// The bytes of memory this process may really use: the least of physical
// memory, the address-space limit and the cgroup's memory limit.
int64_t AvailableMemory();

// The memory limit of the process's cgroups, or INT64_MAX when there is
// none: the least of the cgroup v2 memory.max and the v1 memory cgroup's
// memory.limit_in_bytes, each from the process's own cgroup up to the root
// of its hierarchy. cgroup_file is laid out like /proc/self/cgroup, root
// like /sys/fs/cgroup (v2 there or in unified/, v1 in memory/), so that a
// test can point it at a fixture.
int64_t CgroupMemoryLimit(const std::string &cgroup_file,
                          const std::string &root);

#endif  // QUORVEL_IO_H
