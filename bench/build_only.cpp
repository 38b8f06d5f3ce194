// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-build-only [--max-elements N] FILE: reads a graph file and builds
// its model exactly as Quorvel does, then stops before solving. Standard
// output gets what Quorvel prints up to the element count (no argument or
// graph echo); standard error gets "build_seconds S", the time BuildModel
// took, and "rows R", the rows of the problem it built. With --max-elements,
// a model of more than N elements is not built: exit status 3.
// bench/run-families times the solve as a full run minus this one.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "quorvel.h"

int main(int argc, char **argv) {
  long long max_elements = -1;
  if (argc == 4 && std::strcmp(argv[1], "--max-elements") == 0) {
    max_elements = std::atoll(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvel-build-only [--max-elements N] FILE\n");
    return 2;
  }
  const char *path = argv[1];
  try {
    InitializeGraph(path, &num_of_vertices, &num_of_edges);
    if (max_elements >= 0 &&
        ComputeModelSize(num_of_vertices, num_of_edges, INT64_MAX).NE >
            max_elements)
      return 3;
    InitializeInputArray(path, input_arr, num_of_edges, num_of_vertices);
    const auto start = std::chrono::steady_clock::now();
    glp_prob *P = BuildModel();
    const auto stop = std::chrono::steady_clock::now();
    std::fflush(stdout);
    std::fprintf(stderr, "build_seconds %.6f\nrows %d\n",
                 std::chrono::duration<double>(stop - start).count(),
                 glp_get_num_rows(P));
    // Like Quorvel, which deletes the problem after the report.
    glp_delete_prob(P);
    return 0;
  } catch (const CannotOpenError &error) {
    std::fprintf(stderr, "quorvel-build-only: %s\n", error.what());
  } catch (const QuorvelError &error) {
    std::fprintf(stderr, "quorvel-build-only: %s: %s\n", path, error.what());
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "quorvel-build-only: %s: out of memory\n", path);
  }
  return 1;
}
