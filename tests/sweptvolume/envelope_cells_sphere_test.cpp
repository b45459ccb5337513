#include <vek/math/constants.h>
#include <vek/topology/topology.h>

#include <cmath>

#include "envelope_cells_fixture.h"
#include "kit/measures.h"
#include "kit/validity.h"

namespace envelope_cells {
namespace {

struct BallCase {
  const char* name;
  VekMathVector move;
};

class BallMoves : public EnvelopeCellsTest, public ::testing::WithParamInterface<BallCase> {};

// A ball of radius 5 moved straight sweeps its equator square to the move into a cylinder: the volume is the ball's
// plus 25 pi times the length, whatever the move's angle with the tool axis, along it too.
TEST_P(BallMoves, BallMovedStraightSweepsACylinder) {
  const VekMathVector move = GetParam().move;
  VekBody* solid = Sweep(ArcThrough(P(0, 0), P(5, 5), P(10, 0)), Translation(move));
  ASSERT_NE(solid, nullptr);
  EXPECT_THAT(*solid, IsValidSolid());
  const double expected = 4 * VekPI * 125 / 3 + 25 * VekPI * move.Norm();
  EXPECT_NEAR(Volume(*solid), expected, 1e-3 * expected);
  const VekMathVector direction = move * (1 / move.Norm());
  for (const VekBody* body : created_) {
    for (const FaceSample& sample : SampleFaces(*body)) {
      EXPECT_NEAR(sample.normal.Dot(direction), 0, 1e-3);
      // The centre runs along the segment from (5, 0, 0): each point lies 5 from that line.
      const VekMathVector from = sample.point - VekMathPoint(5, 0, 0);
      EXPECT_NEAR(from.Rejection(direction).Norm(), 5, 1e-3);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EnvelopeCells, BallMoves,
                         ::testing::Values(BallCase{"AlongTheAxis", {40, 0, 0}}, BallCase{"Backwards", {-40, 0, 0}},
                                           BallCase{"Across", {0, 40, 0}}, BallCase{"Oblique", {30, 0, 40}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace envelope_cells
