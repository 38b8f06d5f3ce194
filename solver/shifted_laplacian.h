// SPDX-License-Identifier: GPL-3.0-or-later
// The operator that Spectra's Lanczos solver is given for the Laplacian's
// small eigenvalues, shared by the spectral bound and the spectral order.
// Internal to the solver library.
#ifndef QUORVEL_SOLVER_SHIFTED_LAPLACIAN_H
#define QUORVEL_SOLVER_SHIFTED_LAPLACIAN_H

#include <Eigen/Core>
#include <Eigen/SparseCore>

namespace quorvel {
namespace detail {

// x -> (c I - L) x on the vectors orthogonal to the all-ones one and, where
// u is given, to that unit vector too (each taken out before and after):
// its largest eigenvalue is c - l, l the least eigenvalue of L but those,
// and its eigenvector the one wanted. (A Lanczos run finds one vector of a
// double eigenvalue; with that one as u, the next run finds the other.)
class ShiftedLaplacian {
 public:
  using Scalar = double;
  ShiftedLaplacian(const Eigen::SparseMatrix<double> &laplacian, double shift,
                   const Eigen::VectorXd *u = nullptr)
      : laplacian_(laplacian), shift_(shift), u_(u), x_(laplacian.rows()) {}
  Eigen::Index rows() const { return laplacian_.rows(); }
  Eigen::Index cols() const { return laplacian_.cols(); }
  void perform_op(const double *in, double *out) const {
    const Eigen::Index n = rows();
    Eigen::Map<const Eigen::VectorXd> x(in, n);
    Eigen::Map<Eigen::VectorXd> y(out, n);
    x_ = x.array() - x.mean();
    if (u_) x_ -= u_->dot(x_) * *u_;
    y = shift_ * x_ - laplacian_ * x_;
    y.array() -= y.mean();
    if (u_) y -= u_->dot(y) * *u_;
  }

 private:
  const Eigen::SparseMatrix<double> &laplacian_;
  double shift_;
  const Eigen::VectorXd *u_;
  mutable Eigen::VectorXd x_;
};

}  // namespace detail
}  // namespace quorvel

#endif  // QUORVEL_SOLVER_SHIFTED_LAPLACIAN_H
