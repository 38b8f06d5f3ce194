// SPDX-License-Identifier: GPL-3.0-or-later
// A solve run from Python: the library works on a thread of its own while
// the calling thread, without the GIL, waits for it, wakes every few
// milliseconds to run Python's signal handlers and hands the library's
// progress to the Python callback, repeating the last at a steady interval
// while the library has no news. So Ctrl-C and an exception from the
// callback stop the solve soon after, other Python threads run meanwhile,
// and the callback only ever runs on the calling thread, holding the GIL.
// A solve on a daemon thread when the interpreter exits is stopped, its
// thread joined, and the calling thread never comes back into Python.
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
// quorvel::Progress, called at least every interval seconds while the solve
// runs (the last news again, its seconds brought up to date) and once as
// it ends. When a Python exception stops the solve (Ctrl-C's
// KeyboardInterrupt, or one from progress), the best answer found is
// attached to it as the attribute "result" (an Answer) and it is raised
// once the library has returned. The library's own refusals propagate as
// std::invalid_argument.
quorvel::Answer Solve(int32_t n, const std::vector<quorvel::Edge> &edges,
                      quorvel::Options options, const pybind11::object &progress,
                      double interval);

// At the interpreter's exit, after Python's own finalization: stops every
// solve still running (on daemon threads) and waits a little for their
// threads to be joined. Registered once, as the module is loaded.
void StopSolvesAtExit();

}  // namespace quorvel_python

#endif  // QUORVEL_PYTHON_SOLVE_H
