#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/geometry/factory.h>

#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "kit/fixtures.h"
#include "silhouette/exact/exact_run_data.h"
#include "silhouette/exact/exact_steps.h"
#include "silhouette/failure_cause.h"
#include "silhouette/silhouette_impl.h"
#include "silhouette/silhouette_test.h"

namespace {

using korvex::silhouette::FailureCause;
using korvex::silhouette::SilhouetteRunState;

// The switches are read once a process, when first asked: each case sets its switch and runs in a process of its
// own, which tells what it found by its exit code and leaves without the exit handlers (they would take what the
// fixture's factory still holds for leaks). Nothing in the test itself may ask for a switch: the child runs the test
// from its start up to its own case.
class SilhouetteSwitches : public SilhouetteTest {
 protected:
  void SetUp() override {
    SilhouetteTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }

  /// The exit code of the child that sets the switch (none for a null name) and runs `probe`.
  int ChildCode(const char* name, const char* value, const std::function<int()>& probe) {
    int code = -1;
    const auto child = [&] {
      if (name) setenv(name, value, 1);
      std::_Exit(probe());
    };
    const auto exited = [&code](int status) {
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    };
    EXPECT_EXIT(child(), exited, "");
    return code;
  }

  /// The silhouette level that a run takes at this kernel level.
  int LevelAt(short kernel_level) {
    const VekRef<VekSoftwareConfiguration> configuration = GetNoxSoftwareConfiguration(kernel_level);
    const VekTopData data(configuration.Get(), nullptr);
    const VekBody& box = Box(kOrigin, {10, 20, 30});
    VekTopSilhouetteImpl op({&box});
    FailureCause cause;
    SilhouetteRunState state;
    korvex::silhouette::exact::ExactRun run(op, factory, data, cause, op.Settings(), state, op.GetInputBodies());
    korvex::silhouette::exact::SetUpLevels(run);
    return run.level;
  }
};

TEST_F(SilhouetteSwitches, SilhouetteStitchingRaisesTheLevelToFiveAndSilhLevelReplacesIt) {
  const short level4 = VekNoxVersionLevel_Silhouette_Level4, newest = kVekNewestLevel;
  const auto levels = [&] { return LevelAt(level4) * 10 + LevelAt(newest); };
  // Present, whatever its value, the stitching switch gives level 5 at least; a non-zero level replaces the
  // kernel's. The codes read the level at kernel level 4, then at the newest.
  const int plain = ChildCode(nullptr, nullptr, levels);
  const int stitching = ChildCode("SilhouetteStitching", "", levels);
  const int stitching_zero = ChildCode("SilhouetteStitching", "0", levels);
  const int forced = ChildCode("SilhLevel", "3", levels);
  const int forced_zero = ChildCode("SilhLevel", "0", levels);
  EXPECT_EQ(plain, 48);
  EXPECT_EQ(stitching, 58);
  EXPECT_EQ(stitching_zero, 58);
  EXPECT_EQ(forced, 33);
  EXPECT_EQ(forced_zero, 48);
}

}  // namespace
