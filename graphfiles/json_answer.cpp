// SPDX-License-Identifier: GPL-3.0-or-later
// Reading Quorvel-dp's JSON answer (--output json) back: the names, the
// edges by name with their weights, the order, and what the answer states
// about it (the width, the gaps, whether it is proven). Every field is
// checked for the type it must have; whether the statements are true is
// CheckReport's to say, as for a report.
//
// The text is read in one pass through nlohmann-json's SAX interface, which
// builds no tree: each field's values are kept as they come, in the least
// form that still tells a good value from a bad one, and checked once the
// whole text has parsed, field after field in a fixed order, so that an
// answer's first fault is named the same whatever the order of its fields.
// Time and memory grow with the text alone.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <sys/stat.h>
#include <nlohmann/json.hpp>
#include <functional>
#include <string_view>
#include <utility>

#include "quorvel/graph_files.h"
#include "quorvel_shared.h"

namespace quorvel {

namespace {

using Json = nlohmann::json;

// No answer nests deeper than an edge object in the edge list.
constexpr size_t kDeepest = 16;

[[noreturn]] void Refuse(const std::string &text) {
  throw Error("JSON answer: " + text);
}

std::string Field(const char *name) { return std::string("\"") + name + "\""; }

// A value where a whole number of 0 or more belongs, as it was found.
struct Whole {
  enum Kind : uint8_t { kMissing, kGood, kNotWhole, kNegative } kind = kMissing;
  int64_t value = 0;
};

int64_t Integer(const Whole &value, const std::string &what) {
  if (value.kind == Whole::kNotWhole || value.kind == Whole::kMissing)
    Refuse(what + " is not a whole number");
  if (value.kind == Whole::kNegative) Refuse(what + " is below 0");
  return value.value;
}

// A list of strings ("vertices", "labels", "order"): the strings in order,
// and where the first value that is not one stands.
struct Strings {
  bool present = false, list = false;
  std::vector<std::string> items;
  size_t values = 0;                    // items and others
  size_t not_string = SIZE_MAX;         // the first other, by index
  void Reset() {
    *this = Strings();
    present = true;
  }
};

// Names kept end to end in one string, each a span of it: the many names of
// the edges cost no allocation each.
struct Span {
  size_t at = 0, size = 0;
};
class Arena {
 public:
  Span Add(const std::string &text) {
    const Span span{bytes_.size(), text.size()};
    bytes_ += text;
    return span;
  }
  std::string_view operator[](Span span) const {
    return std::string_view(bytes_).substr(span.at, span.size);
  }

 private:
  std::string bytes_;
};

// An edge object's fields, as found.
struct RawEdge {
  bool object = true;
  uint8_t from = kMissing, to = kMissing;  // kMissing, kString, kOther
  Span from_name, to_name;  // in Raw::edge_names
  Whole weight;  // kMissing: weight 1
  static constexpr uint8_t kMissing = 0, kString = 1, kOther = 2;
};

// Everything of the answer that is drawn or checked, before the checks.
struct Raw {
  bool object = true;  // the text is one object
  bool has_graph = false, graph_string = false;
  std::string graph;
  Strings vertices, labels, order;
  bool has_edges = false, edges_list = false;
  std::deque<RawEdge> edges;  // grows without moving what it holds
  Arena edge_names;
  bool has_positions = false, positions_object = false;
  std::vector<std::pair<std::string, Whole>> positions;
  bool has_gaps = false, gaps_list = false;
  std::vector<Whole> gaps;
  bool has_width = false, has_proven = false, proven_boolean = false,
       proven = false, has_lower_bound = false;
  Whole width, lower_bound;
  Whole file_edges, undirected_edges;  // kMissing where not given
};

// The SAX handler: what each value is depends on where it stands, which
// the stack of open objects and lists says.
class Reader : public nlohmann::json_sax<Json> {
 public:
  explicit Reader(Raw &raw) : raw_(raw) {}

  bool null() override { return Scalar(Value{}); }
  bool boolean(bool value) override {
    Value v;
    v.type = Value::kBoolean;
    v.boolean = value;
    return Scalar(v);
  }
  bool number_integer(number_integer_t value) override {
    Value v;
    v.type = Value::kNumber;
    v.whole = {value < 0 ? Whole::kNegative : Whole::kGood, value};
    return Scalar(v);
  }
  bool number_unsigned(number_unsigned_t value) override {
    Value v;
    v.type = Value::kNumber;
    v.whole = value > static_cast<uint64_t>(INT64_MAX)
                  ? Whole{Whole::kNotWhole, 0}
                  : Whole{Whole::kGood, static_cast<int64_t>(value)};
    return Scalar(v);
  }
  bool number_float(number_float_t, const string_t &) override {
    Value v;
    v.type = Value::kNumber;
    v.whole = {Whole::kNotWhole, 0};
    return Scalar(v);
  }
  bool string(string_t &value) override {
    Value v;
    v.type = Value::kString;
    v.text = &value;
    return Scalar(v);
  }
  bool binary(binary_t &) override { return Scalar(Value{}); }
  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t &name) override {
    Context &at = stack_.back();
    if (at.role == kPositions) {
      raw_.positions.emplace_back(std::move(name), Whole{});
      at.key = kOtherKey;
    } else {
      at.key = KeyOf(at.role, name);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string &,
                   const nlohmann::detail::exception &error) override {
    if (const auto *syntax = dynamic_cast<const Json::parse_error *>(&error))
      throw *syntax;
    // a number beyond what a double holds
    Refuse("a number too large for JSON to hold");
  }

 private:
  // What a container holds, and so what its values are.
  enum Role : uint8_t {
    kSkipped, kTop, kVertices, kLabels, kOrder, kEdges, kEdge, kPositions,
    kGaps
  };
  // The keys that matter, per role; any other is kOtherKey.
  enum Key : uint8_t {
    kOtherKey, kGraph, kVerticesKey, kLabelsKey, kEdgesKey, kOrderKey,
    kPositionsKey, kGapsKey, kWidth, kProven, kLowerBound, kFileEdges, kUndirectedEdges,
    kFrom, kTo,
    kWeight
  };
  struct Context {
    Role role;
    Key key = kOtherKey;
  };
  struct Value {
    enum Type : uint8_t { kOther, kBoolean, kNumber, kString, kObject, kList };
    Type type = kOther;
    bool boolean = false;
    Whole whole{Whole::kNotWhole, 0};
    std::string *text = nullptr;
  };

  static Key KeyOf(Role role, const std::string &name) {
    if (role == kEdge)
      return name == "from" ? kFrom : name == "to" ? kTo
             : name == "weight"                    ? kWeight
                                                   : kOtherKey;
    if (role != kTop) return kOtherKey;
    static const std::pair<const char *, Key> kKeys[] = {
        {"graph", kGraph},       {"vertices", kVerticesKey},
        {"labels", kLabelsKey},  {"edges", kEdgesKey},
        {"order", kOrderKey},    {"positions", kPositionsKey},
        {"gaps", kGapsKey},      {"width", kWidth},
        {"proven", kProven},     {"lower_bound", kLowerBound},
        {"file_edges", kFileEdges}, {"undirected_edges", kUndirectedEdges}};
    for (const auto &[text, key] : kKeys)
      if (name == text) return key;
    return kOtherKey;
  }

  Strings &List(Role role) {
    return role == kVertices ? raw_.vertices
           : role == kLabels ? raw_.labels
                             : raw_.order;
  }

  // A value in the innermost container: a scalar, or a container opened
  // (then the role it is read with, kSkipped for one that is not read).
  Role Place(const Value &value) {
    if (stack_.empty()) {
      // the whole text
      raw_.object = value.type == Value::kObject;
      return raw_.object ? kTop : kSkipped;
    }
    Context &at = stack_.back();
    const bool list = value.type == Value::kList;
    switch (at.role) {
      case kSkipped:
        return kSkipped;
      case kVertices:
      case kLabels:
      case kOrder: {
        Strings &strings = List(at.role);
        if (value.type == Value::kString)
          strings.items.push_back(std::move(*value.text));
        else if (strings.not_string == SIZE_MAX)
          strings.not_string = strings.values;
        ++strings.values;
        return kSkipped;
      }
      case kEdges:
        raw_.edges.emplace_back();
        raw_.edges.back().object = value.type == Value::kObject;
        return raw_.edges.back().object ? kEdge : kSkipped;
      case kEdge: {
        RawEdge &edge = raw_.edges.back();
        const bool text = value.type == Value::kString;
        if (at.key == kFrom) {
          edge.from = text ? RawEdge::kString : RawEdge::kOther;
          if (text) edge.from_name = raw_.edge_names.Add(*value.text);
        } else if (at.key == kTo) {
          edge.to = text ? RawEdge::kString : RawEdge::kOther;
          if (text) edge.to_name = raw_.edge_names.Add(*value.text);
        } else if (at.key == kWeight) {
          edge.weight = value.whole;
          if (value.type != Value::kNumber) edge.weight.kind = Whole::kNotWhole;
        }
        return kSkipped;
      }
      case kPositions:
        raw_.positions.back().second = value.whole;
        return kSkipped;
      case kGaps:
        raw_.gaps.push_back(value.whole);
        return kSkipped;
      case kTop:
        break;
    }
    // a field of the answer: a field given twice counts as it stands last
    switch (at.key) {
      case kGraph:
        raw_.has_graph = true;
        raw_.graph_string = value.type == Value::kString;
        if (raw_.graph_string) raw_.graph = std::move(*value.text);
        return kSkipped;
      case kVerticesKey:
      case kLabelsKey:
      case kOrderKey: {
        const Role role = at.key == kVerticesKey ? kVertices
                          : at.key == kLabelsKey ? kLabels
                                                 : kOrder;
        Strings &strings = List(role);
        strings.Reset();
        strings.list = list;
        return list ? role : kSkipped;
      }
      case kEdgesKey:
        raw_.has_edges = true;
        raw_.edges_list = list;
        raw_.edges.clear();
        return list ? kEdges : kSkipped;
      case kPositionsKey:
        raw_.has_positions = true;
        raw_.positions_object = value.type == Value::kObject;
        raw_.positions.clear();
        return raw_.positions_object ? kPositions : kSkipped;
      case kGapsKey:
        raw_.has_gaps = true;
        raw_.gaps_list = list;
        raw_.gaps.clear();
        return list ? kGaps : kSkipped;
      case kWidth:
        raw_.has_width = true;
        raw_.width = value.whole;
        return kSkipped;
      case kLowerBound:
        raw_.has_lower_bound = true;
        raw_.lower_bound = value.whole;
        return kSkipped;
      case kFileEdges:
        raw_.file_edges = value.whole;
        return kSkipped;
      case kUndirectedEdges:
        raw_.undirected_edges = value.whole;
        return kSkipped;
      case kProven:
        raw_.has_proven = true;
        raw_.proven_boolean = value.type == Value::kBoolean;
        raw_.proven = value.boolean;
        return kSkipped;
      default:
        return kSkipped;
    }
  }

  bool Scalar(const Value &value) {
    Place(value);
    return true;
  }

  bool Open(bool object) {
    // refused before it is built: no answer nests this deep
    if (stack_.size() >= kDeepest) Refuse("nested deeper than an answer is");
    Value value;
    value.type = object ? Value::kObject : Value::kList;
    stack_.push_back({Place(value)});
    return true;
  }

  bool Close() {
    stack_.pop_back();
    return true;
  }

  Raw &raw_;
  std::vector<Context> stack_;
};

// The whole input, which JSON needs at once.
std::string Slurp(std::FILE *input) {
  // read straight into the text, which starts at the file's size when it
  // has one and doubles when it runs out
  std::string text;
  struct stat file;
  size_t room = 1 << 16;
  if (fstat(fileno(input), &file) == 0 && S_ISREG(file.st_mode) &&
      file.st_size > 0)
    room = static_cast<size_t>(file.st_size) + 1;
  size_t size = 0;
  errno = 0;
  for (;;) {
    text.resize(room);
    const size_t got = std::fread(&text[size], 1, room - size, input);
    size += got;
    if (size < room) break;  // the end, or an error
    room *= 2;
  }
  text.resize(size);
  if (std::ferror(input))
    throw Error(std::string("cannot read: ") +
                (errno ? std::strerror(errno) : "read error"));
  return text;
}

Raw Parse(const std::string &text) {
  Raw raw;
  Reader reader(raw);
  try {
    Json::sax_parse(text, &reader);
  } catch (const Json::parse_error &error) {
    // the line of the byte it stopped at, and the parser's reason without
    // its own prefix (which quotes the input)
    const size_t at = std::min<size_t>(error.byte, text.size());
    const long line = 1 + static_cast<long>(std::count(
                              text.begin(), text.begin() + at, '\n'));
    std::string reason = error.what();
    const size_t colon = reason.find(": ", reason.find("column"));
    reason = colon == std::string::npos ? "syntax error"
                                        : reason.substr(colon + 2);
    reason = reason.substr(0, reason.find(';'));
    const std::string shown = Quote(reason, 80);  // in quotes, printable
    throw Error(
        "not valid JSON: " + shown.substr(1, shown.size() - 2), line);
  }
  return raw;
}

const Strings &Names(const Strings &strings, const char *name) {
  if (!strings.present) Refuse("no field " + Field(name));
  if (!strings.list) Refuse(Field(name) + " is not a list");
  return strings;
}

// The number of each name: an open-addressing table of the names' numbers,
// each slot holding a number and 32 bits of its name's hash, so that a
// lookup reads one slot and the one name it most likely is.
class NameTable {
 public:
  explicit NameTable(const std::vector<std::string> &names) : names_(names) {
    size_t size = 16;
    while (size < 2 * names.size()) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
  }
  // The name's number, or -1.
  int32_t Find(std::string_view name) const { return Find(name, Hash(name)); }

  // The numbers of count names, name(i) the i-th, into number[i] (-1 for
  // one not there). The slots and names are fetched some lookups ahead,
  // so that a table larger than the caches is read at the memory's pace
  // rather than one miss after the other.
  template <typename NameOf>
  void FindAll(size_t count, const NameOf &name, std::vector<int32_t> &number)
      const {
    constexpr size_t kAhead = 16;
    std::vector<uint64_t> hash(count);
    number.resize(count);
    for (size_t i = 0; i < count + 2 * kAhead; ++i) {
      if (i < count) {
        hash[i] = Hash(name(i));
        __builtin_prefetch(&slots_[hash[i] & mask_]);
      }
      if (i >= kAhead && i - kAhead < count) {
        const uint64_t slot = slots_[hash[i - kAhead] & mask_];
        if (slot != 0)
          __builtin_prefetch(&names_[static_cast<uint32_t>(slot) - 1]);
      }
      if (i >= 2 * kAhead) {
        const size_t at = i - 2 * kAhead;
        number[at] = Find(name(at), hash[at]);
      }
    }
  }

  int32_t Find(std::string_view name, uint64_t hash) const {
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const uint64_t slot = slots_[at];
      if (slot == 0) return -1;
      if ((slot >> 32) == (hash >> 32) &&
          names_[static_cast<uint32_t>(slot) - 1] == name)
        return static_cast<int32_t>(static_cast<uint32_t>(slot) - 1);
    }
  }

  // Adds names[v]; false when the name is there already.
  bool Add(int32_t v) {
    const std::string &name = names_[v];
    const uint64_t hash = Hash(name);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      uint64_t &slot = slots_[at];
      if (slot == 0) {
        slot = (hash >> 32) << 32 | (static_cast<uint64_t>(v) + 1);
        return true;
      }
      if ((slot >> 32) == (hash >> 32) &&
          names_[static_cast<uint32_t>(slot) - 1] == name)
        return false;
    }
  }

 private:
  static uint64_t Hash(std::string_view name) {
    // std::hash of a string mixes every byte; the top bits are kept apart
    // from the ones that choose the slot
    const uint64_t h = std::hash<std::string_view>()(name);
    return h ^ (h >> 29) * 0xbf58476d1ce4e5b9ull;
  }
  const std::vector<std::string> &names_;
  std::vector<uint64_t> slots_;
  size_t mask_ = 0;
};

// The vertices: unique names, and labels where given. Returns the table of
// the names' numbers.
NameTable ReadVertices(Raw &raw, Report &report) {
  const Strings &vertices = Names(raw.vertices, "vertices");
  if (vertices.values > static_cast<size_t>(INT32_MAX))
    Refuse("more vertices than fit in 32 bits");
  report.n = static_cast<int32_t>(vertices.values);
  report.names = std::move(raw.vertices.items);
  NameTable table(report.names);
  for (size_t v = 0; v < vertices.values; ++v) {
    if (v == vertices.not_string)
      Refuse("a name in \"vertices\" is not a string");
    if (!table.Add(static_cast<int32_t>(v)))
      Refuse("the name " + Quote(report.names[v]) +
             " stands twice in \"vertices\"");
  }
  if (raw.labels.present) {
    const Strings &labels = Names(raw.labels, "labels");
    if (labels.values != vertices.values)
      Refuse("\"labels\" has " + std::to_string(labels.values) +
             " entries for " + Count(report.n, "vertex", "vertices"));
    if (labels.not_string != SIZE_MAX) Refuse("a label is not a string");
    report.labels = std::move(raw.labels.items);
  }
  return table;
}

// The number a name was found to have, or the refusal of a name that is not
// a vertex's.
int32_t Known(int32_t number, std::string_view name,
              const std::string &where) {
  if (number < 0)
    Refuse(where + " names " + Quote(name) + ", which is not in \"vertices\"");
  return number;
}

// The edges, by name, with their weights.
void ReadEdges(const Raw &raw, const NameTable &table, Report &report) {
  if (!raw.has_edges) Refuse("no field \"edges\"");
  if (!raw.edges_list) Refuse("\"edges\" is not a list");
  if (raw.edges.size() > static_cast<size_t>(INT32_MAX))
    Refuse("more edges than fit in 32 bits");
  report.m = static_cast<int32_t>(raw.edges.size());
  // both ends of every edge looked up at once, then checked edge by edge
  std::vector<int32_t> ends;
  table.FindAll(
      2 * raw.edges.size(),
      [&](size_t i) {
        const RawEdge &edge = raw.edges[i / 2];
        return raw.edge_names[i % 2 ? edge.to_name : edge.from_name];
      },
      ends);
  report.edges.reserve(raw.edges.size());
  int64_t total = 0;  // the most any gap can count, which must fit
  for (size_t e = 0; e < raw.edges.size(); ++e) {
    const RawEdge &edge = raw.edges[e];
    const auto where = [e](const char *what) {
      return "edge " + std::to_string(e) + what;
    };
    if (!edge.object) Refuse(where(" is not an object"));
    const auto end = [&](uint8_t kind, Span name, int32_t number,
                         const char *field) {
      if (kind == RawEdge::kMissing) Refuse("no field " + Field(field));
      const std::string at = where(" ") + Field(field);
      if (kind == RawEdge::kOther) Refuse(at + " is not a string");
      return Known(number, raw.edge_names[name], at);
    };
    const int32_t from = end(edge.from, edge.from_name, ends[2 * e], "from");
    const int32_t to = end(edge.to, edge.to_name, ends[2 * e + 1], "to");
    const int64_t weight = edge.weight.kind == Whole::kMissing
                               ? 1
                               : Integer(edge.weight, where(" \"weight\""));
    if (weight > INT64_MAX / 2 - total)
      Refuse("the weights add up to more than 2^62");
    total += weight;
    report.edges.push_back({from, to, weight});
  }
}

// The order and what the answer says of it.
void ReadOrder(const Raw &raw, const NameTable &table, Report &report) {
  const Strings &order = Names(raw.order, "order");
  std::vector<int32_t> number;
  table.FindAll(
      order.items.size(),
      [&](size_t i) { return std::string_view(order.items[i]); }, number);
  report.order.reserve(order.values);
  for (size_t p = 0, i = 0; p < order.values; ++p) {
    if (p == order.not_string) Refuse("a name in \"order\" is not a string");
    report.order.push_back(
        Known(number[i], order.items[i], "a name in \"order\""));
    ++i;
  }
  if (raw.has_positions) {
    if (!raw.positions_object) Refuse("\"positions\" is not an object");
    table.FindAll(
        raw.positions.size(),
        [&](size_t i) { return std::string_view(raw.positions[i].first); },
        number);
    for (size_t i = 0; i < raw.positions.size(); ++i) {
      const auto &[name, position] = raw.positions[i];
      const int32_t v = Known(number[i], name, "\"positions\"");
      const int64_t p = position.kind == Whole::kGood
                            ? position.value
                            : Integer(position, "the position of " + Quote(name));
      if (p >= static_cast<int64_t>(report.order.size()) ||
          report.order[p] != v)
        Refuse("\"positions\" puts " + Quote(name) + " at " +
               std::to_string(p) + ", \"order\" does not");
    }
  }
  if (!raw.has_gaps) Refuse("no field \"gaps\"");
  if (!raw.gaps_list) Refuse("\"gaps\" is not a list");
  report.gaps.reserve(raw.gaps.size());
  for (const Whole &count : raw.gaps)
    report.gaps.push_back(Integer(count, "a count in \"gaps\""));
  if (!raw.has_width) Refuse("no field \"width\"");
  report.width = Integer(raw.width, "\"width\"");
  if (!raw.has_proven) Refuse("no field \"proven\"");
  if (!raw.proven_boolean) Refuse("\"proven\" is not true or false");
  report.proven = raw.proven;
  // a proven width is its own lower bound, stated or not
  if (!raw.has_lower_bound && !report.proven)
    Refuse("no field \"lower_bound\"");
  report.lower_bound = raw.has_lower_bound
                           ? Integer(raw.lower_bound, "\"lower_bound\"")
                           : report.width;
  if (report.lower_bound > report.width)
    Refuse("the lower bound " + std::to_string(report.lower_bound) +
           " is above the width " + std::to_string(report.width));
  // the edges as the file holds them, where the answer says (both or none)
  if ((raw.file_edges.kind == Whole::kMissing) != (raw.undirected_edges.kind == Whole::kMissing))
    Refuse("\"file_edges\" and \"undirected_edges\" stand together or not at all");
  if (raw.file_edges.kind != Whole::kMissing) {
    report.file_edges = Integer(raw.file_edges, "\"file_edges\"");
    report.undirected_edges = Integer(raw.undirected_edges, "\"undirected_edges\"");
    if (report.undirected_edges > report.file_edges)
      Refuse("\"undirected_edges\" is above \"file_edges\"");
  }
}

}  // namespace

Report ReadJson(std::FILE *input) {
  Raw raw = Parse(Slurp(input));
  if (!raw.object) Refuse("not one object");
  Report report;
  report.json = true;
  if (raw.has_graph) {
    if (!raw.graph_string) Refuse("\"graph\" is not a string");
    report.graph_file = raw.graph == "-" ? "standard input" : raw.graph;
  }
  const NameTable table = ReadVertices(raw, report);
  ReadEdges(raw, table, report);
  ReadOrder(raw, table, report);
  return report;
}

Report ReadAnswer(std::FILE *input) {
  const int first = std::getc(input);
  if (first != EOF && std::ungetc(first, input) == EOF)
    throw Error("cannot read: the first character cannot be put back");
  return first == '{' ? ReadJson(input) : ReadReport(input);
}

}  // namespace quorvel
