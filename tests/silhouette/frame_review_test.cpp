#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/topology/topology.h>

#include <string>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/meshes.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/silhouette_test.h"

namespace {

class SilhouetteFrame : public MeshShadowTest {};

TEST_F(SilhouetteFrame, AMeshOfSeveralShellsCastsTheirUnion) {
  // Two boxes that overlap and a third apart, in one mesh: [0,10]^2 and [5,15]^2 cover 175, the third 100.
  const VekBody& shells =
      MeshBody(JoinMeshes({BoxMesh(0, 10, 0, 10, 0, 10), BoxMesh(5, 15, 5, 15, 2, 8), BoxMesh(30, 40, 0, 10, 0, 10)}));
  const VekBody& shadow = Run(OnPlane(shells, kZ));
  EXPECT_NEAR(Area(shadow), 275, 1e-9);
  EXPECT_EQ(shadow.GetFaces().size(), 2u);
  // Seen along each of the boxes' axes the walls are edge-on and add nothing.
  EXPECT_NEAR(Area(Run(OnPlane(shells, {1, 0, 0}))), 100 + 5 * 6, 1e-9);
  EXPECT_NEAR(Area(Run(OnPlane(shells, {0, -1, 0}))), 100 + 5 * 6 + 100, 1e-9);
  // From an eye on the axis of a box, its walls lie inside the image of its top: 200 scaled by (100 / 70)^2.
  Operator op = OnPlane(MeshBody(BoxMesh(0, 10, 0, 20, 0, 30)), kZ);
  op->SetViewPoint({5, 10, 100});
  EXPECT_NEAR(Area(Run(op)), 200 * (100.0 / 70) * (100.0 / 70), 1e-9);
}

TEST_F(SilhouetteFrame, SelectionsAndSidesOutOfRangeFailCleanlyOrAreServed) {
  const VekBody& box = MeshBody(BoxMesh(0, 10, 0, 20, 0, 30));
  // Selections that a mesh's shadow cannot give: the inner type, unknown bits, every bit.
  for (const int types : {2, 4, 6, 8, 16, -1, 1 << 20}) {
    SCOPED_TRACE(types);
    Operator op = OnPlane(box, kZ);
    op->SetSilhouetteSelectionMode(types, 1);
    EXPECT_TRUE(FailsCleanly([&] { op->Run(); }));
  }
  // Any non-zero side is an observer side; a shadow dimension other than 1 gives faces.
  for (const int side : {-5, 5}) {
    SCOPED_TRACE(side);
    Operator op = Silhouette({&box});
    op->SetShadowScreen(&Skin(*factory.CreatePlane(VekMathPlane(kOrigin, kZ))), 7, side);
    EXPECT_NEAR(Area(Run(op)), 200, 1e-9);
  }
}

TEST_F(SilhouetteFrame, AMeshWithoutAPlaneToFallOnFailsCleanly) {
  const VekBody& box = MeshBody(BoxMesh(0, 10, 0, 20, 0, 30));
  {
    // An outline in space is not made of meshes.
    Operator op = Silhouette({&box});
    op->SetViewDirection(VekMathDirection(0, 0, 1));
    EXPECT_TRUE(FailsCleanly([&] { op->Run(); }));
  }
  {
    // A curved screen, and a bounded one.
    Operator op = Silhouette({&box});
    op->SetViewDirection(VekMathDirection(0, 0, 1));
    op->SetShadowScreen(&Sphere({0, 0, -100}, 50), 2, 1);
    EXPECT_TRUE(FailsCleanly([&] { op->Run(); }));
    op->SetShadowScreen(&Face(Rectangle({-50, -50, -5}, 100, 100)), 2, 1);
    EXPECT_TRUE(FailsCleanly([&] { op->Run(); }));
  }
}

TEST_F(SilhouetteFrame, AMeshWithoutAreaOrInFrontOfNoEyeFailsCleanly) {
  // Every triangle degenerate: no shadow at all.
  TestMesh flat = VekPolyMeshImpl::New();
  const int a = flat->AddVertex({0, 0, 0});
  const int b = flat->AddVertex({10, 0, 0});
  const int c = flat->AddVertex({20, 0, 0});
  flat->AddTriangle(a, b, c);
  const VekBody& line = MeshBody(flat);
  EXPECT_TRUE(FailsCleanly([&] { OnPlane(line, kZ)->Run(); }, "TopOpInSilhouetteOperator_ERR_8302"));
  // An eye on a corner of the mesh sees that corner along no ray.
  Operator op = OnPlane(MeshBody(BoxMesh(0, 10, 0, 20, 0, 30)), kZ);
  op->SetViewPoint({10, 20, 30});
  EXPECT_TRUE(FailsCleanly([&] { op->Run(); }, "TopOpInSilhouetteOperator_ERR_8304"));
}

TEST_F(SilhouetteFrame, NoCellKeepsTheRunsBookkeepingAfterItEnds) {
  using korvex::silhouette::VekSilhEdgeBasicAttrib;
  using korvex::silhouette::VekSilhVtxBasicAttrib;
  const auto clean = [&] {
    for (VekGeometry* object : factory.GetObjects()) {
      if (const auto* cell = dynamic_cast<VekCell*>(object); cell && VekSilhEdgeBasicAttrib::Find(*cell)) return false;
      if (const auto* vertex = dynamic_cast<VekVertex*>(object); vertex && VekSilhVtxBasicAttrib::Find(*vertex))
        return false;
    }
    return true;
  };
  const VekBody& torus = Torus(kOrigin, VekMathVector(0, 1, 2), 30, 10);
  const VekBody& box = Box({-5, -5, 40}, {5, 5, 50});
  Operator op = Silhouette({&torus, &box});
  op->SetViewDirection(VekMathDirection(0, 0, -1));
  // Outlines, run again, then shadows on a screen plane and on a bounded screen face, then a run that fails.
  ASSERT_NO_THROW(op->Run());
  ASSERT_NO_THROW(op->Run());
  EXPECT_TRUE(clean());
  op->SetProjectionScreenForShadows(VekMathPlane({0, 0, -100}, kZ), 0, 0);
  ASSERT_NO_THROW(op->Run());
  EXPECT_TRUE(clean());
  op->SetShadowScreen(&Face(Rectangle({-100, -100, -110}, 200, 200)), 2, 1);
  ASSERT_NO_THROW(op->Run());
  EXPECT_TRUE(clean());
  op->SetViewPoint({0, 0, 0});
  EXPECT_TRUE(VekCatch([&] { op->Run(); }));
  EXPECT_TRUE(clean());
}

}  // namespace
