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
