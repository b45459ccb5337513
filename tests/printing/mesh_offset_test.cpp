#include <vek/mesh/conversion.h>

#include "printing/jobs/mesh/mesh_offset.h"
#include "support/meshes.h"

#include <gtest/gtest.h>

namespace {

// The plane of every triangle around a vertex moves outwards by at least the distance at that vertex.
testing::AssertionResult EveryPlaneMoves(const VekIPolyMesh& before, const VekIPolyMesh& after, double distance) {
  for (int t = 1; t <= before.GetNbTriangles(); ++t) {
    const auto p = before.GetTrianglePositions(t);
    const VekMathVector n = (p[1] - p[0]).Cross(p[2] - p[0]);
    for (const int v : before.GetTriangleVertices(t)) {
      const double moved = n.Dot(after.GetPosition(v) - before.GetPosition(v)) / n.Norm();
      if (moved < distance * (1 - 1e-9)) {
        return testing::AssertionFailure() << "vertex " << v << " moves the plane of triangle " << t << " by " << moved;
      }
    }
  }
  return testing::AssertionSuccess();
}

TEST(MeshOffsetTest, ABoxGrowsByTheDistanceOnEveryFace) {
  const TestMesh box = BoxMesh(0, 10, 0, 20, 0, 5);
  const VekRef<VekIPolyMesh> grown = OffsetPolyMesh(*box, 1);
  ASSERT_TRUE(grown);
  ASSERT_EQ(grown->GetNbVertices(), box->GetNbVertices());
  EXPECT_EQ(grown->GetTriangles(), box->GetTriangles());
  EXPECT_NEAR(MeshVolume(*grown), 12 * 22 * 7, 1e-9);
  EXPECT_TRUE(EveryPlaneMoves(*box, *grown, 1));
}

TEST(MeshOffsetTest, ACurvedBodyStaysClosedAndEveryPlaneMoves) {
  const TestMesh torus = TorusMesh(10, 3, 48, 16);
  // Positions that faces of the body share move together.
  const VekRef<VekPolyBody> body = VekPolyBodyFromMeshBuilder::Run(*torus);
  const VekRef<VekPolyBody> grown = OffsetPolyBody(*body, 0.5);
  ASSERT_TRUE(grown);
  ASSERT_EQ(grown->GetNbFaces(), body->GetNbFaces());
  for (int face = 1; face <= body->GetNbFaces(); ++face) {
    EXPECT_TRUE(EveryPlaneMoves(body->GetFaceMesh(face), grown->GetFaceMesh(face), 0.5));
  }
  const VekRef<VekIPolyMesh> welded = CreatePolyMeshFromPolyBody(*grown);
  EXPECT_TRUE(IsWatertight(*welded));
  EXPECT_GT(MeshVolume(*welded), MeshVolume(*torus));
}

}  // namespace
