#include <korvex/silhouette/top_silhouette.h>
#include <vek/mesh/conversion.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>

#include "silhouette/silhouette_test.h"
#include "support/errors.h"
#include "support/fixtures.h"
#include "support/measures.h"
#include "support/meshes.h"

namespace {

class MeshShadowEdgeCases : public MeshShadowTest {};

TEST_F(MeshShadowEdgeCases, AFlatMeshSeenEdgeOnCastsNothing) {
  TestMesh flat = VekPolyMeshImpl::New();
  AddQuad(*flat, flat->AddVertex({0, 0, 0}), flat->AddVertex({10, 0, 0}), flat->AddVertex({10, 10, 0}),
          flat->AddVertex({0, 10, 0}));
  const VekBody& body = MeshBody(flat);
  const Operator op = OnPlane(body, {1, 0, 0});
  EXPECT_TRUE(
      LeavesNothingBehind([&] { EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8302")); }));
  EXPECT_NEAR(Area(Run(OnPlane(body, {0, 0, 1}))), 100, 1e-9);
}

TEST_F(MeshShadowEdgeCases, DegenerateTrianglesAddNothing) {
  TestMesh box = BoxMesh(0, 10, 0, 20, 0, 30);
  const int a = box->AddVertex({40, 0, 0});
  const int b = box->AddVertex({50, 0, 0});
  const int c = box->AddVertex({60, 0, 0});
  box->AddTriangle(a, b, c);
  box->AddTriangle(a, a, b);
  EXPECT_NEAR(Area(Run(OnPlane(MeshBody(box), {0, 0, 1}))), 200, 1e-9);
}

TEST_F(MeshShadowEdgeCases, ARerunFollowsTheNewScreen) {
  const Operator op = OnPlane(MeshBody(BoxMesh(0, 10, 0, 20, 0, 30)), {0, 0, 1});
  EXPECT_NEAR(Area(Run(op)), 200, 1e-9);
  op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, {1, 0, 0}), 0, 0);
  EXPECT_NEAR(Area(Run(op)), 600, 1e-9);
}

}  // namespace
