// The cutwidth model.
//
// Columns: the width Z, the placements x[v][p] and the crossings y[e][g]
// (see PlacementColumn and CrossingColumn), all integer. Minimizing Z over
//   each position holds one vertex, each vertex one position,
//   Z >= the number of edges crossing each gap,
//   y[e][g] = 1 whenever edge e's endpoints stand on either side of gap g,
// gives the smallest width of any arrangement.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "quorvel.h"

namespace {

// What the process holds before any model, the program, its libraries and
// GLPK's environment (its address space is about 8 MiB), with room to spare.
constexpr int64_t kBaseMemory = int64_t{16} << 20;

std::string Graph(int32_t n, int32_t m) {
  return Count(n, "vertex", "vertices") + " and " + Count(m, "edge", "edges");
}

std::string TooLarge(int32_t n, int32_t m, const char *what, int64_t count,
                     int64_t limit) {
  return "the model for " + Graph(n, m) + " needs " + std::to_string(count) +
         " " + what + ", more than GLPK's limit of " + std::to_string(limit);
}

// An amount of memory for a message, in MiB below 10 GiB and in GiB above,
// rounded up (a need) or down (a limit) so that a need above a limit always
// reads larger.
std::string Bytes(int64_t bytes, bool round_up) {
  const int64_t MiB = int64_t{1} << 20, GiB = int64_t{1} << 30;
  const int64_t unit = bytes < 10 * GiB ? MiB : GiB;
  const int64_t amount = bytes / unit + (round_up && bytes % unit != 0);
  return std::to_string(amount) + (unit == MiB ? " MiB" : " GiB");
}

// One constraint-matrix element per call, in GLPK's 1-based coordinate arrays.
struct Elements {
  std::vector<int> ia, ja;
  std::vector<double> ar;
  void Add(int row, int column, double value) {
    ia.push_back(row);
    ja.push_back(column);
    ar.push_back(value);
  }
};

}  // namespace

ModelSize ComputeModelSize(int32_t n, int32_t m, int64_t memory) {
  ModelSize s{};
  if (n < 0 || m < 0 || (n == 0 && m > 0))
    throw QuorvelError("no model for " + Graph(n, m));
  // n > 10^4 alone gives more than 10^8 columns; below that every product
  // here fits in 64 bits, checked in an order that keeps it so.
  const int64_t N = n, M = m;
  if (N * N > kMaxRowsOrColumns)
    throw QuorvelError(TooLarge(n, m, "columns", N * N + M * N + 1,
                                kMaxRowsOrColumns));
  s.NC = N * N + M * N + 1;
  if (s.NC > kMaxRowsOrColumns)
    throw QuorvelError(TooLarge(n, m, "columns", s.NC, kMaxRowsOrColumns));
  // Now n <= 10^4 and m*n <= 10^8, so m*T <= 10^8 * n^2 / 6 < 2^63.
  s.T = (N - 1) * N * (N + 1) / 6;
  s.NR = 2 * N + M * N + M * s.T;
  if (s.NR > kMaxRowsOrColumns)
    throw QuorvelError(TooLarge(n, m, "rows", s.NR, kMaxRowsOrColumns));
  s.NE = 2 * N * N + 2 * M * N + 3 * M * s.T;
  if (s.NE > kMaxElements)
    throw QuorvelError(TooLarge(n, m, "matrix elements", s.NE, kMaxElements));
  // With m*T <= 10^8, m*n^3 <= 8*m*T, so R*NC + 1 stays below 2^63.
  s.R = M * N * N * N + M * N + 2 * N;
  // Measured with bench/solve-memory (BENCHMARKS.md), from 0.8 to 11
  // million elements: the peak address space of a run through the build,
  // the simplex method and 20 s of branch and bound stays within 140 bytes
  // per element and 500 per row or column, plus what the process holds
  // before any model. Building alone takes about 70 and 140 (GLPK's copy
  // of the model and the coordinate arrays); the solve adds GLPK's working
  // copy of the LP, the basis factorization and the search tree. A header
  // of a few bytes can ask for tens of gigabytes, and running out halfway
  // would end the run inside GLPK or through the kernel.
  s.bytes = kBaseMemory + 140 * s.NE + 500 * (s.NR + s.NC);
  if (s.bytes > memory)
    throw QuorvelError("the model for " + Graph(n, m) + " needs about " +
                       Bytes(s.bytes, true) +
                       " of memory to build and solve, more than the " +
                       Bytes(memory, false) + " this process may use");
  return s;
}

namespace {

// The memory limit of this process's cgroup (v2), or INT64_MAX when there is
// none: the least memory.max from its own cgroup up to the root.
int64_t CgroupMemoryLimit() {
  std::ifstream cgroup("/proc/self/cgroup");
  std::string line, path;
  while (std::getline(cgroup, line))
    if (line.compare(0, 3, "0::") == 0) path = line.substr(3);
  int64_t limit = INT64_MAX;
  if (path.empty() || path[0] != '/') return limit;
  for (;;) {
    std::ifstream max("/sys/fs/cgroup" + path + "/memory.max");
    long long value = 0;
    if (max >> value && value > 0 && value < limit) limit = value;
    if (path == "/") break;
    const size_t slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return limit;
}

}  // namespace

int64_t AvailableMemory() {
  int64_t memory = INT64_MAX;  // unknown: no limit
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0)
    memory = static_cast<int64_t>(pages) * page_size;
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<uint64_t>(limit.rlim_cur) < static_cast<uint64_t>(memory))
    memory = static_cast<int64_t>(limit.rlim_cur);
  return std::min(memory, CgroupMemoryLimit());
}

glp_prob *BuildModel() {
  const int32_t n = num_of_vertices, m = num_of_edges;
  const ModelSize size = ComputeModelSize(n, m);
  const int NC = static_cast<int>(size.NC);
  // Anything else would wire the wrong columns or make GLPK abort.
  if (input_arr.size() != static_cast<size_t>(m))
    throw QuorvelError("the edge list holds " +
                       std::to_string(input_arr.size()) + " edges, not " +
                       std::to_string(m));
  for (const Edge &edge : input_arr)
    if (edge.from < 0 || edge.from >= n || edge.to < 0 || edge.to >= n)
      throw QuorvelError("edge " + std::to_string(edge.from) + " " +
                         std::to_string(edge.to) + " has an endpoint outside 0.." +
                         std::to_string(n - 1));

  // GLPK's arrays are 1-based: slot 0 is a placeholder.
  Elements el;
  el.ia.reserve(size.NE + 1);
  el.ja.reserve(size.NE + 1);
  el.ar.reserve(size.NE + 1);
  el.Add(0, 0, 0.0);

  glp_prob *P = glp_create_prob();
  glp_set_prob_name(P, "Quorvel");
  // A problem is mixed-integer as soon as it has an integer column.
  glp_set_obj_dir(P, GLP_MIN);

  glp_add_cols(P, NC);
  for (int j = 1; j <= NC; ++j) {
    glp_set_col_kind(P, j, GLP_IV);
    if (j > 1)
      glp_set_col_bnds(P, j, GLP_DB, 0.0, 1.0);
    else if (m > 0)
      glp_set_col_bnds(P, j, GLP_DB, 0.0, m);
    else  // GLPK rejects a double bound whose ends are equal
      glp_set_col_bnds(P, j, GLP_FX, 0.0, 0.0);
    glp_set_obj_coef(P, j, j == 1 ? 1.0 : 0.0);
  }
  std::printf("%lld, %lld %lld \n", static_cast<long long>(size.R),
              static_cast<long long>(size.NC),
              static_cast<long long>(size.R * size.NC + 1));

  // GLPK aborts on a request for no rows; n = 0 leaves Z alone.
  if (size.NR > 0) glp_add_rows(P, static_cast<int>(size.NR));
  int row = 0;

  // Position p holds exactly one vertex: sum over v of x[v][p] = 1.
  for (int32_t p = 0; p < n; ++p) {
    glp_set_row_bnds(P, ++row, GLP_FX, 1.0, 1.0);
    for (int32_t v = 0; v < n; ++v) el.Add(row, PlacementColumn(n, v, p), 1.0);
  }
  // Vertex v stands at exactly one position: sum over p of x[v][p] = 1.
  for (int32_t v = 0; v < n; ++v) {
    glp_set_row_bnds(P, ++row, GLP_FX, 1.0, 1.0);
    for (int32_t p = 0; p < n; ++p) el.Add(row, PlacementColumn(n, v, p), 1.0);
  }
  // Gap g: Z - sum over e of y[e][g] >= 0. The format has m*n width rows;
  // those past the n gaps hold Z alone and state Z >= 0.
  for (int64_t t = 0; t < int64_t{m} * n; ++t) {
    glp_set_row_bnds(P, ++row, GLP_LO, 0.0, 0.0);
    el.Add(row, 1, 1.0);
    if (t < n)
      for (int32_t e = 0; e < m; ++e)
        el.Add(row, CrossingColumn(n, e, static_cast<int32_t>(t)), -1.0);
  }
  // Edge e from a to b, with a at l and b at r: it crosses every gap g with
  // l <= g < r, so y[e][g] >= x[a][l] + x[b][r] - 1, written as
  // -x[a][l] - x[b][r] + y[e][g] >= -1.
  for (int32_t e = 0; e < m; ++e) {
    const int32_t a = input_arr[e].from, b = input_arr[e].to;
    for (int32_t l = 0; l < n; ++l)
      for (int32_t r = l + 1; r < n; ++r)
        for (int32_t g = l; g < r; ++g) {
          glp_set_row_bnds(P, ++row, GLP_LO, -1.0, 0.0);
          el.Add(row, PlacementColumn(n, a, l), -1.0);
          el.Add(row, PlacementColumn(n, b, r), -1.0);
          el.Add(row, CrossingColumn(n, e, g), 1.0);
        }
  }
  std::printf("%zu\n", el.ia.size());

  glp_load_matrix(P, static_cast<int>(el.ia.size() - 1), el.ia.data(),
                  el.ja.data(), el.ar.data());
  return P;
}
