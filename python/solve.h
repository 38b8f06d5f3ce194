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

#include "quorvel/cutwidth_dp.h"
#include "quorvel/graph_files.h"

namespace quorvel_python {

// Called with the GIL held. Returns the library's result with the seconds
// the solve took, planning included. progress is None or a callable taking a
// quorvel::Progress. When a Python exception stops the solve (Ctrl-C's
// KeyboardInterrupt, or one from progress), the best answer found is
// attached to it as the attribute "result" (an Answer) and it is raised
// once the library has returned. The library's own refusals propagate as
// std::invalid_argument.
quorvel::Answer Solve(int32_t n, const std::vector<quorvel::Edge> &edges,
               quorvel::Options options, const pybind11::object &progress);

}  // namespace quorvel_python

#endif  // QUORVEL_PYTHON_SOLVE_H
