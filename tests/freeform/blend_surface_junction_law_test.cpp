#include <vek/freeform/blend/geometric_blend_surface.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/laws/composite_law.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>

#include <cmath>

#include "chain_fixture.h"

namespace {

class BlendSurfaceJunctionLawTest : public ChainTest {
 protected:
  /// The plane z = 0 over x in [low, high], y in [-4, 0]; its border y = 0 is the iso-line v = 0.
  VekSurface& Flat(double low, double high) {
    VekNurbsSurfaceData data{VekKnotVector::Bezier(1, {low, high}), VekKnotVector::Bezier(1, {-4, 0}), {}};
    for (const double x : {low, high}) {
      for (const double y : {-4.0, 0.0}) data.points.push_back({x, y, 0});
    }
    return *factory.CreateNurbsSurface(data);
  }

  /// The angle between the surface's tangent plane at the point nearest `on` and z = 0.
  static double TiltAt(const VekSurface& surface, const VekMathPoint& on) {
    const VekSurEvalResult at = surface.Eval(VekCreateDistanceMin(on, surface).param, 1);
    const double degrees = at.du.Cross(at.dv).AngleTo(VekMathVector(0, 0, 1));
    return std::min(degrees, 180 - degrees) * VekPI / 180;
  }
};

TEST_F(BlendSurfaceJunctionLawTest, EachSurfaceFollowsItsOwnSideOfAJump) {
  // Wire 1 is the border y = 0 of two planes that meet at x = 5, one arc on each; wire 2 a free line above. A law that
  // jumps from 0.2 to 0.4 at the junction, added to a constant caller's law of 0.1: the surface over the first arc
  // leaves at 0.3 up to its end, the one over the second at 0.5 from its start.
  VekFrFArc first = VekFrFArc::Of(*factory.CreateIsoPLine(Flat(0, 5), VekSurDirection::kV, 0));
  VekFrFArc second = VekFrFArc::Of(*factory.CreateIsoPLine(Flat(5, 10), VekSurDirection::kV, 0));
  first.normal_sign = second.normal_sign = 1;
  const VekFrFCompositeCurveRef wires[] = {CreateCompositeCurve({first, second}), Ccv(Line({0, 6, 4}, {10, 6, 4}))};
  const std::unique_ptr<VekGeometricBlendSurface> blend =
      CreateGeometricBlextSurface(factory, nullptr, 2, wires, nullptr);
  blend->SetContinuity(2, 0);
  blend->SetMatterOrientation(1, blend->AnalyseOrientations().matter[0]);
  VekLaw* pieces[] = {factory.CreateConstantLaw(0, 0.5, 0.2), factory.CreateConstantLaw(0.5, 1, 0.4)};
  const double bounds[] = {0, 0.5, 1};
  blend->SetZYDLaw1(0, factory.CreateConstantLaw(0, 1, 0.1));
  blend->SetJunctionLaw(0, factory.CreateCompositeLaw(bounds, pieces));
  ASSERT_EQ(blend->Compute(), VekGeometricBlendSurface::kSuccess) << blend->GetFailure();
  std::vector<VekSurface*> surfaces;
  blend->StartResults();
  while (blend->HasMoreResults()) surfaces.push_back(blend->NextResult());
  ASSERT_EQ(surfaces.size(), 2u);
  const double angular = 0.5 * VekPI / 180;
  for (const double x : {0.5, 2.5, 4.999}) EXPECT_NEAR(TiltAt(*surfaces[0], {x, 0, 0}), 0.3, angular) << x;
  for (const double x : {5.001, 7.5, 9.5}) EXPECT_NEAR(TiltAt(*surfaces[1], {x, 0, 0}), 0.5, angular) << x;
  // The sections on both sides of the junction, each on its own surface.
  const VekGeometricBlendSurface::Section before = blend->GetSection(0.5, VekKnotSide::kBefore);
  const VekGeometricBlendSurface::Section after = blend->GetSection(0.5, VekKnotSide::kAfter);
  const auto rise = [](const VekGeometricBlendSurface::Section& section) {
    const VekMathVector leaving = section.points[1] - section.points[0];
    return std::atan2(std::abs(leaving.z), std::hypot(leaving.x, leaving.y));
  };
  EXPECT_NEAR(rise(before), 0.3, angular);
  EXPECT_NEAR(rise(after), 0.5, angular);
}

}  // namespace
