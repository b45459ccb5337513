#include <vek/geometry/curves.h>
#include <vek/math/constants.h>

#include <cmath>
#include <limits>
#include <memory>

#include "envelope_surfaces_fixture.h"
#include "sweptvolume/envelope/surfaces/marching_surface_evaluator.h"
#include "sweptvolume/envelope/surfaces/utilities.h"

namespace {

using envelope_surfaces::FrameAt;
using envelope_surfaces::VekVswpEnvelopeFunction;
using korvex::sweptvolume::VekVswpApproxCurve;
using korvex::sweptvolume::VekVswpMarchingSurfaceEvaluator;
using korvex::sweptvolume::VekVswpMarchingSurfaceEvaluator2D;
using korvex::sweptvolume::VekVswpUtilities;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

/// A ball of radius 5 centred at (25, 0, 0) moved along U: at each time it grazes its envelope on the great circle
/// perpendicular to U, and each point of a parallel slides along U.
class MarchingTest : public envelope_surfaces::EnvelopeSurfacesTest {
 protected:
  const VekMathVector u{-13, 40, -7};
  VekSurface& sphere = *factory.CreateSphere(FrameAt(25), 5);
  const VekBodyMotion motion = Translation(u);
  const std::unique_ptr<VekVswpEnvelopeFunction> envelope = Envelope(sphere, motion);

  VekMathPoint Centre(double t) const { return VekMathPoint(25, 0, 0) + t * u; }
};

TEST_F(MarchingTest, TracesTheGrazingCircleAtATime) {
  VekVswpMarchingSurfaceEvaluator evaluator(nullptr, *envelope, factory, 2, {-VekPI, VekPI}, {-1.3, 1.3}, 0, false);
  evaluator.SetDomain(0, {-kInfinity, kInfinity});
  VekVswpApproxCurve* curve = evaluator.GetCurve(0.5);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(evaluator.GetCurve(0.5), curve);
  EXPECT_EQ(evaluator.GetComputedCurveCount(), 1);
  // One turn about the tool axis closes the great circle: its length is 2 pi 5.
  EXPECT_NEAR(curve->GetEndParameter(), Vek2PI * 5, 1e-3);
  const VekMathPoint c = Centre(0.5);
  for (int i = 0; i <= 50; ++i) {
    const double s = curve->GetEndParameter() * i / 50;
    const VekMathPoint p(evaluator.EvalPoint(0.5, s, 0));
    EXPECT_NEAR(p.DistanceTo(c), 5, 1e-6) << s;
    EXPECT_NEAR((p - c).Dot(u.Normalized()), 0, 1e-6) << s;
    EXPECT_LT(GrazingDefect(sphere, motion, p, 0.5), 1e-6) << s;
    // The parameter is the length along the curve.
    EXPECT_NEAR(evaluator.EvalPoint(0.5, s, 1).Norm(), 1, 1e-3) << s;
  }
  // The parameter where the curve's v is 0.3 lies on that parallel: at 5 sin 0.3 along the tool axis.
  const double s = evaluator.FindParam(0.5, 0.3, 1);
  EXPECT_NEAR(VekMathPoint(evaluator.EvalPoint(0.5, s, 0)).x - c.x, 5 * std::sin(0.3), 1e-6);
  EXPECT_THROW(evaluator.FindParam(0.5, 1.4, 1), VekException);  // beyond the circle's reach

  // A start point gives a new curve each time, the caller's.
  const std::unique_ptr<VekVswpApproxCurve> own(evaluator.GetCurve(0.5, VekMathPoint2D(0.2, 0.0)));
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own.get(), curve);
  EXPECT_EQ(evaluator.GetComputedCurveCount(), 2);
  EXPECT_EQ(evaluator.GetCurve(0.5), curve);
}

TEST_F(MarchingTest, TracesTheTrackOfAParallelsPoint) {
  // With v fixed the grazing angle does not change under a translation: the curve is the point's straight track.
  VekVswpMarchingSurfaceEvaluator evaluator(nullptr, *envelope, factory, 1, {-VekPI, VekPI}, {0, 1}, 1, false);
  VekVswpApproxCurve* curve = evaluator.GetCurve(0.3);
  ASSERT_NE(curve, nullptr);
  EXPECT_NEAR(curve->GetEndParameter(), u.Norm(), 1e-6);
  const double length = curve->GetEndParameter();
  const VekMathPoint start(evaluator.EvalPoint(0.3, 0, 0));
  const VekMathPoint end(evaluator.EvalPoint(0.3, length, 0));
  EXPECT_LT(std::min((end - start - u).Norm(), (end - start + u).Norm()), 1e-6);
  const VekMathPoint middle(evaluator.EvalPoint(0.3, length / 2, 0));
  EXPECT_LT(GrazingDefect(sphere, motion, middle, 0.5), 1e-6);
  EXPECT_NEAR(middle.x - Centre(0.5).x, 5 * std::sin(0.3), 1e-6);
}

TEST_F(MarchingTest, TwoFamiliesMakeAPatch) {
  VekVswpMarchingSurfaceEvaluator at_time(nullptr, *envelope, factory, 2, {-VekPI, VekPI}, {-1.3, 1.3}, 0, false);
  at_time.SetDomain(0, {-kInfinity, kInfinity});
  VekVswpMarchingSurfaceEvaluator on_parallel(nullptr, *envelope, factory, 1, {-VekPI, VekPI}, {0, 1}, 0, false);
  const VekVswpMarchingSurfaceEvaluator2D patch(at_time, on_parallel, factory.GetTolerance(), true);
  for (double t : {0.2, 0.5, 0.8}) {
    for (double v : {-0.6, 0.3}) {
      const VekMathPoint p = patch.GetPoint(t, v);
      EXPECT_NEAR(p.DistanceTo(Centre(t)), 5, 1e-6);
      EXPECT_NEAR(p.x - Centre(t).x, 5 * std::sin(v), 1e-6);
      EXPECT_LT(GrazingDefect(sphere, motion, p, t), 1e-6);
    }
  }
  // Along the motion each point slides along U; the slide does not change with v.
  EXPECT_LT((patch.GetFirstDerivX(0.5, 0.3) - u).Norm(), 1e-3);
  EXPECT_LT(patch.GetSecondDerivXY(0.5, 0.3).Norm(), 1e-2);
  EXPECT_THROW(VekVswpMarchingSurfaceEvaluator2D(at_time, at_time, factory.GetTolerance(), true), VekException);

  // The p-curve of the grazing circle on a surface whose parameters are (t, v).
  VekSurface& plane = *factory.CreatePlane(VekMathPlane({0, 0, 0}, VekMathDirection(0, 0, 1)));
  double deviation = -1;
  VekPCurve* pcurve = VekVswpUtilities::CreateApproxPCurveOnMarchingCurve(factory, at_time, 0.5, std::nullopt, false,
                                                                          plane, 1e-4, deviation, 1);
  ASSERT_NE(pcurve, nullptr);
  EXPECT_LE(deviation, 1e-4);
  const VekSurParam uv = pcurve->EvalUV(pcurve->GetLimits().Middle());
  EXPECT_NEAR(uv.u, 0.5, 1e-9);
}

}  // namespace
