// SPDX-License-Identifier: GPL-3.0-or-later
// Golden reports: for every graph examples/NAME.txt, the program's own lines
// (the argument echo, the graph echo, the sizing line, the element count and
// the report) must equal the committed examples/NAME.expected exactly.
// GLPK's progress messages are GLPK's and are left out.
//
// Each example runs from the source folder as "Quorvel examples/NAME.txt",
// so that the argument echo does not depend on where the build is. With
// QUORVEL_UPDATE_GOLDEN=1 in the environment the files are written instead
// of compared: scripts/update-golden does that.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "support.h"

namespace {

using quorvel_test::Preamble;
using quorvel_test::ReadFile;
using quorvel_test::Report;
using quorvel_test::RunOptions;
using quorvel_test::RunQuorvel;

const std::string kSource = QUORVEL_SOURCE_DIR;

// The names in examples/ that end in suffix, without it, sorted.
std::vector<std::string> Examples(const std::string &suffix) {
  std::vector<std::string> names;
  if (DIR *dir = opendir((kSource + "/examples").c_str())) {
    while (const dirent *entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        names.push_back(name.substr(0, name.size() - suffix.size()));
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Golden : public testing::TestWithParam<std::string> {};

TEST_P(Golden, ProgramLinesMatchTheCommittedFile) {
  const std::string graph = "examples/" + GetParam() + ".txt";
  const std::string golden = kSource + "/examples/" + GetParam() + ".expected";
  RunOptions options;
  options.directory = kSource;
  options.name = "Quorvel";
  const auto run = RunQuorvel({graph}, options);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  const std::string lines = Preamble(run.out) + Report(run.out);
  if (std::getenv("QUORVEL_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << lines;
    std::printf("wrote %s\n", golden.c_str());
    return;
  }
  // A multi-line comparison that fails shows a diff.
  EXPECT_EQ(lines, ReadFile(golden))
      << "in the diff, - lines are what the program printed, + lines what "
      << golden << " holds; scripts/update-golden rewrites it when the "
      << "change is meant";
}

INSTANTIATE_TEST_SUITE_P(Examples, Golden, testing::ValuesIn(Examples(".txt")),
                         [](const testing::TestParamInfo<std::string> &example) {
                           std::string name = example.param;
                           for (char &c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// A golden file whose graph was removed or renamed would never be compared.
TEST(GoldenFiles, EachBelongsToAGraph) {
  EXPECT_EQ(Examples(".expected"), Examples(".txt"));
}

}  // namespace
