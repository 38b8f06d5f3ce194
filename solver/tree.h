// SPDX-License-Identifier: GPL-3.0-or-later
// Parts that are trees with every edge both ways, solved exactly at any
// size. Internal to the solver library: the engine asks TwoWayTreeWeight
// of each part and solves those that are such trees with TreeLayout.
//
//   int64_t w = TwoWayTreeWeight(g);        // 0: not such a tree
//   TreeResult t = TreeLayout(g.k, tree_edges);
//   // the part's width is w * t.width, its order t.order
//
// In any order of a tree whose edges go both ways with one weight w, each
// edge counts w exactly once at each gap it spans, whichever way it
// points: the part's width is w times the undirected tree's cutwidth.
#ifndef QUORVEL_SOLVER_TREE_H
#define QUORVEL_SOLVER_TREE_H

#include <cstdint>
#include <utility>
#include <vector>

#include "bounds.h"

namespace quorvel {
namespace detail {

// The weight w when the part is a tree (k - 1 vertex pairs joined) whose
// every pair is joined both ways with weight w; 0 otherwise (a pair one
// way only, unequal or differing weights, a cycle). Linear in the part.
int64_t TwoWayTreeWeight(const PartGraph &g);

// The tree's pairs, each once (u < v), when TwoWayTreeWeight is not 0.
std::vector<std::pair<int32_t, int32_t>> TreeEdges(const PartGraph &g);

struct TreeResult {
  int64_t width = 0;           // the undirected tree's cutwidth
  std::vector<int32_t> order;  // an order of that width: the vertex at each position
};

// The cutwidth of the tree on vertices 0..k-1 with these k - 1 edges, and
// an order that has it. The edges must form a tree (connected, k - 1 of
// them); std::invalid_argument otherwise. No recursion: a path of any
// length is fine. Time about n times the square of the width (children
// that show the same labels counted once); memory linear in n times the
// width's words of 64.
TreeResult TreeLayout(int32_t k, const std::vector<std::pair<int32_t, int32_t>> &edges);

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_TREE_H
