#include <korvex/sweptvolume/motion_pieces.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"
#include "kit/measures.h"

namespace {

using testing::ElementsAre;

class MotionPiecesTest : public KernelTest {
 protected:
  /// Z: the cubic Bezier (y, z) = (0, 0), (20, 0), (30, 15), (50, 15), followed over the whole time.
  VekBodyMotionImpl Z() {
    VekCurve& path =
        *factory.CreateNurbsCurve({VekKnotVector::Bezier(3), {{0, 0, 0}, {0, 20, 0}, {0, 30, 15}, {0, 50, 15}}});
    VekBodyMotionImpl motion;
    motion.AddCurveTranslation(path, path.GetLimits());
    return motion;
  }
};

TEST_F(MotionPiecesTest, ASnapshotPlacesTheToolWhereTheMotionIs) {
  const VekBodyMotionImpl z = Z();
  const VekBody& tool = Box({0, -1, -1}, {10, 1, 1});
  journal.Clear();
  VekBody* half = VolumetricSweepCreateMotionSnapshot(factory, top_data, z, 0.5, tool);
  ASSERT_NE(half, nullptr);
  EXPECT_THAT(Center(*half), IsAt({5, 25, 7.5}, 1e-9));
  EXPECT_NEAR(Volume(*half), Volume(tool), 1e-9);
  EXPECT_THAT(z.EvaluateLinearVelocity(0.5).Normalized(),
              IsAt(VekMathPoint(VekMathVector(0, 2, 1) / std::sqrt(5.0)), 1e-12));
  // Each face of the copy is journalled from its face of the tool.
  const std::vector<VekFace*> tool_faces = tool.GetFaces();
  for (const VekFace* face : half->GetFaces()) {
    const std::vector<VekFace*> from = journal.FindFirsts<VekFace>(*face);
    ASSERT_EQ(from.size(), 1u);
    EXPECT_THAT(tool_faces, testing::Contains(from.front()));
    EXPECT_THAT(face->GetBoundingBox().GetCenter(),
                IsAt(from.front()->GetBoundingBox().GetCenter() + VekMathVector(0, 25, 7.5), 1e-9));
  }
  // Just beyond the end is still the end; further is refused.
  EXPECT_NE(VolumetricSweepCreateMotionSnapshot(factory, top_data, z, 1 + 1e-13, tool), nullptr);
  EXPECT_EQ(VolumetricSweepCreateMotionSnapshot(factory, top_data, z, 1.01, tool), nullptr);
}

TEST_F(MotionPiecesTest, SplitsAnIntervalAtTheBreaks) {
  VekBodyMotionImpl motion;
  motion.AddTranslation({10, 0, 0});
  motion.AddTranslation({0, 10, 0});
  motion.AddTranslation({0, 10, 0});
  VekVswpIntervalList pieces;
  VolumetricSweepSplitMotion(motion, {0.5, 3}, 1, pieces, 1e-9);
  ASSERT_EQ(pieces.size(), 2u);  // the second and third pieces run at one velocity
  EXPECT_EQ(pieces[0], (VekMathInterval{0.5, 1}));
  EXPECT_EQ(pieces[1], (VekMathInterval{1, 3}));
  // A piece that the interval only touches within the tolerance is left out.
  pieces.clear();
  VolumetricSweepSplitMotion(motion, {1 - 1e-12, 2.5}, 1, pieces, 1e-9);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0], (VekMathInterval{1, 2.5}));
  pieces.clear();
  VolumetricSweepSplitMotion(Z(), {0, 1}, 2, pieces, 1e-9);
  EXPECT_THAT(pieces, ElementsAre(VekMathInterval{0, 1}));
}

}  // namespace
