// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the graph file reader with arbitrary file contents, and the model
// builder with every graph small enough to build quickly. Refusals are
// expected outcomes; anything else (a crash, a sanitizer report, a GLPK
// abort) is a finding.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "quorvel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/tmp/quorvel-fuzz-" + std::to_string(getpid());
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  try {
    InitializeGraph(path.c_str(), &num_of_vertices, &num_of_edges);
    ComputeModelSize(num_of_vertices, num_of_edges);
    InitializeInputArray(path.c_str(), input_arr, num_of_edges, num_of_vertices);
    if (ComputeModelSize(num_of_vertices, num_of_edges).NE < 20000)
      glp_delete_prob(BuildModel());
  } catch (const QuorvelError &) {
  } catch (const CannotOpenError &) {
  }
  return 0;
}
