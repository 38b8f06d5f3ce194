// SPDX-License-Identifier: GPL-3.0-or-later
// A solve run from Python: the library works on a thread of its own while
// the calling thread, without the GIL, waits for it, wakes every few
// milliseconds to run Python's signal handlers and hands the library's
// progress to the Python callback. So Ctrl-C and an exception from the
// callback stop the solve soon after, other Python threads run meanwhile,
// and the callback only ever runs on the calling thread, holding the GIL.
#ifndef QUORVEL_PYTHON_SOLVE_H
#define QUORVEL_PYTHON_SOLVE_H

#include <pybind11/pybind11.h>

#include <cstdint>
#include <vector>

#include <quorvel/cutwidth_dp.h>

namespace quorvel_python {

// The library's result and the seconds the solve took, planning included.
struct Solution {
  quorvel::Result result;
  double seconds = 0;
};

// Called with the GIL held. progress is None or a callable taking a
// quorvel::Progress. When a Python exception stops the solve (Ctrl-C's
// KeyboardInterrupt, or one from progress), the best answer found is
// attached to it as the attribute "result" (a Solution) and it is raised
// once the library has returned. The library's own refusals propagate as
// std::invalid_argument.
Solution Solve(int32_t n, const std::vector<quorvel::Edge> &edges,
               quorvel::Options options, const pybind11::object &progress);

}  // namespace quorvel_python

#endif  // QUORVEL_PYTHON_SOLVE_H
