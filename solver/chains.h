// SPDX-License-Identifier: GPL-3.0-or-later
// Chains of two-neighbour vertices taken out of a part before its search,
// and put back into its order after. Internal to the solver library.
//
//   ChainReduction r = ReduceChains(g);
//   ... search r.graph, whose width is g's ...
//   std::vector<int32_t> order = r.Expand(reduced_order);  // same width on g
//
// A vertex x whose only neighbours are u != w, either with weight a both
// ways to each (a two-way chain) or with the arcs u -> x -> w alone, each
// of weight a (a one-way chain), is the edge u - w (or the arc u -> w) of
// weight a subdivided. Subdividing changes no width: deleting x from an
// order of the chain's graph leaves u - w in every gap that one of x's
// edges was in; and x put right after the earlier of u and w (a one-way
// chain whose w comes first: anywhere between them, where its arcs both
// point back) puts one of x's edges in every gap u - w was in, and no
// other. So the part with every such chain replaced by its edge has the
// part's width, and its orders give the part's orders of the same width.
#ifndef QUORVEL_SOLVER_CHAINS_H
#define QUORVEL_SOLVER_CHAINS_H

#include <cstdint>
#include <vector>

#include "bounds.h"

namespace quorvel {
namespace detail {

class ChainReduction {
 public:
  // The part without its chains (the part itself when it has none).
  PartGraph graph;

  // Vertices of the part taken out.
  int32_t removed() const { return removed_; }

  // An order of graph (indices 0..graph.k-1) made one of the part, with
  // every chain's vertices next to one of its ends: of the same width.
  std::vector<int32_t> Expand(std::vector<int32_t> order) const;

  // An order of the part with the chains' vertices left out: an order of
  // graph whose width is no more than the part's order's.
  std::vector<int32_t> Restrict(const std::vector<int32_t> &order) const;

 private:
  friend ChainReduction ReduceChains(const PartGraph &g);

  // One chain of a step: its inner vertices from end u to end w (indices
  // of the step's graph; a one-way chain's arcs run from u to w).
  struct Chain {
    int32_t u = 0, w = 0;
    std::vector<int32_t> inner;
  };
  // One pass over the graph of the step before: its chains and, for each
  // vertex of the next step's graph, its index in this step's.
  struct Step {
    int32_t k = 0;  // vertices of this step's graph
    std::vector<Chain> chains;
    std::vector<int32_t> kept;
  };
  std::vector<Step> steps_;
  int32_t removed_ = 0;
};

// Replaces chains, pass after pass, until none is left: the ends of each
// chain stay, and a chain that closes on one vertex keeps its last inner
// vertex too (a cycle through u alone is no edge u - u). Linear a pass.
ChainReduction ReduceChains(const PartGraph &g);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_CHAINS_H
