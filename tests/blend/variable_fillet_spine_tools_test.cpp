/*
 * Tests that the spine tools turn a wire with a small tangent kink into a smooth spine without
 * moving it further than the given deformation. The fixture builds a wire with a known kink and
 * measures the sharpest turn left in a wire. The tests check that measure before and after
 * CreateSpineBody, so a pass shows that a real kink was removed. They also cover the version
 * level, fixed cells, a negative deformation and missing inputs.
 */
#include <korvex/blend/variable_fillet_spine_tools.h>

#include <vek/base/levels.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <memory>

#include "kit/fixtures.h"

namespace {

class SpineToolsTest : public KernelTest {
 protected:
  // Built anew for each test, as GoogleTest makes a fresh fixture, so cells fixed in one test
  // cannot carry over to another. The base class's factory and top_data exist before it and
  // outlive it.
  std::unique_ptr<VekVariableFilletSpineTools> tools{
      VekKorvexVariableFilletSpineToolsCreate(&factory, top_data.GetSoftwareConfiguration())};

  /// Two NURBS arcs that meet at (10, 0, 0) with a kink of `degrees`.
  VekBody& KinkedWire(double degrees) {
    // The first arc arrives along (5, -1), at about -11.31 degrees; for a kink of 1 degree the
    // second leaves at about -10.31. Its second pole lies in that direction from the joint, which
    // sets its start tangent.
    const double leaving = std::atan2(-1.0, 5.0) + degrees * kPi / 180;
    const VekMathPoint joint(10, 0, 0);
    VekBody& first = Bezier({{0, 0, 0}, {5, 1, 0}, joint});
    VekBody& second = Bezier({joint, joint + 5 * VekMathVector(std::cos(leaving), std::sin(leaving), 0), {20, 2, 0}});
    return Chain({first, second});
  }

  /// The largest turn of the tangent between neighbouring samples, inside edges and across vertices. A smooth wire
  /// turns by a thousandth of its total turn; a kink shows whole.
  static double WorstKink(const VekWire& wire) {
    constexpr int kSteps = 1000;
    double worst = 0;
    for (const auto [edge, sign] : wire.GetOrientedEdges()) {
      const VekEdgeSpan span = edge->GetSpan(sign);
      for (int i = 0; i < kSteps; ++i) {
        // The factor 1.0 keeps the division out of integers, where i / kSteps would be 0 for each
        // i below 1000.
        const VekMathVector a = edge->GetTangent(span.At(1.0 * i / kSteps), sign);
        const VekMathVector b = edge->GetTangent(span.At(1.0 * (i + 1) / kSteps), sign);
        worst = std::max(worst, a.GetAngleTo(b));
      }
    }
    // Ranks start at 1 and the loop stops one short of the last edge. A one-edge wire skips it,
    // and the joint of a closed wire's last edge with its first is not compared.
    for (int rank = 1; rank < wire.GetNbEdges(); ++rank) {
      const VekOrientedEdge before = wire.GetOrientedEdge(rank);
      const VekOrientedEdge after = wire.GetOrientedEdge(rank + 1);
      // Both tangents follow the edge's orientation in the wire; otherwise a reversed edge would
      // read as a turn of about 180 degrees.
      const VekMathVector in = before->GetTangent(before->GetEndParam(before.orientation), before.orientation);
      const VekMathVector out = after->GetTangent(after->GetStartParam(after.orientation), after.orientation);
      worst = std::max(worst, in.GetAngleTo(out));
    }
    return worst;
  }
};

TEST_F(SpineToolsTest, SmoothsAKinkWithinTheDeformation) {
  VekBody& wire = KinkedWire(1);
  // Proves the input kinked, so that the bound of 0.5 degrees below means something.
  ASSERT_GT(WorstKink(*wire.GetSingleWire()), 0.9_deg);
  for (const unsigned char free_ends : {0, 1}) {
    VekBody* spine = tools->CreateSpineBody(&wire, free_ends, 0.1);
    ASSERT_NE(spine, nullptr);
    const VekWire& smooth = *spine->GetSingleWire();
    EXPECT_LT(WorstKink(smooth), 0.5_deg);
    // Measured both ways, because a spine that covered only part of the wire could still lie close
    // to it.
    EXPECT_LE(MaxDistance(*spine, wire, 16), 0.1 + 1e-6);
    EXPECT_LE(MaxDistance(wire, *spine, 16), 0.1 + 1e-6);
    if (free_ends == 0) {
      // The ends keep their tangents.
      EXPECT_LT(smooth.GetStartTangent().GetAngleTo(wire.GetSingleWire()->GetStartTangent()), 0.5_deg);
      EXPECT_LT(smooth.GetEndTangent().GetAngleTo(wire.GetSingleWire()->GetEndTangent()), 0.5_deg);
    }
    // This must stay last in the loop, since smooth refers into the spine.
    factory.Remove(spine);
  }
}

TEST_F(SpineToolsTest, SmoothsTheInsideOfAOneEdgeWireFromItsLevelOn) {
  // One NURBS edge of two quadratic arcs that meet at (10, 0, 0) with a kink of 1 degree.
  const double leaving = std::atan2(-1.0, 5.0) + 1 * kPi / 180;
  const VekMathPoint joint(10, 0, 0);
  // The inner knot is double on a curve of degree 2, which ensures continuity of position only, so
  // the poles around the joint can form a kink inside one edge.
  const VekNurbsCurveData data{
      VekKnotVector::Clamped(2, {0, 1, 2}, 2),
      {{0, 0, 0}, {5, 1, 0}, joint, joint + 5 * VekMathVector(std::cos(leaving), std::sin(leaving), 0), {20, 2, 0}}};
  VekBody& wire = Wire(*factory.CreateNurbsCurve(VekWithLengthLikeKnots(data)));
  ASSERT_EQ(wire.GetSingleWire()->GetNbEdges(), 1);
  ASSERT_GT(WorstKink(*wire.GetSingleWire()), 0.9_deg);
  const short newest = VekNoxVersionLevel_VariableFilletSpine_ForceOneEdgeImprov;
  // The cast is needed because short minus int gives int, and a braced list of mixed types does
  // not compile here.
  for (const short level : {newest, static_cast<short>(newest - 10)}) {
    const VekRef<VekSoftwareConfiguration> configuration = GetNoxSoftwareConfiguration(level);
    VekKorvexVariableFilletSpineTools at_level(&factory, configuration.Get());
    VekBody* spine = at_level.CreateSpineBody(&wire, 1, 0.1);
    ASSERT_NE(spine, nullptr) << "level " << level;
    if (level == newest) {
      EXPECT_LT(WorstKink(*spine->GetSingleWire()), 0.5_deg);
      EXPECT_LE(MaxDistance(*spine, wire, 16), 0.1 + 1e-6);
    } else {
      // Below the level a spine still comes back, but with its kink.
      EXPECT_GT(WorstKink(*spine->GetSingleWire()), 0.9_deg);
    }
  }
}

TEST_F(SpineToolsTest, FixedCellsStayUntilOthersReplaceThem) {
  VekBody& wire = KinkedWire(1);
  const VekWire& kinked = *wire.GetSingleWire();
  VekList<VekCell*> edges(std::vector<VekCell*>{kinked.GetEdge(1), kinked.GetEdge(2)});
  tools->SetCellsToFix(edges);
  VekList<VekCell*> none;
  // An empty list does not release the edges fixed before; the next expectation depends on that.
  tools->SetCellsToFix(none);
  // Edges that must not change keep their kink.
  VekBody* fixed = tools->CreateSpineBody(&wire, 1, 0.1);
  // Either outcome is accepted: no spine, or one that still has the kink.
  EXPECT_TRUE(!fixed || WorstKink(*fixed->GetSingleWire()) > 0.9_deg);
  VekList<VekCell*> start(std::vector<VekCell*>{kinked.GetStartVertex()});
  // A list that is not empty replaces the fixed edges, so the kink can now be smoothed while the
  // start point stays within 1e-9.
  tools->SetCellsToFix(start);
  VekBody* spine = tools->CreateSpineBody(&wire, 1, 0.1);
  ASSERT_NE(spine, nullptr);
  EXPECT_LT(WorstKink(*spine->GetSingleWire()), 0.5_deg);
  EXPECT_THAT(spine->GetSingleWire()->GetStartPoint(), IsAt(kinked.GetStartPoint(), 1e-9));
}

TEST_F(SpineToolsTest, RaisesTheDeformationToTheResolution) {
  // A negative deformation would make the clean curve throw; raised, it leaves a smooth wire as it is.
  VekBody& smooth = Bezier({{0, 0, 0}, {5, 1, 0}, {10, 0, 0}});
  VekBody* spine = tools->CreateSpineBody(&smooth, 1, -1);
  ASSERT_NE(spine, nullptr);
  EXPECT_LE(MaxDistance(*spine, smooth, 16), factory.GetResolution());
}

TEST_F(SpineToolsTest, GivesNullWithoutWireOrFactory) {
  EXPECT_EQ(tools->CreateSpineBody(nullptr, 0, 0.1), nullptr);
  // Construction accepts null pointers; the lack of a factory shows only as a null spine, even for
  // a valid wire.
  VekKorvexVariableFilletSpineTools orphan(nullptr, nullptr);
  EXPECT_EQ(orphan.CreateSpineBody(&KinkedWire(1), 0, 0.1), nullptr);
}

}  // namespace
