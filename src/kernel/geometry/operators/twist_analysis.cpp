/*
 * Looks for places where the normal of a surface turns over within given limits. Run samples
 * unnormalised normals on a regular grid, compares each with its next neighbours along u and v,
 * and halves a segment whose ends have opposing normals to find the crossing. The factory function
 * checks the limits before any sampling can happen.
 */
#include <vek/base/error.h>
#include <vek/geometry/operators/twist_analysis.h>
#include <vek/geometry/surfaces/surface.h>

#include <cmath>

VekTwistAnalysis::VekTwistAnalysis(const VekSurface& surface, const VekSurLimits& limits, int steps)
    : surface_(surface), limits_(limits), steps_(std::max(steps, 2)) {}

namespace {

/// The unnormalised normal du x dv.
VekMathVector Normal(const VekSurface& surface, const VekSurParam& param) {
  // The length is left in, since the callers use just the sign of a dot product.
  const auto eval = surface.Eval(param, 1);
  return eval.du.Cross(eval.dv);
}

}  // namespace

void VekTwistAnalysis::Run() {
  twists_.clear();
  const int n = steps_;
  auto param = [&](int i, int j) {
    return VekSurParam{limits_.u.low + limits_.u.Span() * i / n, limits_.v.low + limits_.v.Span() * j / n};
  };
  // Row i holds the n + 1 samples along v for one u, both ends included, hence the index i * (n +
  // 1) + j.
  std::vector<VekMathVector> normals(static_cast<std::size_t>((n + 1) * (n + 1)));
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) normals[i * (n + 1) + j] = Normal(surface_, param(i, j));
  }
  // The sign of N(a) . N(x) along a segment from a to b, where it turns negative, found by halving.
  auto locate = [&](const VekSurParam& a, const VekSurParam& b, const VekMathVector& na) {
    // The dot product with the normal at a is positive at `inside` and not positive at `outside`.
    // Forty halvings narrow the gap to about 1e-12 of the segment.
    double inside = 0;
    double outside = 1;
    for (int k = 0; k < 40; ++k) {
      const double middle = (inside + outside) / 2;
      const VekSurParam p{a.u + middle * (b.u - a.u), a.v + middle * (b.v - a.v)};
      (Normal(surface_, p).Dot(na) > 0 ? inside : outside) = middle;
    }
    const double at = (inside + outside) / 2;
    return VekSurParam{a.u + at * (b.u - a.u), a.v + at * (b.v - a.v)};
  };
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      const VekMathVector& here = normals[i * (n + 1) + j];
      // Compare with the neighbours after it along u and along v.
      const int neighbours[2][2] = {{i + 1, j}, {i, j + 1}};
      for (const auto& [a, b] : neighbours) {
        if (a > n || b > n) continue;
        // A vanishing normal, as at a pole, gives a product of 0 and so reports no twist.
        if (here.Dot(normals[a * (n + 1) + b]) >= 0) continue;
        twists_.push_back(locate(param(i, j), param(a, b), here));
        if (!all_) return;
      }
    }
  }
}

std::unique_ptr<VekTwistAnalysis> VekCreateTwistAnalysis(const VekSurface& surface, const VekSurLimits& limits) {
  // An infinite span would turn the first grid parameter into infinity times zero, which is not a
  // number.
  const bool finite = std::isfinite(limits.u.Span()) && std::isfinite(limits.v.Span());
  if (!finite || limits.u.Span() <= 0 || limits.v.Span() <= 0) {
    VekThrow<VekInputError>("GeoInBadLimits", "a twist analysis needs finite limits that are not empty");
  }
  return std::make_unique<VekTwistAnalysis>(surface, limits);
}
