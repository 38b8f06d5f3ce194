// SPDX-License-Identifier: GPL-3.0-or-later
// GML, as networkx, igraph, Cytoscape and yEd write it: keys and values,
// a value a number, a "string" or a [ list ]; one `graph` list holding
// `directed`, `node` lists (an `id` each, told apart) and `edge` lists
// (`source` and `target`, the ids of nodes the file declares). Strings
// hold no escapes but character entities, which are decoded: &#233; and
// &#xE9; (networkx writes every byte that is not ASCII so), &quot;,
// &amp;, &lt;, &gt; and &apos; (igraph's); any other '&' stays as
// written. Nodes are named by their label where every node has its own,
// else their name, else their id; an undirected graph's edges go both
// ways. Lines starting with '#' are comments.
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formats.h"
#include "quorvel_shared.h"

namespace quorvel {

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A value read: its text (a string decoded), whether it was a string, or
// a list (skipped, but for the graph's, nodes' and edges').
struct Token {
  enum Kind { kKey, kNumber, kString, kOpen, kClose, kEnd } kind = kEnd;
  std::string text;
  long line = 0;
};

void AppendUtf8(std::string &out, unsigned long c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The entity at text[i] ('&'), decoded into out; false (nothing
// appended) when it is not one this reader decodes.
bool DecodeEntity(std::string_view text, size_t i, std::string &out, size_t *length) {
  const size_t semicolon = text.find(';', i);
  if (semicolon == std::string_view::npos || semicolon - i > 12) return false;
  const std::string_view name = text.substr(i + 1, semicolon - i - 1);
  *length = semicolon - i + 1;
  static const std::pair<const char *, char> kNamed[] = {
      {"quot", '"'}, {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}};
  for (const auto &[word, c] : kNamed)
    if (name == word) {
      out += c;
      return true;
    }
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  const std::string digits(name.substr(hex ? 2 : 1));
  if (digits.empty() ||
      digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
          std::string::npos)
    return false;
  const unsigned long c = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  AppendUtf8(out, c);
  return true;
}

class Lexer {
 public:
  explicit Lexer(const std::string &text) : text_(text) {}

  Token Next() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') ++line_;
      if (IsSpace(c)) {
        ++at_;
      } else if (c == '#' && (at_ == 0 || text_[at_ - 1] == '\n' || IsSpace(text_[at_ - 1]))) {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else {
        break;
      }
    }
    Token token;
    token.line = line_;
    if (at_ == text_.size()) return token;
    const char c = text_[at_];
    if (c == '[' || c == ']') {
      ++at_;
      token.kind = c == '[' ? Token::kOpen : Token::kClose;
      return token;
    }
    if (c == '"') {
      token.kind = Token::kString;
      ++at_;
      while (true) {
        const size_t stop = text_.find_first_of("\"&\n", at_);
        if (stop == std::string::npos)
          throw Error("GML: a string that never closes, opened on this line", token.line);
        token.text.append(text_, at_, stop - at_);
        at_ = stop + 1;
        if (text_[stop] == '"') break;
        if (text_[stop] == '\n') {
          ++line_;
          token.text += '\n';
          continue;
        }
        size_t length = 0;
        if (DecodeEntity(text_, stop, token.text, &length)) {
          at_ = stop + length;
        } else {
          token.text += '&';
        }
      }
      return token;
    }
    const size_t first = at_;
    while (at_ < text_.size() && !IsSpace(text_[at_]) && text_[at_] != '[' &&
           text_[at_] != ']' && text_[at_] != '"')
      ++at_;
    token.text.assign(text_, first, at_ - first);
    const char lead = token.text[0];
    token.kind = std::isalpha(static_cast<unsigned char>(lead)) || lead == '_' ? Token::kKey
                                                                               : Token::kNumber;
    // networkx writes a float that is not finite so
    if (token.text == "NAN" || token.text == "INF" || token.text == "-INF") {
      token.kind = Token::kNumber;
      return token;
    }
    if (token.kind == Token::kNumber) {
      char *end = nullptr;
      std::strtod(token.text.c_str(), &end);
      if (*end != '\0')
        throw Error("GML: " + Quote(token.text) + " is neither a key nor a value",
                           token.line);
    }
    return token;
  }

 private:
  const std::string &text_;
  size_t at_ = 0;
  long line_ = 1;
};

// A list's keys and values as text, its own lists skipped: what a node
// or an edge says about itself.
struct Record {
  long line = 0;
  std::unordered_map<std::string, Token> values;
};

class Parser {
 public:
  explicit Parser(const std::string &text) : lexer_(text) {}

  // The value after a key: a list is skipped (true: it was one).
  Token Value(const Token &key) {
    Token value = lexer_.Next();
    if (value.kind == Token::kEnd)
      throw Error("GML: the key " + Quote(key.text) + " has no value", key.line);
    if (value.kind == Token::kKey || value.kind == Token::kClose)
      throw Error("GML: the key " + Quote(key.text) + " has no value before " +
                             (value.kind == Token::kClose ? std::string("']'")
                                                          : Quote(value.text)),
                         value.line);
    return value;
  }

  // Skips a list whose '[' was read.
  void SkipList(long opened) {
    int depth = 1;
    while (depth > 0) {
      const Token t = lexer_.Next();
      if (t.kind == Token::kEnd)
        throw Error("GML: a list that never closes, opened on this line", opened);
      if (t.kind == Token::kOpen) ++depth;
      if (t.kind == Token::kClose) --depth;
    }
  }

  // The keys of a list whose '[' was read, up to its ']'; its lists
  // skipped. A key given twice keeps its first value.
  Record ReadRecord(long opened) {
    Record record;
    record.line = opened;
    while (true) {
      const Token key = lexer_.Next();
      if (key.kind == Token::kClose) return record;
      if (key.kind == Token::kEnd)
        throw Error("GML: a list that never closes, opened on this line", opened);
      if (key.kind != Token::kKey)
        throw Error("GML: a value " + Quote(key.text) + " where a key should stand",
                           key.line);
      const Token value = Value(key);
      if (value.kind == Token::kOpen) {
        SkipList(value.line);
        continue;
      }
      record.values.emplace(key.text, value);
    }
  }

  Lexer lexer_;
};

}  // namespace

InputGraph ReadGml(const std::string &text, const ReadOptions &options) {
  Parser parser(text);
  bool seen_graph = false, directed = false;
  std::vector<Record> nodes, edges;
  while (true) {
    const Token key = parser.lexer_.Next();
    if (key.kind == Token::kEnd) break;
    if (key.kind != Token::kKey)
      throw Error("GML: " + (key.kind == Token::kNumber || key.kind == Token::kString
                                        ? "a value " + Quote(key.text)
                                        : std::string("a bracket")) +
                             " where a key should stand",
                         key.line);
    const Token value = parser.Value(key);
    if (key.text != "graph") {
      if (value.kind == Token::kOpen) parser.SkipList(value.line);
      continue;
    }
    if (value.kind != Token::kOpen)
      throw Error("GML: graph is not a list", value.line);
    if (seen_graph)
      throw Error("GML: a second graph: one graph a file", key.line);
    seen_graph = true;
    while (true) {
      const Token inner = parser.lexer_.Next();
      if (inner.kind == Token::kClose) break;
      if (inner.kind == Token::kEnd)
        throw Error("GML: the graph's list never closes, opened on this line", value.line);
      if (inner.kind != Token::kKey)
        throw Error("GML: a value " + Quote(inner.text) + " where a key should stand",
                           inner.line);
      const Token v = parser.Value(inner);
      if (inner.text == "node" || inner.text == "edge") {
        if (v.kind != Token::kOpen)
          throw Error("GML: " + inner.text + " is not a list", v.line);
        (inner.text == "node" ? nodes : edges).push_back(parser.ReadRecord(inner.line));
        continue;
      }
      if (inner.text == "graph")
        throw Error("GML: a graph inside the graph: nested graphs are not read",
                           inner.line);
      if (v.kind == Token::kOpen) {
        parser.SkipList(v.line);
        continue;
      }
      if (inner.text == "directed") directed = v.text != "0";
    }
  }
  if (!seen_graph) throw Error("GML: no graph [ ... ] in the file");
  if (nodes.empty()) throw Error("GML: the graph has no nodes");
  if (nodes.size() > static_cast<size_t>(INT32_MAX))
    throw Error("GML: more nodes than a signed 32-bit number counts");

  InputGraph graph;
  graph.format = InputFormat::kGml;
  std::unordered_map<std::string, int32_t> by_id;
  for (size_t v = 0; v < nodes.size(); ++v) {
    const auto id = nodes[v].values.find("id");
    if (id == nodes[v].values.end())
      throw Error("GML: a node without an id", nodes[v].line);
    if (!by_id.emplace(id->second.text, static_cast<int32_t>(v)).second)
      throw Error("GML: a second node with the id " + Quote(id->second.text),
                         nodes[v].line);
  }
  // the names: the first key that names every node apart
  for (const char *key : {"label", "name", "id"}) {
    std::unordered_set<std::string> seen;
    bool apart = true;
    for (size_t v = 0; v < nodes.size() && apart; ++v) {
      const auto found = nodes[v].values.find(key);
      apart = found != nodes[v].values.end() && !found->second.text.empty() &&
              seen.insert(found->second.text).second;
    }
    if (!apart) continue;
    for (const Record &node : nodes) graph.names.push_back(node.values.at(key).text);
    break;
  }
  const std::string attribute = options.weight.empty() ? "weight" : options.weight;
  const bool weighted = options.weights || !options.weight.empty();
  bool named_weight = false;
  graph.edges.reserve(directed ? edges.size() : 2 * edges.size());
  for (const Record &edge : edges) {
    int32_t end[2];
    const char *keys[2] = {"source", "target"};
    for (int k = 0; k < 2; ++k) {
      const auto found = edge.values.find(keys[k]);
      if (found == edge.values.end())
        throw Error(std::string("GML: an edge without its ") + keys[k], edge.line);
      const auto node = by_id.find(found->second.text);
      if (node == by_id.end())
        throw Error(std::string("GML: the edge's ") + keys[k] + " " +
                               Quote(found->second.text) + " is no node's id",
                           edge.line);
      end[k] = node->second;
    }
    int64_t count = 1;
    if (weighted) {
      const auto found = edge.values.find(attribute);
      if (found != edge.values.end()) {
        named_weight = true;
        if (!ParseMultiplicity(found->second.text, &count))
          throw Error("GML: the edge's " + attribute + " " + Quote(found->second.text) +
                                 " is not a whole number from 0 to 2147483647",
                             found->second.line);
      }
    }
    graph.edges.push_back({end[0], end[1], count});
    if (!directed && end[0] != end[1]) {
      graph.edges.push_back({end[1], end[0], count});
      graph.undirected_edges += count;
    }
  }
  if (!options.weight.empty() && !named_weight && !edges.empty())
    throw Error("GML: no edge has the key " + Quote(options.weight) +
                       " that --weight names");
  return graph;
}

}  // namespace quorvel
