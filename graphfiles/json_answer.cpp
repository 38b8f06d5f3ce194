// SPDX-License-Identifier: GPL-3.0-or-later
// Reading Quorvel-dp's JSON answer (--output json) back: the names, the
// edges by name with their weights, the order, and what the answer states
// about it (the width, the gaps, whether it is proven). Every field is
// checked for the type it must have; whether the statements are true is
// CheckReport's to say, as for a report.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <utility>

#include "quorvel/graph_files.h"

namespace {

using Json = nlohmann::json;

// No answer nests deeper than an edge object in the edge list.
constexpr int kDeepest = 16;

[[noreturn]] void Refuse(const std::string &text) {
  throw QuorvelError("JSON answer: " + text);
}

std::string Field(const char *name) { return std::string("\"") + name + "\""; }

const Json &Member(const Json &object, const char *name) {
  const auto at = object.find(name);
  if (at == object.end()) Refuse("no field " + Field(name));
  return *at;
}

int64_t Integer(const Json &value, const std::string &what) {
  if (!value.is_number_integer() ||
      (value.is_number_unsigned() &&
       value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)))
    Refuse(what + " is not a whole number");
  const int64_t number = value.get<int64_t>();
  if (number < 0) Refuse(what + " is below 0");
  return number;
}

const std::string &String(const Json &value, const std::string &what) {
  if (!value.is_string()) Refuse(what + " is not a string");
  return value.get_ref<const std::string &>();
}

const Json &Array(const Json &value, const char *name) {
  if (!value.is_array()) Refuse(Field(name) + " is not a list");
  return value;
}

// The whole input, which JSON needs at once.
std::string Slurp(std::FILE *input) {
  std::string text;
  char buffer[1 << 16];
  size_t got;
  errno = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, input)) > 0)
    text.append(buffer, got);
  if (std::ferror(input))
    throw QuorvelError(std::string("cannot read: ") +
                       (errno ? std::strerror(errno) : "read error"));
  return text;
}

Json Parse(const std::string &text) {
  // refuse deep nesting before it is built: the tree is freed recursively
  const Json::parser_callback_t shallow = [](int depth, Json::parse_event_t,
                                             Json &) {
    if (depth > kDeepest) Refuse("nested deeper than an answer is");
    return true;
  };
  try {
    return Json::parse(text, shallow);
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
    throw QuorvelError(
        "not valid JSON: " + shown.substr(1, shown.size() - 2), line);
  } catch (const Json::out_of_range &) {
    // a number beyond what a double holds
    Refuse("a number too large for JSON to hold");
  }
}

// The vertices: unique names, and labels where given. Returns each name's
// number.
std::unordered_map<std::string, int32_t> ReadVertices(const Json &answer,
                                                      Report &report) {
  const Json &vertices = Array(Member(answer, "vertices"), "vertices");
  if (vertices.size() > static_cast<size_t>(INT32_MAX))
    Refuse("more vertices than fit in 32 bits");
  report.n = static_cast<int32_t>(vertices.size());
  std::unordered_map<std::string, int32_t> number;
  for (const Json &name : vertices) {
    const std::string &text = String(name, "a name in \"vertices\"");
    if (!number.emplace(text, static_cast<int32_t>(report.names.size())).second)
      Refuse("the name " + Quote(text) + " stands twice in \"vertices\"");
    report.names.push_back(text);
  }
  if (answer.contains("labels")) {
    const Json &labels = Array(answer["labels"], "labels");
    if (labels.size() != vertices.size())
      Refuse("\"labels\" has " + std::to_string(labels.size()) +
             " entries for " + Count(report.n, "vertex", "vertices"));
    for (const Json &label : labels)
      report.labels.push_back(String(label, "a label"));
  }
  return number;
}

// The number of the vertex a name in the answer stands for.
class Names {
 public:
  explicit Names(std::unordered_map<std::string, int32_t> number)
      : number_(std::move(number)) {}
  int32_t operator()(const Json &name, const std::string &where) const {
    const std::string &text = String(name, where);
    const auto at = number_.find(text);
    if (at == number_.end())
      Refuse(where + " names " + Quote(text) +
             ", which is not in \"vertices\"");
    return at->second;
  }

 private:
  std::unordered_map<std::string, int32_t> number_;
};

// The edges, by name, with their weights.
void ReadEdges(const Json &answer, const Names &vertex, Report &report) {
  const Json &edges = Array(Member(answer, "edges"), "edges");
  if (edges.size() > static_cast<size_t>(INT32_MAX))
    Refuse("more edges than fit in 32 bits");
  report.m = static_cast<int32_t>(edges.size());
  int64_t total = 0;  // the most any gap can count, which must fit
  for (const Json &edge : edges) {
    const std::string where = "edge " + std::to_string(report.edges.size());
    if (!edge.is_object()) Refuse(where + " is not an object");
    const int32_t from = vertex(Member(edge, "from"), where + " \"from\"");
    const int32_t to = vertex(Member(edge, "to"), where + " \"to\"");
    const int64_t weight =
        edge.contains("weight") ? Integer(edge["weight"], where + " \"weight\"")
                                : 1;
    if (weight > INT64_MAX / 2 - total)
      Refuse("the weights add up to more than 2^62");
    total += weight;
    report.edges.push_back({from, to, 1});
    report.weights.push_back(weight);
  }
}

// The order and what the answer says of it.
void ReadOrder(const Json &answer, const Names &vertex, Report &report) {
  const Json &order = Array(Member(answer, "order"), "order");
  for (const Json &name : order)
    report.order.push_back(vertex(name, "a name in \"order\""));
  if (answer.contains("positions")) {
    const Json &positions = answer["positions"];
    if (!positions.is_object()) Refuse("\"positions\" is not an object");
    for (const auto &[name, position] : positions.items()) {
      const int32_t v = vertex(Json(name), "\"positions\"");
      const int64_t p = Integer(position, "the position of " + Quote(name));
      if (p >= static_cast<int64_t>(report.order.size()) ||
          report.order[p] != v)
        Refuse("\"positions\" puts " + Quote(name) + " at " +
               std::to_string(p) + ", \"order\" does not");
    }
  }
  for (const Json &count : Array(Member(answer, "gaps"), "gaps"))
    report.gaps.push_back(Integer(count, "a count in \"gaps\""));
  report.width = Integer(Member(answer, "width"), "\"width\"");
  const Json &proven = Member(answer, "proven");
  if (!proven.is_boolean()) Refuse("\"proven\" is not true or false");
  report.proven = proven.get<bool>();
  // a proven width is its own lower bound, stated or not
  report.lower_bound =
      report.proven && !answer.contains("lower_bound")
          ? report.width
          : Integer(Member(answer, "lower_bound"), "\"lower_bound\"");
  if (report.lower_bound > report.width)
    Refuse("the lower bound " + std::to_string(report.lower_bound) +
           " is above the width " + std::to_string(report.width));
}

}  // namespace

Report ReadJson(std::FILE *input) {
  const Json answer = Parse(Slurp(input));
  if (!answer.is_object()) Refuse("not one object");
  Report report;
  report.json = true;
  if (answer.contains("graph"))
    report.graph_file = String(answer["graph"], "\"graph\"");
  const Names vertex(ReadVertices(answer, report));
  ReadEdges(answer, vertex, report);
  ReadOrder(answer, vertex, report);
  return report;
}

Report ReadAnswer(std::FILE *input) {
  const int first = std::getc(input);
  if (first != EOF && std::ungetc(first, input) == EOF)
    throw QuorvelError("cannot read: the first character cannot be put back");
  return first == '{' ? ReadJson(input) : ReadReport(input);
}
