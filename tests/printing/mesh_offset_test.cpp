#include <vek/mesh/conversion.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "kit/meshes.h"
#include "printing/jobs/mesh/mesh_offset.h"

#include <gtest/gtest.h>

namespace {

// The plane of every triangle around a vertex moves outwards by at least the distance at that vertex.
testing::AssertionResult EveryPlaneMoves(const VekIPolyMesh& before, const VekIPolyMesh& after, double distance) {
  for (int t = 1; t <= before.GetNbTriangles(); ++t) {
    const auto p = before.GetTrianglePositions(t);
    const VekMathVector n = (p[1] - p[0]).Cross(p[2] - p[0]);
    for (const int v : before.GetTriangleVertices(t)) {
      const double moved = n.Dot(after.GetPosition(v) - before.GetPosition(v)) / n.Norm();
      if ((distance < 0 ? -moved : moved) < std::abs(distance) * (1 - 1e-9)) {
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

// An L-shaped prism: [0,20]x[0,10] and [0,10]x[0,20], from z 0 to 5; the caps are fans from the inner corner.
TestMesh LPrismMesh() {
  const double outline[][2] = {{10, 10}, {10, 20}, {0, 20}, {0, 0}, {20, 0}, {20, 10}};
  TestMesh mesh = VekPolyMeshImpl::New();
  for (const auto& p : outline) {
    mesh->AddVertex({p[0], p[1], 0});
    mesh->AddVertex({p[0], p[1], 5});
  }
  const int n = 6;
  const auto low = [](int i) { return 2 * (i % 6) + 1; };
  // The outline turns counter-clockwise seen from above.
  for (int i = 1; i + 1 < n; ++i) {
    mesh->AddTriangle(low(0), low(i + 1), low(i));
    mesh->AddTriangle(low(0) + 1, low(i) + 1, low(i + 1) + 1);
  }
  for (int i = 0; i < n; ++i) AddQuad(*mesh, low(i), low(i + 1), low(i + 1) + 1, low(i) + 1);
  return mesh;
}

TestMesh SphereMesh(double radius, int around, int across) {
  TestMesh mesh = VekPolyMeshImpl::New();
  mesh->AddVertex({0, 0, -radius});
  for (int j = 1; j < across; ++j) {
    const double v = -VekPI / 2 + VekPI * j / across;
    for (int i = 0; i < around; ++i) {
      const double u = Vek2PI * i / around;
      mesh->AddVertex({radius * std::cos(v) * std::cos(u), radius * std::cos(v) * std::sin(u), radius * std::sin(v)});
    }
  }
  const int top = mesh->AddVertex({0, 0, radius});
  const auto ring = [&](int j, int i) { return 2 + (j - 1) * around + i % around; };
  for (int i = 0; i < around; ++i) {
    mesh->AddTriangle(1, ring(1, i + 1), ring(1, i));
    mesh->AddTriangle(top, ring(across - 1, i), ring(across - 1, i + 1));
    for (int j = 1; j + 1 < across; ++j) AddQuad(*mesh, ring(j, i), ring(j, i + 1), ring(j + 1, i + 1), ring(j + 1, i));
  }
  return mesh;
}

// No triangle of the offset turns over or collapses.
testing::AssertionResult NoTriangleTurns(const VekIPolyMesh& before, const VekIPolyMesh& after) {
  for (int t = 1; t <= before.GetNbTriangles(); ++t) {
    const auto p = before.GetTrianglePositions(t);
    const auto q = after.GetTrianglePositions(t);
    const VekMathVector n = (p[1] - p[0]).Cross(p[2] - p[0]);
    const VekMathVector m = (q[1] - q[0]).Cross(q[2] - q[0]);
    if (!(n.Dot(m) > 0)) return testing::AssertionFailure() << "triangle " << t << " turns over";
  }
  return testing::AssertionSuccess();
}

TEST(MeshOffsetTest, FlatBodiesGrowExactly) {
  struct Case {
    const char* name;
    TestMesh mesh;
    double distance, volume;
  };
  const Case cases[] = {
      {"cube", BoxMesh(0, 10, 0, 10, 0, 10), 2, 14 * 14 * 14},
      {"thin plate", BoxMesh(0, 50, 0, 40, 0, 0.2), 1, 52 * 42 * 2.2},
      {"plate shrunk", BoxMesh(0, 50, 0, 40, 0, 4), -1, 48 * 38 * 2},
      // The inner corner moves into the notch: [-1,21]x[-1,11] and [-1,11]x[-1,21], z from -1 to 6.
      {"concave L", LPrismMesh(), 1, (22 * 12 + 12 * 10) * 7},
  };
  for (const Case& c : cases) {
    const VekRef<VekIPolyMesh> grown = OffsetPolyMesh(*c.mesh, c.distance);
    ASSERT_TRUE(grown) << c.name;
    EXPECT_NEAR(MeshVolume(*grown), c.volume, 1e-9 * c.volume) << c.name;
    EXPECT_TRUE(EveryPlaneMoves(*c.mesh, *grown, c.distance)) << c.name;
    EXPECT_TRUE(NoTriangleTurns(*c.mesh, *grown)) << c.name;
    EXPECT_TRUE(IsWatertight(*grown)) << c.name;
  }
}

TEST(MeshOffsetTest, ASphereMeshGrowsByTheDistanceEverywhere) {
  const TestMesh sphere = SphereMesh(10, 32, 16);
  const VekRef<VekIPolyMesh> grown = OffsetPolyMesh(*sphere, 1);
  ASSERT_TRUE(grown);
  EXPECT_TRUE(EveryPlaneMoves(*sphere, *grown, 1));
  EXPECT_TRUE(NoTriangleTurns(*sphere, *grown));
  // A vertex on the sphere moves out along its normal, a little more than the distance at most.
  for (int v = 1; v <= grown->GetNbVertices(); ++v) {
    const double r = (grown->GetPosition(v) - VekMathPoint()).Norm();
    EXPECT_GT(r, 11 - 1e-9) << "vertex " << v;
    EXPECT_LT(r, 11.1) << "vertex " << v;
  }
  // Nearly the volume of the same mesh scaled to radius 11.
  const double ratio = MeshVolume(*grown) / MeshVolume(*sphere);
  EXPECT_GT(ratio, 1.331);
  EXPECT_LT(ratio, 1.331 * 1.03);
}

// An open sheet has no inside to grow: its grown body is made of convex prisms, and every point within the distance
// of the sheet, beyond its free edges and corners too, lies in one of them.
// The closed prisms of a grown open mesh, each as its triangles (a prism shares no vertex with another).
class GrownPrisms {
 public:
  explicit GrownPrisms(const VekRef<VekPolyBody>& grown) : prisms_(CreatePolyMeshFromPolyBody(*grown)) {
    std::vector<int> root(prisms_->GetNbVertices() + 1);
    std::iota(root.begin(), root.end(), 0);
    const auto find = [&](int v) {
      while (root[v] != v) v = root[v] = root[root[v]];
      return v;
    };
    for (int t = 1; t <= prisms_->GetNbTriangles(); ++t) {
      const VekPolyTriangle& v = prisms_->GetTriangleVertices(t);
      root[find(v[1])] = find(v[0]);
      root[find(v[2])] = find(v[0]);
    }
    for (int t = 1; t <= prisms_->GetNbTriangles(); ++t)
      by_prism_[find(prisms_->GetTriangleVertices(t)[0])].push_back(t);
  }

  std::size_t Count() const { return by_prism_.size(); }

  // Whether some prism holds the point, by that prism's own planes.
  bool Hold(const VekMathPoint& point) const {
    return std::ranges::any_of(by_prism_, [&](const auto& prism) {
      return std::ranges::all_of(prism.second, [&](int t) {
        const auto p = prisms_->GetTrianglePositions(t);
        return (point - p[0]).Dot((p[1] - p[0]).Cross(p[2] - p[0])) <= 0;
      });
    });
  }

 private:
  VekRef<VekIPolyMesh> prisms_;
  std::map<int, std::vector<int>> by_prism_;
};

TEST(MeshOffsetTest, AnOpenSheetGrowsToEverySideAndBeyondItsEdges) {
  TestMesh sheet = VekPolyMeshImpl::New();
  // A fan with a sharp corner at the origin.
  for (const VekMathPoint& p :
       {VekMathPoint(0, 0, 0), VekMathPoint(10, 0, 0), VekMathPoint(10, 1, 0), VekMathPoint(0, 10, 0)})
    sheet->AddVertex(p);
  sheet->AddTriangle(VekPolyTriangle{1, 2, 3});
  sheet->AddTriangle(VekPolyTriangle{1, 3, 4});
  const VekRef<VekPolyBody> grown = OffsetPolyBody(*VekPolyBodyFromMeshBuilder::Run(*sheet), 1);
  ASSERT_TRUE(grown);
  const GrownPrisms prisms(grown);
  EXPECT_EQ(prisms.Count(), 2u);
  const VekMathPoint near[] = {{5, 0.5, 0.99},   {5, 0.5, -0.99},   {10.99, 0.5, 0}, {-0.7, -0.7, 0}, {-0.5, -0.5, 0.7},
                               {10.6, 1.6, 0.5}, {0.3, 10.9, -0.2}, {5, -0.99, 0},   {2, 2, 0},       {-0.99, 5, 0}};
  for (const VekMathPoint& point : near) EXPECT_TRUE(prisms.Hold(point)) << point.x << " " << point.y << " " << point.z;
  EXPECT_FALSE(prisms.Hold({5, 0.5, 1.01}));
  EXPECT_FALSE(prisms.Hold({5, 0.5, -1.01}));
}

// Scans hold triangles of no area: one whose corners lie on a line, or on one point, still holds every point within
// the distance of it. A flat triangle once grew into a prism with repeated corners that missed one side of its line.
TEST(MeshOffsetTest, FlatTrianglesGrowAsBoxes) {
  TestMesh sheet = VekPolyMeshImpl::New();
  for (const VekMathPoint& p :
       {VekMathPoint(0, 0, 0), VekMathPoint(10, 0, 0), VekMathPoint(0, 10, 0), VekMathPoint(0, -5, 0),
        VekMathPoint(3, -5, 2), VekMathPoint(9, -5, 6), VekMathPoint(20, 20, 20)})
    sheet->AddVertex(p);
  sheet->AddTriangle(VekPolyTriangle{1, 2, 3});
  sheet->AddTriangle(VekPolyTriangle{4, 5, 6});  // On the line from (0, -5, 0) to (9, -5, 6).
  sheet->AddTriangle(VekPolyTriangle{7, 7, 7});
  const VekRef<VekPolyBody> grown = OffsetPolyBody(*VekPolyBodyFromMeshBuilder::Run(*sheet), 1);
  ASSERT_TRUE(grown);
  const GrownPrisms prisms(grown);
  EXPECT_EQ(prisms.Count(), 3u);
  // Round the line, whose direction is (3, 0, 2) / sqrt 13, at 0.99 across it every way and beyond its ends.
  const VekMathVector along = VekMathVector(3, 0, 2) / std::sqrt(13.0);
  const VekMathVector side(0, 1, 0), up = along.Cross(side);
  const VekMathPoint middle(4.5, -5, 3), start(0, -5, 0), end(9, -5, 6);
  const VekMathPoint near[] = {
      middle + side * 0.99, middle - side * 0.99,        middle + up * 0.99, middle - up * 0.99, start - along * 0.99,
      end + along * 0.99,   middle + (side + up) * 0.69, {20.99, 20, 20},    {20, 19.01, 20},    {20, 20, 20.99}};
  for (const VekMathPoint& point : near) EXPECT_TRUE(prisms.Hold(point)) << point.x << " " << point.y << " " << point.z;
  EXPECT_FALSE(prisms.Hold(middle + side * 1.5));
  EXPECT_FALSE(prisms.Hold({20, 20, 22}));
}

}  // namespace
