// SPDX-License-Identifier: GPL-3.0-or-later
// DOT through Graphviz's own reader (cgraph): nodes in the file's order
// with their names and labels, every edge of a digraph, both directions of
// every edge of a graph, multi-edges kept (a strict graph has none). Each
// edge counts once: Graphviz's `weight` is a hint to its layout. With
// --weights (or --weight NAME) an attribute counts as multiplicity.
#include <graphviz/cgraph.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "formats.h"
#include "quorvel/graph_files.h"
#include "quorvel_shared.h"

namespace quorvel {

// cgraph numbers a node whose name starts with '%' as one of its own
// anonymous objects, and prints that number as the name; while it reads,
// its internal map holds the name as written. Declared weak: a cgraph
// without it gets such names refused instead.
extern "C" char *aginternalmapprint(Agraph_t *g, int objtype, IDTYPE id)
    __attribute__((weak));

namespace {

// The names as written of the nodes cgraph numbered itself, by their ids;
// filled while one file is read (the readers run one at a time).
std::unordered_map<IDTYPE, std::string> *percent_names = nullptr;

void RegisterObject(void *state, int objtype, void *object) {
  AgIdDisc.idregister(state, objtype, object);
  if (objtype != AGNODE || !percent_names || !aginternalmapprint) return;
  Agraph_t *root = agroot(agraphof(object));
  if (const char *name = aginternalmapprint(root, AGNODE, AGID(object)))
    percent_names->emplace(AGID(object), name);
}

// cgraph's own numbering of objects, that keeps the names above.
Agiddisc_t NameKeepingIds() {
  Agiddisc_t ids = AgIdDisc;
  ids.idregister = RegisterObject;
  return ids;
}

// cgraph would print its messages on stderr; they are kept instead and
// the first error becomes the one line of the refusal.
int KeepQuiet(char *) { return 0; }

std::string Attribute(void *object, const char *name) {
  const char *value = agget(object, const_cast<char *>(name));
  return value ? value : "";
}

// "syntax error in line 3 near '->'": the line number apart, for
// FILE:LINE:, and the rest as the message.
Error ParseError(std::string message) {
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
    message.pop_back();
  if (message.empty()) message = "not a DOT graph Graphviz can read";
  long line = 0;
  const size_t at = message.find(" in line ");
  if (at != std::string::npos) {
    size_t end = at + 9;
    while (end < message.size() && std::isdigit(static_cast<unsigned char>(message[end])))
      ++end;
    if (end > at + 9) {
      line = std::strtol(message.c_str() + at + 9, nullptr, 10);
      message.erase(at, end - at);
    }
  }
  return Error("DOT: " + message, line);
}

// The refusal for what cgraph found wrong last.
Error LastError() {
  char *last = aglasterr();  // the caller's to free
  const std::string message = last ? last : "";
  std::free(last);
  return ParseError(message);
}

}  // namespace

InputGraph ReadDot(const std::string &text, const ReadOptions &options) {
  if (text.find('\0') != std::string::npos)
    throw Error("a NUL byte: this is not a DOT file");
  agseterrf(KeepQuiet);
  agseterr(AGMAX);
  agreseterrors();
  // Read from a stream, so that a second graph after the first is seen.
  std::unique_ptr<FILE, int (*)(FILE *)> stream(
      fmemopen(const_cast<char *>(text.data()), text.size(), "r"), std::fclose);
  if (!stream) throw Error("out of memory reading the DOT text");
  static Agiddisc_t ids = NameKeepingIds();
  static Agdisc_t discipline = {&AgMemDisc, &ids, &AgIoDisc};
  std::unordered_map<IDTYPE, std::string> written;
  percent_names = &written;
  struct Forget {
    ~Forget() { percent_names = nullptr; }
  } forget;
  std::unique_ptr<Agraph_t, int (*)(Agraph_t *)> graph(agread(stream.get(), &discipline),
                                                        agclose);
  if (!graph || agerrors() > 0) throw LastError();
  // One answer is for one graph: the second of a file would go unsaid.
  if (std::unique_ptr<Agraph_t, int (*)(Agraph_t *)>(agread(stream.get(), nullptr),
                                                     agclose) ||
      agerrors() > 0) {
    if (agerrors() > 0) throw LastError();
    throw Error("DOT: the file holds more than one graph; Quorvel-dp reads one graph a file");
  }
  Agraph_t *g = graph.get();
  InputGraph input;
  input.format = InputFormat::kDot;
  std::unordered_map<Agnode_t *, int32_t> number;
  bool labelled = false;
  for (Agnode_t *node = agfstnode(g); node; node = agnxtnode(g, node)) {
    number.emplace(node, input.vertices());
    const char *name = agnameof(node);
    if (name[0] == '%') {
      const auto found = written.find(AGID(node));
      if (found == written.end())
        throw Error("DOT: a node name starting with '%', which Graphviz's "
                    "reader takes for a number of its own (read as " +
                    Quote(name) + "): rename the node");
      name = found->second.c_str();
    }
    input.names.emplace_back(name);
    std::string label = Attribute(node, "label");
    if (label == "\\N") label.clear();
    labelled = labelled || !label.empty();
    input.labels.push_back(label);
  }
  if (!labelled) input.labels.clear();

  // Edges by their place in the file (cgraph keeps them by tail node).
  std::vector<Agedge_t *> edges;
  for (Agnode_t *node = agfstnode(g); node; node = agnxtnode(g, node))
    for (Agedge_t *edge = agfstout(g, node); edge; edge = agnxtout(g, edge))
      edges.push_back(edge);
  std::sort(edges.begin(), edges.end(),
            [](Agedge_t *a, Agedge_t *b) { return AGSEQ(a) < AGSEQ(b); });
  const bool directed = agisdirected(g);
  const bool weighted = options.weights || !options.weight.empty();
  const std::string attribute = options.weight.empty() ? "weight" : options.weight;
  // --weights counts the weights there are; an attribute named by
  // --weight that no edge has is a mistake
  if (!options.weight.empty() &&
      !agattr(g, AGEDGE, const_cast<char *>(attribute.c_str()), nullptr))
    throw Error("DOT: no edge has the attribute " + Quote(attribute) +
                       " that --weight names");
  for (Agedge_t *edge : edges) {
    const int32_t from = number.at(agtail(edge)), to = number.at(aghead(edge));
    int64_t weight = 1;
    const std::string w = weighted ? Attribute(edge, attribute.c_str()) : "";
    if (!w.empty() && !ParseMultiplicity(w, &weight))
      throw Error("DOT: the edge " + Quote(input.names[from]) + " to " +
                  Quote(input.names[to]) + " has the " + attribute + " " +
                  Quote(w) + ", not a whole number from 0 to 2147483647");
    input.edges.push_back({from, to, weight});
    if (!directed && from != to) {
      input.edges.push_back({to, from, weight});
      input.undirected_edges += weight;
    }
  }
  if (input.names.empty()) throw Error("DOT: the graph has no nodes");
  return input;
}

}  // namespace quorvel
