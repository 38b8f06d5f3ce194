// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel._core: the solver library as Python sees it. The graph arrives
// already numbered (the package's Python code maps names to 0..n-1 and
// back); this layer turns it into the library's edges, runs the solve
// (solve.h) and shows the library's records as read-only objects.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "answer.h"
#include "quorvel/cutwidth_dp.h"
#include "quorvel/graph_files.h"
#include "solve.h"

using namespace quorvel;

namespace py = pybind11;

namespace {

// The edges from three equally long lists of numbers.
std::vector<quorvel::Edge> Edges(const std::vector<int32_t> &from,
                                 const std::vector<int32_t> &to,
                                 const std::vector<int64_t> &weight) {
  if (from.size() != to.size() || from.size() != weight.size())
    throw std::invalid_argument("the edge lists differ in length");
  std::vector<quorvel::Edge> edges(from.size());
  for (size_t e = 0; e < edges.size(); ++e) edges[e] = {from[e], to[e], weight[e]};
  return edges;
}

py::object NoneBelowZero(double value) {
  return value < 0 ? py::none() : py::object(py::float_(value));
}

// The records a solve shows: its progress, each part, the solution.
void BindRecords(py::module_ &m) {
  py::class_<quorvel::Progress>(m, "Progress",
                                "Where a solve is, sent while a part is being solved "
                                "exactly (the argument of the progress callback).")
      .def_readonly("part", &quorvel::Progress::part,
                    "The part being solved, from 1, among the parts of two or "
                    "more vertices.")
      .def_readonly("parts", &quorvel::Progress::parts,
                    "How many parts of two or more vertices there are.")
      .def_readonly("vertices", &quorvel::Progress::vertices,
                    "The vertices of this part.")
      .def_property_readonly(
          "method",
          [](const quorvel::Progress &p) { return quorvel::MethodName(p.method); },
          "\"table\" or \"search\".")
      .def_readonly("best", &quorvel::Progress::best,
                    "The width of the best order of the part found so far.")
      .def_property_readonly(
          "proving",
          [](const quorvel::Progress &p) {
            return p.proving < 0 ? py::none() : py::object(py::int_(p.proving));
          },
          "The width the search is trying to prove possible, or None.")
      .def_property_readonly(
          "fraction", [](const quorvel::Progress &p) { return NoneBelowZero(p.fraction); },
          "The share of the part's work done, 0 to 1, where known (the table), "
          "else None.")
      .def_readonly("seconds", &quorvel::Progress::seconds,
                    "Seconds since the solve began.")
      .def("__repr__", [](const quorvel::Progress &p) {
        return "Progress(part " + std::to_string(p.part) + " of " +
               std::to_string(p.parts) + ", " + std::to_string(p.vertices) +
               " vertices, " + quorvel::MethodName(p.method) + ", best " +
               std::to_string(p.best) + ")";
      });

  py::class_<PartAnswer>(m, "Part",
                         "One strongly connected part of two or more vertices, as it "
                         "was solved.")
      .def_readonly("vertices", &PartAnswer::vertices)
      .def_readonly("edges", &PartAnswer::edges, "Edges inside the part, weights counted.")
      .def_readonly("lower_bound", &PartAnswer::lower_bound,
                    "The lower bound proved for this part.")
      .def_readonly("upper_bound", &PartAnswer::upper_bound,
                    "The width of its first heuristic order.")
      .def_readonly("width", &PartAnswer::width, "The width of the order kept for it.")
      .def_readonly("optimal", &PartAnswer::optimal,
                    "The width is the part's own smallest, proved.")
      .def_readonly("settled", &PartAnswer::settled,
                    "Nothing better is needed for the graph: optimal, or no more than "
                    "the graph's lower bound.")
      .def_readonly("proven", &PartAnswer::settled, "Deprecated: the same as settled.")
      .def_readonly("method", &PartAnswer::method,
                    "\"single vertex\", \"bounds\", \"table\" or \"search\".")
      .def_readonly("lower_bound_by", &PartAnswer::lower_bound_by,
                    "What proved the lower bound.")
      .def_readonly("width_by", &PartAnswer::width_by, "What found the order kept.")
      .def_readonly("seconds", &PartAnswer::seconds)
      .def("__repr__", [](const PartAnswer &p) {
        return "Part(" + std::to_string(p.vertices) + " vertices, width " +
               std::to_string(p.width) +
               (p.optimal ? ", optimal, " : p.settled ? ", within the graph's bound, " : ", not proven, ") +
               p.method + ")";
      });

  // The numbered answer; quorvel.Result puts the names on it.

  py::class_<Answer>(m, "Solution")
      .def_readonly("width", &Answer::width)
      .def_readonly("order", &Answer::order)
      .def_readonly("proven", &Answer::proven)
      .def_readonly("lower_bound", &Answer::lower_bound)
      .def_readonly("parts", &Answer::parts)
      .def_readonly("threads", &Answer::threads)
      .def_property_readonly("stop_reason",
                             [](const Answer &a) -> py::object {
                               if (a.reason.empty()) return py::none();
                               return py::str(a.reason);
                             })
      .def_readonly("seconds", &Answer::seconds);
}

// The functions: the solve, the files, the picture, the cores.
void BindFunctions(py::module_ &m) {
  m.def(
      "solve",
      [](int32_t n, const std::vector<int32_t> &from, const std::vector<int32_t> &to,
         const std::vector<int64_t> &weight, double time_limit, int threads,
         int64_t memory, const py::object &progress) {
        quorvel::Options options;
        options.time_limit = time_limit;
        options.threads = threads;
        options.memory = memory;
        return quorvel_python::Solve(n, Edges(from, to, weight), options, progress);
      },
      py::arg("n"), py::arg("from_"), py::arg("to"), py::arg("weight"),
      py::arg("time_limit"), py::arg("threads"), py::arg("memory"), py::arg("progress"),
      "Solves the numbered graph; see quorvel.cutwidth.");

  m.def(
      "order_width",
      [](int32_t n, const std::vector<int32_t> &from, const std::vector<int32_t> &to,
         const std::vector<int64_t> &weight, const std::vector<int32_t> &order) {
        return quorvel::OrderWidth(n, Edges(from, to, weight), order);
      },
      py::arg("n"), py::arg("from_"), py::arg("to"), py::arg("weight"), py::arg("order"),
      "The width of an order of the numbered graph; see quorvel.width.");

  m.def(
      "answer_json",
      [](const std::vector<std::string> &names, const std::vector<int32_t> &from,
         const std::vector<int32_t> &to, const std::vector<int64_t> &weight,
         const Answer &answer, const std::string &shown) {
        return quorvel_python::AnswerText(names, Edges(from, to, weight), answer, shown);
      },
      py::arg("names"), py::arg("from_"), py::arg("to"), py::arg("weight"),
      py::arg("answer"), py::arg("shown"),
      "Quorvel-dp's JSON answer for the named graph; see quorvel.Result.to_json.");
  m.def("answer_svg", &quorvel_python::AnswerPicture, py::arg("json"),
        "Quorvel-draw's picture of a JSON answer; see quorvel.Result._repr_svg_.");

  m.def("available_cores", &quorvel::AvailableCores,
        "The cores this process may run on.");
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The solver library behind the quorvel package (internal).";
  BindRecords(m);
  BindFunctions(m);
}
