// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel._core: the solver library as Python sees it. The graph arrives
// already numbered (the package's Python code maps names to 0..n-1 and
// back); this layer turns it into the library's edges, runs the solve
// (solve.h) and shows the library's records as read-only objects, which
// the package copies into its own (quorvel.Result, Part, Progress).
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

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "unknown"
#endif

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

// An answer as quorvel.Result holds it: the vertex numbers of its order,
// and attributes of the result and of its parts (quorvel.Part).
Answer AnswerFrom(const py::object &result, const std::vector<int32_t> &order) {
  Answer a;
  a.width = result.attr("width").cast<int64_t>();
  a.order = order;
  a.proven = result.attr("proven").cast<bool>();
  a.lower_bound = result.attr("lower_bound").cast<int64_t>();
  const py::object reason = result.attr("stop_reason");
  if (!reason.is_none()) a.reason = reason.cast<std::string>();
  a.memory_split = result.attr("_memory_split").cast<std::string>();
  a.threads = result.attr("threads").cast<int>();
  a.seconds = result.attr("seconds").cast<double>();
  for (const py::handle p : result.attr("parts")) {
    PartAnswer part;
    part.vertices = p.attr("vertices").cast<int32_t>();
    part.edges = p.attr("edges").cast<int64_t>();
    part.lower_bound = p.attr("lower_bound").cast<int64_t>();
    part.upper_bound = p.attr("upper_bound").cast<int64_t>();
    part.width = p.attr("width").cast<int64_t>();
    part.optimal = p.attr("optimal").cast<bool>();
    part.settled = p.attr("settled").cast<bool>();
    part.method = p.attr("method").cast<std::string>();
    part.lower_bound_by = p.attr("lower_bound_by").cast<std::string>();
    part.width_by = p.attr("width_by").cast<std::string>();
    part.seconds = p.attr("seconds").cast<double>();
    a.parts.push_back(std::move(part));
  }
  return a;
}

// The records a solve gives: its progress, each part, the solution.
void BindRecords(py::module_ &m) {
  // Read by quorvel.Progress, which the progress callback is given.
  py::class_<quorvel::Progress>(m, "Progress")
      .def_readonly("part", &quorvel::Progress::part)
      .def_readonly("parts", &quorvel::Progress::parts)
      .def_readonly("vertices", &quorvel::Progress::vertices)
      .def_property_readonly(
          "method", [](const quorvel::Progress &p) { return quorvel::MethodName(p.method); })
      .def_readonly("best", &quorvel::Progress::best)
      .def_readonly("lower_bound", &quorvel::Progress::lower_bound)
      .def_property_readonly("proving",
                             [](const quorvel::Progress &p) {
                               return p.proving < 0 ? py::none()
                                                    : py::object(py::int_(p.proving));
                             })
      .def_property_readonly(
          "fraction", [](const quorvel::Progress &p) { return NoneBelowZero(p.fraction); })
      .def_readonly("seconds", &quorvel::Progress::seconds);

  // Read by quorvel.Part, which puts the names of its vertices beside it.
  py::class_<PartAnswer>(m, "PartAnswer")
      .def_readonly("vertices", &PartAnswer::vertices)
      .def_readonly("edges", &PartAnswer::edges)
      .def_readonly("lower_bound", &PartAnswer::lower_bound)
      .def_readonly("upper_bound", &PartAnswer::upper_bound)
      .def_readonly("width", &PartAnswer::width)
      .def_readonly("optimal", &PartAnswer::optimal)
      .def_readonly("settled", &PartAnswer::settled)
      .def_readonly("method", &PartAnswer::method)
      .def_readonly("lower_bound_by", &PartAnswer::lower_bound_by)
      .def_readonly("width_by", &PartAnswer::width_by)
      .def_readonly("seconds", &PartAnswer::seconds);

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
      .def_readonly("memory_split", &Answer::memory_split)
      .def_readonly("seconds", &Answer::seconds);
}

// The functions: the solve, widths and parts, the files, the picture, the
// cores.
void BindFunctions(py::module_ &m) {
  m.def(
      "solve",
      [](int32_t n, const std::vector<int32_t> &from, const std::vector<int32_t> &to,
         const std::vector<int64_t> &weight, double time_limit, int threads,
         int64_t memory, const py::object &progress, double interval) {
        quorvel::Options options;
        options.time_limit = time_limit;
        options.threads = threads;
        options.memory = memory;
        return quorvel_python::Solve(n, Edges(from, to, weight), options, progress,
                                     interval);
      },
      py::arg("n"), py::arg("from_"), py::arg("to"), py::arg("weight"),
      py::arg("time_limit"), py::arg("threads"), py::arg("memory"), py::arg("progress"),
      py::arg("interval"), "Solves the numbered graph; see quorvel.cutwidth.");

  m.def(
      "order_width",
      [](int32_t n, const std::vector<int32_t> &from, const std::vector<int32_t> &to,
         const std::vector<int64_t> &weight, const std::vector<int32_t> &order) {
        return quorvel::OrderWidth(n, Edges(from, to, weight), order);
      },
      py::arg("n"), py::arg("from_"), py::arg("to"), py::arg("weight"), py::arg("order"),
      "The width of an order of the numbered graph; see quorvel.width.");

  m.def(
      "gap_counts",
      [](int32_t n, const std::vector<int32_t> &from, const std::vector<int32_t> &to,
         const std::vector<int64_t> &weight, const std::vector<int32_t> &order) {
        return quorvel::GapCounts(n, Edges(from, to, weight), order);
      },
      py::arg("n"), py::arg("from_"), py::arg("to"), py::arg("weight"), py::arg("order"),
      "The count at each gap of an order of the numbered graph.");

  m.def(
      "part_of",
      [](int32_t n, const std::vector<int32_t> &from, const std::vector<int32_t> &to,
         const std::vector<int64_t> &weight) {
        return quorvel::StronglyConnectedParts(n, Edges(from, to, weight)).of;
      },
      py::arg("n"), py::arg("from_"), py::arg("to"), py::arg("weight"),
      "The strongly connected part of each vertex of the numbered graph, as "
      "the solve numbers them.");

  m.def(
      "answer_json",
      [](const std::vector<std::string> &names, const std::vector<int32_t> &from,
         const std::vector<int32_t> &to, const std::vector<int64_t> &weight,
         const py::object &result, const std::vector<int32_t> &order,
         const std::string &shown, int64_t undirected) {
        return quorvel_python::AnswerText(names, Edges(from, to, weight),
                                          AnswerFrom(result, order), shown, undirected);
      },
      py::arg("names"), py::arg("from_"), py::arg("to"), py::arg("weight"),
      py::arg("result"), py::arg("order"), py::arg("shown"), py::arg("undirected") = 0,
      "Quorvel-dp's JSON answer for the named graph and a quorvel.Result of it "
      "(its order in vertex numbers); see quorvel.Result.to_json.");
  m.def("answer_svg", &quorvel_python::AnswerPicture, py::arg("json"),
        "Quorvel-draw's picture of a JSON answer; see quorvel.Result._repr_svg_.");

  m.def("available_cores", &quorvel::AvailableCores,
        "The cores this process may run on.");
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The solver library behind the quorvel package (internal).";
  m.attr("version") = QUORVEL_VERSION;
  BindRecords(m);
  BindFunctions(m);
  // solves left running on daemon threads, stopped as the interpreter ends
  Py_AtExit(&quorvel_python::StopSolvesAtExit);
}
