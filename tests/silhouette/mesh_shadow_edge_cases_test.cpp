#include <korvex/silhouette/top_silhouette.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/mesh/conversion.h>
#include <vek/modeling/hidden_line/poly_silhouette.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/measures.h"
#include "kit/meshes.h"
#include "kit/replay.h"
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
