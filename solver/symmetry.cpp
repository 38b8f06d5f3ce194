// SPDX-License-Identifier: GPL-3.0-or-later
// A part's automorphisms, by bliss on the part as a coloured digraph.
#include "symmetry.h"

#include <bliss/graph.hh>

#include <algorithm>
#include <set>
#include <utility>

namespace quorvel {
namespace detail {

bool IsAutomorphism(const PartGraph &g, const std::vector<int32_t> &p) {
  if (static_cast<int32_t>(p.size()) != g.k) return false;
  std::vector<char> hit(g.k, 0);
  for (int32_t image : p) {
    if (image < 0 || image >= g.k || hit[image]) return false;
    hit[image] = 1;
  }
  // every arc u -> v of weight w has p(u) -> p(v) of weight w: arcs are
  // as many on both sides, so the map is onto
  std::vector<std::pair<int32_t, int64_t>> row;
  for (int32_t u = 0; u < g.k; ++u) {
    const int32_t pu = p[u];
    if (g.out_start[u + 1] - g.out_start[u] != g.out_start[pu + 1] - g.out_start[pu]) return false;
    row.clear();
    for (int32_t e = g.out_start[pu]; e < g.out_start[pu + 1]; ++e)
      row.emplace_back(g.out_to[e], g.out_weight[e]);
    std::sort(row.begin(), row.end());
    for (int32_t e = g.out_start[u]; e < g.out_start[u + 1]; ++e)
      if (!std::binary_search(row.begin(), row.end(),
                              std::make_pair(p[g.out_to[e]], g.out_weight[e])))
        return false;
  }
  return true;
}

namespace {

void Collect(void *param, unsigned int n, const unsigned int *aut) {
  auto *generators = static_cast<std::vector<std::vector<int32_t>> *>(param);
  generators->emplace_back(aut, aut + n);
}

}  // namespace

std::vector<std::vector<int32_t>> PartSymmetries(const PartGraph &g, int most, int64_t max_arcs) {
  std::vector<std::vector<int32_t>> found;
  if (most <= 0 || g.k < 2 || g.edges() > max_arcs) return found;
  // Arcs of one weight are arcs of the digraph; where weights differ, each
  // arc is a vertex between its ends, coloured by its weight's rank.
  std::vector<int64_t> weights(g.out_weight.begin(), g.out_weight.end());
  std::sort(weights.begin(), weights.end());
  weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
  const bool one_weight = weights.size() <= 1;
  const unsigned int n =
      static_cast<unsigned int>(g.k) + (one_weight ? 0u : static_cast<unsigned int>(g.edges()));
  bliss::Digraph graph(n);
  for (int32_t u = 0, arc = g.k; u < g.k; ++u)
    for (int32_t e = g.out_start[u]; e < g.out_start[u + 1]; ++e) {
      if (one_weight) {
        graph.add_edge(u, g.out_to[e]);
        continue;
      }
      const auto rank = std::lower_bound(weights.begin(), weights.end(), g.out_weight[e]) -
                        weights.begin();
      graph.change_color(arc, static_cast<unsigned int>(rank) + 1);
      graph.add_edge(u, arc);
      graph.add_edge(arc, g.out_to[e]);
      ++arc;
    }
  std::vector<std::vector<int32_t>> generators;
  bliss::Stats stats;
  // Without component recursion: Debian's bliss 0.73 loses the cell
  // records it allocates for it (LeakSanitizer fails every solve of a
  // symmetric part in the checking build), and the parts' groups are found
  // as well without it.
  graph.set_component_recursion(false);
  graph.find_automorphisms(stats, Collect, &generators);
  // the part's own vertices (colour 0) map onto themselves: keep that much
  // of each generator, checked
  std::vector<std::vector<int32_t>> gens;
  for (auto &generator : generators) {
    generator.resize(g.k);
    if (IsAutomorphism(g, generator)) gens.push_back(std::move(generator));
  }
  // the group, breadth first from the identity, up to most elements past it
  std::vector<int32_t> identity(g.k);
  for (int32_t v = 0; v < g.k; ++v) identity[v] = v;
  std::set<std::vector<int32_t>> seen{identity};
  std::vector<std::vector<int32_t>> queue{identity};
  for (size_t next = 0; next < queue.size() && static_cast<int>(found.size()) < most; ++next)
    for (const auto &generator : gens) {
      std::vector<int32_t> product(g.k);
      for (int32_t v = 0; v < g.k; ++v) product[v] = generator[queue[next][v]];
      if (!seen.insert(product).second) continue;
      queue.push_back(product);
      found.push_back(std::move(product));
      if (static_cast<int>(found.size()) >= most) break;
    }
  return found;
}

}  // namespace detail
}  // namespace quorvel
