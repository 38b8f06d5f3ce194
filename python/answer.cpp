// SPDX-License-Identifier: GPL-3.0-or-later
// The answer through Quorvel-dp's writer and Quorvel-draw's reader, checks
// and picture.
#include "answer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "quorvel/picture.h"

using namespace quorvel;

namespace quorvel_python {

std::string AnswerText(const std::vector<std::string> &names,
                       const std::vector<quorvel::Edge> &edges, const Answer &answer,
                       const std::string &shown, int64_t undirected) {
  // AnswerJson takes a whole InputGraph, so one is put together as if read from an edge list. The
  // edges' ends index names, so each name has to keep the position of its vertex number.
  InputGraph graph;
  graph.format = InputFormat::kEdges;
  graph.names = names;
  graph.edges.reserve(edges.size());
  for (const quorvel::Edge &e : edges) graph.edges.push_back({e.from, e.to, e.weight});
  graph.undirected_edges = undirected;
  return AnswerJson(graph, answer, shown);
}

// The stream reads json's own bytes, so json has to outlive it; mode "r" writes nothing, which is
// what the const_cast relies on.
std::string AnswerPicture(const std::string &json) {
  // Quorvel-draw reads a stream too.
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> input(
      fmemopen(const_cast<char *>(json.data()), json.size(), "r"), &std::fclose);
  if (!input) throw Error(std::string("cannot read the answer: ") + std::strerror(errno));
  const Report report = ReadJson(input.get());
  return DrawPicture(report, CheckReport(report));
}

}  // namespace quorvel_python
