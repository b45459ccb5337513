#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/mesh/checker.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/measures.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/modeling/tessellation/tess_body.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "kit/validity.h"

namespace {

class TessellationTest : public KernelTest {
 protected:
  static void ExpectWatertight(const VekBody& solid, double sag) {
    const VekNoxTessBody tessellation(solid, {.sag = sag});
    const VekIPolyMesh& mesh = *tessellation.GetMesh();
    EXPECT_TRUE(VekPolyMeshChecker::Check(mesh).IsSound());
    const double volume = VekPolyBodyVolume::ComputeMeshVolumeAndInertia(mesh).volume;
    EXPECT_GT(volume, 0);
    EXPECT_NEAR(volume, Volume(solid), sag * Area(solid));

    const VekPolyBody& facets = *tessellation.GetPolyBody();
    EXPECT_EQ(facets.GetNbFaces(), solid.GetFaces().size());
    EXPECT_TRUE(facets.IsSolid() && VekPolyBodyIsClosed::IsBodyClosed(facets));

    const VekDistanceMinPtBody exact(solid);
    double farthest = 0;
    for (int triangle = 1; triangle <= mesh.GetNbTriangles(); triangle += 1 + mesh.GetNbTriangles() / 400) {
      const auto [a, b, c] = mesh.GetTrianglePositions(triangle);
      farthest = std::max(farthest, exact.DistanceTo(a.Midpoint(b).Lerp(c, 1.0 / 3)));
    }
    EXPECT_LE(farthest, sag);
  }
};

TEST_F(TessellationTest, SolidsGiveClosedOutwardMeshesWithinTheSag) {
  const VekBody& drop = Face(Chain({Spline({{0, 0, 0}, {6, 0, 3}, {3, 0, 8}, {0, 0, 12}}), Line({0, 0, 12}, kOrigin)}));
  for (const VekBody* solid :
       {&Box(kOrigin, {1, 2, 3}), &Sphere(kOrigin, 5), &Cone(kOrigin, {1, 2, 9}, 4, 0), &Torus(kOrigin, kX, 8, 2),
        &Revolve(drop), &Model("screw.step"), &Model("Pump_Nut.brep"), &Model("bottle.brep")}) {
    for (const double sag : {20.0, 0.3, 0.02}) {
      SCOPED_TRACE(VekText("a solid of ", solid->GetFaces().size(), " faces at ", sag));
      ExpectWatertight(*solid, sag);
    }
  }
}

TEST_F(TessellationTest, TheStepBoundsEverySide) {
  const VekNoxTessBody tessellation(Cone(kOrigin, 10 * kZ, 4, 0), {.sag = 1, .step = 0.7});
  const VekIPolyMesh& mesh = *tessellation.GetMesh();
  EXPECT_TRUE(VekPolyMeshChecker::Check(mesh).IsSound());
  for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
    const auto [a, b, c] = mesh.GetTrianglePositions(triangle);
    ASSERT_LE(std::max({a.DistanceTo(b), b.DistanceTo(c), c.DistanceTo(a)}), 0.7);
    ASSERT_GT((b - a).Cross(c - a).Dot(a - VekMathPoint(0, 0, 3)), 0);
  }
}

// Free-form faces whose refinement once never ended, at the default sag of a thousandth of their size.
TEST_F(TessellationTest, FreeFormFacesConvergeAtTheDefaultSag) {
  for (const char* name : {"MAT.brep", "terrain.brep"}) {
    SCOPED_TRACE(name);
    const VekBody& body = Model(name);
    const double sag = body.GetBoundingBox().Diagonal() / 1000;
    const VekNoxTessBody tessellation(body, {});
    const VekIPolyMesh& mesh = *tessellation.GetMesh();
    EXPECT_TRUE(VekPolyMeshChecker::Check(mesh).IsSoundButForHoles());
    EXPECT_NEAR(VekPolyGetArea(mesh), Area(body), 1e-2 * Area(body));
    const VekDistanceMinPtBody exact(body);
    double farthest = 0;
    for (int triangle = 1; triangle <= mesh.GetNbTriangles(); triangle += 1 + mesh.GetNbTriangles() / 300) {
      const auto [a, b, c] = mesh.GetTrianglePositions(triangle);
      farthest = std::max(farthest, exact.DistanceTo(a.Midpoint(b).Lerp(c, 1.0 / 3)));
    }
    EXPECT_LE(farthest, sag);
  }
}

// A sag that is feasible but far finer than the default one would make a mesh past the nodes the refinement allows;
// Open CASCADE's first mesh, which knows no budget, once ran on for minutes and gigabytes before it could stop.
TEST_F(TessellationTest, RefusesASagFinerThanItsBudgetBeforeMeshing) {
  const VekBody& mat = Model("MAT.brep");
  EXPECT_TRUE(FailsCleanly([&] { VekNoxTessBody(mat, {.sag = 2e-8 * mat.GetBoundingBox().Diagonal()}); },
                           "TopOpIntAlgorithmFailed"));
}

TEST_F(TessellationTest, PolylinesRunAlongTheirEdgesWithParameters) {
  const VekBody& body = Group(
      {SplineS(), Cylinder(kOrigin, kZ, 5), *VekBody::Create(*VekEdge::Create(CurveOf(Arc(kOrigin, 9, 3)), 20, 2))});
  const VekNoxTessBody tessellation = VekNoxCreateTessBody(body, {.sag = 0.05, .step = 6, .angle = 0.2});
  for (const VekEdge* edge : body.GetEdges()) {
    const auto& [points, params] = *tessellation.GetPolyline(*edge);
    EXPECT_EQ(params.front(), edge->GetStartParam());
    EXPECT_EQ(params.back(), edge->GetEndParam());
    for (size_t i = 1; i < points.size(); ++i) {
      EXPECT_THAT(points[i], IsAt(edge->GetPoint(params[i])));
      EXPECT_LE(points[i].DistanceTo(points[i - 1]), 6);
      EXPECT_LE(edge->GetTangent(params[i]).GetAngleTo(edge->GetTangent(params[i - 1])), 0.2 + 1e-6);
      const VekMathVector to_middle = edge->GetPoint((params[i - 1] + params[i]) / 2) - points[i];
      EXPECT_LE(to_middle.Rejection((points[i] - points[i - 1]).Normalized()).Norm(), 0.05);
    }
  }
}

TEST_F(TessellationTest, ConvertsEachDomainToAPolyhedralOne) {
  const VekBody& exact = Group({Box(kOrigin, {1, 2, 3}), Reversed(Face(Rectangle({0, 0, 9}, 2, 2)))});
  const VekBody& facets = *VekTarnCreateConverterToPolyhedralBody(exact, {});
  ASSERT_EQ(facets.GetNbDomains(), 2);
  EXPECT_THAT(facets, IsValidBody());
  EXPECT_NEAR(Volume(facets), 6, 1e-12);
  EXPECT_NEAR(Area(facets), 26, 1e-12);
  for (const double sag : {-1.0, 1e-30, std::nan("")}) {
    EXPECT_TRUE(
        FailsCleanly([&] { VekTarnCreateConverterToPolyhedralBody(exact, {.sag = sag}); }, "TopOpInInvalidValue"));
  }
}

}  // namespace

// Halving a side along an edge that curves in parameters can put its middle into the triangle beyond, which then
// folds: two triangles next to each other face opposite ways. On Top, chains of nodes inside a face lay beyond an edge
// that bulges past them in (u, v), 14 such pairs. One pair is left on shell1: a sliver at the pole of a free-form face.
TEST_F(TessellationTest, FewTrianglesFoldOverTheirNeighbours) {
  for (const auto& [name, most] : {std::pair{"bottle.brep", 0}, {"Top.brep", 0}, {"shell1.brep", 2}}) {
    SCOPED_TRACE(name);
    int folds = 0;
    const VekBody& body = Model(name);
    const VekNoxTessBody tessellation(body, {.sag = body.GetBoundingBox().Diagonal() / 200});
    const VekIPolyMesh& mesh = *tessellation.GetMesh();
    const auto normal = [&](int triangle) {
      const auto [a, b, c] = mesh.GetTrianglePositions(triangle);
      return (b - a).Cross(c - a).Normalized();
    };
    for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
      const VekPolyTriangle& corners = mesh.GetTriangleVertices(triangle);
      for (int k = 0; k < 3; ++k) {
        for (const int other : mesh.GetTrianglesAround(corners[k], corners[(k + 1) % 3])) {
          if (other > triangle && normal(triangle).Dot(normal(other)) < -0.9) ++folds;
        }
      }
    }
    EXPECT_LE(folds, most);
  }
}

// Splitting next to an edge or a pole can turn a triangle over its neighbours, so that it faces against its surface,
// which Open CASCADE evaluates here on its own, as it measures how far every triangle strays from its surface. On
// shell1 at a 135th and a 675th of its size the first mesh fans slivers out from the poles of free-form faces, which
// only repeated splits unfold.
TEST_F(TessellationTest, NoTriangleFacesAgainstItsSurface) {
  const std::pair<const char*, double> cases[] = {
      {"Pump_Nut.brep", 1.0 / 200},        {"CrankArm.brep", 1.0 / 200}, {"wing.brep", 1.0 / 200},
      {"screw.step", 1.0 / 200},           {"bottle.brep", 1.0 / 1000},  {"Ball.brep", 1.0 / 1000},
      {"Bottom.brep", 1.0 / 1000},         {"Ball.brep", 1.0 / 200},     {"Bottom.brep", 1.0 / 200},
      {"bottle.brep", 1.0 / 200},          {"shell1.brep", 1.0 / 200},   {"shell1.brep", 1.0 / 1000},
      {"shell1.brep", 1.0 / 135},          {"shell1.brep", 1.0 / 675},   {"Top.brep", 1.0 / 200},
      {"Axis_of_bearing.brep", 1.0 / 200}, {"Motor-c.brep", 1.0 / 200},  {"MODERN_Exhaust_1.brep", 1.0 / 200}};
  for (const auto& [name, share] : cases) {
    SCOPED_TRACE(VekText(name, " at a sag of ", share, " of its size"));
    const VekBody& body = Model(name);
    const double sag = share * body.GetBoundingBox().Diagonal();
    const VekNoxTessBody tessellation(body, {.sag = sag});
    const OcctFacing facing = CheckFacingWithOcct(body, tessellation);
    EXPECT_GT(facing.triangles, 0);
    EXPECT_EQ(facing.folded, 0);
    EXPECT_LE(facing.farthest, sag);
    EXPECT_LT(facing.unjudged, 1 + facing.triangles / 100);
  }
}

TEST_F(TessellationTest, RefusesABodyBeyondTheModelSpaceBeforeMeshing) {
  for (const VekMathVector& offset : {VekMathVector(2e12, 0, 0), VekMathVector(0, -5e12, 0)}) {
    SCOPED_TRACE(VekText("a box moved by ", offset.x, " ", offset.y));
    const VekBody& far = Moved(Box(kOrigin, {1, 2, 3}), offset);
    const VekRef<VekError> error = VekCatch([&] { VekNoxTessBody(far, {}); });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetKey(), "GeoOpInOutOfModelSpace");
    EXPECT_THAT(error->GetMessage(), testing::HasSubstr("Could not tessellate a body"));
    EXPECT_THAT(error->GetMessage(), testing::HasSubstr("beyond the model space"));
  }
}

// A biquadratic patch on [0, 10]^2 whose middle control point rises to `peak`: the surface itself rises to peak / 4.
// Control points beyond the model space prove nothing of the surface, which is then measured: refused only when it too
// lies beyond.
TEST_F(TessellationTest, MeasuresASplinePatchWhoseControlPointsLeaveTheModelSpace) {
  const auto patch = [&](double peak) -> VekBody& {
    VekNurbsSurfaceData data{VekKnotVector::Bezier(2), VekKnotVector::Bezier(2), {}};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) data.points.emplace_back(5 * i, 5 * j, i == 1 && j == 1 ? peak : 0);
    }
    return Skin(*factory.CreateNurbsSurface(data));
  };
  for (const auto& [peak, refused] : std::vector<std::pair<double, bool>>{
           {1e11, false}, {2e12, false}, {3.9e12, false}, {4.1e12, true}, {-5e12, true}}) {
    SCOPED_TRACE(VekText("a control point at ", peak));
    const VekBody& body = patch(peak);
    const VekRef<VekError> error = VekCatch([&] { VekNoxTessBody(body, {.sag = 1e9}); });
    EXPECT_EQ(error && error->GetKey() == "GeoOpInOutOfModelSpace", refused) << (error ? error->GetMessage() : "");
  }
}
