#include <vek/mesh/body_offset.h>
#include <vek/modeling/tessellation/tess_body.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"

namespace {

class BodyOffsetTest : public KernelTest {};

// The plane of each triangle, moved by the offset of its three vertices: each vertex must end up at least the
// distance beyond the plane of every triangle it was a corner of, on the offset's side.
testing::AssertionResult EveryVertexClearsItsPlanes(const VekIPolyMesh& before, const VekIPolyMesh& after,
                                                    double distance) {
  int short_moves = 0;
  double worst = VekMathInfinite;
  for (int t = 1; t <= before.GetNbTriangles(); ++t) {
    const auto p = before.GetTrianglePositions(t);
    const VekMathVector n = (p[1] - p[0]).Cross(p[2] - p[0]);
    if (n.Norm() == 0) continue;
    for (const int v : before.GetTriangleVertices(t)) {
      const double beyond = n.Dot(after.GetPosition(v) - p[0]) / n.Norm() * (distance < 0 ? -1 : 1);
      worst = std::min(worst, beyond);
      if (beyond < std::abs(distance) * (1 - 1e-6)) ++short_moves;
    }
  }
  if (short_moves == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << short_moves << " corners fall short; the worst is " << worst
                                     << " beyond its plane at a distance of " << distance;
}

TEST_F(BodyOffsetTest, EveryVertexOfATessellatedSolidMovesAtLeastTheDistanceFromEachOfItsFaces) {
  for (const char* name : {"MODERN_Table_1.brep", "CrankArm.brep", "Pump_Nut.brep", "screw.step"}) {
    const VekBody& solid = Model(name);
    const double size = solid.GetBoundingBox().Diagonal();
    const VekNoxTessBody tessellation(solid, {.sag = size / 200});
    const VekRef<VekIPolyMesh>& mesh = tessellation.GetMesh();
    for (const double share : {0.005, 0.02, -0.005}) {
      SCOPED_TRACE(VekText(name, " offset by ", share, " of its size"));
      VekPolyBodyOffsetOper offset;
      offset.SetMesh(mesh);
      offset.SetOffsetValue(share * size);
      ASSERT_EQ(offset.Run(), kVekOk);
      const VekIPolyMesh& moved = *offset.GetResult();
      ASSERT_EQ(moved.GetNbVertices(), mesh->GetNbVertices());
      EXPECT_TRUE(EveryVertexClearsItsPlanes(*mesh, moved, share * size));
    }
  }
}

TEST_F(BodyOffsetTest, AVertexWherePlanesDoNotMeetTakesTheShortestMoveThatClearsThemAll) {
  // The apex of a pyramid on a pentagon: five planes, no common point at the distance, and by symmetry the shortest
  // move clearing them all runs up the axis by the distance over the cosine of the faces' tilt.
  const VekRef<VekIPolyMesh> pyramid = VekPolyMeshImpl::New();
  const double height = 3;
  const int apex = pyramid->AddVertex({0, 0, height});
  for (int i = 0; i < 5; ++i) pyramid->AddVertex({std::cos(Vek2PI * i / 5), std::sin(Vek2PI * i / 5), 0});
  const int centre = pyramid->AddVertex({0, 0, 0});
  for (int i = 0; i < 5; ++i) {
    pyramid->AddTriangle({apex, 2 + i, 2 + (i + 1) % 5});
    pyramid->AddTriangle({centre, 2 + (i + 1) % 5, 2 + i});
  }
  VekPolyBodyOffsetOper offset;
  offset.SetMesh(pyramid);
  offset.SetOffsetValue(0.1);
  ASSERT_EQ(offset.Run(), kVekOk);
  const VekIPolyMesh& moved = *offset.GetResult();
  EXPECT_TRUE(EveryVertexClearsItsPlanes(*pyramid, moved, 0.1));
  // A face's normal leans from the axis so that its height component is the apothem over the face's slant height.
  const double apothem = std::cos(VekPI / 5);
  EXPECT_THAT(moved.GetPosition(apex),
              IsAt(VekMathPoint(0, 0, height + 0.1 * std::hypot(apothem, height) / apothem), 1e-9));
}

TEST_F(BodyOffsetTest, ASliverBetweenTwoWallsDoesNotSendTheirCornerFarAlong) {
  // Two walls at a right angle, one leaning a little, and a sliver in the corner between them. Their three moved
  // planes meet far up the corner, as their normals nearly share a plane; the shortest move that clears all three
  // lies on both walls' planes, and as the walls' normals are square to each other it is their sum times the distance.
  const std::array<VekMathVector, 3> normals = {VekMathVector(0, -1, 0), VekMathVector(-1, 0, -0.04).Normalized(),
                                                VekMathVector(-0.5, -0.86, -0.0008).Normalized()};
  const VekRef<VekIPolyMesh> corner = VekPolyMeshImpl::New();
  const int apex = corner->AddVertex(kOrigin);
  for (const VekMathVector& normal : normals) {
    const VekMathVector along = normal.Cross(kZ).Normalized();
    const int first = corner->AddVertex(VekMathPoint(along));
    const int second = corner->AddVertex(VekMathPoint(normal.Cross(along)));
    corner->AddTriangle({apex, first, second});
  }
  const double distance = 0.5;
  VekPolyBodyOffsetOper offset;
  offset.SetMesh(corner);
  offset.SetOffsetValue(distance);
  ASSERT_EQ(offset.Run(), kVekOk);
  EXPECT_TRUE(EveryVertexClearsItsPlanes(*corner, *offset.GetResult(), distance));
  EXPECT_THAT(offset.GetResult()->GetPosition(apex), IsAt(VekMathPoint(distance * (normals[0] + normals[1])), 1e-9));
}

}  // namespace
