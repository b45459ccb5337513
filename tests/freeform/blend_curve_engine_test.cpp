/*
 * Joins the end of a quarter arc to the start of a line with a blend curve and measures the result
 * at its ends. The fixture holds both curves and creates the blend; the tests set continuity,
 * tensions or imposed directions, call Compute and then read the result. Errors come in two forms:
 * a returned status with a text, and a thrown error with an id.
 */
#include <vek/freeform/blend/blend_curve.h>
#include <vek/geometry/curves.h>

#include <cmath>

#include "kit/fixtures.h"

namespace {

/// The curvature of a curve near its start or its end, from the circle through three of its points.
double EndCurvature(const VekCurve& curve, bool at_end) {
  // The norm of ab x bc is twice the triangle's area, and 4 x area / (product of the sides) is 1 /
  // radius, hence the factor 2. At the end the points run inwards, which changes no norm.
  const VekCrvLimits limits = curve.GetLimits();
  const double step = 1e-5;
  const auto point = [&](double fraction) { return curve.EvalPoint(limits.At(at_end ? 1 - fraction : fraction)); };
  const VekMathVector ab = point(step) - point(0);
  const VekMathVector bc = point(2 * step) - point(step);
  const VekMathVector ac = point(2 * step) - point(0);
  return 2 * ab.Cross(bc).Norm() / (ab.Norm() * bc.Norm() * ac.Norm());
}

class BlendCurveEngineTest : public KernelTest {
 protected:
  std::unique_ptr<VekBlendCurve> Between(const VekCurve& first, VekCrvParam at_first, const VekCurve& second,
                                         VekCrvParam at_second) {
    auto blend = VekTarnCreateBlendCurve(factory, &first, at_first, &second, at_second);
    blend->SetOrientation(2, -1);
    return blend;
  }

  VekCurve& arc = *factory.CreateCircle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 2, 0, VekPIBY2);  // ends at (0, 2, 0)
  VekCurve& line = *factory.CreateLine(VekMathPoint(-6, 3, 0), VekMathPoint(-9, 3, 0));
};

TEST_F(BlendCurveEngineTest, CurvatureTensionKeepsTheEndCurvatures) {
  VekMathPoint middles[2];
  for (int i = 0; i < 2; ++i) {
    auto blend = Between(arc, arc.GetLimits().high, line, line.GetLimits().low);
    blend->SetContinuity(1, 2);
    blend->SetContinuity(2, 2);
    // The tension is 0, then 2: it must move the inside of the curve and leave the end curvatures
    // at 1/2 and 0.
    blend->SetCurvatureTension(1, 2.0 * i);
    ASSERT_EQ(blend->Compute(), VekBlendCurve::kSuccess);
    const VekCurve& result = *blend->GetResult();
    EXPECT_NEAR(EndCurvature(result, false), 0.5, 1e-3);  // the arc's radius is 2
    EXPECT_NEAR(EndCurvature(result, true), 0, 1e-3);
    EXPECT_THAT(result.EvalTangent(result.GetLimits().low), IsAt({-1, 0, 0}, 1e-9));
    middles[i] = result.EvalPoint(result.GetLimits().At(0.5));
  }
  EXPECT_GT(middles[0].DistanceTo(middles[1]), 1e-2);
}

TEST_F(BlendCurveEngineTest, ImposedDirectionsReplaceTheCurves) {
  auto blend = Between(arc, arc.GetLimits().high, line, line.GetLimits().low);
  blend->SetContinuity(1, 2);
  blend->ImposeDirections(1, {0, 1, 0}, {0.3, 0, 4});  // the part along the tangent goes
  ASSERT_EQ(blend->Compute(), VekBlendCurve::kSuccess);
  const VekCurve& result = *blend->GetResult();
  EXPECT_THAT(result.EvalTangent(result.GetLimits().low), IsAt({0, 1, 0}, 1e-9));
  // The second vector has no part along (0, 1, 0), so its whole length, sqrt(0.09 + 16) = 4.01, is
  // the curvature, in place of the arc's 0.5.
  EXPECT_NEAR(EndCurvature(result, false), std::hypot(0.3, 4.0), 1e-2);

  blend->ReleaseDirections(1);
  ASSERT_EQ(blend->Compute(), VekBlendCurve::kSuccess);
  EXPECT_THAT(blend->GetResult()->EvalTangent(blend->GetResult()->GetLimits().low), IsAt({-1, 0, 0}, 1e-9));
  EXPECT_THAT([&] { blend->ImposeDirections(1, {0, 0, 0}, {}); }, ThrowsId(0x20003));
}

TEST_F(BlendCurveEngineTest, ReportsWhatItCannotMake) {
  auto same = Between(arc, arc.GetLimits().high, arc, arc.GetLimits().high);
  EXPECT_EQ(same->Compute(), VekBlendCurve::kFailure);
  EXPECT_FALSE(same->GetFailure().empty());
  EXPECT_EQ(same->GetResult(), nullptr);
  // A null curve is accepted here and reported by Compute. Sides count from 1, so the setter
  // itself refuses side 0.
  auto missing = VekTarnCreateBlendCurve(factory, &arc, 0, nullptr, 0);
  EXPECT_THAT([&] { missing->Compute(); }, ThrowsId(0x20002));
  EXPECT_THAT([&] { missing->SetTension(0, 1); }, ThrowsId(0x20003));
}

}  // namespace
