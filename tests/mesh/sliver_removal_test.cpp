#include <gmock/gmock.h>
#include <vek/mesh/checker.h>
#include <vek/mesh/remove_intersecting_slivers.h>

#include <cmath>
#include <limits>

#include "kit/meshes.h"

namespace {

// A tent over the square [0, 10]^2: its four corners at z = 10, its apex (5, 5, 12), one triangle a side, facing up.
// Plane of the side y <= x, x + y <= 10: z = 10 + 0.4 y.
constexpr VekMathPoint kApex{5, 5, 12};
constexpr VekMathPoint kCorners[4] = {{0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};

/// The tent, with the side towards +x split at a point `m` that has slipped across the bar from the apex to (10, 0):
/// the sliver on that bar folds over the side towards -y, and the two triangles beside it pass through that side.
TestMesh TentWithSlippedPoint(const VekMathPoint& m) {
  TestMesh mesh = VekPolyMeshImpl::New();
  const int apex = mesh->AddVertex(kApex);
  for (const VekMathPoint& corner : kCorners) mesh->AddVertex(corner);
  const int slipped = mesh->AddVertex(m);
  const auto corner = [](int k) { return 2 + k % 4; };
  for (int k = 0; k < 4; ++k) {
    if (k == 1) {
      // The side apex, (10, 0), (10, 10), with the slipped point inside it as it was before it slipped.
      mesh->AddTriangle(apex, corner(1), slipped);
      mesh->AddTriangle(corner(1), corner(2), slipped);
      mesh->AddTriangle(corner(2), apex, slipped);
    } else {
      mesh->AddTriangle(apex, corner(k), corner(k + 1));
    }
  }
  return mesh;
}

// Whether any two triangles cross, every pair tried.
bool AnyPairCrosses(const VekIPolyMesh& mesh) {
  for (int a = 1; a <= mesh.GetNbTriangles(); ++a) {
    for (int b = a + 1; b <= mesh.GetNbTriangles(); ++b) {
      if (VekPolyTrianglesCross(mesh.GetTrianglePositions(a), mesh.GetTrianglePositions(b), 1e-3)) return true;
    }
  }
  return false;
}

// Half-way up the bar from (10, 0, 10) to the apex, 0.05 across it over the side towards -y and 0.01 above that side.
const VekMathPoint kSlipped = {7.5 - 0.05 / std::sqrt(2.0), 2.5 - 0.05 / std::sqrt(2.0),
                               10 + 0.4 * (2.5 - 0.05 / std::sqrt(2.0)) + 0.01};

TEST(SliverRemovalTest, FoldedSliverCollapsesBackToTheTent) {
  const TestMesh mesh = TentWithSlippedPoint(kSlipped);
  ASSERT_TRUE(AnyPairCrosses(*mesh));

  VekPolyBodyRemoveIntersectingSlivers remover(*mesh, 1e-3);
  ASSERT_EQ(remover.Run(), kVekOk);
  EXPECT_EQ(remover.GetNbCollapses(), 1);
  ASSERT_NE(remover.GetResult(), nullptr);
  ASSERT_EQ(remover.GetResult()->GetNbFaces(), 1);
  const VekIPolyMesh& clean = remover.GetResult()->GetFaceMesh(1);
  // The tent: four triangles on its five points, as many bars each way, the same volume under it, and nothing crosses.
  EXPECT_EQ(clean.GetNbTriangles(), 4);
  EXPECT_EQ(clean.GetNbVertices(), 5);
  EXPECT_FALSE(AnyPairCrosses(clean));
  double under = 0;
  for (int t = 1; t <= clean.GetNbTriangles(); ++t) {
    const auto [a, b, c] = clean.GetTrianglePositions(t);
    under += 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * (a.z + b.z + c.z) / 3;
  }
  EXPECT_NEAR(under, 1000 + 200.0 / 3, 1e-9);
  for (const VekMathPoint& corner : kCorners) EXPECT_THAT(clean.GetPositions(), testing::Contains(corner));
  // The caller's mesh is read only.
  EXPECT_EQ(mesh->GetNbTriangles(), 6);
}

TEST(SliverRemovalTest, SoundMeshesComeBackAsTheyAre) {
  // The point back inside its side: a thin triangle that crosses nothing stays, and so does a closed solid.
  for (const TestMesh& mesh :
       {TentWithSlippedPoint({7.5 + 0.05, 2.5 + 0.05, 11}), HeightFieldMesh(
                                                                0, 4, 0, 3, 4, 3, [](double, double) { return 0.0; },
                                                                [](double x, double y) { return 2 + 0.1 * x * y; })}) {
    VekPolyBodyRemoveIntersectingSlivers remover(*mesh, 1e-3);
    ASSERT_EQ(remover.Run(), kVekOk);
    EXPECT_EQ(remover.GetNbCollapses(), 0);
    const VekIPolyMesh& same = remover.GetResult()->GetFaceMesh(1);
    EXPECT_EQ(same.GetTriangles(), mesh->GetTriangles());
    EXPECT_EQ(same.GetPositions(), mesh->GetPositions());
  }
}

TEST(SliverRemovalTest, SliversThatCannotMoveFailWithoutResult) {
  // A lone thin triangle pierced by another: all its corners are on the border, which never moves.
  const TestMesh pierced = VekPolyMeshImpl::New();
  for (const VekMathPoint& p : {VekMathPoint{0, 0, 0}, {10, 0, 0}, {5, 0.5, 0}, {5, -5, -1}, {5, 5, -1}, {5, 0, 5}})
    pierced->AddVertex(p);
  pierced->AddTriangle(1, 2, 3);
  pierced->AddTriangle(4, 5, 6);
  // A point that is not finite.
  TestMesh broken = TentWithSlippedPoint(kSlipped);
  broken->SetPosition(6, {std::numeric_limits<double>::quiet_NaN(), 0, 0});
  for (const TestMesh& mesh : {pierced, broken}) {
    VekPolyBodyRemoveIntersectingSlivers remover(*mesh, 1e-3);
    EXPECT_EQ(remover.Run(), kVekFail);
    EXPECT_EQ(remover.GetResult(), nullptr);
  }
}

}  // namespace
