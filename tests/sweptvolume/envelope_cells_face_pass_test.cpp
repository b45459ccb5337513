#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/topology/topology.h>

#include <algorithm>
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
  // The cylinder's two sheets are named after its surface and numbered; every definition starts the next piece empty.
  int numbered = 0;
  for (const VekBody* body : created) {
    const std::string& name = body->GetName();
    if (name.rfind("Sweep from ", 0) == 0 && (name.ends_with(" Nb: 0") || name.ends_with(" Nb: 1"))) ++numbered;
  }
  EXPECT_EQ(numbered, 2);
  for (const VekVswpEnvelopeDef* definition : manager.GetEnvelopeDefs()) {
    EXPECT_EQ(definition->GetSkinCount(), 0);
    EXPECT_EQ(definition->GetSkin(0), nullptr);
    EXPECT_EQ(definition->GetSkin(1), nullptr);
    EXPECT_EQ(definition->GetEnvelopeFunction(), nullptr);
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
  // Each torus: one disc-plane patch next to its disc, and a quarter tube of radius 1 from each grazing meridian.
  int quarter_tubes = 0;
  for (const VekBody* body : created_) {
    if (std::abs(Area(*body) - 40 * VekPI / 2) < 0.05) ++quarter_tubes;
  }
  EXPECT_EQ(created_.Size(), 8);
  EXPECT_EQ(quarter_tubes, 4);
}

// Capsule K plunged 40 along its own axis: the cylinder slides in itself (the degenerate interval picks its end by
// the linear velocity) and each hemisphere sweeps a cylinder; the result is a capsule of length 70.
TEST_F(EnvelopeCellsTest, CapsuleAlongItsAxisSweepsALongerCapsule) {
  VekBody* solid = Sweep(RoundedWire({{0, 0}, {0, 5}, {30, 5}, {30, 0}}, 5), Translation({40, 0, 0}));
  ASSERT_NE(solid, nullptr);
  EXPECT_THAT(*solid, IsValidSolid());
  EXPECT_NEAR(Volume(*solid), 5235.988, 5.236);
  // The cylinder's sheet runs from its leading rim at the start (x = 25) to where its trailing rim ends (x = 45).
  bool slid = false;
  for (const VekBody* body : created_) {
    const std::vector<FaceSample> samples = SampleFaces(*body);
    slid = slid || std::all_of(samples.begin(), samples.end(), [](const FaceSample& sample) {
             const VekMathPoint& p = sample.point;
             return std::abs(std::hypot(p.y, p.z) - 5) < 1e-3 && p.x > 25 - 1e-3 && p.x < 45 + 1e-3;
           });
  }
  EXPECT_TRUE(slid);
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

// The capsule K moved 40 along y, square to its axis: the hemispheres' centres move straight, so each sweeps a half
// cylinder exactly; with the cylinder's two plane sheets it is the capsule plus 40 x (20 x 10 + 25 pi).
TEST_F(EnvelopeCellsTest, CapsuleAcrossItsAxisSweepsCanonicalCylinders) {
  VekBody* solid = Sweep(RoundedWire({{0, 0}, {0, 5}, {30, 5}, {30, 0}}, 5), Translation({0, 40, 0}));
  ASSERT_NE(solid, nullptr);
  EXPECT_THAT(*solid, IsValidSolid());
  EXPECT_NEAR(Volume(*solid), 13235.988, 13.236);
  int cylinders = 0;
  for (const VekBody* body : created_) {
    if (body->GetFaces().front()->GetSurface()->IsATypeOf(VekGeometricType::kCylinder)) ++cylinders;
  }
  EXPECT_EQ(cylinders, 2);
}

// The sharp cylinder translated along the cubic Bezier (y, z) = (0, 0), (20, 0), (30, 15), (50, 15), square to its
// axis: each slice x = const sweeps the disc of radius 5 along the curve (of length 52.7514 and nowhere tighter than
// radius 38), an area of 10 L + 25 pi, so the volume is 10 (10 L + 25 pi). The discs slide in their planes along a
// curve, so their chords sweep curved bands, not the quadrilaterals of their corners.
TEST_F(EnvelopeCellsTest, SharpCylinderAlongACurveSweepsCurvedDiscBands) {
  VekCurve& path = CurveOf(Bezier({{0, 0, 0}, {0, 20, 0}, {0, 30, 15}, {0, 50, 15}}));
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddCurveTranslation(path, path.GetLimits());
  VekBody* solid = Sweep(Polyline({P(0, 0), P(0, 5), P(10, 5), P(10, 0)}), VekBodyMotion(motion));
  ASSERT_NE(solid, nullptr);
  EXPECT_THAT(*solid, IsValidSolid());
  const double expected = 10 * (10 * 52.7514 + 25 * VekPI);
  EXPECT_NEAR(Volume(*solid), expected, 1e-3 * expected);
}

// A planar face without neighbours has no rim to sweep: the manager makes no body and no envelope.
TEST_F(EnvelopeCellsTest, LonePlanarFaceGivesNoEnvelope) {
  VekPlane* plane = factory.CreatePlane(VekMathPlane(VekMathPoint(), VekMathVector(1, 0, 0)));
  VekVswpEnvelopeManager manager(&factory, &local_, nullptr);
  manager.AddEnvelopeDef(
      std::make_unique<VekVswpEnvelopeDef>(plane, nullptr, VekMathVector(1, 0, 0), &factory, nullptr));
  bool bifurcation = true;
  bool volume = true;
  EXPECT_EQ(manager.Run(Translation({0, 40, 0}), {0, 1}, bifurcation, volume), nullptr);
  VekListPtrVekBody created;
  manager.GetCreatedBodies(created);
  EXPECT_TRUE(created.IsEmpty());
  EXPECT_FALSE(bifurcation);
  EXPECT_FALSE(volume);
}

}  // namespace
}  // namespace envelope_cells
