#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/occt/model_file.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/replay/replay.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "support/scratch_folder.h"
#include "sweep_fixture.h"

VEK_LOADER(FrFTopologicalSweep);

namespace {

using testing::HasSubstr;

class SweepReplay : public SweepFixture {
 protected:
  static std::string Record(VekNoxOperator& op) {
    const VekNoxReplayRecord record(op);
    VekCatch([&] { op.Run(); });
    return record.GetBytes();
  }

  static SweepPtr Load(const std::string& recording, std::optional<double> scale = {}) {
    return SweepPtr(static_cast<VekFrFTopologicalSweep*>(VekLoadRecording(recording, scale).release()));
  }

  static std::string Dump(VekNoxOperator& op) {
    std::string text;
    VekNoxOutput output(text);
    op.Dump(output);
    return text;
  }

  /// The recorded fields alone, without the tags, which a law that was converted does not keep.
  static std::string OptionFields(VekNoxOperator& op) {
    const std::string dump = Dump(op);
    return std::regex_replace(dump.substr(0, dump.find("moving frame :")), std::regex("LawTag = [0-9]+"), "Law");
  }

  /// Options of every block of the record that a straight sweep can run with.
  SweepPtr SweepWithManyOptions() {
    SweepPtr sweep = Sweep(CenteredRectangle({0, 0, 50}, 2 * kX, kY), Line(kOrigin, {20, 0, 0}));
    const VekMathAxis axis({0, 0, 50}, kX, kY, kZ);
    const double deformation = 0.02;
    sweep->SetUpgradedDefaultSettings();
    sweep->SetProfilePosition(&axis);
    sweep->SetReferenceElement(factory.CreatePlane(VekMathOIJ));
    sweep->SetAngularLaw(Linear(0, 45));
    sweep->SetCleanGuidesOption(1, &deformation);
    sweep->SetApproximationTolerance(0.002);
    sweep->SetBehaviourMode(kVekSweepCheckOperandsBasic);
    sweep->ForceReportLevel(12);
    sweep->SetClosureMode();
    sweep->SetWarningMode(VekNoxWarning::kOn);
    Adapter(sweep).SetScalingLaw(Linear(1, 1.5));
    Adapter(sweep).UnsetCheckTopoTwist();
    Adapter(sweep).SetRoadWidthOption();
    return sweep;
  }
};

TEST_F(SweepReplay, ALoadedSweepHasTheSameOptionsAndOutcome) {
  const std::pair<const char*, std::function<SweepPtr()>> cases[] = {
      {"one guide", [&] { return Sweep(Circle(kOrigin, kX, 2), GuideB()); }},
      {"many options", [&] { return SweepWithManyOptions(); }},
      {"birail",
       [&] {
         const VekListPtrVekGeometry guides = {&Line(kOrigin, {20, 0, 0}), &Line({0, 10, 0}, {20, 20, 0})};
         const VekListPtrVekGeometry profiles = {&ArcThrough(kOrigin, {0, 5, 5}, {0, 10, 0})};
         return SweepPtr(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles));
       }},
      {"failing",
       [&] {
         SweepPtr sweep = Sweep(Line({-5, 0, 1}, {15, 0, 0}), GuideQ());
         sweep->SetTwistDetection(1);
         return sweep;
       }},
      {"pseudo untwist",
       [&] {
         SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), GuideB());
         Adapter(sweep).SetPseudoUntwistModeForC0VerticesInError(1);
         sweep->GetSweep2Operator();
         return sweep;
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    const SweepPtr sweep = make();
    const std::string fields = OptionFields(*sweep);
    const std::string recording = Record(*sweep);
    const VekReplayReport report = VekReplay(recording);
    EXPECT_EQ(report.verdict, VekReplayVerdict::kEqual) << report.message;
    EXPECT_EQ(OptionFields(*Load(recording)), fields);
  }
}

TEST_F(SweepReplay, AtAnotherScaleLengthsGrowAndAnglesStay) {
  const SweepPtr sweep = SweepWithManyOptions();
  const SweepPtr enlarged = Load(Record(*sweep), 10);
  VekBody& expected = Moved(*sweep->GetResult(), VekMathTransformation::Scaling(kOrigin, 10));
  VekBody& result = Run(enlarged);
  EXPECT_THAT(Volume(result), IsAbout(Volume(expected)));
  for (const VekMathPoint& point : SampleEdges(result)) EXPECT_LT(Distance(point, expected), 0.05);
  EXPECT_THAT(Dump(*enlarged), HasSubstr("CleanGuidesMaxDeformation = 0.2\n"));
}

TEST_F(SweepReplay, TheEventsFormRepeatsTheCallsMadeAfterTheRun) {
  const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), GuideB());
  std::string recording;
  {
    const VekNoxReplayRecord record("FrFTopologicalSweepEvents");
    sweep->Run();
    VekMathPoint point;
    Adapter(sweep).ComputePointFromSweepingRatio(0.5, point);
    EXPECT_THAT([&] { sweep->GetProfileParameter(0); }, ThrowsKernelError());
    delete sweep->GetAllProfiles(0.25);
    recording = record.GetBytes();
  }
  EXPECT_EQ(VekReplay(recording).verdict, VekReplayVerdict::kEqual);

  const SweepPtr loaded = Load(recording);
  EXPECT_THAT(Area(Run(loaded)), IsAbout(1088.206));
  const std::string dump = Dump(*loaded);
  EXPECT_THAT(dump, testing::ContainsRegex("Recorded events\nRun +\nComputePointFromSweepingRatio "
                                           "+0.5\nGetProfileParameter +0\nGetAllProfiles +0.25\n"));
  EXPECT_THAT(dump, HasSubstr("Necessary replay software version  =39 for Events"));
}

TEST_F(SweepReplay, ThePublicFormLeavesOutWhatOnlyTheAdapterSets) {
  const VekNoxReplayRecord record("FrFTopologicalSweepPublic");
  const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), GuideB());
  Adapter(sweep).SetScalingLaw(Linear(1, 2));
  EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
  EXPECT_EQ(VekReplay(record.GetBytes()).verdict, VekReplayVerdict::kEqual);
}

TEST_F(SweepReplay, RefusesAVersionThatNeverExistedAndAnyTruncation) {
  const SweepPtr sweep = SweepWithManyOptions();
  VekNoxStream version0;
  sweep->VekTopOperator::WriteInput(version0);
  version0.OpenWriteStreamHeader();
  version0.WriteShort(0);
  version0.CloseWriteStreamHeader();
  VekNoxStream stream(version0.GetBytes());
  EXPECT_EQ(VekLoadFrFTopologicalSweep(stream, 2, 45), nullptr);

  VekNoxStream whole;
  sweep->WriteInput(whole);
  for (std::size_t size = 0; size < whole.GetBytes().size(); size += 37) {
    VekNoxStream truncated(whole.GetBytes().substr(0, size));
    EXPECT_EQ(VekLoadFrFTopologicalSweep(truncated, 2, 45), nullptr) << size;
  }
}

TEST_F(SweepReplay, DebugSavesOpenAgain) {
  const ScratchFolder folder;
  setenv("VekDebugSave", "SweepAndLoft", 1);
  setenv("VekDebugSaveDir", (folder / "").c_str(), 1);
  Run(Sweep(Circle(kOrigin, kX, 2), GuideB()));
  unsetenv("VekDebugSave");
  unsetenv("VekDebugSaveDir");

  std::vector<std::string> names;
  for (const auto& file : std::filesystem::directory_iterator((folder / ""))) {
    EXPECT_FALSE(VekLoadModel(factory, file.path()).empty()) << file;
    const std::string name = file.path().filename();
    names.push_back(name.substr(0, name.rfind('_')));
  }
  EXPECT_THAT(names, testing::UnorderedElementsAre("SweepAndLoftInput", "SweepAndLoftOutput",
                                                   "SweepAndLoftWorkingBodies_Run", "SweepAndLoftWorkingBodies"));
}

}  // namespace
