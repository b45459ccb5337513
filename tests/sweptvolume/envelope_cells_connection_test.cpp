#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <cmath>

#include "envelope_cells_fixture.h"
#include "kit/measures.h"

namespace envelope_cells {
namespace {

// A cylinder of radius 5 meets a 45-degree cone at the sharp circle x = 8. Moved by (20, 40, 0), the cone grazes that
// circle at other angles than the cylinder does, and the arcs between them sweep two strips, one per branch; every
// point of a strip lies on the circle moved by the translation: with t = (x - 8) / 20, (y - 40 t)^2 + z^2 = 25.
// Moved square to the axis, both faces graze at the same two points and no strip is made.
TEST_F(EnvelopeCellsTest, SharpCircleSweepsStripsBetweenTheGrazingPoints) {
  Tool(Polyline({P(0, 0), P(0, 5), P(8, 5), P(10, 3), P(10, 0)}));
  VekVswpEnvelopeDef& cone = DefinitionOf(VekGeometricType::kCone);
  VekVswpEnvelopeDef& cylinder = DefinitionOf(VekGeometricType::kCylinder);
  ASSERT_EQ(cone.GetNeighbour(1), &cylinder);
  ASSERT_TRUE(cone.GetLinkFlag(1));

  VekListPtrVekBody strips;
  EXPECT_EQ(cone.ComputeConnectionSurface(cylinder, Translation({20, 40, 0}), {0, 1}, local_, strips), kVekOk);
  ASSERT_EQ(strips.Size(), 2);
  for (const VekBody* strip : strips) {
    EXPECT_EQ(strip->GetName(), "Connection Surface");
    EXPECT_GT(Area(*strip), 1);
    for (const FaceSample& sample : SampleFaces(*strip)) {
      const VekMathPoint& p = sample.point;
      const double t = (p.x - 8) / 20;
      EXPECT_NEAR(std::hypot(p.y - 40 * t, p.z), 5, 1e-3);
    }
  }
  cone.ResetRunData();

  VekListPtrVekBody none;
  EXPECT_EQ(cone.ComputeConnectionSurface(cylinder, Translation({0, 40, 0}), {0, 1}, local_, none), kVekOk);
  EXPECT_TRUE(none.IsEmpty());
}

}  // namespace
}  // namespace envelope_cells
