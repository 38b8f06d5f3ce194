// quorvel-build-only FILE: reads a graph file and builds its model exactly
// as Quorvel does, then stops before solving. Standard output gets what
// Quorvel prints up to the element count (no argument or graph echo);
// standard error gets one line, "build_seconds S", the time BuildModel took.
// bench/run-families times the solve as a full run minus this one.
#include <chrono>
#include <cstdio>
#include <new>

#include "quorvel.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvel-build-only FILE\n");
    return 2;
  }
  const char *path = argv[1];
  try {
    InitializeGraph(path, &num_of_vertices, &num_of_edges);
    InitializeInputArray(path, input_arr, num_of_edges, num_of_vertices);
    const auto start = std::chrono::steady_clock::now();
    glp_prob *P = BuildModel();
    const auto stop = std::chrono::steady_clock::now();
    std::fflush(stdout);
    std::fprintf(stderr, "build_seconds %.6f\n",
                 std::chrono::duration<double>(stop - start).count());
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
