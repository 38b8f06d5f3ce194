// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel's graph file and the names Halvestrin.o holds for it: the graph,
// its reader and the errors a run stops on, as the program has always named
// them, in the global namespace. Quorvel includes it, and so does the graph
// files' reader of Quorvel's format, through which the companions read it;
// no installed header does. What the programs share beyond this is in
// namespace quorvel (shared/quorvel_shared.h); quorvel.h adds the model and
// the solve, which use GLPK.
#ifndef QUORVEL_IO_H
#define QUORVEL_IO_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel_shared.h"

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

// The graph file cannot be opened; main prints "Cannot open input file!".
// The reader has already said why on standard error.
// The companions see it as quorvel::CannotOpenError.
struct CannotOpenError : quorvel::CannotOpenError {};

// Anything else that stops a run: bad input, a model beyond GLPK's limits,
// a solver failure. main prints it with PrintMessage. The companions see
// it as quorvel::Error, whose line is the graph file's line the message is
// about, or 0.
struct QuorvelError : quorvel::Error {
  explicit QuorvelError(const std::string &message, long line_number = 0)
      : quorvel::Error(message, line_number) {}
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
namespace quorvel {
struct ReaderWarning {
  long line;         // the line it names, or 0
  std::string text;  // without the "warning: " it is printed with
};
}  // namespace quorvel
void InitializeInputArray(const char *path, std::vector<Edge> &edges,
                          int32_t m, int32_t n,
                          std::vector<quorvel::ReaderWarning> *warnings = nullptr);

// The file format's number conversion: leading white space, an optional
// sign, decimal digits up to the first other character; no digits give 0.
// Returns nullopt when the number does not fit in a signed 32-bit integer.
std::optional<int32_t> ConvertToInteger(std::string_view text);

// Prints the counts line and one edge line per edge of the process-wide
// graph (reader.cpp).
void EchoGraph();

#endif  // QUORVEL_IO_H
