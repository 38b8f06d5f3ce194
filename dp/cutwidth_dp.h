// SPDX-License-Identifier: GPL-3.0-or-later
// The smallest directed cutwidth, exactly, by dynamic programming over
// vertex sets: the solver of Quorvel-dp.
//
// The graph is split into strongly connected parts first. Placed so that
// every edge between two parts points backward, the parts do not interact:
// the width is the largest width of one part, and an acyclic graph has
// width 0. A part of k vertices is solved over its 2^k vertex sets, with one
// byte per set while the widths fit in 8 bits (two or four bytes beyond).
//
//   DpSolution s = SolveCutwidth(n, edges);   // s.width, s.order
//
// or, to check the memory before solving, PlanCutwidth, then SolvePlan.
#ifndef QUORVEL_CUTWIDTH_DP_H
#define QUORVEL_CUTWIDTH_DP_H

#include <cstdint>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "quorvel_io.h"  // Edge, QuorvelError

// The strongly connected parts of a graph, numbered so that every edge
// between two parts runs from a higher-numbered part to a lower-numbered
// one: placing the parts in their order makes every such edge point back.
struct Components {
  std::vector<int32_t> of;       // the part of each vertex
  std::vector<int32_t> start;    // part c is members[start[c] .. start[c+1])
  std::vector<int32_t> members;  // the vertices, part by part, ascending
  int32_t count() const { return static_cast<int32_t>(start.size()) - 1; }
  int32_t size(int32_t c) const { return start[c + 1] - start[c]; }
};

// Finds the parts without recursion, in time and memory linear in n + m.
// Self-loops are ignored; endpoints must lie in 0..n-1.
Components FindComponents(int32_t n, const std::vector<Edge> &edges);

// One part prepared for its dynamic programme: the edges inside it as bit
// masks over its own vertex numbers (the rank in Components::members).
struct DpPart {
  int k = 0;
  // Edge multiplicities in binary: bit p of the number of edges u -> v is
  // bit v of out[p * k + u] and bit u of in[p * k + v].
  int planes = 0;
  std::vector<uint64_t> out, in;
  int64_t edges = 0;        // edges inside the part, with multiplicity
  int64_t upper_bound = 0;  // the width of a greedy order: best <= this
  int element_bytes = 0;    // per vertex set: 1, 2 or 4
  int64_t table_bytes = 0;  // 2^k * element_bytes, or INT64_MAX
};

// What solving a graph takes, known before any table is allocated.
struct DpPlan {
  Components parts;
  std::vector<DpPart> prepared;  // for each part of two or more vertices
  std::vector<int32_t> prepared_of;  // index into prepared, or -1
  int32_t largest = 0;       // vertices in the largest part
  int64_t table_bytes = 0;   // the largest table: one part is solved at a time
};

// Bytes that reading and decomposing a graph of n vertices and m edges
// takes, the edge list included, before any table.
int64_t DpGraphBytes(int32_t n, int32_t m);

// Splits the graph and sizes every part's table. Throws QuorvelError when
// a part is too large to be given a table at all (more than 62 vertices).
DpPlan PlanCutwidth(int32_t n, const std::vector<Edge> &edges);

// Where a long solve is: sent after every chunk of sets of the part being
// solved. Chunks are done layer by layer (by the number of high vertices
// in the sets); the sets of one layer depend only on the layers below.
struct DpProgress {
  int32_t part = 0, parts = 0;  // which part, of the parts with a table
  int k = 0;                    // its vertices
  int layer = 0, layers = 0;    // the layer being filled, 1-based
  int64_t chunks_done = 0, chunks = 0;
  double seconds = 0;           // spent on this part so far
};

// Parts of 22 vertices or more are solved one after the other, each on all
// the threads; smaller parts side by side, one thread each (without
// progress reports: each takes milliseconds).
struct DpOptions {
  int threads = 0;  // 0: every core this process may run on
  std::function<void(const DpProgress &)> progress;  // called from any thread
  // The sets of one chunk: at least 2^chunk_sets. Smaller chunks let tests
  // share small parts among threads.
  int chunk_sets = 14;
  // Bytes the tables of parts solved side by side may take together.
  int64_t memory = INT64_MAX;
};

struct DpSolution {
  int32_t width = 0;
  std::vector<int32_t> order;  // the vertex at each position 0..n-1
  int threads = 1;             // the most threads used at once
};

// Solves a planned graph: the width and one order that has it.
DpSolution SolvePlan(const DpPlan &plan, int32_t n,
                     const DpOptions &options = {});

// PlanCutwidth, then SolvePlan, without a memory check.
DpSolution SolveCutwidth(int32_t n, const std::vector<Edge> &edges,
                         const DpOptions &options = {});

// The cores this process may run on (its CPU affinity), at least 1.
int AvailableCores();

// The width of an order: the largest number of edges from a position at
// or before a gap to one after it, over all gaps.
int64_t OrderWidth(int32_t n, const std::vector<Edge> &edges,
                   const std::vector<int32_t> &order);

#endif  // QUORVEL_CUTWIDTH_DP_H
