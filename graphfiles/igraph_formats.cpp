// SPDX-License-Identifier: GPL-3.0-or-later
// GraphML, GML and Pajek, the formats of graph libraries and tools
// (networkx, igraph, Gephi, yEd), through igraph's own readers. Vertices
// are named by the file's node ids (GraphML's id, GML's label where every
// node has its own, else its id, Pajek's label, else its number); each
// edge counts once, or its weight times with --weights; an undirected
// graph's edges count in both directions, as in DOT.
//
// igraph's library is loaded when such a file is read, not when the
// program starts: it brings GLPK, BLAS, LAPACK and libxml2 along, which
// no other format needs (and which a small address-space limit could not
// even map).
#include <dlfcn.h>
#include <igraph/igraph.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "formats.h"
#include "quorvel_shared.h"

namespace quorvel {

#ifndef QUORVEL_IGRAPH_LIBRARY
#define QUORVEL_IGRAPH_LIBRARY "libigraph.so.3"
#endif

namespace {

// The functions of igraph's library used here, found once.
struct Igraph {
  decltype(&igraph_set_attribute_table) set_attribute_table;
  const igraph_attribute_table_t *cattribute_table;
  decltype(&igraph_set_error_handler) set_error_handler;
  decltype(&igraph_set_warning_handler) set_warning_handler;
  decltype(&IGRAPH_FINALLY_FREE) finally_free;
  decltype(&igraph_read_graph_graphml) read_graphml;
  decltype(&igraph_read_graph_gml) read_gml;
  decltype(&igraph_read_graph_pajek) read_pajek;
  decltype(&igraph_destroy) destroy;
  decltype(&igraph_vcount) vcount;
  decltype(&igraph_ecount) ecount;
  decltype(&igraph_edge) edge;
  decltype(&igraph_is_directed) is_directed;
  decltype(&igraph_cattribute_has_attr) has_attr;
  decltype(&igraph_cattribute_VAS) vas;
  decltype(&igraph_cattribute_VAN) van;
  decltype(&igraph_cattribute_EAS) eas;
  decltype(&igraph_cattribute_EAN) ean;
};

template <typename T>
void Find(void *library, const char *name, T &function) {
  void *address = dlsym(library, name);
  if (!address)
    throw Error(std::string("cannot find ") + name + " in igraph's library " +
                QUORVEL_IGRAPH_LIBRARY);
  function = reinterpret_cast<T>(address);
}

const Igraph &LoadIgraph() {
  static Igraph igraph;
  static bool loaded = false;
  if (loaded) return igraph;
  void *library = dlopen(QUORVEL_IGRAPH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char *why = dlerror();
    throw Error(std::string("GraphML, GML and Pajek are read by igraph's library, "
                            "which cannot be loaded: ") +
                (why ? why : QUORVEL_IGRAPH_LIBRARY) +
                " (Debian: apt-get install libigraph3)");
  }
  Find(library, "igraph_set_attribute_table", igraph.set_attribute_table);
  Find(library, "igraph_cattribute_table", igraph.cattribute_table);
  Find(library, "igraph_set_error_handler", igraph.set_error_handler);
  Find(library, "igraph_set_warning_handler", igraph.set_warning_handler);
  Find(library, "IGRAPH_FINALLY_FREE", igraph.finally_free);
  Find(library, "igraph_read_graph_graphml", igraph.read_graphml);
  Find(library, "igraph_read_graph_gml", igraph.read_gml);
  Find(library, "igraph_read_graph_pajek", igraph.read_pajek);
  Find(library, "igraph_destroy", igraph.destroy);
  Find(library, "igraph_vcount", igraph.vcount);
  Find(library, "igraph_ecount", igraph.ecount);
  Find(library, "igraph_edge", igraph.edge);
  Find(library, "igraph_is_directed", igraph.is_directed);
  Find(library, "igraph_cattribute_has_attr", igraph.has_attr);
  Find(library, "igraph_cattribute_VAS", igraph.vas);
  Find(library, "igraph_cattribute_VAN", igraph.van);
  Find(library, "igraph_cattribute_EAS", igraph.eas);
  Find(library, "igraph_cattribute_EAN", igraph.ean);
  loaded = true;
  return igraph;
}

// igraph reports an error through its handler, then returns its code: the
// handler keeps the message and frees what igraph had allocated.
std::string last_error;

void KeepError(const char *reason, const char *, int, igraph_error_t) {
  last_error = reason ? reason : "";
  LoadIgraph().finally_free();
}

void KeepWarning(const char *, const char *, int) {}

const char *Title(InputFormat format) {
  switch (format) {
    case InputFormat::kGraphml: return "GraphML";
    case InputFormat::kGml: return "GML";
    default: return "Pajek";
  }
}

// A vertex attribute's text, numbers written as whole numbers where whole.
std::string VertexText(const igraph_t *graph, const char *name, igraph_integer_t v) {
  const Igraph &igraph = LoadIgraph();
  igraph_attribute_type_t type;
  if (igraph.cattribute_table->gettype(graph, &type, IGRAPH_ATTRIBUTE_VERTEX, name) !=
      IGRAPH_SUCCESS)
    return "";
  if (type == IGRAPH_ATTRIBUTE_STRING) return igraph.vas(graph, name, v);
  if (type == IGRAPH_ATTRIBUTE_NUMERIC) {
    const double value = igraph.van(graph, name, v);
    if (std::isnan(value)) return "";
    if (value == std::floor(value) && std::fabs(value) < 1e15)
      return std::to_string(static_cast<long long>(value));
    return Format("%.17g", value);
  }
  return "";
}

bool HasVertexAttribute(const igraph_t *graph, const char *name) {
  return LoadIgraph().has_attr(graph, IGRAPH_ATTRIBUTE_VERTEX, name);
}

}  // namespace

namespace {

// The names: the first attribute that names every vertex apart, else the
// numbers the file gives them; and the labels where the format keeps them
// apart from the names.
void NameVertices(igraph_t *graph, InputFormat format, igraph_integer_t n, InputGraph &input) {
  const char *naming[3] = {nullptr, nullptr, nullptr};
  if (format == InputFormat::kGraphml) {
    naming[0] = "id";
  } else if (format == InputFormat::kGml) {
    naming[0] = "label";
    naming[1] = "name";
    naming[2] = "id";
  } else {
    naming[0] = "id";
    naming[1] = "name";
  }
  input.names.resize(static_cast<size_t>(n));
  bool named = false;
  for (const char *attribute : naming) {
    if (!attribute || !HasVertexAttribute(graph, attribute)) continue;
    std::unordered_set<std::string> seen;
    bool apart = true;
    for (igraph_integer_t v = 0; v < n && apart; ++v) {
      input.names[v] = VertexText(graph, attribute, v);
      apart = !input.names[v].empty() && seen.insert(input.names[v]).second;
    }
    if (apart) {
      named = true;
      break;
    }
  }
  if (!named)  // numbered as the file numbers them: Pajek from 1
    for (igraph_integer_t v = 0; v < n; ++v)
      input.names[v] = std::to_string(format == InputFormat::kPajek ? v + 1 : v);
  if (format != InputFormat::kGml && HasVertexAttribute(graph, "label")) {
    input.labels.resize(static_cast<size_t>(n));
    for (igraph_integer_t v = 0; v < n; ++v) input.labels[v] = VertexText(graph, "label", v);
  }
}

// The edges, each as many times as its weight says where weights are
// counted, an undirected edge both ways.
void ReadEdges(const Igraph &igraph, igraph_t *graph, const std::string &title,
               const ReadOptions &options, InputGraph &input) {
  const igraph_integer_t m = igraph.ecount(graph);
  const bool weighted = options.weights || !options.weight.empty();
  const std::string attribute = options.weight.empty() ? "weight" : options.weight;
  igraph_attribute_type_t weight_type = IGRAPH_ATTRIBUTE_NUMERIC;
  if (weighted) {
    if (!igraph.has_attr(graph, IGRAPH_ATTRIBUTE_EDGE, attribute.c_str()))
      throw Error(title + ": no edge has the attribute " + Quote(attribute) +
                  (options.weight.empty() ? " that --weights counts"
                                          : " that --weight names"));
    igraph.cattribute_table->gettype(graph, &weight_type, IGRAPH_ATTRIBUTE_EDGE,
                                     attribute.c_str());
  }
  const bool directed = igraph.is_directed(graph);
  input.edges.reserve(static_cast<size_t>(directed ? m : 2 * m));
  for (igraph_integer_t e = 0; e < m; ++e) {
    igraph_integer_t from = 0, to = 0;
    igraph.edge(graph, e, &from, &to);
    int64_t count = 1;
    if (weighted) {
      std::string value;
      if (weight_type == IGRAPH_ATTRIBUTE_STRING) {
        value = igraph.eas(graph, attribute.c_str(), e);
      } else {
        const double w = igraph.ean(graph, attribute.c_str(), e);
        value = std::isnan(w) ? "" : Format("%.17g", w);
      }
      if (!ParseMultiplicity(value, &count))
        throw Error(title + ": the edge " + Quote(input.names[from]) + " to " +
                    Quote(input.names[to]) + " has the " + attribute + " " +
                    Quote(value.empty() ? "(none)" : value) +
                    ", not a whole number from 0 to 2147483647");
    }
    const int32_t a = static_cast<int32_t>(from), b = static_cast<int32_t>(to);
    input.edges.push_back({a, b, count, 1});
    if (!directed && a != b) input.edges.push_back({b, a, count, 1});
  }
}

}  // namespace

InputGraph ReadIgraphFormat(const std::string &text, InputFormat format,
                            const ReadOptions &options) {
  const std::string title = Title(format);
  if (text.find('\0') != std::string::npos)
    throw Error("a NUL byte: this is not a " + title + " file");
  const Igraph &igraph = LoadIgraph();
  igraph.set_attribute_table(igraph.cattribute_table);
  igraph_error_handler_t *old_error = igraph.set_error_handler(KeepError);
  igraph_warning_handler_t *old_warning = igraph.set_warning_handler(KeepWarning);
  struct Restore {
    const Igraph &igraph;
    igraph_error_handler_t *error;
    igraph_warning_handler_t *warning;
    ~Restore() {
      igraph.set_error_handler(error);
      igraph.set_warning_handler(warning);
    }
  } restore{igraph, old_error, old_warning};
  std::unique_ptr<FILE, int (*)(FILE *)> stream(
      fmemopen(const_cast<char *>(text.data()), text.size(), "r"), std::fclose);
  if (!stream) throw std::bad_alloc();
  igraph_t graph;
  last_error.clear();
  igraph_error_t status;
  switch (format) {
    case InputFormat::kGraphml: status = igraph.read_graphml(&graph, stream.get(), 0); break;
    case InputFormat::kGml: status = igraph.read_gml(&graph, stream.get()); break;
    default: status = igraph.read_pajek(&graph, stream.get()); break;
  }
  if (status == IGRAPH_ENOMEM) throw std::bad_alloc();
  if (status != IGRAPH_SUCCESS) {
    std::string message = last_error.empty() ? "igraph cannot read it" : last_error;
    while (!message.empty() && (message.back() == '.' || message.back() == '\n'))
      message.pop_back();
    throw Error(title + ": " + message);
  }
  struct Destroy {
    const Igraph &igraph;
    igraph_t *g;
    ~Destroy() { igraph.destroy(g); }
  } destroy{igraph, &graph};

  InputGraph input;
  input.format = format;
  const igraph_integer_t n = igraph.vcount(&graph);
  if (n == 0) throw Error(title + ": the graph has no nodes");
  if (n > INT32_MAX) throw Error(title + ": more nodes than a signed 32-bit number counts");
  NameVertices(&graph, format, n, input);
  ReadEdges(igraph, &graph, title, options, input);
  return input;
}

}  // namespace quorvel
