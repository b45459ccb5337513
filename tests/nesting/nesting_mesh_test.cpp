/*
 * Checks the mesh helpers used by nesting and the measures by which 3-D solutions are compared.
 * Meshes are built from a box or vertex by vertex, then walked, split into connected pieces or
 * merged from the faces of a body. Vertices and triangles are numbered from 1 throughout, so an
 * index here is never an offset. The last test places a cube twice and follows its height, volume
 * and density into the comparison of solutions.
 */
#include <gmock/gmock.h>
#include <korvex/nesting/nesting_mesh.h>
#include <korvex/nesting/nesting_part.h>
#include <vek/mesh/measures.h>

namespace {

// 0.0 and -0.0 compare equal but differ in their bits, so a hash of the raw bits would separate
// equal points. The last two checks use the next double after 3 and swapped coordinates, to show
// that neither rounding nor order is lost.
TEST(NestingMesh, PointHashIsExactAndSignless) {
  EXPECT_EQ(HashPoint({0, 0, 0}), HashPoint({-0.0, 0, -0.0}));
  EXPECT_TRUE(PointsEqual({0, 0, 0}, {-0.0, 0, -0.0}));
  EXPECT_NE(HashPoint({1, 2, 3}), HashPoint({1, 2, 3.0000000000000004}));
  EXPECT_NE(HashPoint({1, 2, 3}), HashPoint({2, 1, 3}));
}

TEST(NestingMesh, BoxMeshIsClosedAndOutward) {
  const VekRef<VekIPolyMesh> box = CreatePolyMeshFromBox(VekMathBox(0, 1, 0, 2, 0, 3));
  ASSERT_EQ(box->GetNbVertices(), 8);
  ASSERT_EQ(box->GetNbTriangles(), 12);
  EXPECT_EQ(box->GetPosition(2), VekMathPoint(0, 2, 0));
  EXPECT_EQ(box->GetPosition(7), VekMathPoint(1, 0, 3));
  const VekRef<VekPolyBody> body = CreatePolyBodyFromPolyMesh(*box);
  EXPECT_TRUE(body->IsSolid());
  EXPECT_NEAR(VekPolyBodyVolume::ComputeBodyVolumeAndInertia(*body).volume, 6,
              1e-12);  // positive: the triangles face out
}

TEST(NestingMesh, RangesWalkTrianglesAndVerticesInOrder) {
  const VekRef<VekIPolyMesh> box = CreatePolyMeshFromBox(VekMathBox(0, 1, 0, 2, 0, 3));
  VekStatus status = kVekFail;
  int count = 0;
  // The range reports through status, which is read after the loop. Starting from kVekFail shows
  // that the range really sets it.
  for (const VekPolyMeshTriangleCoordsItem& item : VekIPolyMeshTriangleWithVertexCoordsRange(*box, status)) {
    ++count;
    EXPECT_EQ(item.triangle, count);
    EXPECT_EQ(item.positions[1], box->GetPosition(item.vertices[1]));
  }
  EXPECT_EQ(status, kVekOk);
  EXPECT_EQ(count, 12);
  double z = 0;
  for (const VekPolyMeshVertexItem& item : VekIPolySurfaceVertexWithPositionRange(*box, status)) z += item.position.z;
  // Four of the eight vertices lie at z = 3 and the others at 0.
  EXPECT_EQ(z, 4 * 3);
  count = 0;
  for (const VekPolyMeshTriangleItem& item : VekIPolyMeshTriangleWithVerticesRange(*box, status))
    count += item.vertices[0] == 1;
  EXPECT_EQ(count, 5);  // (1, 4, 3), (1, 2, 4), (1, 8, 2), (1, 3, 7) and (1, 7, 8) start at the low corner
}

// The triangle on vertices 4 to 6 is added first, yet the piece with vertex 1 must come first: the
// order follows the vertices. Vertex 7 belongs to no triangle and still forms a piece.
TEST(NestingMesh, ConnectedPartsSplitAtSharedNothing) {
  VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
  for (const VekMathPoint& point :
       {VekMathPoint(0, 0, 0), VekMathPoint(1, 0, 0), VekMathPoint(0, 1, 0), VekMathPoint(5, 0, 0),
        VekMathPoint(6, 0, 0), VekMathPoint(5, 1, 0), VekMathPoint(9, 9, 9)})
    mesh->AddVertex(point);
  mesh->AddTriangle(4, 5, 6);
  mesh->AddTriangle(1, 2, 3);
  const std::vector<VekRef<VekIPolyMesh>> parts = ComputeConnectedMeshes(mesh);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0]->GetPosition(1), VekMathPoint(0, 0, 0));
  EXPECT_EQ(parts[1]->GetNbTriangles(), 1);
  EXPECT_EQ(parts[2]->GetNbVertices(), 1);
  EXPECT_EQ(parts[2]->GetNbTriangles(), 0);
  // Two triangles sharing a vertex are one part: the mesh itself.
  VekRef<VekIPolyMesh> fan = VekPolyMeshImpl::New();
  for (const VekMathPoint& point : {VekMathPoint(0, 0, 0), VekMathPoint(1, 0, 0), VekMathPoint(0, 1, 0),
                                    VekMathPoint(-1, 0, 0), VekMathPoint(0, -1, 0)})
    fan->AddVertex(point);
  fan->AddTriangle(1, 2, 3);
  fan->AddTriangle(1, 4, 5);
  // The address is taken before fan is moved away, to show that a connected mesh is handed back
  // and not copied.
  VekIPolyMesh* same = fan.Get();
  const std::vector<VekRef<VekIPolyMesh>> one = ComputeConnectedMeshes(std::move(fan));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].Get(), same);
  EXPECT_TRUE(ComputeConnectedMeshes(VekPolyMeshImpl::New()).empty());
}

// Two unit squares meet along x = 1. Of their 8 corners 2 coincide, which leaves 6.
TEST(NestingMesh, FacesThatTouchShareTheirVerticesInOneMesh) {
  VekRef<VekPolyBody> body = VekPolyBody::NewNative();
  for (double x : {0.0, 1.0}) {
    VekRef<VekIPolyMesh> face = VekPolyMeshImpl::New();
    face->AddVertex({x, 0, 0});
    face->AddVertex({x + 1, 0, 0});
    face->AddVertex({x + 1, 1, 0});
    face->AddVertex({x, 1, 0});
    face->AddTriangle(1, 2, 3);
    face->AddTriangle(1, 3, 4);
    body->MakeFace(*face);
  }
  const VekRef<VekIPolyMesh> mesh = CreatePolyMeshFromPolyBody(*body);
  EXPECT_EQ(mesh->GetNbVertices(), 6);
  EXPECT_EQ(mesh->GetNbTriangles(), 4);
}

TEST(NestingPart3D, HeightsIncludeThePartsOwnTransformation) {
  // A unit cube lifted by its own transformation, then placed higher again.
  const VekRef<VekIPolyMesh> cube = CreatePolyMeshFromBox(VekMathBox(0, 1, 0, 1, 0, 1));
  const VekNesting3DPart part(*cube, VekMathTransformation::Translation({0, 0, 5}), 0, 2);
  std::vector<VekNesting3DPart> parts{part};
  // The volume is set by hand, so each placement counts 1 in the sums below.
  parts[0].volume = 1;
  const std::vector<VekNestingPlacement> placements{{0, VekMathTransformation()},
                                                    {0, VekMathTransformation::Translation({0, 0, 3})}};
  EXPECT_DOUBLE_EQ(GetPlacedPartsHeight(parts, placements), 4);  // from 5 to 9
  EXPECT_DOUBLE_EQ(GetPlacedPartsVolume(parts, placements), 2);
  // The density refers to the height used, not the tray's: 2 / (1 * 1 * 4) = 0.5, where the full
  // height of 10 would give 0.2.
  EXPECT_DOUBLE_EQ(GetNesting3DDensity(VekMathBox(0, 1, 0, 1, 0, 10), parts, placements), 0.5);
  EXPECT_DOUBLE_EQ(GetPlacedPartsHeight(parts, {}), 0);
  // The box record keeps its volume; more volume wins, then the lower arrangement.
  const VekNesting3DPart box(VekMathBox(0, 2, 0, 3, 0, 4), 1, 1);
  EXPECT_DOUBLE_EQ(box.volume, 24);
  EXPECT_EQ(CompareNesting3DSolutions(parts, placements, {placements[0]}), 1);
  // Both single cubes have height 1, whatever their elevation, so neither wins.
  EXPECT_EQ(CompareNesting3DSolutions(parts, {placements[1]}, {placements[0]}), 0);
  const std::vector<VekNestingPlacement> high{{0, VekMathTransformation::Translation({0, 0, 9})}};
  // Volumes are equal at 2; the height of 4 beats the other's 10, from 5 to 15.
  EXPECT_EQ(CompareNesting3DSolutions(parts, placements, {placements[0], high[0]}), 1);
}

}  // namespace
