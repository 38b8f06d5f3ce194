// SPDX-License-Identifier: GPL-3.0-or-later
// GraphML, through libxml2's streaming reader: one <graph>, its <node>s
// (ids told apart) and <edge>s, each edge directed as its own `directed`
// says, else as the graph's edgedefault (directed where it says nothing);
// an undirected edge goes both ways. Edges may name nodes declared after
// them; an endpoint no node declares is refused, as are hyperedges and a
// second or nested graph. Entities are decoded, internal ones too; an
// external entity is not loaded. Nodes are named by their ids, but where
// igraph wrote the file (ids n0, n1, ... in order) by the `name`, else the
// `id`, its data gives every node apart. A `label` in a node's data is its label; an
// edge's `weight` (or --weight's) data, or its key's default, counts with
// --weights.
//
// libxml2 is loaded when such a file is read, not when the program
// starts: Debian's brings ICU's data along (some 30 MB), which no other
// format needs and which a small address-space limit could not even map.
#include <dlfcn.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formats.h"
#include "quorvel_shared.h"

#ifndef QUORVEL_LIBXML2_LIBRARY
#define QUORVEL_LIBXML2_LIBRARY "libxml2.so.2"
#endif

namespace quorvel {

namespace {

// The functions of libxml2 used here, found once.
struct Xml {
  decltype(&xmlInitParser) init_parser;
  decltype(&xmlGetExternalEntityLoader) get_loader;
  decltype(&xmlSetExternalEntityLoader) set_loader;
  decltype(&xmlReaderForMemory) reader_for_memory;
  decltype(&xmlFreeTextReader) free_reader;
  decltype(&xmlTextReaderSetStructuredErrorHandler) set_error_handler;
  decltype(&xmlTextReaderRead) read;
  decltype(&xmlTextReaderNodeType) node_type;
  decltype(&xmlTextReaderDepth) depth;
  decltype(&xmlTextReaderConstLocalName) local_name;
  decltype(&xmlTextReaderGetParserLineNumber) line_number;
  decltype(&xmlTextReaderIsEmptyElement) is_empty;
  decltype(&xmlTextReaderGetAttribute) get_attribute;
  decltype(&xmlTextReaderReadString) read_string;
  xmlFreeFunc *free;  // a variable of the library's, the function it frees with
};

template <typename T>
void Find(void *library, const char *name, T &function) {
  void *address = dlsym(library, name);
  if (!address)
    throw Error(std::string("cannot find ") + name + " in libxml2's library " +
                       QUORVEL_LIBXML2_LIBRARY);
  function = reinterpret_cast<T>(address);
}

const Xml &LoadXml() {
  static Xml xml;
  static bool loaded = false;
  if (loaded) return xml;
  void *library = dlopen(QUORVEL_LIBXML2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char *why = dlerror();
    throw Error(std::string("GraphML is read by libxml2's library, which cannot be "
                                   "loaded: ") +
                       (why ? why : QUORVEL_LIBXML2_LIBRARY) +
                       " (Debian: apt-get install libxml2)");
  }
  Find(library, "xmlInitParser", xml.init_parser);
  Find(library, "xmlGetExternalEntityLoader", xml.get_loader);
  Find(library, "xmlSetExternalEntityLoader", xml.set_loader);
  Find(library, "xmlReaderForMemory", xml.reader_for_memory);
  Find(library, "xmlFreeTextReader", xml.free_reader);
  Find(library, "xmlTextReaderSetStructuredErrorHandler", xml.set_error_handler);
  Find(library, "xmlTextReaderRead", xml.read);
  Find(library, "xmlTextReaderNodeType", xml.node_type);
  Find(library, "xmlTextReaderDepth", xml.depth);
  Find(library, "xmlTextReaderConstLocalName", xml.local_name);
  Find(library, "xmlTextReaderGetParserLineNumber", xml.line_number);
  Find(library, "xmlTextReaderIsEmptyElement", xml.is_empty);
  Find(library, "xmlTextReaderGetAttribute", xml.get_attribute);
  Find(library, "xmlTextReaderReadString", xml.read_string);
  Find(library, "xmlFree", xml.free);
  loaded = true;
  return xml;
}

// The first error libxml2 reports, folded onto one line.
struct Errors {
  std::string first;
  long line = 0;
  std::string external;  // an external entity asked for
};

Errors *errors_now = nullptr;  // the readers run one at a time

void KeepError(void *arg, xmlErrorPtr error) {
  Errors &errors = *static_cast<Errors *>(arg);
  if (!error || error->level < XML_ERR_ERROR || !errors.first.empty()) return;
  std::string message = error->message ? error->message : "not well-formed XML";
  for (char &c : message)
    if (c == '\n' || c == '\r') c = ' ';
  while (!message.empty() && (message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  std::string folded;
  for (const char c : message)
    if (!(c == ' ' && !folded.empty() && folded.back() == ' ')) folded += c;
  // libxml2's words for its size limits, said as what the file holds
  if (folded.find("Huge input lookup") != std::string::npos ||
      folded.find("huge text node") != std::string::npos ||
      folded.find("too long") != std::string::npos)
    folded = "a text or attribute value longer than libxml2 reads (10 MB): " + folded;
  errors.first = folded;
  errors.line = error->line;
}

// No external entity (a file, a URL) is read: the graph is the file.
xmlParserInputPtr RefuseExternal(const char *url, const char *, xmlParserCtxtPtr context) {
  if (errors_now && errors_now->external.empty()) errors_now->external = url ? url : "";
  (void)context;
  return nullptr;
}

// A string of libxml2's, copied and freed; false for none.
bool Take(xmlChar *value, std::string *text) {
  if (!value) return false;
  if (text) text->assign(reinterpret_cast<const char *>(value));
  (*LoadXml().free)(value);
  return true;
}

std::string Attribute(xmlTextReaderPtr reader, const char *name) {
  std::string text;
  Take(LoadXml().get_attribute(reader, reinterpret_cast<const xmlChar *>(name)), &text);
  return text;
}

bool HasAttribute(xmlTextReaderPtr reader, const char *name) {
  return Take(LoadXml().get_attribute(reader, reinterpret_cast<const xmlChar *>(name)), nullptr);
}

// The text inside the element the reader stands on.
std::string Content(xmlTextReaderPtr reader) {
  std::string text;
  if (!LoadXml().is_empty(reader)) Take(LoadXml().read_string(reader), &text);
  return text;
}

struct Key {
  std::string name, domain, fallback;  // attr.name, for, <default>
  bool has_default = false;
};

struct PendingEdge {
  std::string source, target;
  bool directed = true;
  bool has_weight = false;
  std::string weight;
  long line = 0;
};

}  // namespace

InputGraph ReadGraphml(const std::string &text, const ReadOptions &options) {
  Errors errors;
  const auto refuse = [](const std::string &message, long line) {
    return Error("GraphML: " + message, line);
  };
  const Xml &xml = LoadXml();
  xml.init_parser();
  errors_now = &errors;
  const xmlExternalEntityLoader old_loader = xml.get_loader();
  xml.set_loader(RefuseExternal);
  struct Restore {
    const Xml &xml;
    xmlExternalEntityLoader loader;
    ~Restore() {
      xml.set_loader(loader);
      errors_now = nullptr;
    }
  } restore{xml, old_loader};
  // no size limit of libxml2's own is lifted (XML_PARSE_HUGE): a text or
  // attribute past its 10 MB is refused at once
  if (text.size() > static_cast<size_t>(INT32_MAX))
    throw refuse("the file is larger than 2 GiB, more than libxml2 reads", 0);
  std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> reader(
      xml.reader_for_memory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                            XML_PARSE_NOENT | XML_PARSE_NONET),
      xml.free_reader);
  if (!reader) throw std::bad_alloc();
  xml.set_error_handler(reader.get(), KeepError, &errors);
  xmlTextReaderPtr r = reader.get();

  const std::string weight_name = options.weight.empty() ? "weight" : options.weight;
  const bool weighted = options.weights || !options.weight.empty();
  std::unordered_map<std::string, Key> keys;
  std::string key_now;  // the <key> being read, for its <default>
  int graphs = 0, graph_depth = -1;
  bool default_directed = true;
  std::vector<std::string> ids;
  std::unordered_map<std::string, int32_t> by_id;
  // igraph writes a vertex's name, else its id, as data
  std::vector<std::string> names_data, id_data, labels;
  std::vector<bool> has_name, has_id;
  std::vector<PendingEdge> edges;
  enum class In { kNone, kNode, kEdge } in = In::kNone;
  int owner_depth = -1;

  int status;
  while ((status = xml.read(r)) == 1) {
    const int type = xml.node_type(r);
    const int depth = xml.depth(r);
    if (type == XML_READER_TYPE_END_ELEMENT) {
      if (depth == owner_depth) in = In::kNone, owner_depth = -1;
      continue;
    }
    if (type != XML_READER_TYPE_ELEMENT) continue;
    const char *name = reinterpret_cast<const char *>(xml.local_name(r));
    const long line = xml.line_number(r);
    const bool empty = xml.is_empty(r);
    if (std::strcmp(name, "key") == 0) {
      Key key;
      key.name = Attribute(r, "attr.name");
      key.domain = Attribute(r, "for");
      key_now = Attribute(r, "id");
      keys[key_now] = key;
    } else if (std::strcmp(name, "default") == 0 && keys.count(key_now)) {
      keys[key_now].fallback = Content(r);
      keys[key_now].has_default = true;
    } else if (std::strcmp(name, "graph") == 0) {
      if (in != In::kNone)
        throw refuse("a graph inside a node or an edge: nested graphs are not read", line);
      if (++graphs > 1) throw refuse("a second graph: one graph a file", line);
      graph_depth = depth;
      default_directed = Attribute(r, "edgedefault") != "undirected";
    } else if (std::strcmp(name, "hyperedge") == 0) {
      throw refuse("a hyperedge: hyperedges join more than two nodes and are not read", line);
    } else if (graph_depth >= 0 && std::strcmp(name, "node") == 0) {
      if (!HasAttribute(r, "id")) throw refuse("a node without an id", line);
      const std::string id = Attribute(r, "id");
      if (ids.size() >= static_cast<size_t>(INT32_MAX))
        throw refuse("more nodes than a signed 32-bit number counts", line);
      if (!by_id.emplace(id, static_cast<int32_t>(ids.size())).second)
        throw refuse("a second node with the id " + Quote(id), line);
      ids.push_back(id);
      names_data.emplace_back();
      id_data.emplace_back();
      has_name.push_back(false);
      has_id.push_back(false);
      labels.emplace_back();
      if (!empty) in = In::kNode, owner_depth = depth;
    } else if (graph_depth >= 0 && std::strcmp(name, "edge") == 0) {
      PendingEdge edge;
      edge.line = line;
      if (!HasAttribute(r, "source") || !HasAttribute(r, "target"))
        throw refuse("an edge without its source or target", line);
      edge.source = Attribute(r, "source");
      edge.target = Attribute(r, "target");
      edge.directed = default_directed;
      if (HasAttribute(r, "directed")) {
        const std::string directed = Attribute(r, "directed");
        if (directed != "true" && directed != "false")
          throw refuse("an edge's directed is " + Quote(directed) + ", not true or false",
                       line);
        edge.directed = directed == "true";
      }
      edges.push_back(std::move(edge));
      if (!empty) in = In::kEdge, owner_depth = depth;
    } else if (std::strcmp(name, "data") == 0 && in != In::kNone && depth == owner_depth + 1) {
      const auto found = keys.find(Attribute(r, "key"));
      if (found == keys.end()) continue;
      const Key &key = found->second;
      if (in == In::kNode && (key.name == "label" || key.name == "name" || key.name == "id")) {
        const std::string value = Content(r);
        if (key.name == "label") {
          labels.back() = value;
        } else if (key.name == "name") {
          names_data.back() = value;
          has_name.back() = true;
        } else {
          id_data.back() = value;
          has_id.back() = true;
        }
      } else if (in == In::kEdge && weighted && key.name == weight_name &&
                 key.domain != "node" && key.domain != "graph") {
        edges.back().weight = Content(r);
        edges.back().has_weight = true;
      }
    }
  }
  if (status < 0 || !errors.first.empty() || !errors.external.empty()) {
    if (!errors.external.empty())
      throw refuse("the external entity " + Quote(errors.external) +
                       " is not read: the graph is the file alone",
                   errors.line);
    throw refuse(errors.first.empty() ? "not well-formed XML" : errors.first, errors.line);
  }
  if (graphs == 0) throw refuse("no <graph> in the file", 0);
  if (ids.empty()) throw refuse("the graph has no nodes", 0);

  InputGraph graph;
  graph.format = InputFormat::kGraphml;
  // igraph's files number their ids n0, n1, ... and give the names as data
  bool igraph_ids = true;
  for (size_t v = 0; v < ids.size() && igraph_ids; ++v)
    igraph_ids = ids[v] == "n" + std::to_string(v);
  const auto apart = [&](const std::vector<std::string> &names, const std::vector<bool> &has) {
    std::unordered_set<std::string> seen;
    for (size_t v = 0; v < names.size(); ++v)
      if (!has[v] || names[v].empty() || !seen.insert(names[v]).second) return false;
    return true;
  };
  if (igraph_ids && apart(names_data, has_name))
    graph.names = std::move(names_data);
  else if (igraph_ids && apart(id_data, has_id))
    graph.names = std::move(id_data);
  else
    graph.names = std::move(ids);
  bool any_label = false;
  for (const std::string &label : labels) any_label = any_label || !label.empty();
  if (any_label) graph.labels = std::move(labels);

  // an edge without weight data counts as its key's default says, else once
  std::string fallback;
  bool has_fallback = false;
  bool named_weight = false;
  for (const auto &[id, key] : keys)
    if (key.name == weight_name && key.domain != "node" && key.domain != "graph") {
      named_weight = true;
      if (key.has_default) fallback = key.fallback, has_fallback = true;
    }
  if (!options.weight.empty() && !named_weight)
    throw refuse("no key names the attribute " + Quote(options.weight) + " that --weight names",
                 0);
  graph.edges.reserve(edges.size());
  for (const PendingEdge &edge : edges) {
    int32_t end[2];
    const std::string *id[2] = {&edge.source, &edge.target};
    for (int k = 0; k < 2; ++k) {
      const auto found = by_id.find(*id[k]);
      if (found == by_id.end())
        throw refuse("the edge's " + std::string(k == 0 ? "source " : "target ") + Quote(*id[k]) +
                         " is no node's id",
                     edge.line);
      end[k] = found->second;
    }
    int64_t count = 1;
    const std::string *value = edge.has_weight ? &edge.weight : has_fallback ? &fallback : nullptr;
    if (weighted && value && !value->empty() && !ParseMultiplicity(*value, &count))
      throw refuse("the edge " + Quote(*id[0]) + " to " + Quote(*id[1]) + " has the " +
                       weight_name + " " + Quote(*value) +
                       ", not a whole number from 0 to 2147483647",
                   edge.line);
    graph.edges.push_back({end[0], end[1], count});
    if (!edge.directed && end[0] != end[1]) {
      graph.edges.push_back({end[1], end[0], count});
      graph.undirected_edges += count;
    }
  }
  return graph;
}

}  // namespace quorvel
