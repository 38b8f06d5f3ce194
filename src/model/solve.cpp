// SPDX-License-Identifier: GPL-3.0-or-later
// Solving the model and printing the arrangement it finds.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "quorvel.h"

using quorvel::AvailableMemory;
using quorvel::PrintMessage;
using quorvel::PrintReport;
using quorvel::ReportCrossing;
using quorvel::ReportPlacement;

namespace {

// What a nonzero return code of glp_simplex or glp_intopt means.
const char *DescribeReturnCode(int code) {
  switch (code) {
    case GLP_EBADB: return "the initial basis is invalid";
    case GLP_ESING: return "the basis matrix is singular";
    case GLP_ECOND: return "the basis matrix is ill-conditioned";
    case GLP_EBOUND: return "some variable has incorrect bounds";
    case GLP_EFAIL: return "the solver failed";
    case GLP_EOBJLL: return "the objective reached its lower limit";
    case GLP_EOBJUL: return "the objective reached its upper limit";
    case GLP_EITLIM: return "the iteration limit was exceeded";
    case GLP_ETMLIM: return "the time limit was exceeded";
    case GLP_ENOPFS: return "the problem has no feasible solution";
    case GLP_ENODFS: return "the problem has no dual feasible solution";
    case GLP_EROOT: return "no optimal basis of the LP relaxation was given";
    case GLP_ESTOP: return "the search was stopped";
    case GLP_EMIPGAP: return "the search stopped at the MIP gap tolerance";
    default: return "unknown error";
  }
}

// What a solution status other than optimal means.
const char *DescribeStatus(int status) {
  switch (status) {
    case GLP_UNDEF: return "no solution was found";
    case GLP_FEAS: return "the solution found is not proved optimal";
    case GLP_INFEAS: return "the solution found is infeasible";
    case GLP_NOFEAS: return "the problem has no feasible solution";
    case GLP_UNBND: return "the problem is unbounded";
    default: return "unknown status";
  }
}

[[noreturn]] void Fail(const char *step, const std::string &why) {
  throw QuorvelError(std::string("the solver found no optimal arrangement: ") +
                     step + ": " + why);
}

// GLPK calls this after printing its own message about an internal error;
// returning would let it abort the process.
void ExitOnSolverError(void *path) {
  PrintMessage(static_cast<const char *>(path), 0,
               "GLPK stopped on an internal error");
  std::exit(1);
}

}  // namespace

bool CatchSolverErrors(const char *path) {
  // Left to itself, GLPK starts its environment in the first call, the
  // hook's included, and aborts when that fails for want of memory. Here
  // nothing may allocate: memory may have run out already.
  const int started = glp_init_env();
  if (started == 2 || started == 3) {
    PrintMessage(path, 0, started == 2 ? "out of memory: GLPK cannot start"
                                       : "GLPK cannot start on this system");
    return false;
  }
  glp_error_hook(ExitOnSolverError, const_cast<char *>(path));
  // GLPK stops through the hook when its own allocations would pass this,
  // before the kernel has to end the process for memory it cannot supply.
  try {
    const int64_t MiB = AvailableMemory() >> 20;
    glp_mem_limit(static_cast<int>(std::clamp<int64_t>(MiB, 1, INT_MAX)));
  } catch (const std::bad_alloc &) {
    PrintMessage(path, 0, "out of memory");
    return false;
  }
  return true;
}

void SolveModel(glp_prob *P) {
  // The LP relaxation first: the integer optimizer starts from its basis.
  int code = glp_simplex(P, nullptr);
  if (code != 0) Fail("simplex", DescribeReturnCode(code));
  if (glp_get_status(P) != GLP_OPT)
    Fail("simplex", DescribeStatus(glp_get_status(P)));
  code = glp_intopt(P, nullptr);
  if (code != 0) Fail("branch and bound", DescribeReturnCode(code));
  if (glp_mip_status(P) != GLP_OPT)
    Fail("branch and bound", DescribeStatus(glp_mip_status(P)));
}

void ReportSolution(glp_prob *P) {
  const int32_t n = num_of_vertices, m = num_of_edges;
  // the columns the solution holds at anything but 0, in column order
  int64_t cell = 0;
  const int64_t cells = int64_t{n} * n;
  const auto next_placement = [&](ReportPlacement *line) {
    for (; cell < cells; ++cell) {
      const int32_t v = static_cast<int32_t>(cell / n), p = static_cast<int32_t>(cell % n);
      const double x = glp_mip_col_val(P, PlacementColumn(n, v, p));
      if (x != 0) {
        *line = {v, p, x};
        ++cell;
        return true;
      }
    }
    return false;
  };
  int64_t crossing = 0;
  const int64_t crossings = int64_t{m} * n;
  const auto next_crossing = [&](ReportCrossing *line) {
    for (; crossing < crossings; ++crossing) {
      const int32_t e = static_cast<int32_t>(crossing / n), g = static_cast<int32_t>(crossing % n);
      const double y = glp_mip_col_val(P, CrossingColumn(n, e, g));
      if (y != 0) {
        const Edge &edge = input_arr[e];
        *line = {{edge.from, edge.to, edge.weight}, g, y};
        ++crossing;
        return true;
      }
    }
    return false;
  };
  PrintReport(std::lround(glp_mip_obj_val(P)), next_placement, next_crossing);
  glp_delete_prob(P);
}
