#include <korvex/blend/blend_curve.h>
#include <korvex/blend/top_blend.h>
#include <korvex/blend/topological_blend.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/freeform/blend/geometric_blend_surface.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/freeform/swept/sweep_checker.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "blend/blend_trace_capture.h"
#include "blend/facing_bicubics.h"
#include "blend/facing_quarter_cylinders.h"
#include "blend/refused_request.h"
#include "blend/sewn_crease.h"
#include "blend/topological/topological_blend_cx2.h"
#include "kit/face_borders.h"
#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/occt_checks.h"
#include "kit/scratch_folder.h"

namespace {

using TopologicalBlendPtr = std::unique_ptr<VekTopologicalBlend>;

constexpr double kResolution = 1e-3;

class TopologicalBlendTest : public KernelTest {
 protected:
  TopologicalBlendPtr Blend(const VekBody& first, const VekBody& second, const VekBody* support1,
                            const VekBody* support2) {
    return TopologicalBlendPtr(VekCreateTopologicalBlend(&factory, &top_data, &first, &second, support1, support2));
  }

  VekBody& BorderOf(const VekBody& face, const std::function<bool(const VekMathPoint&)>& on_border) {
    return ::BorderOf(factory, face, on_border);
  }

  /// At 20 points along the border, the blend lies on it and, from continuity 1, has the support's normal within
  /// half a degree.
  static void ExpectMeets(const VekBody& shell, const VekBody& border, const VekBody& support, int continuity) {
    const VekCurve& curve = CurveOf(border);
    const VekCrvLimits limits = curve.GetLimits();
    for (int i = 0; i < 20; ++i) {
      const VekMathPoint on = curve.EvalPoint(limits.At((i + 0.5) / 20));
      const VekSurEvalResult blend_at = EvalAt(shell, on);
      ASSERT_LT(blend_at.point.DistanceTo(on), kResolution);
      if (continuity < 1) continue;
      const VekSurEvalResult face_at = EvalAt(support, on);
      const double tilt = blend_at.du.Cross(blend_at.dv).AngleTo(face_at.du.Cross(face_at.dv));
      EXPECT_LT(std::min(tilt, 180 - tilt), 0.5);
    }
  }

  /// The unit tangents, leaving `corner`, of the edges of a body that start or stop there and do not run along
  /// `wire`.
  static std::vector<VekMathVector> EdgesLeaving(const VekBody& body, const VekMathPoint& corner,
                                                 const VekCurve& wire) {
    std::vector<VekMathVector> found;
    for (const VekEdge* edge : body.GetEdges()) {
      const VekCurve& curve = *edge->GetCurve();
      const VekCrvLimits limits = VekCrvLimits::Between(edge->GetLimits().low, edge->GetLimits().high);
      const VekMathPoint middle = curve.EvalPoint(limits.Middle());
      if (VekCreateDistanceMin(middle, wire).point.DistanceTo(middle) < kResolution) continue;
      for (const double end : {limits.low, limits.high}) {
        if (curve.EvalPoint(end).DistanceTo(corner) > kResolution) continue;
        const VekMathVector tangent = curve.Eval(end, 1).d1.Normalized();
        found.push_back(end == limits.low ? tangent : -1.0 * tangent);
      }
    }
    return found;
  }

  /// The normal curvature of `at` in its tangent direction nearest `across`, against the normal `up`: the second form
  /// over the first, with across = a du + b dv by least squares in the tangent plane.
  static double CurvatureAcross(const VekSurEvalResult& at, const VekMathVector& across, const VekMathVector& up) {
    const double e = at.du.Dot(at.du), f = at.du.Dot(at.dv), g = at.dv.Dot(at.dv);
    const double p = across.Dot(at.du), q = across.Dot(at.dv);
    const double a = (p * g - q * f) / (e * g - f * f), b = (q * e - p * f) / (e * g - f * f);
    return (a * a * at.duu + 2 * a * b * at.duv + b * b * at.dvv).Dot(up) / (a * at.du + b * at.dv).SquareNorm();
  }

  /// At 20 points along the border, the blend has the support's normal curvature across it within 0.003, and
  /// `expected` when given.
  static void ExpectCurvatureAcross(const VekBody& shell, const VekBody& border, const VekBody& support,
                                    std::optional<double> expected = std::nullopt) {
    const VekCurve& curve = CurveOf(border);
    for (int i = 0; i < 20; ++i) {
      const VekCrvEvalResult on = curve.Eval(curve.GetLimits().At((i + 0.5) / 20), 1);
      const VekSurEvalResult face_at = EvalAt(support, on.point);
      const VekMathVector up = face_at.du.Cross(face_at.dv).Normalized();
      const VekMathVector across = up.Cross(on.d1).Normalized();
      const double own = CurvatureAcross(face_at, across, up);
      EXPECT_NEAR(CurvatureAcross(EvalAt(shell, on.point), across, up), own, 0.003);
      if (expected) {
        EXPECT_NEAR(std::abs(own), *expected, 1e-9);
      }
    }
  }

  /// That the blend's checker finds it on both wires, tangent to the supports from continuity 1 on and with their
  /// curvature across from continuity 2 on, as `continuities` are asked.
  static void ExpectTheCheckerFindsItMeets(VekTopologicalBlend& blend, const std::array<int, 2>& continuities) {
    const std::unique_ptr<VekFrFSweepChecker> checker = blend.CreateSweepChecker();
    ASSERT_NE(checker, nullptr);
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(VekText("side ", side));
      const VekFrFSweepChecker::Deviation deviation = checker->GetMaxDevOnGuide(side);
      ASSERT_TRUE(deviation.distance);
      EXPECT_LT(deviation.distance->value, kResolution);
      ASSERT_EQ(deviation.angle.has_value(), continuities[side] >= 1);
      if (deviation.angle) {
        EXPECT_LT(deviation.angle->value, 0.5 * VekPI / 180);
      }
      ASSERT_EQ(deviation.curvature.has_value(), continuities[side] == 2);
      if (deviation.curvature) {
        EXPECT_LT(deviation.curvature->value, 0.003);
      }
    }
  }

  static void ExpectSoundShell(const VekBody& shell) {
    EXPECT_THAT(shell, IsValidShell());
    const OcctVerdict verdict = CheckWithOcct(shell);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing);
  }
};

TEST_F(TopologicalBlendTest, JoinsTwoSegmentsWithAPlanarStrip) {
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  VekBody& first = Line(kOrigin, {10, 0, 0});
  VekBody& second = Line({0, 5, 0}, {10, 5, 0});
  VekBody& against = Line({10, 5, 0}, {0, 5, 0});
  // Segments that are not edges of the ground are free curves on it, joined with point continuity.
  for (const VekBody* other : {&second, &against}) {
    const TopologicalBlendPtr blend = Blend(first, *other, &ground, &ground);
    blend->SetWholeWireMode(0);
    const VekBody& shell = blend->RunForResult();
    ExpectSoundShell(shell);
    EXPECT_EQ(shell.GetShells().size(), 1u);
    EXPECT_NEAR(Area(shell), 50, 50e-3);
    EXPECT_LT(MaxDistance(first, shell) + MaxDistance(*other, shell), 2 * kResolution);
    for (const VekMathPoint& point : SamplePoints(shell)) EXPECT_NEAR(point.z, 0, kResolution);
  }
}

TEST_F(TopologicalBlendTest, ContinuesTwoBicubicFacesAlongTheirBorders) {
  const FacingBicubics faces(*this);
  VekBody &first = faces.first, &second = faces.second, &border1 = faces.border1, &border2 = faces.border2;
  for (const int continuity : {0, 1}) {
    SCOPED_TRACE(VekText("continuity ", continuity));
    const TopologicalBlendPtr blend = Blend(border1, border2, &first, &second);
    blend->SetWholeWireMode(0);
    blend->SetContinuity(1, continuity);
    blend->SetContinuity(2, continuity);
    const VekBody& shell = blend->RunForResult();
    // Single iso borders at the ends of their faces: the blend of single curves made it.
    EXPECT_EQ(static_cast<VekTopologicalBlendCx2&>(*blend).GetEngineOfLastRun(), 0);
    ExpectSoundShell(shell);
    ExpectMeets(shell, border1, first, continuity);
    ExpectMeets(shell, border2, second, continuity);
    // The blend leaves each face beyond its border, not back over it.
    for (const VekMathPoint& point : SamplePoints(shell)) {
      EXPECT_GT(point.x, 40 - kResolution);
      EXPECT_LT(point.x, 70 + kResolution);
    }
  }
}

/// From continuity 2 both engines meet each bicubic face with the face's own curvature across its border; by default
/// the blend of single curves makes it.
TEST_F(TopologicalBlendTest, MeetsTwoBicubicFacesWithTheirCurvatureAcrossTheBorders) {
  const FacingBicubics faces(*this);
  VekBody &first = faces.first, &second = faces.second, &border1 = faces.border1, &border2 = faces.border2;
  for (const int zyd : {-1, 0, 1, 2}) {
    SCOPED_TRACE(VekText("ZYD mode ", zyd));
    journal.Clear();
    const TopologicalBlendPtr blend = Blend(border1, border2, &first, &second);
    auto& inside = static_cast<VekTopologicalBlendCx2&>(*blend);
    blend->SetWholeWireMode(0);
    if (zyd >= 0) blend->SetZYDMode(zyd);
    blend->SetContinuity(1, 2);
    blend->SetContinuity(2, 2);
    const VekBody& shell = blend->RunForResult();
    EXPECT_EQ(inside.GetEngineOfLastRun(), zyd == 1 ? 1 : 0);
    ExpectSoundShell(shell);
    EXPECT_TRUE(AccountsForBorders(journal, shell, {&border1, &border2, &first, &second}));
    const std::array<const VekBody*, 2> borders = {&border1, &border2}, supports = {&first, &second};
    for (int side = 0; side < 2; ++side) {
      ExpectMeets(shell, *borders[side], *supports[side], 1);
      ExpectCurvatureAcross(shell, *borders[side], *supports[side]);
    }
  }
}

/// Tangency across the lowest lines of two quarter cylinders, analytic or rational, by default: both leave
/// horizontally, so the blend is the flat strip between them, 20 x 30. With curvature, it turns up at each border
/// with the cylinder's curvature 1/10, and has the area of the blend of composite wires however the cylinder is
/// parametrised.
TEST_F(TopologicalBlendTest, BlendsTwoQuarterCylindersWithTheirTangentsAndCurvatures) {
  for (const bool rational : {false, true}) {
    const FacingQuarterCylinders cylinders(*this, rational);
    VekBody &first = cylinders.first, &second = cylinders.second;
    VekBody &border1 = cylinders.border1, &border2 = cylinders.border2;
    for (const int continuity : {1, 2}) {
      SCOPED_TRACE(VekText(rational ? "rational" : "analytic", ", continuity ", continuity));
      journal.Clear();
      const TopologicalBlendPtr blend = Blend(border1, border2, &first, &second);
      blend->SetWholeWireMode(0);
      blend->SetContinuity(1, continuity);
      blend->SetContinuity(2, continuity);
      const VekBody& shell = blend->RunForResult();
      EXPECT_EQ(static_cast<VekTopologicalBlendCx2&>(*blend).GetEngineOfLastRun(), 0);
      ExpectSoundShell(shell);
      EXPECT_TRUE(AccountsForBorders(journal, shell, {&border1, &border2, &first, &second}));
      ExpectMeets(shell, border1, first, 1);
      ExpectMeets(shell, border2, second, 1);
      if (continuity == 1) {
        EXPECT_NEAR(Area(shell), 600, 0.6);
        for (const VekMathPoint& point : SamplePoints(shell)) EXPECT_NEAR(point.z, 0, kResolution);
      } else {
        // The blend of composite wires, from its own Hermite sections, as an independent figure.
        const TopologicalBlendPtr composite = Blend(border1, border2, &first, &second);
        composite->SetWholeWireMode(0);
        composite->SetZYDMode(1);
        composite->SetContinuity(1, 2);
        composite->SetContinuity(2, 2);
        EXPECT_NEAR(Area(shell), 612.662, 0.6);
        EXPECT_NEAR(Area(shell), Area(composite->RunForResult()), 1e-3);
        ExpectCurvatureAcross(shell, border1, first, 0.1);
        ExpectCurvatureAcross(shell, border2, second, 0.1);
        for (const VekMathPoint& point : SamplePoints(shell)) {
          EXPECT_GT(point.z, -kResolution);
          EXPECT_GT(point.y, -kResolution);
          EXPECT_LT(point.y, 30 + kResolution);
        }
      }
    }
  }
}

/// Tangency across the arcs of two coaxial quarter cylinders of radius 10, one analytic up to z = 0 and one rational
/// from z = 30: the blend leaves both along the axis, so it is the quarter cylinder between them, of area 150 pi.
TEST_F(TopologicalBlendTest, BlendsTheArcsOfTwoCoaxialQuarterCylinders) {
  VekBody& low = Extrude(Arc({0, 0, -20}, 10, VekPI / 2), {0, 0, 20});
  VekNurbsSurfaceData data;
  data.u_knots = VekKnotVector::Bezier(2);
  data.v_knots = VekKnotVector::Bezier(1);
  for (const auto& [x, y, weight] : {std::tuple{10.0, 0.0, 1.0}, {10.0, 10.0, std::sqrt(0.5)}, {0.0, 10.0, 1.0}}) {
    for (const double z : {30.0, 50.0}) {
      data.points.push_back({x, y, z});
      data.weights.push_back(weight);
    }
  }
  VekBody& high = Skin(*factory.CreateNurbsSurface(data));
  const auto arc_at = [](double z) {
    return
        [z](const VekMathPoint& p) { return std::abs(p.z - z) < 1e-9 && std::abs(std::hypot(p.x, p.y) - 10) < 1e-9; };
  };
  VekBody& border1 = BorderOf(low, arc_at(0));
  VekBody& border2 = BorderOf(high, arc_at(30));
  journal.Clear();
  const TopologicalBlendPtr blend = Blend(border1, border2, &low, &high);
  blend->SetWholeWireMode(0);
  const VekBody& shell = blend->RunForResult();
  EXPECT_EQ(static_cast<VekTopologicalBlendCx2&>(*blend).GetEngineOfLastRun(), 0);
  ExpectSoundShell(shell);
  EXPECT_TRUE(AccountsForBorders(journal, shell, {&border1, &border2, &low, &high}));
  ExpectMeets(shell, border1, low, 1);
  ExpectMeets(shell, border2, high, 1);
  EXPECT_NEAR(Area(shell), 150 * VekPI, 150e-3 * VekPI);
  for (const VekMathPoint& point : SamplePoints(shell)) EXPECT_NEAR(std::hypot(point.x, point.y), 10, kResolution);
}

TEST_F(TopologicalBlendTest, EndsAlongTheSupportEdgesThatLeaveItsWires) {
  using Height = std::function<double(double, double)>;
  const Height near = [](double x, double y) { return 0.004 * x * x + 0.002 * x * y + 0.003 * y * y; };
  const Height far = [](double x, double y) { return -0.006 * x * x + 0.1 * x - 0.004 * y * y + 0.00004 * x * x * y; };
  VekBody& first = HeightField(40, near);
  VekBody& second = Moved(HeightField(40, far), {70, 0, 25});
  VekBody& border1 = BorderOf(first, [](const VekMathPoint& p) { return std::abs(p.x - 40) < 1e-6; });
  VekBody& border2 = BorderOf(second, [](const VekMathPoint& p) { return std::abs(p.x - 70) < 1e-6; });
  struct Corner {
    VekMathPoint point;
    double square_miss;  ///< degrees between the side edge and the square leaving direction
  };
  // On z = h(x, y), with the wire along y and the side edge along x: the side edge (1, 0, hx) leaves the wire
  // (0, 1, hy) at asin(|hx hy| / sqrt((1 + hx^2)(1 + hy^2))) from square.
  const auto corners = [](const Height& h, double x, VekMathVector shift) {
    std::vector<Corner> found;
    for (const double y : {0.0, 40.0}) {
      const double step = 1e-6;
      const double hx = (h(x + step, y) - h(x - step, y)) / (2 * step);
      const double hy = (h(x, y + step) - h(x, y - step)) / (2 * step);
      const double miss = std::asin(std::abs(hx * hy) / std::sqrt((1 + hx * hx) * (1 + hy * hy)));
      found.push_back({VekMathPoint{x, y, h(x, y)} + shift, miss * 180 / kPi});
    }
    return found;
  };
  const std::array<std::vector<Corner>, 2> ends = {corners(near, 40, {}), corners(far, 0, {70, 0, 25})};
  // The blend's end and the face's side edge at each corner, in degrees, with the expected miss of square sections.
  const auto measure = [&](const VekBody& shell, const std::function<void(double, const Corner&)>& expect) {
    for (int s = 0; s < 2; ++s) {
      const VekCurve& wire = CurveOf(s == 0 ? border1 : border2);
      for (const Corner& corner : ends[s]) {
        const std::vector<VekMathVector> blend_end = EdgesLeaving(shell, corner.point, wire);
        const std::vector<VekMathVector> face_side = EdgesLeaving(s == 0 ? first : second, corner.point, wire);
        ASSERT_EQ(blend_end.size(), 1u);
        ASSERT_EQ(face_side.size(), 1u);
        // The blend leaves the face beyond it: its end continues the side edge backwards.
        expect(blend_end.front().AngleTo(-1.0 * face_side.front()), corner);
      }
    }
  };
  // Square sections miss the side edges by 1.39, 6.50, 0 and 1.74 degrees.
  const TopologicalBlendPtr square = Blend(border1, border2, &first, &second);
  square->SetWholeWireMode(0);
  square->SetContinuity(1, 1);
  square->SetContinuity(2, 1);
  square->SetZYDMode(1);
  measure(square->RunForResult(),
          [](double angle, const Corner& corner) { EXPECT_NEAR(angle, corner.square_miss, 0.05); });
  // With the border modes set the sections turn in the faces' planes to end along the side edges, with either
  // engine and at either continuity.
  for (const auto& [zyd, continuity] : {std::pair{0, 1}, std::pair{1, 1}, std::pair{1, 2}}) {
    SCOPED_TRACE(VekText("ZYD ", zyd, ", continuity ", continuity));
    const TopologicalBlendPtr blend = Blend(border1, border2, &first, &second);
    blend->SetWholeWireMode(0);
    blend->SetContinuity(1, continuity);
    blend->SetContinuity(2, continuity);
    blend->SetZYDMode(zyd);
    blend->SetBorderMode(1, 1, 0);
    blend->SetBorderMode(2, 1, 0);
    const VekBody& shell = blend->RunForResult();
    EXPECT_EQ(static_cast<VekTopologicalBlendCx2&>(*blend).GetEngineOfLastRun(), zyd);
    ExpectSoundShell(shell);
    ExpectMeets(shell, border1, first, continuity);
    ExpectMeets(shell, border2, second, continuity);
    measure(shell, [](double angle, const Corner&) { EXPECT_LT(angle, 0.5); });
  }
}

TEST_F(TopologicalBlendTest, TheCompositeEngineRefusesDirectionsItCannotFollow) {
  // Free segments are joined point to point: a direction imposed there would be ignored, so the engine refuses it.
  const std::array<VekFrFCompositeCurveRef, 2> wires = {
      CreateKVXCompositeCurve(&top_data, &Line(kOrigin, {10, 0, 0})),
      CreateKVXCompositeCurve(&top_data, &Line({0, 5, 0}, {10, 5, 0}))};
  const std::unique_ptr<VekGeometricBlendSurface> surface =
      CreateGeometricBlextSurface(factory, nullptr, 2, wires.data(), nullptr);
  ASSERT_EQ(surface->Compute(), VekGeometricBlendSurface::kSuccess);
  surface->SetImposedDirection(1, kOrigin, {1, -1, 0});
  EXPECT_THAT([&] { surface->Compute(); }, ThrowsKey("FrFOpeInBlendImposedDirection"));
}

TEST_F(TopologicalBlendTest, AutomaticModeFallsBackToTheBlendOfCompositeWires) {
  const FacingBicubics faces(*this);
  VekBody &first = faces.first, &second = faces.second, &border1 = faces.border1, &border2 = faces.border2;
  const TopologicalBlendPtr blend = Blend(border1, border2, &first, &second);
  auto& inside = static_cast<VekTopologicalBlendCx2&>(*blend);
  blend->SetWholeWireMode(0);
  blend->SetContinuity(1, 2);
  blend->SetContinuity(2, 1);
  // A tension that varies along the blend is beyond the blend of single curves: asked alone it fails, automatic mode
  // goes on.
  blend->SetTensionLaw(0, factory.CreateLinearLaw(0, 1, 1, 1.5));
  EXPECT_EQ(blend->GetZYDMode(), 0);
  EXPECT_TRUE(FailsCleanly([&] { blend->Run(); }, "TopOpIntBadGeometry"));
  blend->SetZYDMode(2);
  const VekBody& shell = blend->RunForResult();
  EXPECT_EQ(inside.GetEngineOfLastRun(), 1);
  EXPECT_EQ(blend->GetZYDMode(), 1);
  // The run that needed it reports the blend of composite wires as required.
  EXPECT_EQ(blend->IsZYDModeRequired(), 1);
  ExpectSoundShell(shell);
  ExpectMeets(shell, border1, first, 1);
  ExpectMeets(shell, border2, second, 1);
  // Tangency and the default tension: the blend of single curves, once the automatic mode is asked again.
  blend->SetTensionLaw(0, nullptr);
  blend->SetContinuity(1, 1);
  blend->SetZYDMode(2);
  ExpectSoundShell(blend->RunForResult());
  EXPECT_EQ(inside.GetEngineOfLastRun(), 0);
}

TEST_F(TopologicalBlendTest, BothEnginesTakeAConstantCurvatureTension) {
  // A step between two planar faces, z = 0 up to x = 0 and z = 5 from x = 10, curvature continuous on both sides:
  // every section is one quintic whose chord is sqrt(125). A curvature tension c (in chords) adds c chords to its
  // acceleration along the direction in which it leaves, so there (d2P . T) / |dP|^2 = c / chord whatever affine
  // parameter runs across, with tension 1; it bends nothing.
  VekBody& first = Face(Rectangle({-10, 0, 0}, 10, 10));
  VekBody& second = Moved(Face(Rectangle({10, 0, 0}, 10, 10)), 5 * kZ);
  VekBody& border1 = BorderOf(first, [](const VekMathPoint& p) { return std::abs(p.x) < 1e-9; });
  VekBody& border2 = BorderOf(second, [](const VekMathPoint& p) { return std::abs(p.x - 10) < 1e-9; });
  const std::array<double, 2> tensions = {0.6, -0.4};
  const double chord = std::sqrt(125.0);
  for (const int zyd : {0, 1}) {
    SCOPED_TRACE(VekText("ZYD ", zyd));
    const TopologicalBlendPtr blend = Blend(border1, border2, &first, &second);
    blend->SetWholeWireMode(0);
    blend->SetZYDMode(zyd);
    for (int side = 0; side < 2; ++side) {
      blend->SetContinuity(side + 1, 2);
      blend->SetCurvatureTensionLaw(side, factory.CreateConstantLaw(0, 1, tensions[side]));
    }
    const VekBody& shell = blend->RunForResult();
    EXPECT_EQ(static_cast<VekTopologicalBlendCx2&>(*blend).GetEngineOfLastRun(), zyd);
    ExpectSoundShell(shell);
    ExpectMeets(shell, border1, first, 1);
    ExpectMeets(shell, border2, second, 1);
    ExpectCurvatureAcross(shell, border1, first, 0.0);
    ExpectCurvatureAcross(shell, border2, second, 0.0);
    ExpectTheCheckerFindsItMeets(*blend, {2, 2});
    for (int side = 0; side < 2; ++side) {
      const VekCurve& wire = CurveOf(side == 0 ? border1 : border2);
      const VekMathVector towards = side == 0 ? VekMathVector{1, 0, 0} : VekMathVector{-1, 0, 0};
      for (int i = 0; i < 10; ++i) {
        const VekSurEvalResult at = EvalAt(shell, wire.EvalPoint(wire.GetLimits().At((i + 0.5) / 10)));
        // The parameter across is the one whose derivative leaves the wire.
        const bool u_across = std::abs(at.du.Normalized().Dot(kY)) < std::abs(at.dv.Normalized().Dot(kY));
        const VekMathVector d1 = u_across ? at.du : at.dv, d2 = u_across ? at.duu : at.dvv;
        const VekMathVector leaving = (d1.Dot(towards) < 0 ? -1.0 : 1.0) * d1.Normalized();
        EXPECT_NEAR(d2.Dot(leaving) / d1.SquareNorm(), tensions[side] / chord, 1e-3);
      }
    }
  }
}

TEST_F(TopologicalBlendTest, TheBlendOfSingleCurvesKeepsCurvatureUnderCurvatureTension) {
  // Between two bicubic faces, curvature continuous on both sides: a curvature tension changes the sections, not
  // their curvature across the wires.
  const FacingBicubics faces(*this);
  const TopologicalBlendPtr plain = Blend(faces.border1, faces.border2, &faces.first, &faces.second);
  const TopologicalBlendPtr tense = Blend(faces.border1, faces.border2, &faces.first, &faces.second);
  for (const TopologicalBlendPtr* blend : {&plain, &tense}) {
    (*blend)->SetWholeWireMode(0);
    (*blend)->SetZYDMode(0);
    (*blend)->SetContinuity(1, 2);
    (*blend)->SetContinuity(2, 2);
  }
  tense->SetCurvatureTensionLaw(0, factory.CreateConstantLaw(0, 1, 1.5));
  tense->SetCurvatureTensionLaw(1, factory.CreateConstantLaw(0, 1, 0.5));
  const VekBody& shell = tense->RunForResult();
  const VekBody& reference = plain->RunForResult();
  EXPECT_EQ(static_cast<VekTopologicalBlendCx2&>(*tense).GetEngineOfLastRun(), 0);
  ExpectSoundShell(shell);
  ExpectMeets(shell, faces.border1, faces.first, 1);
  ExpectMeets(shell, faces.border2, faces.second, 1);
  ExpectCurvatureAcross(shell, faces.border1, faces.first);
  ExpectCurvatureAcross(shell, faces.border2, faces.second);
  // The tension moved the sections: the middle of the blend is elsewhere.
  double moved = 0;
  for (const VekMathPoint& point : SamplePoints(shell)) {
    moved = std::max(moved, EvalAt(reference, point).point.DistanceTo(point));
  }
  EXPECT_GT(moved, 0.1);
  ExpectTheCheckerFindsItMeets(*tense, {2, 2});
  // One that varies along the blend is for the blend of composite wires.
  tense->SetCurvatureTensionLaw(0, factory.CreateLinearLaw(0, 0, 1, 1.5));
  EXPECT_TRUE(FailsCleanly([&] { tense->Run(); }, "TopOpIntBadGeometry"));
}

TEST_F(TopologicalBlendTest, TheBlendOfSingleCurvesTakesIsoCurvesInsideItsSupports) {
  // The iso-curve half way across the first bicubic face, laid on it, and the border of the second: tangent to both
  // faces, by the blend of single curves. A diagonal of the face's parameters is no iso-curve: it needs the blend of
  // composite wires, which the automatic mode takes.
  const FacingBicubics faces(*this);
  VekSurface& surface = *faces.first.GetFaces().front()->GetSurface();
  const VekSurLimits box = surface.GetLimits();
  const auto laid = [&](const VekSurParam& from, const VekSurParam& to) -> VekBody& {
    VekLayDownOperator lay_down(factory, top_data, Wire(*factory.CreatePLine(surface, from, to)), faces.first);
    return lay_down.RunForResult();
  };
  VekBody& iso = laid({box.u.At(0.5), box.v.low}, {box.u.At(0.5), box.v.high});
  VekBody& diagonal = laid({box.u.At(0.5), box.v.low}, {box.u.At(0.75), box.v.high});
  for (const int continuity : {1, 2}) {
    SCOPED_TRACE(VekText("continuity ", continuity));
    const TopologicalBlendPtr blend = Blend(iso, faces.border2, &faces.first, &faces.second);
    blend->SetWholeWireMode(0);
    blend->SetZYDMode(0);
    blend->SetContinuity(1, continuity);
    blend->SetContinuity(2, 1);
    const VekBody& shell = blend->RunForResult();
    EXPECT_EQ(static_cast<VekTopologicalBlendCx2&>(*blend).GetEngineOfLastRun(), 0);
    ExpectSoundShell(shell);
    ExpectMeets(shell, iso, faces.first, 1);
    ExpectMeets(shell, faces.border2, faces.second, 1);
    if (continuity == 2) ExpectCurvatureAcross(shell, iso, faces.first);
    ExpectTheCheckerFindsItMeets(*blend, {continuity, 1});
  }
  const TopologicalBlendPtr blend = Blend(diagonal, faces.border2, &faces.first, &faces.second);
  EXPECT_EQ(blend->IsZYDModeRequired(), 1);
  blend->SetWholeWireMode(0);
  blend->SetZYDMode(0);
  blend->SetContinuity(1, 1);
  blend->SetContinuity(2, 1);
  EXPECT_TRUE(FailsCleanly([&] { blend->Run(); }, "TopOpInLoftTangencyOnInternalSection_ERR_7028"));
  blend->SetZYDMode(2);
  const VekBody& shell = blend->RunForResult();
  EXPECT_EQ(static_cast<VekTopologicalBlendCx2&>(*blend).GetEngineOfLastRun(), 1);
  ExpectMeets(shell, diagonal, faces.first, 1);
}

TEST_F(TopologicalBlendTest, TwoWholeWiresMakeNoBody) {
  VekBody& first = Line(kOrigin, {10, 0, 0});
  VekBody& second = Line({0, 5, 0}, {10, 5, 0});
  const TopologicalBlendPtr blend = Blend(first, second, nullptr, nullptr);
  EXPECT_EQ(blend->Run(), 0);
  EXPECT_EQ(blend->GetResult(), nullptr);
  blend->SetWholeWireMode(0);
  EXPECT_NEAR(Area(blend->RunForResult()), 50, 50e-3);
  // Taken whole again, they make none: the body of the run before is no result of this one.
  blend->SetWholeWireMode(1);
  EXPECT_EQ(blend->Run(), 0);
  EXPECT_EQ(blend->GetResult(), nullptr);
}

TEST_F(TopologicalBlendTest, WarnsOfCurvatureAskedAlongAnEdgeBetweenTwoFacesOfItsSupport) {
  // The two sewn faces of SewnCrease meet along y = 40: a wire on that edge, asked to be curvature continuous, warns
  // once, located on the edge, with the two faces beside it as context. The border at x = 40 bounds one face only.
  const SewnCrease crease(*this);
  VekEdge* between = nullptr;
  for (VekEdge* edge : crease.shell.GetEdges()) {
    if (std::abs(edge->GetStartPoint().y - 40) < 1e-6 && std::abs(edge->GetEndPoint().y - 40) < 1e-6) between = edge;
  }
  ASSERT_NE(between, nullptr);
  VekBody& crease_wire = *VekBody::Create(*between);
  VekBody& over = Line({0, 40, 30}, {40, 40, 30});
  struct Case {
    const char* name;
    const VekBody& wire;
    int continuity;
    VekNoxWarning mode;
    bool warns;
  };
  const Case cases[] = {{"curvature on the crease", crease_wire, 2, VekNoxWarning::kOn, true},
                        {"tangency on the crease", crease_wire, 1, VekNoxWarning::kOn, false},
                        {"warnings off", crease_wire, 2, VekNoxWarning::kOff, false},
                        {"curvature on the border", *crease.border, 2, VekNoxWarning::kOn, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TopologicalBlendPtr blend = Blend(c.wire, over, &crease.shell, nullptr);
    blend->SetWarningMode(c.mode);
    blend->SetContinuity(1, c.continuity);
    if (!c.warns) {
      EXPECT_TRUE(blend->GetWarnings().empty());
      continue;
    }
    ASSERT_EQ(blend->GetWarnings().size(), 1u);
    const VekNoxDiagnosis& warning = *blend->GetWarnings().front();
    EXPECT_EQ(warning.GetKey(), "TopOpInBlendCurvatureContinuityAskedOnInternalEdge_ERR_7086");
    ASSERT_EQ(warning.GetLocation().size(), 1u);
    EXPECT_EQ(warning.GetLocation().front()->GetEdges(), std::vector<VekEdge*>{between});
    EXPECT_EQ(VekBodyGetName(warning.GetLocation().front().Get()), "InternalEdge");
    std::vector<VekFace*> beside;
    for (const VekRef<VekBody>& body : warning.GetContext()) {
      ASSERT_EQ(body->GetFaces().size(), 1u);
      beside.push_back(body->GetFaces().front());
    }
    std::vector<VekFace*> expected = crease.shell.GetFaces();
    std::ranges::sort(expected);
    std::ranges::sort(beside);
    EXPECT_EQ(beside, expected);
  }
}

TEST_F(TopologicalBlendTest, ExtendsAPlanarFaceBeyondItsEdge) {
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  VekBody& edge = BorderOf(face, [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; });
  const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &edge, &face));
  VekLaw* radius = factory.CreateConstantLaw(0, 1, 4);
  blend->SetRadiusLaw(radius);
  const VekBody& strip = blend->RunForResult();
  ExpectSoundShell(strip);
  EXPECT_NEAR(Area(strip), 40, 40e-3);
  // One curve on its support needs no engine of composite wires, but an extension is made by it all the same.
  EXPECT_EQ(blend->IsZYDModeRequired(), 0);
  EXPECT_EQ(blend->GetZYDMode(), 0);
  EXPECT_EQ(static_cast<VekTopologicalBlendCx2&>(*blend).GetEngineOfLastRun(), 1);
  // Coplanar, outside the face, and four wide.
  for (const VekMathPoint& point : SamplePoints(strip)) {
    EXPECT_NEAR(point.z, 0, kResolution);
    EXPECT_LT(point.y, kResolution);
    EXPECT_GT(point.y, -4 - kResolution);
  }
  ExpectMeets(strip, edge, face, 1);
  // Wide strips stay sound for an independent checker; one that reaches where shapes lose their precision is
  // refused, and makes nothing.
  for (const double width : {1e3, 1e7}) {
    SCOPED_TRACE(VekText("width ", width));
    const TopologicalBlendPtr wide(VekCreateTopologicalBlend(&factory, &top_data, &edge, &face));
    wide->SetRadiusLaw(factory.CreateConstantLaw(0, 1, width));
    const VekBody& result = wide->RunForResult();
    EXPECT_NEAR(Area(result), 10 * width, 1e-3 * 10 * width);
    const OcctVerdict verdict = CheckWithOcct(result);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
  }
  const TopologicalBlendPtr far(VekCreateTopologicalBlend(&factory, &top_data, &edge, &face));
  far->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 1e9));
  const std::size_t objects = factory.GetObjectCount();
  const VekRef<VekError> refused = VekCatch([&] { far->Run(); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->GetId(), 0x20003u);
  EXPECT_THAT(refused->GetParameters(), testing::Contains("Radius"));
  EXPECT_FALSE(far->GetResult());
  EXPECT_EQ(factory.GetObjectCount(), objects);
}

TEST_F(TopologicalBlendTest, ExtendsAPlanarFaceOutwardsAtOlderLevelsToo) {
  // The matter orientation that continues the face comes from its border from the level that improved it, and from
  // the first edge under the wire below: the strip lies outside the face whichever way its edge is taken.
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  VekBody& edge = BorderOf(face, [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; });
  VekBody& backwards = *VekBody::Create(*edge.GetEdges().front(), -1);
  for (const short level : {static_cast<short>(VekNoxVersionLevel_Extrapol_FS_OrientationImprovement - 10),
                            static_cast<short>(kVekNewestLevel)}) {
    const VekRef<VekSoftwareConfiguration> configuration = VekCreateSoftwareConfiguration();
    ForceNoxLevelInSoftwareConfiguration(configuration.Get(), level);
    VekTopData data(configuration.Get());
    for (VekBody* wire : {&edge, &backwards}) {
      SCOPED_TRACE(VekText("level ", level, wire == &edge ? ", the edge as it runs" : ", the edge backwards"));
      const VekTraceCapture capture;
      const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &data, wire, &face));
      const bool by_border = capture.GetText().find("VekTopologicalBlendCx1_OrientByTopo\n") != std::string::npos;
      EXPECT_EQ(by_border, level >= VekNoxVersionLevel_Extrapol_FS_OrientationImprovement);
      blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 4));
      const VekBody& strip = blend->RunForResult();
      EXPECT_NEAR(Area(strip), 40, 40e-3);
      for (const VekMathPoint& point : SamplePoints(strip)) {
        EXPECT_NEAR(point.z, 0, kResolution);
        EXPECT_LT(point.y, kResolution);
      }
    }
  }
}

TEST_F(TopologicalBlendTest, TracesItsLayersAndRunsAndSavesWhatItPrepares) {
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  VekBody& edge = BorderOf(face, [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; });
  {
    // Each layer and run between its entry and its exit; a run that fails says so on its way out.
    const BlendTraceCapture capture;
    const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &edge, &face));
    blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 4));
    ASSERT_EQ(blend->Run(), 0);
    for (const char* name :
         {"VekCreateTopologicalBlendInt (2) extrapol", "VekTopologicalBlend::VekTopologicalBlend",
          "VekTopologicalBlendCx1::VekTopologicalBlendCx1", "VekTopologicalBlendCx2::VekTopologicalBlendCx2",
          "VekTopologicalBlendCx2::Run", "VekTopologicalBlendCx2::RunOperator", "VekTopologicalBlendCx2::RunOneMode"}) {
      EXPECT_TRUE(capture.Framed(name)) << name;
    }
    blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 1e9));
    EXPECT_TRUE(VekCatch([&] { blend->Run(); }));
    EXPECT_TRUE(capture.Has("VekTopologicalBlendCx2::RunOneMode THROW", 3));
    EXPECT_TRUE(capture.Has("VekTopologicalBlendCx2::RunOperator THROW", 1));
    EXPECT_TRUE(capture.Has("VekTopologicalBlendCx2::Run THROW", 1));
  }
  {
    // The one-wire factory of a given mode says that it throws.
    VekBody& free = Line({0, 20, 0}, {10, 20, 0});
    const BlendTraceCapture capture;
    EXPECT_TRUE(VekCatch([&] { delete VekCreateTopologicalBlendInt(&factory, &top_data, &free, nullptr, 1); }));
    EXPECT_TRUE(capture.Framed("VekCreateTopologicalBlendInt (3) extrapol without topology creation"));
    EXPECT_TRUE(capture.Has("VekCreateTopologicalBlendInt (3) THROW", 1));
  }
  // With the debug saves on: the inputs as they are prepared, and the wires as they are matched edge for edge.
  const ScratchFolder folder;
  setenv("VekDebugSave", "BlendTopological,BlendWireHOMOContinuityAnalysis", 1);
  setenv("VekDebugSaveDir", (folder / "").c_str(), 1);
  VekBody& first = Polyline({kOrigin, {4, 0, 0}, {10, 0, 0}});
  VekBody& second = Polyline({{0, 5, 3}, {6, 5, 3}, {10, 5, 3}});
  const TopologicalBlendPtr pair = Blend(first, second, nullptr, nullptr);
  pair->SetWholeWireMode(0);
  const int status = pair->Run();
  unsetenv("VekDebugSave");
  unsetenv("VekDebugSaveDir");
  ASSERT_EQ(status, 0);
  std::map<std::string, std::size_t> saved;  // by switch, the number of bodies in its file
  for (const auto& file : std::filesystem::directory_iterator(folder / "")) {
    VekGeoFactory scratch;
    const std::string name = file.path().filename().string();
    saved[name.substr(0, name.find('_'))] = VekLoadModel(scratch, file.path().string()).size();
  }
  EXPECT_EQ(saved,
            (std::map<std::string, std::size_t>{{"BlendTopological", 2}, {"BlendWireHOMOContinuityAnalysis", 2}}));
}

/// Each debug save of the blends, on alone: the bodies it names go to one file of its name, and no other save writes.
TEST_F(TopologicalBlendTest, EachDebugSaveWritesWhatItNames) {
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  VekBody& edge = BorderOf(face, [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; });
  VekBody& other = Line({0, 5, 4}, {10, 5, 4});
  VekBody& wall = Extrude(Line({-5, -6, -5}, {15, -6, -5}), {0, 0, 10});
  VekBody& left = Line({-10, 0, 0}, kOrigin);
  VekBody& left_end = Point(kOrigin);
  VekBody& right = Line({10, 5, 0}, {20, 5, 0});
  VekBody& right_start = Point({10, 5, 0});
  struct Case {
    const char* save;
    std::size_t bodies;
    std::function<void()> action;
  };
  const Case cases[] = {
      // The wire blend's inputs as it is made: two wires and the one support given.
      {"Blend", 3, [&] { delete VekCreateTopBlend(&factory, &top_data, &edge, &other, &face, nullptr); }},
      // The blend curve's wires and points, with its result.
      {"ResultatBlendCurve", 5,
       [&] {
         const std::unique_ptr<VekTopologicalBlendCurve> curve(
             VekCreateTopologicalBlendCurve(&factory, &top_data, &left, &left_end, &right, &right_start));
         ASSERT_EQ(curve->Run(), 0);
       }},
      // The generous extension, the body it is limited by and where they meet: once, for the one segment.
      {"TopologicalBlend_Until_Result", 3,
       [&] {
         const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &edge, &face));
         blend->SetUntilBody(&wall);
         ASSERT_EQ(blend->Run(), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save);
    const ScratchFolder folder;
    setenv("VekDebugSave", c.save, 1);
    setenv("VekDebugSaveDir", (folder / "").c_str(), 1);
    c.action();
    unsetenv("VekDebugSave");
    unsetenv("VekDebugSaveDir");
    std::vector<std::pair<std::string, std::size_t>> saved;  // each file's name without its number, and its bodies
    for (const auto& file : std::filesystem::directory_iterator(folder / "")) {
      VekGeoFactory scratch;
      const std::string name = file.path().stem().string();
      saved.emplace_back(name.substr(0, name.rfind('_')), VekLoadModel(scratch, file.path().string()).size());
    }
    EXPECT_EQ(saved, (std::vector<std::pair<std::string, std::size_t>>{{c.save, c.bodies}}));
  }
}

TEST_F(TopologicalBlendTest, ExtendsABicubicFaceTangentAlongItsBorder) {
  VekBody& face = HeightField(40, [](double x, double y) { return 0.004 * x * x + 0.002 * x * y + 0.003 * y * y; });
  VekBody& border = BorderOf(face, [](const VekMathPoint& p) { return std::abs(p.x - 40) < 1e-6; });
  const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &border, &face));
  blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 2));
  const VekBody& extension = blend->RunForResult();
  ExpectSoundShell(extension);
  ExpectMeets(extension, border, face, 1);
  for (const VekMathPoint& point : SamplePoints(extension)) EXPECT_GT(point.x, 40 - kResolution);
  // The face's side edges leave the border 1.39 and 6.50 degrees off square (as between two faces above): the
  // extension's square ends miss them, and with the border modes set it ends along them.
  const VekCurve& wire = CurveOf(border);
  const auto end_angles = [&](const VekBody& body) {
    std::vector<double> angles;
    for (const VekMathPoint& corner : {wire.GetStartPoint(), wire.GetEndPoint()}) {
      const std::vector<VekMathVector> blend_end = EdgesLeaving(body, corner, wire);
      const std::vector<VekMathVector> face_side = EdgesLeaving(face, corner, wire);
      EXPECT_EQ(blend_end.size(), 1u);
      EXPECT_EQ(face_side.size(), 1u);
      if (blend_end.size() == 1 && face_side.size() == 1) {
        angles.push_back(blend_end.front().AngleTo(-1.0 * face_side.front()));
      }
    }
    std::ranges::sort(angles);
    return angles;
  };
  EXPECT_THAT(end_angles(extension),
              testing::ElementsAre(testing::DoubleNear(1.39, 0.05), testing::DoubleNear(6.50, 0.05)));
  // Callers set both sides alike; an extension has no side 2, whose ends change nothing. Other sides, and side 2 of
  // what is kept per wire, are refused.
  blend->SetBorderMode(2, 1, 0);
  EXPECT_THAT(end_angles(blend->RunForResult()),
              testing::ElementsAre(testing::DoubleNear(1.39, 0.05), testing::DoubleNear(6.50, 0.05)));
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { blend->SetBorderMode(3, 1, 0); }, [&] { blend->SetBorderMode(0, 1, 0); },
           [&] { blend->SetContinuity(2, 1); }, [&] { blend->SetMatterOrientation(2, -1); }}) {
    const VekRef<VekError> refused = VekCatch(call);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->GetId(), 0x20003u);
    EXPECT_THAT(refused->GetParameters(), testing::ElementsAre("Side"));
  }
  blend->SetBorderMode(1, 1, 0);
  const VekBody& along = blend->RunForResult();
  ExpectSoundShell(along);
  ExpectMeets(along, border, face, 1);
  for (const VekMathPoint& point : SamplePoints(along)) EXPECT_GT(point.x, 40 - kResolution);
  for (const double angle : end_angles(along)) EXPECT_LT(angle, 0.5);
}

TEST_F(TopologicalBlendTest, GivesTheExtensionAsGeometryInResultModeOne) {
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  VekBody& edge = BorderOf(face, [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; });
  const TopologicalBlendPtr blend(VekCreateTopologicalBlendInt(&factory, &top_data, &edge, &face, 1));
  blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 4));
  ASSERT_EQ(blend->Run(), 0);
  EXPECT_EQ(blend->GetResult(), nullptr);
  VekListPtrVekGeometry surfaces, curves;
  VekRawCollint counts, flags;
  blend->GetResultLists(surfaces, counts, curves, flags);
  ASSERT_EQ(surfaces.Size(), 1);
  ASSERT_EQ(counts.Size(), 1);
  EXPECT_EQ(counts[1], 4);
  VekRawCollint side0, side1;
  VekBody* matched = &face;
  static_cast<VekTopologicalBlendCx2&>(*blend).GetResultListsAndWires(surfaces, side0, side1, curves, flags, &matched,
                                                                      nullptr);
  EXPECT_THAT(std::vector<int>(side0.begin(), side0.end()), testing::ElementsAre(1));
  EXPECT_THAT(std::vector<int>(side1.begin(), side1.end()), testing::ElementsAre(1));
  EXPECT_EQ(matched, nullptr);  // an extension matches nothing
  ASSERT_EQ(curves.Size(), 4);
  EXPECT_THAT(std::vector<int>(flags.begin(), flags.end()), testing::ElementsAre(1, 1, -1, -1));
  // The first curve lies along the edge, the third four away from it, the two others across.
  const auto length = [](VekGeometry* curve) {
    const auto& c = *curve->As<VekCurve>();
    return c.GetStartPoint().DistanceTo(c.GetEndPoint());
  };
  EXPECT_NEAR(length(curves[1]), 10, kResolution);
  EXPECT_NEAR(length(curves[2]), 4, kResolution);
  EXPECT_NEAR(length(curves[3]), 10, kResolution);
  EXPECT_NEAR(length(curves[4]), 4, kResolution);
  // The curve along the edge is one edge curve with the edge's own curve; without merged curves, the boundary alone.
  ASSERT_EQ(curves[1]->As<VekEdgeCurve>()->GetRepresentations().size(), 2u);
  blend->SetCreateMergedCurve(false);
  ASSERT_EQ(blend->Run(), 0);
  blend->GetResultLists(surfaces, counts, curves, flags);
  EXPECT_EQ(curves[1]->As<VekEdgeCurve>()->GetRepresentations().size(), 1u);
  const VekCurve& opposite = *curves[3]->As<VekCurve>();
  EXPECT_NEAR(opposite.GetStartPoint().y, -4, kResolution);
  EXPECT_NEAR(opposite.GetEndPoint().y, -4, kResolution);
}

TEST_F(TopologicalBlendTest, RefillsOneResultBodyRunAfterRun) {
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  VekBody& edge = BorderOf(face, [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; });
  const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &edge, &face));
  blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 4));
  VekBody& first = blend->RunForResult();
  EXPECT_NEAR(Area(first), 40, 40e-3);
  ASSERT_EQ(first.GetFaces().size(), 1u);
  const VekTag wide = first.GetFaces().front()->GetPersistentTag();
  // The second run empties the same body and fills it again; the faces of the first go.
  blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 2));
  EXPECT_EQ(&blend->RunForResult(), &first);
  EXPECT_NEAR(Area(first), 20, 20e-3);
  EXPECT_EQ(factory.GetObjectFromTag(wide), nullptr);
  ASSERT_EQ(first.GetFaces().size(), 1u);
  const VekTag narrow = first.GetFaces().front()->GetPersistentTag();
  // A failed run leaves no result, and does not touch what the caller holds of the last one.
  blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 1e9));
  EXPECT_TRUE(VekCatch([&] { blend->Run(); }));
  EXPECT_EQ(blend->GetResult(), nullptr);
  EXPECT_NEAR(Area(first), 20, 20e-3);
  EXPECT_NE(factory.GetObjectFromTag(narrow), nullptr);

  // The wires matched by an earlier run stay where the caller holds them when a later run fails.
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  VekBody& low = Polyline({kOrigin, {4, 0, 0}, {10, 0, 0}});
  VekBody& high = Polyline({{0, 5, 3}, {6, 5, 3}, {10, 5, 3}});
  const TopologicalBlendPtr pair = Blend(low, high, &ground, nullptr);
  pair->SetWholeWireMode(0);
  ASSERT_EQ(pair->Run(), 0);
  auto& inside = static_cast<VekTopologicalBlendCx2&>(*pair);
  VekBody* matched = factory.Claim(const_cast<VekBody*>(inside.GetHomogenizedWire(0)));
  ASSERT_NE(matched, nullptr);
  EXPECT_EQ(matched->GetEdges().size(), 3u);
  const VekTag held = matched->GetPersistentTag();
  pair->SetZYDMode(0);  // wires of several curves need the other engine: the run fails
  const VekRef<VekError> failed = VekCatch([&] { pair->Run(); });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->GetKey(), "TopOpInLoftTangencyOnInternalSection_ERR_7028");
  EXPECT_EQ(inside.GetHomogenizedWire(0), nullptr);
  EXPECT_EQ(factory.GetObjectFromTag(held), matched);
  EXPECT_TRUE(matched->IsClaimed());
}

TEST_F(TopologicalBlendTest, RefusesSettingsThatItsEnginesDoNotHave) {
  // The borders of two bicubic faces, which either engine blends.
  const FacingBicubics faces(*this);
  const TopologicalBlendPtr blend = Blend(faces.border1, faces.border2, &faces.first, &faces.second);
  auto& inside = static_cast<VekTopologicalBlendCx2&>(*blend);
  blend->SetWholeWireMode(0);
  blend->SetContinuity(1, 1);
  blend->SetContinuity(2, 1);
  const auto made = [&](int engine) {
    SCOPED_TRACE(VekText("engine ", engine));
    const VekBody& shell = blend->RunForResult();
    EXPECT_EQ(inside.GetEngineOfLastRun(), engine);
    ExpectMeets(shell, faces.border1, faces.first, 1);
    ExpectMeets(shell, faces.border2, faces.second, 1);
  };
  made(0);
  const auto refused = [&](const char* what) {
    SCOPED_TRACE(what);
    const VekRef<VekError> error = VekCatch([&] { blend->Run(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), "TopOpIntBlendTopologicalBlendNotAvailable");
    EXPECT_EQ(blend->GetResult(), nullptr);
  };
  // A basic tangency mode that the blend of single curves does not have: refused by it, and in automatic mode the
  // other engine makes the blend.
  blend->SetBasicTangContinuityMode(1);
  blend->SetZYDMode(0);
  refused("basic tangency mode, blend of single curves");
  blend->SetZYDMode(2);
  made(1);
  blend->SetBasicTangContinuityMode(0);
  // A surface mode, or a section form of the matched wires, that the blend of composite wires does not have.
  blend->SetZYDMode(1);
  blend->SetSurfaceMode(0);
  EXPECT_EQ(blend->GetSurfaceMode(), 0);
  refused("surface mode");
  blend->SetSurfaceMode(1);
  inside.SetSectionForm(1);
  refused("section form");
  inside.SetSectionForm(0);
  made(1);
  // The auxiliary mode is the caller's to keep; the reserved places do nothing.
  blend->SetAuxiliaryMode(7);
  EXPECT_EQ(blend->GetAuxiliaryMode(), 7);
  blend->Reserved1(1, nullptr);
  blend->Reserved5(3);
  EXPECT_EQ(blend->Reserved6(), 0);
  made(1);
  // Once the prepared data is released the checker of the last surfaces stays, and the operator runs no more.
  inside.CleanPreparedData();
  const std::unique_ptr<VekFrFSweepChecker> checker = blend->CreateSweepChecker();
  ASSERT_NE(checker, nullptr);
  EXPECT_LT(checker->GetMaxDevOnGuide(1).distance->value, kResolution);
  const VekRef<VekError> spent = VekCatch([&] { blend->Run(); });
  ASSERT_TRUE(spent);
  EXPECT_EQ(spent->GetId(), 0x20007u);
  EXPECT_THAT(spent->GetParameters(), testing::ElementsAre("CleanPreparedData"));
}

TEST_F(TopologicalBlendTest, DeclaresTheCallersLawsAsInputs) {
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  VekBody& first = Line(kOrigin, {10, 0, 0});
  VekBody& second = Line({0, 5, 0}, {10, 5, 0});
  const TopologicalBlendPtr blend = Blend(first, second, &ground, &ground);
  VekLaw* tension = factory.CreateConstantLaw(0, 1, 1.5);
  VekLaw* curvature = factory.CreateConstantLaw(0, 1, 0.2);
  blend->SetTensionLaw(1, tension);
  blend->SetCurvatureTensionLaw(0, curvature);
  std::vector<const VekGeometry*> inputs;
  for (const VekJournalInput& input : blend->GetInputObjects()) inputs.push_back(input.object.Get());
  EXPECT_THAT(inputs, testing::ElementsAre(&first, &second, &ground, &ground, tension, curvature));
}

TEST_F(TopologicalBlendTest, RefusesWhatItCannotBlend) {
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  VekBody& segment = Line(kOrigin, {10, 0, 0});
  // An extension without its support.
  EXPECT_THAT([&] { delete VekCreateTopologicalBlend(&factory, &top_data, &segment, nullptr); }, ThrowsId(0x20003));
  const VekRef<VekError> no_support =
      VekCatch([&] { delete VekCreateTopologicalBlend(&factory, &top_data, &segment, nullptr); });
  ASSERT_TRUE(no_support);
  EXPECT_THAT(no_support->GetParameters(), testing::ElementsAre("WireContinuity"));
  // Sides outside 1 and 2, and a continuity that a wire off its support cannot have.
  VekBody& other = Line({0, 5, 0}, {10, 5, 0});
  const TopologicalBlendPtr free = Blend(segment, other, nullptr, nullptr);
  EXPECT_THAT([&] { free->SetContinuity(3, 0); }, ThrowsId(0x20003));
  EXPECT_THAT([&] { free->SetWireOrientation(0, 1); }, ThrowsId(0x20003));
  EXPECT_THAT([&] { free->SetTensionLaw(2, nullptr); }, ThrowsId(0x20003));
  EXPECT_THAT([&] { free->SetContinuity(1, 1); }, ThrowsId(0x20003));
  // A four-body blend in a mode that makes topology, and a missing wire.
  EXPECT_THAT([&] { delete VekCreateTopologicalBlendInt(&factory, &top_data, &segment, &other, &ground, &ground, 0); },
              ThrowsId(0x20002));
  EXPECT_THAT([&] { delete VekCreateTopologicalBlendInt(&factory, &top_data, &segment, nullptr, &ground, &ground); },
              ThrowsId(0x20002));
  // Wires that cross, blended without topology.
  VekBody& crossing = Line({5, -5, 0}, {5, 5, 0});
  const TopologicalBlendPtr crossed(
      VekCreateTopologicalBlendInt(&factory, &top_data, &segment, &crossing, &ground, &ground, 1));
  EXPECT_TRUE(FailsCleanly([&] { crossed->Run(); }, "TopOpInBlendWireAreIntersecting_ERR_7082"));
}

/// The four bodies' factory prepares the wires as it makes the operator: what the preparation refuses, the factory
/// throws, and it hands out no operator and leaves nothing behind.
TEST_F(TopologicalBlendTest, TheFourBodyFactoryThrowsWhatItsPreparationRefuses) {
  // Two coplanar faces sewn along x = 5, and wires across that edge of one edge each, which is said to lie on both
  // faces: once with its curve on each face, once with a curve on neither.
  VekBody& sewn = Sew({Face(Rectangle(kOrigin, 5, 10)), Face(Rectangle({5, 0, 0}, 5, 10))});
  const auto across = [&](bool with_curves) -> VekBody& {
    VekBody& wire = Line({2, 3, 0}, {8, 3, 0});
    VekEdge& edge = *wire.GetEdges().front();
    for (VekFace* face : sewn.GetFaces()) {
      edge.AddSupport(*face);
      if (!with_curves) continue;
      VekSurface& surface = *face->GetSurface();
      edge.AddPCurve(*factory.CreatePLine(surface, VekCreateDistanceMin(edge.GetStartPoint(), surface).param,
                                          VekCreateDistanceMin(edge.GetEndPoint(), surface).param),
                     1);
    }
    return wire;
  };
  VekBody& free = Line({2, 3, 0}, {8, 3, 0});
  VekBody& other = Line({2, 8, 4}, {8, 8, 4});
  VekBody& apart = Group({Line({2, 8, 4}, {4, 8, 4}), Line({6, 8, 4}, {8, 8, 4})});
  struct Case {
    const char* name;
    VekBody& first;
    VekBody& second;
    const VekBody* support;
    const char* key;
  };
  const Case cases[] = {
      {"a wire on two faces of its support at once", across(true), other, &sewn, "TopOpIntBadTopology"},
      {"a wire on its support without a curve there", across(false), other, &sewn, "TopOpInNotLyingOn_ERR_7040"},
      {"a wire of two pieces", free, apart, nullptr, "TopOpInSweepNonConnexElement_ERR_7002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekTopologicalBlendInt* handed = nullptr;
    EXPECT_TRUE(FailsCleanly(
        [&] { handed = VekCreateTopologicalBlendInt(&factory, &top_data, &c.first, &c.second, c.support, nullptr, 1); },
        c.key));
    EXPECT_EQ(handed, nullptr);
    delete handed;
  }
}

TEST_F(TopologicalBlendTest, WiresOfSeveralCurvesNeedTheCompositeEngine) {
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  VekBody& first = Polyline({kOrigin, {5, 0, 0}, {10, 0, 0}});
  VekBody& second = Polyline({{0, 5, 0}, {5, 5, 0}, {10, 5, 0}});
  const TopologicalBlendPtr blend = Blend(first, second, &ground, &ground);
  EXPECT_EQ(blend->IsZYDModeRequired(), 1);
  EXPECT_EQ(blend->GetZYDMode(), 1);
  blend->SetWholeWireMode(0);
  blend->SetZYDMode(0);
  EXPECT_THAT([&] { blend->Run(); }, ThrowsKey("TopOpInLoftTangencyOnInternalSection_ERR_7028"));
  blend->SetZYDMode(2);
  const VekBody& shell = blend->RunForResult();
  ExpectSoundShell(shell);
  EXPECT_EQ(shell.GetFaces().size(), 2u);
  EXPECT_NEAR(Area(shell), 50, 50e-3);
}

}  // namespace

namespace {

TEST_F(TopologicalBlendTest, ExtendsADiscAlongItsWholeBorder) {
  // The border of a disc of radius 5 has two edges; the extension by 2 is the annulus out to 7, in its plane.
  VekBody& disc = Face(Circle(kOrigin, kZ, 5));
  const std::vector<VekOrientedEdge> loop = disc.GetFaces().front()->GetOrientedEdges();
  VekBody& border = *VekBody::Create(*VekWire::Create(factory, loop));
  ASSERT_EQ(border.GetEdges().size(), 2u);
  const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &border, &disc));
  EXPECT_EQ(blend->IsZYDModeRequired(), 1);
  blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 2));
  const VekBody& annulus = blend->RunForResult();
  ExpectSoundShell(annulus);
  EXPECT_NEAR(Area(annulus), 24 * kPi, 24 * kPi * 1e-3);
  for (const VekMathPoint& point : SamplePoints(annulus)) {
    EXPECT_NEAR(point.z, 0, kResolution);
    const double radius = std::hypot(point.x, point.y);
    EXPECT_GT(radius, 5 - kResolution);
    EXPECT_LT(radius, 7 + kResolution);
  }
  // As geometry: a surface for each edge, whose boundaries across are shared, the last with the first.
  const TopologicalBlendPtr lists(VekCreateTopologicalBlendInt(&factory, &top_data, &border, &disc, 1));
  lists->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 2));
  ASSERT_EQ(lists->Run(), 0);
  VekListPtrVekGeometry surfaces, curves;
  VekRawCollint counts, flags;
  lists->GetResultLists(surfaces, counts, curves, flags);
  ASSERT_EQ(surfaces.Size(), 2);
  ASSERT_EQ(curves.Size(), 8);
  EXPECT_EQ(curves[2], curves[8]);
  EXPECT_EQ(curves[6], curves[4]);
  for (const int k : {1, 3, 5, 7}) {
    const VekCurve& along = *curves[k]->As<VekCurve>();
    const double expected = k % 4 == 1 ? 5 : 7;
    const VekMathPoint middle = along.EvalPoint(along.GetLimits().Middle());
    EXPECT_NEAR(std::hypot(middle.x, middle.y), expected, kResolution);
  }
}

TEST_F(TopologicalBlendTest, CouplingModesMatchTheWiresAtTheirVertices) {
  // Both wires lie in the plane z = 0.6 y, so every ruled piece is planar: 50 sqrt(1.36) = 10 sqrt(34) in all.
  VekBody& first = Polyline({kOrigin, {4, 0, 0}, {10, 0, 0}});
  VekBody& second = Polyline({{0, 5, 3}, {6, 5, 3}, {10, 5, 3}});
  const auto has_edge = [](const VekBody& body, const VekMathPoint& a, const VekMathPoint& b) {
    return std::ranges::any_of(body.GetEdges(), [&](const VekEdge* edge) {
      const VekMathPoint p = edge->GetStartPoint(), q = edge->GetEndPoint();
      return (p.DistanceTo(a) < kResolution && q.DistanceTo(b) < kResolution) ||
             (p.DistanceTo(b) < kResolution && q.DistanceTo(a) < kResolution);
    });
  };
  // By the blend's coupling each wire gets the other's vertex too: three faces. Coupled at their vertices, the two
  // inner vertices are joined: two faces.
  for (const auto& [mode, faces] : {std::pair{0, 3u}, std::pair{3, 2u}}) {
    SCOPED_TRACE(VekText("coupling mode ", mode));
    const TopologicalBlendPtr blend = Blend(first, second, nullptr, nullptr);
    static_cast<VekTopologicalBlendCx2&>(*blend).SetCouplingMode(mode);
    blend->SetWholeWireMode(0);
    const VekBody& shell = blend->RunForResult();
    ExpectSoundShell(shell);
    EXPECT_EQ(shell.GetFaces().size(), faces);
    EXPECT_NEAR(Area(shell), 10 * std::sqrt(34), 1e-3 * 10 * std::sqrt(34));
    EXPECT_EQ(has_edge(shell, {4, 0, 0}, {6, 5, 3}), mode == 3);
    EXPECT_LT(MaxDistance(first, shell) + MaxDistance(second, shell), 2 * kResolution);
  }
  const TopologicalBlendPtr blend = Blend(first, second, nullptr, nullptr);
  EXPECT_THAT([&] { static_cast<VekTopologicalBlendCx2&>(*blend).SetCouplingMode(4); }, ThrowsId(0x20003));
  // A coupling line from (3, 0, 0) to (7, 5, 3) joins those two points; on either side of it the wires are coupled by
  // length and each takes the other's vertex: four faces.
  VekBody& line = Line({3, 0, 0}, {7, 5, 3});
  const TopologicalBlendPtr lined = Blend(first, second, nullptr, nullptr);
  VekListPtrVekBody lines;
  lines.Append(&line);
  static_cast<VekTopologicalBlendCx2&>(*lined).SetCouplingLines(&lines);
  lined->SetWholeWireMode(0);
  const VekBody& shell = lined->RunForResult();
  ExpectSoundShell(shell);
  EXPECT_NEAR(Area(shell), 10 * std::sqrt(34), 1e-3 * 10 * std::sqrt(34));
  EXPECT_TRUE(has_edge(shell, {3, 0, 0}, {7, 5, 3}));
  EXPECT_EQ(shell.GetFaces().size(), 4u);
  // Coupled at their corners, a wire with a corner and one without cannot be matched.
  VekBody& bent = Polyline({{0, 5, 3}, {6, 5, 5}, {10, 5, 3}});
  const TopologicalBlendPtr unmatched = Blend(first, bent, nullptr, nullptr);
  static_cast<VekTopologicalBlendCx2&>(*unmatched).SetCouplingMode(1);
  unmatched->SetWholeWireMode(0);
  EXPECT_TRUE(FailsCleanly([&] { unmatched->Run(); }, "TopOpInLoftSectionD1Coupling_ERR_7023"));
}

TEST_F(TopologicalBlendTest, CouplingLinesKeepTheBlendsCouplingPoints) {
  // In the plane z = 0.6 y. The blend's coupling point joins the inner vertices, (4, 0, 0) and (6, 5, 3), and a
  // coupling line crosses both wires at x = 8: three faces, one of them on either side of each. Without the point the
  // wires would be coupled by length up to the line and each would take the other's vertex: four faces.
  VekBody& first = Polyline({kOrigin, {4, 0, 0}, {10, 0, 0}});
  VekBody& second = Polyline({{0, 5, 3}, {6, 5, 3}, {10, 5, 3}});
  VekBody& line = Line({8, -1, -0.6}, {8, 6, 3.6});
  VekListPtrVekBody lines;
  lines.Append(&line);
  const auto joins = [](const VekEdge& edge, const VekMathPoint& a, const VekMathPoint& b) {
    const VekMathPoint p = edge.GetStartPoint(), q = edge.GetEndPoint();
    return std::min(p.DistanceTo(a) + q.DistanceTo(b), p.DistanceTo(b) + q.DistanceTo(a)) < 2 * kResolution;
  };
  const std::pair<VekMathPoint, VekMathPoint> rulings[] = {{{4, 0, 0}, {6, 5, 3}}, {{8, 0, 0}, {8, 5, 3}}};
  // Without topology also with both wires run backwards, which the line turns over: the same surfaces, in the order
  // in which the blend runs.
  for (const auto& [result_mode, orientation] : {std::pair{0, 1}, std::pair{1, 1}, std::pair{1, -1}}) {
    SCOPED_TRACE(testing::Message() << result_mode << " " << orientation);
    journal.Clear();
    std::unique_ptr<VekTopologicalBlend> blend(
        result_mode == 0
            ? VekCreateTopologicalBlend(&factory, &top_data, &first, &second, nullptr, nullptr)
            : VekCreateTopologicalBlendInt(&factory, &top_data, &first, &second, nullptr, nullptr, result_mode));
    auto& inside = static_cast<VekTopologicalBlendCx2&>(*blend);
    inside.SetCouplingLines(&lines);
    blend->SetWholeWireMode(0);
    blend->SetZYDMode(1);
    for (const int side : {1, 2}) blend->SetWireOrientation(side, orientation);
    VekFrFCCvParam places[2] = {{0, first.GetEdges()[0]->GetLimits().high},
                                {0, second.GetEdges()[0]->GetLimits().high}};
    blend->SetCouplingPoint(0, 2, places);
    ASSERT_EQ(blend->Run(), 0);
    EXPECT_EQ(blend->GetNbCouplingPoints(), 1);
    if (result_mode == 1) {
      VekListPtrVekGeometry surfaces, curves;
      VekRawCollint counts, flags;
      blend->GetResultLists(surfaces, counts, curves, flags);
      ASSERT_EQ(surfaces.Size(), 3);
      // Each surface from one section to the next: x on the wires at its start and its end, in the blend's order.
      std::vector<std::pair<double, double>> on_first = {{0, 4}, {4, 8}, {8, 10}},
                                             on_second = {{0, 6}, {6, 8}, {8, 10}};
      if (orientation < 0) {
        for (auto* stops : {&on_first, &on_second}) {
          std::ranges::reverse(*stops);
          for (auto& [from, to] : *stops) std::swap(from, to);
        }
      }
      for (int k = 0; k < 3; ++k) {
        const VekSurface& surface = *surfaces[k + 1]->As<VekSurface>();
        const VekSurLimits limits = surface.GetLimits();
        const auto section = [&](double u, double x1, double x2) {
          const VekMathPoint a = surface.EvalPoint({u, limits.v.low}), b = surface.EvalPoint({u, limits.v.high});
          const VekMathPoint p{x1, 0, 0}, q{x2, 5, 3};
          return std::min(a.DistanceTo(p) + b.DistanceTo(q), a.DistanceTo(q) + b.DistanceTo(p));
        };
        EXPECT_LT(section(limits.u.low, on_first[k].first, on_second[k].first), 2 * kResolution) << k;
        EXPECT_LT(section(limits.u.high, on_first[k].second, on_second[k].second), 2 * kResolution) << k;
      }
      continue;
    }
    const VekBody& shell = *blend->GetResult();
    ExpectSoundShell(shell);
    EXPECT_EQ(shell.GetFaces().size(), 3u);
    EXPECT_NEAR(Area(shell), 10 * std::sqrt(34), 1e-3 * 10 * std::sqrt(34));
    for (const auto& [low, high] : rulings) {
      EXPECT_TRUE(std::ranges::any_of(shell.GetEdges(), [&](const VekEdge* edge) { return joins(*edge, low, high); }))
          << low.x << " " << high.x;
    }
    EXPECT_TRUE(AccountsForBorders(journal, shell, {&first, &second}));
  }
  // A point that crosses the line cannot be kept.
  const TopologicalBlendPtr crossed = Blend(first, second, nullptr, nullptr);
  static_cast<VekTopologicalBlendCx2&>(*crossed).SetCouplingLines(&lines);
  crossed->SetWholeWireMode(0);
  crossed->SetZYDMode(1);
  VekFrFCCvParam across[2] = {{0, first.GetEdges()[0]->GetLimits().high},
                              {1, second.GetEdges()[1]->GetLimits().At(0.75)}};
  crossed->SetCouplingPoint(0, 2, across);
  EXPECT_THAT([&] { crossed->Run(); }, ThrowsId(0x20003));
}

TEST_F(TopologicalBlendTest, GivesTwoWiresAsGeometryOrAsOneSurface) {
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  VekBody& first = Polyline({kOrigin, {4, 0, 0}, {10, 0, 0}});
  VekBody& second = Polyline({{0, 5, 3}, {6, 5, 3}, {10, 5, 3}});
  const TopologicalBlendPtr lists(
      VekCreateTopologicalBlendInt(&factory, &top_data, &first, &second, &ground, nullptr, 1));
  ASSERT_EQ(lists->Run(), 0);
  VekListPtrVekGeometry surfaces, curves;
  VekRawCollint counts, flags;
  lists->GetResultLists(surfaces, counts, curves, flags);
  // The wires are matched at both corners: three surfaces, four curves each, and no counts with two wires.
  ASSERT_EQ(surfaces.Size(), 3);
  EXPECT_EQ(counts.Size(), 0);
  ASSERT_EQ(curves.Size(), 12);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(flags[4 * k + 1], 1);
    EXPECT_EQ(flags[4 * k + 2], 1);
    EXPECT_EQ(flags[4 * k + 3], -1);
    EXPECT_EQ(flags[4 * k + 4], -1);
  }
  // The end boundary of a surface is the start boundary of the next.
  EXPECT_EQ(curves[2], curves[8]);
  EXPECT_EQ(curves[6], curves[12]);
  // By side, one curve along each wire in each block, over the wires matched edge for edge.
  auto& inside = static_cast<VekTopologicalBlendCx2&>(*lists);
  VekRawCollint side0, side1;
  VekBody* matched1 = nullptr;
  VekBody* matched2 = nullptr;
  inside.GetResultListsAndWires(surfaces, side0, side1, curves, flags, &matched1, &matched2);
  EXPECT_THAT(std::vector<int>(side0.begin(), side0.end()), testing::ElementsAre(1, 1, 1));
  EXPECT_THAT(std::vector<int>(side1.begin(), side1.end()), testing::ElementsAre(1, 1, 1));
  EXPECT_EQ(curves.Size(), 12);
  ASSERT_TRUE(matched1 && matched2);
  EXPECT_EQ(matched1->GetEdges().size(), 3u);
  EXPECT_EQ(matched2->GetEdges().size(), 3u);
  double area = 0;
  for (VekGeometry* surface : surfaces) {
    area += Area(Skin(*surface->As<VekSurface>()));
  }
  EXPECT_NEAR(area, 10 * std::hypot(5, 3), 1e-3 * 10 * std::hypot(5, 3));

  VekBody& low = Line(kOrigin, {10, 0, 0});
  VekBody& high = Line({0, 5, 3}, {10, 5, 3});
  const TopologicalBlendPtr one(VekCreateTopologicalBlendInt(&factory, &top_data, &low, &high, &ground, nullptr, 2));
  ASSERT_EQ(one->Run(), 0);
  VekSurface* surface = nullptr;
  one->GetResultSurface(surface);
  ASSERT_NE(surface, nullptr);
  const VekBody& sheet = Skin(*surface);
  EXPECT_NEAR(Area(sheet), 10 * std::hypot(5, 3), 1e-3 * 10 * std::hypot(5, 3));
  EXPECT_LT(MaxDistance(low, sheet) + MaxDistance(high, sheet), 2 * kResolution);
  // Wires of several edges give one surface too, joined along the sections between them.
  const TopologicalBlendPtr joined(
      VekCreateTopologicalBlendInt(&factory, &top_data, &first, &second, &ground, nullptr, 2));
  joined->SetWholeWireMode(0);
  ASSERT_EQ(joined->Run(), 0);
  VekSurface* whole = nullptr;
  joined->GetResultSurface(whole);
  ASSERT_NE(whole, nullptr);
  const VekBody& whole_sheet = Skin(*whole);
  EXPECT_NEAR(Area(whole_sheet), 10 * std::hypot(5, 3), 1e-3 * 10 * std::hypot(5, 3));
  EXPECT_LT(MaxDistance(first, whole_sheet) + MaxDistance(second, whole_sheet), 2 * kResolution);
}

TEST_F(TopologicalBlendTest, OrientationsFollowTheWiresAndTheCaller) {
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  VekBody& edge = BorderOf(face, [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; });
  const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &edge, &face));
  int wire1 = 0, wire2 = 0, matter1 = 0, matter2 = 0;
  blend->GetOrientationsByTopology(&wire1, &wire2, &matter1, &matter2);
  EXPECT_EQ(wire1, 1);
  // With a second wire over the face, along the border the blend continues the face, unless the blend's own
  // analysis, towards the other wire, is asked for.
  VekBody& above = Line({0, 5, 3}, {10, 5, 3});
  const TopologicalBlendPtr back = Blend(edge, above, &face, nullptr);
  int continuing = 0, towards = 0;
  back->GetOrientationsByTopology(&wire1, &wire2, &continuing, &matter2);
  back->SetMiniAreaOrientation(1);
  back->GetOrientationsByTopology(&wire1, &wire2, &towards, &matter2);
  EXPECT_EQ(continuing * towards, -1);
  // The caller's matter orientation turns the extension back over the face.
  blend->SetMatterOrientation(1, -1);
  blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 4));
  const VekBody& over = blend->RunForResult();
  for (const VekMathPoint& point : SamplePoints(over)) EXPECT_GT(point.y, -kResolution);
  // Two wires that run against each other: the default makes them run together, so that the blend's first section
  // joins the two starts as the wires run together; inverting wire 2 joins the start of wire 1 to that of wire 2.
  VekBody& first = Line(kOrigin, {10, 0, 0});
  VekBody& against = Line({6, 5, 3}, {0, 8, 3});
  const TopologicalBlendPtr pair = Blend(first, against, nullptr, nullptr);
  pair->GetOrientationsByTopology(&wire1, &wire2, &matter1, &matter2);
  EXPECT_EQ(wire2, -1);
  pair->SetWholeWireMode(0);
  const VekBody& plain = pair->RunForResult();
  EXPECT_LT(Distance({0, 4, 1.5}, plain), kResolution);
  EXPECT_GT(Distance({3, 2.5, 1.5}, plain), 0.2);
  pair->InvertWireOrientation(2);
  const VekBody& twisted = pair->RunForResult();
  EXPECT_THAT(twisted, IsValidShell());
  EXPECT_LT(Distance({3, 2.5, 1.5}, twisted), kResolution);
  EXPECT_GT(Distance({0, 4, 1.5}, twisted), 0.2);
}

}  // namespace

namespace {

TEST_F(TopologicalBlendTest, ExtendsUntilABody) {
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  VekBody& edge = BorderOf(face, [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; });
  // Walls across the extension's way, at 6 and at 0.5 from the edge: the extension goes 5 % beyond, and 10
  // resolutions more.
  for (const double distance : {6.0, 0.5}) {
    SCOPED_TRACE(VekText("wall at ", distance));
    VekBody& wall = Extrude(Line({-5, -distance, -5}, {15, -distance, -5}), {0, 0, 10});
    const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &edge, &face));
    blend->SetUntilBody(&wall);
    const VekBody& strip = blend->RunForResult();
    ExpectSoundShell(strip);
    const double width = 1.05 * distance + 10 * kResolution;
    EXPECT_NEAR(Area(strip), 10 * width, 10 * width * 1e-3);
    double farthest = 0;
    for (const VekMathPoint& point : SamplePoints(strip)) farthest = std::max(farthest, -point.y);
    EXPECT_NEAR(farthest, width, kResolution);
  }
  // A wall beside the way is never met: the extension has no length, without error. It gives an empty body, or no
  // surface and no curve.
  VekBody& aside = Extrude(Line({20, -5, -5}, {30, -5, -5}), {0, 0, 10});
  const TopologicalBlendPtr missed(VekCreateTopologicalBlend(&factory, &top_data, &edge, &face));
  missed->SetUntilBody(&aside);
  const VekBody& nothing = missed->RunForResult();
  EXPECT_TRUE(nothing.IsEmpty());
  EXPECT_EQ(missed->CreateSweepChecker(), nullptr);
  const TopologicalBlendPtr listed(VekCreateTopologicalBlendInt(&factory, &top_data, &edge, &face, 1));
  listed->SetUntilBody(&aside);
  ASSERT_EQ(listed->Run(), 0);
  VekListPtrVekGeometry surfaces, curves;
  VekRawCollint counts, flags;
  listed->GetResultLists(surfaces, counts, curves, flags);
  EXPECT_EQ(surfaces.Size() + counts.Size() + curves.Size() + flags.Size(), 0);
  // Reached again, it extends as far as it must.
  listed->SetUntilBody(&Extrude(Line({-5, -2, -5}, {15, -2, -5}), {0, 0, 10}));
  ASSERT_EQ(listed->Run(), 0);
  listed->GetResultLists(surfaces, counts, curves, flags);
  EXPECT_EQ(surfaces.Size(), 1);
}

TEST_F(TopologicalBlendTest, ExtendsPastTheFarthestPointOfACurvedUntilBody) {
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  VekBody& edge = BorderOf(face, [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; });
  // A cylinder of radius 3 about (9, -5) across the extension's way, cut off by its end at x = 10: it meets the
  // extension in an arc from y = -5 + sqrt(8) round to its far side, whose farthest point (9, -8) is inside the arc.
  // The extension goes 5 % beyond that point, and 10 resolutions more.
  for (const auto& [from, to] : {std::pair{0.2, 1.9}, std::pair{0.55, 1.75}}) {
    SCOPED_TRACE(VekText("arc from ", from, " pi to ", to, " pi"));
    VekBody& wall = Extrude(Arc(VekMathPlane({9, -5, -5}, kX, kY), 3, from * VekPI, to * VekPI), {0, 0, 10});
    const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &edge, &face));
    blend->SetUntilBody(&wall);
    const VekBody& strip = blend->RunForResult();
    ExpectSoundShell(strip);
    const double width = 1.05 * 8 + 10 * kResolution;
    EXPECT_NEAR(Area(strip), 10 * width, 10 * width * 1e-3);
    double farthest = 0;
    for (const VekMathPoint& point : SamplePoints(strip)) farthest = std::max(farthest, -point.y);
    EXPECT_NEAR(farthest, width, kResolution);
  }
}

TEST_F(TopologicalBlendTest, ExtendsPastARingThatItMeetsAlongTwoCircles) {
  // A torus lying flat across the extension's way, about (5, -5) with radii 2.5 and 1: the extension meets it along two
  // circles, of radii 1.5 and 3.5, and goes 5 % beyond the far side of the outer one, and 10 resolutions more.
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  VekBody& edge = BorderOf(face, [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; });
  const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &edge, &face));
  blend->SetUntilBody(&Torus({5, -5, 0}, kZ, 2.5, 1));
  const VekBody& strip = blend->RunForResult();
  ASSERT_FALSE(strip.IsEmpty());
  ExpectSoundShell(strip);
  const double width = 1.05 * 8.5 + 10 * kResolution;
  EXPECT_NEAR(Area(strip), 10 * width, 10 * width * 1e-3);
}

TEST_F(TopologicalBlendTest, ExtendsBeyondTheUntilBodyWhereTheLastSegmentMeetsIt) {
  // Two borders of a square that meet at a corner: two segments, each extended by the length that the whole blend
  // needs. A wall 3 beyond one border, off the other's way, is met by one segment only. The two walls are mirror
  // images of each other across the corner's bisector, and so would be the extensions, but the 10 resolutions beyond
  // the body are added only where it is the last segment that meets it.
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  const std::vector<VekOrientedEdge> loop = face.GetFaces().front()->GetOrientedEdges();
  VekBody& corner = *VekBody::Create(*VekWire::Create(factory, std::vector(loop.begin(), loop.begin() + 2)));
  const VekMathPoint start = loop[0]->GetStartVertex(loop[0].orientation)->GetPosition();
  const VekMathPoint turn = loop[1]->GetStartVertex(loop[1].orientation)->GetPosition();
  const VekMathPoint end = loop[1]->GetEndVertex(loop[1].orientation)->GetPosition();
  const VekMathPoint centre{5, 5, 0};
  const auto outwards = [&](const VekMathPoint& at, const VekMathVector& along) {
    const VekMathVector out = along.Cross(kZ).Normalized();
    return out.Dot(at - centre) > 0 ? out : -1.0 * out;
  };
  const auto wall_beside = [&](const VekMathPoint& from, const VekMathPoint& to) -> VekBody& {
    const VekMathVector out = 3.0 * outwards(from, to - from) + VekMathVector(0, 0, -5);
    return Extrude(Line(from + out, to + out), {0, 0, 10});
  };
  std::vector<double> widths;
  for (VekBody* wall : {&wall_beside(start + 0.1 * (turn - start), start + 0.5 * (turn - start)),
                        &wall_beside(turn + 0.5 * (end - turn), turn + 0.9 * (end - turn))}) {
    const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &corner, &face));
    blend->SetUntilBody(wall);
    const VekBody& shell = blend->RunForResult();
    ExpectSoundShell(shell);
    double farthest = 0;
    for (const VekMathPoint& point : SamplePoints(shell)) {
      const VekMathVector offset = point - centre;
      farthest = std::max(farthest, std::max(std::abs(offset.x), std::abs(offset.y)) - 5);
    }
    widths.push_back(farthest);
  }
  std::ranges::sort(widths);
  EXPECT_GT(widths[0], 1.05 * 3 - kResolution);
  EXPECT_NEAR(widths[1] - widths[0], 10 * kResolution, kResolution / 100);
}

TEST_F(TopologicalBlendTest, ExtendsAWireInsideItsSupportTowardsTheUntilBody) {
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  VekLayDownOperator lay_down(factory, top_data, Line({0, 5, 0}, {10, 5, 0}), face);
  VekBody& across = lay_down.RunForResult();
  // A wall 3 beyond the wire on either side: the extension goes that way, 5 % beyond it and 10 resolutions more.
  for (const double y : {8.0, 2.0}) {
    SCOPED_TRACE(VekText("wall at y = ", y));
    VekBody& wall = Extrude(Line({-5, y, -5}, {15, y, -5}), {0, 0, 10});
    const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &across, &face));
    blend->SetUntilBody(&wall);
    const VekBody& strip = blend->RunForResult();
    const double width = 1.05 * 3 + 10 * kResolution;
    EXPECT_NEAR(Area(strip), 10 * width, 10 * width * 1e-3);
    const double towards = y > 5 ? 1 : -1;
    for (const VekMathPoint& point : SamplePoints(strip)) {
      EXPECT_NEAR(point.z, 0, kResolution);
      EXPECT_GT(towards * (point.y - 5), -kResolution);
      EXPECT_LT(towards * (point.y - 5), width + kResolution);
    }
  }
}

}  // namespace

namespace {

TEST_F(TopologicalBlendTest, CouplesByLengthInsideACurveFromTheLevelThatMeasuresPrecisely) {
  // y = x^2 on [0, 1] as a Bezier whose parameter is x, and a segment 5 above it. The section halfway along the
  // blend joins the segment's middle to the parabola's point at half its length (x = 0.6103) from the level that
  // measures lengths precisely, and to its point at half its parameter (x = 0.5) below it.
  VekBody& parabola = Bezier({{0, 0, 0}, {0.5, 0, 0}, {1, 1, 0}});
  VekBody& segment = Line({0, 0, 5}, {1, 0, 5});
  const auto length_to = [](double x) { return x * std::sqrt(1 + 4 * x * x) / 2 + std::asinh(2 * x) / 4; };
  double low = 0, high = 1;
  while (high - low > 1e-12) (length_to((low + high) / 2) < length_to(1) / 2 ? low : high) = (low + high) / 2;
  const auto middle_of_section = [](double x) { return VekMathPoint((x + 0.5) / 2, x * x / 2, 2.5); };
  const short precise = VekNoxVersionLevel_Blend_PreciseCCVMapping;
  for (const short level : {static_cast<short>(precise - 10), precise}) {
    SCOPED_TRACE(VekText("level ", level));
    const VekRef<VekSoftwareConfiguration> configuration = VekCreateSoftwareConfiguration();
    ForceNoxLevelInSoftwareConfiguration(configuration.Get(), level);
    VekTopData data(configuration.Get());
    const std::unique_ptr<VekTopologicalBlendInt> blend(
        VekCreateTopologicalBlendInt(&factory, &data, &parabola, &segment, nullptr, nullptr, 2));
    blend->SetZYDMode(1);
    ASSERT_EQ(blend->Run(), 0);
    VekSurface* surface = nullptr;
    blend->GetResultSurface(surface);
    ASSERT_NE(surface, nullptr);
    const auto distance = [&](const VekMathPoint& point) {
      return VekCreateDistanceMin(point, *surface).point.DistanceTo(point);
    };
    const double x = level >= precise ? low : 0.5, other = level >= precise ? 0.5 : low;
    EXPECT_LT(distance(middle_of_section(x)), kResolution);
    EXPECT_GT(distance(middle_of_section(other)), 10 * kResolution);
  }
}

TEST_F(TopologicalBlendTest, RefusesARadiusLawBetweenTwoWires) {
  // The length of an extension means nothing between two wires: whichever engine would run, the run refuses the law
  // rather than leave it unread, and makes nothing. Without the law each mode gives the ruled strip.
  VekBody& first = Bezier({kOrigin, {10, 0, 0}});
  VekBody& second = Bezier({{0, 5, 3}, {10, 5, 3}});
  VekLaw* radius = factory.CreateConstantLaw(0, 1, 2);
  for (const int zyd : {0, 1, 2}) {
    SCOPED_TRACE(VekText("ZYD mode ", zyd));
    const TopologicalBlendPtr plain = Blend(first, second, nullptr, nullptr);
    plain->SetWholeWireMode(0);
    plain->SetZYDMode(zyd);
    EXPECT_NEAR(Area(plain->RunForResult()), 10 * std::sqrt(34.0), 1e-2);

    const TopologicalBlendPtr blend = Blend(first, second, nullptr, nullptr);
    blend->SetWholeWireMode(0);
    blend->SetZYDMode(zyd);
    blend->SetRadiusLaw(radius);
    EXPECT_TRUE(LeavesNothingBehind([&] { EXPECT_THAT([&] { blend->Run(); }, RefusesRequest("Radius")); }));
    EXPECT_FALSE(blend->GetResult());
  }
}

TEST_F(TopologicalBlendTest, ExtendsAroundACornerOfTheWire) {
  // Two borders of a 10 x 10 square that meet at a corner, extended by 2 in the square's plane.
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  const std::vector<VekOrientedEdge> loop = face.GetFaces().front()->GetOrientedEdges();
  VekBody& corner = *VekBody::Create(*VekWire::Create(factory, std::vector(loop.begin(), loop.begin() + 2)));
  const VekMathPoint start = loop[0]->GetStartVertex(loop[0].orientation)->GetPosition();
  const VekMathPoint turn = loop[1]->GetStartVertex(loop[1].orientation)->GetPosition();
  const VekMathPoint end = loop[1]->GetEndVertex(loop[1].orientation)->GetPosition();
  const VekMathPoint centre{5, 5, 0};
  const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &corner, &face));
  blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 2));
  const VekBody& shell = blend->RunForResult();
  ExpectSoundShell(shell);
  EXPECT_EQ(shell.GetFaces().size(), 2u);
  ExpectMeets(shell, corner, face, 1);
  // In the square's plane and outside the square.
  for (const VekMathPoint& point : SamplePoints(shell)) {
    EXPECT_NEAR(point.z, 0, kResolution);
    EXPECT_FALSE(point.x > kResolution && point.x < 10 - kResolution && point.y > kResolution &&
                 point.y < 10 - kResolution);
  }
  // The sections leave the ends square and the corner along its bisector, 2 long: the shell has edges there.
  const auto has_edge = [&](const VekMathPoint& a, const VekMathPoint& b) {
    return std::ranges::any_of(shell.GetEdges(), [&](const VekEdge* edge) {
      const VekMathPoint p = edge->GetStartPoint(), q = edge->GetEndPoint();
      return std::min(p.DistanceTo(a) + q.DistanceTo(b), p.DistanceTo(b) + q.DistanceTo(a)) < 2 * kResolution;
    });
  };
  const auto square_out = [&](const VekMathPoint& at, const VekMathVector& along) {
    VekMathVector out = along.Cross(kZ).Normalized();
    return out.Dot(at - centre) > 0 ? out : -1.0 * out;
  };
  EXPECT_TRUE(has_edge(start, start + 2 * square_out(start, turn - start)));
  EXPECT_TRUE(has_edge(end, end + 2 * square_out(end, end - turn)));
  EXPECT_TRUE(has_edge(turn, turn + 2 * (turn - centre).Normalized()));
}

TEST_F(TopologicalBlendTest, RefusesTangencyAcrossACornerOfTheWire) {
  // Two borders of a square that meet at a corner, and the same corner 5 higher.
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  const std::vector<VekOrientedEdge> loop = face.GetFaces().front()->GetOrientedEdges();
  VekBody& corner = *VekBody::Create(*VekWire::Create(factory, std::vector(loop.begin(), loop.begin() + 2)));
  std::vector<VekMathPoint> roof;
  for (const VekOrientedEdge& edge : std::vector(loop.begin(), loop.begin() + 2)) {
    roof.push_back(edge->GetStartVertex(edge.orientation)->GetPosition() + VekMathVector(0, 0, 5));
  }
  roof.push_back(loop[1]->GetEndVertex(loop[1].orientation)->GetPosition() + VekMathVector(0, 0, 5));
  VekBody& high = Polyline(roof);
  const TopologicalBlendPtr blend = Blend(corner, high, &face, nullptr);
  blend->SetWholeWireMode(0);
  blend->SetContinuity(1, 1);
  EXPECT_TRUE(FailsCleanly([&] { blend->Run(); }, "TopOpInBlendShellNonG1_ERR_7080"));
  // Point continuity at the corner is no fault.
  blend->SetContinuity(1, 0);
  ExpectSoundShell(blend->RunForResult());
  // Older levels accept the crease.
  const VekRef<VekSoftwareConfiguration> older = VekCreateSoftwareConfiguration();
  ForceNoxLevelInSoftwareConfiguration(older.Get(), VekNoxVersionLevel_Blend_TwistDetection - 10);
  VekTopData old_data(older.Get());
  const TopologicalBlendPtr old(VekCreateTopologicalBlend(&factory, &old_data, &corner, &high, &face, nullptr));
  old->SetWholeWireMode(0);
  old->SetContinuity(1, 1);
  const VekBody& creased = old->RunForResult();
  EXPECT_THAT(creased, IsValidShell());
  ExpectMeets(creased, corner, face, 1);
}

}  // namespace

namespace {

/// The angle between the two tangent planes at a point of both, whichever way their normals point, in radians.
double TiltAt(const VekBody& blend, const VekBody& support, const VekMathPoint& on) {
  const VekSurEvalResult blend_at = EvalAt(blend, on);
  const VekSurEvalResult support_at = EvalAt(support, on);
  const double degrees = blend_at.du.Cross(blend_at.dv).AngleTo(support_at.du.Cross(support_at.dv));
  return std::min(degrees, 180 - degrees) * VekPI / 180;
}

TEST_F(TopologicalBlendTest, LeavesTheSupportAtTheSumOfItsAngleLaws) {
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  VekBody& edge = BorderOf(face, [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; });
  const VekCurve& wire = CurveOf(edge);
  const VekCrvLimits limits = wire.GetLimits();
  const double angular = 0.5 * VekPI / 180;
  // A constant angle a: sections 4 long that leave the edge at a to the face, so the strip keeps its area and its
  // points have |z| = |y| tan a; the two laws add up.
  {
    const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &edge, &face));
    blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 4));
    blend->SetZYDLaw1(0, factory.CreateConstantLaw(0, 1, 0.25));
    blend->SetZYDLaw2(0, factory.CreateConstantLaw(0, 1, 0.15));
    const VekBody& strip = blend->RunForResult();
    ExpectSoundShell(strip);
    EXPECT_NEAR(Area(strip), 40, 40e-3);
    for (const VekMathPoint& point : SamplePoints(strip)) {
      EXPECT_LT(point.y, kResolution);
      EXPECT_NEAR(std::abs(point.z), std::abs(point.y) * std::tan(0.4), kResolution);
    }
    for (int i = 0; i < 20; ++i) {
      const VekMathPoint on = wire.EvalPoint(limits.At((i + 0.5) / 20));
      EXPECT_NEAR(TiltAt(strip, face, on), 0.4, angular);
    }
  }
  // A law that grows along the wire, from 0.1 to 0.7: the tilt follows it point by point.
  {
    const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &edge, &face));
    blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 4));
    blend->SetZYDLaw1(0, factory.CreateLinearLaw(0, 0.1, 1, 0.7));
    const VekBody& strip = blend->RunForResult();
    ExpectSoundShell(strip);
    for (int i = 0; i < 20; ++i) {
      const double w = (i + 0.5) / 20;
      const VekMathPoint on = wire.EvalPoint(limits.At(w));
      EXPECT_NEAR(TiltAt(strip, face, on), 0.1 + 0.6 * w, angular) << "at " << w;
    }
  }
}

TEST_F(TopologicalBlendTest, AngleLawsTiltABlendBetweenTwoFaces) {
  const FacingBicubics faces(*this);
  VekBody &first = faces.first, &second = faces.second, &border1 = faces.border1, &border2 = faces.border2;
  const double angular = 0.5 * VekPI / 180;
  const VekCurve& wire1 = CurveOf(border1);
  const VekCurve& wire2 = CurveOf(border2);
  for (const int continuity : {1, 2}) {
    SCOPED_TRACE(VekText("continuity ", continuity));
    const TopologicalBlendPtr blend = Blend(border1, border2, &first, &second);
    auto& inside = static_cast<VekTopologicalBlendCx2&>(*blend);
    blend->SetWholeWireMode(0);
    blend->SetContinuity(1, continuity);
    blend->SetContinuity(2, continuity);
    blend->SetZYDLaw1(0, factory.CreateLinearLaw(0, 0.05, 1, 0.35));
    blend->SetZYDLaw2(1, factory.CreateConstantLaw(0, 1, 0.2));
    if (continuity == 1) {
      // The blend of single curves follows no angle law: asked alone it fails, automatic mode goes on.
      EXPECT_TRUE(FailsCleanly([&] { blend->Run(); }, "TopOpIntBadGeometry"));
    }
    blend->SetZYDMode(2);
    const VekBody& shell = blend->RunForResult();
    EXPECT_EQ(inside.GetEngineOfLastRun(), 1);
    ExpectSoundShell(shell);
    for (int i = 0; i < 20; ++i) {
      const double w = (i + 0.5) / 20;
      const VekMathPoint on1 = wire1.EvalPoint(wire1.GetLimits().At(w));
      const VekMathPoint on2 = wire2.EvalPoint(wire2.GetLimits().At(w));
      EXPECT_LT(EvalAt(shell, on1).point.DistanceTo(on1), kResolution);
      EXPECT_LT(EvalAt(shell, on2).point.DistanceTo(on2), kResolution);
      EXPECT_NEAR(TiltAt(shell, first, on1), 0.05 + 0.3 * w, angular) << "at " << w;
      EXPECT_NEAR(TiltAt(shell, second, on2), 0.2, angular) << "at " << w;
    }
  }
}

/// The normal curvature of `at` in its tangent direction nearest `across`, signed along its normal turned towards `up`.
double NormalCurvatureAcross(const VekSurEvalResult& at, const VekMathVector& across, const VekMathVector& up) {
  const VekMathVector cross = at.du.Cross(at.dv);
  const VekMathVector normal = (cross.Dot(up) < 0 ? -1.0 : 1.0) / cross.Norm() * cross;
  const double e = at.du.Dot(at.du), f = at.du.Dot(at.dv), g = at.dv.Dot(at.dv);
  const double p = across.Dot(at.du), q = across.Dot(at.dv);
  const double a = (p * g - q * f) / (e * g - f * f), b = (q * e - p * f) / (e * g - f * f);
  return (a * a * at.duu + 2 * a * b * at.duv + b * b * at.dvv).Dot(normal) / (a * at.du + b * at.dv).SquareNorm();
}

/// What the checker of a run between the two bicubic faces answers for each wire is what sampling the blend and the
/// face at 200 points along it finds: the largest gap, from tangency on the largest angle between their normals, and
/// from curvature on the largest difference of their normal curvatures across the wire. With angle laws the blend
/// leaves the faces at their angles, 0.35 at most on the first and 0.2 on the second, and its curvature is no longer
/// theirs. Before a run there is no checker.
TEST_F(TopologicalBlendTest, ItsCheckerAnswersWhatSamplingFinds) {
  const FacingBicubics faces(*this);
  const std::array<const VekBody*, 2> borders = {&faces.border1, &faces.border2},
                                      supports = {&faces.first, &faces.second};
  const double angular = 0.5 * VekPI / 180;
  struct Case {
    int continuity;
    bool angle_laws;
  };
  for (const Case c : {Case{1, false}, Case{2, false}, Case{2, true}}) {
    SCOPED_TRACE(VekText("continuity ", c.continuity, c.angle_laws ? " with angle laws" : ""));
    const TopologicalBlendPtr blend = Blend(*borders[0], *borders[1], supports[0], supports[1]);
    blend->SetWholeWireMode(0);
    blend->SetContinuity(1, c.continuity);
    blend->SetContinuity(2, c.continuity);
    if (c.angle_laws) {
      blend->SetZYDLaw1(0, factory.CreateLinearLaw(0, 0.05, 1, 0.35));
      blend->SetZYDLaw2(1, factory.CreateConstantLaw(0, 1, 0.2));
      blend->SetZYDMode(2);
    }
    EXPECT_EQ(blend->CreateSweepChecker(), nullptr);
    const VekBody& shell = blend->RunForResult();
    const std::unique_ptr<VekFrFSweepChecker> checker = blend->CreateSweepChecker();
    ASSERT_NE(checker, nullptr);
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(VekText("side ", side));
      const VekCurve& wire = CurveOf(*borders[side]);
      double gap = 0, tilt = 0, curvature = 0;
      for (int k = 0; k <= 200; ++k) {
        const VekCrvEvalResult on = wire.Eval(wire.GetLimits().At(k / 200.0), 1);
        const VekSurEvalResult blend_at = EvalAt(shell, on.point), face_at = EvalAt(*supports[side], on.point);
        const VekMathVector up = face_at.du.Cross(face_at.dv).Normalized();
        const VekMathVector across = up.Cross(on.d1).Normalized();
        gap = std::max(gap, blend_at.point.DistanceTo(on.point));
        tilt = std::max(tilt, TiltAt(shell, *supports[side], on.point));
        curvature = std::max(curvature, std::abs(NormalCurvatureAcross(blend_at, across, up) -
                                                 NormalCurvatureAcross(face_at, across, up)));
      }
      const VekFrFSweepChecker::Deviation deviation = checker->GetMaxDevOnGuide(side);
      ASSERT_TRUE(deviation.distance && deviation.angle);
      EXPECT_NEAR(deviation.distance->value, gap, kResolution);
      EXPECT_NEAR(deviation.angle->value, tilt, angular);
      if (c.angle_laws) {
        EXPECT_NEAR(deviation.angle->value, side == 0 ? 0.35 : 0.2, angular);
      }
      ASSERT_EQ(deviation.curvature.has_value(), c.continuity == 2);
      if (c.continuity == 2) {
        EXPECT_NEAR(deviation.curvature->value, curvature, kResolution);
      }
    }
    // One surface that keeps to its wires and does not fold.
    EXPECT_TRUE(checker->FindInternalDeviations().empty());
    EXPECT_TRUE(checker->GetTwistedAreas().empty());
    EXPECT_EQ(checker->FindExternalDeviations().empty(), !c.angle_laws);
  }
}

TEST_F(TopologicalBlendTest, RefusesAngleLawsItCannotFollow) {
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  VekBody& first = Line(kOrigin, {10, 0, 0});
  VekBody& second = Line({0, 5, 0}, {10, 5, 0});
  const TopologicalBlendPtr blend = Blend(first, second, &ground, &ground);
  EXPECT_THAT([&] { blend->SetZYDLaw1(2, nullptr); }, ThrowsId(0x20003));
  EXPECT_THAT([&] { blend->SetZYDLaw2(-1, nullptr); }, ThrowsId(0x20003));
  // At point continuity the blend does not leave the support at an angle: the law is refused, not dropped.
  blend->SetWholeWireMode(0);
  blend->SetZYDMode(1);
  blend->SetZYDLaw2(0, factory.CreateConstantLaw(0, 1, 0.3));
  EXPECT_TRUE(FailsCleanly([&] { blend->Run(); }));
  const VekRef<VekError> refused = VekCatch([&] { blend->Run(); });
  ASSERT_TRUE(refused);
  EXPECT_THAT(refused->GetParameters(), testing::ElementsAre("ZYDLaw"));
  // Cleared, the plain strip comes back.
  blend->SetZYDLaw2(0, nullptr);
  EXPECT_NEAR(Area(blend->RunForResult()), 50, 50e-3);
}

/// The checker of a run is the caller's: it outlives the blend that made it. A failed rerun leaves none to make.
TEST_F(TopologicalBlendTest, ItsCheckerOutlivesItAndAFailedRunMakesNone) {
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  VekBody& first = Line(kOrigin, {10, 0, 0});
  VekBody& second = Line({0, 5, 0}, {10, 5, 0});
  std::unique_ptr<VekFrFSweepChecker> kept;
  {
    const TopologicalBlendPtr blend = Blend(first, second, &ground, &ground);
    blend->SetWholeWireMode(0);
    blend->SetZYDMode(1);
    blend->RunForResult();
    kept = blend->CreateSweepChecker();
    ASSERT_NE(kept, nullptr);
    blend->SetZYDLaw2(0, factory.CreateConstantLaw(0, 1, 0.3));
    EXPECT_TRUE(FailsCleanly([&] { blend->Run(); }));
    EXPECT_EQ(blend->CreateSweepChecker(), nullptr);
  }
  for (int side = 0; side < 2; ++side) {
    const VekFrFSweepChecker::Deviation deviation = kept->GetMaxDevOnGuide(side);
    ASSERT_TRUE(deviation.distance);
    EXPECT_LT(deviation.distance->value, kResolution);
  }
  kept->ActivateMaxGaussianComputation(1);
  kept->Run();
  double curvature = -1;
  VekMathPoint point;
  ASSERT_TRUE(kept->GetMaxAbsGaussianCurvature(curvature, point));
  EXPECT_NEAR(curvature, 0, 1e-9);
  EXPECT_NEAR(point.z, 0, kResolution);
}

}  // namespace

namespace {

TEST_F(TopologicalBlendTest, BlendsTheStretchesThatTheLimitsKeep) {
  // One wire: the edge y = 0 of a 10 x 10 face, kept from x = 2 to x = 7, extended by 4.
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  VekBody& edge = BorderOf(face, [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; });
  const TopologicalBlendPtr strip(VekCreateTopologicalBlend(&factory, &top_data, &edge, &face));
  strip->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 4));
  const VekCurve& wire = CurveOf(edge);
  const auto at_x = [&](double x) {
    return VekFrFCCvParam{0, VekCreateDistanceMin(VekMathPoint(x, 0, 0), wire).param};
  };
  VekFrFCCvLimits* limits = strip->GetLimits();
  ASSERT_NE(limits, nullptr);
  const bool ascending = wire.EvalPoint(limits[0].start.param).x < wire.EvalPoint(limits[0].end.param).x;
  VekFrFCCvLimits kept = ascending ? VekFrFCCvLimits{at_x(2), at_x(7)} : VekFrFCCvLimits{at_x(7), at_x(2)};
  strip->SetLimits(&kept);
  const VekBody& part = strip->RunForResult();
  ExpectSoundShell(part);
  EXPECT_NEAR(Area(part), 20, 20e-3);
  for (const VekMathPoint& point : SamplePoints(part)) {
    EXPECT_GT(point.x, 2 - kResolution);
    EXPECT_LT(point.x, 7 + kResolution);
  }
  EXPECT_LT(MaxDistance(Line({2, 0, 0}, {7, 0, 0}), part), kResolution);
  // Limits that keep nothing, or run backwards, are refused and change nothing.
  VekFrFCCvLimits backwards{kept.end, kept.start};
  EXPECT_THAT([&] { strip->SetLimits(&backwards); }, ThrowsId(0x20003));
  EXPECT_EQ(strip->GetLimits()[0].start.param, kept.start.param);
  EXPECT_NEAR(Area(strip->RunForResult()), 20, 20e-3);

  // Two wires, as one surface: the stretch x in [2, 7] of each segment.
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  VekBody& low = Line(kOrigin, {10, 0, 0});
  VekBody& high = Line({0, 5, 3}, {10, 5, 3});
  const TopologicalBlendPtr one(VekCreateTopologicalBlendInt(&factory, &top_data, &low, &high, &ground, nullptr, 2));
  std::array<VekFrFCCvLimits, 2> both{};
  for (int s = 0; s < 2; ++s) {
    const VekCurve& curve = CurveOf(s == 0 ? low : high);
    const VekMathPoint base = s == 0 ? VekMathPoint(0, 0, 0) : VekMathPoint(0, 5, 3);
    const auto on = [&](double x) {
      return VekFrFCCvParam{0, VekCreateDistanceMin(base + VekMathVector(x, 0, 0), curve).param};
    };
    both[s] = {on(2), on(7)};
  }
  one->SetLimits(both.data());
  ASSERT_EQ(one->Run(), 0);
  VekSurface* surface = nullptr;
  one->GetResultSurface(surface);
  ASSERT_NE(surface, nullptr);
  const VekBody& sheet = Skin(*surface);
  EXPECT_NEAR(Area(sheet), 5 * std::hypot(5, 3), 1e-3 * 5 * std::hypot(5, 3));
  EXPECT_LT(MaxDistance(Line({2, 0, 0}, {7, 0, 0}), sheet), kResolution);
  EXPECT_LT(MaxDistance(Line({2, 5, 3}, {7, 5, 3}), sheet), kResolution);
  for (const VekMathPoint& point : SamplePoints(sheet)) {
    EXPECT_GT(point.x, 2 - kResolution);
    EXPECT_LT(point.x, 7 + kResolution);
  }
  // Wires matched edge for edge keep the same stretches, as a body.
  const TopologicalBlendPtr matched = Blend(low, high, &ground, &ground);
  matched->SetWholeWireMode(0);
  matched->SetLimits(both.data());
  const VekBody& body = matched->RunForResult();
  ExpectSoundShell(body);
  EXPECT_NEAR(Area(body), 5 * std::hypot(5, 3), 1e-3 * 5 * std::hypot(5, 3));
  EXPECT_LT(MaxDistance(Line({2, 0, 0}, {7, 0, 0}), body), kResolution);
  EXPECT_LT(MaxDistance(Line({2, 5, 3}, {7, 5, 3}), body), kResolution);
  // Matched at their corners, the wires have no coupling that could carry the limits: refused, not dropped.
  const TopologicalBlendPtr cornered = Blend(low, high, &ground, &ground);
  cornered->SetWholeWireMode(0);
  static_cast<VekTopologicalBlendCx2&>(*cornered).SetCouplingMode(1);
  cornered->SetLimits(both.data());
  EXPECT_TRUE(FailsCleanly([&] { cornered->Run(); }, "TopOpIntBlendTopologicalBlendNotAvailable"));
}

TEST_F(TopologicalBlendTest, MatchesTheStretchesThatTheLimitsKeep) {
  // The facing borders y = 0 of two 20 x 10 faces 8 apart, the lower one of two edges that meet at x = 5, tangent to
  // both faces and kept from x = 3 to x = 16 on the lower and from x = 4 to x = 17 on the upper: two faces, one for
  // each pair of matched edges, over the stretches only, tangent to the supports all along them.
  VekBody& bottom = Face(Polygon({{0, 0, 0}, {5, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0}}));
  VekBody& top = Moved(Face(Rectangle(kOrigin, 20, 10)), 8 * kZ);
  const auto at_front = [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; };
  std::vector<VekOrientedEdge> front;
  for (const VekOrientedEdge& edge : bottom.GetFaces().front()->GetOrientedEdges()) {
    if (at_front(edge.cell->GetStartPoint()) && at_front(edge.cell->GetEndPoint())) front.push_back(edge);
  }
  ASSERT_EQ(front.size(), 2u);
  if (front[0].cell->GetPoint(front[0].cell->GetSpan().At(0.5)).x > 5) std::swap(front[0], front[1]);
  VekBody& low = *VekBody::Create(*VekWire::Create(factory, front));
  VekBody& high = BorderOf(top, at_front);
  const TopologicalBlendPtr blend = Blend(low, high, &bottom, &top);
  blend->SetWholeWireMode(0);
  blend->SetContinuity(1, 1);
  blend->SetContinuity(2, 1);
  const std::array<VekMathInterval, 2> kept = {VekMathInterval{3, 16}, VekMathInterval{4, 17}};
  VekFrFCCvLimits* whole = blend->GetLimits();
  std::array<VekFrFCCvLimits, 2> stretch{};
  for (int s = 0; s < 2; ++s) {
    const VekFrFCompositeCurveRef curve = CreateKVXCompositeCurve(&top_data, s == 0 ? &low : &high);
    const auto on = [&](double x) { return ComputeDistanceMinPtCcv(VekMathPoint(x, 0, 8.0 * s), *curve).param; };
    const bool ascending = curve->EvalPoint(whole[s].start).x < curve->EvalPoint(whole[s].end).x;
    stretch[s] = ascending ? VekFrFCCvLimits{on(kept[s].low), on(kept[s].high)}
                           : VekFrFCCvLimits{on(kept[s].high), on(kept[s].low)};
  }
  blend->SetLimits(stretch.data());
  const VekBody& shell = blend->RunForResult();
  ExpectSoundShell(shell);
  EXPECT_EQ(shell.GetFaces().size(), 2u);
  EXPECT_LT(MaxDistance(Line({3, 0, 0}, {16, 0, 0}), shell), kResolution);
  EXPECT_LT(MaxDistance(Line({4, 0, 8}, {17, 0, 8}), shell), kResolution);
  // The shell's edges along the wires cover the stretches and no more.
  for (const VekMathPoint& point : SamplePoints(shell)) {
    if (std::abs(point.y) > kResolution) continue;
    const VekMathInterval& x = kept[point.z > 4 ? 1 : 0];
    if (std::abs(point.z) > kResolution && std::abs(point.z - 8) > kResolution) continue;
    EXPECT_GT(point.x, x.low - kResolution);
    EXPECT_LT(point.x, x.high + kResolution);
  }
  for (int s = 0; s < 2; ++s) {
    for (int i = 0; i <= 20; ++i) {
      const VekMathPoint on(kept[s].At(0.01 + 0.98 * i / 20), 0, 8.0 * s);
      const VekSurEvalResult at = EvalAt(shell, on);
      EXPECT_LT(at.point.DistanceTo(on), kResolution);
      const double tilt = at.du.Cross(at.dv).AngleTo(kZ);
      EXPECT_LT(std::min(tilt, 180 - tilt), 0.5);
    }
  }
  ExpectTheCheckerFindsItMeets(*blend, {1, 1});

  // Closed wires are matched whole: limits on them are refused, not dropped.
  const auto loop_of = [this](const VekBody& face) -> VekBody& {
    return *VekBody::Create(*VekWire::Create(factory, face.GetFaces().front()->GetOrientedEdges()));
  };
  VekBody& around_low = loop_of(bottom);
  VekBody& around_high = loop_of(top);
  const TopologicalBlendPtr closed = Blend(around_low, around_high, &bottom, &top);
  closed->SetWholeWireMode(0);
  std::array<VekFrFCCvLimits, 2> part{};
  for (int s = 0; s < 2; ++s) {
    const VekFrFCompositeCurveRef curve = CreateKVXCompositeCurve(&top_data, s == 0 ? &around_low : &around_high);
    const auto middle = [&](int k) {
      return VekFrFCCvParam{k, std::lerp(curve->GetArc(k).GetStart(), curve->GetArc(k).GetEnd(), 0.5)};
    };
    part[s] = {middle(0), middle(2)};
  }
  closed->SetLimits(part.data());
  EXPECT_TRUE(FailsCleanly([&] { closed->Run(); }, "TopOpIntBlendTopologicalBlendNotAvailable"));
}

TEST_F(TopologicalBlendTest, MatchesTheStretchesOfWiresRunEitherWay) {
  // Two parallel segments on a plane, the lower of two edges meeting at x = 4, the upper y = 5, z = 3 above it, whole
  // or kept from x = 2 to x = 7 on the lower and from x = 3 to x = 8 on the upper: the blend is the parallelogram
  // between the stretches, of area (its length) hypot(5, 3), and the lower wire's vertex is matched where the
  // stretches' lengths say, at x = 4 or x = 5 on the upper. Matched the wrong way round, it would be x = 6.
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  const VekMathPoint vertex(4, 0, 0);
  struct Case {
    const char* name;
    bool upper_backwards;  ///< the upper segment drawn from x = 10 to x = 0
    bool both_inverted;    ///< both sides' wire orientations inverted
  };
  for (const bool limited : {true, false}) {
    SCOPED_TRACE(limited ? "stretches" : "whole wires");
    const std::array<VekMathInterval, 2> kept = limited ? std::array{VekMathInterval{2, 7}, VekMathInterval{3, 8}}
                                                        : std::array{VekMathInterval{0, 10}, VekMathInterval{0, 10}};
    const double length = kept[0].Length();
    const VekMathPoint matched(kept[1].low + vertex.x - kept[0].low, 5, 3);
    for (const Case& c : {Case{"along", false, false}, Case{"upper backwards", true, false},
                          Case{"both inverted", false, true}, Case{"both inverted, upper backwards", true, true}}) {
      SCOPED_TRACE(c.name);
      VekBody& low = Polyline({{0, 0, 0}, {4, 0, 0}, {10, 0, 0}});
      VekBody& high = c.upper_backwards ? Line({10, 5, 3}, {0, 5, 3}) : Line({0, 5, 3}, {10, 5, 3});
      const TopologicalBlendPtr blend = Blend(low, high, &ground, &ground);
      blend->SetWholeWireMode(0);
      int wire1 = 0, wire2 = 0;
      blend->GetOrientationsByTopology(&wire1, &wire2, nullptr, nullptr);
      EXPECT_EQ(wire1 * wire2, c.upper_backwards ? -1 : 1);
      if (c.both_inverted) {
        blend->InvertWireOrientation(1);
        blend->InvertWireOrientation(2);
      }
      if (limited) {
        std::array<VekFrFCCvLimits, 2> stretch{};
        for (int s = 0; s < 2; ++s) {
          const VekFrFCompositeCurveRef curve = CreateKVXCompositeCurve(&top_data, s == 0 ? &low : &high);
          const auto on = [&](double x) {
            return ComputeDistanceMinPtCcv(VekMathPoint(x, 5.0 * s, 3.0 * s), *curve).param;
          };
          const bool ascending = curve->GetStartPoint().x < curve->GetEndPoint().x;
          stretch[s] = ascending ? VekFrFCCvLimits{on(kept[s].low), on(kept[s].high)}
                                 : VekFrFCCvLimits{on(kept[s].high), on(kept[s].low)};
        }
        blend->SetLimits(stretch.data());
      }
      const VekBody& shell = blend->RunForResult();
      ExpectSoundShell(shell);
      EXPECT_EQ(shell.GetFaces().size(), 2u);
      EXPECT_NEAR(Area(shell), length * std::hypot(5, 3), 1e-3 * length * std::hypot(5, 3));
      EXPECT_LT(MaxDistance(Line({kept[0].low, 0, 0}, {kept[0].high, 0, 0}), shell), kResolution);
      EXPECT_LT(MaxDistance(Line({kept[1].low, 5, 3}, {kept[1].high, 5, 3}), shell), kResolution);
      for (const VekMathPoint& point : SamplePoints(shell)) {
        const double shift = (kept[1].low - kept[0].low) * point.y / 5;
        EXPECT_GT(point.x, kept[0].low + shift - kResolution);
        EXPECT_LT(point.x, kept[0].high + shift + kResolution);
      }
      // The one edge across the blend from the lower wire's vertex ends at its matched point.
      std::vector<VekMathPoint> across;
      for (const VekEdge* edge : shell.GetEdges()) {
        const VekMathPoint start = edge->GetStartPoint(), end = edge->GetEndPoint();
        if (start.DistanceTo(vertex) < kResolution) across.push_back(end);
        if (end.DistanceTo(vertex) < kResolution) across.push_back(start);
      }
      std::erase_if(across, [](const VekMathPoint& p) { return std::abs(p.y) < kResolution; });
      ASSERT_EQ(across.size(), 1u);
      EXPECT_LT(across.front().DistanceTo(matched), kResolution);
    }
  }
}

TEST_F(TopologicalBlendTest, DevelopsTheStretchesThatTheLimitsKeep) {
  // Coaxial quarter arcs about z, of radius 10 on z = 0 and 5 on z = 5, both kept from 10 to 80 degrees: the
  // developable blend is that part of the cone between them, of area (70 / 360) pi (10 + 5) hypot(5, 5), whichever way
  // the upper arc is drawn.
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  VekBody& roof = Moved(ground, 5 * kZ);
  const double low_angle = 10 * VekPI / 180, high_angle = 80 * VekPI / 180;
  const auto on_circle = [](double radius, double z, double angle) {
    return VekMathPoint(radius * std::cos(angle), radius * std::sin(angle), z);
  };
  for (const bool upper_backwards : {false, true}) {
    SCOPED_TRACE(upper_backwards ? "upper backwards" : "along");
    VekMathPlane below, above;
    ASSERT_TRUE(below.Set(kOrigin, {1, 0, 0}, {0, 1, 0}));
    ASSERT_TRUE(upper_backwards ? above.Set({0, 0, 5}, {0, 1, 0}, {1, 0, 0})
                                : above.Set({0, 0, 5}, {1, 0, 0}, {0, 1, 0}));
    VekBody& low = Arc(below, 10, 0, VekPI / 2);
    VekBody& high = Arc(above, 5, 0, VekPI / 2);
    const TopologicalBlendPtr blend = Blend(low, high, &ground, &roof);
    blend->SetWholeWireMode(0);
    static_cast<VekTopologicalBlendCx2&>(*blend).SetCouplingMode(-1);
    std::array<VekFrFCCvLimits, 2> stretch{};
    for (int s = 0; s < 2; ++s) {
      const VekFrFCompositeCurveRef curve = CreateKVXCompositeCurve(&top_data, s == 0 ? &low : &high);
      const double radius = s == 0 ? 10 : 5, z = 5.0 * s;
      const auto on = [&](double angle) { return ComputeDistanceMinPtCcv(on_circle(radius, z, angle), *curve).param; };
      const bool turning = curve->GetStartPoint().x > curve->GetEndPoint().x;
      stretch[s] =
          turning ? VekFrFCCvLimits{on(low_angle), on(high_angle)} : VekFrFCCvLimits{on(high_angle), on(low_angle)};
    }
    blend->SetLimits(stretch.data());
    const VekBody& shell = blend->RunForResult();
    ExpectSoundShell(shell);
    const double area = 70.0 / 360 * VekPI * 15 * std::hypot(5, 5);
    EXPECT_NEAR(Area(shell), area, 1e-3 * area);
    for (const double angle : {low_angle, high_angle}) {
      EXPECT_LT(MaxDistance(Line(on_circle(10, 0, angle), on_circle(5, 5, angle)), shell), kResolution);
    }
    for (const VekMathPoint& point : SamplePoints(shell)) {
      const double angle = std::atan2(point.y, point.x);
      EXPECT_GT(angle, low_angle - 1e-4);
      EXPECT_LT(angle, high_angle + 1e-4);
      EXPECT_NEAR(std::hypot(point.x, point.y), 10 - point.z, kResolution);
    }
  }
}

TEST_F(TopologicalBlendTest, FollowsTheTensionLawAlongTheWholeBlendOnAnyStretch) {
  // Between the facing borders y = 0 of two 20 x 10 faces 8 apart, tangent to both, each section is a cubic whose
  // inner poles lie T 8 / 3 beyond its ends: it turns back to y = -2 T half way up. T is the caller's law of w along
  // the whole wire, x / 20, read over the law's own limits; a stretch of the wires keeps it where it is. The bump of
  // the first law lies inside the one segment, and a law through the segment's ends would miss it.
  VekBody& bottom = Face(Rectangle(kOrigin, 20, 10));
  VekBody& top = Moved(bottom, 8 * kZ);
  const auto at_front = [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; };
  VekBody& low = BorderOf(bottom, at_front);
  VekBody& high = BorderOf(top, at_front);
  const double params[] = {0, 0.5, 1};
  const double values[] = {1, 3, 1};
  VekLaw& bump = *VekLawUtilities(factory).CreatePiecewiseLinearLaw(params, values);
  VekLaw& longer = *factory.CreateLinearLaw(0, 1, 4, 3);
  struct Case {
    const char* name;
    VekLaw& law;
    std::function<double(double)> tension;  ///< of w = x / 20
    double from, to;                        ///< the stretch of x blended
  };
  const Case cases[] = {
      {"a bump, whole", bump, [](double w) { return w < 0.5 ? 1 + 4 * w : 5 - 4 * w; }, 0, 20},
      {"a bump, a stretch", bump, [](double w) { return w < 0.5 ? 1 + 4 * w : 5 - 4 * w; }, 4, 16},
      {"a law on [0, 4], a stretch", longer, [](double w) { return 1 + 2 * w; }, 6, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TopologicalBlendPtr blend(VekCreateTopologicalBlendInt(&factory, &top_data, &low, &high, &bottom, &top, 2));
    for (const int side : {1, 2}) blend->SetContinuity(side, 1);
    for (const int side0 : {0, 1}) blend->SetTensionLaw(side0, &c.law);
    // The blend of single curves takes a constant tension only: the automatic mode goes on to the other.
    blend->SetZYDMode(2);
    std::array<VekFrFCCvLimits, 2> stretch{};
    VekFrFCCvLimits* whole = blend->GetLimits();
    for (int s = 0; s < 2; ++s) {
      const VekCurve& curve = CurveOf(s == 0 ? low : high);
      const auto on = [&](double x) {
        return VekFrFCCvParam{0, VekCreateDistanceMin(VekMathPoint(x, 0, 8.0 * s), curve).param};
      };
      const bool ascending = curve.EvalPoint(whole[s].start.param).x < curve.EvalPoint(whole[s].end.param).x;
      stretch[s] = ascending ? VekFrFCCvLimits{on(c.from), on(c.to)} : VekFrFCCvLimits{on(c.to), on(c.from)};
    }
    blend->SetLimits(stretch.data());
    ASSERT_EQ(blend->Run(), 0);
    EXPECT_EQ(static_cast<const VekTopologicalBlendCx2&>(*blend).GetEngineOfLastRun(), 1);
    VekSurface* surface = nullptr;
    blend->GetResultSurface(surface);
    ASSERT_NE(surface, nullptr);
    const VekSurLimits limits = surface->GetLimits();
    for (const double f : {0.1, 0.3, 0.5, 0.7, 0.9}) {
      const double x = std::lerp(c.from, c.to, f);
      // The section through (x, 0, 0), sampled across for its furthest point back.
      const double u = VekCreateDistanceMin(VekMathPoint(x, 0, 0), *surface).param.u;
      double reach = 0;
      for (int k = 0; k <= 2000; ++k) {
        reach = std::min(reach, surface->EvalPoint({u, limits.v.At(k / 2000.0)}).y);
      }
      EXPECT_NEAR(reach, -2 * c.tension(x / 20), 2e-3) << x;
    }
  }
}

}  // namespace
