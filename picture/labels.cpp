// SPDX-License-Identifier: GPL-3.0-or-later
// Shortening names for the picture; see labels.h.
#include "labels.h"

#include <algorithm>
#include <unordered_map>

namespace quorvel {

namespace labels {
namespace {

const char kEllipsis[] = "\xe2\x80\xa6";

// Where each character of text starts, and one past the end.
std::vector<size_t> Starts(const std::string &text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) starts.push_back(i);
  if (starts.empty() || starts[0] != 0) starts.insert(starts.begin(), 0);
  starts.push_back(text.size());
  return starts;
}

// Characters from..to of text (to excluded), by their starts.
std::string Piece(const std::string &text, const std::vector<size_t> &starts,
                  size_t from, size_t to) {
  return text.substr(starts[from], starts[to] - starts[from]);
}

// The first head and the last tail characters around an ellipsis.
std::string Cut(const std::string &text, const std::vector<size_t> &starts,
                size_t head, size_t tail) {
  const size_t n = starts.size() - 1;
  return Piece(text, starts, 0, head) + kEllipsis +
         Piece(text, starts, n - tail, n);
}

// Characters two texts share at their start, and at their end.
size_t SharedStart(const std::string &a, const std::string &b) {
  const std::vector<size_t> sa = Starts(a), sb = Starts(b);
  size_t k = 0;
  while (k + 1 < sa.size() && k + 1 < sb.size() &&
         Piece(a, sa, k, k + 1) == Piece(b, sb, k, k + 1))
    ++k;
  return k;
}
size_t SharedEnd(const std::string &a, const std::string &b) {
  const std::vector<size_t> sa = Starts(a), sb = Starts(b);
  const size_t na = sa.size() - 1, nb = sb.size() - 1;
  size_t k = 0;
  while (k < na && k < nb &&
         Piece(a, sa, na - k - 1, na - k) == Piece(b, sb, nb - k - 1, nb - k))
    ++k;
  return k;
}

// text shortened to room so that its characters from `differs` on (where it
// stops agreeing with a name it would read like) show, `same_end` its
// characters at the end that agree.
std::string ShowDifference(const std::string &text, size_t room,
                           size_t differs, size_t same_end) {
  const std::vector<size_t> starts = Starts(text);
  const size_t n = starts.size() - 1;
  if (n <= room) return text;
  const size_t head = std::min(differs, room / 4);
  const size_t tail = std::min(same_end, room / 4);
  // one cut, after the difference or before it
  if (room - 1 - tail > differs) return Cut(text, starts, room - 1 - tail, tail);
  if (room - 1 - head > same_end) return Cut(text, starts, head, room - 1 - head);
  // two cuts, the difference between them
  const size_t middle = room - head - tail - 2;
  const size_t from = std::max(head, differs > 2 ? differs - 2 : 0);
  if (from + middle >= n - tail)
    return Piece(text, starts, 0, head) + kEllipsis +
           Piece(text, starts, from, n);
  return Piece(text, starts, 0, head) + kEllipsis +
         Piece(text, starts, from, from + middle) + kEllipsis +
         Piece(text, starts, n - tail, n);
}

}  // namespace

size_t Characters(const std::string &text) { return Starts(text).size() - 1; }

std::string Shorten(const std::string &text, size_t room) {
  room = std::max<size_t>(room, 5);
  const std::vector<size_t> starts = Starts(text);
  const size_t n = starts.size() - 1;
  if (n <= room) return text;
  // a path: its first folder, then as many of its last parts as fit
  const size_t lead = text.find_first_not_of('/');
  const size_t first = lead == std::string::npos ? lead : text.find('/', lead);
  if (first != std::string::npos) {
    const std::string folder = text.substr(0, first + 1);
    const size_t room_left = room - std::min(room, Characters(folder) + 2);
    for (size_t slash = text.find('/', first + 1); slash != std::string::npos;
         slash = text.find('/', slash + 1)) {
      const std::string rest = text.substr(slash + 1);
      if (!rest.empty() && Characters(rest) <= room_left)
        return folder + kEllipsis + "/" + rest;
    }
    // else the file whole, and what room is left of the start
    const std::string last = text.substr(text.rfind('/') + 1);
    if (!last.empty() && Characters(last) + 3 <= room)
      return Piece(text, starts, 0, room - 2 - Characters(last)) + kEllipsis +
             "/" + last;
  }
  const size_t head = (room - 1) / 2;
  return Cut(text, starts, head, room - 1 - head);
}

std::vector<std::string> Distinct(const std::vector<std::string> &names,
                                  size_t room) {
  room = std::max<size_t>(room, 5);
  std::vector<std::string> shown;
  shown.reserve(names.size());
  for (const std::string &name : names) shown.push_back(Shorten(name, room));
  const auto alike = [&]() {
    std::unordered_map<std::string, std::vector<size_t>> groups;
    for (size_t i = 0; i < shown.size(); ++i) groups[shown[i]].push_back(i);
    std::vector<std::vector<size_t>> out;
    for (auto &[text, members] : groups)
      if (members.size() > 1) out.push_back(std::move(members));
    std::sort(out.begin(), out.end());
    return out;
  };
  // names that read alike: each shows where it differs from the nearest
  for (const std::vector<size_t> &group : alike())
    for (const size_t i : group) {
      size_t differs = 0, same_end = 0;
      bool other = false;
      for (const size_t j : group)
        if (names[j] != names[i]) {
          other = true;
          differs = std::max(differs, SharedStart(names[i], names[j]));
          same_end = std::max(same_end, SharedEnd(names[i], names[j]));
        }
      if (other) shown[i] = ShowDifference(names[i], room, differs, same_end);
    }
  // still alike, or alike in full: numbered in their order
  for (const std::vector<size_t> &group : alike())
    for (size_t k = 0; k < group.size(); ++k)
      shown[group[k]] += " #" + std::to_string(k + 1);
  return shown;
}

}  // namespace labels

}  // namespace quorvel
