#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/math/constants.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "envelope_cells_fixture.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "kit/swept_set.h"
#include "least_over_time.h"
#include "sweptvolume/envelope/cells/bifurcation_tracker.h"
#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/surfaces/double_point_curve.h"

namespace envelope_cells {
namespace {

// A motion of the bull nose N: along a line from the origin while it turns about z at a constant rate.
struct TurningMove {
  const char* name;
  double x;  // the line's end
  double y;
  double turn;
  bool disc = true;  // whether the end disc's sheet is built, to check the torus sheets against
};

// The bull nose moved 40 along (-1, 1, 0) while it turns a quarter about z. At t = 0.5 a whole meridian of each
// torus grazes; on the torus at the x = 0 end the branches exchange off the face, so its bifurcation zone has
// nothing to track, and its sheets must run on through the zone. There the parallel at the face's rim stops grazing
// for t outside [0.3996, 0.6004], where the end disc's chord of contact leaves the disc.
const TurningMove kQuarterTurn = {"quarter turn", -20 * std::sqrt(2.0), 20 * std::sqrt(2.0), VekPI / 2};

class ZoneCoverTest : public EnvelopeCellsTest {
 protected:
  RigidPlacement Placement(double t) const { return TurnAboutZ(move_.turn * t, {move_.x * t, move_.y * t, 0}); }
  std::array<double, 3> ToTool(const VekMathPoint& point, double t) const {
    const RigidPlacement placement = Placement(t);
    const double d[3] = {point.x - placement.origin[0], point.y - placement.origin[1], point.z - placement.origin[2]};
    std::array<double, 3> local{};
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) local[i] += placement.rotation[k][i] * d[k];
    }
    return local;
  }
  // The signed distance of a point to the tool placed at t.
  double ToolDistance(const VekMathPoint& point, double t) const {
    return RoundedCylinderDistance(ToTool(point, t), 10, 5, 1);
  }
  // The time at which the point comes nearest the tool, and that signed distance: a fine scan and a golden-section
  // refinement. On the swept set's boundary the least distance over time is zero.
  std::pair<double, double> Nearest(const VekMathPoint& point) const {
    return LeastOverTime([&](double t) { return ToolDistance(point, t); });
  }

  VekBodyMotion Motion() {
    VekCurve& path = CurveOf(Line(VekMathPoint(0, 0, 0), VekMathPoint(move_.x, move_.y, 0)));
    VekLaw* law = factory.CreateLinearLaw(0, 0, 1, move_.turn);
    const VekRef<VekBodyMotionImpl> impl = VekMakeRef<VekBodyMotionImpl>();
    impl->AddGeneral(path, path.GetLimits(), *law, VekMathDirection(0, 0, 1));
    return VekBodyMotion(impl);
  }

  /// The sheets of the torus at the x = 0 end and of the end disc beside it lie on the swept set's boundary and hold
  /// no gap.
  void CheckOffFaceCover();

  TurningMove move_ = kQuarterTurn;
};

// The same torus for other turns: with a turn of 0.4 pi the zone is not symmetric about its bifurcation time, and a
// bull nose that starts across its axis has its zone start at t = 0. Beside each time where the rim parallel stops
// grazing the branch sheets meet in a square-root corner; the cover must hold no gap there either. In the 0.4 pi turn
// the disc's rim stops grazing where its discriminant is zero only up to rounding, and the chord must still be swept
// up to there. The disc that starts across its axis moves less than its diameter while its rim grazes, so it has no
// sheet: the torus sheets are checked alone, up to the disc's rim.
TEST_F(ZoneCoverTest, SheetsOfATorusWhoseBranchesExchangeOffTheFaceRunThroughTheZone) {
  for (const TurningMove& move : {kQuarterTurn, TurningMove{"0.4 pi turn", kQuarterTurn.x, kQuarterTurn.y, 0.4 * VekPI},
                                  TurningMove{"start across the axis", 0, 40, VekPI / 4, false}}) {
    SCOPED_TRACE(move.name);
    move_ = move;
    CheckOffFaceCover();
  }
}

void ZoneCoverTest::CheckOffFaceCover() {
  Tool(RoundedWire({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, 1));
  const VekBodyMotion motion = Motion();
  // The torus at the x = 0 end (both its boundary circles lie below x = 5) and the end disc beside it.
  VekVswpEnvelopeDef* torus = nullptr;
  for (VekVswpEnvelopeDef* definition : manager_->GetEnvelopeDefs()) {
    if (definition->GetSurface()->IsATypeOf(VekGeometricType::kTorus) && definition->GetBoundaryPoint(0).x < 5 &&
        definition->GetBoundaryPoint(1).x < 5) {
      torus = definition;
    }
  }
  ASSERT_NE(torus, nullptr);
  VekListPtrVekBody bodies;
  bool volume = false;
  // The pass reports a failure whenever a zone takes the sheets beside it, which reach the output through the zone.
  torus->ComputeFaceEnvelope(motion, {0, 1}, local_, bodies, volume);
  ASSERT_FALSE(torus->GetBifurcationZones().empty());
  const std::size_t torus_bodies = bodies.Size();
  for (int side = 0; side < 2 && move_.disc; ++side) {
    VekVswpEnvelopeDef* plane = torus->GetNeighbour(side);
    if (!plane || !plane->IsPlane()) continue;
    // The disc's envelope is made from its side-0 neighbour when it has one, as the envelope manager does.
    const int flag = plane->GetNeighbour(0) == torus ? 1 : 0;
    bool plane_volume = false;
    EXPECT_EQ(torus->ComputePlaneCellEnvelope(*plane, flag, motion, {0, 1}, local_, bodies, plane_volume), kVekOk);
  }
  if (move_.disc) {
    ASSERT_GT(bodies.Size(), torus_bodies) << "the end disc has no envelope";
  }
  const std::vector<VekBody*> pieces(bodies.begin(), bodies.end());
  const double resolution = factory.GetResolution();

  // Every face lies on the swept set's boundary: on the tool at some time, and never inside it.
  for (const VekBody* piece : pieces) {
    for (const VekMathPoint& point : SamplePoints(*piece, 5)) {
      EXPECT_NEAR(Nearest(point).second, 0, 2 * resolution) << point.x << " " << point.y << " " << point.z;
    }
  }
  // No gap: an edge of one piece lies on another piece, unless it is the sheets' own border, where the torus meets
  // the cylinder (the circle x = 1, r = 5 of the tool), the disc's rim (x = 0, r = 4) when the disc has no sheet
  // here, or the motion starts or ends.
  int inner = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    for (const VekMathPoint& point : SampleEdges(*pieces[i], 12)) {
      const auto [t, distance] = Nearest(point);
      const std::array<double, 3> local = ToTool(point, t);
      const bool on_cylinder_rim = std::hypot(local[0] - 1, std::hypot(local[1], local[2]) - 5) < 2 * resolution;
      const bool on_disc_rim = !move_.disc && std::hypot(local[0], std::hypot(local[1], local[2]) - 4) < 2 * resolution;
      const bool at_an_end =
          std::fabs(ToolDistance(point, 0)) < 2 * resolution || std::fabs(ToolDistance(point, 1)) < 2 * resolution;
      if (on_cylinder_rim || on_disc_rim || at_an_end) continue;
      ++inner;
      double gap = VekMathInfinite;
      for (std::size_t j = 0; j < pieces.size(); ++j) {
        if (j != i) gap = std::min(gap, Distance(point, *pieces[j]));
      }
      EXPECT_LT(gap, 2 * resolution) << "t " << t << " at " << point.x << " " << point.y << " " << point.z;
    }
  }
  EXPECT_GT(inner, 0);
}

// On both tori the bull nose's branches exchange at t = 0.5; at the x = 10 end they exchange on the face, so its zone
// is tracked: the branch sheets run from the zone's ends to the double points and to a sliver along the meridian that
// grazes whole. The x = 10 disc's chord over the zone lies deep inside the swept volume and is left out. The envelope
// closes into one solid whose every face lies on the swept set's boundary.
TEST_F(ZoneCoverTest, ATorusZoneWhoseBranchesExchangeOnTheFaceIsTracked) {
  VekBody* solid = Sweep(RoundedWire({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, 1), Motion());
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(solid->GetLumps().size(), 1u);
  // Valid by Open CASCADE's checker; the pairwise section of the large spline faces is left to the bench.
  EXPECT_TRUE(CheckWithOcct(*solid, false).valid);
  const double resolution = factory.GetResolution();
  for (const VekFace* face : solid->GetFaces()) {
    for (const VekMathPoint& point : SamplePoints(*VekBody::Create(*const_cast<VekFace*>(face)), 5)) {
      EXPECT_NEAR(Nearest(point).second, 0, 2 * resolution) << point.x << " " << point.y << " " << point.z;
    }
  }
  SweptSetQuery query;
  query.distance = [](const std::array<double, 3>& p) { return RoundedCylinderDistance(p, 10, 5, 1); };
  query.motion = [this](double t) { return Placement(t); };
  const double reach = 16 + 40;
  query.speed_bound = 40 + VekPI / 2 * (1.5 * reach + 40);
  query.low = {-reach, -reach, -6};
  query.high = {reach, reach, 6};
  query.coarse_cell = 2;
  query.levels = 5;
  const SweptSetMeasure measure = MeasureSweptSet(query);
  const double volume = Volume(*solid);
  EXPECT_GT(volume, measure.lower);
  EXPECT_LT(volume, measure.upper);
  EXPECT_NEAR(volume, measure.estimate, 1e-3 * measure.estimate);
}

// The bull nose moved the same way while it turns 0.4 pi. At the x = 10 end the branches exchange on the face at
// t = 0.625; from the bifurcation point alone the optimiser settles on equal times, a stationary set of its objective
// on which every envelope point satisfies the constraints. The double points must still be found: points of space
// that the tool holds on its surface, grazing, at two different times.
TEST_F(EnvelopeCellsTest, DoublePointsOfATorusZoneHoldTheToolGrazingAtTwoTimes) {
  constexpr double kTurn = 0.4 * VekPI;
  Tool(RoundedWire({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, 1));
  VekCurve& path = CurveOf(Line(VekMathPoint(0, 0, 0), VekMathPoint(-20 * std::sqrt(2.0), 20 * std::sqrt(2.0), 0)));
  VekLaw* law = factory.CreateLinearLaw(0, 0, 1, kTurn);
  const VekRef<VekBodyMotionImpl> impl = VekMakeRef<VekBodyMotionImpl>();
  impl->AddGeneral(path, path.GetLimits(), *law, VekMathDirection(0, 0, 1));
  const VekBodyMotion motion(impl);
  const auto tool_distance = [&](const VekMathPoint& point, double t) {
    const double step = 40 * t / std::sqrt(2.0);
    const RigidPlacement placement = TurnAboutZ(kTurn * t, {-step, step, 0});
    const double d[3] = {point.x - placement.origin[0], point.y - placement.origin[1], point.z - placement.origin[2]};
    std::array<double, 3> local{};
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) local[i] += placement.rotation[k][i] * d[k];
    }
    return RoundedCylinderDistance(local, 10, 5, 1);
  };
  VekVswpEnvelopeDef* torus = nullptr;
  for (VekVswpEnvelopeDef* definition : manager_->GetEnvelopeDefs()) {
    if (definition->GetSurface()->IsATypeOf(VekGeometricType::kTorus) && definition->GetBoundaryPoint(0).x > 5 &&
        definition->GetBoundaryPoint(1).x > 5) {
      torus = definition;
    }
  }
  ASSERT_NE(torus, nullptr);
  VekListPtrVekBody bodies;
  bool volume = false;
  torus->ComputeFaceEnvelope(motion, {0, 1}, local_, bodies, volume);
  ASSERT_EQ(torus->GetBifurcationZones().size(), 1u);
  const korvex::sweptvolume::VekVswpBifurcationTracker& zone = *torus->GetBifurcationZones().front();
  ASSERT_TRUE(zone.HasPointOnFace());
  const double t_b = zone.GetBifurcationTime();
  EXPECT_NEAR(t_b, 0.625, 1e-3);
  const double resolution = factory.GetResolution();
  // With the double points the zone is tracked, and its faces lie on the swept set's boundary.
  for (int side = 0; side < 2; ++side) {
    ASSERT_NE(zone.GetEndBody(side), nullptr) << side;
    for (const VekMathPoint& point : SamplePoints(*zone.GetEndBody(side), 5)) {
      EXPECT_NEAR(LeastOverTime([&](double t) { return tool_distance(point, t); }).second, 0, 2 * resolution)
          << point.x << " " << point.y << " " << point.z;
    }
  }

  const auto function = torus->CreateEnvelopeFunction(motion, {0, 1});
  const VekMathInterval tube = function->GetProfileRange();
  // The bifurcation point on the face: the axis angle of branch 0, or a turn on, with its tube angle.
  const double axis = function->GetTorusAxisAngle(t_b, 0);
  double theta = axis;
  double v = 0;
  for (const double turn : {0.0, Vek2PI}) {
    theta = axis + turn;
    v = function->GetTorusTubeAngle(t_b, theta, axis, 0).Radians();
    v -= std::floor((v - tube.low) / Vek2PI) * Vek2PI;
    if (tube.Contains(v)) break;
  }
  ASSERT_TRUE(tube.Contains(v));
  korvex::sweptvolume::VekVswpDoublePointCurve curve(*function, {theta, v, t_b}, tube, zone.GetInterval(), factory,
                                                     local_);
  ASSERT_EQ(curve.ComputeDoublePointCurve(zone.GetInterval()), kVekOk);
  ASSERT_NE(curve.GetWire(), nullptr);
  const VekMathInterval range = curve.GetParameterRange();
  // The kept branch runs between two points where the times meet; inside it they differ.
  for (int k = 1; k < 8; ++k) {
    const double s = range.low + (range.high - range.low) * k / 8;
    const double times[2] = {curve.GetTimeFunction(0)->Eval(s), curve.GetTimeFunction(1)->Eval(s)};
    EXPECT_GT(std::fabs(times[0] - times[1]), resolution) << s;
    const VekCrvLimits limits = curve.GetCurve()->GetLimits();
    const VekMathPoint point = curve.GetCurve()->EvalPoint(limits.low + (limits.high - limits.low) * k / 8);
    for (const double t : times) {
      // On the tool's surface at that time, and grazing: the distance is stationary in time there.
      EXPECT_NEAR(tool_distance(point, t), 0, 2 * resolution) << s << " " << t;
      const double h = 1e-4;
      EXPECT_NEAR((tool_distance(point, t + h) - tool_distance(point, t - h)) / (2 * h), 0, 0.05) << s << " " << t;
    }
  }
}

// The bull nose moved 40 along (-1, 1, 0) while it turns 0.3 pi, across its axis at t = 5/6, and the time mirror of
// that motion, moved along the direction at 0.55 pi, across its axis at t = 1/6. Into the point where the double
// points reach the bifurcation time their time steepens as a square root, and the sliver between the chart patch and
// the meridian must still be built on the envelope itself: every face of the tracked zone lies on the swept set's
// boundary, inside as well as along its edges.
TEST_F(ZoneCoverTest, TheSliversOfAZoneWhoseDoublePointsSteepenLieOnTheEnvelope) {
  const double mirror = 0.55 * VekPI;
  for (const TurningMove& move :
       {TurningMove{"0.3 pi", -20 * std::sqrt(2.0), 20 * std::sqrt(2.0), 0.3 * VekPI},
        TurningMove{"0.3 pi mirrored", 40 * std::cos(mirror), 40 * std::sin(mirror), 0.3 * VekPI}}) {
    SCOPED_TRACE(move.name);
    move_ = move;
    Tool(RoundedWire({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, 1));
    const VekBodyMotion motion = Motion();
    int tracked = 0;
    double worst = 0;
    for (VekVswpEnvelopeDef* torus : manager_->GetEnvelopeDefs()) {
      if (!torus->GetSurface()->IsATypeOf(VekGeometricType::kTorus)) continue;
      VekListPtrVekBody bodies;
      bool volume = false;
      torus->ComputeFaceEnvelope(motion, {0, 1}, local_, bodies, volume);
      for (const auto& zone : torus->GetBifurcationZones()) {
        if (!zone->HasPointOnFace()) continue;
        ++tracked;
        for (int side = 0; side < 2; ++side) {
          if (!zone->GetEndBody(side)) continue;
          for (const VekMathPoint& point : SamplePoints(*zone->GetEndBody(side), 7)) {
            worst = std::max(worst, std::fabs(Nearest(point).second));
          }
        }
      }
    }
    EXPECT_EQ(tracked, 1);
    EXPECT_LT(worst, 0.1 * factory.GetResolution());
  }
}

}  // namespace
}  // namespace envelope_cells
