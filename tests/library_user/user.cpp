// SPDX-License-Identifier: GPL-3.0-or-later
// A program of someone who uses the installed solver library: its own Edge,
// Graph and Solve in the global namespace must not clash with anything the
// library's header declares.
#include <quorvel/cutwidth_dp.h>

#include <algorithm>
#include <cstdio>
#include <vector>

struct Edge {
  int tail, head;
};

struct Graph {
  int n;
  std::vector<Edge> edges;
};

// The smallest width of g, and an order that has it.
long long Solve(const Graph &g, std::vector<int> *order) {
  std::vector<quorvel::Edge> edges;
  for (const Edge &e : g.edges) {
    quorvel::Edge edge;
    edge.from = e.tail;
    edge.to = e.head;
    edges.push_back(edge);
  }
  quorvel::Options options;  // every default
  options.threads = 2;
  const quorvel::Result result = quorvel::SolveCutwidth(g.n, edges, options);
  order->assign(result.order.begin(), result.order.end());
  if (!result.proven ||
      quorvel::OrderWidth(g.n, edges, result.order) != result.width)
    return -1;
  return result.width;
}

int main() {
  // A directed 3-cycle (width 1) and, joined to it by one edge, four
  // vertices with edges both ways between every two (width 4 in any order).
  Graph g{7, {{0, 1}, {1, 2}, {2, 0}, {2, 3}}};
  for (int a = 3; a < 7; ++a)
    for (int b = 3; b < 7; ++b)
      if (a != b) g.edges.push_back({a, b});
  std::vector<int> order;
  const long long width = Solve(g, &order);
  // a permutation of the vertices
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.size() != static_cast<size_t>(g.n)) return 1;
  for (size_t i = 0; i < sorted.size(); ++i)
    if (sorted[i] != static_cast<int>(i)) return 1;
  std::printf("width %lld\n", width);
  return width == 4 ? 0 : 1;
}
