// SPDX-License-Identifier: GPL-3.0-or-later
// Names shortened to the room a picture has for them, so that a reader can
// still tell them apart: cut in the middle, where long names (paths,
// package names with their versions) say least, and never two alike.
#ifndef QUORVEL_PICTURE_LABELS_H
#define QUORVEL_PICTURE_LABELS_H

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel::labels {

// The characters (UTF-8 sequences) of text; a stray byte counts as one.
size_t Characters(const std::string &text);

// text in at most room characters (room of 5 or more): unchanged when it
// fits, else its start and end around an ellipsis. A path keeps its first
// folder and as many of its last parts as fit: "suitesparse/…/umfpack.h".
std::string Shorten(const std::string &text, size_t room);

// Every name of names shortened to room, the shortened ones made distinct:
// names that would read alike show where they differ, and names that are
// alike in full (or still read alike) get " #1", " #2", ... in their order.
std::vector<std::string> Distinct(const std::vector<std::string> &names,
                                  size_t room);

}  // namespace quorvel::labels

#endif  // QUORVEL_PICTURE_LABELS_H
