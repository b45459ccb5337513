#include <korvex/silhouette/top_silhouette.h>
#include <vek/mesh/mesh.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/meshes.h"
#include "silhouette/silhouette_test.h"

namespace {

/// Where a point meets z = 0 along a direction, or on its ray from an eye.
struct Sight {
  VekMathVector direction;
  std::optional<VekMathPoint> eye = std::nullopt;

  std::array<double, 2> Image(const VekMathPoint& point) const {
    if (eye) {
      const double t = eye->z / (eye->z - point.z);
      return {eye->x + t * (point.x - eye->x), eye->y + t * (point.y - eye->y)};
    }
    const double s = point.z / direction.z;
    return {point.x - s * direction.x, point.y - s * direction.y};
  }
};

// The area that the triangles of the meshes cover on z = 0, counted on a grid of `cell` squares: a point is covered
// when it lies in the closed image of some triangle.
double SampledShadowArea(const std::vector<TestMesh>& meshes, const Sight& sight, double cell) {
  std::vector<std::array<std::array<double, 2>, 3>> images;
  double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
  for (const TestMesh& mesh : meshes) {
    for (int t = 1; t <= mesh->GetNbTriangles(); ++t) {
      std::array<std::array<double, 2>, 3> image;
      const auto corners = mesh->GetTrianglePositions(t);
      for (int k = 0; k < 3; ++k) {
        image[k] = sight.Image(corners[k]);
        for (int i = 0; i < 2; ++i) low[i] = std::min(low[i], image[k][i]), high[i] = std::max(high[i], image[k][i]);
      }
      images.push_back(image);
    }
  }
  const int nx = int((high[0] - low[0]) / cell) + 1, ny = int((high[1] - low[1]) / cell) + 1;
  std::vector<char> covered(std::size_t(nx) * ny);
  for (const auto& image : images) {
    const auto cross = [&](int a, int b, double x, double y) {
      return (image[b][0] - image[a][0]) * (y - image[a][1]) - (image[b][1] - image[a][1]) * (x - image[a][0]);
    };
    const double turn = cross(0, 1, image[2][0], image[2][1]);
    if (turn == 0) continue;
    const double x0 = std::min({image[0][0], image[1][0], image[2][0]});
    const double x1 = std::max({image[0][0], image[1][0], image[2][0]});
    const double y0 = std::min({image[0][1], image[1][1], image[2][1]});
    const double y1 = std::max({image[0][1], image[1][1], image[2][1]});
    for (int i = std::max(0, int((x0 - low[0]) / cell)); i < nx && low[0] + (i + 0.5) * cell <= x1; ++i) {
      for (int j = std::max(0, int((y0 - low[1]) / cell)); j < ny && low[1] + (j + 0.5) * cell <= y1; ++j) {
        const double x = low[0] + (i + 0.5) * cell, y = low[1] + (j + 0.5) * cell;
        const double a = cross(0, 1, x, y) * turn, b = cross(1, 2, x, y) * turn, c = cross(2, 0, x, y) * turn;
        if (a >= 0 && b >= 0 && c >= 0) covered[std::size_t(i) * ny + j] = 1;
      }
    }
  }
  return std::count(covered.begin(), covered.end(), 1) * cell * cell;
}

/// The mesh without every `step`-th triangle: open, with holes.
TestMesh Perforated(const TestMesh& mesh, int step) {
  TestMesh open = VekPolyMeshImpl::New();
  for (const VekMathPoint& position : mesh->GetPositions()) open->AddVertex(position);
  for (int t = 1; t <= mesh->GetNbTriangles(); ++t) {
    if (t % step != 0) open->AddTriangle(mesh->GetTriangles()[t - 1]);
  }
  return open;
}

/// The mesh with every triangle turned round: a closed mesh that faces inward.
TestMesh Inverted(const TestMesh& mesh) {
  TestMesh inverted = VekPolyMeshImpl::New();
  for (const VekMathPoint& position : mesh->GetPositions()) inverted->AddVertex(position);
  for (const auto& [a, b, c] : mesh->GetTriangles()) inverted->AddTriangle(a, c, b);
  return inverted;
}

class MeshShadowUnion : public MeshShadowTest {
 protected:
  /// The shadow on z = 0, seen along the sight's direction on a screen body without an observer side, or from its
  /// eye on the plane z = 0: its faces, or its wires as the faces' outlines and holes.
  VekBody& Cast(const std::vector<TestMesh>& meshes, const Sight& sight, bool wires) {
    std::vector<const VekBody*> bodies;
    for (const TestMesh& mesh : meshes) bodies.push_back(&MeshBody(mesh));
    const Operator op = Silhouette(bodies);
    if (sight.eye) {
      op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
      op->SetViewPoint(*sight.eye);
      if (wires) op->EnableWireMode();
    } else {
      op->SetShadowScreen(&ScreenBody(0), wires ? 1 : 2, 0);
      op->SetViewDirection(sight.direction);
    }
    return Run(op);
  }
};

TEST_F(MeshShadowUnion, AgreesWithTheSampledCoverOfTheTriangles) {
  // Closed meshes facing out or in, open ones with holes, overlapping bodies, bodies behind the screen, oblique views
  // and an eye: the area is that of the union of the triangles' images, and the wires bound the same region.
  const TestMesh torus = MovedMesh(TorusMesh(30, 10, 24, 8), VekMathTransformation::Translation({0, 0, 20}));
  const TestMesh box = BoxMesh(-10, 40, -5, 5, -30, -20);
  const TestMesh touching = JoinMeshes({BoxMesh(0, 10, 0, 10, 0, 10), BoxMesh(10, 20, 10, 20, 0, 10)});
  const VekMathVector askew(0.3, 0.2, -1);
  struct Case {
    const char* name;
    std::vector<TestMesh> meshes;
    Sight sight;
  };
  const std::vector<Case> cases = {
      {"torus askew", {torus}, {askew}},
      {"torus facing inward", {Inverted(torus)}, {askew}},
      {"torus with holes", {Perforated(torus, 7)}, {askew}},
      {"torus and box overlapping", {torus, box}, {{-0.4, 0.5, -1}}},
      {"box behind the screen", {box}, {{0.5, 0, -1}}},
      {"boxes touching at an edge in one mesh", {touching}, {{0, 0, -1}}},
      {"boxes touching at an edge seen askew", {touching}, {{0.2, 0.7, -1}}},
      {"torus from an eye", {torus}, {{}, VekMathPoint(20, -10, 60)}},
      {"torus with holes from an eye", {Perforated(torus, 5)}, {{}, VekMathPoint(-5, 10, 45)}},
  };
  constexpr double kCell = 0.05;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double sampled = SampledShadowArea(c.meshes, c.sight, kCell);
    const double tolerance = 1e-3 * sampled;  // far below a triangle's image
    const VekBody& faces = Cast(c.meshes, c.sight, false);
    EXPECT_NEAR(Area(faces), sampled, tolerance);
    // The wires run along the faces' edges, all of them.
    const VekBody& wires = Cast(c.meshes, c.sight, true);
    EXPECT_TRUE(wires.GetFaces().empty());
    EXPECT_NEAR(Length(wires), Length(faces), 1e-9 * Length(faces));
    EXPECT_LE(MaxDistance(wires, faces), 1e-9);
  }
}

TEST_F(MeshShadowUnion, RefusesMixedInputsAndViewsAlongTheScreen) {
  const VekBody& mesh = MeshBody(BoxMesh(0, 10, 0, 10, 0, 10));
  const VekBody& exact = Box({20, 0, 0}, {30, 10, 10});
  {
    const Operator op = Silhouette({&mesh, &exact});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
    EXPECT_TRUE(FailsCleanly([&] { op->Run(); }, "TopOpInSilhouetteOperator_ERR_8302"));
  }
  {
    // A mesh on a mesh screen is refused for its screen, not for mixing bodies.
    const Operator op = Silhouette({&mesh});
    op->SetProjectionScreenForShadows(&mesh, 0, 0);
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8302");
    EXPECT_THAT(error->GetMessage(), testing::HasSubstr("polyhedral screen"));
  }
  // An eye on the screen, or level with a part of the mesh or below it.
  for (const auto& [eye, key] : {std::pair{VekMathPoint(5, 5, 0), "TopOpInSilhouetteOperator_ERR_8305"},
                                 {VekMathPoint(5, 5, 10), "TopOpInSilhouetteOperator_ERR_8304"},
                                 {VekMathPoint(5, 5, 5), "TopOpInSilhouetteOperator_ERR_8304"}}) {
    const Operator op = OnPlane(mesh, kZ);
    op->SetViewPoint(eye);
    EXPECT_TRUE(FailsCleanly([&] { op->Run(); }, key)) << eye.z;
  }
  for (const VekMathVector& along : {VekMathVector(1, 0, 0), VekMathVector(1, 1, 1e-12)}) {
    const Operator op = Silhouette({&mesh});
    op->SetShadowScreen(&ScreenBody(-5), 2, 0);
    op->SetViewDirection(along);
    EXPECT_TRUE(FailsCleanly([&] { op->Run(); }, "TopOpInSilhouetteOperator_ERR_8305"));
  }
}

TEST_F(MeshShadowUnion, RerunsFollowTheirOwnSelectionAndForm) {
  // One operator, run again with another form and selection: each result has its own types, and the results are
  // all that the runs leave.
  const VekBody& torus = MeshBody(TorusMesh(30, 10, 48, 12));
  const auto polygon = [](double radius) { return 48 * radius * radius * std::sin(2 * std::numbers::pi / 48) / 2; };
  const auto perimeter = [](double radius) { return 48 * 2 * radius * std::sin(std::numbers::pi / 48); };
  const VekBody& screen = ScreenBody(-3);
  const VekTopData quiet = top_data.WithoutJournal();
  EXPECT_TRUE(LeavesNothingBehind([&] {
    const Operator op(VekCreateTopSilhouette(&factory, &quiet, {&torus}));
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
    const auto types = [&](const VekBody& result) {
      std::vector<int> found;
      for (const VekDomain* domain : result.GetDomains()) {
        int type = 0;
        op->GetOutputDomainType(domain, type);
        found.push_back(type);
      }
      std::sort(found.begin(), found.end());
      return found;
    };
    op->EnableWireMode();
    op->SetSilhouetteSelectionMode(0, 1);
    VekBody& both = Run(op);
    EXPECT_NEAR(Length(both), perimeter(40) + perimeter(20), 1e-9 * 400);
    EXPECT_EQ(types(both), (std::vector<int>{1, 2}));

    op->SetSilhouetteSelectionMode(1, 1);
    VekBody& outer = Run(op);
    EXPECT_NEAR(Length(outer), perimeter(40), 1e-9 * 400);
    EXPECT_EQ(types(outer), (std::vector<int>{1}));

    op->SetShadowScreen(&screen, 2, 1);
    op->SetSilhouetteSelectionMode(3, 0);
    VekBody& faces = Run(op);
    EXPECT_NEAR(Area(faces), polygon(40) - polygon(20), 1e-9 * 5000);
    for (VekBody* result : {&both, &outer, &faces}) factory.Remove(result, VekRemoveMode::kWithDependants);
  }));
}

}  // namespace
