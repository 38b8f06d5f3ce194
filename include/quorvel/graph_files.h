// SPDX-License-Identifier: GPL-3.0-or-later
// The graph files this project reads, for its programs and modules:
//  - graphs as users have them: the Quorvel format (through the shared
//    reader), edge lists of named vertices, CSV (csv.cpp), Graphviz DOT,
//    GraphML, GML and Pajek (through igraph, igraph_formats.cpp), any of
//    them gzip-compressed (gzip.cpp), from a file or standard input, the
//    format told from the name and the first lines (detect.cpp) (input.cpp,
//    edge_list.cpp, dot.cpp);
//  - the answers the solvers print, read back: a report of Quorvel or
//    Quorvel-dp (report.cpp) or Quorvel-dp's JSON answer (json_answer.cpp).
//    Every echo and report line is read by re-formatting its numbers with
//    the line functions the programs print them with and comparing, so a
//    line is accepted only when those functions print exactly it.
// Errors are quorvel::Error (quorvel/error.h), naming the line where one is
// concerned. Every name is in namespace quorvel.
#ifndef QUORVEL_GRAPH_FILES_H
#define QUORVEL_GRAPH_FILES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/cutwidth_dp.h"
#include "quorvel/edge.h"
#include "quorvel/error.h"

#include "quorvel/export.h"

namespace quorvel {

// How the graph file is written; kDetect looks at its name and first line.
enum class InputFormat { kDetect, kQuorvel, kEdges, kDot, kCsv, kTsv, kGraphml, kGml, kPajek };

// Vertices are numbered by first appearance; names are unique.
struct InputGraph {
  InputFormat format = InputFormat::kQuorvel;  // the one read
  std::vector<std::string> names;
  std::vector<std::string> labels;   // DOT or GraphML labels where given; else empty
  // In the file's order, as the solver takes them: each weight is how many
  // times its edge counts.
  std::vector<Edge> edges;
  // From a Quorvel file, each edge line's weight column, which the report's
  // echo prints (every edge of that format counts once); empty for the
  // other formats, whose echo prints 1.
  std::vector<int32_t> shown_weights;
  int32_t ShownWeight(size_t e) const {
    return shown_weights.empty() ? 1 : shown_weights[e];
  }
  // How many of the edges (with multiplicity) are the second direction of
  // an undirected edge, which the file holds once: an undirected edge
  // between two vertices is read as the two edges that stand next to each
  // other in edges, and the graph as the user has it holds
  // EdgeCount() - undirected_edges edges.
  int64_t undirected_edges = 0;
  int32_t vertices() const { return static_cast<int32_t>(names.size()); }
  const std::string &Label(int32_t v) const {
    const size_t i = static_cast<size_t>(v);
    return labels.empty() || labels[i].empty() ? names[i] : labels[i];
  }
  QUORVEL_API int64_t EdgeCount() const;  // with multiplicity
  // The edges as the file holds them, an undirected one once.
  int64_t FileEdgeCount() const { return EdgeCount() - undirected_edges; }
};

// The file's edges as its user counts them: "55 edges", "78 edges,
// undirected", "12 edges, 3 of them undirected".
QUORVEL_API std::string EdgesPhrase(const InputGraph &graph);

// "quorvel", "edges", "dot", "csv", ...: the names of --format and the JSON.
QUORVEL_API const char *FormatName(InputFormat format);

// How a graph file is read.
struct ReadOptions {
  InputFormat format = InputFormat::kDetect;
  bool lenient = false;  // a lossy Quorvel file read as Quorvel reads it
  // Weights count as parallel edges, in every format alike: an edge
  // list's or a CSV file's third field, a CSV header's weight column,
  // Pajek's value, the attribute `weight` (GraphML, GML, DOT). An edge
  // without one (none given, an empty field) counts once. Without it every
  // edge counts once, and a third field is refused.
  bool weights = false;
  // the attribute or CSV column that counts, if not `weight` (weights
  // implied); a file where no edge has it is refused
  std::string weight;
  // every edge of an edge list or CSV file both ways
  bool undirected = false;
};

// Reads the graph at path ("-": standard input) in the format given, or
// the one its name and first line tell. Throws Error (naming the
// line where one is concerned) or CannotOpenError. A Quorvel file whose
// reading loses text is refused with the reader's first warning unless
// lenient, which prints the warnings as Quorvel does.
QUORVEL_API InputGraph ReadInput(const std::string &path, const ReadOptions &options);

// The readers of the text formats, for the whole text of a file (its
// byte-order mark removed).
QUORVEL_API InputGraph ReadEdgeList(const std::string &text, const ReadOptions &options);
QUORVEL_API InputGraph ReadDot(const std::string &text, const ReadOptions &options);

// Whether an option of Quorvel-dp takes a value ("--time-limit 5" or
// "--time-limit=5"): what its command line parses and what reading its
// argument echo back must skip to find the graph file.
QUORVEL_API bool DpOptionTakesValue(std::string_view name);

// How names print in an order of names (lines: one name a line) and in
// the JSON. Names that are all UTF-8 (and, in lines, hold no control
// character) print as they are, JSON adding only its own escapes. Where
// one is not, every name of the graph prints escaped: bytes that are not
// UTF-8, control characters and a backslash before 'x' as \xHH
// (capitals), the rest as it is; then two names never print the same
// (every "\x" printed starts an escape) and each stays on its line.
QUORVEL_API bool NeedsEscapes(std::string_view name, bool lines);
QUORVEL_API std::string ShownName(std::string_view name, bool escaped);
// The names as printed, or empty where they print as they are.
QUORVEL_API std::vector<std::string> ShownNames(const std::vector<std::string> &names, bool lines);

// ---- answers written

// One strongly connected part of two or more vertices, as it was solved.
struct PartAnswer {
  int32_t vertices = 0;
  int64_t edges = 0;
  int64_t lower_bound = 0, upper_bound = 0, width = 0;
  bool optimal = true;  // width is the part's own smallest (quorvel::PartResult)
  bool settled = true;  // optimal, or within the graph's proved bound
  std::string method;  // "single vertex", "bounds", "table", "search"
  std::string lower_bound_by, width_by;  // quorvel::SourceName's
  double seconds = 0;
};

// The solver's answer, in the graph's vertex numbers.
struct Answer {
  int64_t width = 0;
  std::vector<int32_t> order;  // the vertex at each position
  bool proven = true;
  int64_t lower_bound = 0;
  std::string reason;  // why not proven: "time limit", "interrupted", "memory"
  // "4 threads share the 64 MiB ...", where the threads asked for split a
  // small memory limit; else empty
  std::string memory_split;
  std::vector<PartAnswer> parts;
  int threads = 1;
  double seconds = 0;
};

// The solver's result as an answer (answer.cpp); seconds is the time the
// solve took.
QUORVEL_API Answer AnswerOf(const quorvel::Result &result, double seconds);

// Quorvel-dp's JSON answer (json_writer.cpp): one object, without a final
// newline, written to out as it goes; shown_path is the graph's file as
// given ("-" for standard input). Names are written as ShownName says.
QUORVEL_API void WriteAnswerJson(std::FILE *out, const InputGraph &graph, const Answer &answer,
                                 const std::string &shown_path);

// The same JSON answer as a string. Throws std::bad_alloc when it cannot be
// held.
QUORVEL_API std::string AnswerJson(const InputGraph &graph, const Answer &answer,
                                   const std::string &shown_path);

// ---- answers read back

// "v corresponds to p": vertex v stands at position p.
struct PlacementRecord {
  int32_t vertex = 0;
  int32_t position = 0;
  long line = 0;
};

// "edge from=a to=b k=g": the crossing column of an edge from a to b at gap g
// is 1. The line names the endpoints, not the edge; which edge of the list
// it belongs to follows from the order of the lines (CheckReport).
struct CrossingRecord {
  int32_t from = 0;
  int32_t to = 0;
  int32_t gap = 0;
  long line = 0;
};

// The input, every line of it that matters read back exactly: a report of
// Quorvel or Quorvel-dp (ReadReport), or Quorvel-dp's JSON (ReadJson).
struct Report {
  std::string graph_file;  // the text of the "arg 1:" line, or JSON "graph"
  int32_t n = 0;           // from the graph echo's counts line
  int32_t m = 0;
  // The m edges in order, each weight how many times it counts, as the
  // solver takes them: 1 for a report's edge line, a JSON edge's "weight".
  std::vector<Edge> edges;
  // A report's edge lines' weight column, which counts nowhere (empty for
  // JSON).
  std::vector<int32_t> shown_weights;
  long first_edge_line = 0;    // the line of edge 0
  int64_t width = 0;           // Z from "Z = W ;"
  long width_line = 0;
  // Quorvel-dp's "not proven optimal, lower bound L" before the report
  bool proven = true;
  int64_t lower_bound = 0;
  long lower_bound_line = 0;
  std::vector<PlacementRecord> placements;  // in input order
  std::vector<CrossingRecord> crossings;    // in input order

  // From JSON only (all empty for a report): the vertices' names and
  // labels, the vertex at each position, the stated gaps.
  bool json = false;
  std::vector<std::string> names, labels;
  std::vector<int32_t> order;
  std::vector<int64_t> gaps;
  // the edges as the graph's file holds them, an undirected one once, and
  // how many of them are undirected; -1 where the JSON does not say
  int64_t file_edges = -1, undirected_edges = 0;
};

// Reads the whole input: the argument echo, the graph echo, any lines up to
// the report, then the report to its end. Memory grows with the lines
// read, never with counts the input states. Throws Error when the
// input holds no complete report or a line is not one Quorvel prints.
QUORVEL_API Report ReadReport(std::FILE *input);

// Reads Quorvel-dp's JSON answer (json_answer.cpp): the names, the edges, the order
// and what it states about them, each field of the type it must have.
// Throws Error for anything else.
QUORVEL_API Report ReadJson(std::FILE *input);

// ReadJson when the input's first character is '{', else ReadReport.
QUORVEL_API Report ReadAnswer(std::FILE *input);

}  // namespace quorvel

#endif  // QUORVEL_GRAPH_FILES_H
