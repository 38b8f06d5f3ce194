// SPDX-License-Identifier: GPL-3.0-or-later
// A solve's answer as Quorvel-dp writes it and as Quorvel-draw draws it,
// by their own libraries: the JSON of the graph files' library, and the
// picture library's checks and SVG read from that JSON.
#ifndef QUORVEL_PYTHON_ANSWER_H
#define QUORVEL_PYTHON_ANSWER_H

#include <string>
#include <vector>

#include "quorvel/cutwidth_dp.h"
#include "quorvel/graph_files.h"

namespace quorvel_python {

// Quorvel-dp's JSON answer for the graph whose vertex v is names[v] (each
// name unique), read as an edge list; shown is the graph's name, and
// undirected how many of the edges (weights counted) are the second arc of
// an undirected edge.
std::string AnswerText(const std::vector<std::string> &names,
                       const std::vector<quorvel::Edge> &edges, const quorvel::Answer &answer,
                       const std::string &shown, int64_t undirected);

// The SVG picture Quorvel-draw makes of a JSON answer, with its default
// options. Throws quorvel::Error when the answer does not check out.
std::string AnswerPicture(const std::string &json);

}  // namespace quorvel_python

#endif  // QUORVEL_PYTHON_ANSWER_H
