#include <korvex/services/debug_switches.h>
#include <vek/base/scope_exit.h>
#include <vek/freeform/extrusion/sweep2.h>
#include <vek/freeform/frames/moving_frame.h>
#include <vek/topology/journal/check_journal.h>

#include <cmath>
#include <functional>

#include "computed_sections_fixture.h"
#include "kit/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/replay/record.h"

namespace {

using korvex::sweep::RunData;

class RunState : public ComputedSectionsFixture {
 protected:
  static korvex::sweep::Sweep& Of(const SweepPtr& sweep) {
    return static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep();
  }
  SweepPtr Loft(VekBody& first, VekBody& second) {
    const VekListPtrVekGeometry profiles{&first, &second};
    const VekListPtrVekGeometry guides;
    return SweepPtr(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles));
  }
  SweepPtr Tube() { return Sweep(Circle(kOrigin, kX, 2), GuideB()); }
};

// What the caller hands over is held for the run, each object once, and comes back as it was given.
TEST_F(RunState, TheCallersInputIsLockedForTheRunAndLeftAsItWas) {
  VekBody& guide = GuideB();
  VekBody& profile = Circle(kOrigin, kX, 2);
  VekEdgeCurve& curve = *guide.GetEdges().front()->GetCurve();
  const VekCrvLimits limits = curve.GetLimits();
  const VekMathPoint end = curve.GetEndPoint();
  const int references = curve.GetRefCount();
  {
    const SweepPtr sweep = Sweep(profile, guide);
    sweep->SetSpine(&guide);  // The guide is given a second time.
    EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
    const korvex::sweep::InputLock& lock = Of(sweep).GetRunData().preprocessing.GetInputLock();
    EXPECT_EQ(lock.GetLockedCount(), 2u);
    const VekGeometry* held[] = {&guide, &curve, &curve.GetRefCurve()};
    for (const VekGeometry* object : held) EXPECT_TRUE(lock.IsLocked(object));
    EXPECT_THAT([&] { lock.RequireUnlocked(curve); }, ThrowsId(7504));
    EXPECT_EQ(curve.GetLimits(), limits);
    EXPECT_LT(curve.GetEndPoint().DistanceTo(end), 1e-12);
  }
  EXPECT_EQ(curve.GetRefCount(), references);
  EXPECT_EQ(guide.GetEdges().size(), 1u);
  EXPECT_EQ(factory.GetObjectFromTag(curve.GetPersistentTag()), &curve);
}

// An old journal is checked once the run lets go of its data, unless the caller holds something of the run's.
TEST_F(RunState, AnOldJournalReleasesTheRunDataUnlessTheCallerHoldsPartOfThem) {
  const std::pair<const char*, std::function<void(VekFrFTopologicalSweep&)>> cases[] = {
      {"old journal", [](VekFrFTopologicalSweep&) {}},
      {"inner sweep handed out", [](VekFrFTopologicalSweep& sweep) { sweep.GetSweep2Operator(); }},
      {"checker handed out", [](VekFrFTopologicalSweep& sweep) { sweep.GetSweepChecker(); }},
      {"inner option set",
       [](VekFrFTopologicalSweep& sweep) { GetTopologicalSweepR12Adapter(&sweep)->SetVirtualBoolean(); }},
  };
  // The newest levels ignore an old journal.
  top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_IgnoreOldJournal - 1));
  for (const auto& [name, prepare] : cases) {
    SCOPED_TRACE(name);
    const SweepPtr sweep = Tube();
    sweep->SetOldJournal(1);
    prepare(*sweep);
    const VekBody& result = Run(sweep);
    EXPECT_THAT(Area(result), IsAbout(1088.206));
    const bool releases = std::string_view(name) == "old journal";
    EXPECT_EQ(Of(sweep).PeekRunData() == nullptr, releases);
    EXPECT_EQ(Of(sweep).report_run_count, 1);
    // A query after the run builds what it needs again.
    VekMathAxis* frame = nullptr;
    sweep->GetFrame(1, frame);
    ASSERT_NE(frame, nullptr);
    EXPECT_LT(frame->GetOrigin().DistanceTo({80, 30, 0}), 1e-3);
    delete frame;
  }
}

// The old journal is checked against the cleaned guides that a lay-down declares, which the run still holds then.
TEST_F(RunState, AnOldJournalIsCheckedAgainstTheCleanedGuidesOfALayDown) {
  top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_IgnoreOldJournal - 1));
  VekTopCheckJournal::SetCheckOn(true);
  const VekScopeExit check_off([] { VekTopCheckJournal::SetCheckOn(false); });
  VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20 + 20 * std::cos(0.3_deg), 20 * std::sin(0.3_deg), 0}});
  const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), guide);
  sweep->SetOldJournal(1);
  sweep->SetCleanGuidesOption(1);
  sweep->SetLayDownRequest(nullptr);
  const VekBody& result = Run(sweep);
  EXPECT_THAT(result, IsValidShell(1e-3));
  EXPECT_EQ(Of(sweep).PeekRunData(), nullptr);
  EXPECT_THAT(Area(result), testing::DoubleNear(4 * kPi * 40, 0.1));
}

TEST_F(RunState, WithTheNewJournalOrWithoutAJournalTheRunDataStay) {
  const SweepPtr sweep = Tube();
  Run(sweep);
  EXPECT_NE(Of(sweep).PeekRunData(), nullptr);
  Run(sweep);
  EXPECT_EQ(Of(sweep).report_run_count, 2);

  sweep->SetOldJournal(1);
  VekTopData without_journal = top_data.WithoutJournal();
  without_journal.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_IgnoreOldJournal - 1));
  sweep->SetTopData(without_journal);
  EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
  EXPECT_NE(Of(sweep).PeekRunData(), nullptr);
  EXPECT_EQ(Of(sweep).report_run_count, 3);
}

// A loft looks for wraps by itself, and only warns of them, until the caller says otherwise.
TEST_F(RunState, ALoftDetectsWrapsUnaskedUntilTheCallerSwitchesThatOff) {
  const SweepPtr loft = Loft(Circle(kOrigin, kZ, 5), Circle({0, 0, 10}, kZ, 3));
  const auto detection = [&] {
    EXPECT_THAT(Run(loft), IsValidShell());
    return Of(loft).GetRunData().geometry.GetWrapDetection();
  };
  EXPECT_EQ(detection(), VekWrapDetection::kImplicit);
  EXPECT_FALSE(korvex::sweep::MakeRecord(Of(loft)).options.twist.wrap_detection);
  loft->SetWrapDetection(0);
  EXPECT_EQ(detection(), VekWrapDetection::kOff);
  EXPECT_EQ(detection(), VekWrapDetection::kOff);
  loft->SetWrapDetection(1);
  EXPECT_EQ(detection(), VekWrapDetection::kAsked);
  EXPECT_TRUE(korvex::sweep::MakeRecord(Of(loft)).options.twist.wrap_detection);

  const SweepPtr tube = Tube();
  Run(tube);
  EXPECT_EQ(Of(tube).GetRunData().geometry.GetWrapDetection(), VekWrapDetection::kOff);
}

TEST_F(RunState, UpgradedDefaultsAskForWrapsAndKeepAGivenLayDownTolerance) {
  const SweepPtr sweep = Tube();
  const double tolerance = 0.01;
  sweep->SetLayDownRequest(&tolerance);
  sweep->SetUpgradedDefaultSettings(0);
  const korvex::sweep::Options& options = Of(sweep).options;
  EXPECT_EQ(options.upgraded_defaults_level, 1);
  EXPECT_TRUE(options.twist.detection && options.twist.wrap_detection && options.angles_in_degrees);
  EXPECT_TRUE(options.lay_down.requested);
  EXPECT_EQ(options.lay_down.tolerance, tolerance);
  EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
  EXPECT_EQ(Of(sweep).GetRunData().geometry.GetWrapDetection(), VekWrapDetection::kAsked);
}

struct JournalProbe {
  VekFrFTopologicalSweep* sweep;
  bool asked = false;
  bool got = false;
};

// Under the debug switch, asking for the journal while a run reports to its own is refused.
TEST_F(RunState, TheJournalIsNotHandedOutDuringARunUnderTheDebugSwitch) {
  auto& env = korvex::sweep::GetFrFTopologicalSweepEnvSettings();
  for (const bool controls : {false, true}) {
    SCOPED_TRACE(controls);
    const bool was = std::exchange(env.control_top_data_access, controls);
    const SweepPtr sweep = Tube();
    JournalProbe probe{sweep.get()};
    sweep->SetStepByStepReCall(
        [](void* data) {
          auto& probe = *static_cast<JournalProbe*>(data);
          probe.asked = true;
          probe.got = probe.sweep->GetJournal() != nullptr;
        },
        &probe);
    const VekBody& result = Run(sweep);
    env.control_top_data_access = was;
    EXPECT_TRUE(probe.asked);
    EXPECT_EQ(probe.got, !controls);
    EXPECT_EQ(sweep->GetJournal(), &journal);
    EXPECT_FALSE(journal.FindFirsts<VekEdge>(*result.GetFaces().front()).empty());
  }
}

// The moving frame is built on demand, before any run: along the guide, whichever kind and frame mode asks for it.
TEST_F(RunState, TheMovingFrameIsThereBeforeTheFirstRun) {
  VekListPtrVekGeometry centre = {&GuideB()};
  const struct {
    const char* name;
    std::function<SweepPtr()> make;
  } cases[] = {
      {"one guide", [&] { return Tube(); }},
      {"one guide, frame of the surface",
       [&] {
         SweepPtr sweep = Tube();
         sweep->SetBehaviourMode(kVekSweepMovingFrameOfSurface);
         return sweep;
       }},
      {"circle about a centre",
       [&] {
         SweepPtr sweep(VekCreateFrFTopologicalCircleSweep(&factory, &top_data, &centre));
         sweep->SetRadiusLaw(Constant(2));
         return sweep;
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    const SweepPtr sweep = make();
    const VekFrFMovingFrame* frame = sweep->GetMovingFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_THAT(frame->GetMapping().GetLength(), IsAbout(kLengthOfB));
  }
}

// The profiles are fixed when the sweep is made: a number that names none of them is refused, as are a ratio and a
// frame query outside the sweep, and the sweep is left as it was.
TEST_F(RunState, ArgumentsThatNameNothingAreRefused) {
  const SweepPtr sweep = Tube();
  for (const int number : {0, 2, 1000}) {
    SCOPED_TRACE(number);
    EXPECT_THAT([&] { sweep->SetProfileOrientation(number, -1); }, ThrowsId(7504));
    EXPECT_THAT([&] { sweep->SetProfileContinuityCondition(number, Plane(kOrigin, kX), kVekSweepTangentContinuity); },
                ThrowsId(7504));
  }
  EXPECT_FALSE(Of(sweep).inputs.profiles.front().orientation);
  EXPECT_FALSE(Of(sweep).inputs.profiles.front().continuity.support);
  for (const double ratio : {-0.5, 5.0}) {
    VekMathAxis* axis = nullptr;
    EXPECT_THAT([&] { sweep->GetFrame(ratio, axis); }, ThrowsId(7504)) << ratio;
    EXPECT_EQ(axis, nullptr);
  }
  VekMathAxis* end = nullptr;
  sweep->GetFrame(1, end);
  ASSERT_NE(end, nullptr);
  delete end;
  EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
}

}  // namespace

namespace {

// A lay-down once asked for leaves the clean journalling into the preparation journal, also after it is switched off,
// and the caller's journal still leads from each face to the caller's own edges.
TEST_F(RunState, ALayDownSwitchedOffLeavesTheCleanInThePreparationJournal) {
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20 + 20 * std::cos(0.3_deg), 20 * std::sin(0.3_deg), 0}});
    VekBody& profile = Circle(kOrigin, kX, 2);
    const SweepPtr sweep = Sweep(profile, guide);
    sweep->SetCleanGuidesOption(1);
    if (asked) {
      sweep->SetLayDownRequest(nullptr);
      sweep->SetDowngradeSetting(kVekSweepDowngradeLayDown);
    }
    const korvex::sweep::LayDownOptions& lay_down = Of(sweep).options.lay_down;
    EXPECT_FALSE(lay_down.requested);
    EXPECT_EQ(lay_down.in_preparation_report && lay_down.clean_journal_requested, asked);
    const VekBody& result = Run(sweep);
    EXPECT_THAT(Area(result), testing::DoubleNear(4 * kPi * 40, 0.1));
    VekNoxJournalList* preparation = Of(sweep).GetRunData().reporting.GetReport().GetPreparationReport();
    ASSERT_NE(preparation, nullptr);
    EXPECT_EQ(preparation->IsEmpty(), !asked);
    for (const VekFace* face : result.GetFaces()) {
      const std::vector<VekEdge*> origins = journal.FindFirsts<VekEdge>(*face);
      EXPECT_GE(
          std::ranges::count_if(origins, [&](VekEdge* edge) { return std::ranges::count(guide.GetEdges(), edge); }), 1);
      EXPECT_EQ(
          std::ranges::count_if(origins, [&](VekEdge* edge) { return std::ranges::count(profile.GetEdges(), edge); }),
          1);
    }
  }
}

}  // namespace

namespace {

// The guides of a loft are oriented against its first guide, unless that one is functional: from the report level
// that follows functional guides, they are then oriented against the spine. (The kernel's loft makes no section of
// functional guides alone, so only the preparation runs.)
TEST_F(RunState, TheGuidesOfALoftLedByAFunctionalGuideAreOrientedAlongTheSpine) {
  for (const int level : {6, 7}) {
    SCOPED_TRACE(level);
    const SweepPtr loft = Loft(Circle(kOrigin, kZ, 5), Circle({0, 0, 10}, kZ, 5));
    loft->SetSpine(&Line(kOrigin, {0, 0, 10}));
    const VekListPtrVekGeometry guides{&Line({5, 0, 10}, {5, 0, 0}), &Line({-5, 0, 0}, {-5, 0, 10})};
    loft->SetFunctionalGuides(&guides);
    loft->ForceReportLevel(level);
    RunData& run = Of(loft).GetRunData();
    run.geometry.GeometricalSweepObjectPreparation();
    const std::vector<int> expected = level < 7 ? std::vector{1, -1} : std::vector{-1, 1};
    EXPECT_EQ(run.homogenizing.GetGuideOrientations(), expected);
  }
}

}  // namespace

namespace {

// A clean that was only to lay a guide down and failed lays it down by itself, unless the debug switch forbids it.
TEST_F(RunState, AFailedLayDownByTheCleanIsDoneByItselfOrTold) {
  auto& switches = *CreateKorvexZAP();
  const VekScopeExit switch_off([] { DeleteCurrentKorvexZAP(); });
  switches[VekKorvexSwitch::kFailClean] = 1;
  for (const bool forbidden : {false, true}) {
    SCOPED_TRACE(forbidden);
    switches[VekKorvexSwitch::kNoLayDownAfterClean] = forbidden;
    VekBody& support = Face(Rectangle({-10, -10, 0}, 100, 50));
    const SweepPtr sweep = Tube();
    sweep->SetGuideContinuityCondition(1, &support, 1);
    sweep->SetLayDownRequest();
    if (forbidden) {
      EXPECT_THAT([&] { sweep->Run(); }, ThrowsKey("TopOpInLayDownNotOnSkin_ERR_6450"));
      continue;
    }
    EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
    RunData& run = Of(sweep).GetRunData();
    EXPECT_NE(run.cleaning.GetGuides().front(), run.preprocessing.GetGuides().front());
  }
}

}  // namespace

namespace {

// A section asked for at a ratio has the wires of the profile.
TEST_F(RunState, ASectionAtARatioKeepsTheWiresOfTheProfile) {
  VekBody& annulus = Group({Circle(kOrigin, kX, 2), Circle(kOrigin, kX, 1)});
  const SweepPtr sweep = Sweep(annulus, GuideB());
  EXPECT_THAT(Area(Run(sweep)), IsAbout(3 * 1088.206 / 2));
  const VekBody* section = Of(sweep).GetRunData().implicit_bodies.CreateProfileBodyAt(0.5);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->GetDomains().size(), 2u);
  EXPECT_THAT(Length(*section), IsAbout(2 * kPi * 3));
}

}  // namespace

namespace {

// A sweep checker that the caller was given outlives a change of the definition and another run.
TEST_F(RunState, AHandedOutCheckerOutlivesAChangeOfTheDefinition) {
  const SweepPtr sweep = Tube();
  VekFrFSweepChecker* checker = sweep->GetSweepChecker();
  Run(sweep);
  sweep->SetApproximationTolerance(0.01);
  EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
  // The run measured its result with a checker of its own, which is not the one handed out.
  VekFrFSweepChecker* fresh = sweep->GetSweepChecker();
  ASSERT_NE(fresh, checker);
  EXPECT_EQ(checker->FindInternalDeviations().size(), fresh->FindInternalDeviations().size());
  EXPECT_EQ(checker->GetTwistedAreas().size(), fresh->GetTwistedAreas().size());
}

// Warning mode is no setter of the definition, so a run after a query made under another mode prepares again, and
// warns as a sweep that was asked to from the start.
TEST_F(RunState, ARunWarnsAsAskedEvenAfterAQueryPreparedItsDataUnderAnotherMode) {
  VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20 + 20 * std::cos(0.3_deg), 20 * std::sin(0.3_deg), 0}});
  VekBody& profile = Circle(kOrigin, kX, 2);
  (*CreateKorvexZAP())[VekKorvexSwitch::kFailClean] = 1;
  const VekScopeExit switch_off([] { DeleteCurrentKorvexZAP(); });
  for (const bool queried_first : {false, true}) {
    SCOPED_TRACE(queried_first);
    const SweepPtr sweep = Sweep(profile, guide);
    sweep->SetCleanGuidesOption(1);
    if (queried_first) {
      VekMathAxis* axis = nullptr;
      sweep->GetFrame(0.5, axis);
      delete axis;
      EXPECT_TRUE(sweep->GetWarnings().empty());
    }
    sweep->SetWarningMode(VekNoxWarning::kOn);
    EXPECT_THAT(Run(sweep), IsValidShell(1e-3));
    ASSERT_EQ(sweep->GetWarnings().size(), 1u);
    EXPECT_EQ(sweep->GetWarnings().front()->GetKey(), "TopOpInSweepImpossibleCleanWarning_ERR_7038");
  }
}

}  // namespace
