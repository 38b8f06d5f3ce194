// SPDX-License-Identifier: GPL-3.0-or-later
// What Quorvel, Quorvel-dp, Quorvel-draw, the graph files and the picture
// share: the messages and the formatting helpers (report.cpp), the lines of
// the echo and the report, and the memory probe (memory.cpp). Internal: no
// installed header includes it. It uses no GLPK.
#ifndef QUORVEL_SHARED_H
#define QUORVEL_SHARED_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "quorvel/edge.h"
#include "quorvel/error.h"

namespace quorvel {

// The name every message of the program starts with: "Quorvel", or the
// companion program's own name.
extern const char *program_name;

// ---- messages (report.cpp)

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
// path, "Cannot open input file!" on standard output (CannotOpenError) or
// one message (Error naming its line, anything else without one).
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

// ---- the lines of the output (report.cpp)

// Each with its line end. Quorvel and Quorvel-dp print them; Quorvel-draw
// reads them back by comparing with these.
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

}  // namespace quorvel

#endif  // QUORVEL_SHARED_H
