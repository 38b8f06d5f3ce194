// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of a solver's answer straight from the graph: the answer goes
// through Quorvel-dp's JSON and Quorvel-draw's reading of it, so that it is
// checked and drawn exactly as the two programs would.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "quorvel/graph_files.h"
#include "quorvel/picture.h"

namespace quorvel {

std::string DrawAnswer(const InputGraph &graph, const Answer &answer,
                       const std::string &name, const DrawOptions &options) {
  std::string text = AnswerJson(graph, answer, name);
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> input(fmemopen(text.data(), text.size(), "r"),
                                                          &std::fclose);
  if (!input) throw Error(std::string("cannot read the answer back: ") + std::strerror(errno));
  const Report report = ReadJson(input.get());
  return DrawPicture(report, CheckReport(report), options);
}

}  // namespace quorvel
