#include <korvex/blend/topological_blend.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <memory>

#include "kit/face_borders.h"
#include "kit/fixtures.h"
#include "kit/occt_checks.h"

namespace {

using TopologicalBlendPtr = std::unique_ptr<VekTopologicalBlendInt>;

constexpr double kResolution = 1e-3;

/// Half circles about z at z = 0 and 12, each the border of a strip of the surface of revolution it lies on, which
/// the tangent blend continues: between radii 5 and 5 a cylinder, between 10 and 5 a cone.
class CanonicBlendTest : public KernelTest {
 protected:
  struct Gap {
    const VekBody* lower_border = nullptr;
    const VekBody* upper_border = nullptr;
    const VekBody* lower = nullptr;
    const VekBody* upper = nullptr;
  };

  Gap Between(double lower_radius, double upper_radius) {
    // The line through the two circles' points at angle 0, run on by 4 along z each way.
    const VekMathPoint a(lower_radius, 0, 0), b(upper_radius, 0, 12);
    const VekMathVector step = (b - a) * (4.0 / 12);
    Gap gap;
    gap.lower = &Revolve(Line(a - step, a), kOrigin, kZ, kPi);
    gap.upper = &Revolve(Line(b, b + step), kOrigin, kZ, kPi);
    const auto at = [](double z) { return [z](const VekMathPoint& p) { return std::abs(p.z - z) < kResolution; }; };
    gap.lower_border = &BorderOf(factory, *gap.lower, at(0));
    gap.upper_border = &BorderOf(factory, *gap.upper, at(12));
    return gap;
  }

  /// In result mode 0 (a body), 1 or 2, by the blend of composite wires.
  TopologicalBlendPtr TangentBlend(const Gap& gap, int mode) {
    TopologicalBlendPtr blend(mode == 0 ? VekCreateTopologicalBlendInt(&factory, &top_data, gap.lower_border,
                                                                       gap.upper_border, gap.lower, gap.upper)
                                        : VekCreateTopologicalBlendInt(&factory, &top_data, gap.lower_border,
                                                                       gap.upper_border, gap.lower, gap.upper, mode));
    blend->SetWholeWireMode(0);
    blend->SetZYDMode(1);
    blend->SetContinuity(1, 1);
    blend->SetContinuity(2, 1);
    return blend;
  }
};

TEST_F(CanonicBlendTest, TangentBlendsOfCoaxialCirclesAreCylindersAndCones) {
  struct Case {
    double lower_radius, upper_radius, area;
  };
  for (const Case& c : {Case{5, 5, kPi * 5 * 12}, Case{10, 5, kPi * 15 * 13 / 2}}) {
    SCOPED_TRACE(c.lower_radius);
    const Gap gap = Between(c.lower_radius, c.upper_radius);
    const TopologicalBlendPtr blend = TangentBlend(gap, 0);
    const VekBody& shell = blend->RunForResult();
    ASSERT_EQ(shell.GetFaces().size(), 1u);
    const VekSurface& surface = *shell.GetFaces().front()->GetSurface();
    if (c.lower_radius == c.upper_radius) {
      ASSERT_TRUE(surface.As<VekCylinder>()) << surface.GetClassName();
      EXPECT_NEAR(surface.As<VekCylinder>()->GetRadius(), 5, kResolution);
    } else {
      ASSERT_TRUE(surface.As<VekCone>()) << surface.GetClassName();
      EXPECT_NEAR(surface.As<VekCone>()->GetHalfAngle(), -std::atan2(5, 12), 1e-6);
    }
    EXPECT_NEAR(Area(shell), c.area, c.area * 1e-3);
    // On the cone of the two circles, meeting each support along its border with the support's normal.
    for (const VekMathPoint& point : SamplePoints(shell)) {
      EXPECT_NEAR(std::hypot(point.x, point.y), std::lerp(c.lower_radius, c.upper_radius, point.z / 12), kResolution);
    }
    for (const auto& [border, support] : {std::pair{gap.lower_border, gap.lower}, {gap.upper_border, gap.upper}}) {
      const VekCurve& curve = CurveOf(*border);
      for (int i = 0; i < 20; ++i) {
        const VekMathPoint on = curve.EvalPoint(curve.GetLimits().At((i + 0.5) / 20));
        const VekSurEvalResult blend_at = EvalAt(shell, on), support_at = EvalAt(*support, on);
        EXPECT_LT(blend_at.point.DistanceTo(on), kResolution);
        const double tilt = blend_at.du.Cross(blend_at.dv).AngleTo(support_at.du.Cross(support_at.dv));
        EXPECT_LT(std::min(tilt, 180 - tilt), 0.5);
      }
    }
    const OcctVerdict verdict = CheckWithOcct(shell);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing);
  }
}

TEST_F(CanonicBlendTest, OneSurfaceIsStillAPolynomialNurbs) {
  // What reads the surface's multi-form needs a NURBS: the cone comes as one within the resolution.
  const Gap gap = Between(10, 5);
  const TopologicalBlendPtr blend = TangentBlend(gap, 2);
  ASSERT_EQ(blend->Run(), 0);
  VekSurface* surface = nullptr;
  blend->GetResultSurface(surface);
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(surface->As<VekNurbsSurface>()) << surface->GetClassName();
  EXPECT_FALSE(surface->As<VekNurbsSurface>()->IsRational());
  const VekBody& sheet = Skin(*surface);
  EXPECT_NEAR(Area(sheet), kPi * 15 * 13 / 2, kPi * 15 * 13 / 2 * 1e-3);
  for (const VekMathPoint& point : SamplePoints(sheet)) {
    EXPECT_NEAR(std::hypot(point.x, point.y), std::lerp(10.0, 5.0, point.z / 12), kResolution);
  }
}

}  // namespace
