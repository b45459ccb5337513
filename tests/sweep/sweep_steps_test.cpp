#include <korvex/sweep/sweep_report.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/levels.h>
#include <vek/topology/replay/replay.h>

#include <cstdlib>
#include <filesystem>

#include "computed_sections_fixture.h"
#include "kit/errors.h"
#include "kit/scratch_folder.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"

namespace {

class SweepSteps : public ComputedSectionsFixture {
 protected:
  /// The names of the bodies in the factory that begin so.
  static VekFrFTopologicalSweepCx2& Cx2(const SweepPtr& sweep) {
    return static_cast<VekFrFTopologicalSweepCx2&>(*sweep);
  }
  static korvex::sweep::RunData& RunDataOf(const SweepPtr& sweep) { return Cx2(sweep).GetSweep().GetRunData(); }

  std::vector<std::string> BodiesNamed(std::string_view start) const {
    std::vector<std::string> names;
    for (const VekGeometry* object : factory.GetObjects(VekGeometricType::kBody)) {
      if (object->GetName().find(start) != std::string::npos) names.push_back(object->GetName());
    }
    return names;
  }
};

// A recording of every outermost call starts with the construction, so that a sweep that is only built and then
// queried can be replayed.
TEST_F(SweepSteps, ALevel1RecordingHoldsTheSweepFromItsConstructionOn) {
  const VekNoxReplayRecord record("FrFTopologicalSweepLevel1Call");
  const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), GuideB());
  EXPECT_TRUE(record.HasRecording());
}

// Every method that an error leaves on its way out saves what it had.
TEST_F(SweepSteps, AnErrorIsSavedByEachMethodThatItLeaves) {
  const ScratchFolder folder;
  setenv("VekDebugSave", "SweepAndLoft", 1);
  setenv("VekDebugSaveDir", (folder / "").c_str(), 1);
  SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), Line(kOrigin, {20, 0, 0}));
  const VekMathDirection along(kX);
  sweep->SetMovingFrameParms(kVekSweepFrameOrtho, &along, nullptr);
  EXPECT_THROW(sweep->Run(), VekException);
  unsetenv("VekDebugSave");
  unsetenv("VekDebugSaveDir");

  int error_exits = 0;
  for (const auto& file : std::filesystem::directory_iterator((folder / ""))) {
    error_exits += file.path().filename().string().starts_with("SweepAndLoftWorkingBodies_ErrorExit");
  }
  EXPECT_GE(error_exits, 3);
}

// The clone of a wire is journalled edge by edge; a face is no wire to clone.
TEST_F(SweepSteps, OnlyWiresAreReportedAsClones) {
  VekFrFTopologicalSweepReport report(&top_data);
  VekBody& wire = Rectangle(kOrigin, 4, 2);
  report.ReportCloneBody(&wire, &Rectangle(kOrigin, 4, 2));
  EXPECT_THAT([&] { report.ReportCloneBody(&Face(wire), &Rectangle(kOrigin, 4, 2)); }, ThrowsId(0x20001));
}

// Without extrapolation the kernel's sweep meets the corner of the guide as it is, and mitres it itself.
TEST_F(SweepSteps, WithoutExtrapolationTheCornerIsStillMitred) {
  SweepPtr sweep = Sweep(CenteredRectangle(kOrigin, kY, kZ), Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}}));
  sweep->SetDebugMode(VekFrFTopologicalSweepDebug_RunWithoutExtrapolationMode);
  VekBody& shell = Run(sweep);
  EXPECT_THAT(shell, IsValidShell());
  EXPECT_THAT(Area(shell), IsAbout(8 * 40));
}

// The guides of a blend without spine are laid down on their supports and go through a pseudo clean too; those of a
// blend with a spine are laid down by the clean alone.
TEST_F(SweepSteps, TheLaidGuidesOfABlendWithoutSpineArePseudoCleaned) {
  VekBody& support = Face(Polygon({{0, 0, 0}, {20, 0, 0}, {30, 10, 0}, {10, 10, 0}}));
  for (const bool no_spine : {true, false}) {
    SCOPED_TRACE(no_spine);
    SweepPtr sweep = Make(VekCreateFrFTopologicalBlendSweep, {&Rail(0, 0), &Rail(-12, 5)});
    if (no_spine) Adapter(sweep).SetNoSpineBlend(1);
    sweep->SetGuideContinuityCondition(1, &support, 1);
    sweep->SetLayDownRequest();
    sweep->SetDebugMode(VekFrFTopologicalSweepDebug_KeepIntermediateGeometry);
    EXPECT_THAT(Run(sweep), IsValidShell());
    sweep.reset();
    EXPECT_EQ(BodiesNamed("LaidByCleanGuide_1").size(), 1u);
    EXPECT_EQ(BodiesNamed("LaidGuide_1").size(), no_spine ? 1u : 0u);
    for (const char* name : {"LaidByCleanGuide_1", "LaidGuide_1"}) {
      for (VekGeometry* object : factory.GetObjects(VekGeometricType::kBody)) {
        if (object->GetName().find(name) != std::string::npos) factory.Remove(object);
      }
    }
  }
}

// A guide in two pieces is a spine only for the non-manifold prototype; turning the prototype off again keeps the
// guides allowed to fall apart, but not the spine.
TEST_F(SweepSteps, OnlyTheNonManifoldPrototypeSweepsAlongASpineInPieces) {
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    SweepPtr sweep = Sweep(Circle(kOrigin, kX, 1), Group({Line(kOrigin, {10, 0, 0}), Line({12, 0, 0}, {20, 0, 0})}));
    if (mode >= 1) Adapter(sweep).SetNonManifoldUnspecProto(1);
    if (mode == 2) Adapter(sweep).SetNonManifoldUnspecProto(0);
    if (mode != 1) {
      EXPECT_THAT([&] { sweep->Run(); }, ThrowsKey("TopOpInSweepNonConnexElement_ERR_7002"));
      continue;
    }
    EXPECT_THAT(Area(Run(sweep)), IsAbout(2 * kPi * 18));
  }
}

// Once a continuity condition names guides by their numbers, guides may be added but not replaced nor taken away.
TEST_F(SweepSteps, GuidesNamedByAConditionStayWhereTheyAre) {
  VekBody& support = Face(Rectangle({-5, -5, 0}, 30, 10));
  VekBody& first = Rail(0, 0);
  const VekListPtrVekGeometry none;
  const VekListPtrVekGeometry other({&Rail(3, 0)});
  for (const VekListPtrVekGeometry* guides : {&none, &other}) {
    SweepPtr sweep = Make(VekCreateFrFTopologicalBlendSweep, {&first, &Rail(-12, 5)});
    sweep->SetGuideContinuityCondition(1, &support, 1);
    EXPECT_THAT([&] { sweep->SetLimitGuides(guides); }, ThrowsId(7504));
  }
  SweepPtr sweep = Make(VekCreateFrFTopologicalBlendSweep, {&first, &Rail(-12, 5)});
  sweep->SetGuideContinuityCondition(1, &support, 1);
  sweep->SetMiddleGuides(&other);
}

// The moving frame at a corner is that of the arc before it.
TEST_F(SweepSteps, AtACornerTheMovingFrameIsThatOfTheArcBefore) {
  SweepPtr sweep = Sweep(Circle(kOrigin, kX, 1), Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}}));
  sweep->SetBehaviourMode(kVekSweepFrameTypeMovingFrame);
  VekMathAxis* axis = nullptr;
  sweep->GetFrame(0.5, axis);
  ASSERT_NE(axis, nullptr);
  EXPECT_THAT(axis->GetOrigin(), IsAt({20, 0, 0}));
  EXPECT_THAT(VekMathPoint(axis->GetThirdDirection()), IsAt({1, 0, 0}));
  sweep->GetFrame(0.75, axis);
  EXPECT_THAT(VekMathPoint(axis->GetThirdDirection()), IsAt({0, 1, 0}));
  delete axis;
}

// Two edges of a guide on one circle: the clone of the master guide has a copy of the circle for the second, which
// spans that edge alone.
TEST_F(SweepSteps, TheCopiesInACloneOfTheMasterGuideSpanTheirArcs) {
  VekBody& guide = Circle(kOrigin, kZ, 10);
  const short newest = top_data.GetLevel();
  for (const short level : {short(VekNoxVersionLevel_Sweep_Security_R23SP2 - 10), newest}) {
    SCOPED_TRACE(level);
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
    SweepPtr sweep = Sweep(Circle({10, 0, 0}, kY, 1), guide);
    sweep->SetDebugMode(VekFrFTopologicalSweepDebug_KeepIntermediateGeometry);
    Run(sweep);
    sweep.reset();
    int copies = 0, spanning = 0;
    const VekCurve* given = CreateKVXCompositeCurve(&top_data, &guide, true)->GetArc(0).curve.Get();
    for (VekGeometry* object : factory.GetObjects(VekGeometricType::kBody)) {
      if (object->GetName().find("ClonedMasterGuide") == std::string::npos) continue;
      const VekFrFCompositeCurveRef clone = CreateKVXCompositeCurve(&top_data, object->As<VekBody>(), true);
      for (const VekFrFArc& arc : clone->GetArcs()) {
        if (arc.curve.Get() == given) continue;
        ++copies;
        spanning += arc.curve->GetLimits() == arc.limits;
      }
      factory.Remove(object);
    }
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(spanning, level == newest ? 1 : 0);
  }
}

// The laws are counted by their type; a law that is none counts for no type, and the list is only added to.
TEST_F(SweepSteps, LawsAreCountedByTheirType) {
  SweepPtr sweep = Sweep(Circle(kOrigin, kX, 1), Line(kOrigin, {20, 0, 0}));
  VekLaw* first = Linear(0, 1);
  VekLaw* second = Constant(2);
  VekLaw* angles[] = {first, nullptr, second};
  sweep->SetAngularLaws(angles, 3);
  VekLaw* lengths[] = {Constant(3)};
  sweep->SetLengthLaws(lengths, 1);
  VekFrFTopologicalSweepCx2& cx2 = Cx2(sweep);

  VekRawCollPV found;
  EXPECT_EQ(cx2.GetNbLaws(1, &found), 2);
  ASSERT_EQ(found.Size(), 2);
  EXPECT_EQ(found[1], first);
  EXPECT_EQ(found[2], second);
  EXPECT_EQ(cx2.GetNbLaws(3, nullptr), 1);
  EXPECT_EQ(cx2.GetNbLaws(3, &found), 1);
  EXPECT_EQ(found.Size(), 3);
  for (const int absent : {0, 2, 5, 6}) EXPECT_EQ(cx2.GetNbLaws(absent, &found), 0);
  EXPECT_EQ(found.Size(), 3);
}

// Asking for the vertices that no coupling took builds the geometric sweep, even when no list is wanted.
TEST_F(SweepSteps, AskingForTheNonCoupledVerticesBuildsTheGeometricSweep) {
  const VekListPtrVekGeometry profiles(
      {&Rectangle({-2, -2, 0}, 4, 4), &Polygon({{-3, -2, 10}, {3, -2, 10}, {0, 3, 10}})});
  const VekListPtrVekGeometry guides;
  SweepPtr loft(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles));
  EXPECT_FALSE(RunDataOf(loft).geometry.Exists());
  loft->GetNonCoupledSectionVertices(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(RunDataOf(loft).geometry.Exists());

  VekListPtrVekVertex vertices;
  VekRawCollint numbers[4];
  loft->GetNonCoupledSectionVertices(&vertices, &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
  for (const VekRawCollint& list : numbers) EXPECT_EQ(list.Size(), vertices.Size());
  EXPECT_THAT(Run(loft), IsValidShell());
}

// The spine is kept tangent-continuous for an extrapolation only by a smoothed sweep along a spine that the
// profiles relimit, at a level that extrapolates so but does not smooth the newer way. The newer smoothing came
// first, so no level asks for it.
TEST_F(SweepSteps, NoLevelKeepsTheSpineG1ForExtrapolation) {
  static_assert(VekNoxVersionLevel_Sweep_SmoothV2 < VekNoxVersionLevel_Extrapol_ShellG1_G1Spine);
  const short newest = top_data.GetLevel();
  for (const short level : {short(VekNoxVersionLevel_Extrapol_ShellG1_G1Spine - 1),
                            short(VekNoxVersionLevel_Extrapol_ShellG1_G1Spine), newest}) {
    for (const int smooth : {0, 1, 2}) {
      for (const bool relimited : {false, true}) {
        SCOPED_TRACE(testing::Message() << level << ' ' << smooth << ' ' << relimited);
        top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
        SweepPtr sweep = Sweep(Circle(kOrigin, kX, 1), Line(kOrigin, {20, 0, 0}));
        sweep->SetSmoothOption(smooth);
        if (relimited) sweep->SetBehaviourMode(kVekSweepAssumeRelimitedSpine);
        EXPECT_EQ(RunDataOf(sweep).spine.SmoothAndG1SpineLevelForExtrapol(), 0);
      }
    }
  }
  top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(newest));
}

}  // namespace
