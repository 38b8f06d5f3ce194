// SPDX-License-Identifier: GPL-3.0-or-later
// What every reader and writer of names and weights shares: the
// byte-order mark, weights as how many times an edge counts, and names
// printed so that two never look alike.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "formats.h"

namespace quorvel {

bool StripByteOrderMark(std::string &text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") != 0) return false;
  text.erase(0, 3);
  return true;
}

bool ParseMultiplicity(std::string_view text, int64_t *count) {
  if (text.empty() || text.size() > 40) return false;
  bool digits = true;
  for (const char c : text) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    if (text.size() > 10) return false;
    int64_t value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    if (value > INT32_MAX) return false;
    *count = value;
    return true;
  }
  // a decimal that is whole: "2.0", "1e3"; no sign, no hex, no "inf"
  const bool starts = (text[0] >= '0' && text[0] <= '9') || text[0] == '.';
  if (!starts || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos)
    return false;
  const std::string copy(text);
  char *end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (*end != '\0' || !(value >= 0 && value <= INT32_MAX) || value != std::floor(value))
    return false;
  *count = static_cast<int64_t>(value);
  return true;
}

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF are not).
size_t Utf8Length(std::string_view text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

}  // namespace

bool NeedsEscapes(std::string_view name, bool lines) {
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const size_t length = Utf8Length(name, i);
    if (length == 0 || (lines && (c < 0x20 || c == 0x7F))) return true;
    i += length;
  }
  return false;
}

std::string ShownName(std::string_view name, bool escaped) {
  if (!escaped) return std::string(name);
  std::string shown;
  shown.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const size_t length = Utf8Length(name, i);
    // a backslash before 'x' is escaped too: every "\x" printed is an escape
    const bool escape = length == 0 || c < 0x20 || c == 0x7F ||
                        (c == '\\' && i + 1 < name.size() && name[i + 1] == 'x');
    if (escape) {
      static const char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
      ++i;
    } else {
      shown.append(name.substr(i, length));
      i += length;
    }
  }
  return shown;
}

std::vector<std::string> ShownNames(const std::vector<std::string> &names, bool lines) {
  bool escaped = false;
  for (const std::string &name : names) escaped = escaped || NeedsEscapes(name, lines);
  std::vector<std::string> shown;
  if (!escaped) return shown;
  shown.reserve(names.size());
  for (const std::string &name : names) shown.push_back(ShownName(name, true));
  return shown;
}

}  // namespace quorvel
