#include <korvex/sweep/sweep_codes.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/scope_exit.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/line.h>
#include <vek/geometry/curves/pconics.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "analysis_trace.h"
#include "kit/journal.h"
#include "sweep/core/env_settings.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/corners/c0_services.h"
#include "sweep/corners/c0_treatment.h"
#include "sweep_fixture.h"

namespace {

using korvex::sweep::SweepDiscontinuities;

/// The small services of the corner treatment, and what the sweep keeps of the corners before its run.
class CornerServices : public SweepFixture {
 protected:
  /// Three lines end to end along x, each in the domain given.
  VekFrFCompositeCurveRef ThreeArcs(const std::vector<int>& domains) {
    std::vector<VekFrFArc> arcs;
    for (int k = 0; k < 3; ++k) {
      VekLine* line = factory.CreateLine(VekMathPoint(10 * k, 0, 0), VekMathPoint(10 * k + 10, 0, 0));
      VekFrFArc arc = VekFrFArc::Of(*line);
      arc.domain = domains[k];
      arcs.push_back(arc);
    }
    return CreateCompositeCurve(std::move(arcs), false);
  }

  static std::vector<int> Domains(const VekFrFCompositeCurve& curve) {
    std::vector<int> domains;
    for (const VekFrFArc& arc : curve.GetArcs()) domains.push_back(arc.domain);
    return domains;
  }

  static korvex::sweep::Sweep& Of(const SweepPtr& sweep) {
    return static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep();
  }

  /// What the sweep found of the corners of the two right angles of a stair, swept by a circle of radius 5.
  SweepDiscontinuities StairCorners(int treatment, int debug_mode) {
    SweepPtr sweep = Sweep(Circle(kOrigin, kX, 5), Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}}));
    sweep->SetDiscontinuityTreatment(treatment);
    if (debug_mode) sweep->SetDebugMode(debug_mode);
    const VekBody& tube = Run(sweep);
    EXPECT_THAT(tube, IsValidShell());
    const korvex::sweep::RunData* run = Of(sweep).PeekRunData();
    if (!run) {
      ADD_FAILURE() << "the run's data went with the run";
      return {};
    }
    return run->topology.GetSweepDiscontinuities();
  }
};

TEST_F(CornerServices, IncreaseDomainsStartsANewDomainOnlyWithinOne) {
  struct Case {
    std::vector<int> domains;
    int index;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {{1, 1, 1}, 2, {1, 2, 2}}, {{1, 1, 1}, 3, {1, 1, 2}}, {{1, 1, 1}, 1, {1, 1, 1}},
      {{1, 1, 1}, 4, {1, 1, 1}}, {{1, 2, 2}, 2, {1, 2, 2}}, {{1, 2, 2}, 3, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index);
    VekFrFCompositeCurveRef curve = ThreeArcs(c.domains);
    korvex::sweep::IncreaseDomains(*curve, c.index);
    EXPECT_EQ(Domains(*curve), c.expected);
  }
}

TEST_F(CornerServices, CloneGeometryCopiesIntoTheFactory) {
  EXPECT_EQ(korvex::sweep::CloneGeometry(factory, nullptr), nullptr);
  VekLine* line = factory.CreateLine(VekMathPoint(0, 0, 0), VekMathPoint(3, 4, 0));
  auto* copy = dynamic_cast<VekLine*>(korvex::sweep::CloneGeometry(factory, line));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, line);
  EXPECT_EQ(&copy->GetFactory(), &factory);
  for (const double t : {0.0, 0.5, 1.0}) {
    const VekCrvParam param = line->GetLimits().At(t);
    EXPECT_LT(copy->EvalPoint(param).DistanceTo(line->EvalPoint(param)), 1e-12);
  }
}

TEST_F(CornerServices, EdgeCurveParametersGoOverToAMemberOrReportTheError) {
  VekBody& wire = Polyline({{0, 0, 0}, {10, 0, 0}});
  const VekEdgeCurve& edge_curve = *wire.GetSingleWire()->GetEdge(1)->GetCurve();
  const VekCurve& member = edge_curve.GetRefCurve();
  const VekCrvLimits limits = edge_curve.GetLimits();
  const korvex::sweep::EdgeCurveParams converted =
      korvex::sweep::ConvertEdgeCurveParams(edge_curve, member, limits.low, limits.high);
  ASSERT_EQ(converted.error, nullptr);
  EXPECT_EQ(converted.orientation, edge_curve.GetOrientation(member));
  EXPECT_LT(member.EvalPoint(converted.a).DistanceTo(VekMathPoint(0, 0, 0)), 1e-9);
  EXPECT_LT(member.EvalPoint(converted.b).DistanceTo(VekMathPoint(10, 0, 0)), 1e-9);
  // A curve of no representation of the edge's.
  const VekLine* stranger = factory.CreateLine(VekMathPoint(0, 1, 0), VekMathPoint(10, 1, 0));
  const korvex::sweep::EdgeCurveParams failed =
      korvex::sweep::ConvertEdgeCurveParams(edge_curve, *stranger, limits.low, limits.high);
  EXPECT_NE(failed.error, nullptr);
  EXPECT_EQ(failed.orientation, kVekUnknownOrientation);
}

TEST_F(CornerServices, TheSweepStoresTheCornersItFindsBeforeTheRun) {
  // Its own crossing: both corners, each with the lengths the trim takes back, twice the radius at a right angle as
  // far as the samples of the circle see it.
  const SweepDiscontinuities own = StairCorners(0, 0);
  EXPECT_TRUE(own.stored);
  EXPECT_EQ(own.count, 2);
  ASSERT_EQ(own.vertices.size(), 2u);
  EXPECT_LT(own.vertices[0]->GetPosition().DistanceTo(VekMathPoint(20, 0, 0)), 1e-9);
  EXPECT_LT(own.vertices[1]->GetPosition().DistanceTo(VekMathPoint(20, 20, 0)), 1e-9);
  ASSERT_EQ(own.recoil_lengths.size(), 4u);
  for (const double recoil : own.recoil_lengths) {
    EXPECT_GE(recoil, 10 * std::cos(std::numbers::pi / 18) - 1e-9);
    EXPECT_LE(recoil, 10 + 1e-9);
  }
  // The kernel's treatment: the analysis of the wires gives the corners, with no lengths.
  const SweepDiscontinuities kernel = StairCorners(1, 0);
  EXPECT_TRUE(kernel.stored);
  EXPECT_EQ(kernel.count, 2);
  EXPECT_TRUE(kernel.recoil_lengths.empty());
  // Debugging without extrapolation: a store that was made, and is empty.
  const SweepDiscontinuities none = StairCorners(0, VekFrFTopologicalSweepDebug_RunWithoutExtrapolationMode);
  EXPECT_TRUE(none.stored);
  EXPECT_EQ(none.count, 0);
  EXPECT_TRUE(none.vertices.empty());
}

// What the sweep stored is what the retry round the corners and the snap of a ratio on a corner read.
TEST_F(CornerServices, TheRetryAndTheSnapReadTheSweepsStore) {
  SweepPtr sweep = Sweep(Circle(kOrigin, kX, 5), Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}}));
  EXPECT_THAT(Run(sweep), IsValidShell());
  korvex::sweep::RunData* run = Of(sweep).PeekRunData();
  ASSERT_NE(run, nullptr);
  const SweepDiscontinuities& stored = run->topology.GetSweepDiscontinuities();
  ASSERT_EQ(stored.count, 2);
  const std::vector<const VekVertex*> snapped = run->topology.GetDiscontinuityVertices();
  EXPECT_THAT(snapped, testing::ElementsAre(stored.vertices[0].Get(), stored.vertices[1].Get()));
  ASSERT_TRUE(run->twisted_areas.Get().empty());
  ASSERT_TRUE(run->twisted_areas.AddC0VerticesOnInitialMF());
  const korvex::sweep::CutAreas& areas = run->twisted_areas.Get();
  ASSERT_EQ(areas.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const double corner = (k + 1) / 3.0;
    EXPECT_LT(areas[k].start, corner);
    EXPECT_GT(areas[k].end, corner);
    EXPECT_EQ(areas[k].reason, korvex::sweep::CutReason::kCorner);
  }
}

/// With the analysis trace on, the computation writes a block for itself, holding one for the extruder's call, which
/// holds the extruder's own.
TEST_F(CornerServices, TheComputationOfTheCornersIsTraced) {
  std::string trace;
  const AnalysisTrace tracing(trace);
  StairCorners(0, 0);
  const std::size_t opened = trace.find("{ComputeDiscontinuitiesAndUpdateExtruder");
  const std::size_t call = trace.find("{_SweepExtruder->GetDiscontinuityVerticesOnCenter");
  const std::size_t inside = trace.find("{GetDiscontinuityVerticesOnCenter");
  const std::size_t inside_closed = trace.find("}GetDiscontinuityVerticesOnCenter");
  const std::size_t call_closed = trace.find("}_SweepExtruder->GetDiscontinuityVerticesOnCenter");
  const std::size_t closed = trace.find("}ComputeDiscontinuitiesAndUpdateExtruder");
  for (const std::size_t found : {opened, call, inside, inside_closed, call_closed, closed})
    ASSERT_NE(found, std::string::npos) << trace;
  EXPECT_LT(opened, call);
  EXPECT_LT(call, inside);
  EXPECT_LT(inside, inside_closed);
  EXPECT_LT(inside_closed, call_closed);
  EXPECT_LT(call_closed, closed);
}

/// The kernel's treatment of corners is set aside for the sweep's own where corners in error become twisted areas, and
/// for a single guide of two edges that it would mistake for corners: a closed one, from its level, or two arcs of one
/// circle on a plane, from its level. The run then warns that it ignored what it was asked; what the caller asked for
/// stays asked. A cusp treatment alone is never set aside.
TEST_F(CornerServices, TheKernelTreatmentIsSetAsideWhereItWouldMistakeTheGuide) {
  VekPlane& floor = *factory.CreatePlane(VekMathPlane(kOrigin, kX, kY));
  VekPlane& other_floor = *factory.CreatePlane(VekMathPlane(kOrigin, kX, kY));
  // A quarter of a circle of radius 10 about the origin, then one of a circle through its end, tangent there.
  const auto arcs = [&](VekPlane& second, double second_radius) -> VekBody& {
    return Chain({Wire(*factory.CreatePCircle(floor, {0, 0}, 10, 0, kPi / 2)),
                  Wire(*factory.CreatePCircle(second, {0, 10 - second_radius}, second_radius, kPi / 2, kPi))});
  };
  const short newest = top_data.GetLevel();
  const struct {
    const char* name;
    std::function<VekBody&()> guide;
    short level;
    bool cusp_only;
    bool twisted_corners;
    bool set_aside;
  } cases[] = {
      {"closed, two edges", [&]() -> VekBody& { return Circle(kOrigin, kZ, 10); }, newest, false, false, true},
      {"closed, before its level", [&]() -> VekBody& { return Circle(kOrigin, kZ, 10); },
       VekNoxVersionLevel_Sweep_Discontinuity_Correction - 1, false, false, false},
      {"one circle", [&]() -> VekBody& { return arcs(floor, 10); }, newest, false, false, true},
      {"one circle, before its level", [&]() -> VekBody& { return arcs(floor, 10); },
       VekNoxVersionLevel_Sweep_CircleGuideCenter_Degen - 1, false, false, false},
      {"two circles", [&]() -> VekBody& { return arcs(floor, 10.5); }, newest, false, false, false},
      {"two planes", [&]() -> VekBody& { return arcs(other_floor, 10); }, newest, false, false, false},
      {"three edges",
       [&]() -> VekBody& {
         return Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}});
       },
       newest, false, false, false},
      {"corners in error",
       [&]() -> VekBody& {
         return Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}});
       },
       newest, false, true, true},
      {"cusps only", [&]() -> VekBody& { return Circle(kOrigin, kZ, 10); }, newest, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(c.level));
    VekBody& guide = c.guide();
    const VekFrFArc start = VekFrFArc::Of(*guide.GetSingleWire()->GetEdge(1));
    SweepPtr sweep = Sweep(Circle(start.GetStartPoint(), start.EvalTangent(start.GetStart()), 1), guide);
    sweep->SetWarningMode(VekNoxWarning::kOn);
    c.cusp_only ? sweep->SetCuspTreatment(1) : sweep->SetDiscontinuityTreatment(1);
    if (c.twisted_corners) sweep->SetBehaviourMode(kVekSweepC0VerticesInErrorAreTwisted);
    EXPECT_THAT(Run(sweep), IsValidShell());
    korvex::sweep::RunData* run = Of(sweep).PeekRunData();
    ASSERT_NE(run, nullptr);
    const korvex::sweep::Treatment& asked = c.cusp_only ? run->options.cusp : run->options.discontinuity;
    EXPECT_EQ(asked.requested, 1);
    EXPECT_EQ(asked.in_force, c.set_aside ? 0 : 1);
    if (c.set_aside) {
      EXPECT_EQ(run->options.cusp.in_force, 0);
    }
    EXPECT_EQ(run->topology.HasIgnoredSpecification(), c.set_aside);
    const auto& warnings = sweep->GetWarnings();
    EXPECT_EQ(std::ranges::count_if(warnings,
                                    [](const VekRef<VekNoxDiagnosis>& warning) {
                                      return warning->GetKey() == "TopOpInSweepIgnoredSpec_WNG_7071";
                                    }),
              c.set_aside ? 1 : 0);
  }
}

/// The kernel's sweep runs along the caller's guide laid on the curves that the crossing extended, and the journal
/// still leads every border of the result back to the caller's guide and profile. Without extended curves the centre
/// is the caller's guide.
TEST_F(CornerServices, TheSweepRunsAlongTheGuideOnTheExtendedCurves) {
  VekBody& profile = Circle(kOrigin, kX, 5);
  VekBody& stair = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}});
  SweepPtr sweep = Sweep(profile, stair);
  const VekBody& tube = Run(sweep);
  EXPECT_THAT(tube, IsValidShell());
  EXPECT_THAT(Area(tube), IsAbout(10 * std::numbers::pi * 60));
  EXPECT_TRUE(AccountsForBorders(journal, tube, {&profile, &stair}));
  korvex::sweep::RunData* run = Of(sweep).PeekRunData();
  ASSERT_NE(run, nullptr);
  const VekBody* center = run->topology.GetCenter();
  ASSERT_NE(center, &stair);
  EXPECT_EQ(VekBodyGetName(center),
            "VekExtruderBySweep_BodyFromNewMasterGuide_C0Extrapolation_SpecialCase_InitialWithReplace");
  const VekFrFCompositeCurve& extended = run->geometry.Get().GetMasterGuide();
  const VekWire& wire = *center->GetSingleWire();
  ASSERT_EQ(wire.GetNbEdges(), extended.GetNbCurves());
  for (int k = 0; k < wire.GetNbEdges(); ++k)
    EXPECT_EQ(VekFrFArc::Of(*wire.GetEdge(k + 1)).curve.Get(), extended.GetArc(k).curve.Get());

  VekBody& straight = Polyline({{0, 0, 0}, {20, 0, 0}, {40, 0, 0}});
  SweepPtr plain = Sweep(Circle(kOrigin, kX, 5), straight);
  EXPECT_THAT(Run(plain), IsValidShell());
  ASSERT_NE(Of(plain).PeekRunData(), nullptr);
  EXPECT_EQ(Of(plain).PeekRunData()->topology.GetCenter(), &straight);
}

/// Once corners are found the geometric sweep fits at its own accuracy, from the level that cleans guide parameters so;
/// a guide without a corner, or an older level, keeps the caller's tolerance.
TEST_F(CornerServices, CornersDropTheApproximationTolerance) {
  const std::vector<VekMathPoint> stair = {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}};
  const std::vector<VekMathPoint> straight = {{0, 0, 0}, {20, 0, 0}, {40, 0, 0}};
  const struct {
    const char* name;
    const std::vector<VekMathPoint>& guide;
    short level;
    bool kept;
  } cases[] = {
      {"corners", stair, top_data.GetLevel(), false},
      {"no corner", straight, top_data.GetLevel(), true},
      {"older level", stair, VekNoxVersionLevel_Sweep_CleanGuidesParametersV8 - 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(c.level));
    SweepPtr sweep = Sweep(Circle(kOrigin, kX, 5), Polyline(c.guide));
    sweep->SetApproximationTolerance(0.05);
    EXPECT_THAT(Run(sweep), IsValidShell());
    korvex::sweep::RunData* run = Of(sweep).PeekRunData();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->geometry.Get().GetSettings().approximation_tolerance.has_value(), c.kept);
  }
}

/// A sweep whose profile is implicit makes it anew once the guide is carried past its corners, and sweeps that one.
TEST_F(CornerServices, AnImplicitProfileIsMadeAnewAfterTheCorners) {
  VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
  const VekListPtrVekGeometry guides({&guide});
  SweepPtr sweep(VekCreateFrFTopologicalCircleSweep(&factory, &top_data, &guides));
  sweep->SetRadiusLaw(Constant(2));
  EXPECT_THAT(Run(sweep), IsValidShell());
  korvex::sweep::RunData* run = Of(sweep).PeekRunData();
  ASSERT_NE(run, nullptr);
  ASSERT_EQ(run->topology.GetSweepDiscontinuities().count, 1);
  EXPECT_EQ(run->topology.GetMasterProfile(), run->implicit_bodies.GetImplicitProfileBody());
  const auto is_implicit_profile = [](const VekRef<VekBody>& body) {
    return body->GetName().starts_with("ImplicitProfile_tag=");
  };
  EXPECT_EQ(std::ranges::count_if(run->arena.GetBodies(), is_implicit_profile), 2);
}

TEST_F(CornerServices, StoringReplacesWhatWasStored) {
  VekBody& wire = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  VekVertex* corner = wire.GetSingleWire()->GetVertex(1);
  SweepDiscontinuities store;
  EXPECT_EQ(store.count, -1);
  EXPECT_FALSE(store.stored);
  const std::vector<VekVertex*> two{corner, corner};
  korvex::sweep::StoreDiscontinuityVertices(store, two, std::vector<double>{1, 2, 3, 4});
  korvex::sweep::StoreDiscontinuityVertices(store, std::vector<VekVertex*>{corner}, std::vector<double>{5, 6});
  EXPECT_TRUE(store.stored);
  EXPECT_EQ(store.count, 1);
  ASSERT_EQ(store.vertices.size(), 1u);
  EXPECT_EQ(store.vertices[0].Get(), corner);
  EXPECT_EQ(store.recoil_lengths, (std::vector<double>{5, 6}));
}

}  // namespace
