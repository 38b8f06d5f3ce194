// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes Quorvel-draw's reading (reports and JSON), checking and drawing,
// in one diagram and in a window, with arbitrary input.
// Refusals are expected outcomes; a crash, a sanitizer report or a picture
// that is not one document is a finding.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "quorvel/picture.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // fmemopen reads a copy, which it may not be handed empty
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::FILE *input = fmemopen(bytes.data(), bytes.size(), "r");
  if (!input) input = std::fopen("/dev/null", "r");
  if (!input) return 0;
  try {
    const Report report = ReadAnswer(input);
    const Arrangement arrangement = CheckReport(report);
    // the default picture, then a window the input's size picks (the
    // two panels whatever the order's size; refused past its end)
    DrawOptions window;
    window.window = true;
    window.from = static_cast<int64_t>(size % 7);
    window.to = window.from + 1 + static_cast<int64_t>(size % 13);
    window.backward = Backward::kFull;
    window.labels = Labels::kLabel;  // the labels, where the default shows names
    for (const DrawOptions &options : {DrawOptions{}, window}) {
      const std::string svg = DrawPicture(report, arrangement, options);
      if (svg.compare(0, 5, "<?xml") != 0 ||
          svg.find('\0') != std::string::npos ||
          svg.compare(svg.size() - 7, 7, "</svg>\n") != 0)
        std::abort();
    }
  } catch (const Error &) {
  } catch (const std::bad_alloc &) {
  }
  std::fclose(input);
  return 0;
}
