// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the readers of the text formats: the edge list, CSV and TSV, and
// DOT, which users write by hand, and GML, Pajek and GraphML, then prints
// every name as the order and the JSON do. The first byte chooses the
// reader, whether weights count and whether edges go both ways; the rest
// is the file. A refusal is an expected outcome; a crash, a
// sanitizer report, a graph that breaks its own invariants (an endpoint
// outside the vertices, two vertices of one name, a weight out of range) or
// two names printed alike is a finding.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "formats.h"
#include "quorvel/graph_files.h"

using namespace quorvel;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  ReadOptions options;
  options.weights = (choice & 4) != 0;
  if (choice & 8) options.weight = "w";
  options.undirected = (choice & 64) != 0;
  StripByteOrderMark(text);
  // Pajek's *Vertices count asks for that many names at once: past what
  // the fuzzer's memory holds, the reader's own refusal from the machine's
  // memory is not reached
  if (((choice >> 4) & 3) == 2) {
    std::string lower = text;
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find("*vertices");
    if (at != std::string::npos && std::strtoll(lower.c_str() + at + 9, nullptr, 10) > 10000000)
      return 0;
  }
  InputGraph graph;
  try {
    switch ((choice >> 4) & 3) {
      case 1: graph = ReadGml(text, options); break;
      case 2: graph = ReadPajek(text, options); break;
      case 3: graph = ReadGraphml(text, options); break;
      default:
        switch (choice & 3) {
          case 0: graph = ReadEdgeList(text, options); break;
          case 1: graph = ReadCsv(text, ',', options); break;
          case 2: graph = ReadCsv(text, '\t', options); break;
          default: graph = ReadDot(text, options); break;
        }
    }
    // and the format this text would be taken for, which may refuse it
    DetectFormat(text, true);
  } catch (const Error &) {
    if (graph.names.empty()) return 0;
  }
  const int32_t n = graph.vertices();
  Check(n > 0);
  std::set<std::string> names(graph.names.begin(), graph.names.end());
  Check(names.size() == graph.names.size());
  for (const Edge &e : graph.edges) {
    Check(e.from >= 0 && e.from < n && e.to >= 0 && e.to < n);
    Check(e.weight >= 0 && e.weight <= INT32_MAX);
  }
  Check(graph.undirected_edges >= 0 && graph.undirected_edges <= graph.EdgeCount());
  std::set<std::string> shown;
  const std::vector<std::string> changed = ShownNames(graph.names, true);
  for (const std::string &s : changed.empty() ? graph.names : changed) {
    for (const char c : s) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    Check(shown.insert(s).second);
  }
  return 0;
}
