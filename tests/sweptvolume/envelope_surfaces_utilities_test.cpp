/*
 * Checks the helpers that turn envelope evaluators into surfaces, curves and bodies, and those
 * that classify and order the results. The approximation test samples an evaluator through one
 * function per coordinate, fits a surface to it, and makes a one-face body from that surface. The
 * other tests need no envelope: they feed in small functions, lines and points whose zones,
 * orientations, areas or folds are known beforehand. Bodies and geometry come from the fixture's
 * factory.
 */
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/twist_analysis.h>
#include <vek/math/constants.h>
#include <vek/modeling/analysis/mass_properties.h>
#include <vek/topology/body.h>

#include <cmath>

#include "envelope_surfaces_fixture.h"
#include "sweptvolume/envelope/surfaces/generic_envelope.h"
#include "sweptvolume/envelope/surfaces/utilities.h"

namespace {

using envelope_surfaces::FrameAt;
using korvex::sweptvolume::VekVswpGenericEnvelopeXY;
using korvex::sweptvolume::VekVswpIntervals;
using korvex::sweptvolume::VekVswpUtilities;

class UtilitiesTest : public envelope_surfaces::EnvelopeSurfacesTest {};

TEST_F(UtilitiesTest, ApproximatesAnEnvelopeSkinWithinItsTolerance) {
  // A ball of radius 5 moved along an oblique line sweeps a tube of radius 5 about the line of its centre.
  VekSurface& sphere = *factory.CreateSphere(FrameAt(25), 5);
  const VekMathVector u(-13, 40, -7);
  const auto motion = Translation(u);
  const auto envelope = Envelope(sphere, motion);
  const VekVswpGenericEnvelopeXY generic(*envelope, factory.GetTolerance(), 0, false, 0);
  // The fit takes one scalar function per coordinate, so the same envelope point is evaluated anew
  // for x, y and z. The lambdas refer to the evaluator, which must outlive the fit.
  const VekMathLambdaXY fx([&](double x, double y) { return generic.GetPoint(x, y).x; });
  const VekMathLambdaXY fy([&](double x, double y) { return generic.GetPoint(x, y).y; });
  const VekMathLambdaXY fz([&](double x, double y) { return generic.GetPoint(x, y).z; });
  const double tolerance = 1e-4;
  // A distance cannot be negative, so a result of at least 0 shows that the helper wrote the
  // deviation.
  double deviation = -1;
  // The v range stops short of where the grazing circle ends. The circle reaches tan v = 40.6 /
  // 13, which is v = 1.26; beyond that the parallels do not graze and there would be no point to
  // fit.
  VekSurface* skin = VekVswpUtilities::CreateSurface(factory, fx, fy, fz, {0, 1}, {-1.2, 1.2}, tolerance, &deviation);
  ASSERT_NE(skin, nullptr);
  EXPECT_GE(deviation, 0);
  EXPECT_LE(deviation, tolerance);
  const VekMathPoint centre(25, 0, 0);
  const VekMathVector axis = u.Normalized();
  for (int i = 0; i <= 20; ++i) {
    for (int j = 0; j <= 20; ++j) {
      const double t = i / 20.0;
      const double v = -1.2 + 2.4 * j / 20.0;
      const VekMathPoint p = skin->EvalPoint({t, v});  // the caller's parameters
      EXPECT_LT(p.DistanceTo(generic.GetPoint(t, v)), tolerance) << t << " " << v;
      const VekMathVector off = p - centre;
      // Taking away the part of the offset along the motion leaves the distance from the line of
      // the centre, which is 5 at any t. This measures the skin against the tube itself and not
      // against the evaluator it was fitted to.
      EXPECT_NEAR((off - off.Dot(axis) * axis).Norm(), 5, tolerance);
    }
  }
  // The skin is a face on that surface.
  VekBody* body = VekVswpUtilities::CreateSkin(factory, top_data, *skin);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetFaces().size(), 1u);

  // An isoparametric curve of the envelope: the grazing circle at t = 0.5 over part of its profile.
  double curve_deviation = -1;
  // Index 1 leaves v free and holds t at 0.5. The curve keeps v as its parameter, so it can be
  // evaluated from -1 to 1 below.
  VekCurve* curve =
      VekVswpUtilities::CreateApproxIsoparCurve(factory, generic, 1, 0.5, tolerance, {-1, 1}, &curve_deviation);
  ASSERT_NE(curve, nullptr);
  EXPECT_LE(curve_deviation, tolerance);
  // Halfway through the motion the centre is at (18.5, 20, -3.5), and points of the grazing circle
  // lie on the ball there.
  const VekMathPoint placed = centre + 0.5 * u;
  for (int i = 0; i <= 40; ++i) {
    EXPECT_NEAR(curve->EvalPoint(-1 + i / 20.0).DistanceTo(placed), 5, tolerance);
  }
}

TEST_F(UtilitiesTest, PlanarQuadSkinOnlyOnAPlane) {
  const VekMathPoint p0(0, 0, 0), p1(2, 0, 0), p2(0, 3, 0);
  // The fourth corner lies opposite the first, so the corners are not given in order around the
  // quad. Lifted by 0.0005 it still counts as planar and the area is 2 x 3 = 6; lifted by 0.001 it
  // gives no body.
  VekBody* quad = VekVswpUtilities::CreatePlanarQuadSkin(factory, top_data, p0, p1, p2, {2, 3, 0.0005});
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->GetFaces().size(), 1u);
  EXPECT_NEAR(VekDynCreateMassProperties3D(*quad).area, 6, 1e-3);
  EXPECT_EQ(VekVswpUtilities::CreatePlanarQuadSkin(factory, top_data, p0, p1, p2, {2, 3, 0.001}), nullptr);
  VekVswpUtilities::RemoveBody(quad, &factory);
}

TEST_F(UtilitiesTest, FindsZonesBelowAndAboveAThreshold) {
  // Negative between its roots 0.3 and 0.7 and positive outside, so the threshold is 0. The 1e-6
  // passed with it is a length along t, not a level.
  const VekMathLambdaX parabola([](double t) { return (t - 0.3) * (t - 0.7); });
  VekVswpIntervals below;
  VekVswpIntervals above;
  EXPECT_EQ(VekVswpUtilities::FindZones(parabola, 1e-6, {0, 1}, below, above), kVekOk);
  // The size is asserted before indexing, since reading a zone that is not there would be
  // undefined.
  ASSERT_EQ(below.size(), 1u);
  EXPECT_NEAR(below[0].low, 0.3, 1e-6);
  EXPECT_NEAR(below[0].high, 0.7, 1e-6);
  ASSERT_EQ(above.size(), 2u);
  EXPECT_EQ(above[0].low, 0);
  EXPECT_EQ(above[1].high, 1);

  // A function that only touches the threshold leaves one zone, the touching root not cutting it.
  below.clear();
  // Zones are added to what the lists already hold, so both are emptied before a new function is
  // tried.
  above.clear();
  const VekMathLambdaX touching([](double t) { return (t - 0.5) * (t - 0.5); });
  EXPECT_EQ(VekVswpUtilities::FindZones(touching, 1e-6, {0, 1}, below, above), kVekOk);
  EXPECT_TRUE(below.empty());
  ASSERT_EQ(above.size(), 1u);
  EXPECT_EQ(above[0].low, 0);
  EXPECT_EQ(above[0].high, 1);

  // Constant, and everywhere above: whole intervals, not joined.
  below.clear();
  above.clear();
  // The lists are not cleared between these two calls, so the count of 2 below is one whole
  // interval from each.
  EXPECT_EQ(VekVswpUtilities::FindZones(VekMathLambdaX([](double) { return 2.0; }), 1e-6, {0, 1}, below, above),
            kVekOk);
  EXPECT_EQ(VekVswpUtilities::FindZones(VekMathLambdaX([](double t) { return 1 + t; }), 1e-6, {0, 1}, below, above),
            kVekOk);
  EXPECT_TRUE(below.empty());
  EXPECT_EQ(above.size(), 2u);

  // Too short an interval classifies nothing.
  EXPECT_EQ(VekVswpUtilities::FindZones(parabola, 0.1, {0.2, 0.25}, below, above), kVekFail);
  // The interval is 0.05 long, shorter than the 0.1 asked for. The parabola is positive on it, so
  // a search that went ahead would have added a third zone.
  EXPECT_EQ(above.size(), 2u);
}

TEST_F(UtilitiesTest, ChainsPCurvesAndMeasuresAngles) {
  VekSurface& plane = *factory.CreatePlane(VekMathPlane({0, 0, 0}, VekMathDirection(0, 0, 1)));
  auto line = [&](VekSurParam a, VekSurParam b) { return static_cast<VekPCurve*>(factory.CreatePLine(plane, a, b)); };
  // The four cases walk the same triangle (0,0), (1,0), (1,1) with its sides drawn in different
  // directions: 1 keeps a side's direction and -1 reverses it. The names tell which ends of the
  // first two curves touch, as that fixes the direction of the first.
  const struct {
    const char* name;
    std::vector<VekPCurve*> curves;
    std::vector<short> orientations;
  } cases[] = {
      {"in order", {line({0, 0}, {1, 0}), line({1, 0}, {1, 1}), line({1, 1}, {0, 0})}, {1, 1, 1}},
      {"starts meet", {line({1, 0}, {0, 0}), line({1, 0}, {1, 1}), line({0, 0}, {1, 1})}, {-1, 1, -1}},
      {"first start on second end", {line({1, 0}, {0, 0}), line({1, 1}, {1, 0}), line({1, 1}, {0, 0})}, {-1, -1, 1}},
      {"ends meet", {line({0, 0}, {1, 0}), line({1, 1}, {1, 0}), line({0, 0}, {1, 1})}, {1, -1, -1}},
  };
  for (const auto& c : cases) {
    // A vector of pointers does not convert to a vector of pointers to const, so the list is
    // copied.
    const std::vector<const VekPCurve*> curves(c.curves.begin(), c.curves.end());
    EXPECT_EQ(VekVswpUtilities::ComputeChainOrientations(curves), c.orientations) << c.name;
  }
  // The result is the distance to the nearest multiple of a full turn, between 0 and pi: 3 pi is
  // half a turn away from both 2 pi and 4 pi, and seven turns backwards give 0.
  const struct {
    double angle;
    double distance;
  } angles[] = {{0, 0}, {0.5, 0.5}, {-0.5, 0.5}, {Vek2PI - 0.25, 0.25}, {3 * VekPI, VekPI}, {-7 * Vek2PI, 0}};
  for (const auto& a : angles) EXPECT_NEAR(VekVswpUtilities::PeriodicAngleDistance(a.angle), a.distance, 1e-12);
}

TEST_F(UtilitiesTest, FindsWhereASurfaceFoldsOverItself) {
  // S(u, v) = ((u - 1/2)^2, v, 0) folds back onto itself along u = 1/2, where its normal turns over.
  auto folded = [&](double low, double high) {
    // The normal's z component is 2 (u - 1/2), negative before the fold, zero on it and positive
    // after. A range from 0 to 0.4 therefore never meets the fold.
    return VekApproximateSurface(
               factory, [](const VekSurParam& p) { return VekMathPoint((p.u - 0.5) * (p.u - 0.5), p.v, 0); },
               {.low = low, .high = high}, {.low = 0, .high = 1}, 1e-6)
        .geometry;
  };
  VekSurface& whole = *folded(0, 1);
  auto analysis = VekCreateTwistAnalysis(whole, whole.GetLimits());
  // The search for all twist points is requested before the run, and the results are read only
  // after it.
  analysis->SetSearchAllTwist(true);
  analysis->Run();
  ASSERT_TRUE(analysis->IsTwisted());
  for (const VekSurParam& uv : analysis->GetTwistUVs()) EXPECT_NEAR(uv.u, 0.5, 1e-6);

  VekBody* fold = VekVswpUtilities::CreateSkin(factory, top_data, whole);
  VekBody* flat = VekVswpUtilities::CreateSkin(factory, top_data, *folded(0, 0.4));
  // The capture has to exist before the check runs, or the warning's text would be missed.
  VekTraceCapture trace;
  EXPECT_TRUE(VekVswpUtilities::CheckTwist(*fold));
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("WARNING: twist detected for face:"));
  EXPECT_FALSE(VekVswpUtilities::CheckTwist(*flat));
}

}  // namespace
