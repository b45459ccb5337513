#include <korvex/blend/comb/comb_compatibility_manager.h>
#include <korvex/blend/comb/edges_comb.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"

namespace {

/// The comb along the outer loop of a body's first face, in the loop's order and senses.
class EdgesCombTest : public KernelTest {
 protected:
  void ChainOf(const VekBody& body) {
    face = body.GetFaces().front();
    for (const VekOrientedEdge& oriented : face->GetOrientedEdges()) {
      edges.Append(oriented.cell);
      faces.Append(face);
      orientations.Append(oriented.orientation);
    }
  }

  /// The edge's parameter at a fraction of its way, in the chain's sense.
  double ParamAt(int index, double fraction) const {
    const VekEdge& edge = *edges[index];
    const double a = edge.GetStartParam(orientations[index]), b = edge.GetEndParam(orientations[index]);
    return a + fraction * (b - a);
  }

  VekFace* face = nullptr;
  VekListPtrVekEdge edges;
  VekListPtrVekFace faces;
  VekRawCollint orientations;
};

TEST_F(EdgesCombTest, PlanarFaceEdgesHaveNormalsAlongZAndTheChainParameterRoundTrips) {
  ChainOf(Face(Rectangle({0, 0, 0}, 10, 6)));
  const VekFrFEdgesComb comb(&factory, &edges, &faces, &orientations);
  EXPECT_NEAR(comb.GetTotalLength(), 32, 1e-9);  // lines have parameters of length
  double previous = -1;
  for (int i = 1; i <= edges.Size(); ++i) {
    for (double fraction : {0.0, 0.3, 1.0}) {
      const double param = ParamAt(i, fraction);
      EXPECT_NEAR(std::abs(comb.EvalNormal(i, param).z), 1, 1e-9);
      const VekMathVector tangent = comb.EvalFirstDerivatives(i, param)[0];
      const VekMathVector along = edges[i]->GetTangent(param, orientations[i]);
      EXPECT_GT(tangent.Dot(along), 0) << "edge " << i;  // the chain's sense
      const double global = comb.FromLocalToGlobalParam(i, param);
      EXPECT_GT(global, previous - 1e-9);
      previous = global;
      const auto [edge, local] =
          comb.FromGlobalToLocalParam(global, fraction == 0.0 ? std::optional<int>(i) : std::nullopt);
      EXPECT_EQ(edge, i);
      EXPECT_NEAR(local, param, 1e-9);
    }
  }
  EXPECT_THAT([&] { comb.FromGlobalToLocalParam(32.5); }, ThrowsKey("TopOpIntInvalidInput"));
  EXPECT_THAT([&] { comb.FromGlobalToLocalParam(-0.5); }, ThrowsKey("TopOpIntInvalidInput"));
  EXPECT_THAT([&] { comb.FromGlobalToLocalParam(std::nan("")); }, ThrowsKey("TopOpIntInvalidInput"));
  EXPECT_THAT([&] { comb.EvalNormal(5, 0); }, ThrowsId(0x20003));
}

TEST_F(EdgesCombTest, DirectionSetOnANurbsFaceIsFollowedAfterTheUpdate) {
  ChainOf(HeightField(10, [](double x, double y) { return 0.05 * x * x - 0.03 * x * y; }));
  VekFrFEdgesComb comb(&factory, &edges, &faces, &orientations);
  const double param = ParamAt(2, 0.4);
  // A direction tangent to the face, 30 degrees from the one square to the edge.
  const VekMathPoint point = comb.EvalPoint(2, param);
  const VekSurface& surface = *face->GetSurface();
  const VekMathVector normal = surface.EvalNormal(VekDistanceMinPtSur(surface).Nearest(point).param);
  const VekMathVector tangent = comb.EvalFirstDerivatives(2, param)[0].Normalized();
  const VekMathVector across = normal.Cross(tangent).Normalized();
  const VekMathVector wanted = std::cos(30_deg) * across + std::sin(30_deg) * tangent;
  const VekFrFEdgesComb before = comb;
  comb.SetDirection(2, param, 3 * wanted);
  comb.UpdateComb();
  EXPECT_LT(comb.EvalFirstDerivatives(2, param)[1].AngleTo(wanted), 0.05);
  // A copy is deep: the one taken before the update still has its own direction.
  EXPECT_GT(before.EvalFirstDerivatives(2, param)[1].AngleTo(wanted), 10);
  // Every junction and both ends of the chain got a target direction.
  EXPECT_GE(comb.GetTargetDirections().size(), static_cast<std::size_t>(edges.Size() + 2));
}

}  // namespace

namespace {

TEST_F(EdgesCombTest, CornerOfTwoFaceCombsTurnsEachDirectionOntoTheOtherEdge) {
  // At the obtuse corner (10, 0) edge 1 runs along +x and edge 2 towards (12, 6).
  ChainOf(Face(Polygon({{0, 0, 0}, {10, 0, 0}, {12, 6, 0}, {0, 6, 0}})));
  VekFrFEdgesComb first(&factory, &edges, &faces, &orientations), second = first;
  std::array<VekFrFEdgesComb*, 2> combs{&first, &second};
  const std::array<int, 2> indexes{1, 2};
  const std::array<double, 2> params{ParamAt(1, 1.0), ParamAt(2, 0.0)};
  ASSERT_TRUE(first.EvalPoint(1, params[0]).DistanceTo({10, 0, 0}) < 1e-9);
  VekFrFCombCompatibilityManager manager(&factory, 2, combs.data(), indexes.data(), params.data());
  ASSERT_EQ(manager.GetTangencyFlags(), std::vector<int>{0});
  manager.Run();
  EXPECT_NEAR(std::abs(manager.GetTargetNormal().z), 1, 1e-9);
  EXPECT_LT(first.EvalFirstDerivatives(1, params[0])[1].AngleTo(VekMathVector(2, 6, 0)), 0.05);
  EXPECT_LT(second.EvalFirstDerivatives(2, params[1])[1].AngleTo(-1.0 * kX), 0.05);
}

TEST_F(EdgesCombTest, EdgesInSpaceNeedDirectionsAtTheirEnds) {
  ChainOf(Face(Rectangle({0, 0, 0}, 10, 6)));
  VekListPtrVekFace none;
  for (int i = 1; i <= edges.Size(); ++i) none.Append(nullptr);
  VekFrFEdgesComb comb(&factory, &edges, &none, &orientations);
  EXPECT_EQ(comb.Check(), 0);  // without directions in space nothing is asked of them
  comb.Set3DCombCreationOption(true);
  EXPECT_EQ(comb.Check(), 1);
  EXPECT_THAT([&] { comb.UpdateComb(); }, ThrowsKey("TopOpIntInvalidInput"));
  comb.SetDirection(1, ParamAt(1, 0.0), kZ);
  EXPECT_EQ(comb.Check(), 1);  // its end still lacks one
  for (int i = 1; i <= edges.Size(); ++i) comb.SetDirection(i, ParamAt(i, 1.0), kZ);
  EXPECT_EQ(comb.Check(), 0);
  comb.UpdateComb();
  for (int i = 1; i <= edges.Size(); ++i) EXPECT_LT(comb.EvalFirstDerivatives(i, ParamAt(i, 0.5))[1].AngleTo(kZ), 1e-6);
}

TEST_F(EdgesCombTest, ManagerLeavesOtherCountsAndFreeCombsAlone) {
  ChainOf(Face(Rectangle({0, 0, 0}, 10, 6)));
  VekListPtrVekFace none;
  for (int i = 1; i <= edges.Size(); ++i) none.Append(nullptr);
  VekFrFEdgesComb a(&factory, &edges, &none, &orientations), b = a, c = a;
  std::array<VekFrFEdgesComb*, 3> three{&a, &b, &c};
  const std::array<int, 3> indexes{1, 2, 3};
  const std::array<double, 3> params{ParamAt(1, 1.0), ParamAt(2, 0.0), ParamAt(3, 0.0)};
  VekFrFCombCompatibilityManager all(&factory, 3, three.data(), indexes.data(), params.data());
  all.Run();
  VekFrFCombCompatibilityManager pair(&factory, 2, three.data(), indexes.data(), params.data());
  pair.SetTolerance(1.0);
  const double tolerance = pair.GetTolerance();
  pair.Run();  // both free: not even the tolerance changes
  EXPECT_EQ(pair.GetTolerance(), tolerance);
  EXPECT_TRUE(a.GetTargetDirections().empty());
}

}  // namespace
