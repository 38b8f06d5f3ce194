// SPDX-License-Identifier: GPL-3.0-or-later
// The graph's check, and its strongly connected parts by Tarjan's algorithm
// with an explicit stack: a path of 10^6 vertices must not become 10^6
// nested calls.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "components.h"

namespace quorvel {
namespace detail {

void CheckGraph(int32_t n, const std::vector<Edge> &edges) {
  if (n < 0) throw std::invalid_argument("a negative number of vertices");
  int64_t total = 0;
  for (const Edge &e : edges) {
    if (e.from < 0 || e.from >= n || e.to < 0 || e.to >= n)
      throw std::invalid_argument("an edge's endpoint lies outside 0..n-1");
    if (e.weight < 0) throw std::invalid_argument("an edge has a negative weight");
    if (e.weight > std::numeric_limits<int64_t>::max() - total)
      throw std::invalid_argument("the edges' weights add up beyond 63 bits");
    total += e.weight;
  }
}

Components FindComponents(int32_t n, const std::vector<Edge> &edges) {
  // Out-edges of each vertex, self-loops left out, as one array.
  std::vector<int32_t> first(static_cast<size_t>(n) + 1, 0);
  for (const Edge &e : edges)
    if (e.from != e.to && e.weight != 0) ++first[e.from + 1];
  for (int32_t v = 0; v < n; ++v) first[v + 1] += first[v];
  std::vector<int32_t> target(first[n]);
  {
    std::vector<int32_t> fill(first.begin(), first.end() - 1);
    for (const Edge &e : edges)
      if (e.from != e.to && e.weight != 0) target[fill[e.from]++] = e.to;
  }

  Components parts;
  parts.of.assign(n, -1);
  // index: visiting order, -1 before the visit; low: the smallest index
  // reachable through the vertex's subtree and one more edge, among the
  // vertices still on the stack.
  std::vector<int32_t> index(n, -1), low(n, 0);
  std::vector<int32_t> stack;      // visited, part not yet found
  std::vector<int32_t> path;       // the depth-first path
  std::vector<int32_t> next_edge;  // for each vertex on the path
  stack.reserve(n);
  int32_t visited = 0, count = 0;
  for (int32_t root = 0; root < n; ++root) {
    if (index[root] != -1) continue;
    index[root] = low[root] = visited++;
    stack.push_back(root);
    path.push_back(root);
    next_edge.push_back(first[root]);
    while (!path.empty()) {
      const int32_t v = path.back();
      if (next_edge.back() < first[v + 1]) {
        const int32_t w = target[next_edge.back()++];
        if (index[w] == -1) {
          index[w] = low[w] = visited++;
          stack.push_back(w);
          path.push_back(w);
          next_edge.push_back(first[w]);
        } else if (parts.of[w] == -1) {  // on the stack
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      path.pop_back();
      next_edge.pop_back();
      if (!path.empty()) low[path.back()] = std::min(low[path.back()], low[v]);
      if (low[v] == index[v]) {
        // v is the first vertex of its part: the part is everything above
        // it on the stack. Every part it reaches was numbered before.
        int32_t w;
        do {
          w = stack.back();
          stack.pop_back();
          parts.of[w] = count;
        } while (w != v);
        ++count;
      }
    }
  }

  // Group the vertices by part, ascending within each (a counting sort).
  parts.start.assign(static_cast<size_t>(count) + 1, 0);
  for (int32_t v = 0; v < n; ++v) ++parts.start[parts.of[v] + 1];
  for (int32_t c = 0; c < count; ++c) parts.start[c + 1] += parts.start[c];
  parts.members.resize(n);
  std::vector<int32_t> fill(parts.start.begin(), parts.start.end() - 1);
  for (int32_t v = 0; v < n; ++v) parts.members[fill[parts.of[v]]++] = v;
  return parts;
}

}  // namespace detail

Components StronglyConnectedParts(int32_t n, const std::vector<Edge> &edges) {
  detail::CheckGraph(n, edges);
  return detail::FindComponents(n, edges);
}

}  // namespace quorvel
