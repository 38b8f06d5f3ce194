// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes Quorvel-draw's reading, checking and drawing with arbitrary input.
// Refusals are expected outcomes; a crash, a sanitizer report or a picture
// that is not one document is a finding.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "draw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // fmemopen reads a copy, which it may not be handed empty
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::FILE *input = fmemopen(bytes.data(), bytes.size(), "r");
  if (!input) input = std::fopen("/dev/null", "r");
  if (!input) return 0;
  try {
    const Report report = ReadReport(input);
    const Arrangement arrangement = CheckReport(report);
    const std::string svg = DrawPicture(report, arrangement);
    if (svg.compare(0, 5, "<?xml") != 0 || svg.find('\0') != std::string::npos ||
        svg.compare(svg.size() - 7, 7, "</svg>\n") != 0)
      std::abort();
  } catch (const QuorvelError &) {
  } catch (const std::bad_alloc &) {
  }
  std::fclose(input);
  return 0;
}
