// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-dp's command line: `Quorvel-dp [OPTIONS] FILE`, options before or
// after the file, `--` ending them.
#ifndef QUORVEL_DP_OPTIONS_H
#define QUORVEL_DP_OPTIONS_H

#include <cstdint>
#include <string>

#include "quorvel/graph_files.h"

namespace quorvel {

// What goes to standard output.
enum class OutputKind { kReport, kOrder, kJson };

struct CommandLine {
  std::string path;  // the graph file, "-" for standard input
  InputFormat format = InputFormat::kDetect;
  OutputKind output = OutputKind::kReport;
  bool echo = true;      // the graph echo in the report
  bool lenient = false;  // the Quorvel format read as Quorvel reads it
  bool weights = false;  // a third field, a weight column or attribute counts
  bool undirected = false;  // an edge list's or CSV file's edges both ways
  bool crossings = true;    // the report's crossing lines
  std::string weight;    // the attribute or column that counts, "" the usual
  int threads = 0;       // 0: every core the process may run on
  double time_limit = 0;  // seconds, 0: none
  int64_t memory = 0;     // bytes for the tables and memos, 0: what the process may use
  bool help = false, version = false;
};

// Reads the arguments. A bad one throws Error with one line that
// names it.
CommandLine ParseCommandLine(int argc, char **argv);

// The text --help prints.
extern const char kHelpText[];

}  // namespace quorvel

#endif  // QUORVEL_DP_OPTIONS_H
