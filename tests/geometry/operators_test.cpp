/*
 * Tests the geometric operators against closed formulas, dense sampling and counts worked out by
 * hand. The fixture builds shapes in one factory, and its short helpers call an operator over the
 * full limits of the shapes they are given. Most tolerances in the checks follow from how closely
 * a shape was fitted, so a helper's fitting tolerance and the checks that use it belong together.
 * Curves on circles, cylinders and spheres are measured in arc length here, not in angle, which
 * explains many of the expected parameters.
 */
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/extrapolation.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/intersection.h>
#include <vek/geometry/operators/length.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces.h>

#include "kit/errors.h"

#include <cmath>

namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;
using testing::SizeIs;

// Matches a pair of limits to 1e-4, looser than the exact values because overlap ends are found
// numerically.
auto IsRange(double low, double high) { return FieldsAre(DoubleNear(low, 1e-4), DoubleNear(high, 1e-4)); }

/// Points that fill a cube evenly.
VekMathPoint Scattered(int i, double half_side) {
  // The fractional part lies in [0, 1) and is stretched to [-half_side, half_side). With half_side
  // 12, i = 0 gives the origin, and i = 1 gives x = 12 * (2 * 0.3192 - 1), about -4.34. The points
  // are the same on every run.
  const auto coordinate = [&](double step) { return half_side * (2 * std::fmod(0.5 + i * step, 1) - 1); };
  return {coordinate(0.8191725134), coordinate(0.6710436067), coordinate(0.5497004779)};
}

class GeoOperatorTest : public testing::Test {
 protected:
  /// y = sin x on [0, 20].
  VekCurve& Sine() {
    // The parameter is x itself, so tests can compare parameters with values such as multiples of
    // pi. Each call fits a new curve.
    return *VekApproximateCurve(factory, [](double t) { return VekMathPoint(t, std::sin(t), 0); }, {0, 20},
                                {.tolerance = 1e-8})
                .geometry;
  }
  VekCurve& Helix() {
    // A straight line in the parameters of a cylinder of radius 5. It is 30 pi long around a
    // circumference of 10 pi, so the helix makes three turns while climbing 16.
    VekSurface& cylinder = *factory.CreateCylinder({}, 5, {-20, 20});
    return *factory.CreatePLine(cylinder, {0, -8}, {30 * VekPI, 8});
  }
  VekSurface& Hills() {
    const auto height = [](const VekSurParam& p) {
      return VekMathPoint(p.u, p.v, 2 * std::sin(p.u / 2) * std::cos(p.v / 3));
    };
    return *VekApproximateSurface(factory, height, {-10, 10}, {-10, 10}, 1e-6).geometry;
  }
  // The result is only within 1e-5 of the given surface, so checks against the exact shape cannot
  // be tighter than that.
  VekSurface& AsNurbs(const VekSurface& surface) {
    return *VekCreateSurFittingToNurbsSur(factory, surface, surface.GetLimits(), 1e-5).geometry;
  }
  VekCurveCurveIntersection Meet(const VekCurve& a, const VekCurve& b) {
    return VekCreateIntersection(a, a.GetLimits(), b, b.GetLimits(), 1e-3);
  }
  VekCurveSurfaceIntersection Meet(const VekCurve& curve, const VekSurface& surface) {
    return VekCreateIntersection(curve, curve.GetLimits(), surface, surface.GetLimits(), 1e-3);
  }
  VekProjectedCurve Project(const VekCurve& curve, VekSurface& surface) {
    return VekCreateProjection(factory, curve, curve.GetLimits(), surface);
  }

  // The helpers return references to shapes created here, and the tests do not free them.
  VekGeoFactory factory;
};

TEST_F(GeoOperatorTest, LengthAndItsInverse) {
  // Unrolled, the helix is the hypotenuse of a right triangle with sides 30 pi and 16, about 95.6.
  EXPECT_NEAR(VekCrvLength(Helix()), std::hypot(30 * VekPI, 16), 1e-8);
  const VekCurve& parabola = *factory.CreateParabola(VekMathOIJ, 0.25, {0, 5});
  // Length of y = x^2 from 0 to t, the parabola of focal length 0.25. At t = 5 it gives 25.12 +
  // 0.75, about 25.87.
  const auto exact = [](double t) { return t * std::hypot(1, 2 * t) / 2 + std::asinh(2 * t) / 4; };
  const VekArcLength arc(parabola, {0, 5});
  // The values include one close to the start and the upper limit itself, where the inverse must
  // not run out of the range.
  for (double t : {0.01, 1.3, 4.99, 5.0}) {
    EXPECT_NEAR(arc.LengthAt(t), exact(t), 1e-9);
    EXPECT_NEAR(arc.ParamAt(exact(t)), t, 1e-9);
  }
}

TEST_F(GeoOperatorTest, NoSampleOfACurveIsNearerThanItsNearestPoint) {
  const std::vector<VekMathPoint> zigzag{{0, 0, 0}, {5, 8, 0}, {6, -3, 2}, {9, 4, 0}};
  for (const VekCurve* curve :
       std::initializer_list<const VekCurve*>{&Sine(), &Helix(), factory.CreateEllipse(VekMathOIJ, 9, 1),
                                              VekInterpolateCurve(factory, zigzag, {.degree = 1})}) {
    const VekDistanceMinPtCrv projector(*curve);
    for (int i = 0; i < 60; ++i) {
      const VekMathPoint point = Scattered(i, 12);
      const VekCurveFoot foot = projector.Nearest(point);
      // The nearest point may not be farther away than any of 2001 samples. The 1e-9 only absorbs
      // rounding.
      for (int k = 0; k <= 2000; ++k) {
        ASSERT_LE(foot.distance, curve->EvalPoint(curve->GetLimits().At(k / 2000.0)).DistanceTo(point) + 1e-9) << i;
      }
      // All is expected to list the closest foot first, and Follow to come back to the same foot
      // from a start 0.02 away.
      EXPECT_NEAR(projector.All(point).front().distance, foot.distance, 1e-9);
      EXPECT_NEAR(projector.Follow(point, foot.param + 0.02).distance, foot.distance, 1e-9);
    }
  }
}

TEST_F(GeoOperatorTest, ProjectionsOfAPointAreCounted) {
  const VekCurve &ellipse = *factory.CreateEllipse(VekMathOIJ, 9, 4), &circle = *factory.CreateCircle(VekMathOIJ, 3);
  // Only local minima of the distance count. From (0, 1) the ellipse has feet at (0, 4) and (0,
  // -4), at distances 3 and 5, and two more near the ends of the long axis, which are maxima and
  // are left out.
  EXPECT_THAT(VekCreateProjection({0, 1, 0}, ellipse, ellipse.GetLimits()), SizeIs(2));
  // At the centre the whole circle is equally near, yet one foot is expected. The other points
  // project onto or just beside the closure at (3, 0), where a foot could be counted once from
  // each end.
  for (const VekMathPoint& point : {VekMathO, VekMathPoint(5, 0, 0), VekMathPoint(5, -0.01, 0)}) {
    EXPECT_THAT(VekCreateProjection(point, circle, circle.GetLimits()), SizeIs(1));
  }
  // The range 1 to 3 covers angles from 1/3 to 1 on radius 3, while the foot lies at (0, -3). The
  // ends of a range are not feet, so the result is empty.
  EXPECT_THAT(VekCreateProjection({0, -5, 0}, circle, {1, 3}), IsEmpty());

  const VekSurface& tube =
      *factory.CreateTabulatedCylinder(*factory.CreateEllipse(VekMathOIJ, 9, 4), VekMathK, {0, 10});
  // The first point repeats the ellipse case at height 5. The second lies outside on the long
  // axis, with a single minimum at (9, 0, 5). The third is above the height range of 0 to 10, and
  // the border does not count as a foot.
  EXPECT_THAT(VekCreateProjection({0, 1, 5}, tube, tube.GetLimits()), SizeIs(2));
  EXPECT_THAT(VekCreateProjection({12, 0, 5}, tube, tube.GetLimits()), SizeIs(1));
  EXPECT_THAT(VekCreateProjection({0, 1, 11}, tube, tube.GetLimits()), IsEmpty());
}

TEST_F(GeoOperatorTest, NoSampleOfASurfaceIsNearerThanItsNearestPoint) {
  VekSurface &sphere = *factory.CreateSphere({}, 5), &torus = *factory.CreateTorus({}, 7, 2);
  VekSurface& cone = *factory.CreateCone({}, 0, 0.5, {0, 10});
  const auto whole = [](const VekSurface& surface) { return std::pair(&surface, surface.GetLimits()); };
  // The last two entries restrict the projector to a window of the surface, so the nearest point
  // may lie on the window's border instead of being a perpendicular foot.
  for (const auto& [surface, limits] : {whole(Hills()),
                                        whole(sphere),
                                        whole(AsNurbs(sphere)),
                                        whole(cone),
                                        whole(AsNurbs(cone)),
                                        whole(torus),
                                        {&torus, {{30, 50}, {-1, 4}}},
                                        {&sphere, {{2, 9}, sphere.GetLimits().v}}}) {
    const VekDistanceMinPtSur projector(*surface, limits);
    std::vector<VekMathPoint> samples;
    // Integer division gives the row and the remainder the column of an 81 by 81 grid, borders
    // included. For k = 100 these are 1 and 19, so the point sits at fractions 0.0125 and 0.2375
    // of the limits.
    for (int k = 0; k < 81 * 81; ++k) samples.push_back(surface->EvalPoint(limits.At(k / 81 / 80.0, k % 81 / 80.0)));
    for (int i = 0; i < 80; ++i) {
      VekMathPoint point = Scattered(i, 12);
      // Every fourth point is moved to within 0.012 of the z axis in x and y, where many points of
      // a surface of revolution are almost equally near.
      if (i % 4 == 0) point = {point.x * 1e-3, point.y * 1e-3, point.z};
      const VekSurfaceFoot foot = projector.Nearest(point);
      ASSERT_TRUE(limits.Contains(foot.param));
      for (const VekMathPoint& sample : samples)
        ASSERT_LE(foot.distance, sample.DistanceTo(point) + 1e-9) << surface->GetPersistentTag() << " " << i;
    }
  }
}

TEST_F(GeoOperatorTest, FollowingCrossesPolesAndPeriods) {
  VekSurface& sphere = *factory.CreateSphere({}, 5);
  // The foot lies just across u = 0 from the start, at 5 * -0.01 = -0.05. Follow must keep going
  // below zero and not jump by a period.
  EXPECT_NEAR(VekDistanceMinPtSur(sphere).Follow({5, -0.05, 0}, {0.1, 0}).param.u, -0.05, 1e-5);
  const VekSurface& nurbs = AsNurbs(sphere);
  // The search starts at the pole, with u = 0, and the target on the sphere lies half a turn away,
  // so the direction to leave the pole cannot be read from the starting u.
  EXPECT_NEAR(VekDistanceMinPtSur(nurbs).Follow({-3, 0, 4}, {0, nurbs.GetLimits().v.high}).distance, 0, 1e-5);
}

TEST_F(GeoOperatorTest, DistanceOfTwoCurves) {
  const VekCurve& line = *factory.CreateLine({0, 3, 0}, VekMathPoint(20, 4, 0));
  const VekCurveApproach nearest = VekCreateDistanceMin(line, line.GetLimits(), Sine(), {0, 20});
  // The line is y = 3 + 0.05x, and the nearest point of the sine is where its slope matches: cos x
  // = 0.05, x about 1.52. The distance is then about 2.07.
  const double x = std::acos(0.05);
  EXPECT_NEAR(nearest.distance, (3 + 0.05 * x - std::sin(x)) / std::hypot(1, 0.05), 1e-7);
  EXPECT_NEAR(nearest.second_param, x, 1e-5);
  // One approach for each crest in the range, near 1.57, 7.85 and 14.14. The ends of the range add
  // none.
  EXPECT_THAT(VekFindApproaches(Sine(), {0, 16}, line, line.GetLimits()), SizeIs(3));
}

TEST_F(GeoOperatorTest, ProjectedCurvesKeepTheirParameterAndStayAnalytic) {
  VekSurface &plane = *factory.CreatePlane(VekMathOIJ), &cylinder = *factory.CreateCylinder({}, 10, {-50, 50});
  VekSurface &sphere = *factory.CreateSphere({}, 5), &hills = Hills();
  // The frame points down, so this arc runs clockwise seen from above, which its images on the
  // plane and the cylinder have to follow.
  const VekCurve* ring = factory.CreateCircle(VekMathPlane({0, 0, 3}, -VekMathK), 4, 1, 5);
  // Runs from pole to pole on the sphere through (-3, 4, 0), so its image there is a line of
  // constant u.
  const VekCurve* meridian = factory.CreateArc({0, 0, -5}, {-3, 4, 0}, {0, 0, 5});
  const VekCurve* slant = factory.CreateLine({-8, -7, 2.2}, VekMathPoint(9, 5, 2.2));
  const VekCurve* chord = factory.CreateLine({12, -30, 0}, VekMathPoint(12, 30, 9));
  using enum VekGeometricType;
  // Expected type of each image: lines and circles where the projection has an exact form, a NURBS
  // otherwise. The last arc also lies on the sphere, but it passes over the pole, where u jumps by
  // half a turn, so no single parameter line describes it.
  const std::tuple<const VekCurve*, VekSurface*, VekGeometricType> cases[] = {
      {slant, &plane, kPLine},
      {ring, &plane, kPCircle},
      {&Sine(), &plane, kPNurbs},
      {ring, &cylinder, kPLine},
      {&Helix(), &cylinder, kPLine},
      {meridian, &sphere, kPLine},
      {chord, &cylinder, kPNurbs},
      {slant, &sphere, kPNurbs},
      {factory.CreateLine({-8, -7, 0.3}, VekMathPoint(9, 5, 0.3)), &hills, kPNurbs},
      {factory.CreateArc({3, 0, 4}, {0, 0, 5}, {-4, 0, 3}), &sphere, kPNurbs}};
  for (const auto& [curve, surface, type] : cases) {
    const VekProjectedCurve image = Project(*curve, *surface);
    EXPECT_EQ(image.curve->GetType(), type);
    EXPECT_EQ(image.curve->GetLimits(), curve->GetLimits());
    const VekDistanceMinPtSur projector(*surface);
    for (int k = 0; k <= 97; ++k) {
      const double t = curve->GetLimits().At(k / 97.0);
      // The image is compared at the same t as the curve, so a curve of the right shape with a
      // different parameter fails too.
      const VekSurfaceFoot foot = projector.Nearest(curve->EvalPoint(t));
      ASSERT_LE(image.curve->EvalPoint(t).DistanceTo(foot.point), 1e-4);
      // The reported distance must bound the gap between curve and surface at each sample, with
      // one percent of slack.
      ASSERT_LE(foot.distance, image.distance * 1.01 + 1e-9);
    }
  }
  // This line is perpendicular to the plane and would shrink to a single point, so it is refused.
  EXPECT_THAT([&] { Project(*factory.CreateLine(VekMathO, VekMathPoint(0, 0, 4)), plane); }, ThrowsKernelError());
}

TEST_F(GeoOperatorTest, CurvesCrossTouchAndOverlap) {
  const VekCurve &sine = Sine(), &circle = *factory.CreateCircle(VekMathOIJ, 10);
  // Horizontal segment from x0 to x1 at height y. Passing x0 greater than x1 makes it run
  // backwards.
  const auto segment = [&](double x0, double x1, double y) -> VekCurve& {
    return *factory.CreateLine({x0, y, 0}, VekMathPoint(x1, y, 0));
  };
  // The segment is a thousand times longer than the sine, which must not cost any crossings. The
  // zeros 0 to 6 pi lie within [0, 20], the first of them at the very start of the curve.
  const VekCurveCurveIntersection zeros = Meet(segment(-1e4, 1e4, 0), sine);
  ASSERT_THAT(zeros.points, SizeIs(7));
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(zeros.points[i].second_param, i * VekPI, 1e-6);

  // Height 1 touches the three crests once each, and 0.99 cuts each crest twice. The circle is
  // touched at (0, 10) by the start of a segment and missed by 0.01, which is more than the
  // tolerance of 1e-3. The last pair only shares the end point (5, 0).
  const std::tuple<const VekCurve*, const VekCurve*, size_t> counts[] = {
      {&sine, &segment(0, 20, 1), 3},       {&sine, &segment(0, 20, 0.99), 6},
      {&circle, &segment(-20, 20, 0), 2},   {&circle, &segment(0, 9, 10), 1},
      {&circle, &segment(-9, 9, 10.01), 0}, {&segment(0, 5, 0), &segment(5, 9, 0), 1}};
  for (const auto& [a, b, count] : counts) {
    // Swapping the arguments must not change the count.
    for (const VekCurveCurveIntersection& found : {Meet(*a, *b), Meet(*b, *a)}) {
      EXPECT_THAT(found.points, SizeIs(count));
      EXPECT_THAT(found.overlaps, IsEmpty());
    }
  }
  // The second segment runs from x = 14 down to 4. The shared part from x = 4 to 10 has parameters
  // 4 to 10 on both, in opposite directions, hence the -1.
  const VekCurveCurveIntersection shared = Meet(segment(0, 10, 0), segment(14, 4, 0));
  EXPECT_THAT(shared.points, IsEmpty());
  EXPECT_THAT(shared.overlaps, ElementsAre(FieldsAre(IsRange(4, 10), IsRange(4, 10), -1)));
  // The arc spans parameters -10 to 10 and crosses the closure of the full circle, so the overlap
  // is reported in two pieces, one at each end of the circle's range.
  EXPECT_THAT(Meet(*factory.CreateCircle(VekMathOIJ, 10, -1, 1), circle).overlaps,
              ElementsAre(FieldsAre(IsRange(-10, 0), IsRange(20 * VekPI - 10, 20 * VekPI), 1),
                          FieldsAre(IsRange(0, 10), IsRange(0, 10), 1)));
}

TEST_F(GeoOperatorTest, CurvesMeetSurfaces) {
  const VekCurve& helix = Helix();
  // The plane x = 0 cuts each of the three turns twice.
  EXPECT_THAT(VekCreateIntersection(helix, helix.GetLimits(), VekMathPlane(VekMathO, VekMathI), 1e-3).points,
              SizeIs(6));
  const VekCurveSurfaceIntersection through =
      Meet(*factory.CreateLine(VekMathO, VekMathVector(1, 1, 0)), *factory.CreateTorus({}, 7, 2));
  // The diagonal through the centre meets the torus at -9, -5, 5 and 9, in this order, so the
  // third point has parameter 5.
  ASSERT_THAT(through.points, SizeIs(4));
  EXPECT_NEAR(through.points[2].param, 5, 1e-9);
  // At y = 0 the surface reaches height 1 where sin(x / 2) = 0.5, which within [-10, 10] is at x
  // of about -7.33, 1.05 and 5.24.
  EXPECT_THAT(Meet(*factory.CreateLine({-10, 0, 1}, VekMathPoint(10, 0, 1)), Hills()).points, SizeIs(3));
  const VekCurve& ruling = *factory.CreateLine({5, 0, -5}, VekMathPoint(5, 0, 30));
  // The line lies on the cylinder and starts 5 below it, so the heights 0 to 10 are its parameters
  // 5 to 15.
  EXPECT_THAT(Meet(ruling, *factory.CreateCylinder({}, 5, {0, 10})).overlaps, ElementsAre(IsRange(5, 15)));
}

TEST_F(GeoOperatorTest, SurfacesCross) {
  VekSurface &plane = *factory.CreatePlane(VekMathPlane({0, 0, 1}, VekMathK)), &sphere = *factory.CreateSphere({}, 5);
  VekSurface &tube = *factory.CreateCylinder({}, 4, {-9, 9}), &hills = Hills();
  const auto length_of_crossing = [&](VekSurface& a, VekSurface& b) {
    // A crossing may come in several pieces, so their lengths are added and their number is left
    // open.
    double length = 0;
    for (const VekSurfaceCrossing& crossing :
         VekCreateIntersection(factory, a, a.GetLimits(), b, b.GetLimits(), 1e-3)) {
      const double t = crossing.curve->GetLimits().At(0.3);
      // Both p-curves must share the parameter of the space curve, so the same t has to give the
      // same point on either surface.
      EXPECT_LE(crossing.on_first->EvalPoint(t).DistanceTo(crossing.on_second->EvalPoint(t)), 1e-3);
      length += VekCrvLength(*crossing.curve);
    }
    return length;
  };
  // The plane z = 1 cuts the sphere of radius 5 in a circle of radius sqrt(25 - 1).
  EXPECT_NEAR(length_of_crossing(plane, sphere), Vek2PI * std::sqrt(24), 1e-6);
  double expected = 0;
  // The crossing in closed form: the height function of Hills taken at x = 4 cos a, y = 4 sin a.
  // Changing Hills requires changing this as well.
  const auto rim = [](double a) {
    return VekMathPoint(4 * std::cos(a), 4 * std::sin(a),
                        2 * std::sin(2 * std::cos(a)) * std::cos(4 * std::sin(a) / 3));
  };
  // Sums 5000 short chords. The polygon is slightly shorter than the curve, but by far less than
  // the 1e-3 allowed below.
  for (int i = 0; i < 5000; ++i) expected += rim(i * Vek2PI / 5000).DistanceTo(rim((i + 1) * Vek2PI / 5000));
  EXPECT_NEAR(length_of_crossing(tube, hills), expected, 1e-3);
}

TEST_F(GeoOperatorTest, ExtrapolationKeepsTheParameterAndTheCurvature) {
  const std::vector<VekSurParam> bend{{0, 0}, {3, 1}, {5, 4}};
  const std::vector<const VekCurve*> curves{
      &Sine(),
      &Helix(),
      factory.CreateLine(VekMathO, VekMathPoint(1, 2, 3)),
      factory.CreateCircle(VekMathOIJ, 10, 0, 1),
      factory.CreateSimCurve(Sine()),
      VekInterpolatePCurve(factory, *factory.CreateCylinder({}, 9, {-50, 50}), bend)};
  for (const VekCurve* curve : curves) {
    for (VekOrientation side : {kVekPositive, kVekNegative}) {
      const VekCrvLimits limits = curve->GetLimits();
      const VekCurve& longer = *CreateExtrapolation(factory, *curve, limits, side, 7);
      // The orientation also serves as a sign: the positive side extends past the upper limit and
      // the negative one below the lower.
      const double end = side > 0 ? limits.high : limits.low;
      EXPECT_TRUE(longer.GetLimits().Contains(end + side * 7, 1e-9));
      EXPECT_GE(VekCrvLength(longer), VekCrvLength(*curve) + 7 - 1e-6);
      // Inside the old limits the longer curve must give the same point for the same parameter,
      // not merely the same shape.
      EXPECT_LE(longer.EvalPoint(limits.At(0.3)).DistanceTo(curve->EvalPoint(limits.At(0.3))), 1e-9);
      // Compares curvature vectors just beyond the old end and at it, so a kink or a straight
      // tangent extension of a bent curve fails.
      EXPECT_LE((CurveCurvature(longer, end + side * 1e-7) - CurveCurvature(*curve, end)).Norm(), 1e-5);
    }
  }
  // Extending an arc of radius 10 by 500 stops at the full circle, 20 pi long, and does not wrap
  // over itself.
  EXPECT_NEAR(VekCrvLength(*CreateExtrapolation(factory, *curves[3], {0, 10}, kVekNegative, 500)), 20 * VekPI, 1e-9);
}

// A periodic interpolation is a periodic curve: it reports the period of its parameters and runs on smoothly past it.
TEST_F(GeoOperatorTest, PeriodicInterpolationGivesAPeriodicCurve) {
  std::vector<VekMathPoint> points;
  for (const double a : {0.0, 0.7, 1.1, 2.0, 2.9, 3.5, 4.4, 5.6}) {
    points.emplace_back(7 * std::cos(a), 3 * std::sin(a), std::sin(3 * a));
  }
  // Running sums of the chord lengths. The loop goes one step past the last point and the
  // remainder leads back to the first, so the last entry includes the closing chord and is the
  // expected period.
  std::vector<double> chords{0};
  for (size_t i = 1; i <= points.size(); ++i)
    chords.push_back(chords.back() + points[i - 1].DistanceTo(points[i % points.size()]));
  for (const int degree : {3, 5}) {
    SCOPED_TRACE(VekText("degree ", degree));
    const VekCurve& loop = *VekInterpolateCurve(factory, points, {.periodic = true, .degree = degree});
    // Later lines dereference the period, so the test stops here if there is none.
    ASSERT_TRUE(loop.GetPeriod());
    EXPECT_NEAR(*loop.GetPeriod(), chords.back(), 1e-12);
    for (size_t i = 0; i < points.size(); ++i) EXPECT_LE(loop.EvalPoint(chords[i]).DistanceTo(points[i]), 1e-9);
    // Across the closure every derivative but the last of the degree is continuous.
    const VekCrvEvalResult before = loop.Eval(chords.back() - 1e-9, 2), after = loop.Eval(1e-9, 2);
    // The two evaluations lie 2e-9 apart in parameter, so small differences are expected, and the
    // tolerance grows with the order of the derivative.
    EXPECT_LE(before.point.DistanceTo(after.point), 1e-7);
    EXPECT_LE((before.d1 - after.d1).Norm(), 1e-6);
    EXPECT_LE((before.d2 - after.d2).Norm(), 1e-5);
    // The parameter is beyond the upper limit on purpose: evaluation has to continue periodically
    // there.
    EXPECT_LE(loop.EvalPoint(2.5 + *loop.GetPeriod()).DistanceTo(loop.EvalPoint(2.5)), 1e-9);
  }

  VekSurface& cylinder = *factory.CreateCylinder({}, 9, {-50, 50});
  const std::vector<VekSurParam> ring{{0, 0}, {10, 3}, {25, 1}, {40, -2}};
  // The loop closes in the parameters of the cylinder, going from (40, -2) back to (0, 0).
  const VekPCurve& band = *VekInterpolatePCurve(factory, cylinder, ring, {.periodic = true});
  ASSERT_TRUE(band.GetPeriod());
  EXPECT_LE(band.EvalPoint(0).DistanceTo(band.EvalPoint(*band.GetPeriod())), 1e-9);
  // One point cannot form a loop.
  EXPECT_THAT([&] { VekInterpolateCurve(factory, std::span(points).first(1), {.periodic = true}); },
              ThrowsKernelError());
}

// A tangent given at the closure point: the loop passes through every point, reports its period, and its first
// derivative runs on continuously across the closure with the given value.
TEST_F(GeoOperatorTest, PeriodicInterpolationTakesTheTangentGivenAtTheClosure) {
  std::vector<VekMathPoint> points;
  for (const double a : {0.0, 0.9, 1.6, 2.4, 3.3, 4.1, 5.2}) points.emplace_back(5 * std::cos(a), 2 * std::sin(a), a);
  std::vector<double> chords{0};
  for (size_t i = 1; i <= points.size(); ++i)
    chords.push_back(chords.back() + points[i - 1].DistanceTo(points[i % points.size()]));
  // The second tangent is not of unit length. The curve must take over the length as well as the
  // direction, since the derivative itself is compared.
  for (const VekMathVector& tangent : {VekMathVector(0, 1, 0), VekMathVector(0.3, 2, -1.5)}) {
    for (const int degree : {3, 5}) {
      SCOPED_TRACE(VekText("degree ", degree, ", tangent ", tangent.x, " ", tangent.y, " ", tangent.z));
      const VekCurve& loop =
          *VekInterpolateCurve(factory, points, {.start_derivatives = {tangent}, .periodic = true, .degree = degree});
      ASSERT_TRUE(loop.GetPeriod());
      EXPECT_NEAR(*loop.GetPeriod(), chords.back(), 1e-12);
      for (size_t i = 0; i < points.size(); ++i) EXPECT_LE(loop.EvalPoint(chords[i]).DistanceTo(points[i]), 1e-9);
      // Samples on both sides of the closure, so a tangent honoured only where the loop starts
      // would not pass.
      const VekCrvEvalResult before = loop.Eval(chords.back() - 1e-7, 1), after = loop.Eval(1e-7, 1);
      EXPECT_LE(before.point.DistanceTo(after.point), 1e-5);
      EXPECT_LE((before.d1 - tangent).Norm(), 1e-5);
      EXPECT_LE((after.d1 - tangent).Norm(), 1e-5);
      EXPECT_LE(loop.EvalPoint(1.5 + *loop.GetPeriod()).DistanceTo(loop.EvalPoint(1.5)), 1e-9);
    }
  }

  VekSurface& cylinder = *factory.CreateCylinder({}, 9, {-50, 50});
  const std::vector<VekSurParam> ring{{0, 0}, {10, 3}, {25, 1}, {40, -2}};
  const VekSurParam slope{1, 0.5};
  const VekPCurve& band =
      *VekInterpolatePCurve(factory, cylinder, ring, {.start_derivatives = {slope}, .periodic = true});
  ASSERT_TRUE(band.GetPeriod());
  const double period = *band.GetPeriod();
  EXPECT_LE(band.EvalPoint(0).DistanceTo(band.EvalPoint(period)), 1e-9);
  // A central difference across the closure: the two parameters are 2e-7 apart once the period is
  // taken off. It gives the slope only because u and v themselves return to their starting values.
  const VekSurParam step = (band.EvalUV(1e-7) - band.EvalUV(period - 1e-7)) / 2e-7;
  EXPECT_LE((step - slope).Norm(), 1e-5);
}

TEST_F(GeoOperatorTest, ShapesAreRecognisedInNurbs) {
  // A short arc, one longer than half a turn and the full circle.
  for (double angle : {0.2, 4.0, Vek2PI}) {
    const VekCurve& circle = *factory.CreateCircle(VekMathPlane({1, 2, 3}, VekMathVector(1, 1, 1)), 6, 0, angle);
    const VekCurve& nurbs = *VekCreateCrvFittingToNurbsCrv(factory, circle, circle.GetLimits(), 1e-6).geometry;
    const std::optional<VekRecognizedArc> arc = VekRecognizeCircle(nurbs, nurbs.GetLimits(), 1e-4);
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->radius, 6, 1e-3);
    EXPECT_NEAR(arc->angle, angle, 1e-4);
    // The angle must be near zero, so a normal pointing the opposite way would fail.
    EXPECT_NEAR(VekRecognizePlane(nurbs, nurbs.GetLimits(), 1e-4)->GetNormal().AngleTo({1, 1, 1}), 0, 1e-6);
    // Even the shortest arc bulges by 6 * (1 - cos 0.1), about 0.03, which is far above the
    // tolerance.
    EXPECT_FALSE(VekRecognizeLine(nurbs, nurbs.GetLimits(), 1e-4));
  }
  const VekCurve& straight = *VekInterpolateCurve(factory, std::vector<VekMathPoint>{{0, 0, 0}, {1, 1, 0}, {4, 4, 0}});
  EXPECT_TRUE(VekCreateCurveToCanonic(factory, straight, straight.GetLimits(), 1e-6)->As<VekLine>());
  EXPECT_FALSE(VekCreateCurveToCanonic(factory, Sine(), {0, 3}, 1e-3));
  EXPECT_FALSE(VekRecognizePlane(Helix(), {0, 10}, 1e-3));
}

TEST_F(GeoOperatorTest, CurveToCanonicGivesTheExactFormAndItsPCurveOnThePlane) {
  const VekMathPlane frame({1, 2, 3}, VekMathVector(1, -2, 2));
  VekPlane& plane = *factory.CreatePlane(frame);
  // Turns an exact curve into a NURBS, so that the recognition has to work from the shape and
  // cannot read off the type.
  const auto nurbs_of = [&](const VekCurve& exact) -> VekCurve& {
    return *VekCreateCrvFittingToNurbsCrv(factory, exact, exact.GetLimits(), 1e-7).geometry;
  };
  // Every form runs as the curve does: its ends are the curve's, and every sample of the curve lies on it and on the
  // p-curve over the limits given.
  const auto check_runs_with = [&](const VekCurve& curve, const VekCurve& form, const VekPCurve& pform, int orientation,
                                   const VekCrvLimits& plimits) {
    const VekCrvLimits limits = curve.GetLimits();
    EXPECT_LE(form.GetStartPoint().DistanceTo(curve.EvalPoint(limits.low)), 1e-5);
    EXPECT_LE(form.GetEndPoint().DistanceTo(curve.EvalPoint(limits.high)), 1e-5);
    // The limits of the p-curve run from low to high in either case. With a negative orientation
    // the curve starts at the high end.
    const double p_start = orientation > 0 ? plimits.low : plimits.high;
    const double p_end = orientation > 0 ? plimits.high : plimits.low;
    EXPECT_LE(pform.EvalPoint(p_start).DistanceTo(curve.EvalPoint(limits.low)), 1e-5);
    EXPECT_LE(pform.EvalPoint(p_end).DistanceTo(curve.EvalPoint(limits.high)), 1e-5);
    for (int i = 0; i <= 20; ++i) {
      const VekMathPoint point = curve.EvalPoint(limits.low + (limits.high - limits.low) * i / 20);
      // The form may be parametrised differently from the curve, so the nearest distance is
      // measured here, not the distance at equal parameters.
      const double on_form = VekCreateDistanceMin(point, form, form.GetLimits()).distance;
      const double w = (plimits.low + (plimits.high - plimits.low) * i / 20);
      EXPECT_LE(on_form, 1e-5);
      EXPECT_LE(frame.DistanceTo(pform.EvalPoint(w)), 1e-9);
    }
  };
  const auto run = [&](const VekCurve& curve) {
    std::unique_ptr<VekCurveToCanonic> canonic =
        VekCreateCurveToCanonic(factory, nullptr, curve, curve.GetLimits(), &plane, 1);
    // Run returns the number of forms found, which has to agree with whether a result is
    // available.
    const int found = canonic->Run();
    EXPECT_EQ(found, canonic->GetResult() ? 1 : 0);
    return canonic;
  };

  // Arcs of a circle of radius 6 about (1, 2, 3), from a short one to the whole circle.
  for (double angle : {0.3, 2.5, 5.0, Vek2PI}) {
    // The arc starts at 0.7, away from the first direction of the frame, so the start angle has to
    // be recovered too.
    const VekCurve& curve = nurbs_of(*factory.CreateCircle(frame, 6, 0.7, 0.7 + angle));
    const std::unique_ptr<VekCurveToCanonic> canonic = run(curve);
    const VekCircle* circle = canonic->GetResult() ? canonic->GetResult()->As<VekCircle>() : nullptr;
    ASSERT_TRUE(circle) << angle;
    EXPECT_LE(circle->GetCenter().DistanceTo({1, 2, 3}), 1e-5);
    EXPECT_NEAR(circle->GetRadius(), 6, 1e-5);
    // The limits are in arc length: an angle of 2.5 on radius 6 spans 15.
    EXPECT_NEAR(circle->GetLimits().high - circle->GetLimits().low, 6 * angle, 1e-4);
    // Neither 1 nor -1, so the check below shows that GetPResult has set it.
    int orientation = 2;
    VekCrvLimits plimits;
    const VekPCurve* pcircle = canonic->GetPResult(orientation, plimits);
    ASSERT_TRUE(pcircle && pcircle->As<VekPCircle>());
    EXPECT_NEAR(pcircle->As<VekPCircle>()->GetRadius(), 6, 1e-5);
    EXPECT_THAT(orientation, testing::AnyOf(1, -1));
    check_runs_with(curve, *circle, *pcircle, orientation, plimits);
  }

  // A segment.
  const VekCurve& segment =
      *VekInterpolateCurve(factory, std::vector<VekMathPoint>{frame.EvalPoint(0, 0), frame.EvalPoint(1, 2),
                                                              frame.EvalPoint(3, 6), frame.EvalPoint(4, 8)});
  const std::unique_ptr<VekCurveToCanonic> straight = run(segment);
  ASSERT_TRUE(straight->GetResult() && straight->GetResult()->As<VekLine>());
  int orientation = 2;
  VekCrvLimits plimits;
  const VekPCurve* pline = straight->GetPResult(orientation, plimits);
  ASSERT_TRUE(pline && pline->As<VekPLine>());
  check_runs_with(segment, *straight->GetResult(), *pline, orientation, plimits);

  // An arc of the ellipse with half axes 7 and 3, and one run the other way round.
  for (const VekCrvLimits& range : {VekCrvLimits{0.4, 3.9}, VekCrvLimits{-2.5, 1.0}}) {
    // Negating the second direction mirrors the frame, and the same angles are then run through
    // the other way round.
    for (bool reversed : {false, true}) {
      const VekMathVector second = frame.GetSecondDirection();
      VekEllipse& exact = *factory.CreateEllipse(
          VekMathPlane(frame.GetOrigin(), frame.GetFirstDirection(), reversed ? -second : second), 7, 3);
      // The limits of an ellipse are parameters, not angles, so the angles are converted first.
      // The second range passes through angle 0.
      exact.SetLimits({exact.GetParamOfAngle(range.low), exact.GetParamOfAngle(range.high)});
      const VekCurve& nurbs = nurbs_of(exact);
      const std::unique_ptr<VekCurveToCanonic> canonic = run(nurbs);
      const VekEllipse* ellipse = canonic->GetResult() ? canonic->GetResult()->As<VekEllipse>() : nullptr;
      ASSERT_TRUE(ellipse) << range.low << (reversed ? " reversed" : "");
      EXPECT_LE(ellipse->GetCenter().DistanceTo({1, 2, 3}), 1e-5);
      EXPECT_NEAR(ellipse->GetFirstRadius(), 7, 1e-5);
      EXPECT_NEAR(ellipse->GetSecondRadius(), 3, 1e-5);
      const VekPCurve* pellipse = canonic->GetPResult(orientation, plimits);
      ASSERT_TRUE(pellipse && pellipse->As<VekPEllipse>());
      check_runs_with(nurbs, *ellipse, *pellipse, orientation, plimits);
    }
  }

  // Neither: a wave, and a circle that leaves the plane asked for its p-curve.
  VekPlane& flat = *factory.CreatePlane(VekMathPlane({}, VekMathVector(0, 0, 1)));
  // The wave lies in this plane, so it is turned down for its shape alone.
  std::unique_ptr<VekCurveToCanonic> wave = VekCreateCurveToCanonic(factory, nullptr, Sine(), {0, 3}, &flat, 1);
  EXPECT_EQ(wave->Run(), 0);
  EXPECT_FALSE(wave->GetResult());
  EXPECT_FALSE(wave->GetPResult(orientation, plimits));
  const VekCurve& tilted = *factory.CreateCircle(frame, 6, 0, 2);
  std::unique_ptr<VekCurveToCanonic> off_plane =
      VekCreateCurveToCanonic(factory, nullptr, tilted, tilted.GetLimits(), &flat, 1);
  // The curve is a circle, but with a plane requested, nothing is reported unless it lies in that
  // plane.
  EXPECT_EQ(off_plane->Run(), 0);
  // Mode 0 needs no plane and gives the 3-D form only.
  std::unique_ptr<VekCurveToCanonic> only_3d =
      VekCreateCurveToCanonic(factory, nullptr, tilted, tilted.GetLimits(), nullptr, 0);
  EXPECT_EQ(only_3d->Run(), 1);
  EXPECT_FALSE(only_3d->GetPResult(orientation, plimits));

  // Bad arguments are refused on creation, before Run: mode 1 without a plane, a mode of 2, and a
  // range of zero length.
  EXPECT_THROW(VekCreateCurveToCanonic(factory, nullptr, tilted, tilted.GetLimits(), nullptr, 1), VekException);
  EXPECT_THROW(VekCreateCurveToCanonic(factory, nullptr, tilted, tilted.GetLimits(), &flat, 2), VekException);
  EXPECT_THROW(VekCreateCurveToCanonic(factory, nullptr, tilted, {1, 1}, &flat, 1), VekException);
}

}  // namespace
