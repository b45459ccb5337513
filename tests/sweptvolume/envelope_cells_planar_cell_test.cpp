#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/math/line.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

#include "envelope_cells_fixture.h"
#include "kit/measures.h"
#include "sweptvolume/envelope/cells/planar_cell.h"

namespace envelope_cells {
namespace {

class PlanarCellTest : public EnvelopeCellsTest {
 protected:
  /// The planar definition whose profile edge lies at that abscissa.
  VekVswpEnvelopeDef& PlaneAt(double x) {
    for (VekVswpEnvelopeDef* definition : manager_->GetEnvelopeDefs()) {
      if (definition->IsPlane() && std::abs(definition->GetProfileEdge()->GetMidPoint().x - x) < 1e-9) {
        return *definition;
      }
    }
    throw std::runtime_error("no planar face there");
  }
};

// The disc measure of a planar face is its rim's distance from the axis: an annulus from radius 3 to 5 (its profile
// edge is 2 long), turned about the line x = 0, z = 2 along y, grazes along the chord z = 2 of its rim of radius 5,
// which keeps its distance 4 from the line and reaches |y| = sqrt(21).
TEST_F(PlanarCellTest, AnnulusSweepsTheChordOfItsRim) {
  Tool(Polyline({P(0, 0), P(0, 3), P(4, 3), P(4, 5), P(10, 5), P(10, 0)}));
  VekVswpEnvelopeDef& annulus = PlaneAt(4);
  VekVswpEnvelopeDef* outer = annulus.GetNeighbour(0);
  ASSERT_NE(outer, nullptr);
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddRotation(VekMathLine({0, 0, 2}, VekMathDirection(0, 1, 0)), VekPI / 6);
  korvex::sweptvolume::VekVswpPlanarCell cell(*outer, annulus, 1, VekBodyMotion(motion), local_);
  VekListPtrVekBody swept;
  ASSERT_EQ(cell.ComputePlaneIntervalEnvelope({0, 1}, swept), kVekOk);
  ASSERT_FALSE(swept.IsEmpty());
  double widest = 0;
  for (const VekBody* body : swept) {
    for (const FaceSample& sample : SampleFaces(*body)) {
      const VekMathPoint& p = sample.point;
      EXPECT_NEAR(std::hypot(p.x, p.z - 2), 4, 1e-3);
      widest = std::max(widest, std::abs(p.y));
    }
  }
  EXPECT_GT(widest, 3);
  EXPECT_LT(widest, std::sqrt(21.0) + 1e-3);
}

}  // namespace
}  // namespace envelope_cells
