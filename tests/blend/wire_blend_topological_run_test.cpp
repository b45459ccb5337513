#include <korvex/blend/top_blend.h>
#include <korvex/sweep/topological_sweep.h>
#include <vek/base/levels.h>
#include <vek/freeform/swept/sweep_checker.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "blend/facing_bicubics.h"
#include "blend/facing_quarter_cylinders.h"
#include "blend/sewn_crease.h"
#include "kit/face_borders.h"
#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/occt_checks.h"
#include "kit/replay.h"

namespace {

using BlendPtr = std::unique_ptr<VekTopBlend>;

constexpr double kResolution = 1e-3;

VekRef<VekSoftwareConfiguration> BelowTolerantBlend() {
  VekRef<VekSoftwareConfiguration> older = VekCreateSoftwareConfiguration();
  ForceNoxLevelInSoftwareConfiguration(older.Get(), VekNoxVersionLevel_Blend_TopoSweepInfraActivation - 10);
  return older;
}

/// The wire blend in the analytic and automatic modes, and at the levels below its own orientations: the run through
/// the topological blend, which makes no blend sweep.
class WireBlendTopologicalRunTest : public KernelTest {
 protected:
  BlendPtr Blend(const VekBody& first, const VekBody& second, const VekBody* support1 = nullptr,
                 const VekBody* support2 = nullptr, const VekTopData* data = nullptr) {
    return BlendPtr(VekCreateTopBlend(&factory, data ? data : &top_data, &first, &second, support1, support2));
  }

  /// Below the tolerant blend, the automatic mode lets the topological blend fall back on blends of composite wires,
  /// where the tolerant blend's falls back on the blend sweep.
  BlendPtr ComposingBlend(const VekBody& first, const VekBody& second, const VekBody* support1 = nullptr) {
    BlendPtr blend = Blend(first, second, support1, nullptr, &older_data_);
    blend->SetModeGeoAnaAuto(2);
    return blend;
  }

  /// Runs, and makes sure that the topological blend made the shell in the mode asked.
  static const VekBody& RunTopological(VekTopBlend& blend, int expected_mode) {
    EXPECT_TRUE(RunsAndReplays(blend));
    int requested = -1, effective = -1;
    blend.GetModeGeoAnaAuto(requested, effective);
    EXPECT_EQ(effective, expected_mode);
    EXPECT_EQ(static_cast<VekTopBlendInt&>(blend).GetSweep(), nullptr);
    const VekBody& shell = *blend.GetResult();
    EXPECT_THAT(shell, IsValidShell());
    const OcctVerdict verdict = CheckWithOcct(shell);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_EQ(shell.GetShells().size(), 1u);
    return shell;
  }

  /// The blend of two wires in the plane z = 0.6 y, 10 sqrt(34) in all, as two faces whose common edge runs from
  /// `from` to `to`, every border journalled.
  void ExpectTwoPlanarFacesJoinedBy(const VekBody& shell, const VekBody& first, const VekBody& second,
                                    const VekMathPoint& from, const VekMathPoint& to) {
    EXPECT_TRUE(AccountsForBorders(journal, shell, {&first, &second}));
    EXPECT_EQ(shell.GetFaces().size(), 2u);
    EXPECT_NEAR(Area(shell), 10 * std::sqrt(34), 1e-3 * 10 * std::sqrt(34));
    EXPECT_TRUE(std::ranges::any_of(shell.GetEdges(), [&](const VekEdge* edge) {
      const VekMathPoint a = edge->GetStartPoint(), b = edge->GetEndPoint();
      return std::min(a.DistanceTo(from) + b.DistanceTo(to), a.DistanceTo(to) + b.DistanceTo(from)) < 2 * kResolution;
    }));
  }

  VekBody& BorderOf(const VekBody& face, const std::function<bool(const VekMathPoint&)>& on_border) {
    return ::BorderOf(factory, face, on_border);
  }

 private:
  const VekRef<VekSoftwareConfiguration> older_ = BelowTolerantBlend();
  const VekTopData older_data_ = VekTopData(older_.Get()).WithJournal(&journal);
};

TEST_F(WireBlendTopologicalRunTest, AnalyticModeJoinsNurbsSegments) {
  VekBody& first = Bezier({kOrigin, {5, 0, 0}, {10, 0, 0}});
  VekBody& second = Bezier({{0, 5, 0}, {5, 5, 0}, {10, 5, 0}});
  for (const int mode : {1, 2}) {
    SCOPED_TRACE(VekText("mode ", mode));
    const BlendPtr blend = Blend(first, second);
    blend->SetModeGeoAnaAuto(mode);
    journal.Clear();
    const VekBody& shell = RunTopological(*blend, 1);
    EXPECT_NEAR(Area(shell), 50, 50e-3);
    EXPECT_LT(MaxDistance(first, shell) + MaxDistance(second, shell), 2 * kResolution);
    EXPECT_TRUE(AccountsForBorders(journal, shell, {&first, &second}));
    // The strip is a rectangle: the blend of single curves gives it as a plane.
    ASSERT_EQ(shell.GetFaces().size(), 1u);
    EXPECT_NE(shell.GetFaces().front()->GetSurface()->As<VekPlane>(), nullptr);
  }
  // A trapezoid stays a NURBS.
  VekBody& shorter = Bezier({{2, 5, 0}, {5, 5, 0}, {8, 5, 0}});
  const BlendPtr trapezoid = Blend(first, shorter);
  trapezoid->SetModeGeoAnaAuto(1);
  const VekBody& sheet = RunTopological(*trapezoid, 1);
  EXPECT_NEAR(Area(sheet), 40, 40e-3);
  EXPECT_NE(sheet.GetFaces().front()->GetSurface()->As<VekNurbsSurface>(), nullptr);
}

TEST_F(WireBlendTopologicalRunTest, OlderLevelJoinsCoaxialHalfCircles) {
  const VekRef<VekSoftwareConfiguration> older = VekCreateSoftwareConfiguration();
  ForceNoxLevelInSoftwareConfiguration(older.Get(), VekNoxVersionLevel_Blend_TopoSweepInfraActivation - 10);
  const VekTopData old_data = VekTopData(older.Get()).WithJournal(&journal);
  VekBody& low = Arc(kOrigin, 10, kPi);
  VekBody& high = Arc({0, 0, 12}, 5, kPi);
  const BlendPtr blend = Blend(low, high, nullptr, nullptr, &old_data);
  EXPECT_EQ(blend->GetAutomaticWireOrientation(2), 1);
  journal.Clear();
  const VekBody& shell = RunTopological(*blend, 0);
  EXPECT_TRUE(AccountsForBorders(journal, shell, {&low, &high}));
  // Half of a frustum's side: pi (R + r) times the slant height 13.
  EXPECT_NEAR(Area(shell), 97.5 * kPi, 97.5 * kPi * 1e-3);
  EXPECT_LT(MaxDistance(low, shell) + MaxDistance(high, shell), 2 * kResolution);
}

TEST_F(WireBlendTopologicalRunTest, AnalyticModeContinuesTwoBicubicFaces) {
  const FacingBicubics faces(*this);
  VekBody &first = faces.first, &second = faces.second, &border1 = faces.border1, &border2 = faces.border2;
  const BlendPtr blend = Blend(border1, border2, &first, &second);
  blend->SetModeGeoAnaAuto(1);
  blend->SetContinuity(1, 1);
  blend->SetContinuity(2, 1);
  // The faces' side borders leave the wires 1.4 degrees off square, and the default border modes end the blend
  // along them.
  journal.Clear();
  const VekBody& shell = RunTopological(*blend, 1);
  EXPECT_TRUE(AccountsForBorders(journal, shell, {&border1, &border2, &first, &second}));
  ExpectTangentAlong(shell, CurveOf(border1), first, kResolution);
  ExpectTangentAlong(shell, CurveOf(border2), second, kResolution);
  for (const VekMathPoint& point : SamplePoints(shell)) {
    EXPECT_GT(point.x, 40 - kResolution);
    EXPECT_LT(point.x, 70 + kResolution);
  }
}

/// After a run through the topological blend the checker is that blend's, of the shell's surfaces against the wires
/// and their faces; after a run on the blend sweep it is the sweep's, and a later run through the topological blend
/// has its own again.
TEST_F(WireBlendTopologicalRunTest, TheCheckerIsThatOfTheEngineOfTheLastRun) {
  const FacingBicubics faces(*this);
  const BlendPtr blend = Blend(faces.border1, faces.border2, &faces.first, &faces.second);
  VekTopBlendInt& extended = static_cast<VekTopBlendInt&>(*blend);
  blend->SetContinuity(1, 1);
  blend->SetContinuity(2, 1);
  for (const int mode : {1, 0, 1}) {
    SCOPED_TRACE(VekText("mode ", mode));
    blend->SetModeGeoAnaAuto(mode);
    ASSERT_NO_THROW(blend->Run());
    VekFrFSweepChecker* checker = blend->GetSweepChecker();
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(blend->GetSweepChecker(), checker);
    if (mode == 0) {
      ASSERT_NE(extended.GetSweep(), nullptr);
      EXPECT_EQ(checker, extended.GetSweep()->GetSweepChecker());
      continue;
    }
    EXPECT_EQ(extended.GetSweep(), nullptr);
    for (int side = 0; side < 2; ++side) {
      const VekFrFSweepChecker::Deviation deviation = checker->GetMaxDevOnGuide(side);
      ASSERT_TRUE(deviation.distance && deviation.angle);
      EXPECT_LT(deviation.distance->value, kResolution);
      EXPECT_LT(deviation.angle->value, 0.5 * VekPI / 180);
      EXPECT_FALSE(deviation.curvature);
    }
    EXPECT_LT(MaxDistance(faces.border1, *blend->GetResult()), kResolution);
  }
}

/// The analytic mode on rational supports, with tangency and with curvature: between the facing lowest lines of two
/// quarter cylinders, analytic or rational NURBS. The face comes from exactly the two wires' edges, each border along
/// a wire from that wire's edge.
TEST_F(WireBlendTopologicalRunTest, AnalyticModeBlendsTwoQuarterCylinders) {
  for (const bool rational : {false, true}) {
    const FacingQuarterCylinders cylinders(*this, rational);
    for (const int continuity : {1, 2}) {
      SCOPED_TRACE(VekText(rational ? "rational" : "analytic", ", continuity ", continuity));
      const BlendPtr blend = Blend(cylinders.border1, cylinders.border2, &cylinders.first, &cylinders.second);
      blend->SetModeGeoAnaAuto(1);
      blend->SetContinuity(1, continuity);
      blend->SetContinuity(2, continuity);
      journal.Clear();
      const VekBody& shell = RunTopological(*blend, 1);
      ExpectTangentAlong(shell, CurveOf(cylinders.border1), cylinders.first, kResolution);
      ExpectTangentAlong(shell, CurveOf(cylinders.border2), cylinders.second, kResolution);
      if (continuity == 1) {
        EXPECT_NEAR(Area(shell), 600, 0.6);
      }
      ASSERT_EQ(shell.GetFaces().size(), 1u);
      const VekEdge* edge1 = cylinders.border1.GetEdges().front();
      const VekEdge* edge2 = cylinders.border2.GetEdges().front();
      const std::vector<VekGeometry*> firsts = journal.FindFirsts(*shell.GetFaces().front());
      EXPECT_EQ(std::set<const VekGeometry*>(firsts.begin(), firsts.end()),
                (std::set<const VekGeometry*>{edge1, edge2}));
      int along = 0;
      for (const VekEdge* border : shell.GetFreeEdges()) {
        const VekMathPoint middle = border->GetMidPoint();
        if (std::abs(middle.x - 10) > kResolution) continue;  // a border across, from the wires' vertices
        ++along;
        const std::vector<VekGeometry*> from = journal.FindFirsts(*border);
        EXPECT_EQ(from, (std::vector<VekGeometry*>{middle.y < 15 ? const_cast<VekEdge*>(edge1)
                                                                 : const_cast<VekEdge*>(edge2)}));
      }
      EXPECT_EQ(along, 2);
    }
  }
}

TEST_F(WireBlendTopologicalRunTest, VertexCouplingJoinsTheWiresVertices) {
  // In the plane z = 0.6 y: two planar faces, 10 sqrt(34) in all, the inner vertices joined by their common edge.
  VekBody& first = Polyline({kOrigin, {4, 0, 0}, {10, 0, 0}});
  VekBody& second = Polyline({{0, 5, 3}, {6, 5, 3}, {10, 5, 3}});
  const BlendPtr blend = ComposingBlend(first, second);
  blend->SetCouplingMode(3);
  journal.Clear();
  const VekBody& shell = RunTopological(*blend, 0);
  ExpectTwoPlanarFacesJoinedBy(shell, first, second, {4, 0, 0}, {6, 5, 3});
}

TEST_F(WireBlendTopologicalRunTest, CouplingLineJoinsThePointsItCrosses) {
  // In the plane z = 0.6 y, single segments: the line from (3, 0, 0) to (7, 5, 3) cuts the blend in two planar faces.
  VekBody& first = Bezier({kOrigin, {5, 0, 0}, {10, 0, 0}});
  VekBody& second = Bezier({{0, 5, 3}, {5, 5, 3}, {10, 5, 3}});
  VekBody& line = Line({3, 0, 0}, {7, 5, 3});
  const BlendPtr blend = ComposingBlend(first, second);
  VekListPtrVekGeometry lines;
  lines.Append(&line);
  blend->SetCouplingLines(&lines);
  journal.Clear();
  const VekBody& shell = RunTopological(*blend, 0);
  ExpectTwoPlanarFacesJoinedBy(shell, first, second, {3, 0, 0}, {7, 5, 3});
}

TEST_F(WireBlendTopologicalRunTest, LeavesAnInnerVertexAlongTheEdgeBetweenTwoFaces) {
  const SewnCrease crease(*this);
  ASSERT_EQ(crease.shell.GetFaces().size(), 2u);
  ASSERT_EQ(crease.border_edges, 2u);
  VekBody& shell = crease.shell;
  VekBody& border = *crease.border;
  VekBody& other = crease.other;
  const BlendPtr blend = ComposingBlend(border, other, &shell);
  blend->SetContinuity(1, 1);
  blend->SetContinuity(2, 0);
  journal.Clear();
  const VekBody& result = RunTopological(*blend, 0);
  EXPECT_TRUE(AccountsForBorders(journal, result, {&border, &other, &shell}));
  // The boundary between the blend's faces that leaves the vertex continues the edge between the support's faces.
  const std::vector<double> angles = crease.LeavingAngles(result, kResolution);
  ASSERT_EQ(angles.size(), 1u);
  EXPECT_LT(angles.front(), 0.5);
}

TEST_F(WireBlendTopologicalRunTest, DevelopCouplingMakesEachRulingFlat) {
  VekBody& low = Bezier({{0, 0, 0}, {4, 8, 0}, {20, 0, 0}});
  VekBody& high = Bezier({{0, 0, 10}, {2, 4, 10}, {30, 6, 10}, {40, 1, 10}});
  // How far the normal turns along the ruling through a point of the low wire, in degrees.
  const auto warp = [&](int coupling) {
    const BlendPtr blend = ComposingBlend(low, high);
    blend->SetCouplingMode(coupling);
    const VekBody& sheet = RunTopological(*blend, coupling == 5 ? 0 : 1);
    EXPECT_LT(MaxDistance(low, sheet) + MaxDistance(high, sheet), 2 * kResolution);
    const VekCurve& curve = CurveOf(low);
    const VekSurEvalResult at = EvalAt(sheet, curve.EvalPoint(curve.GetLimits().At(0.3)));
    const VekMathVector ruling = std::abs(at.dv.z) > std::abs(at.du.z) ? at.dv : at.du;
    const VekSurEvalResult further = EvalAt(sheet, at.point + (5 / ruling.z) * ruling);
    const double angle = at.du.Cross(at.dv).AngleTo(further.du.Cross(further.dv));
    return std::min(angle, 180 - angle);
  };
  // By length the sheet twists; by developable rulings it is flat along each.
  EXPECT_GT(warp(0), 3);
  EXPECT_LT(warp(5), 0.5);
}

TEST_F(WireBlendTopologicalRunTest, AutomaticModeFallsBackOnTheBlendSweep) {
  // Wires of two segments each need the blend of composite wires, which the analytic topological blend refuses; the
  // automatic mode then builds the strip on the blend sweep, and nothing of the failed attempt stays behind.
  VekBody& first = Polyline({kOrigin, {4, 0, 0}, {10, 0, 0}});
  VekBody& second = Polyline({{0, 5, 3}, {4, 5, 3}, {10, 5, 3}});
  const BlendPtr analytic = Blend(first, second);
  analytic->SetModeGeoAnaAuto(1);
  EXPECT_TRUE(FailsCleanly([&] { analytic->Run(); }, "TopOpInLoftTangencyOnInternalSection_ERR_7028"));

  const auto left_by = [&](int mode) {
    const std::size_t before = factory.GetObjectCount();
    const BlendPtr blend = Blend(first, second);
    blend->SetModeGeoAnaAuto(mode);
    EXPECT_EQ(blend->Run(), 0);
    return factory.GetObjectCount() - before;
  };
  EXPECT_EQ(left_by(2), left_by(0));

  const BlendPtr blend = Blend(first, second);
  blend->SetModeGeoAnaAuto(2);
  journal.Clear();
  ASSERT_TRUE(RunsAndReplays(*blend));
  ASSERT_NE(static_cast<VekTopBlendInt&>(*blend).GetSweep(), nullptr);
  int requested = -1, effective = -1;
  blend->GetModeGeoAnaAuto(requested, effective);
  EXPECT_EQ(requested, 2);
  EXPECT_EQ(effective, 0);
  const VekBody& shell = *blend->GetResult();
  const OcctVerdict verdict = CheckWithOcct(shell);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
  EXPECT_TRUE(AccountsForBorders(journal, shell, {&first, &second}));
  EXPECT_NEAR(Area(shell), 10 * std::sqrt(34), 1e-3 * 10 * std::sqrt(34));
  EXPECT_LT(MaxDistance(first, shell) + MaxDistance(second, shell), 2 * kResolution);
  // The sweep's shell, turned to face the blend's way, under the name that says so.
  EXPECT_EQ(VekBodyGetName(&shell), VekText("BlendNoSpine_Inverted_Result_NoxLevel=", kVekNewestLevel));

  // Where the sweep fails too, its error is the run's.
  VekBody& crossing = Line({5, -5, 0}, {5, 5, 0});
  const BlendPtr crossed = Blend(first, crossing);
  crossed->SetModeGeoAnaAuto(2);
  EXPECT_TRUE(FailsCleanly([&] { crossed->Run(); }, "TopOpInBlendWireAreIntersecting_ERR_7082"));

  // The warnings are those of the run that made the result. The topological blend warns of an edge that plugs a gap
  // before it fails; where the sweep then builds the shell, that warning goes with the failed attempt, and one given
  // before the run stays.
  first.GetSingleWire()->GetEdges()[0]->SetJunctionStatus(VekJunctionStatus::kPlugsGap);
  const auto keys = [](const VekTopBlend& run) {
    std::vector<std::string> found;
    for (const VekRef<VekNoxDiagnosis>& warning : run.GetWarnings()) found.push_back(warning->GetKey());
    return found;
  };
  const BlendPtr alone = Blend(first, second);
  alone->SetWarningMode(VekNoxWarning::kOn);
  alone->SetModeGeoAnaAuto(1);
  const VekRef<VekError> failed = VekCatch([&] { alone->Run(); });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->GetKey(), "TopOpInLoftTangencyOnInternalSection_ERR_7028");
  EXPECT_EQ(keys(*alone), std::vector<std::string>{"TopOpInBlendShellContainsAJunctionEdge_7081"});
  const BlendPtr warned = Blend(first, second);
  warned->SetWarningMode(VekNoxWarning::kOn);
  warned->AppendWarning(new VekNoxDiagnosis("TopOpInHybOpTooLowNoxLevelForOption_ERR_7564"));
  warned->SetModeGeoAnaAuto(2);
  ASSERT_EQ(warned->Run(), 0);
  EXPECT_NE(static_cast<VekTopBlendInt&>(*warned).GetSweep(), nullptr);
  EXPECT_EQ(keys(*warned), std::vector<std::string>{"TopOpInHybOpTooLowNoxLevelForOption_ERR_7564"});
}

TEST_F(WireBlendTopologicalRunTest, TheAnalyticModeRefusesRulingsAndCrossingWires) {
  VekBody& first = Bezier({kOrigin, {5, 0, 0}, {10, 0, 0}});
  VekBody& second = Bezier({{0, 5, 0}, {5, 5, 0}, {10, 5, 0}});
  const BlendPtr coupled = Blend(first, second);
  coupled->SetModeGeoAnaAuto(1);
  coupled->SetCouplingMode(6);
  // The blend of single curves pairs them by length, not by rulings.
  EXPECT_TRUE(FailsCleanly([&] { coupled->Run(); }, "TopOpIntBadGeometry"));
  VekBody& crossing = Line({5, -5, 0}, {5, 5, 0});
  const BlendPtr crossed = Blend(first, crossing);
  crossed->SetModeGeoAnaAuto(1);
  EXPECT_TRUE(FailsCleanly([&] { crossed->Run(); }, "TopOpInBlendWireAreIntersecting_ERR_7082"));
}

}  // namespace
