// SPDX-License-Identifier: GPL-3.0-or-later
// The memory probe's cgroup limit, read from fixture folders laid out like
// /sys/fs/cgroup with a file laid out like /proc/self/cgroup.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "quorvel_shared.h"
#include "support.h"

namespace {

using quorvel_test::MakeTempDir;

// Writes text to dir/path, making the folders on the way.
void Write(const std::string &dir, const std::string &path,
           const std::string &text) {
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir((dir + "/" + path.substr(0, slash)).c_str(), 0700);
  std::ofstream(dir + "/" + path) << text;
}

const char kUnlimitedV1[] = "9223372036854771712\n";

TEST(CgroupMemoryLimit, TheLeastAlongThePathOfEitherVersion) {
  const struct {
    const char *name;
    const char *cgroup;  // the process's /proc/self/cgroup
    std::vector<std::pair<const char *, const char *>> files;  // under the root
    int64_t limit;
  } cases[] = {
      {"V2OwnCgroup", "0::/a/b\n",
       {{"a/b/memory.max", "5000000\n"}, {"a/memory.max", "max\n"}}, 5000000},
      {"V2Parent", "0::/a/b\n",
       {{"a/b/memory.max", "max\n"}, {"a/memory.max", "9000000\n"}}, 9000000},
      {"V2Unlimited", "0::/a\n", {{"a/memory.max", "max\n"}}, INT64_MAX},
      {"V1OwnCgroup", "4:memory:/a/b\n1:cpu:/\n0::/\n",
       {{"memory/a/b/memory.limit_in_bytes", "3000000\n"},
        {"memory/a/memory.limit_in_bytes", kUnlimitedV1},
        {"memory/memory.limit_in_bytes", kUnlimitedV1}},
       3000000},
      {"V1Parent", "4:memory:/a/b\n0::/\n",
       {{"memory/a/b/memory.limit_in_bytes", kUnlimitedV1},
        {"memory/a/memory.limit_in_bytes", "2000000\n"}},
       2000000},
      {"V1Root", "4:memory:/\n",
       {{"memory/memory.limit_in_bytes", "7000000\n"}}, 7000000},
      {"V1Unlimited", "4:memory:/a\n0::/\n",
       {{"memory/a/memory.limit_in_bytes", kUnlimitedV1},
        {"memory/memory.limit_in_bytes", kUnlimitedV1}},
       INT64_MAX},
      {"V1MountedWithAnother", "3:cpu,memory:/a\n",
       {{"cpu,memory/a/memory.limit_in_bytes", "4000000\n"}}, 4000000},
      // v1's memory beside v2 in unified/: the least of both
      {"HybridV1Less", "4:memory:/a\n0::/a\n",
       {{"memory/a/memory.limit_in_bytes", "6000000\n"},
        {"unified/a/memory.max", "8000000\n"}},
       6000000},
      {"HybridV2Less", "4:memory:/a\n0::/a\n",
       {{"memory/a/memory.limit_in_bytes", "8000000\n"},
        {"unified/a/memory.max", "6000000\n"}},
       6000000},
      // another controller's limit file is not the memory controller's
      {"V1OtherController", "5:pids:/a\n0::/\n",
       {{"pids/a/memory.limit_in_bytes", "1000\n"}}, INT64_MAX},
      {"NoCgroupFile", nullptr, {{"memory.max", "1000\n"}}, INT64_MAX},
      {"NoLimitFiles", "4:memory:/a\n0::/a\n", {}, INT64_MAX},
      {"MalformedLines", "memory\n4:memory\n::\n0::relative\n",
       {{"memory.max", "1000\n"}, {"memory/memory.limit_in_bytes", "1000\n"}},
       INT64_MAX},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTempDir("quorvel-cgroup");
    const std::string cgroup_file = dir + "/cgroup";
    if (c.cgroup) std::ofstream(cgroup_file) << c.cgroup;
    for (const auto &[path, text] : c.files) Write(dir, std::string("root/") + path, text);
    EXPECT_EQ(quorvel::CgroupMemoryLimit(cgroup_file, dir + "/root"), c.limit);
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
