// The bound on a patch's curvature from its control net, against the curvature sampled densely.

#include "modeling/thick/fold_bound.h"

#include <gtest/gtest.h>
#include <GeomLProp_SLProps.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <algorithm>
#include <cmath>

namespace {

/// The largest size of a principal curvature at (n + 1)^2 parameters of [u0, u1] x [v0, v1].
double SampledCurvature(const Handle(Geom_Surface) & surface, const vek::thick::ParamBox& box, int n = 60) {
  GeomLProp_SLProps props(surface, 2, 1e-9);
  double largest = 0;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      props.SetParameters(box.u0 + (box.u1 - box.u0) * i / n, box.v0 + (box.v1 - box.v0) * j / n);
      if (!props.IsCurvatureDefined()) continue;
      largest = std::max({largest, std::abs(props.MaxCurvature()), std::abs(props.MinCurvature())});
    }
  }
  return largest;
}

// Patches that bend, twist and lean: the bound is never below the curvature found anywhere on them, and finite
// where the tangent plane turns little.
TEST(FoldBoundTest, BoundsTheCurvatureOfThePatch) {
  struct Case {
    const char* name;
    int nu, nv;
    double (*height)(int, int);
  };
  const Case cases[] = {
      {"bowl", 3, 3, [](int i, int j) { return 0.3 * ((i - 1) * (i - 1) + (j - 1) * (j - 1)); }},
      {"saddle", 3, 3, [](int i, int j) { return 0.4 * (i - 1) * (j - 1); }},
      {"leaning ripple", 4, 3, [](int i, int j) { return 0.5 * i + 0.3 * ((i * 7 + j * 3) % 4) - 0.2 * j; }},
      {"bicubic bump", 4, 4, [](int i, int j) { return (i % 3 != 0 && j % 3 != 0) ? 0.8 : 0.0; }},
      {"ruled", 2, 4, [](int i, int j) { return 0.25 * i * j - 0.1 * j * j; }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TColgp_Array2OfPnt poles(1, test.nu, 1, test.nv);
    for (int i = 0; i < test.nu; ++i) {
      for (int j = 0; j < test.nv; ++j) poles(i + 1, j + 1) = gp_Pnt(i + 0.1 * j, j, test.height(i, j));
    }
    const double bound = vek::thick::CurvatureBound(poles);
    EXPECT_TRUE(std::isfinite(bound));
    EXPECT_GE(bound, SampledCurvature(new Geom_BezierSurface(poles), {0, 1, 0, 1}));
  }
}

// A net whose tangent plane degenerates, and one that folds back on itself, prove nothing.
TEST(FoldBoundTest, NetsThatTurnOverBoundNothing) {
  TColgp_Array2OfPnt collapsed(1, 3, 1, 3), folded(1, 3, 1, 3);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      collapsed(i + 1, j + 1) = gp_Pnt(i * j, j, 0);  // the whole edge i = 0 is one point
      folded(i + 1, j + 1) = gp_Pnt(i == 2 ? 0 : i, j, i == 2 ? 1 : 0);
    }
  }
  EXPECT_TRUE(std::isinf(vek::thick::CurvatureBound(collapsed)));
  EXPECT_TRUE(std::isinf(vek::thick::CurvatureBound(folded)));
}

// A flat spline sheet of 10 x 10 biquadratic spans with one pole raised: an offset of 1 is proven clear of a fold
// on every flat span and not where the bump's curvature reaches 1, on either side of a knot; a rational surface is
// not bounded at all.
TEST(FoldBoundTest, ClearBoxesLeaveOutOnlyTheBump) {
  TColgp_Array2OfPnt poles(1, 12, 1, 12);
  const auto greville = [](int i) { return i == 0 ? 0.0 : i == 11 ? 10.0 : i - 0.5; };
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 12; ++j) poles(i + 1, j + 1) = gp_Pnt(greville(i), greville(j), i == 6 && j == 6 ? 2 : 0);
  }
  TColStd_Array1OfReal knots(1, 11);
  TColStd_Array1OfInteger multiplicities(1, 11);
  for (int k = 0; k <= 10; ++k) knots(k + 1) = k, multiplicities(k + 1) = k == 0 || k == 10 ? 3 : 1;
  const Handle(Geom_BSplineSurface) sheet =
      new Geom_BSplineSurface(poles, knots, knots, multiplicities, multiplicities, 2, 2);
  const vek::thick::FoldProof proof = vek::thick::ProveClearOfFold(sheet, {0, 10, 0, 10}, 1.0);
  const auto covered = [&](double u, double v) { return proof.Proves(u, v); };
  GeomLProp_SLProps props(sheet, 2, 1e-9);
  int left_out = 0;
  for (int i = 0; i <= 200; ++i) {
    for (int j = 0; j <= 200; ++j) {
      const double u = i / 20.0, v = j / 20.0;
      const bool in_bump = u >= 4 && u <= 7 && v >= 4 && v <= 7;
      if (!in_bump) {
        EXPECT_TRUE(covered(u, v)) << u << ", " << v;
      }
      props.SetParameters(u, v);
      const double largest = std::max(std::abs(props.MaxCurvature()), std::abs(props.MinCurvature()));
      if (largest >= 1) {
        EXPECT_FALSE(covered(u, v)) << u << ", " << v << ": curvature " << largest;
      }
      left_out += covered(u, v) ? 0 : 1;
    }
  }
  // The bump covers 9 of the 100 spans; the halvings prove part of it.
  EXPECT_GT(left_out, 0);
  EXPECT_LT(left_out, 9 * 20 * 20);
  TColStd_Array2OfReal weights(1, 12, 1, 12);
  weights.Init(1);
  weights(3, 3) = 2;
  const Handle(Geom_BSplineSurface) rational =
      new Geom_BSplineSurface(poles, weights, knots, knots, multiplicities, multiplicities, 2, 2);
  EXPECT_TRUE(vek::thick::ProveClearOfFold(rational, {0, 10, 0, 10}, 1.0).clear.empty());
}

}  // namespace
