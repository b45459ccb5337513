#include <korvex/blend/top_blend.h>
#include <korvex/services/debug_switches.h>
#include <korvex/sweep/topological_sweep.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/freeform/swept/sweep_checker.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "blend/blend_trace_capture.h"
#include "blend/facing_bicubics.h"
#include "blend/refused_request.h"
#include "blend/top_blend_cx2.h"
#include "kit/face_borders.h"
#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/occt_checks.h"
#include "kit/replay.h"

namespace {

using BlendPtr = std::unique_ptr<VekTopBlend>;

constexpr double kResolution = 1e-3;

class WireBlendTest : public KernelTest {
 protected:
  BlendPtr Blend(const VekBody& first, const VekBody& second, const VekBody* support1 = nullptr,
                 const VekBody* support2 = nullptr) {
    return BlendPtr(VekCreateTopBlend(&factory, &top_data, &first, &second, support1, support2));
  }

  /// The large face in z = 0 on which planar cases lie.
  VekBody& Ground() { return Face(Rectangle({-50, -50, 0}, 100, 100)); }

  /// A meridian in the (r, z) half plane, by the poles of its Bezier curve.
  using Meridian = std::vector<std::array<double, 2>>;

  /// Two coaxial cylinders, R10 up to z = 10 and R5 from z = 30, with their facing closed borders of two edges each.
  /// The blend leaves both straight along the axis; its sections are the Hermite arcs of that contact, whose poles lie
  /// a third (tangency) or a fifth (curvature, across a cylinder's straight lines of no curvature) of the chord apart
  /// along the axis, and the shell is the surface they sweep about the axis: `meridians` by continuity, G0 the frustum.
  struct CoaxialCylinders {
    VekBody& low;
    VekBody& high;
    VekBody& border1;
    VekBody& border2;
    std::array<Meridian, 3> meridians;
  };
  CoaxialCylinders MakeCoaxialCylinders() {
    VekBody& low = Extrude(Circle(kOrigin, kZ, 10), {0, 0, 10});
    VekBody& high = Extrude(Circle({0, 0, 30}, kZ, 5), {0, 0, 10});
    const auto border_at = [this](const VekBody& shell, double z) -> VekBody& {
      std::vector<VekOrientedEdge> along;
      for (VekEdge* edge : shell.GetEdges()) {
        const VekMathPoint middle = edge->GetPoint(edge->GetSpan().At(0.5));
        if (std::abs(edge->GetStartPoint().z - z) < 1e-9 && std::abs(middle.z - z) < 1e-9) along.push_back({edge, 1});
      }
      return *VekBody::Create(*VekWire::Create(factory, along));
    };
    const double l = std::hypot(5.0, 20.0);
    return {low,
            high,
            border_at(low, 10),
            border_at(high, 30),
            {{
                {{{10, 10}, {5, 30}}},
                {{{10, 10}, {10, 10 + l / 3}, {5, 30 - l / 3}, {5, 30}}},
                {{{10, 10}, {10, 10 + l / 5}, {10, 10 + 2 * l / 5}, {5, 30 - 2 * l / 5}, {5, 30 - l / 5}, {5, 30}}},
            }}};
  }

  VekBody& BorderOf(const VekBody& face, const std::function<bool(const VekMathPoint&)>& on_border) {
    return ::BorderOf(factory, face, on_border);
  }

  /// The normal curvature of a surface in the direction `across`, signed against `up`.
  static double NormalCurvature(const VekSurEvalResult& at, const VekMathVector& across, const VekMathVector& up) {
    // across = a du + b dv, by least squares in the tangent plane.
    const double e = at.du.Dot(at.du), f = at.du.Dot(at.dv), g = at.dv.Dot(at.dv);
    const double p = across.Dot(at.du), q = across.Dot(at.dv);
    const double det = e * g - f * f;
    const double a = (p * g - q * f) / det, b = (q * e - p * f) / det;
    VekMathVector normal = at.du.Cross(at.dv).Normalized();
    if (normal.Dot(up) < 0) normal = -1.0 * normal;
    return (a * a * at.duu + 2 * a * b * at.duv + b * b * at.dvv).Dot(normal) / (a * at.du + b * at.dv).SquareNorm();
  }

  /// At 20 points along each border the blend lies on it, its normal is the face's within half a degree and, from
  /// continuity 2, its curvature across the border is the face's within 0.003 / `size` (curvatures go as one over the
  /// size of the set-up).
  void ExpectContinues(const VekBody& shell, const std::array<const VekBody*, 2>& borders,
                       const std::array<const VekBody*, 2>& faces, int continuity, double size = 1) const {
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(VekText("side ", side + 1));
      const VekCurve& curve = CurveOf(*borders[side]);
      const VekCrvLimits limits = curve.GetLimits();
      for (int i = 0; i < 20; ++i) {
        const VekCrvEvalResult on = curve.Eval(limits.At((i + 0.5) / 20), 1);
        const VekSurEvalResult blend_at = EvalAt(shell, on.point);
        const VekSurEvalResult face_at = EvalAt(*faces[side], on.point);
        ASSERT_LT(blend_at.point.DistanceTo(on.point), kResolution);
        const VekMathVector up = face_at.du.Cross(face_at.dv).Normalized();
        const double tilt = blend_at.du.Cross(blend_at.dv).AngleTo(up);
        EXPECT_LT(std::min(tilt, 180 - tilt), 0.5);
        if (continuity < 2) continue;
        const VekMathVector across = up.Cross(on.d1).Normalized();
        EXPECT_NEAR(size * NormalCurvature(blend_at, across, up), size * NormalCurvature(face_at, across, up), 0.003);
      }
    }
  }
};

TEST_F(WireBlendTest, JoinsPlanarAndCoaxialWiresWithARuledShell) {
  VekBody& ground = Ground();
  struct Case {
    const char* name;
    VekBody& first;
    VekBody& second;
    const VekBody* support;
    double area;
    int coupling = 0;
    bool aligned = false;
  };
  const Case cases[] = {
      {"segments", Line(kOrigin, {10, 0, 0}), Line({0, 5, 0}, {10, 5, 0}), &ground, 50},
      {"segments against each other", Line(kOrigin, {10, 0, 0}), Line({10, 5, 0}, {0, 5, 0}), &ground, 50},
      {"segments as NURBS", Bezier({kOrigin, {5, 0, 0}, {10, 0, 0}}), Bezier({{0, 5, 0}, {5, 5, 0}, {10, 5, 0}}),
       &ground, 50},
      {"segments along a spine", Line(kOrigin, {10, 0, 0}), Line({0, 5, 0}, {10, 5, 0}), &ground, 50, 4},
      // Half of a frustum's side: pi (R + r) times the slant height 13.
      {"half circles", Arc(kOrigin, 10, kPi), Arc({0, 0, 12}, 5, kPi), nullptr, 97.5 * kPi},
      {"circles", Circle(kOrigin, kZ, 10), Circle({0, 0, 12}, kZ, 5), nullptr, 195 * kPi},
      // The second starts a quarter turn later; re-cut, it starts above the first.
      {"circles, aligned", Circle(kOrigin, kZ, 10),
       Moved(Circle({0, 0, 12}, kZ, 5), VekMathTransformation::Rotation(VekMathLine(kOrigin, kZ), kPi / 2)), nullptr,
       195 * kPi, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.Clear();
    const BlendPtr blend = Blend(c.first, c.second, c.support, c.support);
    blend->SetCouplingMode(c.coupling);
    static_cast<VekTopBlendInt&>(*blend).SetAlignClosure(c.aligned ? 1 : 0);
    EXPECT_TRUE(RunsAndReplays(*blend));
    const VekBody& shell = *blend->GetResult();
    EXPECT_THAT(shell, IsValidShell());
    EXPECT_EQ(shell.GetShells().size(), 1u);
    EXPECT_NEAR(Area(shell), c.area, 1e-3 * c.area);
    EXPECT_LT(MaxDistance(c.first, shell) + MaxDistance(c.second, shell), 2 * kResolution);
    EXPECT_TRUE(AccountsForBorders(journal, shell, {&c.first, &c.second}));
    // Along a spine the shell is the sweep's own; otherwise it faces the other way, on the same faces.
    VekTopBlendInt& extended = static_cast<VekTopBlendInt&>(*blend);
    EXPECT_NE(blend->GetSweepChecker(), nullptr);
    const VekShell& swept = *extended.GetSweep()->GetResult()->GetSingleShell();
    const VekOriented<VekFace> face = *shell.GetSingleShell()->GetOrientedFaces().begin();
    const VekOriented<VekFace> swept_face = *swept.GetOrientedFaces().begin();
    EXPECT_EQ(face.cell, swept_face.cell);
    EXPECT_EQ(face.orientation, c.coupling == 4 ? swept_face.orientation : -swept_face.orientation);
    int requested = -1, effective = -1;
    blend->GetModeGeoAnaAuto(requested, effective);
    EXPECT_EQ(effective, 0);
  }
}

/// A Bezier meridian in the (r, z) half plane at t, by de Casteljau.
std::array<double, 2> MeridianAt(std::vector<std::array<double, 2>> p, double t) {
  for (std::size_t n = p.size() - 1; n > 0; --n) {
    for (std::size_t i = 0; i < n; ++i)
      p[i] = {(1 - t) * p[i][0] + t * p[i + 1][0], (1 - t) * p[i][1] + t * p[i + 1][1]};
  }
  return p[0];
}

/// The area of the surface that a Bezier meridian in the (r, z) half plane sweeps about the z axis, by the midpoint
/// rule on 20,000 chords.
double RevolvedArea(const std::vector<std::array<double, 2>>& poles) {
  double area = 0;
  std::array<double, 2> last = MeridianAt(poles, 0);
  for (int k = 1; k <= 20000; ++k) {
    const std::array<double, 2> next = MeridianAt(poles, k / 20000.0);
    area += kPi * (last[0] + next[0]) * std::hypot(next[0] - last[0], next[1] - last[1]);
    last = next;
  }
  return area;
}

/// The closed borders of two coaxial cylinders at G0, G1 and G2: the shell is the surface of revolution of the Hermite
/// sections' meridian, valid, on both borders, and radial across them from tangency on.
TEST_F(WireBlendTest, JoinsTheClosedBordersOfTwoCylinders) {
  const CoaxialCylinders cylinders = MakeCoaxialCylinders();
  VekBody &low = cylinders.low, &high = cylinders.high, &border1 = cylinders.border1, &border2 = cylinders.border2;
  ASSERT_EQ(border1.GetEdges().size(), 2u);
  for (const int continuity : {0, 1, 2}) {
    SCOPED_TRACE(VekText("continuity ", continuity));
    journal.Clear();
    const BlendPtr blend = Blend(border1, border2, &low, &high);
    blend->SetContinuity(1, continuity);
    blend->SetContinuity(2, continuity);
    ASSERT_TRUE(RunsAndReplays(*blend));
    const VekBody& shell = *blend->GetResult();
    EXPECT_THAT(shell, IsValidShell());
    const OcctVerdict verdict = CheckWithOcct(shell);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing);
    const double area = RevolvedArea(cylinders.meridians[continuity]);
    EXPECT_NEAR(Area(shell), area, 1e-3 * area);
    EXPECT_TRUE(AccountsForBorders(journal, shell, {&border1, &border2, &low, &high}));
    // On both borders the blend's normal is radial, as the cylinder's.
    for (const auto& [border, radius] : {std::pair{&border1, 10.0}, std::pair{&border2, 5.0}}) {
      for (const VekMathPoint& on : SampleEdges(*border, 10)) {
        const VekSurEvalResult at = EvalAt(shell, on);
        ASSERT_LT(at.point.DistanceTo(on), kResolution);
        const VekMathVector radial(on.x / radius, on.y / radius, 0);
        const double tilt = at.du.Cross(at.dv).AngleTo(radial);
        if (continuity > 0) {
          EXPECT_LT(std::min(tilt, 180 - tilt), 0.5);
        }
      }
    }
  }
}

/// The largest |K| of the result: none on a plane or a cylinder; on the tangent blend of two coaxial cylinders, the
/// largest over the surface of revolution of its meridian (the Hermite cubic with poles a third of the chord apart),
/// where K = z' (r' z'' - r'' z') / (r (r'^2 + z'^2)^2). The point is on the result; on the surface of revolution it is
/// at the height where the meridian's |K| peaks. Without a checker (the topological blend's run, or no run yet) the
/// outputs are left as they were.
TEST_F(WireBlendTest, MeasuresTheLargestGaussianCurvatureOfItsResult) {
  VekBody& ground = Ground();
  const std::array<std::pair<VekBody*, VekBody*>, 2> flat = {{
      {&Line(kOrigin, {10, 0, 0}), &Line({0, 5, 0}, {10, 5, 0})},
      {&Circle(kOrigin, kZ, 10), &Circle({0, 0, 12}, kZ, 10)},
  }};
  for (const auto& [first, second] : flat) {
    const bool planar = first == flat[0].first;
    SCOPED_TRACE(planar ? "plane" : "cylinder");
    const BlendPtr blend = Blend(*first, *second, planar ? &ground : nullptr, planar ? &ground : nullptr);
    ASSERT_TRUE(RunsAndReplays(*blend));
    double curvature = -1;
    VekMathPoint point(1e6, 1e6, 1e6);
    // The checker itself gives nothing that no run of it measured.
    VekFrFSweepChecker& checker = *blend->GetSweepChecker();
    EXPECT_THAT([&] { checker.GetMaxAbsGaussianCurvature(curvature, point); },
                ThrowsKey("GeoOpInGaussianCurvatureNotMeasured"));
    checker.Run();
    EXPECT_THAT([&] { checker.GetMaxAbsGaussianCurvature(curvature, point); },
                ThrowsKey("GeoOpInGaussianCurvatureNotMeasured"));
    EXPECT_EQ(curvature, -1);
    blend->GetMaxAbsGaussianCurvature(curvature, point);
    EXPECT_NEAR(curvature, 0, 1e-9);
    EXPECT_LT(EvalAt(*blend->GetResult(), point).point.DistanceTo(point), 1e-6);
  }

  const CoaxialCylinders cylinders = MakeCoaxialCylinders();
  VekBody &low = cylinders.low, &high = cylinders.high, &border1 = cylinders.border1, &border2 = cylinders.border2;
  // The poles of a Bezier curve's derivative.
  const auto derive = [](const std::vector<std::array<double, 2>>& p) {
    std::vector<std::array<double, 2>> d;
    const double n = static_cast<double>(p.size() - 1);
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
      d.push_back({n * (p[i + 1][0] - p[i][0]), n * (p[i + 1][1] - p[i][1])});
    return d;
  };
  // The cubic peaks at its end on the smaller cylinder; the quintic, flat at both ends, inside.
  for (const int continuity : {1, 2}) {
    SCOPED_TRACE(VekText("continuity ", continuity));
    const Meridian& poles = cylinders.meridians[continuity];
    const std::vector<std::array<double, 2>> first = derive(poles), second = derive(first);
    double largest = 0, height = 0;
    for (int k = 0; k <= 200000; ++k) {
      const double t = k / 200000.0;
      const auto [r, z] = MeridianAt(poles, t);
      const auto [dr, dz] = MeridianAt(first, t);
      const auto [ddr, ddz] = MeridianAt(second, t);
      const double speed = dr * dr + dz * dz;
      const double curvature = std::abs(dz * (dr * ddz - ddr * dz) / (r * speed * speed));
      if (curvature > largest) largest = curvature, height = z;
    }
    const BlendPtr blend = Blend(border1, border2, &low, &high);
    blend->SetContinuity(1, continuity);
    blend->SetContinuity(2, continuity);
    ASSERT_TRUE(RunsAndReplays(*blend));
    double curvature = -1;
    VekMathPoint point;
    blend->GetMaxAbsGaussianCurvature(curvature, point);
    EXPECT_NEAR(curvature, largest, 1e-6 * largest);
    EXPECT_LT(EvalAt(*blend->GetResult(), point).point.DistanceTo(point), 1e-6);
    EXPECT_NEAR(point.z, height, 0.01);
  }

  // Before any run there is no checker, and the outputs stay as they were. A run through the topological blend has
  // that blend's checker: between the two borders at point continuity the blend is the frustum, where K = 0.
  const BlendPtr unrun = Blend(border1, border2, &low, &high);
  EXPECT_EQ(unrun->GetSweepChecker(), nullptr);
  double untouched = -1;
  VekMathPoint far(1, 2, 3);
  unrun->GetMaxAbsGaussianCurvature(untouched, far);
  EXPECT_EQ(untouched, -1);
  EXPECT_EQ(far.DistanceTo({1, 2, 3}), 0);
  const VekRef<VekSoftwareConfiguration> older = VekCreateSoftwareConfiguration();
  ForceNoxLevelInSoftwareConfiguration(older.Get(), VekNoxVersionLevel_Blend_TopoSweepInfraActivation - 10);
  const VekTopData old_data = VekTopData(older.Get()).WithJournal(&journal);
  const BlendPtr older_blend(VekCreateTopBlend(&factory, &old_data, &border1, &border2, &low, &high));
  ASSERT_TRUE(RunsAndReplays(*older_blend));
  ASSERT_EQ(static_cast<VekTopBlendInt&>(*older_blend).GetSweep(), nullptr);
  ASSERT_NE(older_blend->GetSweepChecker(), nullptr);
  double curvature = -1;
  VekMathPoint point;
  older_blend->GetMaxAbsGaussianCurvature(curvature, point);
  EXPECT_NEAR(curvature, 0, 1e-9);
  EXPECT_LT(EvalAt(*older_blend->GetResult(), point).point.DistanceTo(point), 1e-6);
  EXPECT_LT(older_blend->GetSweepChecker()->GetMaxDevOnGuide(1).distance.value().value, kResolution);
}

/// Two curved faces, continued by the blend across their facing borders with tangency, then with curvature.
TEST_F(WireBlendTest, ContinuesTwoBicubicFaces) {
  const FacingBicubics faces(*this);
  VekBody &first = faces.first, &second = faces.second, &border1 = faces.border1, &border2 = faces.border2;
  for (const int continuity : {1, 2}) {
    SCOPED_TRACE(VekText("continuity ", continuity));
    journal.Clear();
    const BlendPtr blend = Blend(border1, border2, &first, &second);
    blend->SetContinuity(1, continuity);
    blend->SetContinuity(2, continuity);
    EXPECT_TRUE(RunsAndReplays(*blend));
    const VekBody& shell = *blend->GetResult();
    EXPECT_THAT(shell, IsValidShell());
    EXPECT_TRUE(AccountsForBorders(journal, shell, {&border1, &border2, &first, &second}));
    ExpectContinues(shell, {&border1, &border2}, {&first, &second}, continuity);
  }
}

/// The wire blend reads a continuity below 0 as point continuity and one above 2 as curvature continuity, on both
/// engines: the blend sweep and, below the tolerant blend, the topological blend of composite wires.
TEST_F(WireBlendTest, AContinuityAboveTwoIsCurvatureOnBothEngines) {
  const FacingBicubics faces(*this);
  VekBody &first = faces.first, &second = faces.second, &border1 = faces.border1, &border2 = faces.border2;
  const VekRef<VekSoftwareConfiguration> older = VekCreateSoftwareConfiguration();
  ForceNoxLevelInSoftwareConfiguration(older.Get(), VekNoxVersionLevel_Blend_TopoSweepInfraActivation - 10);
  const VekTopData old_data = VekTopData(older.Get()).WithJournal(&journal);
  for (const VekTopData* data : std::array<const VekTopData*, 2>{&top_data, &old_data}) {
    SCOPED_TRACE(data == &top_data ? "blend sweep" : "topological blend");
    const BlendPtr blend(VekCreateTopBlend(&factory, data, &border1, &border2, &first, &second));
    blend->SetContinuity(1, 7);
    blend->SetContinuity(2, 2);
    ASSERT_TRUE(RunsAndReplays(*blend));
    EXPECT_EQ(static_cast<VekTopBlendInt&>(*blend).GetSweep() != nullptr, data == &top_data);
    const VekBody& shell = *blend->GetResult();
    EXPECT_THAT(shell, IsValidShell());
    ExpectContinues(shell, {&border1, &border2}, {&first, &second}, 2);
  }
}

/// The two-face case at other sizes, and with a far face four times smaller: the blend still meets both supports with
/// curvature continuity, is valid for an independent checker and does not cross itself.
TEST_F(WireBlendTest, ContinuesFacesOfOtherSizes) {
  struct Case {
    double scale;  // of the whole set-up
    double far;    // of the far face alone
  };
  for (const Case c : {Case{0.01, 1}, Case{100, 1}, Case{1, 0.25}}) {
    SCOPED_TRACE(VekText("scale ", c.scale, ", far face ", c.far));
    const double k = c.scale, f = c.far * k;
    const auto near = [k](double x, double y) {
      x /= k, y /= k;
      return k * (0.004 * x * x + 0.002 * x * y + 0.003 * y * y);
    };
    const auto far = [f](double x, double y) {
      x /= f, y /= f;
      return f * (-0.006 * x * x + 0.1 * x - 0.004 * y * y + 0.00004 * x * x * y);
    };
    VekBody& first = HeightField(40 * k, near);
    VekBody& second = Moved(HeightField(40 * f, far), {70 * k, 0, 25 * k});
    VekBody& border1 = BorderOf(first, [k](const VekMathPoint& p) { return std::abs(p.x - 40 * k) < 1e-9 * k; });
    VekBody& border2 = BorderOf(second, [k](const VekMathPoint& p) { return std::abs(p.x - 70 * k) < 1e-9 * k; });
    const BlendPtr blend = Blend(border1, border2, &first, &second);
    blend->SetContinuity(1, 2);
    blend->SetContinuity(2, 2);
    EXPECT_TRUE(RunsAndReplays(*blend));
    const VekBody& shell = *blend->GetResult();
    EXPECT_THAT(shell, IsValidShell());
    const OcctVerdict verdict = CheckWithOcct(shell);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing);
    ExpectContinues(shell, {&border1, &border2}, {&first, &second}, 2, k);
  }
}

/// A tension so small that the sections turn within the resolution of the wire would meet the support with its
/// curvature on the wire only. Both engines refuse it, the blend sweep and, below the tolerant blend, the topological
/// blend of composite wires, naming the side and the tension and leaving nothing behind; a tension a hundred times
/// larger than the bound is taken. So is a tension that sends the sections beyond as many chords as the longest chord
/// (some 39) holds resolutions, as an input error and not as a failure of the fit.
TEST_F(WireBlendTest, RefusesTensionsThatTheSectionsCannotHonour) {
  const FacingBicubics faces(*this);
  VekBody &first = faces.first, &second = faces.second, &border1 = faces.border1, &border2 = faces.border2;
  const VekRef<VekSoftwareConfiguration> older = VekCreateSoftwareConfiguration();
  ForceNoxLevelInSoftwareConfiguration(older.Get(), VekNoxVersionLevel_Blend_TopoSweepInfraActivation - 10);
  const VekTopData old_data = VekTopData(older.Get()).WithJournal(&journal);
  struct Engine {
    const char* name;
    const VekTopData* data;
  };
  for (const Engine engine : {Engine{"blend sweep", &top_data}, Engine{"topological blend", &old_data}}) {
    SCOPED_TRACE(engine.name);
    for (const int side : {1, 2}) {
      SCOPED_TRACE(VekText("side ", side));
      const auto blend_with = [&](double tension) {
        BlendPtr blend(VekCreateTopBlend(&factory, engine.data, &border1, &border2, &first, &second));
        blend->SetContinuity(1, 2);
        blend->SetContinuity(2, 2);
        blend->SetTensionLaw(side, factory.CreateConstantLaw(0, 1, tension));
        return blend;
      };
      const BlendPtr refused = blend_with(1e-6);
      EXPECT_TRUE(FailsCleanly([&] { refused->Run(); }, "GeoOpInBlendTensionWithinResolution"));
      const VekRef<VekError> error = VekCatch([&] { refused->Run(); });
      ASSERT_TRUE(error);
      EXPECT_THAT(error->GetMessage(), testing::HasSubstr(VekText("side ", side, ": the tension 1e-06 ")));
      EXPECT_FALSE(refused->GetResult());
      const BlendPtr huge = blend_with(1e6);
      EXPECT_TRUE(FailsCleanly([&] { huge->Run(); }, "GeoOpInBlendTensionBeyondReach"));
      // The chords are some 39 long and the sections quintic: a tension of 1e-2 puts their second pole 0.08 from the
      // wire.
      const BlendPtr taken = blend_with(1e-2);
      EXPECT_TRUE(RunsAndReplays(*taken));
      EXPECT_EQ(static_cast<VekTopBlendInt&>(*taken).GetSweep() != nullptr, engine.data == &top_data);
    }
  }
}

TEST_F(WireBlendTest, RefusesWiresThatCrossOrFallApart) {
  const BlendPtr crossing = Blend(Line(kOrigin, {10, 0, 0}), Line({5, -5, 0}, {5, 5, 0}));
  EXPECT_TRUE(FailsCleanly([&] { crossing->Run(); }, "TopOpInBlendWireAreIntersecting_ERR_7082"));
  EXPECT_FALSE(crossing->GetResult());

  VekBody& apart = Group({Line({0, 5, 0}, {4, 5, 0}), Line({6, 5, 0}, {10, 5, 0})});
  VekBody& whole = Line(kOrigin, {10, 0, 0});
  EXPECT_TRUE(FailsCleanly([&] { Blend(whole, apart); }, "TopOpInSweepNonConnexElement_ERR_7002"));
}

TEST_F(WireBlendTest, RefusesSidesAndModesItDoesNotHave) {
  const BlendPtr blend = Blend(Line(kOrigin, {10, 0, 0}), Line({0, 5, 0}, {10, 5, 0}));
  const auto refuses = [&](const std::function<void()>& action, const char* parameter) {
    const VekRef<VekError> error = VekCatch(action);
    return error && error->GetId() == VekKorvexInputError::kWrongTopology &&
           error->GetParameters() == std::vector<std::string>{parameter};
  };
  for (const int side : {0, 3, -1}) {
    SCOPED_TRACE(side);
    EXPECT_TRUE(refuses([&] { blend->SetContinuity(side, 1); }, "Side"));
    EXPECT_TRUE(refuses([&] { blend->SetWireOrientation(side, -1); }, "Side"));
    EXPECT_TRUE(refuses([&] { blend->GetAutomaticMatterOrientation(side); }, "Side"));
  }
  EXPECT_TRUE(refuses([&] { blend->SetBorderMode(1, 3, 1); }, "Extremity"));
  EXPECT_TRUE(FailsCleanly([&] { blend->SetBorderMode(1, 0, 3); }));
  // The analytic mode takes single curves that are NURBS or lie on a support, which these lines are not.
  blend->SetModeGeoAnaAuto(1);
  EXPECT_TRUE(FailsCleanly([&] { blend->Run(); }, "TopOpInLoftTangencyOnInternalSection_ERR_7028"));
  blend->SetModeGeoAnaAuto(0);
  EXPECT_NEAR(Area(Run(*blend)), 50, 0.05);
}

/// Below the level from which it orients itself, the blend takes its orientations from the topological blend.
TEST_F(WireBlendTest, AnOlderLevelTakesItsOrientationsFromTheTopologicalBlend) {
  const VekRef<VekSoftwareConfiguration> older = VekCreateSoftwareConfiguration();
  ForceNoxLevelInSoftwareConfiguration(older.Get(), VekNoxVersionLevel_Blend_TopoSweepInfra6 - 10);
  const VekTopData old_data(older.Get());
  const BlendPtr blend(VekCreateTopBlend(&factory, &old_data, &Line(kOrigin, {10, 0, 0}), &Line({10, 5, 0}, {0, 5, 0}),
                                         nullptr, nullptr));
  EXPECT_EQ(blend->GetAutomaticWireOrientation(2), -1);
  EXPECT_NEAR(Area(Run(*blend)), 50, 0.05);
  // The options of the tolerant blend need its level, and it cannot be switched on below the one it came with.
  ForceNoxLevelInSoftwareConfiguration(older.Get(), VekNoxVersionLevel_RelimSkinSmartSharedCells - 10);
  const BlendPtr oldest(VekCreateTopBlend(&factory, &old_data, &Line(kOrigin, {10, 0, 0}), &Line({0, 5, 0}, {10, 5, 0}),
                                          nullptr, nullptr));
  VekTopBlendInt& extended = static_cast<VekTopBlendInt&>(*oldest);
  EXPECT_TRUE(
      FailsCleanly([&] { extended.SetSmoothAngleThreshold(0.01); }, "TopOpInHybOpTooLowNoxLevelForOption_ERR_7564"));
  EXPECT_FALSE(extended.ActivateTolerantBlend(true));
  EXPECT_TRUE(
      FailsCleanly([&] { extended.SetLayDownTolerance(nullptr); }, "TopOpInHybOpTooLowNoxLevelForOption_ERR_7564"));
}

// A lay-down tolerance that is not a length, and any other value that is no finite number, is refused where it is
// given: a run would succeed on it and its recording could not be replayed. The blend still runs and replays as
// before.
TEST_F(WireBlendTest, RefusesValuesThatNoRunCouldFollow) {
  const BlendPtr blend = Blend(Line(kOrigin, {10, 0, 0}), Line({0, 5, 0}, {10, 5, 0}));
  VekTopBlendInt& extended = static_cast<VekTopBlendInt&>(*blend);
  for (const double bad : {std::nan(""), HUGE_VAL, -0.1}) {
    EXPECT_THAT([&] { extended.SetLayDownTolerance(&bad); }, ThrowsKey("TopOpInInvalidValue")) << bad;
  }
  const double finite = 0.01;
  for (const double bad : {std::nan(""), -HUGE_VAL}) {
    SCOPED_TRACE(bad);
    EXPECT_THAT([&] { extended.SetSmoothAngleThreshold(bad); }, ThrowsKey("TopOpInInvalidValue"));
    EXPECT_THAT([&] { extended.SetSurfaceTolerance(bad); }, ThrowsKey("TopOpInInvalidValue"));
    EXPECT_THAT([&] { extended.SetDevelopOption(bad, 0); }, ThrowsKey("TopOpInInvalidValue"));
    EXPECT_THAT([&] { extended.SetCleanOption(1, &finite, &bad, nullptr); }, ThrowsKey("TopOpInInvalidValue"));
    EXPECT_THAT([&] { extended.SetCleanOption(1, &bad, nullptr, nullptr); }, ThrowsKey("TopOpInInvalidValue"));
  }
  // A tension must be positive all along; a curvature tension may be of either sign.
  VekLaw* through_zero = factory.CreateLinearLaw(0, 1, 1, -1);
  EXPECT_THAT([&] { blend->SetTensionLaw(2, through_zero); }, ThrowsKey("TopOpInInvalidValue"));
  blend->SetCurvatureTensionLaw(1, through_zero);
  const korvex::blend::WireBlendOptions& options = static_cast<VekTopBlendCx2&>(*blend).GetOptions();
  EXPECT_EQ(options.clean_option, 0);
  EXPECT_EQ(options.max_deformation_given, 0);
  EXPECT_TRUE(RunsAndReplays(*blend));
  EXPECT_NEAR(Area(*blend->GetResult()), 50, 0.05);
}

TEST_F(WireBlendTest, ARunAfterNewOptionsRebuildsTheSweep) {
  VekBody& ground = Ground();
  VekBody& low = Line(kOrigin, {10, 0, 0});
  VekBody& high = Line({0, 5, 4}, {10, 5, 4});
  const BlendPtr blend = Blend(low, high, &ground, nullptr);
  const double ruled = Area(Run(*blend));
  EXPECT_NEAR(ruled, 10 * std::sqrt(41.0), 0.01);
  blend->SetContinuity(1, 1);
  static_cast<VekTopBlendInt&>(*blend).SetLayDownTolerance(nullptr);
  const VekBody& tangent = Run(*blend);
  // Leaving the ground flat, the strip is longer than the straight one.
  EXPECT_GT(Area(tangent), ruled + 0.5);
  EXPECT_LT(MaxDistance(high, tangent), kResolution);
}

TEST_F(WireBlendTest, TheLawsMadeForItsSweepGoWithTheRun) {
  // Tension laws given on one side and not on the other, where constant laws stand in; a run that succeeds and one
  // that fails. Once the operator and its shell are gone, nothing of either run is left in the factory.
  VekBody& ground = Ground();
  VekBody& low = Line(kOrigin, {10, 0, 0});
  VekBody& high = Line({0, 5, 4}, {10, 5, 4});
  VekLaw* tension = factory.CreateConstantLaw(0, 1, 1.5);
  VekLaw* tiny = factory.CreateConstantLaw(0, 1, 1e-6);
  EXPECT_TRUE(LeavesNothingBehind([&] {
    const BlendPtr blend = Blend(low, high, &ground, nullptr);
    blend->SetContinuity(1, 1);
    static_cast<VekTopBlendInt&>(*blend).SetLayDownTolerance(nullptr);
    blend->SetTensionLaw(1, tension);
    VekBody& shell = Run(*blend);
    ASSERT_NE(static_cast<VekTopBlendInt&>(*blend).GetSweep(), nullptr);
    EXPECT_GT(Area(shell), 10 * std::sqrt(41.0));
    factory.Remove(&shell);
  }));
  EXPECT_TRUE(LeavesNothingBehind([&] {
    const BlendPtr blend = Blend(low, high, &ground, nullptr);
    blend->SetContinuity(1, 1);
    static_cast<VekTopBlendInt&>(*blend).SetLayDownTolerance(nullptr);
    blend->SetTensionLaw(1, tiny);
    EXPECT_TRUE(VekCatch([&] { blend->Run(); }));
  }));
}

TEST_F(WireBlendTest, StoresBorderAndCouplingModesAsGiven) {
  const BlendPtr blend = Blend(Line(kOrigin, {10, 0, 0}), Line({0, 5, 0}, {10, 5, 0}));
  blend->SetBorderMode(1, 0, 2);
  EXPECT_EQ(blend->GetWireOrientation(1), 1);
  VekTopBlendInt& extended = static_cast<VekTopBlendInt&>(*blend);
  blend->SetCouplingMode(-1);
  // In develop coupling the first argument is a guide number, and no mode is refused.
  blend->SetBorderMode(2, 1, 1);
  blend->SetBorderMode(0, 2, 2);
  blend->SetBorderMode(0, 1, 0);
  EXPECT_FALSE(extended.ActivateTolerantBlend(false));
  EXPECT_TRUE(extended.ActivateTolerantBlend(true));
  EXPECT_EQ(extended.GetSweep(), nullptr);
}

/// Merged with the supports or not, the strip is the same. Without a journal the merge finds no edges of the strip
/// that the wires' edges became, and gives nothing: the run keeps the strip as the sweep made it, and succeeds.
TEST_F(WireBlendTest, AMergeWithTheSupportsKeepsTheStrip) {
  VekBody& ground = Ground();
  VekBody& low = Line(kOrigin, {10, 0, 0});
  VekBody& high = Line({0, 5, 0}, {10, 5, 0});
  const VekTopData unjournalled = top_data.WithoutJournal();
  for (const auto& [data, merged] : {std::pair<const VekTopData*, bool>{&top_data, true}, {&unjournalled, false}}) {
    SCOPED_TRACE(merged ? "merged" : "not merged");
    const BlendPtr blend(VekCreateTopBlend(&factory, data, &low, &high, &ground, &ground));
    blend->SetCreateMergedCurve(true);
    ASSERT_EQ(blend->Run(), 0);
    ASSERT_TRUE(blend->GetResult());
    const VekBody& strip = *blend->GetResult();
    EXPECT_EQ(VekBodyGetName(&strip).ends_with("_MCurves"), merged);
    EXPECT_THAT(strip, IsValidShell());
    EXPECT_NEAR(Area(strip), 50, 0.05);
    EXPECT_LT(MaxDistance(low, strip) + MaxDistance(high, strip), 2 * kResolution);
  }
}

/// A wire inside a support leaves it towards the other wire, unless told otherwise.
TEST_F(WireBlendTest, LeavesTheSupportTowardsTheOtherWire) {
  VekBody& ground = Ground();
  VekBody& low = Line(kOrigin, {10, 0, 0});
  const BlendPtr blend = Blend(low, Line({0, 5, 4}, {10, 5, 4}), &ground, nullptr);
  EXPECT_EQ(blend->GetAutomaticMatterOrientation(1), -1);
  EXPECT_EQ(blend->GetAutomaticMatterOrientation(2), 0);
  EXPECT_EQ(blend->GetMatterOrientation(2), 1);
  blend->SetContinuity(1, 1);
  static_cast<VekTopBlendInt&>(*blend).SetLayDownTolerance(nullptr);
  const auto lowest_y = [&] {
    double lowest = 0;
    for (const VekMathPoint& point : SamplePoints(Run(*blend))) lowest = std::min(lowest, point.y);
    return lowest;
  };
  EXPECT_GT(lowest_y(), -kResolution);
  blend->SetMatterOrientation(1, 1);
  EXPECT_LT(lowest_y(), -0.5);
  // A change of method computes the orientations again, and they replace the caller's.
  blend->SetAutomaticOrientationMode(2);
  EXPECT_EQ(blend->GetMatterOrientation(1), -1);
  blend->SetMatterOrientation(1, 1);
  blend->SetAutomaticOrientationMode(3);
  EXPECT_EQ(blend->GetMatterOrientation(1), 1);
  blend->SetAutomaticOrientationMode(1);
  EXPECT_EQ(blend->GetMatterOrientation(1), -1);
  EXPECT_GT(lowest_y(), -kResolution);
}

/// A wire drawn on a surface, without a support, is continued tangentially when the operator is told to build the
/// support from the surface.
TEST_F(WireBlendTest, BuildsAMissingSupportFromTheSurfaceUnderAWire) {
  VekSurface& cylinder = *factory.CreateCylinder(VekMathAxis(kOrigin, kX, kY, kZ), 5, {-1, 11});
  VekBody& on_cylinder = Wire(*factory.CreatePLine(cylinder, {0, 0}, {0, 10}));
  VekBody& apart = Line({20, 0, 0}, {20, 0, 10});
  for (const bool builds : {false, true}) {
    SCOPED_TRACE(builds);
    const BlendPtr blend = Blend(on_cylinder, apart);
    blend->SetContinuity(1, 1);
    if (builds) blend->SetAutomaticOrientationMode(3);
    const VekSurEvalResult at = EvalAt(Run(*blend), {5, 0, 5});
    ASSERT_LT(at.point.DistanceTo({5, 0, 5}), kResolution);
    // Tangent to the cylinder the normal is along x; the plain ruled strip lies in y = 0.
    const double tilt = at.du.Cross(at.dv).AngleTo(builds ? kX : kY);
    EXPECT_LT(std::min(tilt, 180 - tilt), 0.5);
  }
}

/// The developable couplings make each ruling a flat strip; without twist they refuse a tangent side.
TEST_F(WireBlendTest, DevelopCouplingMakesEachRulingFlat) {
  VekBody& low = Bezier({{0, 0, 0}, {4, 8, 0}, {20, 0, 0}});
  VekBody& high = Bezier({{0, 0, 10}, {2, 4, 10}, {30, 6, 10}, {40, 1, 10}});
  const auto warp = [&](int coupling) {
    const BlendPtr blend = Blend(low, high);
    blend->SetCouplingMode(coupling);
    const VekBody& sheet = Run(*blend);
    EXPECT_THAT(sheet, IsValidShell());
    EXPECT_LT(MaxDistance(low, sheet) + MaxDistance(high, sheet), 2 * kResolution);
    const VekCurve& curve = CurveOf(low);
    const VekSurEvalResult at = EvalAt(sheet, curve.EvalPoint(curve.GetLimits().At(0.3)));
    // Along the ruling through that point, the derivative that climbs, the normal stays.
    const VekMathVector ruling = std::abs(at.dv.z) > std::abs(at.du.z) ? at.dv : at.du;
    const VekSurEvalResult further = EvalAt(sheet, at.point + (5 / ruling.z) * ruling);
    const double angle = at.du.Cross(at.dv).AngleTo(further.du.Cross(further.dv));
    return std::min(angle, 180 - angle);
  };
  EXPECT_GT(warp(0), 3);
  EXPECT_LT(warp(5), 0.5);
  EXPECT_LT(warp(6), 0.5);

  VekBody& ground = Ground();
  const BlendPtr tangent = Blend(Line(kOrigin, {10, 0, 0}), Line({0, 5, 4}, {10, 5, 4}), &ground, nullptr);
  tangent->SetCouplingMode(6);
  tangent->SetContinuity(1, 1);
  // Under the debug switch the error is dumped before it is thrown.
  (*CreateKorvexZAP())[VekKorvexSwitch::kDumpBlendErrors] = 1;
  const VekTraceCapture capture;
  EXPECT_TRUE(FailsCleanly([&] { tangent->Run(); }, "TopOpInBlendAvoidTwist_ERR_7088"));
  DeleteCurrentKorvexZAP();
  EXPECT_THAT(capture.GetText(), testing::HasSubstr("! Id:7088 MsgId:TopOpInBlendAvoidTwist_ERR_7088"));
}

/// The dump of a failed run's error names, for the error and each diagnosis, the message key with its parameters,
/// and each body that locates a diagnosis by its name and tag, with its measures.
TEST_F(WireBlendTest, DumpsAnErrorWithItsDiagnosesAndTheirBodies) {
  VekBody& wire = Line(kOrigin, {10, 0, 0});
  VekBodyPutName(&wire, "FirstWire");
  const VekRef<VekTopOpInError> error = VekMakeRef<VekTopOpInError>("TopOpInBlendWireAreIntersecting_ERR_7082");
  error->SetNLSParameters({"wire 1", "wire 2"});
  const VekRef<VekNoxDiagnosis> diagnosis = VekMakeRef<VekNoxDiagnosis>("TopOpInBlendShellContainsAJunctionEdge_7081");
  diagnosis->SetNLSParameters({"3"});
  diagnosis->SetLocation({&wire}, {nullptr});
  error->AddDiagnosis(diagnosis);
  const VekTraceCapture capture;
  DumpErrorDiagnoses(*error);
  const std::string text = capture.GetText();
  EXPECT_THAT(text, testing::HasSubstr("! Id:7082 MsgId:TopOpInBlendWireAreIntersecting_ERR_7082 "
                                       "MsgCatalog:VekTopologicalOperators\n"));
  EXPECT_THAT(text, testing::HasSubstr("! NLSMessage:TopOpInBlendWireAreIntersecting_ERR_7082 (wire 1, wire 2)\n"));
  EXPECT_THAT(text, testing::HasSubstr("! Name:VekTopOpInError\n"));
  EXPECT_THAT(text,
              testing::HasSubstr(" -->diagnosis aid number 1\n! MsgId:TopOpInBlendShellContainsAJunctionEdge_7081"));
  EXPECT_THAT(text, testing::HasSubstr("! NLSMessage:TopOpInBlendShellContainsAJunctionEdge_7081 (3)\n"));
  EXPECT_THAT(text, testing::HasSubstr(VekText("! location body number 1 : FirstWire tag=", wire.GetPersistentTag(),
                                               "\n!   length=10 ")));
  EXPECT_THAT(text, testing::HasSubstr("! context  body number 1 : none tag=0\n"));
}

/// Between stacked faces the blend turns back beyond their borders, as far as its tensions take it: a cubic whose
/// inner poles are d beyond its ends reaches 3 d / 4.
TEST_F(WireBlendTest, TurnsBackBetweenStackedFacesAsFarAsItsTensions) {
  VekBody& bottom = Face(Rectangle(kOrigin, 20, 10));
  VekBody& top = Moved(bottom, 8 * kZ);
  const auto at_front = [](const VekMathPoint& p) { return std::abs(p.y) < 1e-9; };
  const BlendPtr blend = Blend(BorderOf(bottom, at_front), BorderOf(top, at_front), &bottom, &top);
  // Both borders run along their faces' boundaries.
  EXPECT_EQ(blend->GetAutomaticMatterOrientation(1), 1);
  EXPECT_EQ(blend->GetAutomaticMatterOrientation(2), 1);
  for (const int side : {1, 2}) blend->SetContinuity(side, 1);
  EXPECT_LT(Distance({10, -2, 4}, Run(*blend)), kResolution);
  for (const int side : {1, 2}) blend->SetTensionLaw(side, factory.CreateLinearLaw(0, 1, 1, 3));
  EXPECT_LT(Distance({10, -4, 4}, Run(*blend)), kResolution);
}

/// At its ends the blend leaves along the support's side edges, unless its border mode is a plain plane.
TEST_F(WireBlendTest, FollowsTheSideEdgesOfItsSupportUnlessTold) {
  VekBody& slanted = Face(Polygon({{0, 0, 0}, {20, 0, 0}, {30, 10, 0}, {10, 10, 0}}));
  const BlendPtr blend = Blend(Line(kOrigin, {20, 0, 0}), Line({0, -12, 5}, {20, -12, 5}), &slanted, nullptr);
  blend->SetContinuity(1, 1);
  static_cast<VekTopBlendInt&>(*blend).SetLayDownTolerance(nullptr);
  const auto overhang = [&] {
    double worst = 0;
    for (const VekMathPoint& point : SamplePoints(Run(*blend))) worst = std::max(worst, -point.x);
    return worst;
  };
  EXPECT_NEAR(overhang(), 13 * std::sqrt(0.5) / 4, 0.01);
  blend->SetBorderMode(1, 0, 2);
  EXPECT_LT(overhang(), kResolution);
  // Run backwards, the wires start at x = 20: the plain start is there, and the end at x = 0 follows the edge.
  blend->SetBorderMode(1, 0, 1);
  blend->SetWireOrientation(1, -1);
  blend->SetWireOrientation(2, -1);
  blend->SetBorderMode(1, 1, 2);
  EXPECT_NEAR(overhang(), 13 * std::sqrt(0.5) / 4, 0.01);
  blend->SetBorderMode(1, 0, 1);
  blend->SetBorderMode(1, 2, 2);
  EXPECT_LT(overhang(), kResolution);
}

TEST_F(WireBlendTest, WarnsOfOptionsThatDoNotFit) {
  const BlendPtr blend = Blend(Line(kOrigin, {10, 0, 0}), Line({0, 5, 0}, {10, 5, 0}));
  blend->SetWarningMode(VekNoxWarning::kOn);
  blend->SetBorderMode(1, 0, 1);
  blend->SetCouplingMode(4);
  Run(*blend);
  ASSERT_EQ(blend->GetWarnings().size(), 1u);
  EXPECT_EQ(blend->GetWarnings().front()->GetKey(), "TopOpInBlendNonCompatibleOption_ERR_7083");

  // Without twist, wires whose boxes are apart are worth a warning.
  const BlendPtr apart = Blend(Line(kOrigin, {10, 0, 0}), Line({0, 5, 0}, {10, 5, 0}));
  apart->SetWarningMode(VekNoxWarning::kOn);
  apart->SetCouplingMode(6);
  EXPECT_NEAR(Area(Run(*apart)), 50, 0.05);
  ASSERT_EQ(apart->GetWarnings().size(), 1u);
  EXPECT_EQ(apart->GetWarnings().front()->GetKey(), "TopOpInBlendAvoidTwist_ERR_7089");
}

/// A live operator dumps the fields of the first version of its stream, by the stream's labels.
TEST_F(WireBlendTest, DumpsItsOptionsByTheirStreamLabels) {
  const BlendPtr blend = Blend(Line(kOrigin, {10, 0, 0}), Line({0, 5, 0}, {10, 5, 0}));
  blend->SetContinuity(2, 1);
  blend->SetBorderMode(2, 2, 2);
  const VekTraceCapture capture;
  blend->Dump(VekNoxOutput::GetOut());
  const std::string text = capture.GetText();
  EXPECT_THAT(text, testing::HasSubstr("**Blend**Summary**:: Cont=0 1 Coupling=0"));
  EXPECT_THAT(text, testing::HasSubstr("CouplingMode :: 0\n(Standard)\n"));
  EXPECT_THAT(text, testing::HasSubstr("BorderMode [3] :: 2\n"));
  EXPECT_THAT(text, testing::HasSubstr("TolSurface * UnScaleFactor :: -1\n"));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("Sweep_SmoothOption")));
}

/// Replayed at ten times the scale, the blend's lengths are ten times as long, and its angles stay.
TEST_F(WireBlendTest, ReplaysAtAnotherScale) {
  VekBody& ground = Ground();
  const BlendPtr blend = Blend(Line(kOrigin, {10, 0, 0}), Line({0, 5, 0}, {10, 5, 0}), &ground, &ground);
  VekTopBlendInt& extended = static_cast<VekTopBlendInt&>(*blend);
  const double deformation = 0.01, threshold = 0.2, tolerance = 0.002;
  extended.SetCleanOption(1, &deformation, nullptr, &threshold);
  extended.SetSmoothAngleThreshold(0.05);
  extended.SetLayDownTolerance(&tolerance);
  extended.SetDevelopOption(0.5, 0);
  const std::string recording = RecordRun(*blend);
  const std::unique_ptr<VekNoxOperator> loaded = VekLoadRecording(recording, 10.0);
  ASSERT_TRUE(loaded);
  auto& replayed = static_cast<VekTopBlendCx2&>(*loaded);
  const korvex::blend::WireBlendOptions& options = replayed.GetOptions();
  EXPECT_NEAR(options.max_deformation, 10 * deformation, 1e-12);
  EXPECT_NEAR(options.lay_down_tolerance, 10 * tolerance, 1e-12);
  EXPECT_NEAR(options.develop_clearance, 10 * 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(options.curvature_threshold, threshold);
  EXPECT_DOUBLE_EQ(options.smooth_angle_threshold, 0.05);
  EXPECT_NEAR(Area(replayed.RunForResult()), 100 * 50, 100 * 0.05);
}

/// A radius law goes into the stream and comes back at the loader's scale, and its replay is refused as its run was.
TEST_F(WireBlendTest, ReplaysARadiusLawAtAnotherScale) {
  VekBody& ground = Ground();
  const BlendPtr blend = Blend(Line(kOrigin, {10, 0, 0}), Line({0, 5, 0}, {10, 5, 0}), &ground, &ground);
  VekLaw& radius = *factory.CreateLinearLaw(0, 1, 2, 3);
  static_cast<VekTopBlendInt&>(*blend).SetRadiusLaw(&radius);
  const std::string recording = RecordRun(*blend);
  EXPECT_TRUE(ReplaysEqual(recording));
  for (const double scale : {1.0, 10.0}) {
    SCOPED_TRACE(VekText("scale ", scale));
    const std::unique_ptr<VekNoxOperator> loaded = VekLoadRecording(recording, scale);
    ASSERT_TRUE(loaded);
    auto& replayed = static_cast<VekTopBlendCx2&>(*loaded);
    const VekRef<VekLaw>& law = replayed.GetOptions().radius_law;
    ASSERT_TRUE(law);
    for (const double t : {0.0, 0.5, 1.0}) EXPECT_NEAR(law->Eval(t), scale * radius.Eval(t), 1e-12) << t;
    EXPECT_THAT([&] { replayed.Run(); }, ThrowsId(0x20007));
    EXPECT_FALSE(replayed.GetResult());
  }
}

/// Each set of options replays, in a new factory, to the shell that its run made.
TEST_F(WireBlendTest, ReplaysWhatEachSetOfOptionsMade) {
  VekBody& ground = Ground();
  VekBody& low = Line(kOrigin, {10, 0, 0});
  VekBody& high = Line({0, 5, 4}, {10, 5, 4});
  const auto tangent = [&](VekTopBlend& blend) {
    blend.SetContinuity(1, 1);
    static_cast<VekTopBlendInt&>(blend).SetLayDownTolerance(nullptr);
  };
  struct Case {
    const char* name;
    const VekBody* support;
    std::function<void(VekTopBlend&)> set;
  };
  const Case cases[] = {
      {"tangent", &ground, tangent},
      {"curvature with a tension law", &ground,
       [&](VekTopBlend& blend) {
         tangent(blend);
         blend.SetContinuity(1, 2);
         blend.SetTensionLaw(1, factory.CreateLinearLaw(0, 1, 1, 2));
       }},
      {"both wires reversed", &ground,
       [&](VekTopBlend& blend) {
         tangent(blend);
         blend.SetWireOrientation(1, -1);
         blend.SetWireOrientation(2, -1);
       }},
      {"plain ends", &ground,
       [&](VekTopBlend& blend) {
         tangent(blend);
         blend.SetBorderMode(1, 0, 2);
       }},
      {"matter by area", &ground,
       [&](VekTopBlend& blend) {
         blend.SetAutomaticOrientationMode(2);
         tangent(blend);
       }},
      {"develop, relimited", nullptr,
       [](VekTopBlend& blend) {
         blend.SetCouplingMode(5);
         blend.SetBorderMode(1, 1, 1);
         blend.SetBorderMode(-1, 2, 2);
       }},
      {"spine", nullptr, [](VekTopBlend& blend) { blend.SetCouplingMode(4); }},
      {"cleaned, not smoothed", nullptr,
       [](VekTopBlend& blend) {
         VekTopBlendInt& extended = static_cast<VekTopBlendInt&>(blend);
         const double deformation = 0.01;
         extended.SetSmoothOption(0);
         extended.SetCleanOption(1, &deformation, nullptr, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BlendPtr blend = Blend(low, high, c.support, nullptr);
    c.set(*blend);
    EXPECT_TRUE(RunsAndReplays(*blend));
  }
}

/// The environment's coupling switches, set to 1, override what `SetCouplingMode` is given: the develop coupling, the
/// develop coupling without twist, or closed wires re-cut to start together. Another value, or none, leaves the call
/// as it is.
TEST_F(WireBlendTest, CouplingSwitchesOverrideTheCouplingMode) {
  VekBody& low = Circle(kOrigin, kZ, 10);
  // The second starts a quarter turn later: only re-cut does it give the frustum, and coupled as it is, a twisted
  // sheet.
  VekBody& high = Moved(Circle({0, 0, 12}, kZ, 5), VekMathTransformation::Rotation(VekMathLine(kOrigin, kZ), kPi / 2));
  struct Case {
    const char* name;
    const char* value;
    int coupling;
    int align_closure;
  };
  const Case cases[] = {
      {"NOX_Blend_ForceDevelopCoupling", "1", 5, 0}, {"NOX_Blend_ForceDevelopToNoTwist", "1", 6, 0},
      {"NOX_Blend_ForceAligneClosure", "1", 0, 1},   {"NOX_Blend_ForceDevelopCoupling", "2", 0, 0},
      {"NOX_Blend_ForceAligneClosure", "0", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(VekText(c.name, "=", c.value));
    const BlendPtr blend = Blend(low, high);
    setenv(c.name, c.value, 1);
    blend->SetCouplingMode(0);
    unsetenv(c.name);
    const korvex::blend::WireBlendOptions& options = static_cast<VekTopBlendCx2&>(*blend).GetOptions();
    EXPECT_EQ(options.coupling_mode, c.coupling);
    EXPECT_EQ(options.align_closure, c.align_closure);
    if (c.coupling != 0) continue;
    const double frustum = 195 * kPi;
    const double area = Area(Run(*blend));
    if (c.align_closure == 1) {
      EXPECT_NEAR(area, frustum, 1e-3 * frustum);
    } else {
      EXPECT_GT(std::abs(area - frustum), 0.05 * frustum);
    }
  }
}

/// What the stream holds comes back through the loader, and a stream cut short loads nothing.
TEST_F(WireBlendTest, ItsStreamGivesBackItsOptions) {
  VekBody& ground = Ground();
  const BlendPtr blend = Blend(Line(kOrigin, {10, 0, 0}), Line({0, 5, 0}, {10, 5, 0}), &ground, &ground);
  VekTopBlendCx2& recorded = static_cast<VekTopBlendCx2&>(*blend);
  blend->SetContinuity(2, 2);
  blend->SetBorderMode(1, 2, 2);
  blend->SetTensionLaw(1, factory.CreateLinearLaw(0, 1, 1, 2));
  const double deformation = 0.01;
  recorded.SetCleanOption(1, &deformation, nullptr, nullptr);
  // Activating the tolerant blend switches the merge off; a replay must merge as the run does.
  recorded.ActivateTolerantBlend(true);
  blend->SetCreateMergedCurve(true);
  ExpectLoadsOnlyWhole(*blend, VekLoadTopBlend, 1, 1);

  VekNoxStream stream;
  blend->WriteInput(stream);
  VekNoxStream in(stream.GetBytes());
  const std::unique_ptr<VekNoxOperator> loaded(VekLoadTopBlend(in, 1, 1));
  ASSERT_TRUE(loaded);
  const korvex::blend::WireBlendOptions& options = static_cast<VekTopBlendCx2&>(*loaded).GetOptions();
  EXPECT_EQ(options.continuities, (std::array<int, 2>{0, 2}));
  EXPECT_EQ(options.border_modes, (std::array<int, 4>{1, 0, 1, 1}));
  EXPECT_EQ(options.create_merged_curve, 1);
  EXPECT_EQ(options.max_deformation_given, 1);
  EXPECT_DOUBLE_EQ(options.max_deformation, deformation);
  ASSERT_TRUE(options.tension_laws[0]);
  EXPECT_DOUBLE_EQ(options.tension_laws[0]->Eval(1), 2);

  // The version follows the common part, its header and the header's own version: a version of 0 loads nothing, and
  // one above the newest is read as the newest.
  VekNoxStream common;
  blend->VekTopOperator::WriteInput(common);
  const std::size_t at = common.GetBytes().size() + (1 + 8) + (1 + 2) + 1;
  for (const short version : {0, 9}) {
    SCOPED_TRACE(version);
    std::string bytes = stream.GetBytes();
    std::memcpy(bytes.data() + at, &version, sizeof version);
    VekNoxStream patched(bytes);
    const VekTraceCapture capture;
    const std::unique_ptr<VekNoxOperator> reloaded(VekLoadTopBlend(patched, 1, 1));
    EXPECT_THAT(capture.GetText(), testing::HasSubstr("Non Fully Supported Version of DEZodide for BlendOperator"));
    EXPECT_EQ(reloaded != nullptr, version == 9);
  }
}

/// The basic tangency mode and the section form reach the run through the topological blend. Their defaults are the
/// one value that its engines have: a default blend, stored and loaded, keeps them and runs; another value makes the
/// engine that reads it refuse the run, and the replay of such a blend refuses it as well.
TEST_F(WireBlendTest, HandsItsEngineSettingsToTheTopologicalBlend) {
  VekBody& ground = Ground();
  // NURBS, which the analytic mode takes.
  VekBody& low = Bezier({kOrigin, {5, 0, 0}, {10, 0, 0}});
  VekBody& high = Bezier({{0, 5, 0}, {5, 5, 0}, {10, 5, 0}});
  const auto loaded = [](VekTopBlend& blend) {
    VekNoxStream stream;
    blend.WriteInput(stream);
    VekNoxStream in(stream.GetBytes());
    return std::unique_ptr<VekNoxOperator>(VekLoadTopBlend(in, 1, 1));
  };
  const VekRef<VekSoftwareConfiguration> older = VekCreateSoftwareConfiguration();
  ForceNoxLevelInSoftwareConfiguration(older.Get(), VekNoxVersionLevel_Blend_TopoSweepInfraActivation - 10);
  const VekTopData old_data = VekTopData(older.Get()).WithJournal(&journal);
  struct Way {
    const char* name;
    const VekTopData* data;
    int mode;
    std::function<void(VekTopBlend&)> set;  ///< a value that this way's engine does not have
  };
  const Way ways[] = {
      {"analytic, the blend of single curves", &top_data, 1, [](VekTopBlend& b) { b.SetBasicTangContinuityMode(1); }},
      {"geometric at an older level, the blend of composite wires", &old_data, 0,
       [](VekTopBlend& b) { b.SetSectionForm(1); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const BlendPtr blend(VekCreateTopBlend(&factory, way.data, &low, &high, &ground, &ground));
    blend->SetModeGeoAnaAuto(way.mode);
    ASSERT_TRUE(RunsAndReplays(*blend));
    EXPECT_NEAR(Area(*blend->GetResult()), 50, 0.05);
    const std::unique_ptr<VekNoxOperator> defaults = loaded(*blend);
    ASSERT_TRUE(defaults);
    auto& replayed = static_cast<VekTopBlendCx2&>(*defaults);
    EXPECT_EQ(replayed.GetOptions().basic_tangent_continuity_mode, 0);
    EXPECT_EQ(replayed.GetOptions().section_form, 0);
    EXPECT_NEAR(Area(replayed.RunForResult()), 50, 0.05);

    way.set(*blend);
    EXPECT_THAT([&] { blend->Run(); }, ThrowsKey("TopOpIntBlendTopologicalBlendNotAvailable"));
    const std::unique_ptr<VekNoxOperator> other = loaded(*blend);
    ASSERT_TRUE(other);
    EXPECT_THAT([&] { other->Run(); }, ThrowsKey("TopOpIntBlendTopologicalBlendNotAvailable"));
  }
}

/// The blend sweep has no basic tangency mode, section form or tangent direction mode: a run that reaches it with one
/// of them off its default refuses, names it and makes nothing, and so does the replay of that run; at their defaults
/// it builds the strip. The automatic mode reaches the sweep once the analytic surfaces have refused.
TEST_F(WireBlendTest, TheBlendSweepRefusesTheSettingsThatItHasNot) {
  VekBody& ground = Ground();
  VekBody& low = Bezier({kOrigin, {5, 0, 0}, {10, 0, 0}});
  VekBody& high = Bezier({{0, 5, 0}, {5, 5, 0}, {10, 5, 0}});
  struct Row {
    const char* refused;  ///< the setting that the run names; null where it runs
    int mode;
    std::function<void(VekTopBlend&)> set;
  };
  const Row rows[] = {
      {"BasicTangContinuityMode", 2, [](VekTopBlend& b) { b.SetBasicTangContinuityMode(1); }},
      {"SectionForm", 0, [](VekTopBlend& b) { b.SetSectionForm(1); }},
      {"TangentDirectionMode", 0, [](VekTopBlend& b) { b.SetTangentDirectionMode(2); }},
      // The develop coupling's replay keeps the mode too, though not the border modes.
      {"TangentDirectionMode", 0,
       [](VekTopBlend& b) {
         b.SetCouplingMode(5);
         b.SetTangentDirectionMode(2);
       }},
      {nullptr, 0,
       [](VekTopBlend& b) {
         b.SetBasicTangContinuityMode(0);
         b.SetSectionForm(0);
         b.SetTangentDirectionMode(1);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.refused ? row.refused : "the defaults");
    const BlendPtr blend = Blend(low, high, &ground, &ground);
    blend->SetModeGeoAnaAuto(row.mode);
    row.set(*blend);
    VekTopBlendInt& extended = static_cast<VekTopBlendInt&>(*blend);
    if (!row.refused) {
      ASSERT_TRUE(RunsAndReplays(*blend));
      EXPECT_NEAR(Area(*blend->GetResult()), 50, 0.05);
      EXPECT_NE(extended.GetSweep(), nullptr);
      continue;
    }
    const BlendTraceCapture capture;
    EXPECT_TRUE(LeavesNothingBehind([&] { EXPECT_THAT([&] { blend->Run(); }, RefusesRequest(row.refused)); }));
    EXPECT_FALSE(blend->GetResult());
    EXPECT_EQ(extended.GetSweep(), nullptr);
    EXPECT_TRUE(capture.Framed("VekTopBlendCx2::RunSweep"));
    const std::unique_ptr<VekNoxOperator> replayed = VekLoadRecording(RecordRun(*blend));
    ASSERT_TRUE(replayed);
    EXPECT_THAT([&] { replayed->Run(); }, RefusesRequest(row.refused));
  }
}

/// A radius law is the length of an extension, which a blend of two wires does not have: on every way of running, the
/// engine that the run takes refuses it and the run makes nothing, where the same blend without it gives the strip.
TEST_F(WireBlendTest, EveryEngineRefusesARadiusLaw) {
  VekBody& ground = Ground();
  // NURBS, which the analytic mode takes.
  VekBody& low = Bezier({kOrigin, {5, 0, 0}, {10, 0, 0}});
  VekBody& high = Bezier({{0, 5, 0}, {5, 5, 0}, {10, 5, 0}});
  VekLaw* radius = factory.CreateConstantLaw(0, 1, 2);
  const VekRef<VekSoftwareConfiguration> older = VekCreateSoftwareConfiguration();
  ForceNoxLevelInSoftwareConfiguration(older.Get(), VekNoxVersionLevel_Blend_TopoSweepInfraActivation - 10);
  const VekTopData old_data(older.Get());
  struct Way {
    const char* name;
    const VekTopData* data;
    int mode;
    bool topological;  ///< the run goes through the topological blend
    bool sweep;        ///< the run goes to the blend sweep, first or after the topological blend refused
  };
  const Way ways[] = {
      {"geometric, the blend sweep", &top_data, 0, false, true},
      {"analytic, the blend of single curves", &top_data, 1, true, false},
      {"automatic, the blend of single curves and then the blend sweep", &top_data, 2, true, true},
      {"geometric at an older level, the blend of composite wires", &old_data, 0, true, false},
      {"automatic at an older level, both blends of the topological blend", &old_data, 2, true, false},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const BlendPtr plain(VekCreateTopBlend(&factory, way.data, &low, &high, &ground, &ground));
    plain->SetModeGeoAnaAuto(way.mode);
    EXPECT_NEAR(Area(Run(*plain)), 50, 0.05);

    const BlendPtr blend(VekCreateTopBlend(&factory, way.data, &low, &high, &ground, &ground));
    blend->SetModeGeoAnaAuto(way.mode);
    VekTopBlendInt& extended = static_cast<VekTopBlendInt&>(*blend);
    extended.SetRadiusLaw(radius);
    const BlendTraceCapture capture;
    EXPECT_TRUE(LeavesNothingBehind([&] { EXPECT_THAT([&] { blend->Run(); }, RefusesRequest("Radius")); }));
    EXPECT_FALSE(blend->GetResult());
    EXPECT_EQ(extended.GetSweep(), nullptr);
    EXPECT_EQ(capture.Has("VekTopologicalBlendCx2::RunOperator THROW", kVekFrFTraceThrow), way.topological);
    EXPECT_EQ(capture.Framed("VekTopBlendCx2::RunSweep"), way.sweep);
  }
}

/// A border mode is 1 or 2: a stream that holds another value is damaged and loads nothing, also in develop coupling,
/// where the loader does not replay the border modes.
TEST_F(WireBlendTest, AStreamWithABorderModeOtherThanOneOrTwoLoadsNothing) {
  VekBody& low = Line(kOrigin, {10, 0, 0});
  VekBody& high = Line({0, 5, 0}, {10, 5, 0});
  const auto write = [&](int mode) {
    const BlendPtr blend = Blend(low, high);
    blend->SetBorderMode(1, 1, mode);
    blend->SetCouplingMode(5);
    VekNoxStream stream;
    blend->WriteInput(stream);
    return stream.GetBytes();
  };
  const std::string ones = write(1);
  const std::string twos = write(2);
  ASSERT_EQ(ones.size(), twos.size());
  // The field is where the two streams differ.
  const auto at = static_cast<std::size_t>(std::ranges::mismatch(ones, twos).in1 - ones.begin());
  ASSERT_LT(at, ones.size());
  for (const std::int32_t mode : {0, 3, -2147483647}) {
    SCOPED_TRACE(mode);
    std::string bytes = ones;
    std::memcpy(bytes.data() + at, &mode, sizeof mode);
    VekNoxStream patched(bytes);
    VekNoxOperator* loaded = nullptr;
    const VekRef<VekError> error = VekCatch([&] { loaded = VekLoadTopBlend(patched, 1, 1); });
    EXPECT_EQ(loaded, nullptr);
    delete loaded;
  }
  VekNoxStream whole(ones);
  EXPECT_NE(std::unique_ptr<VekNoxOperator>(VekLoadTopBlend(whole, 1, 1)), nullptr);
}

}  // namespace
