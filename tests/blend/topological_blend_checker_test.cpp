#include <korvex/blend/topological_blend.h>
#include <vek/freeform/swept/sweep_checker.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "blend/facing_quarter_cylinders.h"
#include "kit/face_borders.h"
#include "kit/fixtures.h"

namespace {

constexpr double kResolution = 1e-3;
constexpr double kAngular = 0.5 * VekPI / 180;

/// The normal curvature of `at` in its tangent direction nearest `across`, signed along its normal turned towards `up`.
double NormalCurvatureAcross(const VekSurEvalResult& at, const VekMathVector& across, const VekMathVector& up) {
  const VekMathVector cross = at.du.Cross(at.dv);
  const VekMathVector normal = (cross.Dot(up) < 0 ? -1.0 : 1.0) / cross.Norm() * cross;
  const double e = at.du.Dot(at.du), f = at.du.Dot(at.dv), g = at.dv.Dot(at.dv);
  const double p = across.Dot(at.du), q = across.Dot(at.dv);
  const double a = (p * g - q * f) / (e * g - f * f), b = (q * e - p * f) / (e * g - f * f);
  return (a * a * at.duu + 2 * a * b * at.duv + b * b * at.dvv).Dot(normal) / (a * at.du + b * at.dv).SquareNorm();
}

/// The Gaussian curvature of a surface at a point: the determinant of the second form over that of the first.
double Gaussian(const VekSurEvalResult& at) {
  const VekMathVector normal = at.du.Cross(at.dv).Normalized();
  const double e = at.du.Dot(at.du), f = at.du.Dot(at.dv), g = at.dv.Dot(at.dv);
  const double l = at.duu.Dot(normal), m = at.duv.Dot(normal), n = at.dvv.Dot(normal);
  return (l * n - m * m) / (e * g - f * f);
}

/// The angle between the tangent planes of two surfaces, whichever way their normals point, in radians.
double Tilt(const VekSurEvalResult& a, const VekSurEvalResult& b) {
  const double degrees = a.du.Cross(a.dv).AngleTo(b.du.Cross(b.dv));
  return std::min(degrees, 180 - degrees) * VekPI / 180;
}

/// What sampling finds along one wire: the largest gap from the blend, angle to the support and difference of the
/// normal curvatures across the wire.
struct Sampled {
  double gap = 0, tilt = 0, curvature = 0;
};

class TopologicalBlendCheckerTest : public KernelTest {
 protected:
  using TopologicalBlendPtr = std::unique_ptr<VekTopologicalBlend>;

  /// The edges of a body that lie on the circle of that radius about the z axis at height z, as one wire.
  VekBody& CircleOf(const VekBody& body, double z, double radius) {
    std::vector<VekOrientedEdge> along;
    for (VekEdge* edge : body.GetEdges()) {
      const VekMathPoint start = edge->GetStartPoint(), middle = edge->GetPoint(edge->GetSpan().At(0.5));
      if (std::abs(start.z - z) < 1e-9 && std::abs(middle.z - z) < 1e-9 &&
          std::abs(std::hypot(middle.x, middle.y) - radius) < 1e-6)
        along.push_back({edge, 1});
    }
    return *VekBody::Create(*VekWire::Create(factory, along));
  }

  /// At 101 points along each edge of the wire (the corners excluded, where the support's normal is not one).
  static Sampled SampleAlong(const VekBody& shell, const VekBody& wire, const VekBody& support) {
    Sampled found;
    for (const VekEdge* edge : wire.GetEdges()) {
      const VekCurve& curve = *edge->GetCurve();
      const VekCrvLimits limits = VekCrvLimits::Between(edge->GetLimits().low, edge->GetLimits().high);
      for (int k = 0; k <= 100; ++k) {
        const VekCrvEvalResult on = curve.Eval(limits.At(0.005 + 0.99 * k / 100.0), 1);
        const VekSurEvalResult blend_at = EvalAt(shell, on.point), face_at = EvalAt(support, on.point);
        const VekMathVector up = face_at.du.Cross(face_at.dv).Normalized();
        const VekMathVector across = up.Cross(on.d1).Normalized();
        found.gap = std::max(found.gap, blend_at.point.DistanceTo(on.point));
        found.tilt = std::max(found.tilt, Tilt(blend_at, face_at));
        found.curvature = std::max(found.curvature, std::abs(NormalCurvatureAcross(blend_at, across, up) -
                                                             NormalCurvatureAcross(face_at, across, up)));
      }
    }
    return found;
  }

  /// The largest |K| over a 201 x 201 grid of each face's surface.
  static double LargestGaussian(const VekBody& shell) {
    double largest = 0;
    for (const VekFace* face : shell.GetFaces()) {
      const VekSurface& surface = *face->GetSurface();
      const VekSurLimits limits = surface.GetLimits();
      for (int i = 0; i <= 200; ++i) {
        for (int j = 0; j <= 200; ++j) {
          largest =
              std::max(largest, std::abs(Gaussian(surface.Eval({limits.u.At(i / 200.0), limits.v.At(j / 200.0)}, 2))));
        }
      }
    }
    return largest;
  }

  /// The largest gap and angle between neighbouring faces of the shell across the edges they share.
  static std::array<double, 2> LargestJoint(const VekBody& shell) {
    std::array<double, 2> joint{0, 0};
    const std::vector<VekFace*> faces = shell.GetFaces();
    for (const VekEdge* edge : shell.GetEdges()) {
      const VekCurve& curve = *edge->GetCurve();
      const VekCrvLimits limits = VekCrvLimits::Between(edge->GetLimits().low, edge->GetLimits().high);
      std::vector<const VekSurface*> sides;
      const VekMathPoint middle = curve.EvalPoint(limits.Middle());
      for (const VekFace* face : faces) {
        const VekSurface& surface = *face->GetSurface();
        if (surface.EvalPoint(VekCreateDistanceMin(middle, surface).param).DistanceTo(middle) < kResolution)
          sides.push_back(&surface);
      }
      if (sides.size() < 2) continue;
      for (int k = 0; k <= 50; ++k) {
        const VekMathPoint on = curve.EvalPoint(limits.At(0.01 + 0.98 * k / 50.0));
        const VekSurEvalResult a = sides[0]->Eval(VekCreateDistanceMin(on, *sides[0]).param, 1);
        const VekSurEvalResult b = sides[1]->Eval(VekCreateDistanceMin(on, *sides[1]).param, 1);
        joint[0] = std::max(joint[0], a.point.DistanceTo(b.point));
        joint[1] = std::max(joint[1], Tilt(a, b));
      }
    }
    return joint;
  }

  /// Runs the blend of the two wires on their supports at that continuity on both sides and holds its checker's
  /// answers to what sampling the result finds: per wire the gap, the angle and the curvature difference across it; a
  /// finding between the surfaces exactly where their joint is not the inputs' `crease`; no fold, no finding against
  /// the inputs, which the blend meets; the largest |K| of a fine grid over the result surfaces.
  void ExpectTheCheckerAgrees(const VekBody& wire1, const VekBody& wire2, const VekBody& support1,
                              const VekBody& support2, int continuity, double crease = 0) {
    ExpectTheCheckerAgrees(wire1, wire2, support1, support2, {.continuities = {continuity, continuity}}, crease);
  }

  /// What a blend is asked: a continuity per side and, on a side from continuity 1, an angle to its support (radians)
  /// as a constant angle law, which only the blend of composite wires follows.
  struct Asked {
    std::array<int, 2> continuities = {1, 1};
    std::array<std::optional<double>, 2> angles = {};
  };

  /// The same with `asked`: where an angle is asked, sampling finds the blend at that angle to the support and the
  /// checker's angle is the sampled one; curvature is checked only on a side of continuity 2.
  void ExpectTheCheckerAgrees(const VekBody& wire1, const VekBody& wire2, const VekBody& support1,
                              const VekBody& support2, const Asked& asked, double crease = 0) {
    const TopologicalBlendPtr blend(
        VekCreateTopologicalBlend(&factory, &top_data, &wire1, &wire2, &support1, &support2));
    blend->SetWholeWireMode(0);
    for (int side = 0; side < 2; ++side) {
      blend->SetContinuity(side + 1, asked.continuities[side]);
      if (asked.angles[side]) {
        blend->SetZYDMode(1);
        blend->SetZYDLaw1(side, factory.CreateConstantLaw(0, 1, *asked.angles[side]));
      }
    }
    const VekBody& shell = blend->RunForResult();
    const std::unique_ptr<VekFrFSweepChecker> checker = blend->CreateSweepChecker();
    ASSERT_NE(checker, nullptr);
    const std::array<const VekBody*, 2> wires = {&wire1, &wire2}, supports = {&support1, &support2};
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(VekText("side ", side));
      const int continuity = asked.continuities[side];
      const Sampled sampled = SampleAlong(shell, *wires[side], *supports[side]);
      EXPECT_LT(sampled.gap, kResolution);
      if (continuity >= 1) {
        EXPECT_NEAR(sampled.tilt, std::abs(asked.angles[side].value_or(0)), kAngular);
      }
      const VekFrFSweepChecker::Deviation deviation = checker->GetMaxDevOnGuide(side);
      ASSERT_TRUE(deviation.distance);
      EXPECT_NEAR(deviation.distance->value, sampled.gap, kResolution);
      ASSERT_EQ(deviation.angle.has_value(), continuity >= 1);
      if (continuity >= 1) {
        EXPECT_NEAR(deviation.angle->value, sampled.tilt, kAngular);
      }
      ASSERT_EQ(deviation.curvature.has_value(), continuity == 2);
      if (continuity == 2 && !asked.angles[side]) {
        EXPECT_NEAR(deviation.curvature->value, sampled.curvature, kResolution);
        EXPECT_LT(sampled.curvature, 0.003);
      }
    }
    const std::array<double, 2> joint = LargestJoint(shell);
    const bool sound = joint[0] < kResolution && std::abs(joint[1] - crease) < kAngular;
    const std::vector<VekFrFSweepChecker::Finding> internal = checker->FindInternalDeviations();
    EXPECT_EQ(internal.empty(), sound);
    // Made without the angle laws, the checker takes a side asked to leave at an angle for a tangency gap to its
    // support, and finds nothing else against the inputs.
    std::vector<VekSweepFindingCode> expected, found;
    for (int side = 0; side < 2; ++side) {
      if (asked.angles[side]) expected.push_back(VekSweepFindingCode::kTangencyGapToGuideSupport);
    }
    for (const VekFrFSweepChecker::Finding& finding : checker->FindExternalDeviations()) found.push_back(finding.code);
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(checker->GetTwistedAreas().empty());
    checker->ActivateMaxGaussianComputation(1);
    checker->Run();
    double curvature = -1;
    VekMathPoint point;
    ASSERT_TRUE(checker->GetMaxAbsGaussianCurvature(curvature, point));
    const double largest = LargestGaussian(shell);
    EXPECT_NEAR(curvature, largest, 1e-3 * largest + 1e-9);
    EXPECT_LT(EvalAt(shell, point).point.DistanceTo(point), kResolution);
  }
};

/// The closed borders of two coaxial cylinders, R10 up to z = 10 and R5 from z = 30, of two edges each.
TEST_F(TopologicalBlendCheckerTest, CoaxialCylinders) {
  VekBody& low = Extrude(Circle(kOrigin, kZ, 10), {0, 0, 10});
  VekBody& high = Extrude(Circle({0, 0, 30}, kZ, 5), {0, 0, 10});
  VekBody& border1 = CircleOf(low, 10, 10);
  VekBody& border2 = CircleOf(high, 30, 5);
  for (const int continuity : {1, 2}) {
    SCOPED_TRACE(VekText("continuity ", continuity));
    ExpectTheCheckerAgrees(border1, border2, low, high, continuity);
  }
  // The second border the other way round.
  std::vector<VekOrientedEdge> back;
  for (auto [edge, sign] : border2.GetWires().front()->GetOrientedEdges())
    back.insert(back.begin(), {edge, static_cast<VekOrientation>(-sign)});
  VekBody& reversed = *VekBody::Create(*VekWire::Create(factory, back));
  ExpectTheCheckerAgrees(border1, reversed, low, high, 2);
}

/// The same with the seams of the two borders a quarter turn apart.
TEST_F(TopologicalBlendCheckerTest, TurnedCylinders) {
  VekBody& low = Extrude(Circle(kOrigin, kZ, 10), {0, 0, 10});
  VekBody& high = Moved(Extrude(Circle({0, 0, 30}, kZ, 5), {0, 0, 10}),
                        VekMathTransformation::Rotation(VekMathLine(kOrigin, kZ), VekPI / 2));
  for (const int continuity : {1, 2}) {
    SCOPED_TRACE(VekText("continuity ", continuity));
    ExpectTheCheckerAgrees(CircleOf(low, 10, 10), CircleOf(high, 30, 5), low, high, continuity);
  }
}

/// The top of a cylinder R10 and the inner circle R15 of a flat ring 10 above it.
TEST_F(TopologicalBlendCheckerTest, CylinderAndAnnulus) {
  VekBody& low = Extrude(Circle(kOrigin, kZ, 10), {0, 0, 10});
  VekBody& ring = Face(Circle({0, 0, 20}, kZ, 25), {Circle({0, 0, 20}, kZ, 15)});
  VekBody& border1 = CircleOf(low, 10, 10);
  VekBody& border2 = CircleOf(ring, 20, 15);
  for (const int continuity : {1, 2}) {
    SCOPED_TRACE(VekText("continuity ", continuity));
    ExpectTheCheckerAgrees(border1, border2, low, ring, continuity);
  }
}

/// A straight edge of a plane and the lowest line of a quarter cylinder R10 that faces it 30 away.
TEST_F(TopologicalBlendCheckerTest, PlaneAndCylinder) {
  VekBody& plane = Face(Rectangle({0, -10, 0}, 20, 10));
  VekBody& border1 = BorderOf(factory, plane, [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; });
  VekBody& quarter = FacingQuarterCylinders::Quarter(*this, false, 30, 1);
  VekBody& border2 =
      BorderOf(factory, quarter, [](const VekMathPoint& p) { return FacingQuarterCylinders::Low(p, 30); });
  for (const int continuity : {1, 2}) {
    SCOPED_TRACE(VekText("continuity ", continuity));
    ExpectTheCheckerAgrees(border1, border2, plane, quarter, continuity);
  }
}

/// Two edges of a square that meet at a right angle, and the same 8 higher: at point continuity, two walls that meet
/// along the corner's section at the inputs' angle.
TEST_F(TopologicalBlendCheckerTest, CornerWires) {
  VekBody& bottom = Face(Rectangle(kOrigin, 10, 10));
  VekBody& top = Moved(bottom, 8 * kZ);
  const auto corner_of = [this](const VekBody& face) -> VekBody& {
    const std::vector<VekOrientedEdge> loop = face.GetFaces().front()->GetOrientedEdges();
    return *VekBody::Create(*VekWire::Create(factory, std::vector(loop.begin(), loop.begin() + 2)));
  };
  VekBody& wire1 = corner_of(bottom);
  VekBody& wire2 = corner_of(top);
  ExpectTheCheckerAgrees(wire1, wire2, bottom, top, 0, VekPI / 2);
}

TEST_F(TopologicalBlendCheckerTest, TangentChains) {
  // A segment and the quarter circle that continues it, on z = 0, and the same 8 higher.
  VekBody& bottom =
      Face(Chain({Polyline({{0, 0, 0}, {10, 0, 0}}),
                  ArcThrough({10, 0, 0}, {10 + 5 * std::sqrt(0.5), 5 - 5 * std::sqrt(0.5), 0}, {15, 5, 0}),
                  Polyline({{15, 5, 0}, {0, 5, 0}, {0, 0, 0}})}));
  VekBody& top = Moved(bottom, 8 * kZ);
  // The segment and the arc, in the loop's order.
  const auto chain_of = [this](const VekBody& face) -> VekBody& {
    std::vector<VekOrientedEdge> chain;
    for (const VekOrientedEdge& edge : face.GetFaces().front()->GetOrientedEdges()) {
      const VekMathPoint middle = edge.cell->GetPoint(edge.cell->GetSpan().At(0.5));
      if (middle.y < 4.9 && middle.x > 0.1) chain.push_back(edge);
    }
    if (chain.size() == 2 && chain[0].cell->GetPoint(chain[0].cell->GetSpan().At(0.5)).x > 10)
      std::swap(chain[0], chain[1]);
    return *VekBody::Create(*VekWire::Create(factory, chain));
  };
  VekBody& wire1 = chain_of(bottom);
  VekBody& wire2 = chain_of(top);
  for (const int continuity : {1, 2}) {
    SCOPED_TRACE(VekText("continuity ", continuity));
    ExpectTheCheckerAgrees(wire1, wire2, bottom, top, continuity);
  }
}

/// Sides asked for different continuities, and for an angle to curved supports: the checker measures what the blend
/// does on each side, and its angle is the one at which the blend leaves the support.
TEST_F(TopologicalBlendCheckerTest, SidesAskedDifferently) {
  VekBody& low = Extrude(Circle(kOrigin, kZ, 10), {0, 0, 10});
  VekBody& high = Extrude(Circle({0, 0, 30}, kZ, 5), {0, 0, 10});
  VekBody& border1 = CircleOf(low, 10, 10);
  VekBody& border2 = CircleOf(high, 30, 5);
  const double ten = 10 * VekPI / 180;
  const Asked cases[] = {
      {.continuities = {1, 2}},
      {.continuities = {2, 0}},
      {.continuities = {0, 1}},
      {.continuities = {1, 1}, .angles = {ten, std::nullopt}},
      {.continuities = {2, 1}, .angles = {std::nullopt, -ten}},
  };
  for (const Asked& asked : cases) {
    SCOPED_TRACE(VekText("continuities ", asked.continuities[0], ", ", asked.continuities[1], ", angles ",
                         asked.angles[0].value_or(0), ", ", asked.angles[1].value_or(0)));
    ExpectTheCheckerAgrees(border1, border2, low, high, asked);
  }
  // An angle to a plane and to a quarter cylinder, facing each other.
  VekBody& plane = Face(Rectangle({0, -10, 0}, 20, 10));
  VekBody& edge = BorderOf(factory, plane, [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; });
  VekBody& quarter = FacingQuarterCylinders::Quarter(*this, false, 30, 1);
  VekBody& line = BorderOf(factory, quarter, [](const VekMathPoint& p) { return FacingQuarterCylinders::Low(p, 30); });
  ExpectTheCheckerAgrees(edge, line, plane, quarter, {.continuities = {1, 2}, .angles = {std::nullopt, ten}});
}

/// The closed borders of two tubes, each of two cubic Bezier walls that meet tangentially: polynomial spline supports
/// along closed wires of two edges.
TEST_F(TopologicalBlendCheckerTest, ClosedSplineTubes) {
  using Points = std::vector<VekMathPoint>;
  // Two walls from z to z + 10 over the halves of a closed outline, each a cubic Bezier row.
  const auto tube = [this](const std::array<Points, 2>& halves, double z) -> VekBody& {
    std::vector<VekBody*> walls;
    for (const Points& half : halves) {
      VekNurbsSurfaceData data{VekKnotVector::Bezier(3), VekKnotVector::Bezier(1), {}};
      for (const VekMathPoint& pole : half) {
        data.points.push_back(pole + VekMathVector(0, 0, z));
        data.points.push_back(pole + VekMathVector(0, 0, z + 10));
      }
      walls.push_back(&Skin(*factory.CreateNurbsSurface(VekWithLengthLikeKnots(std::move(data)))));
    }
    return Sew({*walls[0], *walls[1]});
  };
  const auto border = [this](const VekBody& wall, double z) -> VekBody& {
    std::vector<VekOrientedEdge> along;
    for (VekEdge* edge : wall.GetEdges()) {
      const VekMathPoint start = edge->GetStartPoint(), middle = edge->GetPoint(edge->GetSpan().At(0.5));
      if (std::abs(start.z - z) < 1e-9 && std::abs(middle.z - z) < 1e-9) along.push_back({edge, 1});
    }
    return *VekBody::Create(*VekWire::Create(factory, along));
  };
  VekBody& low = tube({Points{{10, 0, 0}, {10, 8, 0}, {-10, 8, 0}, {-10, 0, 0}},
                       Points{{-10, 0, 0}, {-10, -8, 0}, {10, -8, 0}, {10, 0, 0}}},
                      0);
  VekBody& high = tube(
      {Points{{6, 1, 0}, {6, 6, 0}, {-5, 6, 0}, {-5, 1, 0}}, Points{{-5, 1, 0}, {-5, -4, 0}, {6, -4, 0}, {6, 1, 0}}},
      30);
  ASSERT_EQ(low.GetFaces().size(), 2u);
  ASSERT_TRUE(low.GetFaces().front()->GetSurface()->As<VekNurbsSurface>());
  VekBody& top = border(low, 10);
  VekBody& bottom = border(high, 30);
  ASSERT_EQ(top.GetEdges().size(), 2u);
  for (const int continuity : {1, 2}) {
    SCOPED_TRACE(VekText("continuity ", continuity));
    ExpectTheCheckerAgrees(top, bottom, low, high, continuity);
  }
  ExpectTheCheckerAgrees(top, bottom, low, high, {.continuities = {2, 1}});
}

}  // namespace
