/*
 * Records a run of the composite curve creator as a string and replays it, either through the
 * separate replay program, whose exit code is read, or in this process through VekReplay. The
 * tests then spoil the recording by cutting it, changing single bytes or giving it another
 * operator id, and check that the replay answers with a verdict or an exception instead of
 * crashing.
 */
#include "kit/replay.h"

#include <korvex/wire/composite_curve_creator.h>
#include <sys/wait.h>
#include <vek/base/file.h>
#include <vek/modeling/laydown/lay_down.h>

#include <cstdlib>

#include "kit/fixtures.h"
#include "kit/scratch_folder.h"

namespace {

class ReplayTest : public KernelTest {
 protected:
  /// A run whose inputs share cells and links: a wire laid on a skin.
  std::string Record(double height) {
    const VekBody& skin = SkinX();
    const VekBody& wire = Run(VekCreateTopLayDown(factory, top_data, Moved(SplineS(), height * kZ), skin));
    VekAdvancedCompositeCurveCreator creator(&factory, &top_data, &wire);
    creator.SetSupport(&skin);
    return RecordRun(creator);
  }

  int ExitCodeFor(const std::string& recording) {
    const std::string path = folder_ / "run.replay";
    VekWriteFile(path, recording);
    const int status = std::system(VekText("'", KORVEX_REPLAY_PROGRAM, "' '", path, "' >/dev/null 2>&1").c_str());
    // A program ended by a signal gives -1 here, or 128 plus the signal if the shell reports it,
    // such as 139 for signal 11. Neither can be mistaken for the exit codes 0, 1 and 2 that the
    // tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ScratchFolder folder_;
};

TEST_F(ReplayTest, TheProgramsExitCodeIsTheVerdict) {
  const std::string recording = Record(10);
  EXPECT_EQ(ExitCodeFor(recording), 0);
  EXPECT_EQ(ExitCodeFor(recording.substr(0, recording.size() / 2)), 2);

  // An operator that records itself as the creator, but has a result of its own.
  struct Impostor : VekAdvancedCompositeCurveCreator {
    using VekAdvancedCompositeCurveCreator::VekAdvancedCompositeCurveCreator;
    // The recording holds this body as the result, but its replay runs the real creator, whose
    // curve does not match it.
    VekBody* GetResult() override { return VekBody::Create(Factory()); }
  };
  Impostor impostor(&factory, &top_data, &SplineS());
  EXPECT_EQ(ExitCodeFor(RecordRun(impostor)), 1);
}

TEST_F(ReplayTest, NoDamagedByteCrashesAReplay) {
  const std::string recording = Record(10);
  for (std::size_t i = 0; i < recording.size(); ++i) {
    // Neither mask is zero, so the byte changes each time: 0x41 becomes 0x40 with the first and
    // 0x3e with the second.
    for (const char damage : {'\x01', '\x7f'}) {
      // A fresh copy keeps the damage to one byte at a time. With two replays a byte, a recording
      // of 5000 bytes costs 10000 replays, so it should stay small.
      std::string damaged = recording;
      damaged[i] ^= damage;
      // The verdict is left open; what counts is that the replay returns and has something to say.
      EXPECT_NE(VekReplay(damaged).message, "") << i;
    }
  }
}

TEST_F(ReplayTest, AReaddressedRecordingGoesToTheLoaderOfItsNewId) {
  const std::string recording = Record(10);
  // Readdressing to the id it already has must give back the same bytes.
  EXPECT_EQ(VekReaddressRecording(recording, "AdvancedCompositeCurveCreator"), recording);
  EXPECT_EQ(VekReplay(VekReaddressRecording(recording, "NoSuchOperator")).verdict, VekReplayVerdict::kUnreadable);
  EXPECT_THROW(VekReaddressRecording(recording.substr(0, recording.size() / 2), "NoSuchOperator"), VekException);
}

}  // namespace
