#include <gmock/gmock.h>
#include <vek/base/stream.h>
#include <vek/math/constants.h>
#include <vek/mesh/checker.h>
#include <vek/mesh/measures.h>
#include <vek/mesh/mesh_stream.h>
#include <vek/mesh/welder.h>

#include <random>
#include <string>

#include "kit/errors.h"
#include "kit/meshes.h"

namespace {

using testing::ElementsAre;

// One face a triangle, so that nothing is shared by index.
VekRef<VekPolyBody> Shatter(const VekIPolyMesh& mesh) {
  VekRef<VekPolyBody> body = VekPolyBody::NewNative();
  for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
    const TestMesh face = VekPolyMeshImpl::New();
    for (const VekMathPoint& corner : mesh.GetTrianglePositions(triangle)) face->AddVertex(corner);
    face->AddTriangle(1, 2, 3);
    body->AdoptFace(face);
  }
  return body;
}

TEST(MeshTest, AdjacencyStaysCurrentAndAcceptsAnything) {
  const TestMesh mesh = VekPolyMeshImpl::New();
  for (int i = 0; i < 5; ++i) mesh->AddVertex({});
  EXPECT_EQ(mesh->AddTriangle(1, 2, 3), 1);
  EXPECT_EQ(mesh->AddTriangle(1, 2, 6), 0);
  mesh->AddTriangle(2, 1, 4);
  mesh->AddTriangle(1, 1, 2);
  mesh->ReverseTriangle(1);
  mesh->AddTriangle(5, 1, 2);

  EXPECT_THAT(mesh->GetTriangleVertices(1), ElementsAre(3, 2, 1));
  EXPECT_THAT(mesh->GetTrianglesAround(1, 2), ElementsAre(1, 2, 3, 4));
  EXPECT_THAT(mesh->GetTrianglesAround(3), ElementsAre(1));
  EXPECT_EQ(VekPolyGetTriangle(*mesh, 4, 1, 2), 2);
  EXPECT_EQ(VekPolyGetTriangle(*mesh, 3, 4, 1), 0);
}

TEST(MeshTest, ConversionSharesFaceBordersAndKeepsASingleFace) {
  const TestMesh box = BoxMesh(1, 3, 0, 3, 0, 4);
  const VekRef<VekPolyBody> shattered = Shatter(*box);
  const TestMesh joined = VekPolyBodyToPolyMeshConverter::Run(*shattered);
  EXPECT_EQ(joined->GetNbVertices(), 8);
  EXPECT_TRUE(IsWatertight(*joined));
  EXPECT_TRUE(VekPolyBodyIsClosed::IsBodyClosed(*shattered));

  const TestMesh touching = JoinMeshes({box, BoxMesh(3, 4, 0, 3, 0, 4)});
  const TestMesh back = VekPolyBodyToPolyMeshConverter::Run(*VekPolyBodyFromMeshBuilder::Run(*touching));
  EXPECT_EQ(VekPolyCompareUtil::ComparePolyMeshes(*touching, *back), kVekOk);
  EXPECT_FALSE(VekPolyBodyFromMeshBuilder::Run(*VekPolyMeshImpl::New()));
}

TEST(MeshTest, AMirroredCopyStillFacesOutward) {
  const VekRef<VekPolyBody> body = Shatter(*BoxMesh(1, 3, 0, 3, 1, 5));
  const VekRef<VekPolyBody> copy =
      VekPolyBodyCopier::DoCopy(*body, {VekMath3x3Matrix::Diagonal(1, 1, -1), {1e6, 0, 0}});
  const auto [volume, center] = VekPolyBodyVolume::ComputeBodyVolumeAndInertia(*copy);
  EXPECT_NEAR(volume, 24, 1e-9);
  EXPECT_LT(center.DistanceTo({1e6 + 2, 1.5, -3}), 1e-9);
  EXPECT_NEAR(VekPolyGetArea(*copy), 52, 1e-9);
  EXPECT_EQ(body->GetBoundingBox(), VekMathBox(1, 3, 0, 3, 1, 5));
}

TEST(MeshTest, WelderMatchesAcrossItsCells) {
  const TestMesh mesh = VekPolyMeshImpl::New();
  VekPolyVertexWelder welder(*mesh, 0.01);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(welder.Add(VekMathPoint(0.021 * i, -0.021 * i, 0.32)), i + 1);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(welder.Find({0.021 * i + 0.009, -0.021 * i - 0.009, 0.311}), i + 1);
  EXPECT_EQ(welder.Find({0, 0, 0.331}), 0);
  EXPECT_EQ(VekPolyWeld(*BoxMesh(0, 1, 0, 1, 0, 1e-4), 1e-3)->GetNbTriangles(), 4);
}

TEST(MeshTest, CheckerCountsEachFault) {
  EXPECT_TRUE(VekPolyMeshChecker::Check(*TorusMesh(5, 1, 8, 6)).IsSound());

  const TestMesh mesh = BoxMesh(0, 1, 0, 1, 0, 1);
  const auto [a, b, c] = mesh->GetTriangleVertices(1);
  mesh->AddTriangle(c, b, a);
  mesh->AddTriangle(8, mesh->AddVertex({2, 2, 2}), mesh->AddVertex({2, 2, 2}));
  mesh->AddVertex({9, 9, 9});
  EXPECT_EQ(VekPolyMeshChecker::Check(*mesh), (VekPolyMeshFaults{.unreferenced_vertices = 1,
                                                                 .non_manifold_vertices = 1,
                                                                 .hole_vertices = 3,
                                                                 .hole_bars = 3,
                                                                 .non_manifold_bars = 3,
                                                                 .degenerate_bars = 1,
                                                                 .degenerate_triangles = 1,
                                                                 .duplicate_triangles = 1}));
  EXPECT_FALSE(VekPolyBodyIsClosed::IsMeshClosed(*mesh));
  EXPECT_EQ(VekPolyBodyChecker::FullCheck(*VekPolyBodyFromMeshBuilder::Run(*mesh)), kVekFail);
}

TEST(MeshTest, GeoCheckerTellsCrossingFromContact) {
  const auto check = [](double z) {
    const TestMesh boxes = JoinMeshes({BoxMesh(0, 4, 0, 4, 0, 1), BoxMesh(1, 2, 0.5, 3, z, 3)});
    return VekPolyBodyGeoChecker::FullCheck(*VekPolyBodyFromMeshBuilder::Run(*boxes));
  };
  EXPECT_EQ(check(1), kVekOk);
  EXPECT_EQ(check(0.9), kVekFail);
}

/// Two squares, each cut along a diagonal, that cross where their diagonals meet: no bar passes through the inside of
/// a triangle, yet the surfaces cross.
TEST(MeshTest, GeoCheckerFindsCrossingsAlongTheEdgesOfTriangles) {
  const TestMesh squares = VekPolyMeshImpl::New();
  const auto square = [&](const VekMathPoint& a, const VekMathPoint& b, const VekMathPoint& c, const VekMathPoint& d) {
    const int first = squares->AddVertex(a);
    for (const VekMathPoint& corner : {b, c, d}) squares->AddVertex(corner);
    squares->AddTriangle(first, first + 1, first + 2);
    squares->AddTriangle(first, first + 2, first + 3);
  };
  square({0, 0, 0}, {4, 4, 0}, {4, 4, 3}, {0, 0, 3});
  square({4, 0, 0}, {0, 4, 0}, {0, 4, 3}, {4, 0, 3});
  EXPECT_EQ(VekPolyBodyGeoChecker::SelfIntersecting(*VekPolyBodyFromMeshBuilder::Run(*squares), 1e-3), kVekFail);
  EXPECT_TRUE(VekPolyTrianglesCross({{{0, 0, 0}, {4, 4, 0}, {4, 4, 3}}}, {{{4, 0, 0}, {0, 4, 0}, {0, 4, 3}}}, 1e-3));
  // Touching along a side is no crossing.
  EXPECT_FALSE(VekPolyTrianglesCross({{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{1, 0, 0}, {3, 0, 0}, {2, 0, 2}}}, 1e-3));
}

/// A fan of long thin triangles about one centre, as the cap of a support, with small triangles standing on it: the
/// search must name exactly the fan triangle that a small one pierces, compare no pair that shares a vertex, and find
/// nothing when the small ones stand off the fan. The expected pairs come from the construction.
TEST(MeshTest, CrossingSearchNamesThePiercedTriangleOfAFan) {
  constexpr int kSpokes = 2000;
  constexpr double kRadius = 10;
  const auto fan = [&]() {
    TestMesh mesh = VekPolyMeshImpl::New();
    const int middle = mesh->AddVertex({0, 0, 0});
    for (int j = 0; j < kSpokes; ++j) {
      const double phi = 2 * VekPI * j / kSpokes;
      mesh->AddVertex({kRadius * std::cos(phi), kRadius * std::sin(phi), 0});
    }
    for (int j = 0; j < kSpokes; ++j) mesh->AddTriangle(middle, 2 + j, 2 + (j + 1) % kSpokes);
    return mesh;
  };
  // A small upright triangle across the middle of spoke `j`'s triangle, at radius r, reaching `depth` below the fan.
  const auto stand = [&](VekIPolyMesh& mesh, int j, double r, double depth) {
    const double phi = 2 * VekPI * (j + 0.5) / kSpokes;
    const VekMathVector out(std::cos(phi), std::sin(phi), 0);
    const VekMathPoint at = VekMathPoint(0, 0, 0) + r * out;
    const int a = mesh.AddVertex(at - 0.001 * out + VekMathVector(0, 0, -depth));
    const int b = mesh.AddVertex(at + 0.001 * out + VekMathVector(0, 0, -depth));
    const int c = mesh.AddVertex(at + VekMathVector(0, 0, 0.5));
    mesh.AddTriangle(a, b, c);
    return mesh.GetNbTriangles();
  };
  struct Case {
    int spoke;
    double radius, depth;
    bool crosses;
  };
  for (const Case& c :
       {Case{7, 9.5, 0.2, true}, Case{1500, 0.5, 0.2, true}, Case{7, 9.5, -0.1, false}, Case{300, 11, 0.2, false}}) {
    TestMesh mesh = fan();
    const int small = stand(*mesh, c.spoke, c.radius, c.depth);
    const auto found = VekPolyFindCrossingTriangles(*mesh, 1e-3);
    if (!c.crosses) {
      EXPECT_FALSE(found) << c.spoke;
      continue;
    }
    ASSERT_TRUE(found) << c.spoke;
    EXPECT_EQ(*found, std::make_pair(c.spoke + 1, small));
  }
  // The fan alone, all of whose triangles share its centre, crosses nothing.
  TestMesh mesh = fan();
  EXPECT_FALSE(VekPolyFindCrossingTriangles(*mesh, 1e-3));
  // One triangle a hundred million times longer than the others, which cross: the cells grow to suit it, and the
  // crossing pair is still found.
  {
    TestMesh mixed = VekPolyMeshImpl::New();
    for (int k = 0; k < 50; ++k) {
      const VekMathPoint at(1e-6 * k, 0, 0);
      const int a = mixed->AddVertex(at), b = mixed->AddVertex(at + VekMathVector(1e-7, 0, 0));
      mixed->AddTriangle(a, b, mixed->AddVertex(at + VekMathVector(0, 1e-7, 0)));
    }
    const int a = mixed->AddVertex({-1e3, 2, 1}), b = mixed->AddVertex({1e3, 2, 1});
    mixed->AddTriangle(a, b, mixed->AddVertex({0, 3, 1}));
    const VekMathPoint at(4e-6 + 5e-8, 2e-8, 0);
    const int d = mixed->AddVertex(at + VekMathVector(0, 0, -1e-8)),
              e = mixed->AddVertex(at + VekMathVector(0, 0, 1e-8));
    mixed->AddTriangle(d, e, mixed->AddVertex(at + VekMathVector(0, 1e-8, 0)));
    const auto found = VekPolyFindCrossingTriangles(*mixed, 1e-10);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, std::make_pair(5, 52));
  }
  EXPECT_EQ(VekPolyBodyGeoChecker::SelfIntersecting(*VekPolyBodyFromMeshBuilder::Run(*mesh), 1e-3), kVekOk);
}

/// Every pair compared: the crossing pairs that the search must agree with, for triangles that share no side and are
/// not both of one group other than 0.
std::vector<std::pair<int, int>> CrossingPairs(const VekIPolyMesh& mesh, const std::vector<int>& groups = {}) {
  std::vector<std::pair<int, int>> pairs;
  for (int a = 1; a <= mesh.GetNbTriangles(); ++a) {
    for (int b = a + 1; b <= mesh.GetNbTriangles(); ++b) {
      if (!groups.empty() && groups[a - 1] != 0 && groups[a - 1] == groups[b - 1]) continue;
      const auto& u = mesh.GetTriangleVertices(a);
      if (std::ranges::count_if(mesh.GetTriangleVertices(b), [&](int v) { return std::ranges::count(u, v) > 0; }) > 1)
        continue;
      if (VekPolyTrianglesCross(mesh.GetTrianglePositions(a), mesh.GetTrianglePositions(b), 1e-3))
        pairs.emplace_back(a, b);
    }
  }
  return pairs;
}

/// Rough tori, a dent pushed through the far side, two tori through each other and triangles that cross beyond a
/// shared corner: the search finds a crossing exactly when comparing every pair does, and names a crossing pair.
TEST(MeshTest, CrossingSearchAgreesWithEveryPairCompared) {
  const auto agrees = [](const VekIPolyMesh& mesh, const std::vector<int>& groups, const std::string& what) {
    const std::vector<std::pair<int, int>> expected = CrossingPairs(mesh, groups);
    const auto found = VekPolyFindCrossingTriangles(mesh, 1e-3, groups);
    ASSERT_EQ(found.has_value(), !expected.empty()) << what;
    if (found) {
      EXPECT_THAT(expected, testing::Contains(*found)) << what;
    }
  };
  std::mt19937 random(5489);
  int crossing = 0;
  for (const double roughness : {0.0, 0.05, 0.2, 0.6}) {
    for (int run = 0; run < 4; ++run) {
      TestMesh torus = TorusMesh(3, 1, 24, 12);
      std::uniform_real_distribution<double> noise(-roughness, roughness);
      for (int v = 1; v <= torus->GetNbVertices(); ++v) {
        const VekMathPoint p = torus->GetPosition(v);
        torus->SetPosition(v, {p.x + noise(random), p.y + noise(random), p.z + noise(random)});
      }
      crossing += !CrossingPairs(*torus).empty();
      agrees(*torus, {}, VekText("roughness ", roughness, " run ", run));
    }
  }
  EXPECT_GT(crossing, 0);  // The roughest tori cross themselves, the smooth ones do not.
  TestMesh dented = TorusMesh(3, 1, 24, 12);
  dented->SetPosition(7, dented->GetPosition(7) + VekMathVector(0, 0, -1.9));  // through the torus' underside
  agrees(*dented, {}, "dent");
  const TestMesh linked = JoinMeshes(
      {TorusMesh(3, 1, 24, 12), MovedMesh(TorusMesh(3, 1, 24, 12), VekMathTransformation::Translation({3, 0, 0}))});
  std::vector<int> apart(linked->GetNbTriangles(), 1), one(linked->GetNbTriangles(), 1);
  std::fill(apart.begin() + apart.size() / 2, apart.end(), 2);
  agrees(*linked, apart, "two tori, two groups");
  agrees(*linked, one, "two tori, one group");
  EXPECT_FALSE(VekPolyFindCrossingTriangles(*linked, 1e-3, one));
  // Two triangles on one corner, the second passing through the first beyond it.
  TestMesh corner = VekPolyMeshImpl::New();
  for (const VekMathPoint& p : {VekMathPoint(0, 0, 0), {2, 0, 0}, {0, 2, 0}, {1, 0.5, -1}, {0.5, 1, 1}})
    corner->AddVertex(p);
  corner->AddTriangle(1, 2, 3);
  corner->AddTriangle(1, 4, 5);
  agrees(*corner, {}, "corner");
  EXPECT_EQ(VekPolyFindCrossingTriangles(*corner, 1e-3), std::make_pair(1, 2));
}

TEST(MeshTest, StreamsRoundTripAndRejectEveryCut) {
  const VekRef<VekPolyBody> body = VekPolyBodyFromMeshBuilder::Run(*BoxMesh(0, 0.1, 0, 1, 0, 1));
  body->MakeFace(*TorusMesh(5, 1, 3, 3));
  body->Absorb({.domain_dimension = 3});
  VekNoxStream written;
  VekWritePolyBody(written, *body);

  VekNoxStream whole(written.GetBytes());
  const VekRef<VekPolyBody> back = VekReadPolyBody(whole);
  EXPECT_EQ(VekPolyCompareUtil::ComparePolyBodies(*body, *back), kVekOk);
  back->EditFaceMesh(1).SetPosition(1, {0, 0, 0.01});
  EXPECT_EQ(VekPolyCompareUtil::ComparePolyBodies(*body, *back, 0.001), kVekFail);

  for (std::size_t size = 0; size < written.GetBytes().size(); ++size) {
    VekNoxStream cut(written.GetBytes().substr(0, size));
    EXPECT_THAT([&] { VekReadPolyBody(cut); }, ThrowsKernelError());
  }
}

}  // namespace
