// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of a solver's answer straight from the graph: the answer goes
// through Quorvel-dp's JSON and Quorvel-draw's reading of it, so that it is
// checked and drawn exactly as the two programs would.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "quorvel/graph_files.h"
#include "quorvel/picture.h"

namespace quorvel {

std::string DrawAnswer(const InputGraph &graph, const Answer &answer,
                       const std::string &name, const DrawOptions &options) {
  char *text = nullptr;
  size_t size = 0;
  std::FILE *out = open_memstream(&text, &size);
  if (!out) throw std::bad_alloc();
  try {
    WriteAnswerJson(out, graph, answer, name);
  } catch (...) {
    std::fclose(out);
    std::free(text);
    throw;
  }
  const bool failed = std::ferror(out) != 0;
  std::fclose(out);  // text and size hold the whole text from here
  std::unique_ptr<char, void (*)(void *)> owned(text, &std::free);
  if (failed) throw std::bad_alloc();
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> input(fmemopen(text, size, "r"),
                                                          &std::fclose);
  if (!input) throw Error(std::string("cannot read the answer back: ") + std::strerror(errno));
  const Report report = ReadJson(input.get());
  return DrawPicture(report, CheckReport(report), options);
}

}  // namespace quorvel
