#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/math/constants.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <vector>

#include "envelope_cells_fixture.h"
#include "kit/swept_set.h"
#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/surfaces/double_point_curve.h"

namespace envelope_cells {
namespace {

using korvex::sweptvolume::VekVswpDoublePointCurve;
using korvex::sweptvolume::VekVswpEnvelopeFunction;

// The nearest point of the tool's surface point S(theta, phi, t), over the tube angle phi at fixed theta and t, to
// a point of space: a fine scan and a golden-section refinement. Gives phi and the distance.
std::pair<double, double> NearestTubeAngle(const VekVswpEnvelopeFunction& function, double theta, double t,
                                           const VekMathPoint& point) {
  const auto gap = [&](double phi) {
    return (VekMathPoint() + function.EvalSurfacePoint(theta, phi, t, 0, 0)).DistanceTo(point);
  };
  constexpr int kSteps = 720;
  double best = -VekPI;
  for (int i = 1; i <= kSteps; ++i) {
    const double phi = -VekPI + 2 * VekPI * i / kSteps;
    if (gap(phi) < gap(best)) best = phi;
  }
  double low = best - 2 * VekPI / kSteps;
  double high = best + 2 * VekPI / kSteps;
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 80; ++i) {
    const double a = high - ratio * (high - low);
    const double b = low + ratio * (high - low);
    if (gap(a) < gap(b)) {
      high = b;
    } else {
      low = a;
    }
  }
  const double phi = (low + high) / 2;
  return {phi, gap(phi)};
}

// The bull nose N moved 40 along (-1, 1, 0) while it turns about z. In the tool's frame the axis origin moves along
// the move turned back by the tool's angle, whose part along the axis, 40 cos(135 deg - angle), vanishes at 45 deg: a
// whole meridian of each torus grazes there, and the envelope folds. The fold's double points are pairs of envelope
// points of two different times at one point of space. Turning a quarter, the fold is at t = 0.5. Turning 0.3 pi it is
// at t = 5/6, and the zone about it ends there; its double points pair a time in the zone with one beyond it, so
// they are searched across the bifurcation time, and they run from one branch's bifurcation point to the other's.
TEST_F(EnvelopeCellsTest, BullNoseTurningAsItMovesFoldsAlongADoublePointCurve) {
  const struct {
    double turn;
    double t_b;
    VekMathInterval search;
    bool one_sided;
  } turns[] = {{VekPI / 2, 0.5, {0, 1}, false}, {0.3 * VekPI, 5.0 / 6, {0.64, 1}, true}};
  for (const auto& row : turns) {
    SCOPED_TRACE(row.turn);
    Tool(RoundedWire({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, 1));
    VekCurve& path = CurveOf(Line(VekMathPoint(0, 0, 0), VekMathPoint(-20 * std::sqrt(2.0), 20 * std::sqrt(2.0), 0)));
    VekLaw* law = factory.CreateLinearLaw(0, 0, 1, row.turn);
    const VekRef<VekBodyMotionImpl> impl = VekMakeRef<VekBodyMotionImpl>();
    impl->AddGeneral(path, path.GetLimits(), *law, VekMathDirection(0, 0, 1));
    const VekBodyMotion motion(impl);

    const std::unique_ptr<VekVswpEnvelopeFunction> function =
        DefinitionOf(VekGeometricType::kTorus).CreateEnvelopeFunction(motion, {0, 1});
    ASSERT_NE(function, nullptr);
    const double t_b = row.t_b;
    EXPECT_NEAR(function->GetDegeneracyMeasure(t_b, true), 0, 1e-12);
    EXPECT_GT(function->GetDegeneracyMeasure(t_b - 0.1, true), 1e-6);
    EXPECT_GT(function->GetDegeneracyMeasure(t_b + 0.1, true), 1e-6);

    // The start as the zone's tracking takes it: the branch-0 bifurcation angle at t_b and its tube angle.
    const VekMathInterval tube = function->GetProfileRange();
    const double theta = function->GetTorusAxisAngle(t_b, 0);
    double phi = function->GetTorusTubeAngle(t_b, theta, theta, 0).Radians();
    while (phi < tube.low) phi += 2 * VekPI;
    while (phi > tube.low + 2 * VekPI) phi -= 2 * VekPI;

    VekVswpDoublePointCurve curve(*function, {theta, phi, t_b}, tube, row.search, factory, local_);
    ASSERT_EQ(curve.ComputeDoublePointCurve({0, 1}), kVekOk);
    ASSERT_NE(curve.GetWire(), nullptr);
    ASSERT_NE(curve.GetCurve(), nullptr);
    const VekMathInterval range = curve.GetParameterRange();
    ASSERT_GT(range.Length(), 0);
    const double resolution = factory.GetResolution();
    int apart = 0;
    for (int i = 0; i <= 10; ++i) {
      const double s = range.At(i / 10.0);
      const VekMathPoint point = curve.GetCurve()->EvalPoint(s);
      const double t1 = curve.GetTimeFunction(0)->Eval(s);
      const double t2 = curve.GetTimeFunction(1)->Eval(s);
      if (std::fabs(t1 - t2) > 1e-3) ++apart;
      // One time on each side of the bifurcation time.
      if (row.one_sided) {
        EXPECT_LE((t1 - t_b) * (t2 - t_b), 1e-9) << s;
      }
      for (int k = 0; k < 2; ++k) {
        const double angle = curve.GetAngleFunction(k)->Eval(s);
        const double t = k == 0 ? t1 : t2;
        EXPECT_GE(t, -1e-9);
        EXPECT_LE(t, 1 + 1e-9);
        // The point lies on the tool at that time, at a point that grazes there.
        const auto [tube_angle, distance] = NearestTubeAngle(*function, angle, t, point);
        EXPECT_LT(distance, 2 * resolution) << s << " " << k;
        EXPECT_NEAR(function->EvalEnvelopeCondition(angle, tube_angle, t), 0, 1e-3) << s << " " << k;
      }
    }
    // Away from the bifurcation point itself the two times differ: the sheet crosses itself.
    EXPECT_GE(apart, 8);
    // The faces on both sides share the curve in space as their edge, and their own p-curves must lie on it: it
    // follows the points of both times within a tenth of the resolution, between the march's samples too.
    for (int i = 0; i <= 40; ++i) {
      const double s = range.At(i / 40.0);
      const VekMathPoint point = curve.GetCurve()->EvalPoint(s);
      for (int k = 0; k < 2; ++k) {
        const VekMathPoint on_tool =
            VekMathPoint() + function->EvalSurfacePoint(curve.GetAngleFunction(k)->Eval(s),
                                                        curve.GetTubeFunction(k)->Eval(s),
                                                        curve.GetTimeFunction(k)->Eval(s), 0, 0);
        EXPECT_LT(point.DistanceTo(on_tool), 0.1 * resolution) << s << " " << k;
      }
    }
    if (!row.one_sided) continue;
    // Both ends are at bifurcation points, where the two times meet at t_b: one at each branch's.
    VekMathPoint ends[2];
    for (int e = 0; e < 2; ++e) {
      const double s = e == 0 ? range.low : range.high;
      ends[e] = curve.GetCurve()->EvalPoint(s);
      EXPECT_NEAR(curve.GetTimeFunction(0)->Eval(s), t_b, 1e-3) << e;
      EXPECT_NEAR(curve.GetTimeFunction(1)->Eval(s), t_b, 1e-3) << e;
    }
    for (int b = 0; b < 2; ++b) {
      // The branch's bifurcation point on the face: of the tube angles on the meridian and a turn over, the one in
      // the face's range.
      const double axis = function->GetTorusAxisAngle(t_b, b);
      double v = function->GetTorusTubeAngle(t_b, axis, axis, 0).Radians();
      if (!tube.Contains(std::remainder(v - tube.Middle(), 2 * VekPI) + tube.Middle())) {
        v = function->GetTorusTubeAngle(t_b, axis + 2 * VekPI, axis, 0).Radians();
      }
      const VekMathPoint point = VekMathPoint() + function->EvalSurfacePoint(axis, v, t_b, 0, 0);
      // The march stops where the two times meet, a step short of the point, where the double points degenerate.
      EXPECT_LT(std::min(point.DistanceTo(ends[0]), point.DistanceTo(ends[1])), 0.1) << b;
      EXPECT_GT(std::max(point.DistanceTo(ends[0]), point.DistanceTo(ends[1])), 5) << b;
    }
  }
}

// The swept-set measure against closed forms. N moved 40 along y sweeps the tool and a prism of its shadow on the
// xz plane: 772.517 + 40 (100 - (4 - pi)) = 4738.18. A ball of radius 2 centred 6 from the z axis turned a quarter
// about it sweeps a quarter of a torus and the ball: (pi / 2) 6 (4 pi) + (32 / 3) pi. The rigorous bounds hold
// each value, and the estimate converges as the cells shrink.
TEST(SweptSetMeasure, MatchesClosedFormsOfAMovedAndATurnedTool) {
  struct Case {
    const char* name;
    SweptSetQuery query;
    double expected;
  };
  // The bull nose by Pappus: the box of the half profile less its two rounded-off corners, each of area 1 - pi/4
  // with first moment 4.5 - pi - 1/3 about the axis.
  const double bull_nose = 250 * VekPI - 4 * VekPI * (25.0 / 6 - VekPI);
  SweptSetQuery moved;
  moved.distance = [](const std::array<double, 3>& p) { return RoundedCylinderDistance(p, 10, 5, 1); };
  moved.motion = [](double t) { return TurnAboutZ(0, {0, 40 * t, 0}); };
  moved.speed_bound = 40;
  moved.low = {-1, -6, -6};
  moved.high = {11, 46, 6};
  moved.coarse_cell = 2;
  SweptSetQuery turned;
  turned.distance = [](const std::array<double, 3>& p) { return RoundedCylinderDistance(p, 4, 2, 2); };
  // The ball's centre, 2 along the tool's x axis, is carried round the circle of radius 6.
  turned.motion = [](double t) {
    const double a = VekPI / 2 * t;
    return TurnAboutZ(a, {4 * std::cos(a), 4 * std::sin(a), 0});
  };
  // Points of the box lie within 13 of the z axis, and the tool's origin within 4: its points move back at most
  // (pi / 2) (13 + 4) from the turn and (pi / 2) 4 from the origin's own move.
  turned.speed_bound = VekPI / 2 * 21;
  turned.low = {-5, -5, -3};
  turned.high = {9, 9, 3};
  turned.coarse_cell = 1;
  const std::vector<Case> cases = {
      {"moved bull nose", moved, bull_nose + 40 * (100 - (4 - VekPI))},
      {"turned ball", turned, VekPI / 2 * 6 * 4 * VekPI + 32 * VekPI / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SweptSetQuery query = c.query;
    double coarse = 0;
    for (int levels : {4, 5}) {
      query.levels = levels;
      const SweptSetMeasure measure = MeasureSweptSet(query);
      EXPECT_LE(measure.lower, c.expected);
      EXPECT_GE(measure.upper, c.expected);
      if (levels == 4) {
        coarse = measure.estimate;
      } else {
        // The change from the coarser cells bounds the error of the finer ones.
        const double change = std::fabs(measure.estimate - coarse);
        EXPECT_NEAR(measure.estimate, c.expected, change);
        EXPECT_LT(change, 1e-3 * c.expected);
      }
    }
  }
}

}  // namespace
}  // namespace envelope_cells
