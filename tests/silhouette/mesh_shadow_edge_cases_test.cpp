#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/error.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/mesh/conversion.h>
#include <vek/modeling/hidden_line/poly_silhouette.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/measures.h"
#include "kit/meshes.h"
#include "kit/replay.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/silhouette_test.h"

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

TEST_F(MeshShadowEdgeCases, JournalsItsCellsFromTheMeshes) {
  // Faces or wires, every cell of the shadow comes from the meshes, and the caller's journal hears of it.
  const VekBody& box = MeshBody(BoxMesh(0, 10, 0, 20, 0, 30));
  const VekBody& torus = MeshBody(MovedMesh(TorusMesh(30, 10, 24, 8), VekMathTransformation::Translation({0, 0, 50})));
  for (const bool wires : {false, true}) {
    SCOPED_TRACE(wires);
    journal.Clear();
    const Operator op = OnPlane(box, kZ);
    if (wires) op->EnableWireMode();
    const VekBody& shadow = Run(op);
    EXPECT_FALSE(journal.IsEmpty());
    EXPECT_TRUE(AccountsFor(journal, shadow, {&box}));
  }
  journal.Clear();
  const Operator op = Silhouette({&box, &torus});
  op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
  EXPECT_TRUE(AccountsFor(journal, Run(op), {&box, &torus}));
}

TEST_F(MeshShadowEdgeCases, LeavesOnlyItsResultInTheFactory) {
  // Without a journal, which would hold the cells it names, the result and its operator gone leave nothing of the
  // run, through the silhouette or through the kernel operator alone.
  const VekBody& torus = MeshBody(TorusMesh(30, 10, 24, 8));
  const VekTopData quiet = top_data.WithoutJournal();
  for (const bool wires : {false, true}) {
    SCOPED_TRACE(wires);
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const Operator op(VekCreateTopSilhouette(&factory, &quiet, {&torus}));
      op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
      if (wires) op->EnableWireMode();
      factory.Remove(&Run(op), VekRemoveMode::kWithDependants);
    }));
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const std::unique_ptr<VekGMPolySilhouetteTopOper> op(VekCreatePolySilhouetteTopOper(&factory, &quiet, {&torus}));
      op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), false);
      if (wires) op->EnableWireMode();
      // As wires the holes alone: the outer loop is made and dropped.
      op->SetSilhouetteSelectionMode(wires ? 2 : 1);
      op->SetLyingOnMode(0);
      op->EnablePlanarModeling();
      factory.Remove(&op->RunForResult(), VekRemoveMode::kWithDependants);
    }));
  }
}

TEST_F(MeshShadowEdgeCases, ReplaysToTheSameShadow) {
  const VekBody& torus = MeshBody(TorusMesh(30, 10, 24, 8));
  const VekBody& screen = ScreenBody(-20);
  {
    const Operator op = OnPlane(torus, {1, 2, 3});
    EXPECT_TRUE(RunsAndReplays(*op));
  }
  const Operator op = Silhouette({&torus});
  op->SetShadowScreen(&screen, 1, 0);
  op->SetViewDirection({0.2, 0.1, -1});
  op->SetSilhouetteSelectionMode(3, 1);
  EXPECT_TRUE(RunsAndReplays(*op));
}

TEST_F(MeshShadowEdgeCases, ARerunFollowsTheNewScreen) {
  const Operator op = OnPlane(MeshBody(BoxMesh(0, 10, 0, 20, 0, 30)), {0, 0, 1});
  EXPECT_NEAR(Area(Run(op)), 200, 1e-9);
  op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, {1, 0, 0}), 0, 0);
  EXPECT_NEAR(Area(Run(op)), 600, 1e-9);
}

}  // namespace

namespace {

class MeshShadowOperator : public MeshShadowTest {};

TEST_F(MeshShadowOperator, LaysItsWiresOnTheShadowFacesOrLeavesThemFree) {
  // The torus along its axis as wires, lying on the screen with their curves there, or free: the same loops, typed.
  const VekBody& torus = MeshBody(TorusMesh(30, 10, 48, 12));
  const auto pcurves = [](const VekBody& wires) {
    std::size_t count = 0;
    for (const VekEdge* edge : wires.GetEdges()) {
      for (VekCurve* curve : VekEdgeCurveIterator(*edge->GetCurve(), VekGeometricType::kPCurve))
        count += curve != nullptr;
    }
    return count;
  };
  for (const int lying_on : {1, 0}) {
    SCOPED_TRACE(lying_on);
    const std::unique_ptr<VekGMPolySilhouetteTopOper> op(VekCreatePolySilhouetteTopOper(&factory, &top_data, {&torus}));
    op->SetProjectionScreenForShadows(VekMathPlane({0, 0, -5}, kZ), false);
    op->EnableWireMode();
    op->SetLyingOnMode(lying_on);
    op->EnablePlanarModeling();
    VekBody& wires = op->RunForResult();
    ASSERT_EQ(wires.GetWires().size(), 2u);
    EXPECT_TRUE(wires.GetFaces().empty());
    EXPECT_EQ(pcurves(wires) > 0, lying_on == 1);
    std::vector<int> types;
    for (const VekDomain* domain : wires.GetDomains()) {
      int type = 0;
      op->GetOutputDomainType(domain, type);
      types.push_back(type);
    }
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int>{1, 2}));
    const auto polygon = [](double radius) { return 48 * 2 * radius * std::sin(std::numbers::pi / 48); };
    EXPECT_NEAR(Length(wires), polygon(40) + polygon(20), 1e-9 * 400);
  }
  // Only planar modelling is computed.
  const std::unique_ptr<VekGMPolySilhouetteTopOper> op(VekCreatePolySilhouetteTopOper(&factory, &top_data, {&torus}));
  op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), false);
  EXPECT_TRUE(LeavesNothingBehind([&] { EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpIntNoImplementation")); }));
  EXPECT_EQ(VekCreatePolySilhouetteTopOper(nullptr, &top_data, {&torus}), nullptr);
}

}  // namespace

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
