// SPDX-License-Identifier: GPL-3.0-or-later
// The spectral lower bound (see spectral_bound.h): the part's cores, the
// second eigenvalue of each one's Laplacian by Spectra's Lanczos solver,
// proved by the inertia of an Eigen LDL^T factorization.
#include "spectral_bound.h"

#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <Spectra/SymEigsSolver.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "shifted_laplacian.h"

namespace quorvel {
namespace detail {
namespace {

using SparseMatrix = Eigen::SparseMatrix<double>;

// An estimate of the second smallest eigenvalue of the Laplacian (most:
// its largest diagonal entry): by a dense solver on small cores (whose few
// distinct eigenvalues, a complete graph's two, end a Lanczos run before
// it converges), else by Spectra's on (c I - L) with c = 2 most, above every
// eigenvalue (Gershgorin). NaN where the solver fails.
double SecondEigenvalue(const SparseMatrix &laplacian, double most) {
  const Eigen::Index size = laplacian.rows();
  if (size <= 256) {
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> dense(Eigen::MatrixXd(laplacian),
                                                         Eigen::EigenvaluesOnly);
    if (dense.info() != Eigen::Success) return std::numeric_limits<double>::quiet_NaN();
    return dense.eigenvalues()[1];
  }
  const double shift = 2 * most;
  ShiftedLaplacian op(laplacian, shift);
  Spectra::SymEigsSolver<ShiftedLaplacian> eigs(op, 1, std::min<Eigen::Index>(size - 1, 24));
  eigs.init();
  eigs.compute(Spectra::SortRule::LargestAlge, 2000, 1e-10);
  if (eigs.info() != Spectra::CompInfo::Successful) return std::numeric_limits<double>::quiet_NaN();
  return shift - eigs.eigenvalues()[0];
}

// An LDL^T factorization that tells the entries of its factor before it
// is made.
class CountedLDLT : public Eigen::SimplicialLDLT<SparseMatrix> {
 public:
  int64_t Entries() const {
    int64_t entries = 0;
    for (Eigen::Index i = 0; i < m_nonZerosPerCol.size(); ++i) entries += m_nonZerosPerCol[i];
    return entries;
  }
};

// The bound on the subgraph of the vertices `inside` (numbered 0..size-1
// by `index`, -1 outside).
int64_t CoreBound(const PartGraph &g, const Neighbours &n, const std::vector<int32_t> &index,
                  const std::vector<int32_t> &inside, const SpectralLimits &limits) {
  const int32_t size = static_cast<int32_t>(inside.size());
  if (size < 3) return 0;
  std::vector<Eigen::Triplet<double>> entries;
  std::vector<double> degree(size, 0.0), excess(size, 0.0);
  for (int32_t i = 0; i < size; ++i) {
    const int32_t v = inside[i];
    for (int32_t e = n.start[v]; e < n.start[v + 1]; ++e) {
      const int32_t j = index[n.to[e]];
      if (j < 0) continue;
      const double a = static_cast<double>(n.weight[e]);
      entries.emplace_back(i, j, -a);
      degree[i] += a;
    }
    for (int32_t e = g.out_start[v]; e < g.out_start[v + 1]; ++e)
      if (index[g.out_to[e]] >= 0) excess[i] += static_cast<double>(g.out_weight[e]);
    for (int32_t e = g.in_start[v]; e < g.in_start[v + 1]; ++e)
      if (index[g.in_from[e]] >= 0) excess[i] -= static_cast<double>(g.in_weight[e]);
  }
  double most = 0;
  for (int32_t i = 0; i < size; ++i) {
    entries.emplace_back(i, i, degree[i]);
    most = std::max(most, degree[i]);
  }
  if (!(most > 0)) return 0;
  SparseMatrix laplacian(size, size);
  laplacian.setFromTriplets(entries.begin(), entries.end());

  // The factorization's size first: a core it would not fit is left out.
  CountedLDLT ldlt;
  ldlt.analyzePattern(laplacian);
  if (ldlt.Entries() > limits.entries) return 0;

  const double estimate = SecondEigenvalue(laplacian, most);
  if (limits.stop && limits.stop->Stopped()) return 0;
  // the bound is proved for mu, a little below the estimate: L - mu I has
  // one negative eigenvalue (-mu, the all-ones vector's) where every other
  // lies above mu
  const double mu = estimate * (1 - 1e-6) - 1e-9 * most;
  if (!(mu > 0) || !std::isfinite(mu)) return 0;
  SparseMatrix shifted = laplacian;
  for (int32_t i = 0; i < size; ++i) shifted.coeffRef(i, i) -= mu;
  ldlt.factorize(shifted);
  if (ldlt.info() != Eigen::Success) return 0;
  const Eigen::VectorXd d = ldlt.vectorD();
  int negative = 0;
  for (Eigen::Index i = 0; i < d.size(); ++i) {
    if (!std::isfinite(d[i]) || d[i] == 0) return 0;
    negative += d[i] < 0;
  }
  if (negative != 1) return 0;

  // The largest over h of (mu h (size - h) / size + the h smallest
  // excesses) / 2, less a margin for the rounding of the sums.
  std::sort(excess.begin(), excess.end());
  long double best = 0, smallest = 0;
  for (int32_t h = 1; h < size; ++h) {
    smallest += excess[h - 1];
    const long double value =
        (static_cast<long double>(mu) * h * (size - h) / size + smallest) / 2;
    best = std::max(best, value);
  }
  const long double margin = std::max<long double>(1e-6L, best * 1e-9L);
  const long double rounded = std::ceil(best - margin);
  if (!(rounded > 0)) return 0;
  return std::min<int64_t>(static_cast<int64_t>(rounded), g.total_weight);
}

}  // namespace

int64_t SpectralBound(const PartGraph &g, const SpectralLimits &limits) {
  if (g.k < 3 || g.out_to.empty()) return 0;
  const Neighbours n = MakeNeighbours(g);
  const std::vector<int32_t> core = CoreNumbers(n, g.k);
  const int32_t deepest = *std::max_element(core.begin(), core.end());
  int64_t best = 0;
  int32_t last_size = -1;
  std::vector<int32_t> index(g.k), piece(g.k), queue;
  for (int32_t d = 1; d <= deepest; d = d < 4 ? d + 1 : d + d / 2) {
    if (limits.stop && limits.stop->Stopped()) break;
    int32_t size = 0;
    for (int32_t v = 0; v < g.k; ++v) size += core[v] >= d;
    if (size == last_size) continue;
    last_size = size;
    // The core's connected pieces (a core taken from a part can fall
    // apart, and a piece's bound holds for the part), the largest four.
    std::fill(piece.begin(), piece.end(), -1);
    std::vector<std::vector<int32_t>> pieces;
    for (int32_t s = 0; s < g.k; ++s) {
      if (core[s] < d || piece[s] >= 0) continue;
      queue.assign(1, s);
      piece[s] = static_cast<int32_t>(pieces.size());
      for (size_t head = 0; head < queue.size(); ++head)
        for (int32_t e = n.start[queue[head]]; e < n.start[queue[head] + 1]; ++e) {
          const int32_t u = n.to[e];
          if (core[u] >= d && piece[u] < 0) {
            piece[u] = piece[s];
            queue.push_back(u);
          }
        }
      pieces.push_back(queue);
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const std::vector<int32_t> &a, const std::vector<int32_t> &b) {
                return a.size() > b.size();
              });
    if (pieces.size() > 4) pieces.resize(4);
    for (std::vector<int32_t> &inside : pieces) {
      std::sort(inside.begin(), inside.end());
      std::fill(index.begin(), index.end(), -1);
      for (size_t i = 0; i < inside.size(); ++i) index[inside[i]] = static_cast<int32_t>(i);
      best = std::max(best, CoreBound(g, n, index, inside, limits));
    }
  }
  return best;
}

}  // namespace detail
}  // namespace quorvel
