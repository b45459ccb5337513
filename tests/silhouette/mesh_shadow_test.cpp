#include <korvex/silhouette/top_silhouette.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/polygon_boolean.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <numbers>

#include "support/errors.h"
#include "support/fixtures.h"
#include "support/measures.h"
#include "support/meshes.h"
#include "support/validity.h"

namespace {

class MeshShadow : public KernelTest {
 protected:
  using Operator = std::unique_ptr<VekTopSilhouette>;

  VekBody& MeshBody(const TestMesh& mesh) {
    return *VekBody::Create(*VekPolyDomain::Create(factory, *VekPolyBodyFromMeshBuilder::Run(*mesh), 3));
  }
  Operator Silhouette(const std::vector<const VekBody*>& bodies) {
    return Operator(VekCreateTopSilhouette(&factory, &top_data, bodies));
  }
  /// The shadow on the plane through the origin with this normal, seen along it.
  Operator OnPlane(const VekBody& body, const VekMathVector& normal) {
    Operator op = Silhouette({&body});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, normal), 0, 0);
    return op;
  }
};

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
  {
    // Along (1,0,1) onto z = 0: the 10x10 top slides and sweeps a 10 wide strip of length 10 + 10.
    Operator op = OnPlane(box, kZ);
    op->SetViewDirection({1, 0, -1});
    EXPECT_NEAR(Area(Run(op)), 10 * 20, 1e-9 * 200);
  }
  {
    // From an eye at height 40 the top, at height 20, doubles in size and hides the bottom.
    Operator op = OnPlane(box, kZ);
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

TEST_F(MeshShadow, RefusesWhatItCannotCast) {
  const VekBody& box = MeshBody(BoxMesh(0, 1, 0, 1, 0, 1));
  EXPECT_THAT([&] { Silhouette({&box})->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8301"));
  {
    Operator op = OnPlane(box, kZ);
    op->SetViewDirection({1, 0, 0});
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8305"));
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
