#include <korvex/silhouette/top_silhouette.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/polygon_boolean.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/meshes.h"
#include "kit/validity.h"
#include "silhouette/silhouette_test.h"

namespace {

class MeshShadow : public MeshShadowTest {};

TEST_F(MeshShadow, OfABoxIsItsFacesProjectedAreas) {
  // A convex body's shadow covers each point twice over its faces: half the sum of |n.d| A.
  const VekBody& box = MeshBody(BoxMesh(0, 10, 0, 20, 0, 30));
  const Operator op = OnPlane(box, {1, 1, 1});
  VekBody& shadow = Run(op);
  ASSERT_THAT(shadow, IsValidBody());
  EXPECT_NEAR(Area(shadow), (200 + 300 + 600) / std::sqrt(3.0), 1e-6 * 635);
  EXPECT_EQ(shadow.GetFaces().size(), 1u);
}

TEST_F(MeshShadow, SeenAlongAnotherDirectionOrFromAnEye) {
  const VekBody& box = MeshBody(BoxMesh(-5, 5, -5, 5, 10, 20));
  const VekBody& screen = ScreenBody(0);
  {
    // Along (1,0,-1) onto z = 0, a screen without an observer side: the 10x10 top slides and sweeps a 10 wide strip
    // of length 10 + 10.
    Operator op = Silhouette({&box});
    op->SetShadowScreen(&screen, 2, 0);
    op->SetViewDirection({1, 0, -1});
    EXPECT_NEAR(Area(Run(op)), 10 * 20, 1e-9 * 200);
  }
  {
    // A screen with an observer side is looked at along its normal, whatever the direction.
    for (const bool body : {false, true}) {
      Operator op = body ? Silhouette({&box}) : OnPlane(box, kZ);
      if (body) op->SetProjectionScreenForShadows(&screen, 0, 0);
      op->SetViewDirection({1, 0, -1});
      EXPECT_NEAR(Area(Run(op)), 10 * 10, 1e-9 * 100) << body;
    }
  }
  {
    // From an eye at height 40 the top, at height 20, doubles in size and hides the bottom.
    Operator op = OnPlane(box, kZ);
    op->SetViewPoint({0, 0, 40});
    EXPECT_NEAR(Area(Run(op)), (40.0 / 20) * (40.0 / 20) * 100, 1e-9 * 400);
  }
  {
    // On the plane of a screen body too; from an eye the observer's side plays no part.
    Operator op = Silhouette({&box});
    op->SetProjectionScreenForShadows(&screen, 1, 0);
    op->SetViewPoint({0, 0, 40});
    EXPECT_NEAR(Area(Run(op)), (40.0 / 20) * (40.0 / 20) * 100, 1e-9 * 400);
  }
}

TEST_F(MeshShadow, OfATorusKeepsItsHoleUnlessExternalOnly) {
  const VekBody& torus = MeshBody(TorusMesh(30, 10, 96, 24));
  // The outer and the inner equator are regular 96-gons of radii 40 and 20.
  const auto polygon_area = [](double radius) { return radius * radius * 48 * std::sin(2 * std::numbers::pi / 96); };
  {
    Operator op = OnPlane(torus, kZ);
    VekBody& shadow = Run(op);
    EXPECT_EQ(shadow.GetFaces().size(), 1u);
    EXPECT_EQ(shadow.GetEdges().size(), 96u * 2);
    EXPECT_NEAR(Area(shadow), polygon_area(40) - polygon_area(20), 1e-9 * 4000);
  }
  {
    Operator op = Silhouette({&torus});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 1);
    EXPECT_NEAR(Area(Run(op)), polygon_area(40), 1e-9 * 4000);
  }
  {
    // As wires, each with its stored type: the outer 96-gon external, the hole internal.
    Operator op = OnPlane(torus, kZ);
    op->EnableWireMode();
    op->SetSilhouetteSelectionMode(3, 1);
    VekBody& wires = Run(op);
    ASSERT_EQ(wires.GetWires().size(), 2u);
    for (const VekWire* wire : wires.GetWires()) {
      double length = 0;
      for (const VekEdge* edge : wire->GetEdges()) length += edge->GetLength();
      int type = 0;
      op->GetOutputDomainType(wire, type);
      const double radius = type == 1 ? 40 : 20;
      EXPECT_EQ(type, length > 2 * kPi * 30 ? 1 : 2);
      EXPECT_NEAR(length, 96 * 2 * radius * std::sin(kPi / 96), 1e-9 * length);
    }
  }
}

TEST_F(MeshShadow, OfAnOpenOrInconsistentMeshUsesAllItsTriangles) {
  // Only a closed, consistently oriented mesh may be cast from the triangles turned one way: a box without its top
  // or bottom, or with either turned over, still throws the full 10 x 20 shadow along z whichever way is kept.
  const TestMesh box = BoxMesh(0, 10, 0, 20, 0, 30);
  enum class Change { kDrop, kTurnOver };
  struct Case {
    const char* name;
    std::size_t first;  // The two triangles of the bottom come first, then the two of the top.
    Change change;
  };
  for (const Case& c :
       {Case{"no bottom", 0, Change::kDrop}, Case{"no top", 2, Change::kDrop},
        Case{"bottom turned over", 0, Change::kTurnOver}, Case{"top turned over", 2, Change::kTurnOver}}) {
    SCOPED_TRACE(c.name);
    TestMesh changed = VekPolyMeshImpl::New();
    for (const VekMathPoint& position : box->GetPositions()) changed->AddVertex(position);
    const std::vector<VekPolyTriangle>& triangles = box->GetTriangles();
    for (std::size_t i = 0; i < triangles.size(); ++i) {
      const auto& [a, b, d] = triangles[i];
      if (i != c.first && i != c.first + 1)
        changed->AddTriangle(a, b, d);
      else if (c.change == Change::kTurnOver)
        changed->AddTriangle(a, d, b);
    }
    const Operator op = OnPlane(MeshBody(changed), kZ);
    EXPECT_NEAR(Area(Run(op)), 200, 1e-9 * 200);
  }
}

TEST_F(MeshShadow, OfAClosedMeshIsTheUnionOfAllItsTriangles) {
  // The same region as one union of every projected triangle, for bodies whose images fold over themselves: a torus,
  // a wavy slab and two interlocked tori, along tilted directions.
  const TestMesh torus = TorusMesh(30, 10, 48, 16);
  const TestMesh rings = JoinMeshes(
      {torus, MovedMesh(MovedMesh(torus, VekMathTransformation::Rotation(VekMathLine(kOrigin, kX), Vek2PI / 4)),
                        VekMathTransformation::Translation({30, 0, 0}))});
  for (const TestMesh& mesh : {torus, WavySlabMesh(12), rings}) {
    for (const VekMathVector& normal :
         {VekMathVector(0.3, 0.2, 1), VekMathVector(1, 2, 3), VekMathVector(2, -1, 0.4)}) {
      const VekMathPlane screen(kOrigin, normal);
      std::vector<std::vector<VekMathPoint2D>> images;
      for (const auto& [a, b, c] : mesh->GetTriangles())
        images.push_back({screen.GetCoordinates(mesh->GetPosition(a)), screen.GetCoordinates(mesh->GetPosition(b)),
                          screen.GetCoordinates(mesh->GetPosition(c))});
      const std::optional<VekPolyPolygon2D> all = VekPolyUniteLoops(images);
      ASSERT_TRUE(all);
      double area = 0;
      for (int face = 1; face <= all->GetNbFaces(); ++face)
        for (int loop : all->GetFaceLoops(face)) area += VekPolyGetSignedArea(all->GetLoopPoints(loop));
      const Operator op = OnPlane(MeshBody(mesh), normal);
      VekBody& shadow = Run(op);
      ASSERT_THAT(shadow, IsValidBody());
      EXPECT_NEAR(Area(shadow), area, 1e-9 * area);
      EXPECT_EQ(shadow.GetFaces().size(), static_cast<std::size_t>(all->GetNbFaces()));
    }
  }
}

TEST_F(MeshShadow, OfSampleModels) {
  struct Case {
    const char* name;
    VekMathVector normal;
    double area;
  };
  for (const Case& c : {Case{"shape.stl", kZ, 4001.684}, Case{"shape.stl", {1, 2, 3}, 20026.013},
                        Case{"sh1.stl", kZ, 4728.032}, Case{"sh1.stl", {1, 2, 3}, 6049.165}}) {
    SCOPED_TRACE(c.name);
    const Operator op = OnPlane(Model(c.name), c.normal);
    EXPECT_NEAR(Area(Run(op)), c.area, 1e-3 * c.area);
  }
}

TEST_F(MeshShadow, KeepsNoVertexWhereItsOutlineRunsStraightOn) {
  // Along z the facets of sh1.stl meet its outline at many points of its straight stretches: none of them stays, and
  // the outline keeps its area and its length.
  const VekBody& model = Model("sh1.stl");
  const Operator op = OnPlane(model, kZ);
  const VekBody& shadow = Run(op);
  EXPECT_NEAR(Area(shadow), 4728.032, 1e-3 * 4728.032);
  const double resolution = factory.GetResolution();
  // At each vertex the two edges that meet there: their far ends and the vertex must not lie on one line.
  std::map<const VekVertex*, std::vector<VekMathPoint>> far_ends;
  for (const VekEdge* edge : shadow.GetEdges()) {
    far_ends[edge->GetStartVertex()].push_back(edge->GetEndPoint());
    far_ends[edge->GetEndVertex()].push_back(edge->GetStartPoint());
  }
  for (const auto& [vertex, ends] : far_ends) {
    ASSERT_EQ(ends.size(), 2u);
    const VekMathVector side = ends[1] - ends[0], to = vertex->GetPosition() - ends[0];
    const bool between = to.Dot(side) > 0 && to.Dot(side) < side.Dot(side);
    EXPECT_FALSE(between && side.Cross(to).Norm() <= resolution * side.Norm()) << vertex->GetPosition().x;
  }
  EXPECT_LT(shadow.GetEdges().size(), 110u);
  std::vector<std::vector<VekMathPoint2D>> images;
  const VekMathPlane screen(kOrigin, kZ);
  const VekPolyBody& poly = model.GetDomains().front()->As<VekPolyDomain>()->GetPolyBody();
  for (int face = 1; face <= poly.GetNbFaces(); ++face) {
    const VekIPolyMesh& mesh = poly.GetFaceMesh(face);
    for (const auto& [a, b, c] : mesh.GetTriangles())
      images.push_back({screen.GetCoordinates(mesh.GetPositions()[a - 1]),
                        screen.GetCoordinates(mesh.GetPositions()[b - 1]),
                        screen.GetCoordinates(mesh.GetPositions()[c - 1])});
  }
  double length = 0;
  const VekPolyPolygon2D all = VekPolyUniteLoops(images).value();
  for (int loop = 1; loop <= all.GetNbLoops(); ++loop) {
    const std::vector<VekMathPoint2D> points = all.GetLoopPoints(loop);
    for (std::size_t i = 0; i < points.size(); ++i) length += points[i].DistanceTo(points[(i + 1) % points.size()]);
  }
  double edges = 0;
  for (const VekEdge* edge : shadow.GetEdges()) edges += edge->GetLength();
  EXPECT_NEAR(edges, length, 1e-5 * length);
}

TEST_F(MeshShadow, RefusesWhatItCannotCast) {
  const VekBody& box = MeshBody(BoxMesh(0, 1, 0, 1, 0, 1));
  EXPECT_THAT([&] { Silhouette({&box})->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8301"));
  {
    Operator op = Silhouette({&box});
    op->SetShadowScreen(&ScreenBody(0), 2, 0);
    op->SetViewDirection({1, 0, 0});
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8305"));
    // Neither a view nor an observer side.
    Operator bare = Silhouette({&box});
    bare->SetShadowScreen(&ScreenBody(0), 2, 0);
    EXPECT_THAT([&] { bare->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8301"));
  }
  {
    // A view but no screen.
    Operator op = Silhouette({&box});
    op->SetViewDirection({0, 0, 1});
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8302"));
  }
  {
    Operator op = OnPlane(box, kZ);
    op->SetViewPoint({0.5, 0.5, 0.5});
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8304"));
  }
  {
    // Exact and polyhedral bodies are never cast together.
    Operator op = Silhouette({&box, &Box(kOrigin, {1, 1, 1})});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8302"));
  }
  {
    // Without bodies an operator is built, whose run fails.
    Operator op = Silhouette(std::vector<const VekBody*>{});
    ASSERT_NE(op, nullptr);
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8301"));
  }
}

}  // namespace
