// SPDX-License-Identifier: GPL-3.0-or-later
// Quorvel-draw: draws the report of one Quorvel run as an SVG arc diagram.
//
//   Quorvel graph.txt | Quorvel-draw > graph.svg
//
// It reads Quorvel's standard output from the file named on its command
// line, or from standard input, checks that the report is a real
// arrangement of the printed width and only then writes the picture to
// standard output. Anything it cannot vouch for is one line on standard
// error and exit status 1, with nothing on standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "draw.h"

int main(int argc, char **argv) {
  IgnoreFileSizeSignal();
  program_name = "Quorvel-draw";
  if (argc > 2) {
    PrintMessage("usage", 0, "Quorvel-draw [FILE], FILE the output of Quorvel");
    return 1;
  }
  const bool from_stdin = argc < 2 || std::strcmp(argv[1], "-") == 0;
  const char *path = from_stdin ? "standard input" : argv[1];

  // open the input
  std::FILE *input = from_stdin ? stdin : std::fopen(path, "r");
  if (!input) {
    PrintMessage(path, 0, std::string("cannot open: ") + std::strerror(errno));
    return CloseOutput(path, 1);
  }
  try {
    // read the report, check it, draw it
    const Report report = ReadReport(input);
    const Arrangement arrangement = CheckReport(report);
    const std::string picture = DrawPicture(report, arrangement);
    std::fwrite(picture.data(), 1, picture.size(), stdout);
    return CloseOutput(path, 0);
  } catch (...) {
    ReportFailure(path);
  }
  return CloseOutput(path, 1);
}
