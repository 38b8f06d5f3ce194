// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-dp's options, read in the usual way: `--name VALUE` or
// `--name=VALUE`, anywhere before `--`; one graph file.
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "quorvel_io.h"

const char kHelpText[] =
    "Usage: Quorvel-dp [OPTIONS] FILE\n"
    "The smallest directed cutwidth of the graph in FILE ('-': standard input),\n"
    "proven optimal, with an order of the vertices that has it.\n"
    "\n"
    "  --format F        how FILE is written: quorvel (Quorvel's 'n=' 'm=' file),\n"
    "                    edges (one 'FROM TO [WEIGHT]' per line) or dot (Graphviz);\n"
    "                    by default told from the name and the first lines\n"
    "  --lenient         read a Quorvel file that loses text as Quorvel does,\n"
    "                    with its warnings, instead of refusing it\n"
    "  --output O        report (Quorvel's report, the default), order (the\n"
    "                    width line, then the names in order) or json\n"
    "  --no-echo         leave the graph's echo out of the report\n"
    "  --threads N       use N threads (default: every core this process may use)\n"
    "  --time-limit S    stop after S seconds with the best order found\n"
    "  --memory SIZE     the most the tables and memos may take, e.g. 512M, 4G\n"
    "                    (default: what this process may use)\n"
    "  --help            print this and exit\n"
    "  --version         print the version and exit\n"
    "  --                end of the options: the next argument is FILE\n"
    "\n"
    "Exit status: 0 proven optimal, 1 error, 2 an order not proven optimal\n"
    "(time limit, interrupted, memory).\n";

namespace {

[[noreturn]] void Bad(const std::string &text) { throw QuorvelError(text); }

// The value of a numeric option, or a refusal naming option and value.
int ParseThreads(const std::string &option, const std::string &value) {
  char *end = nullptr;
  errno = 0;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || errno == ERANGE || n < 1 || n > 1024 ||
      !std::isdigit(static_cast<unsigned char>(value[0])))
    Bad(option + " wants a whole number of threads from 1 to 1024, not " +
        Quote(value));
  return static_cast<int>(n);
}

double ParseSeconds(const std::string &option, const std::string &value) {
  char *end = nullptr;
  errno = 0;
  const double s = std::strtod(value.c_str(), &end);
  // digits and a decimal point only: no hex, no "inf", no exponent games
  const bool plain = !value.empty() &&
                     value.find_first_not_of("0123456789.") == std::string::npos;
  if (!plain || *end != '\0' || errno == ERANGE || !std::isfinite(s) || s <= 0)
    Bad(option + " wants a number of seconds above 0, such as 10 or 2.5, not " +
        Quote(value));
  return s;
}

int64_t ParseSize(const std::string &option, const std::string &value) {
  size_t digits = 0;
  while (digits < value.size() &&
         std::isdigit(static_cast<unsigned char>(value[digits])))
    ++digits;
  std::string unit = value.substr(digits);
  int shift = -1;
  if (unit.empty() || unit == "B") shift = 0;
  for (const auto &[letter, bits] :
       {std::pair{'K', 10}, std::pair{'M', 20}, std::pair{'G', 30},
        std::pair{'T', 40}})
    if (!unit.empty() && (unit[0] == letter || unit[0] == letter + 32) &&
        (unit.size() == 1 || unit.substr(1) == "B" || unit.substr(1) == "iB"))
      shift = bits;
  int64_t bytes = 0;
  bool fits = digits > 0 && digits <= 18 && shift >= 0;
  if (fits) {
    bytes = std::stoll(value.substr(0, digits));
    fits = bytes > 0 && bytes <= (INT64_MAX >> shift);
  }
  if (!fits)
    Bad(option + " wants an amount of memory such as 512M or 4G, not " +
        Quote(value));
  return bytes << shift;
}

InputFormat ParseFormat(const std::string &option, const std::string &value) {
  if (value == "quorvel") return InputFormat::kQuorvel;
  if (value == "edges") return InputFormat::kEdges;
  if (value == "dot") return InputFormat::kDot;
  Bad(option + " wants quorvel, edges or dot, not " + Quote(value));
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
        name == "--no-echo" || name == "--lenient") {
      if (inline_value) Bad("option " + name + " takes no value");
      if (name == "--help" || name == "-h") line.help = true;
      if (name == "--version") line.version = true;
      if (name == "--no-echo") line.echo = false;
      if (name == "--lenient") line.lenient = true;
      continue;
    }
    if (name != "--format" && name != "--output" && name != "--threads" &&
        name != "--time-limit" && name != "--memory")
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
  }
  if (!have_path && !line.help && !line.version)
    Bad("no graph file given: Quorvel-dp [OPTIONS] FILE (--help lists the "
        "options)");
  return line;
}
