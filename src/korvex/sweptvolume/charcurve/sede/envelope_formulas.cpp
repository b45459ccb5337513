#include "sweptvolume/charcurve/sede/envelope_formulas.h"

#include <vek/base/error.h>

#include <bit>
#include <vector>

namespace korvex::sweptvolume {

namespace {

NoxVswpTaylor SumOfUnits(int units) {
  NoxVswpTaylor sum;
  for (int unit : {NoxVswpTaylor::kS, NoxVswpTaylor::kS2, NoxVswpTaylor::kT})
    if ((units & unit) != 0) sum[unit] = 1;
  return sum;
}

NoxVswpTaylor Power(const NoxVswpTaylor& x, int n) {
  NoxVswpTaylor p(1.0);
  for (int i = 0; i < n; ++i) p *= x;
  return p;
}

constexpr double kFactorial[] = {1, 1, 2, 6};

VekMath3x3Matrix FromRows(const NoxVswpHessianRows& rows) {
  return VekMath3x3Matrix::FromRows(rows[0], rows[1], rows[2]);
}

/// The image in tool coordinates of a local second-derivative matrix: sign Li^T M Li.
VekMath3x3Matrix ToWorld(const VekMath3x3Matrix& local, const VekMath3x3Matrix& li, double sign) {
  return li.Transposed() * local * li * sign;
}

}  // namespace

NoxVswpTaylor VswpSeedCoefficient(const NoxVswpSeedUnits& units, int i, int j) {
  return Power(SumOfUnits(units.s), i) * Power(SumOfUnits(units.t), j) * (1 / (kFactorial[i] * kFactorial[j]));
}

NoxVswpSeedTable::NoxVswpSeedTable(const NoxVswpSeedUnits& units) {
  const NoxVswpTaylor ds = SumOfUnits(units.s), dt = SumOfUnits(units.t);
  NoxVswpTaylor s_power(1.0);
  for (int i = 0; i < 3; ++i, s_power *= ds) {
    NoxVswpTaylor t_power(1.0);
    for (int j = 0; j < 4; ++j, t_power *= dt) c[i][j] = s_power * t_power * (1 / (kFactorial[i] * kFactorial[j]));
  }
}

const NoxVswpSeedTable& VswpSeedTableOf(const NoxVswpSeedUnits& units) {
  constexpr int kUnitSets = 8;  // every subset of the three units
  static const std::vector<NoxVswpSeedTable> tables = [] {
    std::vector<NoxVswpSeedTable> all;
    all.reserve(kUnitSets * kUnitSets);
    for (int s = 0; s < kUnitSets; ++s)
      for (int t = 0; t < kUnitSets; ++t) all.emplace_back(NoxVswpSeedUnits{s, t});
    return all;
  }();
  // A table reads only the bits of the three units, as the mask does.
  const int mask = kUnitSets - 1;
  return tables[((units.s & mask) * kUnitSets) + (units.t & mask)];
}

VekMathVector VswpPerpendicularTo(const VekMathVector& a, double epsilon) {
  VekMathVector candidate;
  for (const VekMathVector& e : {VekMathVector(1, 0, 0), VekMathVector(0, 1, 0), VekMathVector(0, 0, 1)}) {
    candidate = e - e.Dot(a) * a;
    if (candidate.Norm() > epsilon * a.Norm()) return candidate;
  }
  VekNoxnull();
  return candidate;
}

NoxVswpImplicitJets<double> VswpImplicitAt(const NoxVswpImplicit& function, const NoxVswpJetVector<double>& q) {
  const VekMathPoint p = function.ToLocal(VekMathPoint(q.Value()));
  const VekMath3x3Matrix& li = function.GetInverse().GetMatrix();
  const double sign = function.GetOrientation() ? 1 : -1;
  NoxVswpImplicitJets<double> jets;
  jets.gradient = li.Transposed() * function.EvalGradient(p) * sign;
  jets.hessian = ToWorld(FromRows(function.EvalHessian(p)), li, sign);
  return jets;
}

NoxVswpImplicitJets<NoxVswpTaylor> VswpImplicitAt(const NoxVswpImplicit& function,
                                                  const NoxVswpJetVector<NoxVswpTaylor>& q) {
  using Vector = NoxVswpJetVector<NoxVswpTaylor>;
  using Matrix = NoxVswpJetMatrix<NoxVswpTaylor>;
  const VekMathVector q0 = q.Value();
  const VekMathPoint p = function.ToLocal(VekMathPoint(q0));
  const VekMath3x3Matrix& li = function.GetInverse().GetMatrix();
  const double sign = function.GetOrientation() ? 1 : -1;

  // The displacement in the function's own frame, nilpotent.
  const Vector dq = q - Vector(q0);
  const Vector dp = Matrix(li) * dq;

  // Local gradient and Hessian as Taylor expansions about p: the n-th term carries the tensor of order n + 1 (n + 2)
  // contracted with n copies of dp; dp^4 vanishes.
  Vector gradient(function.EvalGradient(p));
  Matrix hessian(FromRows(function.EvalHessian(p)));
  const Vector h_dp = hessian * dp;
  gradient = gradient + h_dp;
  auto add_to_hessian = [&](const VekMath3x3Matrix& tensor, const NoxVswpTaylor& weight) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) hessian.rows[r][c] += weight * tensor(r, c);
  };
  for (int i = 0; i < 3; ++i) {
    if (function.IsThirdDerivativeZero(i)) continue;
    const VekMath3x3Matrix t = FromRows(function.EvalThirdDerivative(p, i));
    // H += T_i dp_i; g += 1/2 dp_i T_i dp.
    add_to_hessian(t, dp[i]);
    gradient = gradient + (0.5 * dp[i]) * (Matrix(t) * dp);
  }
  // A term of order n needs n distinct units among the displacement's.
  const int unit_count = std::popcount(static_cast<unsigned>(dp[0].Units() | dp[1].Units() | dp[2].Units()));
  for (int i = 0; i < 3 && unit_count >= 2; ++i)
    for (int j = 0; j < 3; ++j) {
      if (function.IsFourthDerivativeZero(i, j)) continue;
      const NoxVswpTaylor dij = dp[i] * dp[j];
      if (dij.Units() == 0) continue;  // a product of two nilpotents along one unit vanishes
      const VekMath3x3Matrix u = FromRows(function.EvalFourthDerivative(p, i, j));
      add_to_hessian(u, 0.5 * dij);
      gradient = gradient + (dij * (1.0 / 6.0)) * (Matrix(u) * dp);
    }
  for (int i = 0; i < 3 && unit_count >= 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) {
        if (function.IsFifthDerivativeZero(i, j, k)) continue;
        const NoxVswpTaylor dijk = dp[i] * dp[j] * dp[k];
        if (dijk.Units() == 0) continue;  // a product of three nilpotents has no part but e1 e2 e3
        add_to_hessian(FromRows(function.EvalFifthDerivative(p, i, j, k)), dijk * (1.0 / 6.0));
      }

  // To tool coordinates: g = sign Li^T g_local, H = sign Li^T H_local Li.
  const Matrix lit(li.Transposed());
  NoxVswpImplicitJets<NoxVswpTaylor> jets;
  jets.gradient = lit * gradient;
  for (int r = 0; r < 3; ++r) jets.gradient[r] *= sign;
  Matrix half;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      NoxVswpTaylor sum;
      for (int k = 0; k < 3; ++k) sum += hessian.rows[r][k] * li(k, c);
      half.rows[r][c] = sum;
    }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      NoxVswpTaylor sum;
      for (int k = 0; k < 3; ++k) sum += li(k, r) * half.rows[k][c];
      jets.hessian.rows[r][c] = sign * sum;
    }
  return jets;
}

}  // namespace korvex::sweptvolume
