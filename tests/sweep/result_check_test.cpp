#include "sweep/report/result_checks.h"

#include <vek/modeling/builders/top_wire.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/occt_checks.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep_fixture.h"

namespace {

constexpr const char* kTwist = "TopOpInSweepTopologicalTwist_ERR_7027";

class ResultCheck : public SweepFixture {
 protected:
  /// Along x for 20, round a half circle of `radius` about (20, radius, 0), and back along x.
  VekBody& UTurn(double radius) {
    return Chain({Line(kOrigin, {20, 0, 0}), Arc(VekMathPlane({20, radius, 0}, kX, kY), radius, -kPi / 2, kPi / 2),
                  Line({20, 2 * radius, 0}, {0, 2 * radius, 0})});
  }
  /// A closed spline in the plane x = 0 that crosses itself at the origin.
  VekBody& FigureOfEight() {
    Points points;
    for (int k = 0; k < 12; ++k) {
      const double t = (k + 0.5) * kPi / 6;
      points.push_back({0, 4 * std::sin(t), 2 * std::sin(2 * t)});
    }
    return ClosedSpline(points);
  }
  static korvex::sweep::RunData& RunDataOf(const SweepPtr& sweep) {
    return static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep().GetRunData();
  }
};

/// A tube whose radius reaches the radius of the bend of its guide, or whose legs overlap, and a profile that crosses
/// itself, make shells that run through or touch themselves: they are refused at the default options.
TEST_F(ResultCheck, SelfCrossingTubesAreRefused) {
  const struct {
    const char* name;
    double bend;
    double tube;
  } tubes[] = {{"at the bend radius", 3, 3}, {"past it", 3, 3.1}, {"far past it", 3, 5}, {"hairpin", 1, 1.5}};
  for (const auto& c : tubes) {
    SCOPED_TRACE(c.name);
    VekBody& guide = UTurn(c.bend);
    VekBody& profile = Circle(kOrigin, kX, c.tube);
    EXPECT_TRUE(FailsCleanly([&] { Sweep(profile, guide)->Run(); }, kTwist));
  }
  VekBody& eight = FigureOfEight();
  VekBody& line = Line(kOrigin, {10, 0, 0});
  EXPECT_TRUE(FailsCleanly([&] { Sweep(eight, line)->Run(); }, kTwist));
}

/// Just inside the bend radius the tube is sound, and Open CASCADE's checkers agree.
TEST_F(ResultCheck, ATubeInsideTheBendRadiusIsKept) {
  const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2.9), UTurn(3));
  const VekBody& tube = Run(sweep);
  EXPECT_THAT(tube, IsValidShell());
  const OcctVerdict verdict = CheckWithOcct(tube);
  EXPECT_TRUE(verdict.valid && !verdict.self_crossing) << verdict.faults;
}

/// Whatever the kind of sweep, a shell that lies along itself or runs through itself is refused with the sweep's key,
/// located on a copy of it, and one that is sound is let through.
TEST_F(ResultCheck, EveryKindRefusesAShellThatMeetsItself) {
  VekBody& arch = ArcThrough(kOrigin, {0, 5, 5}, {0, 10, 0});
  VekBody& rail = Line(kOrigin, {20, 0, 0});
  VekBody& other_rail = Line({0, 10, 0}, {20, 10, 0});
  VekBody& near = Circle(kOrigin, kX, 2);
  VekBody& far = Circle({20, 0, 0}, kX, 3);
  const VekListPtrVekGeometry rails{&rail, &other_rail}, arches{&arch};
  const VekListPtrVekGeometry loft_profiles{&near, &far}, no_guides{};
  const struct {
    const char* name;
    SweepPtr sweep;
  } kinds[] = {
      {"one guide", Sweep(Circle(kOrigin, kX, 1), GuideB())},
      {"birail", SweepPtr(VekCreateFrFTopologicalSweep(&factory, &top_data, &rails, &arches))},
      {"loft", SweepPtr(VekCreateFrFTopologicalSweep(&factory, &top_data, &no_guides, &loft_profiles, kVekSweepLoft))},
  };
  // An outline that runs back along its first side between x = 1 and x = 2, drawn out along z.
  VekBody& folded = Extrude(
      Polygon({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {2, 2, 0}, {2, 0, 0}, {1, 0, 0}, {1, -2, 0}, {0, -2, 0}}), {0, 0, 3});
  VekBody& box = SkinOf(Box(kOrigin, {4, 4, 3}));
  // A bow tie drawn out along z: its two long faces pass through each other, right through the middle of each.
  VekBody& bow_tie = Extrude(Polygon({{0, 0, 0}, {4, 4, 0}, {4, 0, 0}, {0, 4, 0}}), {0, 0, 3});
  for (const auto& [name, sweep] : kinds) {
    SCOPED_TRACE(name);
    ASSERT_THAT(Run(sweep), IsValidShell());
    korvex::sweep::RunData& run = RunDataOf(sweep);
    for (VekBody* wrong : {&folded, &bow_tie}) {
      const VekRef<VekError> refused = VekCatch([&] { korvex::sweep::CheckResult(run, *wrong); });
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->GetKey(), kTwist);
      ASSERT_FALSE(refused->GetDiagnoses().empty());
      EXPECT_FALSE(refused->GetDiagnoses().front()->GetLocation().empty());
    }
    EXPECT_FALSE(VekCatch([&] { korvex::sweep::CheckResult(run, box); }));
  }
  EXPECT_TRUE(CheckWithOcct(bow_tie).self_crossing);
  EXPECT_FALSE(CheckWithOcct(box).self_crossing);
}

/// The checker measures the result on the geometric sweep. Where that sweep cannot be made, here because a guide of the
/// loft misses its sections, the check fails with the checker's error, located on the result, instead of passing a
/// sound box that it could not measure.
TEST_F(ResultCheck, AResultThatTheCheckerCannotMeasureIsRefused) {
  VekBody& near = Line({0, 0, 0}, {0, 20, 0});
  VekBody& far = Line({30, 0, 0}, {30, 20, 0});
  VekBody& missing = Line({0, 40, 5}, {30, 40, 5});
  const VekListPtrVekGeometry profiles{&near, &far}, guides{&missing};
  const SweepPtr loft(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles));
  VekBody& box = SkinOf(Box(kOrigin, {4, 4, 3}));
  const VekRef<VekError> refused = VekCatch([&] { korvex::sweep::CheckResult(RunDataOf(loft), box); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->GetKey(), std::string("TopOpInLoftNoIntersection_ERR_7052"));
  ASSERT_FALSE(refused->GetDiagnoses().empty());
  EXPECT_FALSE(refused->GetDiagnoses().back()->GetLocation().empty());
}

/// In warning mode the same checker failure is told of: the warning carries the checker's error, located on the
/// result that could not be measured, instead of passing as a check without findings.
TEST_F(ResultCheck, AResultThatTheCheckerCannotMeasureIsWarnedOf) {
  VekBody& near = Line({0, 0, 0}, {0, 20, 0});
  VekBody& far = Line({30, 0, 0}, {30, 20, 0});
  VekBody& missing = Line({0, 40, 5}, {30, 40, 5});
  const VekListPtrVekGeometry profiles{&near, &far}, guides{&missing};
  const SweepPtr loft(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles));
  loft->SetWarningMode(VekNoxWarning::kOn);
  VekBody& box = SkinOf(Box(kOrigin, {4, 4, 3}));
  ASSERT_FALSE(VekCatch([&] { korvex::sweep::WarnOfCheckerFindings(RunDataOf(loft), box); }));
  const auto& warnings = loft->GetWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings.front()->GetKey(), "TopOpInLoftNoIntersection_ERR_7052");
  EXPECT_FALSE(warnings.front()->GetLocation().empty());
}

/// A loft between two lines, along two guides that leave the first line flat, with the surface tangent to that plane
/// there: whatever comes back holds both guides, and a shell that misses one is refused.
TEST_F(ResultCheck, AGuidedLoftWithAnEndTangencyHoldsItsGuidesOrIsRefused) {
  VekBody& low = Line({0, 0, 0}, {0, 20, 0});
  VekBody& high = Line({30, 0, 15}, {30, 20, 15});
  VekBody& near = Bezier({{0, 0, 0}, {10, 0, 0}, {20, 0, 15}, {30, 0, 15}});
  VekBody& far = Bezier({{0, 20, 0}, {12, 20, 0}, {18, 20, 15}, {30, 20, 15}});
  const VekListPtrVekGeometry profiles{&low, &high}, guides{&near, &far};
  const SweepPtr loft(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles));
  loft->SetRelimitationMode(kVekSweepRelimitOnBothProfiles);
  loft->SetProfileContinuityCondition(1, factory.CreatePlane(VekMathPlane(kOrigin, kZ)), kVekSweepTangentContinuity);
  VekBody* result = nullptr;
  if (const VekRef<VekError> refused = VekCatch([&] { result = &Run(loft); })) {
    // The refused shell comes with the error: it does miss a guide.
    ASSERT_TRUE(IsSweepError(*refused));
    ASSERT_FALSE(refused->GetDiagnoses().empty());
    const VekNoxDiagnosis::Bodies& context = refused->GetDiagnoses().front()->GetContext();
    const auto shell = std::ranges::find_if(context, [](const VekRef<VekBody>& body) {
      return body->GetName().find("RefusedResult") != std::string::npos;
    });
    ASSERT_NE(shell, context.end());
    EXPECT_GT(std::max(MaxDistance(near, **shell, 32), MaxDistance(far, **shell, 32)), 1e-3);
    return;
  }
  EXPECT_THAT(*result, IsValidShell());
  for (const VekBody* guide : {&near, &far}) EXPECT_LT(MaxDistance(*guide, *result, 32), 1e-3);
}

/// A circle swept along the outer loop of a face of the screw: face 5 made a shell with a gap that only Open CASCADE's
/// checker saw, then a face whose border crossed itself. At its closing corner the rails of the two tubes cross each
/// other where the tubes touch, and pierce the other tube a little apart: one vertex there, and both tubes come out as
/// valid shells with the same edges.
TEST_F(ResultCheck, TubesAlongTheLoopsOfTheScrewAreValid) {
  VekBody& screw = Model("screw.step");
  const std::vector<VekCell*> faces = screw.GetCells(2);
  for (const int number : {4, 5}) {
    SCOPED_TRACE(number);
    const VekFace& face = *faces[number - 1]->As<VekFace>();
    std::vector<VekCurveSpan> spans;
    for (const auto [edge, sign] : face.GetOrientedEdges()) {
      if (face.GetLoopOf(*edge) == face.GetOuterLoop()) spans.push_back(edge->GetRefSpan(sign));
    }
    ASSERT_EQ(spans.size(), 3u);
    VekBody& loop = *VekCreateWire(factory, top_data, spans);
    const VekEdge& first = *loop.GetCells(1).front()->As<VekEdge>();
    const SweepPtr sweep = Sweep(Circle(first.GetStartPoint(), first.GetStartTangent(), 0.2), loop);
    VekBody* tube = nullptr;
    if (const VekRef<VekError> refused = VekCatch([&] { tube = &Run(sweep); })) {
      ADD_FAILURE() << refused->GetKey() << ": " << refused->GetMessage();
      continue;
    }
    EXPECT_THAT(*tube, IsValidShell());
    // Three tubes, each cut into two faces along the circle: their rails and the crossings at the three corners.
    EXPECT_EQ(tube->GetCells(1).size(), 12u);
    const OcctVerdict verdict = CheckWithOcct(*tube);
    EXPECT_TRUE(verdict.valid && !verdict.self_crossing) << verdict.faults;
  }
}

/// A closed guide of three arcs, each in a plane of its own, the first and last meeting at a right angle. At that
/// closing corner the circle's split points lie where the two tubes touch, and the rails of one tube cross the other's:
/// each rail pierces the other tube a few tenths of the resolution from where the other rail does. The two ends are one
/// vertex, and each tube is two faces with one piece of each corner's crossing apiece.
TEST_F(ResultCheck, RailsThatCrossWhereTheTubesTouchShareOneVertex) {
  for (const VekMathVector shift : {VekMathVector{0, 0, 0}, VekMathVector{-17.9, -10.8, 5.4}}) {
    for (const double radius : {0.15, 0.2, 0.25, 0.3}) {
      SCOPED_TRACE(testing::Message() << shift[0] << " " << radius);
      const VekMathPoint a = kOrigin + shift, b = VekMathPoint{0, 8.7, 2.3} + shift,
                         c = VekMathPoint{9.9, 8.7, 0} + shift;
      VekBody& guide = Chain({ArcThrough(a, VekMathPoint{0, 4.3, 1.4} + shift, b),
                              ArcThrough(b, VekMathPoint{4.9, 8.7, 1.5} + shift, c),
                              ArcThrough(c, VekMathPoint{6.6, 2.5, 0} + shift, a)});
      const VekEdge& first = *guide.GetCells(1).front()->As<VekEdge>();
      const SweepPtr sweep = Sweep(Circle(first.GetStartPoint(), first.GetStartTangent(), radius), guide);
      VekBody* tube = nullptr;
      if (const VekRef<VekError> refused = VekCatch([&] { tube = &Run(sweep); })) {
        ADD_FAILURE() << refused->GetKey() << ": " << refused->GetMessage();
        continue;
      }
      EXPECT_THAT(*tube, IsValidShell());
      const OcctVerdict verdict = CheckWithOcct(*tube);
      EXPECT_TRUE(verdict.valid && !verdict.self_crossing) << verdict.faults;
      EXPECT_EQ(tube->GetCells(1).size(), 12u);
    }
  }
}

}  // namespace
