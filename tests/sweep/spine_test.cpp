#include <korvex/sweep/topological_spine.h>

#include "computed_sections_fixture.h"
#include "kit/replay.h"

namespace {

class SpineTest : public ComputedSectionsFixture {
 protected:
  using SpinePtr = std::unique_ptr<VekTopSpine>;

  SpinePtr Spine(const VekListPtrVekGeometry& profiles) {
    return SpinePtr(VekCreateTopSpine(&factory, &top_data, profiles));
  }

  /// The largest angle in degrees between the spine and the normal of a plane, where the spine crosses it.
  static double TiltAt(const VekBody& spine, const VekMathPlane& plane) {
    double worst = 0;
    for (const VekEdge* edge : spine.GetEdges()) {
      const VekCurve& curve = *edge->GetCurve();
      const VekCrvLimits limits = curve.GetLimits();
      const auto side = [&](double t) { return plane.SignedDistanceTo(curve.EvalPoint(t)); };
      constexpr int kSteps = 400;
      for (int i = 0; i < kSteps; ++i) {
        double low = limits.At(double(i) / kSteps), high = limits.At(double(i + 1) / kSteps);
        if ((side(low) > 0) == (side(high) > 0)) continue;
        for (int step = 0; step < 60; ++step) {
          const double middle = (low + high) / 2;
          ((side(middle) > 0) == (side(low) > 0) ? low : high) = middle;
        }
        const double angle = curve.EvalTangent(low).AngleTo(plane.GetNormal());
        worst = std::max(worst, std::min(angle, 180 - angle));
      }
    }
    return worst;
  }
};

TEST_F(SpineTest, CirclesOnAnAxisGiveASegment) {
  const SpinePtr spine = Spine({&Circle({0, 0, 0}, kZ, 5), &Circle({0, 0, 10}, kZ, 7), &Circle({0, 0, 20}, kZ, 5)});
  EXPECT_TRUE(RunsAndReplays(*spine));
  const VekBody& wire = *spine->GetResult();
  EXPECT_NEAR(Length(wire), 20, 1e-6);
  EXPECT_LT(Distance({0, 0, 10}, wire), 1e-9);
}

TEST_F(SpineTest, CrossesTiltedCirclesAlongTheirNormals) {
  const VekMathPlane planes[] = {{{0, 0, 0}, {0, 0.2, 1}}, {{3, 1, 10}, {0.3, 0, 1}}, {{0, 4, 20}, {-0.2, 0.3, 1}}};
  VekListPtrVekGeometry profiles;
  for (const VekMathPlane& plane : planes) profiles.Append(&Circle(plane.GetOrigin(), plane.GetNormal(), 3));
  const SpinePtr spine = Spine(profiles);
  const VekBody& wire = Run(spine);
  for (const VekMathPlane& plane : planes) {
    EXPECT_LT(Distance(plane.GetOrigin(), wire), 1e-6);
    EXPECT_LT(TiltAt(wire, plane), 0.01);
  }
  {
    // Circles of radius 5 reach further than such a spine bends: it crosses the planes elsewhere, still at a right
    // angle, and nowhere bends tighter than 5.
    VekListPtrVekGeometry wide;
    for (const VekMathPlane& plane : planes) wide.Append(&Circle(plane.GetOrigin(), plane.GetNormal(), 5));
    const VekBody& moved = Run(Spine(wide));
    for (const VekMathPlane& plane : planes) EXPECT_LT(TiltAt(moved, plane), 0.01);
    for (const VekEdge* edge : moved.GetEdges()) {
      const VekCurve& curve = *edge->GetCurve();
      for (int k = 0; k <= 64; ++k) {
        const VekCrvEvalResult at = curve.Eval(curve.GetLimits().At(k / 64.0), 2);
        EXPECT_LT(at.d1.Cross(at.d2).Norm() / std::pow(at.d1.Norm(), 3), 1 / 5.0);
      }
    }
  }

  // A plane among the profiles is crossed at a right angle too; an imposed point is passed through.
  profiles[2] = Plane({3, 1, 10}, {0.3, 0, 1});
  const SpinePtr through_plane = Spine(profiles);
  through_plane->SetImposedPoint(2, &Point({5, 5, 9.4}));
  EXPECT_TRUE(RunsAndReplays(*through_plane));
  EXPECT_LT(Distance({5, 5, 9.4}, *through_plane->GetResult()), 1e-6);
  EXPECT_LT(TiltAt(*through_plane->GetResult(), planes[1]), 0.01);
}

/// Between end circles that turn by any angle, or lie parallel or nearly so, a point imposed on the middle plane is
/// passed through, and every plane is crossed at a right angle, wherever the point lies in it.
TEST_F(SpineTest, PassesAPointImposedBetweenCirclesAtAnyAngle) {
  struct Case {
    const char* name;
    double turn;           // In degrees, of the last circle's plane about z.
    VekMathVector offset;  // Of the imposed point from the middle plane's origin, in that plane.
  };
  const Case cases[] = {
      {"parallel", 0, {0, 1, 0.5}},       {"nearly parallel", 1e-3, {0, -2, 0}}, {"a slight turn", 10, {0, 1, 0}},
      {"a right angle", 90, {0, 0, 1.5}}, {"a wide turn", 120, {0, -1, 0}},      {"a wider turn", 150, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The circles lie 40 apart along an arc that starts at the origin along x and turns about z.
    const double turn = c.turn * kPi / 180;
    const double radius = c.turn == 0 ? 0 : 40 / turn;
    const auto on_arc = [&](double angle) {
      return VekMathPoint(radius * std::sin(angle), radius - radius * std::cos(angle), 0);
    };
    const auto way = [](double angle) { return VekMathVector(std::cos(angle), std::sin(angle), 0); };
    const double half = c.turn == 0 ? 0 : turn / 2;
    const VekMathPoint middle = c.turn == 0 ? VekMathPoint(20, 0, 0) : on_arc(half);
    const VekMathPoint last = c.turn == 0 ? VekMathPoint(40, 0, 0) : on_arc(turn);
    const VekMathPlane plane(middle, way(half));
    const VekMathPoint imposed = middle + c.offset.Rejection(way(half));
    VekListPtrVekGeometry profiles = {&Circle(kOrigin, kX, 3), Plane(middle, way(half)), &Circle(last, way(turn), 3)};
    const SpinePtr spine = Spine(profiles);
    spine->SetImposedPoint(2, &Point(imposed));
    const VekBody& wire = Run(spine);
    EXPECT_LT(Distance(imposed, wire), 1e-6);
    for (const VekMathPlane& crossed : {VekMathPlane(kOrigin, kX), plane, VekMathPlane(last, way(turn))})
      EXPECT_LT(TiltAt(wire, crossed), 0.5);
    // A loft of the two circles along it is a valid tube that keeps near the spine. Beyond a turn of 120 degrees
    // the loft itself refuses two circles, along an exact arc as well.
    if (c.turn > 120) continue;
    const VekListPtrVekGeometry ends = {profiles[1], profiles[3]};
    const VekListPtrVekGeometry no_guides;
    const SweepPtr loft(VekCreateFrFTopologicalSweep(&factory, &top_data, &no_guides, &ends));
    loft->SetSpine(const_cast<VekBody*>(&wire));
    const VekBody& tube = Run(loft);
    EXPECT_THAT(tube, IsValidShell());
    EXPECT_LT(Worst(tube, [&](const VekMathPoint& p) { return Distance(p, wire); }), 3 + 2.5);
  }
}

TEST_F(SpineTest, EndPlanesAndContinuitiesAtTheProfiles) {
  VekListPtrVekGeometry profiles = {&Circle({0, 0, 0}, kZ, 5), &Circle({-10, 0, 10}, kZ, 5)};
  const SpinePtr tangent = Spine(profiles);
  // The surface leaves the first circle along the plane, and so does the spine: half way between z and -x.
  tangent->SetProfileContinuityGeometry(1, Plane(kOrigin, {1, 0, 1}));
  const VekBody& leaving = Run(tangent);
  const VekCurve& first = *leaving.GetEdges().front()->GetCurve();
  EXPECT_NEAR(first.EvalTangent(first.GetLimits().low).AngleTo(kZ), 45, 1e-6);

  profiles.Append(&Circle({-10, 10, 20}, kZ, 5));
  const SpinePtr extrapolation = Spine(profiles);
  extrapolation->SetImplicitSpineForExtrapol();
  VekRawCollint continuities;
  for (const int continuity : {1, 0, 2}) continuities.Append(continuity);
  extrapolation->SetTargetContinuity(1, continuities);
  EXPECT_TRUE(RunsAndReplays(*extrapolation));
  const std::vector<VekEdge*> arcs = extrapolation->GetResult()->GetEdges();
  ASSERT_EQ(arcs.size(), 2u);
  // A corner at the middle circle, whose continuity is 0.
  const VekCurve& before = *arcs[0]->GetCurve();
  const VekCurve& after = *arcs[1]->GetCurve();
  EXPECT_GT(before.EvalTangent(before.GetLimits().high).AngleTo(after.EvalTangent(after.GetLimits().low)), 10);
}

TEST_F(SpineTest, RefusesBadProfileNumbers) {
  const SpinePtr spine = Spine({&Circle({0, 0, 0}, kZ, 5), &Circle({0, 0, 10}, kZ, 5)});
  VekBody& point = Point(kOrigin);
  VekBody& ring = Circle(kOrigin, kZ, 1);
  EXPECT_TRUE(FailsCleanly([&] { spine->SetImposedPoint(0, &point); }, "TopOpIntSweepInternalError_ERR_7500"));
  EXPECT_TRUE(FailsCleanly([&] { spine->SetImposedPoint(3, &point); }, "TopOpIntSweepInternalError_ERR_7500"));
  EXPECT_TRUE(FailsCleanly([&] { spine->SetImposedPoint(1, &ring); }, "TopOpIntSweepInternalError_ERR_7500"));
  EXPECT_TRUE(
      FailsCleanly([&] { spine->SetProfileContinuityGeometry(0, nullptr); }, "TopOpIntSweepInternalError_ERR_7500"));
  EXPECT_TRUE(FailsCleanly([&] { SpinePtr(VekCreateTopSpine(nullptr, &top_data, {})); }));
}

}  // namespace
