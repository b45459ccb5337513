#include <korvex/sweep/sweep_report.h>
#include <vek/topology/replay/replay.h>

#include <cstdlib>
#include <filesystem>

#include "support/errors.h"
#include "support/scratch_folder.h"
#include "sweep_fixture.h"

namespace {

class SweepCallFrame : public SweepFixture {};

// A recording of every outermost call starts with the construction, so that a sweep that is only built and then
// queried can be replayed.
TEST_F(SweepCallFrame, ALevel1RecordingHoldsTheSweepFromItsConstructionOn) {
  const VekNoxReplayRecord record("FrFTopologicalSweepLevel1Call");
  const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), GuideB());
  EXPECT_TRUE(record.HasRecording());
}

// Every method that an error leaves on its way out saves what it had.
TEST_F(SweepCallFrame, AnErrorIsSavedByEachMethodThatItLeaves) {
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
TEST_F(SweepCallFrame, OnlyWiresAreReportedAsClones) {
  VekFrFTopologicalSweepReport report(&top_data);
  VekBody& wire = Rectangle(kOrigin, 4, 2);
  report.ReportCloneBody(&wire, &Rectangle(kOrigin, 4, 2));
  EXPECT_THAT([&] { report.ReportCloneBody(&Face(wire), &Rectangle(kOrigin, 4, 2)); }, ThrowsId(0x20001));
}

}  // namespace
