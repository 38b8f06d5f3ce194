// SPDX-License-Identifier: GPL-3.0-or-later
// Reading Quorvel's standard output back: the argument echo, the graph echo,
// whatever stands between them and the report (the model lines and GLPK's
// messages, or Quorvel-dp's own lines), then the report itself.
//
// Each line that carries data is read by taking its numbers and printing
// them again with the line functions Quorvel prints with; only an exact match
// is accepted, so no line is read more loosely than it is written.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "quorvel/graph_files.h"
#include "quorvel_shared.h"

namespace quorvel {

namespace {

// No line Quorvel prints comes near this: an argument is at most 128 KiB on
// Linux, every other line is short. Longer lines are refused, not stored,
// so memory never grows with the length of a line.
constexpr size_t kLongestLine = 1 << 20;

// The input, line by line.
class Lines {
 public:
  explicit Lines(std::FILE *file) : file_(file) {}

  // The next line without its line end (LF, or CR LF), or false at the end
  // of the input. A last line without line end means the output was cut
  // short, so it is refused rather than read.
  bool Next() {
    text_.clear();
    errno = 0;
    int c;
    while ((c = getc_unlocked(file_)) != EOF && c != '\n') {
      if (text_.size() == kLongestLine)
        throw Error(
            "a line longer than 1 MiB, which Quorvel never prints",
            number_ + 1);
      text_ += static_cast<char>(c);
    }
    if (std::ferror(file_))
      throw Error(std::string("cannot read: ") +
                  (errno ? std::strerror(errno) : "read error"));
    if (c == EOF && text_.empty()) return false;
    ++number_;
    if (c == EOF)
      throw Error(
          "no complete report: the last line has no line end, "
          "the output was cut short",
          number_);
    if (!text_.empty() && text_.back() == '\r') text_.pop_back();
    return true;
  }

  const std::string &text() const { return text_; }
  long number() const { return number_; }

 private:
  std::FILE *file_;
  std::string text_;
  long number_ = 0;
};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The integers of text in order, each an optional '-' and its digits, with
// everything else skipped. nullopt when one does not fit in 32 bits: no
// line Quorvel prints holds one.
std::optional<std::vector<int32_t>> Integers(std::string_view text) {
  std::vector<int32_t> numbers;
  for (size_t i = 0; i < text.size();) {
    const bool minus = text[i] == '-' && i + 1 < text.size() &&
                       text[i + 1] >= '0' && text[i + 1] <= '9';
    if (!minus && (text[i] < '0' || text[i] > '9')) {
      ++i;
      continue;
    }
    if (minus) ++i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value = value * 10 + (text[i] - '0');
      if (value > int64_t{1} << 31) return std::nullopt;
    }
    if (minus) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    numbers.push_back(static_cast<int32_t>(value));
  }
  return numbers;
}

// The integers of text when there are exactly count of them.
std::optional<std::vector<int32_t>> Integers(std::string_view text,
                                             size_t count) {
  auto numbers = Integers(text);
  if (!numbers || numbers->size() != count) return std::nullopt;
  return numbers;
}

// A report line "..., isBelongTo=VALUE": the integers before the value and
// the value itself.
struct ValueLine {
  std::vector<int32_t> numbers;
  double value = 0;
};

std::optional<ValueLine> ReadValueLine(const std::string &text, size_t count) {
  static const std::string_view kValue = ", isBelongTo=";
  const size_t at = text.find(kValue);
  if (at == std::string::npos) return std::nullopt;
  auto numbers = Integers(std::string_view(text).substr(0, at), count);
  if (!numbers) return std::nullopt;
  const char *value = text.c_str() + at + kValue.size();
  char *end = nullptr;
  const double parsed = std::strtod(value, &end);
  if (end == value) return std::nullopt;
  return ValueLine{*numbers, parsed};
}

// Both placement and crossing columns are 0-1 columns of an integer
// solution: a line that shows any other value is not one of its lines.
void RequireOne(double value, long line) {
  if (value != 1.0)
    throw Error(
        "the value of a column in an integer solution is 0 or 1, "
        "this line shows another",
        line);
}

[[noreturn]] void Expected(const char *what, const Lines &lines) {
  throw Error(
      std::string("expected ") + what + ", found " + Quote(lines.text()),
      lines.number());
}

void NextOrEnd(Lines &lines, const std::string &what) {
  if (!lines.Next())
    throw Error("no complete report: the input ends before " + what);
}

// Quorvel-dp's run line when it stopped before proving its answer:
// "not proven optimal, lower bound L" and an optional " (REASON)".
void ReadNotProven(const Lines &lines, Report &report) {
  static const std::string_view kLine = "not proven optimal, lower bound ";
  const std::string &text = lines.text();
  if (!StartsWith(text, kLine)) return;
  // the bound's digits, then the end of the line or " (REASON)"
  size_t end = kLine.size();
  int64_t bound = 0;
  for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end)
    bound = std::min<int64_t>(bound * 10 + (text[end] - '0'), INT64_MAX / 16);
  const bool reason = text.compare(end, 2, " (") == 0 && text.back() == ')';
  if (end == kLine.size() || (end < text.size() && !reason))
    return;  // not the run's line, a line of another program's
  if (!report.proven)
    throw Error(
        "a second line 'not proven optimal': the output of "
        "one run has at most one",
        lines.number());
  report.proven = false;
  report.lower_bound = bound;
  report.lower_bound_line = lines.number();
}

// The graph file of a run, from its argument echo (arguments[0] the
// program): Quorvel's one argument, or the one argument of Quorvel-dp's
// that is neither an option nor an option's value ("-": standard input).
std::string GraphFile(const std::vector<std::string> &arguments) {
  const std::string &program = arguments[0];
  const std::string dp = "Quorvel-dp";
  const bool is_dp = program.size() >= dp.size() &&
                     program.compare(program.size() - dp.size(), dp.size(),
                                     dp) == 0;
  if (!is_dp) return arguments[1];
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string &arg = arguments[i];
    if (arg == "--") {
      if (i + 1 < arguments.size()) return arguments[i + 1];
      break;
    }
    if (arg == "-") return "standard input";
    if (arg.size() < 2 || arg[0] != '-') return arg;
    if (DpOptionTakesValue(arg)) ++i;  // its value is the next argument
  }
  return arguments[1];
}

bool Given(const std::vector<std::string> &arguments, const std::string &option) {
  return std::find(arguments.begin() + 1, arguments.end(), option) !=
         arguments.end();
}

// Quorvel-dp's other outputs, which hold no graph to check an order
// against: refused with the output that does.
constexpr const char *kWhatToDraw =
    "Quorvel-draw draws Quorvel-dp's report (its default output) or its "
    "--output json";

// The argument echo: "argc = N", then "arg I: TEXT" for I below N; a run
// of Quorvel that draws a report had a graph file, so N is 2 or more.
// Returns the arguments.
std::vector<std::string> ReadArgumentEcho(Lines &lines) {
  std::vector<std::string> arguments;
  if (!lines.Next())
    throw Error("no complete report: the input is empty");
  const auto order_width = Integers(lines.text(), 1);
  if (order_width && lines.text() + "\n" == WidthLine((*order_width)[0]))
    throw Error(
        std::string("this is Quorvel-dp's --output order, the names in order "
                    "without the graph: ") +
            kWhatToDraw,
        lines.number());
  const auto argc = Integers(lines.text(), 1);
  if (!argc || lines.text() != "argc = " + std::to_string((*argc)[0]) ||
      (*argc)[0] < 2)
    Expected("Quorvel's output, which starts 'argc = N' with N of 2 or more",
             lines);
  for (int32_t i = 0; i < (*argc)[0]; ++i) {
    NextOrEnd(lines, "the end of the argument echo");
    const std::string prefix = "arg " + std::to_string(i) + ": ";
    if (!StartsWith(lines.text(), prefix))
      Expected(("argument line '" + prefix + "...'").c_str(), lines);
    arguments.push_back(lines.text().substr(prefix.size()));
  }
  return arguments;
}

// The graph echo: the counts, then exactly m edge lines. The argument
// echo is argc + 1 lines, as the solvers quote an argument that holds a
// line end; one more argument line means an unquoted one forged lines.
void ReadGraphEcho(Lines &lines, const std::vector<std::string> &arguments,
                   Report &report) {
  NextOrEnd(lines, "the graph echo");
  if (StartsWith(lines.text(), "arg "))
    throw Error(
        "the argument echo runs past argc = " + std::to_string(arguments.size()) +
            ": an argument holding a line end was not quoted",
        lines.number());
  const auto counts = Integers(lines.text(), 2);
  if (!counts ||
      lines.text() + "\n" != CountsLine((*counts)[0], (*counts)[1])) {
    if (Given(arguments, "--no-echo"))
      throw Error(
          std::string("this is a report of Quorvel-dp --no-echo, without the "
                      "graph: ") +
              kWhatToDraw,
          lines.number());
    Expected("the graph echo's counts line 'n m'", lines);
  }
  report.n = (*counts)[0];
  report.m = (*counts)[1];
  if (report.n < 0 || report.m < 0)
    throw Error("a vertex or edge count below 0", lines.number());
  report.first_edge_line = lines.number() + 1;
  for (int32_t e = 0; e < report.m; ++e) {
    NextOrEnd(lines, "edge line " + std::to_string(e + 1) + " of " +
                         std::to_string(report.m));
    const auto numbers = Integers(lines.text(), 3);
    const Edge edge =
        numbers ? Edge{(*numbers)[0], (*numbers)[1], (*numbers)[2]} : Edge{};
    if (!numbers || lines.text() + "\n" != EdgeLine(edge))
      Expected("an edge line 'from to weight '", lines);
    report.edges.push_back({edge.from, edge.to, 1});
    report.shown_weights.push_back(static_cast<int32_t>(edge.weight));
  }
}

// Skipped up to the report, which opens with an empty line and "Z = W ;",
// the width line read.
void ReadUpToWidth(Lines &lines, Report &report) {
  bool after_empty_line = false;
  for (;;) {
    if (!lines.Next())
      throw Error(
          "no complete report: no line 'Z = W ;' after the graph "
          "echo, Quorvel failed or was cut short");
    if (after_empty_line && StartsWith(lines.text(), "Z =")) break;
    after_empty_line = lines.text().empty();
    ReadNotProven(lines, report);
  }
  const auto width = Integers(lines.text(), 1);
  if (!width || lines.text() + "\n" != WidthLine((*width)[0]))
    Expected("the width line 'Z = W ;'", lines);
  report.width = (*width)[0];
  report.width_line = lines.number();
}

// The report to the end of the input: placement lines, then crossing lines.
void ReadPlacementsAndCrossings(Lines &lines, Report &report) {
  while (lines.Next()) {
    const std::string &text = lines.text();
    const std::string line = text + "\n";
    if (StartsWith(text, "edge from=")) {
      const auto read = ReadValueLine(text, 3);
      const Edge edge = read ? Edge{read->numbers[0], read->numbers[1], 0}
                             : Edge{};
      if (!read || line != CrossingLine(edge, read->numbers[2], read->value))
        Expected("a crossing line 'edge from=A to=B k=G, isBelongTo=V'", lines);
      RequireOne(read->value, lines.number());
      report.crossings.push_back(
          {edge.from, edge.to, read->numbers[2], lines.number()});
      continue;
    }
    const auto read = ReadValueLine(text, 2);
    if (!read ||
        line != PlacementLine(read->numbers[0], read->numbers[1], read->value))
      Expected("a placement line 'V corresponds to P, isBelongTo=1...' or a "
               "crossing line",
               lines);
    if (!report.crossings.empty())
      throw Error("a placement line after the crossing lines",
                  lines.number());
    RequireOne(read->value, lines.number());
    report.placements.push_back(
        {read->numbers[0], read->numbers[1], lines.number()});
  }
}

}  // namespace

bool DpOptionTakesValue(std::string_view name) {
  for (const char *valued : {"--format", "--output", "--threads", "--time-limit",
                             "--memory", "--weight"})
    if (name == valued) return true;
  return false;
}

Report ReadReport(std::FILE *input) {
  Lines lines(input);
  Report report;
  const std::vector<std::string> arguments = ReadArgumentEcho(lines);
  report.graph_file = GraphFile(arguments);
  ReadGraphEcho(lines, arguments, report);
  ReadUpToWidth(lines, report);
  ReadPlacementsAndCrossings(lines, report);
  return report;
}

}  // namespace quorvel
