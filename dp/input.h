// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-dp's graphs as users have them: the Quorvel format (through the
// shared reader), edge lists of named vertices and Graphviz DOT, from a
// file or standard input.
#ifndef QUORVEL_DP_INPUT_H
#define QUORVEL_DP_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

struct InputEdge {
  int32_t from = 0, to = 0;
  int64_t weight = 1;  // multiplicity: how many times the edge counts
  int32_t shown = 1;   // the weight the report's echo prints for it
};

// Vertices are numbered by first appearance; names are unique.
struct InputGraph {
  InputFormat format = InputFormat::kQuorvel;  // the one read
  std::vector<std::string> names;
  std::vector<std::string> labels;   // DOT labels where given; else empty
  std::vector<InputEdge> edges;      // in the file's order
  int32_t vertices() const { return static_cast<int32_t>(names.size()); }
  const std::string &Label(int32_t v) const {
    return labels.empty() || labels[v].empty() ? names[v] : labels[v];
  }
  int64_t EdgeCount() const;  // with multiplicity
};

// "quorvel", "edges", "dot": the names of --format and the JSON.
const char *FormatName(InputFormat format);

// Reads the graph at path ("-": standard input) in the format given, or
// the one its name and first line tell. Throws QuorvelError (naming the
// line where one is concerned) or CannotOpenError. A Quorvel file whose
// reading loses text is refused with the reader's first warning unless
// lenient, which prints the warnings as Quorvel does.
InputGraph ReadInput(const std::string &path, InputFormat format, bool lenient);

// The readers of the text formats, for the whole text of a file.
InputGraph ReadEdgeList(const std::string &text);
InputGraph ReadDot(const std::string &text);

#endif  // QUORVEL_DP_INPUT_H
