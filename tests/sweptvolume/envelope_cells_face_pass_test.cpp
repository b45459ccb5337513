#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/topology/topology.h>

#include <cmath>

#include "envelope_cells_fixture.h"
#include "kit/measures.h"
#include "kit/validity.h"

namespace envelope_cells {
namespace {

// The sharp cylinder of radius 5 along x from 0 to 10, moved 40 along y: two plane sheets at z = +-5 from the
// cylinder and one planar face in each disc's plane; closed with the tool at both ends it is 10 x 10 x 40 + 25 pi x 10.
TEST_F(EnvelopeCellsTest, SharpCylinderAlongYSweepsFourPlanarSheets) {
  VekVswpEnvelopeManager& manager = Tool(Polyline({P(0, 0), P(0, 5), P(10, 5), P(10, 0)}));
  const VekBodyMotion motion = Translation({0, 40, 0});
  bool bifurcation = false;
  bool volume = false;
  VekBody* envelope = manager.Run(motion, {0, 1}, bifurcation, volume);
  ASSERT_NE(envelope, nullptr);
  VekListPtrVekBody created;
  manager.GetCreatedBodies(created);
  ASSERT_EQ(created.Size(), 4);
  int at_top = 0;
  int at_bottom = 0;
  int in_discs = 0;
  for (const VekBody* body : created) {
    for (const FaceSample& sample : SampleFaces(*body)) {
      EXPECT_NEAR(sample.normal.y, 0, 1e-3);  // square to the velocity
      const VekMathPoint& p = sample.point;
      EXPECT_GE(p.y, -1e-3);
      EXPECT_LE(p.y, 40 + 1e-3);
      if (std::abs(p.z - 5) < 1e-3) ++at_top;
      if (std::abs(p.z + 5) < 1e-3) ++at_bottom;
      if (std::abs(p.x) < 1e-3 || std::abs(p.x - 10) < 1e-3) ++in_discs;
    }
  }
  EXPECT_GT(at_top, 0);
  EXPECT_GT(at_bottom, 0);
  EXPECT_GT(in_discs, 0);
  VekBody* solid = Close(envelope, motion);
  ASSERT_NE(solid, nullptr);
  EXPECT_THAT(*solid, IsValidSolid());
  EXPECT_NEAR(Volume(*solid), 4000 + 250 * VekPI, 4.7854);
}

// Bull nose N, 40 along y: the rims' tori slide sideways, so whole meridians graze; with the disc planes and the
// cylinder's sheets the cross-section is the 10 x 10 square less four corners of radius 1.
TEST_F(EnvelopeCellsTest, BullNoseAlongYSweepsItsRoundedSquare) {
  VekBody* solid = Sweep(RoundedWire({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, 1), Translation({0, 40, 0}));
  ASSERT_NE(solid, nullptr);
  EXPECT_THAT(*solid, IsValidSolid());
  EXPECT_NEAR(Volume(*solid), 4738.180, 4.738);
}

// Capsule K plunged 40 along its own axis: the cylinder slides in itself (the degenerate interval picks its end by
// the linear velocity) and each hemisphere sweeps a cylinder; the result is a capsule of length 70.
TEST_F(EnvelopeCellsTest, CapsuleAlongItsAxisSweepsALongerCapsule) {
  VekBody* solid = Sweep(RoundedWire({{0, 0}, {0, 5}, {30, 5}, {30, 0}}, 5), Translation({40, 0, 0}));
  ASSERT_NE(solid, nullptr);
  EXPECT_THAT(*solid, IsValidSolid());
  EXPECT_NEAR(Volume(*solid), 5235.988, 5.236);
}

// A2: a free-form tool (a line, a quadratic Bezier bulging to radius 6, a line back to the axis) 40 along y. The
// Bezier revolves into a general surface of revolution whose sheets are not planes.
TEST_F(EnvelopeCellsTest, FreeFormToolAlongYSweepsItsSilhouette) {
  VekBody& profile = Chain({Line(P(0, 0), P(0, 4)), Bezier({P(0, 4), P(5, 8), P(10, 4)}), Line(P(10, 4), P(10, 0))});
  VekBody* solid = Sweep(profile, Translation({0, 40, 0}));
  ASSERT_NE(solid, nullptr);
  EXPECT_THAT(*solid, IsValidSolid());
  EXPECT_NEAR(Volume(*solid), 5171.45, 5.171);
}

}  // namespace
}  // namespace envelope_cells
