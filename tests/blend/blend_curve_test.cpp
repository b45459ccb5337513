#include <korvex/blend/blend_curve.h>

#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/geometry/curves/curve.h>
#include <vek/geometry/operators/distance.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <memory>

#include "kit/fixtures.h"
#include "kit/journal.h"

namespace {

/// The curvature of an edge near a fraction of its span, sampled by its points: the circle through three of them.
double SampledCurvature(const VekEdge& edge, double fraction) {
  const VekEdgeSpan span = edge.GetSpan();
  const double step = 1e-5;
  const double at = std::clamp(fraction, step, 1 - step);
  const VekMathPoint a = edge.GetPoint(span.At(at - step));
  const VekMathPoint b = edge.GetPoint(span.At(at));
  const VekMathPoint c = edge.GetPoint(span.At(at + step));
  const VekMathVector ab = b - a;
  const VekMathVector bc = c - b;
  const VekMathVector ac = c - a;
  return 2 * ab.Cross(bc).Norm() / (ab.Norm() * bc.Norm() * ac.Norm());
}

class BlendCurveTest : public KernelTest {
 protected:
  std::unique_ptr<VekTopologicalBlendCurve> Blend(VekBody& first, VekBody& first_point, VekBody& second,
                                                  VekBody& second_point) {
    return std::unique_ptr<VekTopologicalBlendCurve>(
        VekCreateTopologicalBlendCurve(&factory, &top_data, &first, &first_point, &second, &second_point));
  }

  static const VekWire& WireOf(const VekBody& body) { return *body.GetSingleWire(); }

  VekBody& left = Line({-10, 0, 0}, {0, 0, 0});
  VekBody& right = Line({10, 5, 0}, {20, 5, 0});
  VekBody& left_end = Point({0, 0, 0});
  VekBody& right_start = Point({10, 5, 0});
  // y = x^2 on [0, 1], as a NURBS.
  VekBody& parabola = Bezier({{0, 0, 0}, {0.5, 0, 0}, {1, 1, 0}});
  VekBody& parabola_end = Point({1, 1, 0});
};

TEST_F(BlendCurveTest, LeavesBothSegmentsAlongTheirTangentsSymmetrically) {
  for (const double tension : {1.0, 1.7}) {
    const auto blend = Blend(left, left_end, right, right_start);
    int orientations[2] = {};
    for (int side = 1; side <= 2; ++side) {
      blend->ComputeOrientation(side, &orientations[side - 1]);
      EXPECT_EQ(blend->SetSideOption(side, 1), 1);
      blend->SetSideValue1(side, tension);
    }
    EXPECT_EQ(orientations[0], 1);
    EXPECT_EQ(orientations[1], -1);
    const VekWire& wire = WireOf(Run(*blend));
    EXPECT_THAT(wire.GetStartPoint(), IsAt({0, 0, 0}));
    EXPECT_THAT(wire.GetEndPoint(), IsAt({10, 5, 0}));
    EXPECT_THAT(wire.GetStartTangent(), IsAt({1, 0, 0}, 1e-9));
    EXPECT_THAT(wire.GetEndTangent(), IsAt({1, 0, 0}, 1e-9));
    EXPECT_LT(Distance({5, 2.5, 0}, *blend->GetResult()), 1e-6) << "tension " << tension;
  }
}

TEST_F(BlendCurveTest, ContinuesTheParabolaWithItsTangentAndCurvature) {
  VekBody& segment = Line({4, 1, 0}, {8, 1, 0});
  VekBody& segment_start = Point({4, 1, 0});
  const double parabola_curvature = 2 / std::pow(5, 1.5);  // of y = x^2 at x = 1
  for (const int continuity : {1, 2}) {
    const auto blend = Blend(parabola, parabola_end, segment, segment_start);
    blend->SetSideOption(1, continuity);
    blend->SetSideOption(2, continuity);
    blend->SetOrientation(2, -1);
    const VekWire& wire = WireOf(Run(*blend));
    EXPECT_THAT(wire.GetStartPoint(), IsAt({1, 1, 0}));
    EXPECT_THAT(wire.GetEndPoint(), IsAt({4, 1, 0}));
    EXPECT_THAT(wire.GetStartTangent(), IsAt({1 / std::sqrt(5), 2 / std::sqrt(5), 0}, 1e-9));
    EXPECT_THAT(wire.GetEndTangent(), IsAt({1, 0, 0}, 1e-9));
    const VekEdge& edge = *wire.GetEdge(1);
    if (continuity == 2) {
      EXPECT_NEAR(SampledCurvature(edge, 0), parabola_curvature, 2e-3);
      EXPECT_NEAR(SampledCurvature(edge, 1), 0, 2e-3);
    } else {
      EXPECT_GT(std::abs(SampledCurvature(edge, 0) - parabola_curvature), 1e-2);
    }
  }
}

/// The symmetric set-up at other sizes, down to points only twice the resolution apart: the curve still leaves and
/// meets the segments along X, flat at curvature continuity, and passes the centre of symmetry.
TEST_F(BlendCurveTest, KeepsItsShapeAtEverySize) {
  for (const double k : {2e-4, 1e-3, 1.0, 1e4}) {
    SCOPED_TRACE(VekText("size ", k));
    VekBody& first = Line({-10 * k, 0, 0}, {0, 0, 0});
    VekBody& second = Line({10 * k, 5 * k, 0}, {20 * k, 5 * k, 0});
    const auto blend = Blend(first, Point({0, 0, 0}), second, Point({10 * k, 5 * k, 0}));
    for (int side = 1; side <= 2; ++side) {
      int orientation = 0;
      blend->ComputeOrientation(side, &orientation);
      blend->SetSideOption(side, 2);
    }
    const VekWire& wire = WireOf(Run(*blend));
    EXPECT_THAT(wire.GetStartPoint(), IsAt({0, 0, 0}, 1e-9 * k));
    EXPECT_THAT(wire.GetEndPoint(), IsAt({10 * k, 5 * k, 0}, 1e-9 * k));
    EXPECT_THAT(wire.GetStartTangent(), IsAt({1, 0, 0}, 1e-9));
    EXPECT_THAT(wire.GetEndTangent(), IsAt({1, 0, 0}, 1e-9));
    EXPECT_LT(Distance({5 * k, 2.5 * k, 0}, *blend->GetResult()), 1e-6 * k);
    const VekEdge& edge = *wire.GetEdge(1);
    EXPECT_LT(k * SampledCurvature(edge, 0), 1e-3);
    EXPECT_LT(k * SampledCurvature(edge, 1), 1e-3);
  }
}

/// On a wire of two edges, the second running against its curve, a point leaves towards the shorter part of its wire.
TEST_F(BlendCurveTest, ComputedOrientationsFollowTheWire) {
  VekBody& wire = Chain({Line({0, 0, 0}, {4, 0, 0}), Reversed(Line({10, 0, 0}, {4, 0, 0}))});
  VekBody& far = Line({20, 5, 0}, {30, 5, 0});
  struct Case {
    VekMathPoint at;
    int orientation;
    VekMathPoint leaving;
  };
  for (const Case& c : {Case{{7, 0, 0}, 1, {1, 0, 0}}, Case{{2, 0, 0}, -1, {-1, 0, 0}}}) {
    SCOPED_TRACE(c.at.x);
    const auto blend = Blend(wire, Point(c.at), far, Point({20, 5, 0}));
    int orientations[2] = {};
    for (int side = 1; side <= 2; ++side) blend->ComputeOrientation(side, &orientations[side - 1]);
    EXPECT_EQ(orientations[0], c.orientation);
    EXPECT_EQ(orientations[1], -1);
    const VekWire& result = WireOf(Run(*blend));
    EXPECT_THAT(result.GetStartPoint(), IsAt(c.at));
    EXPECT_THAT(result.GetStartTangent(), IsAt(c.leaving, 1e-9));
    EXPECT_THAT(result.GetEndTangent(), IsAt({1, 0, 0}, 1e-9));
  }
}

TEST_F(BlendCurveTest, ContinuityZeroIsTheChord) {
  const auto blend = Blend(left, left_end, right, right_start);
  blend->SetSideOption(1, 0);
  blend->SetSideOption(2, 0);
  const VekBody& chord = Run(*blend);
  EXPECT_NEAR(Length(chord), std::sqrt(125.0), 1e-9);
}

TEST_F(BlendCurveTest, AtAJunctionTheOrientationChoosesTheEdge) {
  VekBody& corner = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  VekBody& at_corner = Point({10, 0, 0});
  VekBody& far = Line({20, 20, 0}, {30, 20, 0});
  VekBody& far_start = Point({20, 20, 0});
  // Side 1 with +1 takes the first edge, which it leaves along +x; with -1 the second, left along -y.
  for (const auto& [factor, tangent] : {std::pair{1, VekMathPoint(1, 0, 0)}, std::pair{-1, VekMathPoint(0, -1, 0)}}) {
    const auto blend = Blend(corner, at_corner, far, far_start);
    blend->SetOrientation(1, factor);
    blend->SetOrientation(2, -1);
    EXPECT_THAT(WireOf(Run(*blend)).GetStartTangent(), IsAt(tangent, 1e-9)) << "factor " << factor;
  }
  // A later run after a new orientation chooses again, as a new operator would.
  const auto blend = Blend(corner, at_corner, far, far_start);
  blend->SetOrientation(2, -1);
  for (const auto& [factor, tangent] : {std::pair{1, VekMathPoint(1, 0, 0)}, std::pair{-1, VekMathPoint(0, -1, 0)},
                                        std::pair{1, VekMathPoint(1, 0, 0)}}) {
    blend->SetOrientation(1, factor);
    const VekWire& wire = WireOf(Run(*blend));
    EXPECT_THAT(wire.GetStartPoint(), IsAt({10, 0, 0}));
    EXPECT_THAT(wire.GetStartTangent(), IsAt(tangent, 1e-9)) << "rerun with factor " << factor;
  }
}

TEST_F(BlendCurveTest, LaterRunsReplaceTheWireInTheSameBody) {
  const auto blend = Blend(left, left_end, right, right_start);
  blend->SetOrientation(2, -1);
  VekBody& first = Run(*blend);
  const double first_length = Length(first);

  blend->SetSideValue1(1, 3);
  VekBody& stretched = Run(*blend);
  EXPECT_EQ(&stretched, &first);
  EXPECT_GT(Length(stretched), first_length + 1e-3);
  EXPECT_EQ(stretched.GetNbDomains(), 1);

  blend->SetPoint(2, &Point({15, 5, 0}));
  VekBody& moved = Run(*blend);
  EXPECT_EQ(&moved, &first);
  EXPECT_THAT(WireOf(moved).GetEndPoint(), IsAt({15, 5, 0}));
  EXPECT_THAT(moved, IsValidWire());
}

TEST_F(BlendCurveTest, ParallelExtremityKeepsTheWireItContinues) {
  const auto blend = Blend(left, left_end, right, right_start);
  blend->SetOrientation(2, -1);
  const double alone = Length(Run(*blend));
  blend->SetParallelExtremity(1, 1);
  const VekBody& joined = Run(*blend);
  EXPECT_NEAR(Length(joined), 10 + alone, 1e-6);
  EXPECT_THAT(WireOf(joined).GetStartPoint(), IsAt({-10, 0, 0}));
  EXPECT_THAT(WireOf(joined).GetEndPoint(), IsAt({10, 5, 0}));
  // Both sides: the curve between the two whole wires.
  blend->SetParallelExtremity(2, 1);
  const VekBody& both = Run(*blend);
  EXPECT_NEAR(Length(both), 20 + alone, 1e-6);
  EXPECT_THAT(WireOf(both).GetStartPoint(), IsAt({-10, 0, 0}));
  EXPECT_THAT(WireOf(both).GetEndPoint(), IsAt({20, 5, 0}));
}

TEST_F(BlendCurveTest, TheJournalAccountsForTheResult) {
  for (const int parallel : {0, 1}) {
    journal.Clear();
    const auto blend = Blend(left, left_end, right, right_start);
    blend->SetOrientation(2, -1);
    blend->SetParallelExtremity(1, parallel);
    blend->SetParallelExtremity(2, parallel);
    const VekBody& result = Run(*blend);
    EXPECT_EQ(result.GetEdges().size(), parallel ? 3u : 1u);
    EXPECT_TRUE(AccountsFor(journal, result, {&left, &left_end, &right, &right_start})) << "parallel " << parallel;
    const std::vector<VekGeometry*> origins = journal.FindFirsts(result);
    EXPECT_THAT(origins, testing::IsSupersetOf({&left, &right, &left_end, &right_start}));
  }
}

// From the level of local journals a run reports into its own journal and moves the items into the caller's at its
// end; below it, it reports into the caller's. Either way the caller's journal, after each run, names the cut wires
// as the origins of the result's outer edges, and a second run's items reach it as the first's did.
TEST_F(BlendCurveTest, EachRunJournalsTheCutWiresAtEveryLevel) {
  const VekEdge& left_edge = *WireOf(left).GetEdge(1);
  const VekEdge& right_edge = *WireOf(right).GetEdge(1);
  for (const short level :
       {kVekNewestLevel, short(VekNoxVersionLevel_TopOperator_UseLocalJournalInMasterJournal - 1)}) {
    VekNoxJournalList caller;
    VekTopData data(GetNoxSoftwareConfiguration(level), &caller);
    const std::unique_ptr<VekTopologicalBlendCurve> blend(
        VekCreateTopologicalBlendCurve(&factory, &data, &left, &left_end, &right, &right_start));
    blend->SetOrientation(2, -1);
    blend->SetParallelExtremity(1, 1);
    blend->SetParallelExtremity(2, 1);
    for (const double start : {10.0, 12.0}) {
      blend->SetPoint(2, &Point({start, 5, 0}));
      const VekBody& result = Run(*blend);
      const VekWire& wire = WireOf(result);
      ASSERT_EQ(wire.GetNbEdges(), 3) << "level " << level << " start " << start;
      EXPECT_THAT(wire.GetEndPoint(), IsAt({20, 5, 0}));
      // The cut wires come from the wires' own edges, the curve between them from no cell that is left.
      EXPECT_THAT(caller.FindFirsts(*wire.GetEdge(1)), testing::ElementsAre(&left_edge)) << "level " << level;
      EXPECT_THAT(caller.FindFirsts(*wire.GetEdge(3)), testing::ElementsAre(&right_edge)) << "level " << level;
      EXPECT_THAT(caller.FindFirsts(*wire.GetEdge(2)), testing::IsEmpty());
      EXPECT_THAT(caller.FindLasts(left_edge), testing::Contains(wire.GetEdge(1)));
      EXPECT_THAT(caller.FindFirsts(result), testing::IsSupersetOf({&left, &right, &left_end}));
      // The run's items are in the run's journal, which the caller can ask for and which checks.
      VekNoxJournalList other;
      blend->GetResult(&other);
      EXPECT_THAT(other.FindFirsts(*wire.GetEdge(3)), testing::ElementsAre(&right_edge)) << "level " << level;
      EXPECT_EQ(blend->BasicCheckJournal(), 0) << "level " << level << " start " << start;
      EXPECT_TRUE(AccountsFor(caller, result, {&left, &left_end, &right}));
    }
  }
}

TEST_F(BlendCurveTest, TheOlderFactoryRunsAtSkillZero) {
  std::unique_ptr<VekTopologicalBlendCurve> blend(CreateTopologicalBlendCurve(
      &factory, &left, &left_end, &right, &right_start, nullptr, VekBodyFreezeMode::kOn, &journal, 0));
  ASSERT_NE(blend->GetResult(), nullptr);
  EXPECT_THAT(WireOf(*blend->GetResult()).GetEndPoint(), IsAt({10, 5, 0}));
  EXPECT_EQ(*blend->GetOperatorId(), "VekTopologicalBlendCurve");
}

TEST_F(BlendCurveTest, RefusesWrongInput) {
  const auto blend = Blend(left, Point({0, 1, 0}), right, right_start);
  EXPECT_TRUE(FailsCleanly([&] { blend->Run(); }, "TopOpInPtNotLyingOnWire"));

  const VekRef<VekError> side = VekCatch([&] { blend->SetSideOption(3, 1); });
  ASSERT_TRUE(side);
  EXPECT_EQ(side->GetId(), 0x20003u);
  EXPECT_THAT(side->GetParameters(), testing::ElementsAre("Side"));
  EXPECT_THAT([&] { blend->SetSideOption(1, 3); }, ThrowsId(0x20003));
  EXPECT_THAT([&] { blend->SetSideValue1(2, 0); }, ThrowsId(0x20003));
  const auto unoriented = Blend(left, left_end, right, right_start);
  unoriented->SetOrientation(2, 0);
  EXPECT_THAT([&] { unoriented->Run(); }, ThrowsId(0x20003));

  EXPECT_THAT([&] { Blend(left, left, right, right_start)->Run(); }, ThrowsId(0x20003));
  EXPECT_THAT([&] { Blend(left_end, left_end, right, right_start)->Run(); }, ThrowsId(0x20003));
  EXPECT_THAT([&] { VekCreateTopologicalBlendCurve(&factory, &top_data, &left, nullptr, &right, &right_start); },
              ThrowsId(0x20002));

  // Two points that fall together give no curve.
  const auto same = Blend(left, left_end, Line({0, 0, 0}, {0, 10, 0}), left_end);
  EXPECT_EQ(same->Run(), -999);
  EXPECT_EQ(same->GetResult(), nullptr);
  ASSERT_NE(same->GetRefusal(), nullptr);
  EXPECT_EQ(same->GetRefusal()->GetKey(), "TopOpInBlendCurveNoCurve");
  try {
    same->RunForResult();
    ADD_FAILURE() << "two points that fall together gave a curve";
  } catch (const VekException& failure) {
    EXPECT_THAT(failure.Error().GetMessage(), testing::HasSubstr("the two points fall together"));
  }
}

// A tension so small that the poles carrying the contact lie within the resolution of the point turns the curve before
// it has left the point by a resolution: tangency or curvature would hold at the point only. The blend between the
// segments is 11.18 long, so such a pole lies tension x 11.18 / 3 (tangency) or 2 x tension x 11.18 / 5 (curvature)
// from the point. The whole set-up at a fifth of the resolution's scale still blends at the unit tension (above).
TEST_F(BlendCurveTest, RefusesATensionThatKeepsItsContactWithinTheResolution) {
  struct Case {
    int continuity;
    double tension;
    bool refused;
  };
  for (const auto& [continuity, tension, refused] :
       {Case{1, 1e-5, true}, Case{2, 1e-5, true}, Case{1, 1e-3, false}, Case{2, 1e-3, false}}) {
    SCOPED_TRACE(VekText("continuity ", continuity, ", tension ", tension));
    const auto blend = Blend(left, left_end, right, right_start);
    blend->SetOrientation(2, -1);
    blend->SetSideOption(1, continuity);
    blend->SetSideOption(2, continuity);
    blend->SetSideValue1(1, tension);
    if (!refused) {
      const VekWire& wire = WireOf(Run(*blend));
      EXPECT_THAT(wire.GetStartTangent(), IsAt({1, 0, 0}, 1e-9));
      continue;
    }
    EXPECT_TRUE(LeavesNothingBehind([&] { EXPECT_EQ(blend->Run(), -999); }));
    EXPECT_EQ(blend->GetResult(), nullptr);
    ASSERT_NE(blend->GetRefusal(), nullptr);
    EXPECT_THAT(blend->GetRefusal()->GetMessage(), testing::HasSubstr("GeoOpInBlendTensionWithinResolution: side 1"));
  }
}

}  // namespace
