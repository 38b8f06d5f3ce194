// SPDX-License-Identifier: GPL-3.0-or-later
// What the graph files and the picture throw when they refuse their input.
#ifndef QUORVEL_ERROR_H
#define QUORVEL_ERROR_H

#include <stdexcept>
#include <string>

#include "quorvel/export.h"

namespace quorvel {

// A file, an answer or an option that cannot be used: what() says why in
// one line, line is the line of the input it is about, or 0.
struct QUORVEL_API Error : std::runtime_error {
  explicit Error(const std::string &message, long line_number = 0)
      : std::runtime_error(message), line(line_number) {}
  long line;
};

// The file cannot be opened: the programs print what() on standard output,
// as Quorvel does. Why has been said on standard error already.
struct QUORVEL_API CannotOpenError : std::runtime_error {
  CannotOpenError() : std::runtime_error("Cannot open input file!") {}
};

}  // namespace quorvel

#endif  // QUORVEL_ERROR_H
