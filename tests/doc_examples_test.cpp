// SPDX-License-Identifier: GPL-3.0-or-later
// Every shell example of the README and the man pages, run and compared
// with what it shows, so that none can drift from the programs: each
// `$ COMMAND` line (with its indented continuation lines) of a ```sh block
// of README.md or of a .nf block of a man page runs in /bin/sh, one folder
// a file, and its standard output and standard error together must be the
// lines shown under it. Times ("0.004 s") and thread counts are left out
// of the comparison, and every number in a block the README marks with
// "<!-- compared with any numbers -->"; a shown line starting with "..."
// stands for any lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <sstream>

#include "support.h"

namespace {

using quorvel_test::RunOptions;
using quorvel_test::RunResult;

struct Example {
  std::string command;
  std::vector<std::string> shown;  // the lines under it
  bool any_numbers = false;
  int line = 0;  // of the document
};

// The examples of a Markdown file's ```sh blocks.
std::vector<Example> MarkdownExamples(const std::string &text) {
  std::vector<Example> examples;
  std::istringstream lines(text);
  std::string line, previous;
  bool in_block = false, any_numbers = false;
  bool command_open = false;  // lines indented now continue the command
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!in_block && line == "```sh") {
      in_block = true;
      any_numbers = previous == "<!-- compared with any numbers -->";
      command_open = false;
    } else if (in_block && line == "```") {
      in_block = false;
      command_open = false;
    } else if (in_block && line.rfind("$ ", 0) == 0) {
      examples.push_back({line.substr(2), {}, any_numbers, number});
      command_open = true;
    } else if (in_block && command_open && !line.empty() && line[0] == ' ' &&
               examples.back().shown.empty()) {
      examples.back().command += "\n" + line;
    } else if (in_block && command_open) {
      examples.back().shown.push_back(line);
    }
    previous = line;
  }
  return examples;
}

// roff's escapes in an example: \e a backslash, \- a minus, \& nothing.
std::string Unroff(const std::string &line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      const char next = line[i + 1];
      if (next == 'e') { out += '\\'; ++i; continue; }
      if (next == '-') { out += '-'; ++i; continue; }
      if (next == '&') { ++i; continue; }
    }
    out += line[i];
  }
  return out;
}

// The examples of a man page's .nf blocks.
std::vector<Example> ManExamples(const std::string &text) {
  std::vector<Example> examples;
  std::istringstream lines(text);
  std::string line;
  bool in_block = false, has_command = false;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (line == ".nf") {
      in_block = true;
      has_command = false;
    } else if (line == ".fi") {
      in_block = false;
    } else if (in_block && line.rfind("$ ", 0) == 0) {
      examples.push_back({Unroff(line.substr(2)), {}, false, number});
      has_command = true;
    } else if (in_block && has_command) {
      examples.back().shown.push_back(Unroff(line));
    }
  }
  return examples;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Text with times ("0.004 s" as "T s") and thread counts ("with 4 threads"
// as "with N threads") left out, and with any_numbers every run of digits
// as N.
std::string Normalised(const std::string &text, bool any_numbers) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (IsDigit(text[i]) && (i == 0 || !IsDigit(text[i - 1]))) {
      size_t end = i;
      while (end < text.size() && IsDigit(text[end])) ++end;
      // a time: digits, a point, digits, " s" and no letter after it
      size_t point = end;
      if (point < text.size() && text[point] == '.' && point + 1 < text.size() &&
          IsDigit(text[point + 1])) {
        size_t after = point + 1;
        while (after < text.size() && IsDigit(text[after])) ++after;
        if (text.compare(after, 2, " s") == 0 &&
            (after + 2 == text.size() || !std::isalnum(static_cast<unsigned char>(text[after + 2])))) {
          out += "T s";
          i = after + 2;
          continue;
        }
      }
      const bool threads = out.size() >= 5 && out.compare(out.size() - 5, 5, "with ") == 0 &&
                           text.compare(end, 7, " thread") == 0;
      if (threads || any_numbers) {
        out += "N";
        i = end;
        if (threads) {
          out += " threads";
          i = end + 7;
          if (i < text.size() && text[i] == 's') ++i;
        }
        continue;
      }
      out.append(text, i, end - i);
      i = end;
      continue;
    }
    out += text[i++];
  }
  return out;
}

// Whether the output's lines are the shown ones, "..." standing for any.
bool Matches(const std::vector<std::string> &out, size_t o,
             const std::vector<std::string> &shown, size_t s) {
  if (s == shown.size()) return o == out.size();
  if (shown[s].rfind("...", 0) == 0) {
    for (size_t skip = o; skip <= out.size(); ++skip)
      if (Matches(out, skip, shown, s + 1)) return true;
    return false;
  }
  return o < out.size() && out[o] == shown[s] && Matches(out, o + 1, shown, s + 1);
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs a document's examples in order, in a fresh folder that shows the
// source's examples/ and tests/ and the build's programs as build/ and on
// the PATH; the man pages' files (path3.txt, ...) stand in it too.
void RunExamples(const std::string &document, const std::vector<Example> &examples) {
  ASSERT_FALSE(examples.empty()) << document << " shows no example";
  const std::string dir = quorvel_test::MakeTempDir("quorvel-doc");
  for (const char *link : {"examples", "tests", "docs", "bench"})
    ASSERT_EQ(symlink((std::string(QUORVEL_SOURCE_DIR "/") + link).c_str(),
                      (dir + "/" + link).c_str()), 0);
  ASSERT_EQ(symlink(QUORVEL_BUILD_DIR, (dir + "/build").c_str()), 0);
  for (const char *file : {"path3.txt", "cycle3.txt", "mixed5.txt"})
    ASSERT_EQ(symlink((std::string(QUORVEL_SOURCE_DIR "/examples/") + file).c_str(),
                      (dir + "/" + file).c_str()), 0);
  const char *path = std::getenv("PATH");
  for (const Example &e : examples) {
    SCOPED_TRACE(document + ":" + std::to_string(e.line) + ": " + e.command);
    RunOptions options;
    options.directory = dir;
    options.error_to_output = true;
    options.seconds = 120;
    options.environment = {std::string("PATH=" QUORVEL_BUILD_DIR ":") + (path ? path : "/usr/bin:/bin")};
    const RunResult run = quorvel_test::Run("/bin/sh", {"-c", e.command}, options);
    const std::vector<std::string> out = Lines(Normalised(run.out, e.any_numbers));
    std::string shown_text;
    for (const std::string &s : e.shown) shown_text += s + "\n";
    const std::vector<std::string> shown = Lines(Normalised(shown_text, e.any_numbers));
    EXPECT_TRUE(Matches(out, 0, shown, 0)) << "shown:\n" << shown_text << "printed:\n" << run.out;
  }
  // the folder and what the examples left in it
  const RunResult removed = quorvel_test::Run("/bin/rm", {"-rf", dir});
  EXPECT_EQ(removed.status, 0);
}

std::string Source(const char *file) {
  return quorvel_test::ReadFile(std::string(QUORVEL_SOURCE_DIR "/") + file);
}

TEST(DocExamples, Readme) {
  RunExamples("README.md", MarkdownExamples(Source("README.md")));
}

TEST(DocExamples, ManPages) {
  for (const char *page : {"man/Quorvel-dp.1", "man/Quorvel.1", "man/Quorvel-draw.1"}) {
    SCOPED_TRACE(page);
    RunExamples(page, ManExamples(Source(page)));
  }
}

}  // namespace
