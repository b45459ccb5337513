#include <vek/freeform/composite/composite_curve.h>
#include <vek/freeform/swept/sweep_checker.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/axis.h>
#include <vek/math/plane.h>

#include <cmath>

#include "chain_fixture.h"
#include "kit/errors.h"

namespace {

/// Surfaces given with their borders: a quarter of a cylinder of radius 5 about the line y = 0, z = 5, which touches
/// the plane z = 0 along the x axis, and the x axis as a border on a plane through it.
class GivenSurfacesCheckerTest : public ChainTest {
 protected:
  /// The quarter from the x axis up towards +y, over x in [from, to].
  VekRef<VekSurface> Quarter(double from, double to) {
    const VekMathAxis frame({0, 0, 5}, VekMathDirection(0, 0, -1), VekMathDirection(0, 1, 0),
                            VekMathDirection(1, 0, 0));
    VekCylinder* cylinder = factory.CreateCylinder(frame, 5, {from, to});
    VekSurLimits limits = cylinder->GetLimits();
    limits.u = {limits.u.low, limits.u.low + limits.u.Span() / 4};
    cylinder->SetLimits(limits);
    return cylinder;
  }

  /// The x axis over [0, 10], as a line in the parameters of the plane through it that rises at `tilt` towards +y.
  VekRef<const VekFrFCompositeCurve> AxisOnPlane(double tilt) {
    const VekMathPlane plane(kOrigin, VekMathVector(1, 0, 0), VekMathVector(0, std::cos(tilt), std::sin(tilt)));
    VekPlane* support = factory.CreatePlane(plane);
    VekPLine* line = factory.CreatePLine(*support, VekCreateDistanceMin(kOrigin, *support).param,
                                         VekCreateDistanceMin({10, 0, 0}, *support).param);
    return CreateCompositeCurve(std::vector{VekFrFArc::Of(*line)});
  }

  static std::unique_ptr<VekFrFSweepChecker> Check(VekGeoFactory& factory, VekRef<const VekFrFCompositeCurve> border,
                                                   int continuity, const std::vector<VekRef<VekSurface>>& surfaces) {
    return VekCreateSweepChecker(factory, {{std::move(border), kVekPositive, continuity}}, surfaces);
  }
};

/// On the border the cylinder lies on the plane z = 0 and is tangent to it, with the normal curvature 1/5 across where
/// the plane has none. A support tilted by a about the border meets it at a and is as flat.
TEST_F(GivenSurfacesCheckerTest, MeasuresGapAngleAndCurvatureAcrossAgainstTheSupport) {
  for (const double tilt : {0.0, 0.3}) {
    SCOPED_TRACE(VekText("tilt ", tilt));
    const auto checker = Check(factory, AxisOnPlane(tilt), 2, {Quarter(0, 10)});
    const VekFrFSweepChecker::Deviation deviation = checker->GetMaxDevOnGuide(0);
    ASSERT_TRUE(deviation.distance && deviation.angle && deviation.curvature);
    EXPECT_LT(deviation.distance->value, 1e-6);
    EXPECT_NEAR(deviation.angle->value, tilt, 1e-6);
    EXPECT_NEAR(deviation.curvature->value, 0.2, 1e-6);
    EXPECT_LT(std::abs(deviation.curvature->points[0].y), 1e-6);
    // It knows no profiles, and the tilt is a tangency gap.
    const VekFrFSweepChecker::Deviation none = checker->GetMaxDevOnProfile(0);
    EXPECT_FALSE(none.distance || none.angle || none.curvature);
    const std::vector<VekFrFSweepChecker::Finding> findings = checker->FindExternalDeviations();
    ASSERT_EQ(findings.size(), tilt > 0 ? 1u : 0u);
    if (tilt > 0) {
      EXPECT_EQ(findings[0].code, VekSweepFindingCode::kTangencyGapToGuideSupport);
    }
  }
  // At point continuity only the gap is measured.
  const VekFrFSweepChecker::Deviation at_point =
      Check(factory, AxisOnPlane(0.3), 0, {Quarter(0, 10)})->GetMaxDevOnGuide(0);
  EXPECT_TRUE(at_point.distance);
  EXPECT_FALSE(at_point.angle || at_point.curvature);
}

/// A border that dips below the plane to a depth h at its middle, where the cylinder touches the plane: it misses the
/// cylinder by h there and by less elsewhere. The check finds it held up to the resolution and missed beyond it, and
/// the measure gives h either way, however the check judges the points that come near the surface.
TEST_F(GivenSurfacesCheckerTest, FindsABorderThatMissesTheSurfacesOnlyNearItsMiddle) {
  const double resolution = factory.GetResolution();
  for (const double depth : {0.3 * resolution, 0.9 * resolution, 1.2 * resolution, 5 * resolution}) {
    SCOPED_TRACE(VekText("depth ", depth));
    VekNurbsCurve* dip = factory.CreateNurbsCurve(
        {VekKnotVector::Bezier(2, {0, 10}), {kOrigin, VekMathPoint(5, 0, -2 * depth), VekMathPoint(10, 0, 0)}});
    const auto checker = Check(factory, CreateCompositeCurve(std::vector{VekFrFArc::Of(*dip)}), 0, {Quarter(0, 10)});
    const std::vector<VekFrFSweepChecker::Finding> findings = checker->FindExternalDeviations();
    if (depth > resolution) {
      ASSERT_EQ(findings.size(), 1u);
      EXPECT_EQ(findings[0].code, VekSweepFindingCode::kGapToGuide);
    } else {
      EXPECT_TRUE(findings.empty());
    }
    const VekFrFSweepChecker::Deviation deviation = checker->GetMaxDevOnGuide(0);
    ASSERT_TRUE(deviation.distance);
    EXPECT_NEAR(deviation.distance->value, depth, 1e-3 * depth);
  }
}

/// Two quarters that meet make no finding; a gap of 0.01 between them is one, with the two sections that face it.
TEST_F(GivenSurfacesCheckerTest, FindsGapsBetweenSurfacesThatFollowEachOther) {
  EXPECT_TRUE(Check(factory, AxisOnPlane(0), 1, {Quarter(0, 5), Quarter(5, 10)})->FindInternalDeviations().empty());
  const std::vector<VekFrFSweepChecker::Finding> findings =
      Check(factory, AxisOnPlane(0), 1, {Quarter(0, 5), Quarter(5.01, 10)})->FindInternalDeviations();
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].code, VekSweepFindingCode::kGapAlongGuide);
  ASSERT_TRUE(findings[0].curves[0] && findings[0].curves[1]);
  EXPECT_NEAR(findings[0].curves[0]->GetStartPoint().x, 5, 1e-9);
  EXPECT_NEAR(findings[0].curves[1]->GetStartPoint().x, 5.01, 1e-9);
}

/// A quarter of the same cylinder as a rational NURBS over x in [from, 10]: its sections run through the same points
/// as the analytic quarter's, at other parameters (a quarter of its parameter range is 21.6 degrees, not 22.5).
TEST_F(GivenSurfacesCheckerTest, MeasuresTheJointOfSurfacesParameterisedApartByTheirGeometry) {
  const double w = std::sqrt(0.5);
  const auto rational = [&](double from) -> VekRef<VekSurface> {
    return factory.CreateNurbsSurface({VekKnotVector::Bezier(1, {from, 10}),
                                       VekKnotVector::Bezier(2, {0, 1}),
                                       {{from, 0, 0}, {from, 5, 0}, {from, 5, 5}, {10, 0, 0}, {10, 5, 0}, {10, 5, 5}},
                                       {1, w, 1, 1, w, 1}});
  };
  EXPECT_TRUE(Check(factory, AxisOnPlane(0), 1, {Quarter(0, 5), rational(5)})->FindInternalDeviations().empty());
  const std::vector<VekFrFSweepChecker::Finding> findings =
      Check(factory, AxisOnPlane(0), 1, {Quarter(0, 5), rational(5.01)})->FindInternalDeviations();
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].code, VekSweepFindingCode::kGapAlongGuide);
}

/// The ruled surface from the x axis to a line at y = 5 runs forwards when that line does, and folds over its whole
/// length when it runs back: its sections then cross at half their width. The largest |K| of a cylinder is 0, of a
/// saddle z = xy / 25 it is 1/25^2 at its centre.
TEST_F(GivenSurfacesCheckerTest, FindsFoldsAndTheLargestGaussianCurvature) {
  const auto ruled = [&](const VekMathPoint& from, const VekMathPoint& to) -> VekRef<VekSurface> {
    return factory.CreateNurbsSurface(
        {VekKnotVector::Bezier(1, {0, 10}), VekKnotVector::Bezier(1, {0, 5}), {kOrigin, from, {10, 0, 0}, to}});
  };
  const VekRef<const VekFrFCompositeCurve> axis =
      CreateCompositeCurve(std::vector{VekFrFArc::Of(*factory.CreateLine(kOrigin, VekMathPoint(10, 0, 0)))});
  EXPECT_TRUE(Check(factory, axis, 0, {ruled({0, 5, 0}, {10, 5, 0})})->GetTwistedAreas().empty());
  const std::vector<VekMathInterval> folds = Check(factory, axis, 0, {ruled({10, 5, 0}, {0, 5, 0})})->GetTwistedAreas();
  ASSERT_EQ(folds.size(), 1u);
  EXPECT_NEAR(folds[0].low, 0, 1e-9);
  EXPECT_NEAR(folds[0].high, 1, 1e-9);

  // Along a closed border, the square of side 10 from the origin, the folds of the first and of the last side end at
  // its seam, the one at w = 0 and the other at w = 1.
  std::vector<VekFrFArc> sides;
  const std::array<VekMathPoint, 4> corners = {kOrigin, VekMathPoint(10, 0, 0), VekMathPoint(10, 10, 0),
                                               VekMathPoint(0, 10, 0)};
  for (std::size_t k = 0; k < 4; ++k)
    sides.push_back(VekFrFArc::Of(*factory.CreateLine(corners[k], corners[(k + 1) % 4])));
  const VekRef<const VekFrFCompositeCurve> square = CreateCompositeCurve(sides, true);
  ASSERT_TRUE(square->IsClosed());
  const auto folded = [&](const VekMathPoint& from, const VekMathPoint& to, const VekMathVector& out) {
    return factory.CreateNurbsSurface(
        {VekKnotVector::Bezier(1, {0, 10}), VekKnotVector::Bezier(1, {0, 5}), {from, to + out, to, from + out}});
  };
  const std::vector<VekMathInterval> at_seam =
      Check(factory, square, 0, {folded(kOrigin, {10, 0, 0}, {0, -5, 0}), folded({0, 10, 0}, kOrigin, {-5, 0, 0})})
          ->GetTwistedAreas();
  ASSERT_EQ(at_seam.size(), 2u);
  EXPECT_NEAR(at_seam[0].low, 0, 1e-9);
  EXPECT_NEAR(at_seam[0].high, 0.25, 1e-9);
  EXPECT_NEAR(at_seam[1].low, 0.75, 1e-9);
  EXPECT_NEAR(at_seam[1].high, 1, 1e-9);

  double curvature = -1;
  VekMathPoint point;
  const auto cylinder = Check(factory, AxisOnPlane(0), 0, {Quarter(0, 10)});
  cylinder->ActivateMaxGaussianComputation(1);
  cylinder->Run();
  ASSERT_TRUE(cylinder->GetMaxAbsGaussianCurvature(curvature, point));
  EXPECT_NEAR(curvature, 0, 1e-9);
  // z = xy / 25 over [-5, 5] x [0, 5], bilinear: K = -(1/25)^2 / (1 + (x^2 + y^2) / 625)^2, largest at x = y = 0.
  const auto saddle = Check(factory, axis, 0,
                            {factory.CreateNurbsSurface({VekKnotVector::Bezier(1, {0, 10}),
                                                         VekKnotVector::Bezier(1, {0, 5}),
                                                         {{-5, 0, 0}, {-5, 5, -1}, {5, 0, 0}, {5, 5, 1}}})});
  saddle->ActivateMaxGaussianComputation(1);
  saddle->Run();
  ASSERT_TRUE(saddle->GetMaxAbsGaussianCurvature(curvature, point));
  EXPECT_NEAR(curvature, 1.0 / 625, 1e-9);
  EXPECT_LT(point.DistanceTo(kOrigin), 1e-4);
}

TEST_F(GivenSurfacesCheckerTest, NeedsBordersAndSurfaces) {
  EXPECT_THAT([&] { VekCreateSweepChecker(factory, {}, {Quarter(0, 10)}); },
              ThrowsKey("GeoOpInSweepCheckerWithoutBorder"));
  EXPECT_THAT([&] { Check(factory, AxisOnPlane(0), 0, {}); }, ThrowsKey("GeoOpInSweepCheckerWithoutSurface"));
}

}  // namespace
