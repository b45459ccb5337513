#include <korvex/fill/top_match.h>
#include <vek/base/output.h>
#include <vek/base/text.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "kit/scratch_folder.h"

namespace {

using MatchPtr = std::unique_ptr<VekTopologicalMatch>;

/// The flat bicubic patch on [0, 10]^2 of z = 0, with parameters x and y, and its face.
class MatchTest : public KernelTest {
 protected:
  void SetUp() override {
    VekNurbsSurfaceData data{VekKnotVector::Bezier(3, {0, 10}), VekKnotVector::Bezier(3, {0, 10}), {}};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) data.points.emplace_back(10.0 * i / 3, 10.0 * j / 3, 0);
    }
    patch = factory.CreateNurbsSurface(data);
    support = &Skin(*patch);
  }

  VekBody& OnSupport(const VekBody& wire, const VekBody& on) {
    return Run(VekCreateTopLayDown(factory, VekTopData(), wire, on));
  }

  MatchPtr Match(std::vector<VekBody*> sides, std::vector<VekBody*> targets, std::vector<VekBody*> supports = {},
                 int skill = 1) {
    return MatchPtr(VekCreateTopologicalMatch(&factory, &top_data, sides.data(), targets.data(),
                                              static_cast<int>(sides.size()), support,
                                              supports.empty() ? nullptr : supports.data(), skill));
  }

  static const VekSurface& SurfaceOf(const VekBody& body) { return *body.GetFaces().front()->GetSurface(); }

  VekNurbsSurface* patch = nullptr;
  VekBody* support = nullptr;
};

TEST_F(MatchTest, PointContactMovesTheBorderOntoTheTargetAndFadesAcross) {
  const VekNurbsSurfaceData before = patch->GetData();
  VekBody& side = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
  VekBody& target = Line({10, -1, 1}, {0, -1, 1});  // against the border's sense
  const MatchPtr match = Match({&side}, {&target});
  ASSERT_EQ(match->Run(), 0);
  VekBody* result = match->GetResultBody(0);
  ASSERT_TRUE(result);
  EXPECT_EQ(match->GetResultBody(0), nullptr);
  const VekSurface& own = SurfaceOf(*result);
  const VekSurLimits box = own.GetLimits();
  for (int i = 0; i <= 20; ++i) {
    const double u = box.u.low + (box.u.high - box.u.low) * i / 20;
    const VekMathPoint low = own.EvalPoint({u, box.v.low}), high = own.EvalPoint({u, box.v.high});
    EXPECT_NEAR(low.y, -1, 1e-3);
    EXPECT_NEAR(low.z, 1, 1e-3);
    EXPECT_NEAR(high.DistanceTo({10.0 * i / 20, 10, 0}), 0, 1e-9);  // the opposite border stays
  }
  // The displacement fades linearly across: half of it in the middle.
  const VekMathPoint middle = own.EvalPoint({0.5 * (box.u.low + box.u.high), 0.5 * (box.v.low + box.v.high)});
  EXPECT_NEAR(middle.DistanceTo({5, 4.5, 0.5}), 0, 1e-6);
  const VekNurbsSurfaceData after = patch->GetData();
  ASSERT_EQ(after.points.size(), before.points.size());
  for (std::size_t k = 0; k < after.points.size(); ++k) EXPECT_EQ(after.points[k].DistanceTo(before.points[k]), 0);
  const OcctVerdict verdict = CheckWithOcct(*result);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
  factory.Remove(result);
}

TEST_F(MatchTest, WavyTargetIsMetBetweenTheSamplesAndItsDeviationIsTheSampledOne) {
  // Targets that wave up and down: the border is refined into many spans, each of which must keep to the target
  // within the resolution along its whole length, not only where a fixed number of samples falls. Five waves are met;
  // ten are beyond what the refinement reaches, and must be refused rather than reported as met.
  for (const int waves : {5, 10}) {
    SCOPED_TRACE(waves);
    std::vector<VekMathPoint> points;
    for (int i = 0; i <= 2 * waves; ++i)
      points.emplace_back(5.0 * i / waves, -1, i == 0 || i == 2 * waves ? 0.0 : (i % 2 ? 1.0 : -1.0));
    VekBody& target = Spline(points);
    VekBody& side = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
    const MatchPtr match = Match({&side}, {&target});
    if (waves == 10) {
      EXPECT_THAT([&] { match->Run(); }, ThrowsKey("TopOpIntMatchOutOfTolerance"));
      continue;
    }
    ASSERT_EQ(match->Run(), 0);
    const VekSurface& own = SurfaceOf(*match->GetResultBody(0));
    const VekSurLimits box = own.GetLimits();
    double gap = 0;
    for (int i = 0; i <= 1000; ++i) {
      const VekMathPoint point = own.EvalPoint({box.u.low + (box.u.high - box.u.low) * i / 1000, box.v.low});
      gap = std::max(gap, Distance(point, target));
    }
    EXPECT_LT(gap, 1e-3);
    double deviations[5] = {-1, -1, -1, -1, -1};
    match->GetMaxDeviations(0, deviations);
    EXPECT_NEAR(deviations[0], gap, 0.1 * gap);
  }
}

TEST_F(MatchTest, DiffusionBoundsHowFarTheDeformationSpreads) {
  // The border's rows move by (0, -1, 1). Across, the cubic's four rows: the border's, two free ones and the held one.
  // With a diffusion of n rows the free row r moves by max(0, (n + 1 - r) / (n + 1)); 0 and any n of 2 or more fade
  // over both free rows. At v = t the patch is then moved by the Bernstein sum of those row weights.
  struct Case {
    int diffusion;
    std::array<double, 4> rows;
  };
  for (const Case& c : {Case{0, {1, 2 / 3.0, 1 / 3.0, 0}}, Case{1, {1, 0.5, 0, 0}}, Case{2, {1, 2 / 3.0, 1 / 3.0, 0}},
                        Case{5, {1, 2 / 3.0, 1 / 3.0, 0}}}) {
    VekBody& side = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
    VekBody& target = Line({0, -1, 1}, {10, -1, 1});
    const MatchPtr match = Match({&side}, {&target});
    match->SetDiffusion(0, c.diffusion);
    EXPECT_EQ(match->GetDiffusion(0), c.diffusion);
    ASSERT_EQ(match->Run(), 0);
    VekBody* result = match->GetResultBody(0);
    ASSERT_TRUE(result);
    const VekSurface& own = SurfaceOf(*result);
    const VekSurLimits box = own.GetLimits();
    for (int i = 0; i <= 10; ++i) {
      const double t = i / 10.0;
      const double b[4] = {(1 - t) * (1 - t) * (1 - t), 3 * t * (1 - t) * (1 - t), 3 * t * t * (1 - t), t * t * t};
      double moved = 0;
      for (int r = 0; r < 4; ++r) moved += b[r] * c.rows[r];
      for (double x : {0.0, 3.0, 10.0}) {
        const VekMathPoint point =
            own.EvalPoint({box.u.low + (box.u.high - box.u.low) * x / 10, box.v.low + (box.v.high - box.v.low) * t});
        // Flat rows of even spacing: the plain patch maps (x, 10 t) to itself.
        EXPECT_NEAR(point.DistanceTo({x, 10 * t - moved, moved}), 0, 1e-6) << c.diffusion << " at " << t;
      }
    }
    factory.Remove(result);
  }
  VekBody& side = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
  VekBody& target = Line({0, -1, 1}, {10, -1, 1});
  const MatchPtr match = Match({&side}, {&target});
  EXPECT_THAT([&] { match->SetDiffusion(0, -1); }, ThrowsId(0x20001));
}

TEST_F(MatchTest, TwoOppositeSidesMeetTheirTargetsAndBlendBetween) {
  VekBody& low = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
  VekBody& high = OnSupport(Line({10, 10, 0}, {0, 10, 0}), *support);
  VekBody& low_target = Line({0, -1, 1}, {10, -1, 1});
  VekBody& high_target = Line({0, 11, -1}, {10, 11, -1});
  const MatchPtr match = Match({&low, &high}, {&low_target, &high_target});
  ASSERT_EQ(match->Run(), 0);
  const VekSurface& own = SurfaceOf(*match->GetResultBody(0));
  const VekSurLimits box = own.GetLimits();
  for (int i = 0; i <= 10; ++i) {
    const double u = box.u.low + (box.u.high - box.u.low) * i / 10;
    EXPECT_NEAR(own.EvalPoint({u, box.v.low}).DistanceTo({i * 1.0, -1, 1}), 0, 1e-3);
    EXPECT_NEAR(own.EvalPoint({u, box.v.high}).DistanceTo({i * 1.0, 11, -1}), 0, 1e-3);
  }
  // Each border's displacement fades to nothing at the other: the two cancel in the middle.
  const VekMathPoint middle = own.EvalPoint({0.5 * (box.u.low + box.u.high), 0.5 * (box.v.low + box.v.high)});
  EXPECT_NEAR(middle.DistanceTo({5, 5, 0}), 0, 1e-6);
}

TEST_F(MatchTest, TwoSidesOnOneBorderFollowTheLaterAndEachIsMeasuredAgainstItsOwnTarget) {
  // Both sides lie along y = 0; the later target, 2 away, is met, so the earlier one's lies 1 from the border.
  VekBody& first = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
  VekBody& second = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
  const MatchPtr match = Match({&first, &second}, {&Line({0, -1, 0}, {10, -1, 0}), &Line({0, -2, 0}, {10, -2, 0})});
  ASSERT_EQ(match->Run(), 0);
  const VekSurface& own = SurfaceOf(*match->GetResultBody(0));
  const VekSurLimits box = own.GetLimits();
  for (int i = 0; i <= 10; ++i)
    EXPECT_NEAR(own.EvalPoint({box.u.low + (box.u.high - box.u.low) * i / 10, box.v.low}).y, -2, 1e-9);
  double deviations[5] = {};
  match->GetMaxDeviations(0, deviations);
  EXPECT_NEAR(deviations[0], 1, 1e-9);
}

TEST_F(MatchTest, TangencyToTheBorderOfACurvedFace) {
  // The curved face over [0, 10] x [-6, 0], whose border at y = 0 is the target.
  VekSurfaceGrid grid{
      .points = {}, .v_count = 4, .u_parameters = {0, 10 / 3.0, 20 / 3.0, 10}, .v_parameters = {-6, -4, -2, 0}};
  for (double x : grid.u_parameters) {
    for (double y : grid.v_parameters)
      grid.points.emplace_back(x, y, 0.02 * (x - 5) * (x - 5) + 0.1 * y + 0.01 * x * y);
  }
  VekNurbsSurface& curved = *VekInterpolateSurface(factory, grid);
  VekBody& neighbour = Skin(curved);
  const VekSurLimits limits = curved.GetLimits();
  VekNurbsCurve& border = *factory.CreateNurbsCurve(curved.GetIsoData(VekSurDirection::kV, limits.v.high));
  // The target as one curve, and as a wire of three curves, whose comb comes from the neighbour's extension.
  for (int pieces : {1, 3}) {
    SCOPED_TRACE(pieces);
    VekBody& target = OnSupport(Wire(border, pieces), neighbour);
    VekBody& side = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
    const MatchPtr match = Match({&side}, {&target}, {&neighbour});
    match->SetTransitionContinuity(0, 1);
    EXPECT_EQ(match->GetTransitionContinuity(0), 1);
    ASSERT_EQ(match->Run(), 0);
    const VekBody& result = *match->GetResultBody(0);
    const VekSurface& own = SurfaceOf(result);
    const VekSurLimits box = own.GetLimits();
    const VekDistanceMinPtSur foot_on(curved);
    double gap = 0, angle = 0;
    for (int i = 0; i <= 50; ++i) {
      const VekSurParam at{box.u.low + (box.u.high - box.u.low) * i / 50, box.v.low};
      const VekSurfaceFoot foot = foot_on.Nearest(own.EvalPoint(at));
      gap = std::max(gap, foot.distance);
      const VekMathVector a = own.EvalNormal(at), b = curved.EvalNormal(foot.param);
      angle = std::max(angle, VekRadiansToDegrees(std::asin(std::min(1.0, a.Cross(b).Norm()))));
    }
    EXPECT_LT(gap, 1e-3);
    EXPECT_LT(angle, 0.5);
    double deviations[5] = {-1, -1, -1, -1, -1};
    match->GetMaxDeviations(1, deviations);
    EXPECT_NEAR(deviations[0], gap, 2e-4);
    EXPECT_NEAR(deviations[1], angle, 0.05);
    EXPECT_EQ(deviations[3], 0);  // curvature is not asked for at order 1
    // The opposite border stays where it was.
    EXPECT_NEAR(own.EvalPoint({box.u.low, box.v.high}).DistanceTo({0, 10, 0}), 0, 1e-9);
    const OcctVerdict verdict = CheckWithOcct(result);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
  }
}

/// The normal curvature of a surface at a parameter in the tangent direction square to `along`.
double CurvatureAcross(const VekSurface& surface, const VekSurParam& at, const VekMathVector& along) {
  const VekSurEvalResult jet = surface.Eval(at, 2);
  const VekMathVector normal = jet.du.Cross(jet.dv).Normalized();
  const VekMathVector d = normal.Cross(along).Normalized();
  const double e = jet.du.Dot(jet.du), f = jet.du.Dot(jet.dv), g = jet.dv.Dot(jet.dv);
  const double p = d.Dot(jet.du), q = d.Dot(jet.dv), det = e * g - f * f;
  const double a = (p * g - q * f) / det, b = (q * e - p * f) / det;
  return (a * a * jet.duu + 2 * a * b * jet.duv + b * b * jet.dvv).Dot(normal);
}

TEST_F(MatchTest, CurvatureContinuityToACurvedFace) {
  VekSurfaceGrid grid{
      .points = {}, .v_count = 4, .u_parameters = {0, 10 / 3.0, 20 / 3.0, 10}, .v_parameters = {-6, -4, -2, 0}};
  for (double x : grid.u_parameters) {
    for (double y : grid.v_parameters) {
      grid.points.emplace_back(x, y, 0.02 * (x - 5) * (x - 5) + 0.1 * y + 0.01 * x * y + 0.03 * y * y);
    }
  }
  VekNurbsSurface& curved = *VekInterpolateSurface(factory, grid);
  VekBody& neighbour = Skin(curved);
  VekNurbsCurve& border = *factory.CreateNurbsCurve(curved.GetIsoData(VekSurDirection::kV, curved.GetLimits().v.high));
  VekBody& target = OnSupport(Wire(border), neighbour);
  VekBody& side = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
  const MatchPtr match = Match({&side}, {&target}, {&neighbour});
  match->SetTransitionContinuity(0, 2);
  ASSERT_EQ(match->Run(), 0);
  const VekBody& result = *match->GetResultBody(0);
  const VekSurface& own = SurfaceOf(result);
  const VekSurLimits box = own.GetLimits();
  const VekDistanceMinPtSur foot_on(curved);
  double gap = 0, angle = 0, bend = 0, reference = 0;
  for (int i = 1; i < 40; ++i) {
    const VekSurParam at{box.u.low + (box.u.high - box.u.low) * i / 40, box.v.low};
    const VekSurfaceFoot foot = foot_on.Nearest(own.EvalPoint(at));
    gap = std::max(gap, foot.distance);
    angle = std::max(angle, own.EvalNormal(at).AngleTo(curved.EvalNormal(foot.param)));
    const VekMathVector along = own.Eval(at, 1).du;
    const double mine = CurvatureAcross(own, at, along), theirs = CurvatureAcross(curved, foot.param, along);
    // The normals may face apart: compare along the same normal.
    const double sign = own.EvalNormal(at).Dot(curved.EvalNormal(foot.param)) < 0 ? -1 : 1;
    bend = std::max(bend, std::abs(mine - sign * theirs));
    reference = std::max(reference, std::abs(theirs));
  }
  EXPECT_LT(gap, 1e-3);
  EXPECT_LT(std::min(angle, 180 - angle), 0.5);
  EXPECT_GT(reference, 0.03);  // the neighbour does bend across its border
  EXPECT_LT(bend, 1e-3);
  double deviations[5] = {};
  match->GetMaxDeviations(2, deviations);
  EXPECT_NEAR(deviations[3], bend, 2e-4);
  EXPECT_GE(deviations[4], 1.0);
  int along = 0, across = 0;
  match->GetDegrees(0, 0, along, across);
  EXPECT_EQ(across, 4);  // five rows across: three fitted, one free, one held
}

TEST_F(MatchTest, RationalSupportMeetsARationalNeighbourAtEachContinuity) {
  // A quarter of the cylinder of radius 5 about z, exact as a rational quadratic in u, cubic in z over [0, 10] in v;
  // its side at z = 0 is matched to the top border of a quarter of a surface of revolution below it: the meridian
  // R(z) = 6 + 0.05 (z + 1)^2 for z in [-4, -1], whose top is the circle of radius 6 at z = -1. There its normal is
  // the horizontal radial direction and its normal curvature along the meridian 0.1, bending away from the axis.
  const double w = std::sqrt(0.5);
  const std::array<VekMathPoint, 3> corner{VekMathPoint(1, 0, 0), VekMathPoint(1, 1, 0), VekMathPoint(0, 1, 0)};
  const std::array<double, 3> weight{1, w, 1};
  const auto revolved = [&](const std::vector<std::pair<double, double>>& profile, const VekCrvLimits& v) {
    VekNurbsSurfaceData data{VekKnotVector::Bezier(2, {0, 2.5 * VekPI}),
                             VekKnotVector::Bezier(static_cast<int>(profile.size()) - 1, v),
                             {},
                             {}};
    for (int i = 0; i < 3; ++i) {
      for (const auto& [radius, z] : profile) {
        data.points.emplace_back(radius * corner[i].x, radius * corner[i].y, z);
        data.weights.push_back(weight[i]);
      }
    }
    return factory.CreateNurbsSurface(data);
  };
  VekNurbsSurface& neighbour_surface = *revolved({{6.45, -4}, {6, -2.5}, {6, -1}}, {0, 3});
  VekBody& neighbour = Skin(neighbour_surface);
  VekNurbsCurve& top = *factory.CreateNurbsCurve(
      neighbour_surface.GetIsoData(VekSurDirection::kV, neighbour_surface.GetLimits().v.high));
  for (const int continuity : {0, 1, 2}) {
    SCOPED_TRACE(continuity);
    patch = revolved({{5, 0}, {5, 10 / 3.0}, {5, 20 / 3.0}, {5, 10}}, {0, 10});
    support = &Skin(*patch);
    const VekNurbsSurfaceData before = patch->GetData();
    VekBody& side = OnSupport(Arc(kOrigin, 5, VekPI / 2), *support);
    VekBody& target = OnSupport(Wire(top), neighbour);
    journal.Clear();
    const MatchPtr match = Match({&side}, {&target}, {&neighbour});
    match->SetTransitionContinuity(0, continuity);
    ASSERT_EQ(match->Run(), 0);
    VekBody* result = match->GetResultBody(0);
    ASSERT_TRUE(result);
    const VekSurface& own = SurfaceOf(*result);
    EXPECT_FALSE(own.As<VekNurbsSurface>()->GetData().weights.empty());
    const VekSurLimits box = own.GetLimits();
    double gap = 0, angle = 0, bend = 0, far = 0;
    for (int i = 0; i <= 40; ++i) {
      const VekSurParam at{box.u.At(i / 40.0), box.v.low};
      const VekSurEvalResult jet = own.Eval(at, 1);
      const VekMathPoint p = jet.point;
      const VekMathVector radial = VekMathVector(p.x, p.y, 0).Normalized();
      gap = std::max(gap, std::hypot(std::hypot(p.x, p.y) - 6, p.z + 1));
      const VekMathVector normal = own.EvalNormal(at);
      angle = std::max(angle, VekRadiansToDegrees(std::asin(std::min(1.0, normal.Cross(radial).Norm()))));
      if (i > 0 && i < 40) {
        const double expected = 0.1 * (normal.Dot(radial) > 0 ? 1 : -1);
        bend = std::max(bend, std::abs(CurvatureAcross(own, at, jet.du) - expected));
      }
      // The opposite border stays on the circle of radius 5 at z = 10, which only a rational patch keeps exactly.
      const VekMathPoint q = own.EvalPoint({box.u.At(i / 40.0), box.v.high});
      far = std::max(far, std::hypot(std::hypot(q.x, q.y) - 5, q.z - 10));
    }
    EXPECT_LT(gap, 1e-3);
    EXPECT_LT(far, 1e-9);
    if (continuity >= 1) {
      EXPECT_LT(angle, 0.5);
    } else {
      EXPECT_GT(angle, 5.0);  // the cylinder's normal stays radial only at G1: here it tilts towards the target
    }
    if (continuity == 2) {
      EXPECT_LT(bend, 1e-3);
    } else if (continuity == 1) {
      EXPECT_GT(bend, 1e-2);
    }
    // The deviation table measures the rational result as the sampling does.
    double deviations[5] = {-1, -1, -1, -1, -1};
    match->GetMaxDeviations(continuity, deviations);
    EXPECT_NEAR(deviations[0], gap, 2e-4);
    if (continuity >= 1) {
      EXPECT_NEAR(deviations[1], angle, 0.05);
    }
    if (continuity == 2) {
      EXPECT_NEAR(deviations[3], bend, 2e-4);
    }
    const VekNurbsSurfaceData after = patch->GetData();
    for (std::size_t k = 0; k < after.points.size(); ++k) EXPECT_EQ(after.points[k].DistanceTo(before.points[k]), 0);
    const OcctVerdict verdict = CheckWithOcct(*result);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    factory.Remove(result);
  }
}

TEST_F(MatchTest, PeriodicSupportThatIsNotC2AtAKnotIsCutIntoC2Patches) {
  // A tube along x over [0, 10], periodic around in v: a cubic of nine poles on a circle of radius 5 in the y-z
  // plane, with a double knot at v = 4 (C1 there). Its seam, the line at v = 0, is matched to the same line moved out
  // by 1: the seam opens, its other side stays, and the result is cut at the double knot into C2 patches.
  VekNurbsSurfaceData data{
      VekKnotVector::Bezier(3, {0, 10}), {3, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 1, 1, 2, 1, 1, 1, 1}, true}, {}};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 9; ++j) {
      const double a = 2 * VekPI * j / 9;
      data.points.emplace_back(10.0 * i / 3, 5 * std::cos(a), 5 * std::sin(a));
    }
  }
  patch = factory.CreateNurbsSurface(data);
  const VekMathPoint seam_start = patch->EvalPoint({0, 0}), seam_end = patch->EvalPoint({10, 0});
  const VekMathVector out = VekMathVector(0, seam_start.y, seam_start.z).Normalized();
  support = &Skin(*patch);
  VekBody& side = OnSupport(Line(seam_start, seam_end), *support);
  VekBody& target = Line(seam_start + out, seam_end + out);
  const VekTopData plain = top_data.WithJournal(nullptr);
  VekBody* sides[] = {&side};
  VekBody* targets[] = {&target};
  const MatchPtr match(VekCreateTopologicalMatch(&factory, &plain, sides, targets, 1, support, nullptr, 1));
  ASSERT_EQ(match->Run(), 0);
  VekBody* result = match->GetResultBody(0);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->GetFaces().size(), 2u);
  for (const VekFace* face : result->GetFaces()) {
    const auto* surface = face->GetSurface()->As<VekNurbsSurface>();
    ASSERT_TRUE(surface);
    const VekNurbsSurfaceData piece = surface->GetData();
    for (const VekKnotVector* basis : {&piece.u_knots, &piece.v_knots}) {
      EXPECT_FALSE(basis->periodic);
      for (std::size_t k = 1; k + 1 < basis->knots.size(); ++k) EXPECT_LE(basis->multiplicities[k], basis->degree - 2);
    }
  }
  // The target is covered and the seam's other side is still there.
  for (int i = 0; i <= 10; ++i) {
    const double f = i / 10.0;
    EXPECT_LT(Distance(seam_start + f * (seam_end - seam_start) + out, *result), 1e-3);
    EXPECT_LT(Distance(seam_start + f * (seam_end - seam_start), *result), 1e-6);
  }
  const OcctVerdict verdict = CheckWithOcct(*result);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
  factory.Remove(result);
}

TEST_F(MatchTest, FactoryAndSideErrors) {
  VekBody& side = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
  VekBody& target = Line({0, -1, 1}, {10, -1, 1});
  std::vector<VekBody*> five(5, &side), targets(5, &target);
  EXPECT_THAT([&] { Match(five, targets); }, ThrowsId(0x20003));
  std::vector<VekBody*> both{&side};
  EXPECT_THAT([&] { VekCreateTopologicalMatch(&factory, &top_data, both.data(), both.data(), 1, support, nullptr, 1); },
              ThrowsId(0x20003));
  EXPECT_THAT(
      [&] { VekCreateTopologicalMatch(nullptr, &top_data, both.data(), targets.data(), 1, support, nullptr, 1); },
      ThrowsId(0x20002));
  VekBody& diagonal = OnSupport(Line({0, 0, 0}, {10, 10, 0}), *support);
  EXPECT_THAT([&] { Match({&diagonal}, {&target}); }, ThrowsKey("TopOpIntBadGeometry"));
  const MatchPtr match = Match({&side}, {&target});
  EXPECT_THAT([&] { match->SetTransitionContinuity(1, 1); }, ThrowsId(0x20003));
  // A straight target without a support has no plane to give a tangent side its direction across.
  match->SetTransitionContinuity(0, 1);
  EXPECT_THAT([&] { match->Run(); }, ThrowsKey("TopOpInCombWithoutDirections"));
}

TEST_F(MatchTest, TangencyToATargetWithoutASupportFollowsTheTargetsPlane) {
  // The target is a parabola in the plane through (0, -1, 1) spanned by x and d = (0, cos a, sin a), with no support.
  // Its comb leaves it in that plane, square to it: the tangent match tilts the patch's border into the plane. The
  // estimated comb bends nothing across, so at curvature continuity the patch keeps straight across its border.
  struct Case {
    double degrees;
    int continuity;
  };
  for (const auto [degrees, continuity] : {Case{30, 1}, Case{-20, 2}}) {
    SCOPED_TRACE(degrees);
    const double a = degrees * VekPI / 180;
    const VekMathVector d(0, std::cos(a), std::sin(a));
    const VekMathVector plane_normal = VekMathVector(1, 0, 0).Cross(d);
    std::vector<VekMathPoint> points;
    for (int i = 0; i <= 10; ++i) {
      const double x = i;
      points.push_back(VekMathPoint(x, -1, 1) + (0.03 * (x - 5) * (x - 5) - 0.75) * d);
    }
    VekBody& target = Spline(points);
    VekBody& side = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
    journal.Clear();
    const MatchPtr match = Match({&side}, {&target});
    match->SetTransitionContinuity(0, continuity);
    ASSERT_EQ(match->Run(), 0);
    VekBody* result = match->GetResultBody(0);
    ASSERT_TRUE(result);
    const VekSurface& own = SurfaceOf(*result);
    const VekSurLimits box = own.GetLimits();
    double gap = 0, tilt = 0, bend = 0;
    for (int i = 0; i <= 50; ++i) {
      const VekSurParam at{box.u.At(i / 50.0), box.v.low};
      const VekSurEvalResult jet = own.Eval(at, 1);
      if (i > 0 && i < 50) bend = std::max(bend, std::abs(CurvatureAcross(own, at, jet.du)));
      gap = std::max(gap, Distance(jet.point, target));
      // The cross tangent lies along plane_normal x the border's tangent, up to its sense.
      const VekMathVector expected = plane_normal.Cross(jet.du).Normalized();
      const VekMathVector cross = jet.dv.Rejection(jet.du.Normalized()).Normalized();
      tilt = std::max(tilt, VekRadiansToDegrees(std::asin(std::min(1.0, cross.Cross(expected).Norm()))));
    }
    EXPECT_LT(gap, factory.GetResolution());
    EXPECT_LT(tilt, 0.1);
    if (continuity == 2) {
      EXPECT_LT(bend, 1e-3);
    }
    // The opposite border stays where it was.
    EXPECT_NEAR(own.EvalPoint({box.u.low, box.v.high}).DistanceTo({0, 10, 0}), 0, 1e-9);
    const OcctVerdict verdict = CheckWithOcct(*result);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing);
    // Each border edge of the support is modified into the result's edge of the same place, then the faces absorbed.
    const std::vector<VekEdge*> before = support->GetEdges(), after = result->GetEdges();
    const std::vector<VekNoxJournalItem*> items = journal.GetItems();
    ASSERT_EQ(items.size(), before.size() + 1);
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(items[i]->GetType(), VekJournalItemType::kModification);
      EXPECT_EQ(items[i]->GetFirstObjects(), std::vector<VekGeometry*>{before[i]});
      EXPECT_EQ(items[i]->GetLastObjects(), std::vector<VekGeometry*>{after[i]});
    }
    EXPECT_EQ(items.back()->GetType(), VekJournalItemType::kAbsorption);
    EXPECT_EQ(items.back()->GetFirstObjects(), std::vector<VekGeometry*>{support->GetFaces().front()});
    EXPECT_EQ(items.back()->GetLastObjects(), std::vector<VekGeometry*>{result->GetFaces().front()});
    factory.Remove(result);
  }
}

TEST_F(MatchTest, SkillZeroRunsAtOnceAndDeviationsWaitForARun) {
  VekBody& side = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
  VekBody& target = Line({0, -1, 1}, {10, -1, 1});
  const MatchPtr unrun = Match({&side}, {&target});
  double deviations[5] = {7, 7, 7, 7, 7};
  const VekTraceCapture capture;
  unrun->GetMaxDeviations(0, deviations);
  EXPECT_THAT(capture.GetText(), testing::HasSubstr("MAX DEVIATION NOT AVAILABLE"));
  EXPECT_EQ(deviations[0], 7);
  int along = -1, across = -1;
  unrun->GetDegrees(0, 0, along, across);
  EXPECT_EQ(along, 0);
  EXPECT_EQ(across, 0);
  const MatchPtr run = Match({&side}, {&target}, {}, 0);
  VekBody* result = run->GetResultBody(0);
  ASSERT_TRUE(result);
  run->GetDegrees(0, 0, along, across);
  EXPECT_EQ(along, 3);
  EXPECT_EQ(across, 3);
  factory.Remove(result);
}

TEST_F(MatchTest, DebugSaveHoldsTheInputsOnceAndTheResult) {
  const ScratchFolder folder;
  VekBody& side = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
  VekBody& target = Line({0, -1, 1}, {10, -1, 1});
  const MatchPtr match = Match({&side}, {&target});
  setenv("VekDebugSave", "MultiSideMatch", 1);
  setenv("VekDebugSaveDir", (folder / "").c_str(), 1);
  const int status = match->Run();
  unsetenv("VekDebugSave");
  unsetenv("VekDebugSaveDir");
  ASSERT_EQ(status, 0);
  std::vector<std::filesystem::path> files;
  for (const auto& file : std::filesystem::directory_iterator(folder / "")) files.push_back(file.path());
  ASSERT_EQ(files.size(), 1u);
  VekBody* result = match->GetResultBody(0);
  ASSERT_TRUE(result);
  EXPECT_EQ(files[0].filename().string().rfind(
                VekText("MultiSideMatch-", static_cast<long>(result->GetPersistentTag()), "_"), 0),
            0u)
      << files[0];
  // The support, the side, the target and the result, each once.
  const std::vector<VekBody*> saved = VekLoadModel(factory, files[0]);
  EXPECT_EQ(saved.size(), 4u);
}

TEST_F(MatchTest, ResultIsCutIntoC2PatchesWhereTheSupportIsNot) {
  // A flat bicubic on [0, 10]^2 with a double knot at 5 (C1 there) in u, or in u and v; its side y = 0 is matched to a
  // raised target.
  const std::vector<double> at{0, 2, 4.5, 5.5, 8, 10};
  for (const bool both : {false, true}) {
    SCOPED_TRACE(both);
    VekNurbsSurfaceData data{VekKnotVector::Clamped(3, {0, 5, 10}, 2),
                             both ? VekKnotVector::Clamped(3, {0, 5, 10}, 2) : VekKnotVector::Bezier(3, {0, 10}),
                             {}};
    for (double x : at) {
      if (both) {
        for (double y : at) data.points.emplace_back(x, y, 0);
      } else {
        for (int j = 0; j < 4; ++j) data.points.emplace_back(x, 10.0 * j / 3, 0);
      }
    }
    patch = factory.CreateNurbsSurface(data);
    support = &Skin(*patch);
    VekBody& side = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
    VekBody& target = Line({0, -1, 1}, {10, -1, 1});
    // Without a journal: the support's four border edges do not lead one to one to those of several faces.
    VekBody* sides[] = {&side};
    VekBody* targets[] = {&target};
    const VekTopData plain = top_data.WithJournal(nullptr);
    const MatchPtr match(VekCreateTopologicalMatch(&factory, &plain, sides, targets, 1, support, nullptr, 1));
    ASSERT_EQ(match->Run(), 0);
    const VekBody& result = *match->GetResultBody(0);
    ASSERT_EQ(result.GetFaces().size(), both ? 4u : 2u);
    int on_target = 0;
    for (const VekFace* face : result.GetFaces()) {
      const auto* surface = face->GetSurface()->As<VekNurbsSurface>();
      ASSERT_TRUE(surface);
      // C2 inside each face.
      const VekNurbsSurfaceData piece = surface->GetData();
      for (const VekKnotVector* basis : {&piece.u_knots, &piece.v_knots}) {
        for (std::size_t k = 1; k + 1 < basis->knots.size(); ++k)
          EXPECT_LE(basis->multiplicities[k], basis->degree - 2);
      }
      // The faces along y = 0 have their border on the target.
      const VekSurLimits box = surface->GetLimits();
      if (surface->EvalPoint(box.Low()).y > -0.5) continue;
      ++on_target;
      for (int i = 0; i <= 10; ++i) {
        const VekMathPoint low = surface->EvalPoint({box.u.At(i / 10.0), box.v.low});
        EXPECT_NEAR(low.y, -1, 1e-3);
        EXPECT_NEAR(low.z, 1, 1e-3);
      }
    }
    EXPECT_EQ(on_target, 2);
    // The faces are joined along their common borders into one valid shell.
    const OcctVerdict verdict = CheckWithOcct(result);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_EQ(result.GetDomains().size(), 1u);
    EXPECT_EQ(result.GetEdges().size(), both ? 12u : 7u);
    // The deviation table is for a result of one patch.
    double deviations[5] = {-1, -1, -1, -1, -1};
    match->GetMaxDeviations(0, deviations);
    EXPECT_EQ(deviations[0], -1);
  }
}

TEST_F(MatchTest, DegreeRaisedForTheRowsGoesBackWhereThePatchAllows) {
  // Biquadratic across the side (3 poles in u, one arc), cubic along it, flat on [0, 10]^2. A curvature-continuous
  // side at u = 0 needs more rows across: the degree in u is raised for the match. The target is that border on the
  // plane that continues the patch (nothing moves, so the degree goes back to 2), or that border raised by 1 on a
  // parallel plane (no quadratic across leaves the raised border level and comes down to the held one: it stays
  // raised).
  for (const double lift : {0.0, 1.0}) {
    SCOPED_TRACE(lift);
    VekNurbsSurfaceData data{VekKnotVector::Bezier(2, {0, 10}), VekKnotVector::Bezier(3, {0, 10}), {}};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 4; ++j) data.points.emplace_back(5.0 * i, 10.0 * j / 3, 0);
    }
    patch = factory.CreateNurbsSurface(data);
    support = &Skin(*patch);
    VekBody& plane = Face(Rectangle({-5, 0, lift}, 5, 10));
    VekBody& target = OnSupport(Line({0, 0, lift}, {0, 10, lift}), plane);
    VekBody& side = OnSupport(Line({0, 0, 0}, {0, 10, 0}), *support);
    const MatchPtr match = Match({&side}, {&target}, {&plane});
    match->SetTransitionContinuity(0, 2);
    ASSERT_EQ(match->Run(), 0);
    int along = 0, across = 0;
    match->GetDegrees(0, 0, along, across);
    EXPECT_EQ(along, 3);
    if (lift == 0) {
      EXPECT_EQ(across, 2);
    } else {
      EXPECT_GE(across, 3);
    }
    const VekSurface& own = SurfaceOf(*match->GetResultBody(0));
    EXPECT_EQ(own.As<VekNurbsSurface>()->GetData().u_knots.degree, across);
    const VekSurLimits box = own.GetLimits();
    for (int i = 0; i <= 10; ++i) {
      const double f = i / 10.0;
      // The border on the target, the surface level with the target's plane there, the opposite border unmoved.
      const VekSurEvalResult jet = own.Eval({box.u.low, box.v.At(f)}, 2);
      EXPECT_NEAR(jet.point.DistanceTo({0, 10 * f, lift}), 0, 1e-3);
      EXPECT_NEAR(jet.du.Normalized().z, 0, 1e-5);
      EXPECT_NEAR(jet.duu.z, 0, 1e-5);  // no normal curvature across, as the plane
      EXPECT_NEAR(own.EvalPoint({box.u.high, box.v.At(f)}).DistanceTo({10, 10 * f, 0}), 0, 1e-9);
      if (lift == 0) {
        EXPECT_NEAR(own.EvalPoint(box.At(f, f)).z, 0, 1e-9);
      }
    }
  }
}

TEST_F(MatchTest, ContinuityAndDegreeOutsideTheirRangesAreRefusedAndKeepTheOptions) {
  VekBody& side = OnSupport(Line({0, 0, 0}, {10, 0, 0}), *support);
  VekBody& target = Line({0, -1, 1}, {10, -1, 1});
  const MatchPtr match = Match({&side}, {&target});
  // Before, an opposite continuity of 7 held eight rows and left the patch of degree 8 across, and a negative degree
  // lowered the patch along the side to degree 1; a million of either failed with "can only be raised".
  for (const int continuity : {-1, 3, 7, 1000000}) {
    SCOPED_TRACE(continuity);
    EXPECT_THAT([&] { match->SetOppositeContinuity(0, 0, continuity); }, ThrowsId(0x20001));
  }
  for (const int degree : {-3, VekKnotVector::kMaxDegree + 1, 1000000}) {
    SCOPED_TRACE(degree);
    EXPECT_THAT([&] { match->SetDegreeAlongSide(0, 0, degree); }, ThrowsId(0x20001));
    EXPECT_THAT([&] { match->SetDegreeAcrossSide(0, 0, degree); }, ThrowsId(0x20001));
  }
  EXPECT_EQ(match->GetOppositeContinuity(), 0);
  ASSERT_EQ(match->Run(), 0);
  int along = 0, across = 0;
  match->GetDegrees(0, 0, along, across);
  EXPECT_EQ(along, 3);
  EXPECT_EQ(across, 3);
  const VekSurface& own = SurfaceOf(*match->GetResultBody(0));
  const VekSurLimits box = own.GetLimits();
  for (int i = 0; i <= 20; ++i) {
    const double u = box.u.low + (box.u.high - box.u.low) * i / 20;
    EXPECT_LT(Distance(own.EvalPoint({u, box.v.low}), target), 1e-3);
    EXPECT_NEAR(own.EvalPoint({u, box.v.high}).DistanceTo({10.0 * i / 20, 10, 0}), 0, 1e-9);
  }
}

}  // namespace
