#include <korvex/blend/comb/comb_compatibility_manager.h>
#include <korvex/blend/comb/edges_comb.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"

namespace {

/// The edges of the outer loop of a body's first face, in the loop's order and senses, each with that face: the chain
/// of a comb.
struct FaceChain {
  FaceChain() = default;
  explicit FaceChain(const VekBody& body) { ChainOf(body); }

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

/// The fixture's own chain is the comb under test; a test may build a second one apart.
class EdgesCombTest : public KernelTest, public FaceChain {};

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

namespace {

/// Vectors have no distance of their own.
double Apart(const VekMathVector& a, const VekMathVector& b) { return (a - b).Norm(); }

TEST_F(EdgesCombTest, CrossDerivativeSystemDirectionsAndCrossDerivativeEnds) {
  ChainOf(Face(Rectangle({0, 0, 0}, 10, 6)));
  VekFrFEdgesComb comb(&factory, &edges, &faces, &orientations);
  const double start = ParamAt(1, 0.0), middle = ParamAt(1, 0.5), end = ParamAt(1, 1.0);
  // Edge 1 runs along +x at y = 0: its frame is (n x t, t, n) with n the face's normal, +z or -z.
  int orientation = 0;
  VekMath3x3Matrix frame;
  double values[3] = {7, 7, 7};
  comb.ComputeSystemForCrossDeriv(1, middle, orientation, frame, values);
  const VekMathVector n = comb.EvalNormal(1, middle);
  ASSERT_NEAR(std::abs(n.z), 1, 1e-12);
  EXPECT_EQ(orientation, comb.OrnListvsCrv(1));
  EXPECT_LT(Apart(frame.GetRow(0), n.Cross(kX)), 1e-12);
  EXPECT_LT(Apart(frame.GetRow(1), kX), 1e-12);
  EXPECT_LT(Apart(frame.GetRow(2), n), 1e-12);
  for (const double value : values) EXPECT_EQ(value, 0);
  // A direction turned 30 degrees towards the tangent, set twice at one place: the second replaces the first.
  const VekMathVector across = n.Cross(kX);
  comb.SetDirection(1, middle, across);
  comb.SetDirection(1, middle + 1e-12, 2 * (std::cos(30_deg) * across + std::sin(30_deg) * kX));
  comb.UpdateComb();
  comb.ComputeSystemForCrossDeriv(1, middle, orientation, frame, values);
  EXPECT_NEAR(values[1], kPi / 6, 1e-9);
  EXPECT_NEAR(values[2], 0, 1e-12);
  const double g = comb.FromLocalToGlobalParam(1, middle);
  EXPECT_EQ(
      std::ranges::count_if(comb.GetTargetDirections(), [&](const auto& p) { return std::abs(p.first - g) < 1e-6; }),
      1);
  // At a corner of the rectangle the face combs meet at right angles: the target there is their mean, turned 45
  // degrees from each one's square direction, which is the largest tilt off the plane square to the tangent.
  EXPECT_NEAR(comb.GetAngularDeviation(2), kPi / 4, 1e-9);
  EXPECT_NEAR(comb.GetAngularDeviation(), kPi / 4, 1e-9);
  const VekCrvLimits at_middle{middle, middle};
  EXPECT_NEAR(comb.GetAngularDeviation(1, &at_middle), kPi / 6, 1e-9);
  // A cross derivative at the comb's end sets the last value of its norm law; the first stays 0, and both survive a
  // rebuild of the laws.
  VekCrvLimits limits;
  comb.GetCurveForAnEdge(1, &limits);
  const double high = std::abs(comb.FromEdgeToCrv(1, end) - limits.high) < 1e-9 ? end : start;
  const double low = high == end ? start : end;
  comb.SetCrossDerivative(1, high, VekMathVector(0, 3, 4));
  comb.ComputeSystemForCrossDeriv(1, high, orientation, frame, values);
  EXPECT_NEAR(values[0], 5, 1e-12);
  comb.ComputeSystemForCrossDeriv(1, low, orientation, frame, values);
  EXPECT_NEAR(values[0], 0, 1e-12);
  comb.SetDirection(1, ParamAt(1, 0.25), across);
  comb.UpdateComb();
  comb.ComputeSystemForCrossDeriv(1, high, orientation, frame, values);
  EXPECT_NEAR(values[0], 5, 1e-12);
  EXPECT_LT(Apart(comb.EvalSecondDerivatives(1, high)[2], 5 * comb.EvalNormal(1, high)), 1e-9);
  // Inverting turns every comb's sense and tangent.
  const VekMathVector tangent = comb.EvalFirstDerivatives(3, ParamAt(3, 0.5))[0];
  comb.InvertCombOrientation();
  comb.ComputeSystemForCrossDeriv(1, middle, orientation, frame, values);
  EXPECT_EQ(orientation, -comb.OrnListvsCrv(1));
  EXPECT_LT(Apart(comb.EvalFirstDerivatives(3, ParamAt(3, 0.5))[0], -1.0 * tangent), 1e-12);
}

TEST_F(EdgesCombTest, CurveForAnEdgeRebuildsItsCombWithoutLaws) {
  ChainOf(Face(Rectangle({0, 0, 0}, 10, 6)));
  VekFrFEdgesComb comb(&factory, &edges, &faces, &orientations);
  const double middle = ParamAt(1, 0.5);
  const VekMathVector square = comb.EvalFirstDerivatives(1, middle)[1];
  comb.SetDirection(1, middle, square + kX);
  comb.UpdateComb();
  ASSERT_GT(comb.EvalFirstDerivatives(1, middle)[1].AngleTo(square), 40);
  VekPCurve* pcurve = edges[1]->GetCurve()->GetPCurve(*face->GetSurface());
  ASSERT_TRUE(pcurve);
  comb.SetCurveForAnEdge(1, pcurve);
  VekCrvLimits limits;
  EXPECT_EQ(&comb.GetCurveForAnEdge(1, &limits), pcurve);
  EXPECT_LT(comb.EvalFirstDerivatives(1, middle)[1].AngleTo(square), 1e-9);  // no laws until the next update
  EXPECT_LT(comb.EvalPoint(1, middle).DistanceTo({5, 0, 0}), 1e-9);
  comb.UpdateComb();
  EXPECT_LT(comb.EvalFirstDerivatives(1, middle)[1].AngleTo(square + kX), 1e-6);
  // Without a face the comb runs along the given member in space, between the edge's ends.
  VekListPtrVekFace none;
  for (int i = 1; i <= edges.Size(); ++i) none.Append(nullptr);
  VekFrFEdgesComb loose(&factory, &edges, &none, &orientations);
  loose.SetCurveForAnEdge(1, pcurve);
  EXPECT_EQ(&loose.GetCurveForAnEdge(1), pcurve);
  for (const double fraction : {0.0, 0.5, 1.0})
    EXPECT_LT(loose.EvalPoint(1, ParamAt(1, fraction)).DistanceTo({10 * fraction, 0, 0}), 1e-9);
  EXPECT_GT(loose.EvalFirstDerivatives(1, middle)[0].Dot(kX), 0);
  EXPECT_THAT([&] { comb.SetCurveForAnEdge(1, nullptr); }, ThrowsId(0x20002));
  EXPECT_THAT([&] { comb.SetCurveForAnEdge(1, edges[2]->GetCurve()); }, ThrowsId(0x20006));
  EXPECT_THAT([&] { comb.SetCurveForAnEdge(9, pcurve); }, ThrowsId(0x20003));
}

TEST_F(EdgesCombTest, EdgeInSpaceBetweenFaceEdgesTakesTheCornerCorrection) {
  // Edge 2 of the rectangle, from (10, 0) to (10, 6), has no face. At each end the neighbour's square direction is
  // added to the unit vector in the plane of the two tangents that is square to edge 2 and leans away from the
  // neighbour: n x x + n x y at (10, 0), n x -x + n x y at (10, 6), n the face's normal.
  ChainOf(Face(Rectangle({0, 0, 0}, 10, 6)));
  VekListPtrVekFace mixed = faces;
  mixed[2] = nullptr;
  VekFrFEdgesComb comb(&factory, &edges, &mixed, &orientations);
  comb.Set3DCombCreationOption(true);
  EXPECT_EQ(comb.Check(), 0);
  comb.UpdateComb();
  const VekMathVector n = comb.EvalNormal(1, ParamAt(1, 0.5));
  EXPECT_LT(Apart(comb.EvalFirstDerivatives(2, ParamAt(2, 0.0))[1], (n.Cross(kX) + n.Cross(kY)).Normalized()), 1e-9);
  EXPECT_LT(Apart(comb.EvalFirstDerivatives(2, ParamAt(2, 1.0))[1], (n.Cross(kY) - n.Cross(kX)).Normalized()), 1e-9);
}

TEST_F(EdgesCombTest, ManagerToleranceTargetNormalAndGap) {
  ChainOf(Face(Rectangle({0, 0, 0}, 10, 6)));
  VekFrFEdgesComb first(&factory, &edges, &faces, &orientations), second = first;
  std::array<VekFrFEdgesComb*, 2> combs{&first, &second};
  const std::array<int, 2> indexes{1, 2};
  std::array<double, 2> params{ParamAt(1, 1.0), ParamAt(2, 0.0)};
  {
    // Parallel normals: the tolerance 2 a^2 - 1 = 1 is kept just below 1, and traced.
    VekFrFCombCompatibilityManager manager(&factory, 2, combs.data(), indexes.data(), params.data());
    EXPECT_FALSE(manager.IsThereAGap(1, 2));
    const VekTraceCapture capture;
    manager.Run();
    EXPECT_NEAR(manager.GetTolerance(), 1 - 1e-6, 1e-15);
    EXPECT_THAT(capture.GetText(), testing::HasSubstr("Tolerance utilisee par le NormalChecker : "));
  }
  {
    // A tolerance at or above the default stays, untraced.
    VekFrFCombCompatibilityManager manager(&factory, 2, combs.data(), indexes.data(), params.data());
    manager.SetTolerance(0);
    const VekTraceCapture capture;
    manager.Run();
    EXPECT_EQ(manager.GetTolerance(), 1);
    EXPECT_THAT(capture.GetText(), testing::Not(testing::HasSubstr("NormalChecker")));
  }
  {
    // Edge 1's start lies 10 from edge 2's.
    params[0] = ParamAt(1, 0.0);
    const VekFrFCombCompatibilityManager manager(&factory, 2, combs.data(), indexes.data(), params.data());
    const VekTraceCapture capture;
    EXPECT_TRUE(manager.IsThereAGap(1, 2));
    EXPECT_THAT(capture.GetText(), testing::HasSubstr("Un trou a ete detecte entre deux peignes : 10\n"));
  }
  // A corner of the flat rectangle's edge 1 with an edge that rises along +z from (10, 0) on the wall y = 0: the
  // target normal x × z = -y is square to the first face's normal (result 1). With an edge along +y from there on
  // the wall x = 10, the target x × y = z agrees with the first face and is square to the second's (result 2).
  const FaceChain wall_y(Face(Polygon({{0, 0, 0}, {10, 0, 0}, {10, 0, 6}, {0, 0, 6}})));
  const FaceChain wall_x(Face(Polygon({{10, 0, 0}, {10, 6, 0}, {10, 6, 6}, {10, 0, 6}})));
  const struct {
    const FaceChain& chain;
    int edge;
    VekMathVector target;
    int result;
  } cases[] = {{wall_y, 2, -1.0 * kY, 1}, {wall_x, 1, kZ, 2}};
  for (const auto& c : cases) {
    VekFrFEdgesComb own(&factory, &edges, &faces, &orientations);
    VekFrFEdgesComb other(&factory, &c.chain.edges, &c.chain.faces, &c.chain.orientations);
    std::array<VekFrFEdgesComb*, 2> pair{&own, &other};
    const std::array<int, 2> at{1, c.edge};
    const std::array<double, 2> where{ParamAt(1, 1.0), c.chain.ParamAt(c.edge, 0.0)};
    ASSERT_LT(other.EvalPoint(c.edge, where[1]).DistanceTo({10, 0, 0}), 1e-9);
    VekFrFCombCompatibilityManager manager(&factory, 2, pair.data(), at.data(), where.data());
    ASSERT_EQ(manager.GetTangencyFlags(), std::vector<int>{0});
    manager.SetTolerance(0.1);
    EXPECT_EQ(manager.ComputeTargetNormal(), c.result) << c.result;
    EXPECT_LT(Apart(manager.GetTargetNormal(), c.target), 1e-12) << c.result;
  }
}

}  // namespace
