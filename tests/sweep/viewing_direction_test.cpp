#include <vek/base/levels.h>

#include "kit/replay.h"
#include "sweep_fixture.h"

namespace {

/// A route that lies in no plane: a line, a bend about z, a line, a bend about x and a line that rises to z = 15.
class ViewingDirectionSweep : public SweepFixture {
 protected:
  VekBody& Route() {
    return Chain({Line(kOrigin, {10, 0, 0}), Arc(VekMathPlane({10, 5, 0}, {0, -1, 0}, kX), 5, 0, kPi / 2),
                  Line({15, 5, 0}, {15, 15, 0}), Arc(VekMathPlane({15, 15, 5}, {0, 0, -1}, kY), 5, 0, kPi / 2),
                  Line({15, 20, 5}, {15, 20, 15})});
  }

  /// The end points of the last section of a segment that stands upright at the start.
  std::vector<VekMathPoint> EndOfUprightSegment(short level, bool forced) {
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
    SweepPtr sweep = Sweep(Line({0, 0, -2}, {0, 0, 2}), Route());
    if (forced) Adapter(sweep).ForceMultipleViewingDirMode();
    // The breaks that the first run adds to the cuts are recorded by the second, and found again by its replay.
    for (int run = 0; forced && run < 2; ++run) EXPECT_TRUE(RunsAndReplays(*sweep));
    std::vector<VekMathPoint> ends;
    for (const VekVertex* vertex : Run(sweep).GetVertices()) {
      if (std::abs(vertex->GetPosition().z - 15) < 1e-3) ends.push_back(vertex->GetPosition());
    }
    return ends;
  }
};

// Bend by bend the section keeps its place to the plane of the bend, and turns on the line between; otherwise it is
// carried with the least rotation, which leaves it across the plane of the second bend.
TEST_F(ViewingDirectionSweep, MultipleViewingDirectionsKeepTheSectionToEachBend) {
  constexpr short kLevel = VekNoxVersionLevel_Sweep_MultipleViewingDirMovingFrame;
  const struct {
    short level;
    bool forced;
    bool keeps_to_bends;
  } cases[] = {{kLevel, false, true}, {kLevel - 10, true, true}, {kLevel - 10, false, false}};
  for (const auto& [level, forced, keeps_to_bends] : cases) {
    SCOPED_TRACE(testing::Message() << level << (forced ? " forced" : ""));
    const std::vector<VekMathPoint> ends = EndOfUprightSegment(level, forced);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_NEAR(ends[0].DistanceTo(ends[1]), 4, 1e-3);
    EXPECT_THAT(ends[0] + (ends[1] - ends[0]) / 2, IsAt({15, 20, 15}));
    // Across the plane of the second bend, which is that of y and z.
    const double across = std::abs((ends[1] - ends[0]).Dot(kX));
    if (keeps_to_bends) {
      EXPECT_NEAR(across, 4, 1e-3);
    } else {
      EXPECT_LT(across, 3.6);
    }
  }
}

// A fixed viewing direction that the guide turns towards is an error; a variable one only starts the frame.
TEST_F(ViewingDirectionSweep, AVariableViewingDirectionLetsTheGuideTurnTowardsIt) {
  const VekMathDirection view(-kX);
  for (const bool variable : {false, true}) {
    SweepPtr sweep = Sweep(Circle({10, 0, 0}, kY, 2), GuideQ());
    sweep->SetMovingFrameParms(kVekSweepFrameOrtho, &view, nullptr);
    if (!variable) {
      EXPECT_THROW(Run(sweep), VekException);
      continue;
    }
    sweep->ForceVariableViewingDirMode();
    VekBody& tube = Run(sweep);
    EXPECT_THAT(tube, IsValidShell());
    EXPECT_THAT(Area(tube), IsAbout(2 * kPi * 2 * 10 * kPi / 2));
  }
}

}  // namespace
