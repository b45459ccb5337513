#include "kit/errors.h"
#include "specimens.h"

namespace {

using EdgeCurveTest = Specimens;

TEST_F(EdgeCurveTest, TransfersParametersThroughNestedMembers) {
  VekCurve* circle = factory.CreateCircle(VekMathOIJ, 1, 0, VekPIBY2);
  VekCurve* quarter = BackwardQuarter();
  VekPlane* floor = factory.CreatePlane(VekMathOIJ);
  VekPCurve* on_floor = factory.CreatePCircle(*floor, {0, 0}, 1, 0, VekPIBY2);
  VekSimCurve* other = factory.CreateSimCurve(*quarter);
  other->AddFacingCurve(*on_floor, {0, 1}, kVekNegative);
  const VekEdgeCurve& merged =
      *factory.CreateMergedCurve({circle, other, {{0, 1}, {VekPI / 4, 0.5}, {VekPIBY2, 0}}, 1e-5});

  EXPECT_EQ(merged.GetPCurve(*floor), on_floor);
  EXPECT_EQ(merged.GetOrientation(*quarter), kVekNegative);
  EXPECT_EQ(merged.GetOrientation(*on_floor), kVekPositive);
  EXPECT_EQ(merged.GetOrientation(*spline), kVekUnknownOrientation);
  for (const double t : {0.0, 0.2, 0.9, VekPIBY2}) {
    EXPECT_TRUE(AreNear(quarter->EvalPoint(merged.ToMember(*quarter, t)), circle->EvalPoint(t)));
    EXPECT_NEAR(merged.ToMember(*on_floor, t), t, 1e-10);
    EXPECT_NEAR(merged.FromMember(*on_floor, t), t, 1e-10);
  }
  // Many parameters at once pass through the same members as each alone.
  for (const VekCurve* member : std::vector<const VekCurve*>{circle, quarter, on_floor}) {
    const std::vector<VekCrvParam> given = {0.0, 0.2, 0.9, VekPIBY2};
    std::vector<VekCrvParam> params = given;
    merged.ToMember(*member, params);
    for (size_t i = 0; i < given.size(); ++i) EXPECT_EQ(params[i], merged.ToMember(*member, given[i]));
  }
  const VekEdgeCurveIterator leaves(merged);
  EXPECT_THAT(std::vector(leaves.begin(), leaves.end()), testing::ElementsAre(circle, quarter, on_floor));
  EXPECT_EQ(VekEdgeCurveIterator(merged, VekEdgeCurve::kType, VekEdgeCurveIterator::Scan::kEverything).Next(), other);
  EXPECT_THAT([&] { merged.ToMember(*spline, 0); }, ThrowsKernelError());
  EXPECT_THAT([&] { other->AddCurve(const_cast<VekEdgeCurve&>(merged)); }, ThrowsKernelError());
}

TEST_F(EdgeCurveTest, EachStretchFindsItsOwnPCurveAndGapsAreMeasured) {
  VekPlane* floor = factory.CreatePlane(VekMathOIJ);
  VekSimCurve& curve =
      *factory.CreateSimCurve(*factory.CreateLine(VekMathPoint(0, 0, 0.05), VekMathPoint(10, 0, 0.05)));
  VekPCurve* first = factory.CreatePLine(*floor, {0, 0}, {4, 0});
  VekPCurve* second = factory.CreatePLine(*floor, {8, 0}, {4, 0});
  curve.AddFacingCurve(*first, {0, 4}, kVekPositive);
  curve.AddFacingCurve(*second, {4, 8}, kVekNegative);
  EXPECT_EQ(curve.GetPCurve(*floor, {1, 4}), first);
  EXPECT_EQ(curve.GetPCurve(*floor, {4, 6}), second);
  EXPECT_EQ(curve.GetPCurve(*floor, {6, 6}), second);
  EXPECT_EQ(curve.GetPCurve(*floor, {8, 10}), nullptr);
  EXPECT_EQ(curve.GetAffineMap(*second)->GetFactor(), -1);
  EXPECT_NEAR(curve.GetGap(), 0.05, 1e-12);
  // Merged under a curve that runs the other way, each stretch is measured through the nesting: t there is 10 - t here.
  VekCurve* back = factory.CreateLine(VekMathPoint(10, 0, 0.05), VekMathPoint(0, 0, 0.05));
  const VekEdgeCurve& merged = *factory.CreateMergedCurve({back, &curve, {{0, 10}, {10, 0}}, 1e-9});
  EXPECT_EQ(merged.GetPCurve(*floor, {6, 9}), first);
  EXPECT_EQ(merged.GetPCurve(*floor, {2, 6}), second);
  EXPECT_EQ(merged.GetPCurve(*floor, {3.5, 6.5}), second);
  EXPECT_EQ(merged.GetPCurve(*floor, {5.5, 8.5}), first);
  EXPECT_EQ(merged.GetPCurve(*floor, {0, 2}), nullptr);
  EXPECT_EQ(merged.GetOrientation(*first), kVekNegative);
  EXPECT_EQ(merged.GetOrientation(*second), kVekPositive);
}

TEST_F(EdgeCurveTest, AMemberMapPinnedAtItsEndsIsContinuousThere) {
  // The reference stops short of the member's ends and runs a little off it, so the pairs at the ends, pinned as at
  // vertices, are not feet while those between are; the member's parameter is not its angle, so the map is a table.
  constexpr double kRadius = 1 + 4e-5;  // The circle's parameter is its length.
  VekSimCurve& curve = *factory.CreateSimCurve(*factory.CreateCircle(VekMathOIJ, kRadius, 0, kRadius * VekPIBY2));
  VekNurbsCurve& member = *BackwardQuarter();
  const VekCrvLimits range{2e-6, kRadius * VekPIBY2 - 3e-6};
  curve.AddFacingCurve(member, range, kVekNegative);
  ASSERT_FALSE(curve.GetAffineMap(member));
  struct End {
    double param, member_param, inward;
  };
  for (const End end : {End{range.low, 1, 1}, End{range.high, 0, -1}}) {
    EXPECT_EQ(curve.ToMember(member, end.param), end.member_param);
    EXPECT_EQ(curve.FromMember(member, end.member_param), end.param);
    for (const double step : {1e-5, 1e-7, 1e-9, 1e-12}) {
      // Both parameters move at most at about the speed of the angle (the member's at most 1.2 times faster).
      EXPECT_NEAR(curve.ToMember(member, end.param + end.inward * step), end.member_param, 1.5 * step) << step;
      EXPECT_NEAR(curve.FromMember(member, end.member_param - end.inward * step), end.param, 1.5 * step) << step;
    }
  }
  // Between the ends the points still face each other: the member's point lies on the reference's radius.
  for (const double fraction : kFractions) {
    const double t = range.At(fraction);
    const VekMathPoint on_member = member.EvalPoint(curve.ToMember(member, t));
    EXPECT_NEAR(std::atan2(on_member.y, on_member.x), t / kRadius, 1e-9) << t;
  }
}

TEST_F(EdgeCurveTest, MacroPointsUniteAndReportTheirGap) {
  VekSimCurve* curve = factory.CreateSimCurve(*spline);
  VekPoint* on_curve = factory.CreatePointOnEdgeCurve(*curve, 0);
  VekMacroPoint* vertex = factory.CreateMacroPoint(factory.CreateCartesianPoint({3, 0.05, 0}));
  for (int twice = 0; twice < 2; ++twice) vertex->Append(*factory.CreateMacroPoint(on_curve));
  EXPECT_EQ(vertex->GetPoints().size(), 2u);
  EXPECT_EQ(vertex->GetPointOn(*curve), on_curve);
  EXPECT_NEAR(vertex->GetGap(), 0.05, 1e-12);
}

}  // namespace
