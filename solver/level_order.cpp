// SPDX-License-Identifier: GPL-3.0-or-later
// Orders by levels from one end of the spectral order (see level_order.h).
#include "level_order.h"

#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Eigen/SparseCore>
#include <Spectra/SymEigsSolver.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numeric>
#include <random>
#include <tuple>
#include <utility>

#include "order_width.h"
#include "shifted_laplacian.h"

namespace quorvel {
namespace detail {
namespace {

using SparseMatrix = Eigen::SparseMatrix<double>;

// The vertices of `set` (marked in `inside`) as a path: the levels of the
// subgraph they induce from a far vertex of it (the last one reached from
// the vertex of least key), each component of it after the one before.
std::vector<int32_t> AsPath(const Neighbours &n, const std::vector<int32_t> &set,
                            std::vector<char> &inside, const std::vector<double> &key) {
  std::vector<int32_t> sorted = set;
  std::sort(sorted.begin(), sorted.end(), [&](int32_t a, int32_t b) {
    return key[a] < key[b] || (key[a] == key[b] && a < b);
  });
  std::vector<int32_t> path;
  path.reserve(set.size());
  std::vector<int32_t> queue;
  // inside: 1 in the set and not yet reached, 2 reached by the probe, 0 else
  for (int32_t root : sorted) {
    if (inside[root] != 1) continue;
    for (int pass = 0; pass < 2; ++pass) {
      const char from = pass == 0 ? 1 : 2, to = pass == 0 ? 2 : 3;
      queue.assign(1, root);
      inside[root] = to;
      for (size_t q = 0; q < queue.size(); ++q) {
        const int32_t v = queue[q];
        for (int32_t e = n.start[v]; e < n.start[v + 1]; ++e) {
          const int32_t w = n.to[e];
          if (inside[w] == from) inside[w] = to, queue.push_back(w);
        }
      }
      if (pass == 0) {
        // the probe's last vertex is the far end; the component marked 2
        const int32_t far = queue.back();
        for (int32_t v : queue) inside[v] = 2;
        root = far;
      }
    }
    path.insert(path.end(), queue.begin(), queue.end());
  }
  for (int32_t v : set) inside[v] = 0;
  return path;
}

// A far vertex of the part: the last reached by breadth-first search,
// three times over from the last one's.
int32_t FarVertex(const Neighbours &n, int32_t k) {
  std::vector<int32_t> queue;
  std::vector<int32_t> seen(k, -1);
  int32_t root = 0;
  for (int round = 0; round < 3; ++round) {
    queue.assign(1, root);
    seen[root] = round;
    for (size_t q = 0; q < queue.size(); ++q) {
      const int32_t v = queue[q];
      for (int32_t e = n.start[v]; e < n.start[v + 1]; ++e)
        if (seen[n.to[e]] != round) seen[n.to[e]] = round, queue.push_back(n.to[e]);
    }
    root = queue.back();
  }
  return root;
}

}  // namespace

// The Laplacian's eigenvectors of its second and third eigenvalues (both
// directions merged, weights added), by Spectra's Lanczos solver (dense up
// to 256 vertices); none where the solver fails, does not converge within
// its work or the part is too large for it.
struct Eigenvectors {
  std::vector<double> second, third;
  double l2 = 0, l3 = 0;
};

Eigenvectors SpectralVectors(const PartGraph &g, const Neighbours &n) {
  const int32_t k = g.k;
  Eigenvectors result;
  if (k < 4 || static_cast<int64_t>(n.to.size()) + k > 4000000) return result;
  std::vector<Eigen::Triplet<double>> entries;
  entries.reserve(n.to.size() + static_cast<size_t>(k));
  double most = 0;
  for (int32_t v = 0; v < k; ++v) {
    double degree = 0;
    for (int32_t e = n.start[v]; e < n.start[v + 1]; ++e) {
      const double a = static_cast<double>(n.weight[e]);
      entries.emplace_back(v, n.to[e], -a);
      degree += a;
    }
    entries.emplace_back(v, v, degree);
    most = std::max(most, degree);
  }
  if (!(most > 0)) return result;
  SparseMatrix laplacian(k, k);
  laplacian.setFromTriplets(entries.begin(), entries.end());
  Eigen::MatrixXd vectors;
  if (k <= 256) {
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> dense{Eigen::MatrixXd(laplacian)};
    if (dense.info() != Eigen::Success) return result;
    vectors = dense.eigenvectors().middleCols(1, 2);
    result.l2 = dense.eigenvalues()[1], result.l3 = dense.eigenvalues()[2];
  } else {
    const double shift = 2 * most;
    // The work within about 5e7 operations (a few hundredths of a second):
    // each restart multiplies by the Laplacian once a column and keeps its
    // columns orthogonal. A mesh converges in far fewer; a large sparse
    // part with a small gap may not converge at all and goes without (the
    // word ladder's 4,493 vertices took 0.8 s to converge).
    const Eigen::Index columns = std::min<Eigen::Index>(k - 1, 32);
    const double per_restart = static_cast<double>(columns) * static_cast<double>(laplacian.nonZeros() + k) +
                               static_cast<double>(k) * static_cast<double>(columns * columns);
    const Eigen::Index restarts =
        std::max<Eigen::Index>(10, std::min<Eigen::Index>(1000, static_cast<Eigen::Index>(5e7 / per_restart)));
    vectors.resize(k, 2);
    for (int run = 0; run < 2; ++run) {
      const Eigen::VectorXd first = vectors.col(0);
      ShiftedLaplacian op(laplacian, shift, run == 0 ? nullptr : &first);
      Spectra::SymEigsSolver<ShiftedLaplacian> eigs(op, 1, columns);
      // Each run from a start of its own: the first run's vector of a
      // double eigenvalue is its start's share of that plane, to which the
      // same start would hold nothing of the other vector.
      Eigen::VectorXd start(k);
      std::mt19937_64 random(0x1e7e1 + static_cast<uint64_t>(run));
      for (int32_t v = 0; v < k; ++v) start[v] = static_cast<double>(random() >> 11) * 0x1p-53 - 0.5;
      eigs.init(start.data());
      // (it throws where its tridiagonal matrix breaks down: a complete
      // graph's two eigenvalues)
      bool done = false;
      try {
        eigs.compute(Spectra::SortRule::LargestAlge, restarts, 1e-12);
        done = eigs.info() == Spectra::CompInfo::Successful;
      } catch (const std::exception &) {
      }
      if (!done && run == 0) return result;
      if (!done) {  // the second vector only: no plane to turn in
        vectors.col(1).setZero();
        result.l3 = std::numeric_limits<double>::infinity();
        break;
      }
      vectors.col(run) = eigs.eigenvectors().col(0);
      vectors.col(run).normalize();
      (run == 0 ? result.l2 : result.l3) = shift - eigs.eigenvalues()[0];
    }
  }
  result.second.resize(k), result.third.resize(k);
  for (int32_t v = 0; v < k; ++v) result.second[v] = vectors(v, 0), result.third[v] = vectors(v, 1);
  return result;
}

// Where the second eigenvalue is (nearly) double, any vector of its plane
// is an eigenvector, and the solver's are a turn of the ones that say the
// most: the combinations cos t * second + sin t * third that are flat on
// the most edges (a square mesh's two that run along its sides, where the
// solver's own may run along a diagonal). The two angles t of most edges
// in tenths of a degree.
std::vector<std::vector<double>> FlattestTurns(const Neighbours &n, const Eigenvectors &e) {
  const double pi = std::acos(-1.0);
  const int bins = 1800;
  std::vector<int64_t> count(bins, 0);
  const int32_t k = static_cast<int32_t>(e.second.size());
  double scale = 0;
  for (int32_t v = 0; v < k; ++v) scale = std::max({scale, std::abs(e.second[v]), std::abs(e.third[v])});
  for (int32_t v = 0; v < k; ++v)
    for (int32_t i = n.start[v]; i < n.start[v + 1]; ++i) {
      const int32_t w = n.to[i];
      if (w < v) continue;
      const double dp = e.second[v] - e.second[w], dq = e.third[v] - e.third[w];
      if (std::abs(dp) + std::abs(dq) <= 1e-9 * scale) continue;
      double t = std::atan2(-dp, dq);  // cos t dp + sin t dq = 0
      if (t < 0) t += pi;
      ++count[std::min(bins - 1, static_cast<int>(t / pi * bins))];
    }
  std::vector<std::vector<double>> turns;
  std::vector<int> best;
  for (int round = 0; round < 2; ++round) {
    int top = -1;
    for (int b = 0; b < bins; ++b)
      if (count[b] > 0 && std::find(best.begin(), best.end(), b) == best.end() &&
          (top < 0 || count[b] > count[top]))
        top = b;
    if (top < 0) break;
    best.push_back(top);
    for (int d = -2; d <= 2; ++d) best.push_back((top + d + bins) % bins);  // not its neighbours again
    const double t = (top + 0.5) * pi / bins;
    std::vector<double> key(k);
    for (int32_t v = 0; v < k; ++v) key[v] = std::cos(t) * e.second[v] + std::sin(t) * e.third[v];
    turns.push_back(std::move(key));
  }
  return turns;
}

std::vector<int32_t> LevelOrder(const Neighbours &n, const std::vector<int32_t> &start,
                                const std::vector<double> &key) {
  const int32_t k = static_cast<int32_t>(n.start.size()) - 1;
  std::vector<int32_t> position(k, -1), first(k, -1);
  std::vector<int32_t> order;
  order.reserve(k);
  for (int32_t v : start)
    if (position[v] < 0) position[v] = static_cast<int32_t>(order.size()), order.push_back(v);
  std::vector<int32_t> by_key;  // for the vertices the levels do not reach
  size_t next_by_key = 0;
  size_t level_begin = 0;
  std::vector<int32_t> level;
  while (static_cast<int32_t>(order.size()) < k) {
    level.clear();
    for (size_t p = level_begin; p < order.size(); ++p) {
      const int32_t v = order[p];
      for (int32_t e = n.start[v]; e < n.start[v + 1]; ++e) {
        const int32_t w = n.to[e];
        if (position[w] < 0 && first[w] < 0) first[w] = position[v], level.push_back(w);
      }
    }
    if (level.empty()) {
      if (by_key.empty()) {
        by_key.resize(k);
        std::iota(by_key.begin(), by_key.end(), 0);
        std::sort(by_key.begin(), by_key.end(), [&](int32_t a, int32_t b) {
          return key[a] < key[b] || (key[a] == key[b] && a < b);
        });
      }
      while (position[by_key[next_by_key]] >= 0) ++next_by_key;
      level.push_back(by_key[next_by_key]);
    }
    std::sort(level.begin(), level.end(), [&](int32_t a, int32_t b) {
      return std::tie(first[a], key[a], a) < std::tie(first[b], key[b], b);
    });
    level_begin = order.size();
    for (int32_t w : level) position[w] = static_cast<int32_t>(order.size()), order.push_back(w);
  }
  return order;
}

std::vector<int32_t> BestLevelOrder(const PartGraph &g, const Neighbours &n) {
  const int32_t k = g.k;
  std::vector<int32_t> best(k);
  std::iota(best.begin(), best.end(), 0);
  if (k < 3) return best;
  int64_t best_width = PartOrderWidth(g, best);
  auto offer = [&](std::vector<int32_t> order) {
    for (int direction = 0; direction < 2; ++direction) {
      const int64_t width = PartOrderWidth(g, order);
      if (width < best_width) best_width = width, best = order;
      std::reverse(order.begin(), order.end());
    }
  };
  const Eigenvectors e = SpectralVectors(g, n);
  std::vector<char> inside(k, 0);
  if (e.second.empty()) {
    // no spectral order: Cuthill-McKee by the vertices' numbers
    const std::vector<double> none(k, 0.0);
    offer(LevelOrder(n, {FarVertex(n, k)}, none));
    return best;
  }
  std::vector<std::vector<double>> keys{e.second};
  if (e.l3 - e.l2 <= 1e-3 * e.l3)
    for (std::vector<double> &turn : FlattestTurns(n, e)) keys.push_back(std::move(turn));
  for (const std::vector<double> &x : keys) {
    const auto [low, high] = std::minmax_element(x.begin(), x.end());
    const double range = *high - *low;
    for (int side = 0; side < 2; ++side) {
      std::vector<double> key(x);
      if (side == 1)
        for (double &value : key) value = -value;
      const double least = side == 0 ? *low : -*high;
      offer(LevelOrder(n, {FarVertex(n, k)}, key));
      for (double tolerance : {0.0, 1e-5, 1e-3}) {
        std::vector<int32_t> set;
        for (int32_t v = 0; v < k; ++v)
          if (key[v] - least <= tolerance * range) set.push_back(v), inside[v] = 1;
        offer(LevelOrder(n, AsPath(n, set, inside, key), key));
      }
    }
    std::vector<int32_t> spectral(k);
    std::iota(spectral.begin(), spectral.end(), 0);
    std::sort(spectral.begin(), spectral.end(),
              [&](int32_t a, int32_t b) { return x[a] < x[b] || (x[a] == x[b] && a < b); });
    offer(std::move(spectral));
  }
  return best;
}

}  // namespace detail
}  // namespace quorvel
