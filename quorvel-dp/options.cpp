// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-dp's options, read in the usual way: `--name VALUE` or
// `--name=VALUE`, anywhere before `--`; one graph file.
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "quorvel_shared.h"

namespace quorvel {

const char kHelpText[] =
    "Usage: Quorvel-dp [OPTIONS] FILE\n"
    "The smallest directed cutwidth of the graph in FILE ('-': standard input),\n"
    "proven optimal, with an order of the vertices that has it.\n"
    "\n"
    "  --format F        how FILE is written: quorvel (Quorvel's 'n=' 'm=' file),\n"
    "                    edges (one 'FROM TO' per line), csv or tsv (FROM,TO rows,\n"
    "                    quoted names), dot (Graphviz), graphml, gml or pajek;\n"
    "                    by default told from the name and the first lines; any\n"
    "                    of them may be gzip-compressed\n"
    "  --weights         count each edge as often as its weight says: an edge\n"
    "                    list's or CSV file's third field or weight column,\n"
    "                    Pajek's value, the attribute weight (DOT, GraphML,\n"
    "                    GML); an edge without one counts once; by default\n"
    "                    every edge counts once\n"
    "  --weight NAME     the same, with the attribute or CSV column NAME\n"
    "  --undirected      every edge of an edge list or CSV file goes both ways\n"
    "  --lenient         read a Quorvel file that loses text as Quorvel does,\n"
    "                    with its warnings, instead of refusing it\n"
    "  --output O        report (Quorvel's report, the default), order (the\n"
    "                    width line, then the names in order) or json\n"
    "  --no-echo         leave the graph's echo out of the report\n"
    "  --no-crossings    leave the crossing lines out of the report\n"
    "  --threads N       use N threads; 0, the default: every core this process\n"
    "                    may use\n"
    "  --time-limit S    stop S seconds after the start (reading included) with\n"
    "                    the best order found, e.g. 10, 2.5, 1e3\n"
    "  --memory SIZE     the most the tables and memos may take, e.g. 512M, 1.5G,\n"
    "                    at least 1K (default: what this process may use)\n"
    "  --help            print this and exit\n"
    "  --version         print the version and exit\n"
    "  --                end of the options: the next argument is FILE\n"
    "\n"
    "Exit status: 0 proven optimal, 1 error, 2 an order not proven optimal\n"
    "(time limit, interrupted, memory).\n";

namespace {

[[noreturn]] void Bad(const std::string &text) { throw Error(text); }

// The value of a numeric option, or a refusal naming option and value.
int ParseThreads(const std::string &option, const std::string &value) {
  char *end = nullptr;
  errno = 0;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || errno == ERANGE || n < 0 || n > 1024 ||
      !std::isdigit(static_cast<unsigned char>(value[0])))
    Bad(option + " wants a whole number of threads from 1 to 1024 (0: every core), not " +
        Quote(value));
  return static_cast<int>(n);
}

// A limit this large is no limit: the run would not see its end.
constexpr double kEndlessSeconds = 1e9;  // about 31 years

double ParseSeconds(const std::string &option, const std::string &value) {
  char *end = nullptr;
  errno = 0;
  const double s = std::strtod(value.c_str(), &end);
  // decimals and exponents; no sign, no hex, no "inf" or "nan"
  const bool plain = !value.empty() &&
                     (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '.') &&
                     value.find_first_not_of("0123456789.eE+-") == std::string::npos;
  const bool huge = plain && *end == '\0' && (errno == ERANGE ? s > 1 : s >= kEndlessSeconds);
  if (huge) return 0;
  if (!plain || *end != '\0' || errno == ERANGE || !std::isfinite(s) || s <= 0)
    Bad(option + " wants a number of seconds above 0, such as 10, 2.5 or 1e3, not " +
        Quote(value));
  return s;
}

int64_t ParseSize(const std::string &option, const std::string &value) {
  size_t digits = 0;
  while (digits < value.size() &&
         (std::isdigit(static_cast<unsigned char>(value[digits])) || value[digits] == '.'))
    ++digits;
  const std::string number = value.substr(0, digits), unit = value.substr(digits);
  int shift = -1;
  if (unit.empty() || unit == "B" || unit == "b") shift = 0;
  for (const auto &[letter, bits] :
       {std::pair{'K', 10}, std::pair{'M', 20}, std::pair{'G', 30},
        std::pair{'T', 40}, std::pair{'P', 50}, std::pair{'E', 60}})
    if (!unit.empty() && (unit[0] == letter || unit[0] == letter + 32) &&
        (unit.size() == 1 || unit.substr(1) == "B" || unit.substr(1) == "iB"))
      shift = bits;
  const bool numeral = !number.empty() && number != "." &&
                       std::count(number.begin(), number.end(), '.') <= 1;
  if (!numeral || shift < 0)
    Bad(option + " wants an amount of memory such as 512M, 1.5G or 4G, not " +
        Quote(value));
  const double bytes = std::strtod(number.c_str(), nullptr) * std::ldexp(1.0, shift);
  // more than any machine has: no limit
  if (bytes >= std::ldexp(1.0, 62)) return 0;
  // the tables and memos take more than this before they hold anything
  if (bytes < 1024)
    Bad(option + " wants at least 1K of memory, such as 512M, 1.5G or 4G, not " +
        Quote(value));
  return static_cast<int64_t>(bytes);
}

InputFormat ParseFormat(const std::string &option, const std::string &value) {
  if (value == "quorvel") return InputFormat::kQuorvel;
  if (value == "edges") return InputFormat::kEdges;
  if (value == "dot") return InputFormat::kDot;
  if (value == "csv") return InputFormat::kCsv;
  if (value == "tsv") return InputFormat::kTsv;
  if (value == "graphml") return InputFormat::kGraphml;
  if (value == "gml") return InputFormat::kGml;
  if (value == "pajek") return InputFormat::kPajek;
  Bad(option + " wants quorvel, edges, csv, tsv, dot, graphml, gml or pajek, not " +
      Quote(value));
}

OutputKind ParseOutput(const std::string &option, const std::string &value) {
  if (value == "report") return OutputKind::kReport;
  if (value == "order") return OutputKind::kOrder;
  if (value == "json") return OutputKind::kJson;
  Bad(option + " wants report, order or json, not " + Quote(value));
}

}  // namespace

CommandLine ParseCommandLine(int argc, char **argv) {
  CommandLine line;
  bool have_path = false, options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_done || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      if (have_path)
        Bad("one graph file at a time: " + Quote(line.path) + " and " +
            Quote(arg));
      line.path = arg;
      have_path = true;
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const bool inline_value = equals != std::string::npos;
    // the options that take no value
    if (name == "--help" || name == "-h" || name == "--version" ||
        name == "--no-echo" || name == "--lenient" || name == "--weights" ||
        name == "--undirected" || name == "--no-crossings") {
      if (inline_value) Bad("option " + name + " takes no value");
      if (name == "--help" || name == "-h") line.help = true;
      if (name == "--version") line.version = true;
      if (name == "--no-echo") line.echo = false;
      if (name == "--lenient") line.lenient = true;
      if (name == "--weights") line.weights = true;
      if (name == "--undirected") line.undirected = true;
      if (name == "--no-crossings") line.crossings = false;
      continue;
    }
    if (!DpOptionTakesValue(name))
      Bad("unknown option " + Quote(name) + " (Quorvel-dp --help lists them)");
    std::string value;
    if (inline_value) {
      value = arg.substr(equals + 1);
    } else {
      if (i + 1 >= argc) Bad("option " + name + " needs a value");
      value = argv[++i];
    }
    if (name == "--format") line.format = ParseFormat(name, value);
    if (name == "--output") line.output = ParseOutput(name, value);
    if (name == "--threads") line.threads = ParseThreads(name, value);
    if (name == "--time-limit") line.time_limit = ParseSeconds(name, value);
    if (name == "--memory") line.memory = ParseSize(name, value);
    if (name == "--weight") {
      if (value.empty()) Bad("option --weight wants the name of an attribute or column");
      line.weight = value;
    }
  }
  if (!have_path && !line.help && !line.version)
    Bad("no graph file given: Quorvel-dp [OPTIONS] FILE (--help lists the "
        "options)");
  return line;
}

}  // namespace quorvel
