// SPDX-License-Identifier: GPL-3.0-or-later
// What Quorvel-draw costs on the largest reports it is meant to draw: read,
// check and draw a report of n vertices and m edges, and each step alone.
//
//   BM_Draw    ReadReport, CheckReport and DrawPicture, as the program runs
//   BM_Read    ReadReport alone: the lines re-formatted and compared
//   BM_Check   CheckReport alone: the permutation, the width, the crossings
//   BM_Svg     DrawPicture alone
//   BM_DrawJson  ReadJson, CheckReport and DrawPicture on Quorvel-dp's JSON
//              answer for the same graph and order as BM_Draw's report
// Counters: input_B and svg_B, the report's and the picture's size, and
// us/line, the time per input line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "quorvel/picture.h"
#include "sample_report.h"

using namespace quorvel;

namespace {

Report Read(std::string &text) {
  std::FILE *input = fmemopen(text.data(), text.size(), "r");
  Report report = ReadAnswer(input);
  std::fclose(input);
  return report;
}

// The sample report of state.range(0) vertices and state.range(1) edges,
// each edge of reach state.range(2) at most (0: any).
std::string Sample(const benchmark::State &state) {
  return SampleReport(static_cast<int32_t>(state.range(0)),
                      static_cast<int32_t>(state.range(1)), 1, "sample.txt",
                      static_cast<int32_t>(state.range(2)));
}

void Count(benchmark::State &state, const std::string &text) {
  const double lines =
      static_cast<double>(std::count(text.begin(), text.end(), '\n'));
  state.counters["input_B"] = static_cast<double>(text.size());
  state.counters["us/line"] = benchmark::Counter(
      lines * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                        benchmark::Counter::kInvert);
}

// Reading an answer and drawing it, the whole of Quorvel-draw's work.
void ReadAndDraw(benchmark::State &state, std::string text) {
  size_t svg_bytes = 0;
  for (auto _ : state) {
    const Report report = Read(text);
    const std::string svg = DrawPicture(report, CheckReport(report));
    svg_bytes = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  Count(state, text);
  state.counters["svg_B"] = static_cast<double>(svg_bytes);
}

void BM_Draw(benchmark::State &state) { ReadAndDraw(state, Sample(state)); }

void BM_DrawJson(benchmark::State &state) {
  ReadAndDraw(state, SampleJson(static_cast<int32_t>(state.range(0)),
                                static_cast<int32_t>(state.range(1)), 1, "sample.txt",
                                static_cast<int32_t>(state.range(2))));
}

void BM_Read(benchmark::State &state) {
  std::string text = Sample(state);
  for (auto _ : state) benchmark::DoNotOptimize(Read(text).edges.data());
  Count(state, text);
}

void BM_Check(benchmark::State &state) {
  std::string text = Sample(state);
  const Report report = Read(text);
  for (auto _ : state) benchmark::DoNotOptimize(CheckReport(report).count.data());
  Count(state, text);
}

void BM_Svg(benchmark::State &state) {
  std::string text = Sample(state);
  const Report report = Read(text);
  const Arrangement arrangement = CheckReport(report);
  for (auto _ : state)
    benchmark::DoNotOptimize(DrawPicture(report, arrangement).data());
  Count(state, text);
}

// the bundled examples' size, one arc diagram, and the two panels up to
// 100,000 vertices (edges of short reach, so that the report stays 25 MB);
// the report and the JSON of 200,000 vertices and 667,000 edges, the size
// of a large distribution's dependency graph
#define SIZES                                                      \
  ->Args({5, 8, 0})->Args({50, 300, 0})->Args({200, 2000, 0})      \
      ->Args({1000, 3000, 0})->Args({100000, 150000, 8})           \
      ->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Draw) SIZES->Args({200000, 667000, 8});
BENCHMARK(BM_DrawJson)
    ->Args({50, 300, 0})
    ->Args({20000, 60000, 8})
    ->Args({200000, 667000, 8})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read) SIZES;
BENCHMARK(BM_Check) SIZES;
BENCHMARK(BM_Svg) SIZES;

}  // namespace

BENCHMARK_MAIN();
