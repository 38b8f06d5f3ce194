// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-draw: draws the report of one Quorvel or Quorvel-dp run as SVG.
//
//   Quorvel graph.txt | Quorvel-draw > graph.svg
//
// It reads the solver's standard output from the file named on its command
// line, or from standard input, checks that the report is a real
// arrangement of the printed width and only then writes the picture to
// standard output. Anything it cannot vouch for is one line on standard
// error and exit status 1, with nothing on standard output.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quorvel/picture.h"
#include "quorvel_shared.h"

using namespace quorvel;

namespace {

const char kHelp[] =
    "usage: Quorvel-draw [OPTION]... [FILE]\n"
    "Draws the answer in FILE (standard input when absent or -), the output\n"
    "of Quorvel or Quorvel-dp (its report or its --output json), as SVG on\n"
    "standard output, after checking it. Up to 60 vertices the picture is\n"
    "one arc diagram; above, the cut profile of the whole order over the\n"
    "arc diagram of a window around the first gap at the width.\n"
    "\n"
    "  --window FROM:TO   the window: positions FROM to TO (at most 150)\n"
    "  --around VERTEX    the window: 36 positions around VERTEX (its name\n"
    "                     in JSON, else its number)\n"
    "  --backward none|light|full\n"
    "                     backward edges and self-loops: left out, pale, or\n"
    "                     with arrow heads (default: light in one diagram,\n"
    "                     none in a window)\n"
    "  --whole            one arc diagram of every vertex, however large\n"
    "  --labels name|label\n"
    "                     what names a vertex of a JSON answer under its dot:\n"
    "                     its name (the default), or its label where it has\n"
    "                     one (a DOT label)\n"
    "  --title TEXT       TEXT in the caption in place of the graph's name\n"
    "  --help             this text\n";

// A bad command line: one line and status 1.
[[noreturn]] void Usage(const std::string &text) {
  throw Error(text + " (Quorvel-draw --help lists the options)");
}

// A whole number of digits only, within int32_t.
bool Position(const std::string &text, int64_t &value) {
  if (text.empty() || text.size() > 10 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  value = std::strtoll(text.c_str(), nullptr, 10);
  return value <= INT32_MAX;
}

struct CommandLine {
  DrawOptions options;
  const char *file = nullptr;  // null: standard input
  bool help = false;
};

CommandLine ReadCommandLine(int argc, char **argv) {
  CommandLine line;
  DrawOptions &options = line.options;
  bool files_only = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (files_only || arg == "-" || arg.compare(0, 1, "-") != 0) {
      if (line.file)
        Usage("one file at most, not " + Quote(line.file) + " and " +
              Quote(arg));
      line.file = argv[i];
      continue;
    }
    if (arg == "--") {
      files_only = true;
      continue;
    }
    // --name VALUE or --name=VALUE
    std::string value;
    const size_t equals = arg.find('=');
    const bool inline_value = equals != std::string::npos;
    if (inline_value) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
    }
    const auto take = [&]() {
      if (inline_value) return value;
      if (i + 1 >= argc) Usage(arg + " needs a value");
      return std::string(argv[++i]);
    };
    if (arg == "--help" && !inline_value) {
      line.help = true;
    } else if (arg == "--whole" && !inline_value) {
      options.whole = true;
    } else if (arg == "--window") {
      value = take();
      const size_t colon = value.find(':');
      if (colon == std::string::npos ||
          !Position(value.substr(0, colon), options.from) ||
          !Position(value.substr(colon + 1), options.to) ||
          options.from >= options.to)
        Usage("--window " + Quote(value) +
              ": FROM:TO, two positions with FROM below TO");
      if (options.to - options.from + 1 > kLargestWindow)
        Usage("--window " + Quote(value) + ": at most " +
              std::to_string(kLargestWindow) +
              " positions fit a window (--whole draws them all)");
      options.window = true;
    } else if (arg == "--around") {
      options.vertex = take();
      options.around = true;
    } else if (arg == "--backward") {
      value = take();
      options.backward = value == "none"    ? Backward::kNone
                         : value == "light" ? Backward::kLight
                         : value == "full"  ? Backward::kFull
                                            : Backward::kDefault;
      if (options.backward == Backward::kDefault)
        Usage("--backward " + Quote(value) + ": none, light or full");
    } else if (arg == "--labels") {
      value = take();
      if (value != "name" && value != "label")
        Usage("--labels " + Quote(value) + ": name or label");
      options.labels = value == "label" ? Labels::kLabel : Labels::kName;
    } else if (arg == "--title") {
      options.title = take();
      options.titled = true;
    } else {
      Usage("unknown option " + Quote(argv[i]));
    }
  }
  if (options.window && options.around)
    Usage("--window and --around both choose the window: give one");
  if (options.whole && (options.window || options.around))
    Usage("--whole draws every vertex: it takes no window");
  return line;
}

}  // namespace

int main(int argc, char **argv) {
  IgnoreFileSizeSignal();
  program_name = "Quorvel-draw";
  CommandLine line;
  try {
    line = ReadCommandLine(argc, argv);
  } catch (...) {
    ReportFailure(nullptr);
    return 1;
  }
  if (line.help) {
    std::fputs(kHelp, stdout);
    return CloseOutput(nullptr, 0);
  }
  const bool from_stdin = !line.file || std::strcmp(line.file, "-") == 0;
  const char *path = from_stdin ? "standard input" : line.file;

  // open the input
  std::FILE *input = from_stdin ? stdin : std::fopen(path, "r");
  if (!input) {
    PrintMessage(path, 0, std::string("cannot open: ") + std::strerror(errno));
    return CloseOutput(path, 1);
  }
  try {
    // read the answer, check it, draw it
    const Report report = ReadAnswer(input);
    const Arrangement arrangement = CheckReport(report);
    line.options.input = path;
    const std::string picture = DrawPicture(report, arrangement, line.options);
    std::fwrite(picture.data(), 1, picture.size(), stdout);
    return CloseOutput(path, 0);
  } catch (...) {
    ReportFailure(path);
  }
  return CloseOutput(path, 1);
}
