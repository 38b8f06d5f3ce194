// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel's own format, read by Quorvel's reader (src/io): the one file of
// the graph files that knows the names Halvestrin.o holds. The reader
// throws ::QuorvelError and ::CannotOpenError, which are quorvel::Error and
// quorvel::CannotOpenError to everyone else.
#include <cstdint>
#include <string>
#include <vector>

#include "formats.h"
#include "quorvel_io.h"

namespace quorvel {

namespace {

// What a vertex name and an edge cost in memory while read and solved, at
// most: a graph beyond the process's memory is refused from its counts.
void CheckGraphMemory(int64_t n, int64_t m) {
  const int64_t bytes = n * 96 + m * 64, memory = AvailableMemory();
  if (bytes > memory)
    throw Error("the graph of " + Count(n, "vertex", "vertices") +
                " and " + Count(m, "edge", "edges") + " needs about " +
                MemoryAmount(bytes, true) + " of memory, more than the " +
                MemoryAmount(memory, false) + " this process may use");
}

}  // namespace

InputGraph ReadQuorvelFile(const char *reader_path, const char *shown,
                           bool lenient) {
  int32_t n = 0, m = 0;
  InitializeGraph(reader_path, &n, &m);
  CheckGraphMemory(n, m);
  std::vector<ReaderWarning> warnings;
  std::vector<::Edge> records;  // the shared reader's, freed on return
  InitializeInputArray(reader_path, records, m, n, &warnings);
  if (!warnings.empty() && !lenient)
    throw Error(warnings[0].text +
                    "; --lenient reads it as Quorvel does, --format "
                    "edges as an edge list",
                warnings[0].line);
  for (const ReaderWarning &w : warnings)
    PrintMessage(shown, w.line, "warning: " + w.text);
  InputGraph graph;
  graph.format = InputFormat::kQuorvel;
  graph.names.reserve(n);
  for (int32_t v = 0; v < n; ++v) graph.names.push_back(std::to_string(v));
  graph.edges.reserve(records.size());
  graph.shown_weights.reserve(records.size());
  for (const ::Edge &e : records) {
    graph.edges.push_back({e.from, e.to, 1});
    graph.shown_weights.push_back(e.weight);
  }
  return graph;
}

}  // namespace quorvel
