#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/geometry/factory.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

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

  /// Whether the factory holds a body of that name.
  bool HasBody(const char* name) const {
    const std::vector<VekGeometry*> bodies = factory.GetObjects(VekGeometricType::kBody);
    return std::ranges::any_of(bodies, [name](const VekGeometry* body) { return body->GetName() == name; });
  }
  /// The cartesian points that a claim holds and nothing uses: those made to be looked at, not the points of a vertex.
  int LoosePoints() const {
    const std::vector<VekGeometry*> points = factory.GetObjects(VekGeometricType::kCartesianPoint);
    return static_cast<int>(std::ranges::count_if(
        points, [](const VekGeometry* point) { return point->IsClaimed() && point->GetRefCount() == 1; }));
  }
  /// What a shadow of a box on a face under it leaves in the factory, as bits: 1 the hidden-line bodies while the
  /// operator lives; after it went, 4 both hidden-line bodies, 8 two points more to look at and 16 the
  /// disconnection's two bodies; 32 nothing of all that once the caller's scope ended.
  int LeftForInspection() {
    const VekBody& box = Box(kOrigin, {10, 20, 30});
    const VekBody& screen = Face(Rectangle({-100, -100, -100}, 200, 200));
    const int loose = LoosePoints();
    int bits = 0;
    {
      VekFactoryScope caller(factory);
      {
        const Operator op = Silhouette({&box});
        op->SetShadowScreen(&screen, 2, 1);
        op->SetViewDirection({0, 0, -1});
        if (op->Run() != 0 || !op->GetResult()) return 255;
        if (HasBody("HLR3DBody") && HasBody("HLR2DBody")) bits |= 1;
      }
      if (HasBody("HLR3DBody") && HasBody("HLR2DBody")) bits |= 4;
      if (LoosePoints() >= loose + 2) bits |= 8;
      if (HasBody("DisconnectShadowBody") && HasBody("FreeWireVtxBody")) bits |= 16;
    }
    if (!HasBody("HLR3DBody") && !HasBody("HLR2DBody") && !HasBody("DisconnectShadowBody") && LoosePoints() == loose)
      bits |= 32;
    return bits;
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

TEST_F(SilhouetteSwitches, DebugKeepsTheIntermediateBodiesBeyondTheOperatorUntilTheCallersScopeEnds) {
  // Without a switch the hidden-line bodies live as long as the operator. The debug switch keeps them, the points at
  // the eye and the reference point, and the working bodies after the operator too; from 2 on, the disconnection's
  // trace level, which is at least the debug switch, keeps its own two bodies after a disconnection that succeeds.
  // All of it is the caller's, and goes with the caller's scope.
  const auto left = [this] { return LeftForInspection(); };
  EXPECT_EQ(ChildCode(nullptr, nullptr, left), 1 | 32);
  EXPECT_EQ(ChildCode("SilhouetteDebug", "1", left), 1 | 4 | 8 | 32);
  EXPECT_EQ(ChildCode("SilhouetteDebug", "2", left), 1 | 4 | 8 | 16 | 32);
  EXPECT_EQ(ChildCode("ShadowDbgLevel", "2", left), 1 | 16 | 32);
}

}  // namespace
