#include <vek/geometry/factory.h>
#include <vek/math/plane.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/topology/topology.h>

#include "envelope_cells_fixture.h"

namespace envelope_cells {
namespace {

// The sheets of two cells meet along a border that one of them divides where a zone of its own ends: the square
// [0, 2] x [0, 1] of the plane z = 0 beside the two squares [0, 1] x [1, 2] and [1, 2] x [1, 2]. The assembly must
// join them across the whole border, so that the envelope is one shell whose only free edges are its outline.
TEST_F(EnvelopeCellsTest, AssemblyJoinsBordersThatTheSheetsDivideDifferently) {
  VekVswpEnvelopeManager& manager = Tool(RoundedWire({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, 1));
  VekPlane& plane =
      *factory.CreatePlane(VekMathPlane(VekMathPoint(0, 0, 0), VekMathVector(1, 0, 0), VekMathVector(0, 1, 0)));
  const auto square = [&](double u0, double u1, double v0, double v1) {
    return &VekCreateTopSkin(factory, local_, plane, {{u0, u1}, {v0, v1}})->RunForResult();
  };
  VekListPtrVekBody sheets;
  sheets.Append(square(0, 2, 0, 1));
  sheets.Append(square(0, 1, 1, 2));
  sheets.Append(square(1, 2, 1, 2));
  VekBody* envelope = manager.Assemble(sheets, factory.GetResolution());
  ASSERT_NE(envelope, nullptr);
  EXPECT_EQ(envelope->GetShells().size(), 1u);
  EXPECT_EQ(envelope->GetFaces().size(), 3u);
  // The outline: the long square's three outer sides, and two sides of each small square.
  const std::vector<VekEdge*> free = envelope->GetFreeEdges();
  EXPECT_EQ(free.size(), 7u);
  double length = 0;
  for (const VekEdge* edge : free) length += edge->GetStartPoint().DistanceTo(edge->GetEndPoint());
  EXPECT_NEAR(length, 8, 1e-9);
}

}  // namespace
}  // namespace envelope_cells
