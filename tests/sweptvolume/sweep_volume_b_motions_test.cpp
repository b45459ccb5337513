// The point-and-radii forms of the sweep operator under turns and free-form paths whose pieces meet along borders
// divided at different points. Expected volumes come from the independent swept-set measure of the test kit, with
// the tool's exact distance and the motion written here in closed form, and from the tube formula: a ball moved
// along a path whose curvature radius exceeds its own sweeps pi r^2 times the path's length, plus the ball.

#include <korvex/sweptvolume/top_sweep_volume.h>
#include <vek/geometry/curves.h>
#include <vek/modeling/analysis/body_checker.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "kit/swept_set.h"
#include "least_over_time.h"

namespace {

using Vec3 = std::array<double, 3>;

/// The turn by `angle` about the line through `point` along the unit `axis` (right-handed).
RigidPlacement Turn(const Vec3& point, const Vec3& axis, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const auto& k = axis;
  RigidPlacement placement;
  const std::array<std::array<double, 3>, 3> cross{{{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) placement.rotation[i][j] = (i == j ? c : 0) + s * cross[i][j] + (1 - c) * k[i] * k[j];
  }
  for (int i = 0; i < 3; ++i) {
    double turned = 0;
    for (int j = 0; j < 3; ++j) turned += placement.rotation[i][j] * point[j];
    placement.origin[i] = point[i] - turned;
  }
  return placement;
}

/// The cubic Bezier through the control points at t, by de Casteljau.
Vec3 BezierPoint(std::array<Vec3, 4> points, double t) {
  for (int level = 3; level > 0; --level) {
    for (int i = 0; i < level; ++i) {
      for (int k = 0; k < 3; ++k) points[i][k] += t * (points[i + 1][k] - points[i][k]);
    }
  }
  return points[0];
}

// Tools of radius 5 along x from the origin: the ball (length 10) and the capsule K (length 30).
class SweepVolumeBMotionsTest : public KernelTest {};

using Path = std::array<Vec3, 4>;
const Path kBezierPath{{{0, 0, 0}, {0, 20, 0}, {20, 30, 15}, {40, 50, -15}}};
// Along z first, then bending towards the tool's axis.
const Path kClimbingPath{{{0, 0, 0}, {0, 0, 30}, {30, 20, 30}, {30, 40, 0}}};
// A turn's speed bound is its angle times the farthest corner of the box from its axis; the path's is three times
// its longest control leg.
struct TurnMotion {
  Vec3 point, axis;
  double angle;
};
struct MotionCase {
  const char* name;
  TurnMotion turn;  // no turn (angle 0): along the path
  double length;
  const Path* path = nullptr;
};
void PrintTo(const MotionCase& c, std::ostream* out) { *out << c.name; }
const double kRoot2 = std::sqrt(2.0);
const MotionCase kMotionCases[] = {
    {"ball_quarter_turn_about_y", {{5, 0, 20}, {0, 1, 0}, kPi / 2}, 10},
    {"ball_half_turn_about_z", {{5, 20, 0}, {0, 0, 1}, kPi}, 10},
    {"ball_quarter_turn_about_a_tilted_axis", {{5, 20, 0}, {0, 1 / kRoot2, 1 / kRoot2}, kPi / 2}, 10},
    {"ball_along_a_3d_bspline", {{0, 0, 0}, {0, 0, 1}, 0}, 10, &kBezierPath},
    // The spheres' characteristic curves start on their borders with the cylinder and leave them as the path
    // turns out of its first plane, so that their envelopes are integrated again from curves seeded beyond them,
    // which run round the poles of the spheres.
    {"capsule_along_a_3d_bspline", {{0, 0, 0}, {0, 0, 1}, 0}, 30, &kBezierPath},
    {"capsule_along_a_path_that_climbs_first", {{0, 0, 0}, {0, 0, 1}, 0}, 30, &kClimbingPath},
};

// Each motion is its own case, so that the shards of a run share them out.
class SweepVolumeBMotionCase : public KernelTest, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(SweepVolumeBMotionCase, TurnsAndFreeFormPathsCloseIntoTheirSweptSets) {
  const MotionCase& c = GetParam();
  const TurnMotion& turn = c.turn;
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  std::function<RigidPlacement(double)> placement_at;
  if (turn.angle != 0) {
    motion->AddRotation(VekMathLine({turn.point[0], turn.point[1], turn.point[2]},
                                    VekMathVector(turn.axis[0], turn.axis[1], turn.axis[2])),
                        turn.angle);
    placement_at = [&](double t) { return Turn(turn.point, turn.axis, t * turn.angle); };
  } else {
    const Path& path = *c.path;
    VekCurve& curve = CurveOf(Bezier({{path[0][0], path[0][1], path[0][2]},
                                      {path[1][0], path[1][1], path[1][2]},
                                      {path[2][0], path[2][1], path[2][2]},
                                      {path[3][0], path[3][1], path[3][2]}}));
    motion->AddCurveTranslation(curve, curve.GetLimits());
    placement_at = [&, still = Turn({0, 0, 0}, {0, 0, 1}, 0)](double t) {
      RigidPlacement placement = still;
      placement.origin = BezierPoint(*c.path, t);
      return placement;
    };
  }
  // The swept set's box: the tool's box carried along the motion, with a margin.
  SweptSetQuery query;
  query.low = {1e9, 1e9, 1e9};
  query.high = {-1e9, -1e9, -1e9};
  for (int i = 0; i <= 400; ++i) {
    const RigidPlacement placement = placement_at(i / 400.0);
    for (int corner = 0; corner < 8; ++corner) {
      const Vec3 local{corner & 1 ? c.length : 0.0, corner & 2 ? 5.0 : -5.0, corner & 4 ? 5.0 : -5.0};
      for (int k = 0; k < 3; ++k) {
        double x = placement.origin[k];
        for (int j = 0; j < 3; ++j) x += placement.rotation[k][j] * local[j];
        query.low[k] = std::min(query.low[k], x - 1);
        query.high[k] = std::max(query.high[k], x + 1);
      }
    }
  }
  if (turn.angle != 0) {
    for (int corner = 0; corner < 8; ++corner) {
      Vec3 d{};
      for (int k = 0; k < 3; ++k) d[k] = (corner >> k & 1 ? query.high[k] : query.low[k]) - turn.point[k];
      const double along = d[0] * turn.axis[0] + d[1] * turn.axis[1] + d[2] * turn.axis[2];
      const double off = std::sqrt(std::max(0.0, d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - along * along));
      query.speed_bound = std::max(query.speed_bound, turn.angle * off);
    }
  } else {
    const Path& p = *c.path;
    for (int i = 0; i < 3; ++i) {
      const double leg = std::hypot(p[i + 1][0] - p[i][0], p[i + 1][1] - p[i][1], p[i + 1][2] - p[i][2]);
      query.speed_bound = std::max(query.speed_bound, 3 * leg);
    }
  }
  query.distance = [&](const Vec3& p) { return RoundedCylinderDistance(p, c.length, 5, 5); };
  query.motion = placement_at;
  query.coarse_cell = 2;
  query.levels = 4;
  const SweptSetMeasure measure = MeasureSweptSet(query);

  const std::unique_ptr<VekTopSweepVolume> op(VekCreateTopSweepVolume(
      &factory, &top_data, {{0, 0}, {0, 5}, {c.length, 5}, {c.length, 0}}, {5}, VekMathOIJ, VekBodyMotion(motion)));
  VekBody* solid = nullptr;
  const VekRef<VekError> error = VekCatch([&] { solid = &op->RunForResult(); });
  if (error) {
    ADD_FAILURE() << error->GetKey() << ": " << error->GetMessage();
    return;
  }
  EXPECT_THAT(*solid, IsValidSolid());
  EXPECT_EQ(solid->GetLumps().size(), 1u);
  const OcctVerdict verdict = CheckWithOcct(*solid);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
  const double volume = Volume(*solid);
  EXPECT_GE(volume, measure.lower);
  EXPECT_LE(volume, measure.upper);
  EXPECT_NEAR(volume, measure.estimate, 1e-3 * measure.estimate);
  if (c.length != 10) return;
  // The tube: pi r^2 times the length of its centre's path, (5, 0, 0) in the tool, plus the ball.
  double length = 0;
  Vec3 last{};
  for (int i = 0; i <= 20000; ++i) {
    const RigidPlacement placement = placement_at(i / 20000.0);
    Vec3 centre = placement.origin;
    for (int k = 0; k < 3; ++k) centre[k] += placement.rotation[k][0] * 5;
    if (i > 0) length += std::hypot(centre[0] - last[0], centre[1] - last[1], centre[2] - last[2]);
    last = centre;
  }
  EXPECT_NEAR(volume, 4 * kPi * 125 / 3 + 25 * kPi * length, 1e-4 * volume);
}

INSTANTIATE_TEST_SUITE_P(Motions, SweepVolumeBMotionCase, ::testing::ValuesIn(kMotionCases),
                         [](const ::testing::TestParamInfo<MotionCase>& info) { return std::string(info.param.name); });

TEST_F(SweepVolumeBMotionsTest, TheBullNoseAlongA3DPathClosesIntoItsSweptSet) {
  // The rims' characteristic curves leave their tori across the v seam, their borders with the cylinder, as the path
  // turns out of its first plane: the envelopes are integrated again on tori whose limits straddle that seam.
  const std::array<Vec3, 4> path{{{0, 0, 0}, {2, 20, 0}, {20, 30, 15}, {40, 50, -15}}};
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  VekCurve& curve = CurveOf(Bezier({{path[0][0], path[0][1], path[0][2]},
                                    {path[1][0], path[1][1], path[1][2]},
                                    {path[2][0], path[2][1], path[2][2]},
                                    {path[3][0], path[3][1], path[3][2]}}));
  motion->AddCurveTranslation(curve, curve.GetLimits());
  const auto placement_at = [&, still = Turn({0, 0, 0}, {0, 0, 1}, 0)](double t) {
    RigidPlacement placement = still;
    placement.origin = BezierPoint(path, t);
    return placement;
  };
  const auto tool_distance = [](const Vec3& p) { return RoundedCylinderDistance(p, 10, 5, 1); };
  SweptSetQuery query;
  query.low = {1e9, 1e9, 1e9};
  query.high = {-1e9, -1e9, -1e9};
  for (int i = 0; i <= 400; ++i) {
    const Vec3 origin = BezierPoint(path, i / 400.0);
    for (int k = 0; k < 3; ++k) {
      query.low[k] = std::min(query.low[k], origin[k] + (k == 0 ? 0.0 : -5.0) - 1);
      query.high[k] = std::max(query.high[k], origin[k] + (k == 0 ? 10.0 : 5.0) + 1);
    }
  }
  for (int i = 0; i < 3; ++i) {
    const double leg =
        std::hypot(path[i + 1][0] - path[i][0], path[i + 1][1] - path[i][1], path[i + 1][2] - path[i][2]);
    query.speed_bound = std::max(query.speed_bound, 3 * leg);
  }
  query.distance = tool_distance;
  query.motion = placement_at;
  query.coarse_cell = 2;
  query.levels = 4;
  const SweptSetMeasure measure = MeasureSweptSet(query);

  const std::unique_ptr<VekTopSweepVolume> op(VekCreateTopSweepVolume(
      &factory, &top_data, {{0, 0}, {0, 5}, {10, 5}, {10, 0}}, {1}, VekMathOIJ, VekBodyMotion(motion)));
  VekBody* solid = nullptr;
  const VekRef<VekError> error = VekCatch([&] { solid = &op->RunForResult(); });
  ASSERT_FALSE(error) << error->GetKey() << ": " << error->GetMessage();
  EXPECT_THAT(*solid, IsValidSolid());
  EXPECT_EQ(solid->GetLumps().size(), 1u);
  double enclosed = 0;
  EXPECT_TRUE(VekCheckBody(*solid, std::nullopt, enclosed).empty());
  EXPECT_NEAR(enclosed, measure.estimate, 1e-3 * measure.estimate);
  // Exported, the solid is valid and none of its faces cross: the edges where the cylinder's and the tori's envelopes
  // were sewn, a little apart, carry p-curves that follow their members right up to the vertices.
  const OcctVerdict verdict = CheckWithOcct(*solid);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
  EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
  const double volume = Volume(*solid);
  EXPECT_GE(volume, measure.lower);
  EXPECT_LE(volume, measure.upper);
  EXPECT_NEAR(volume, measure.estimate, 1e-3 * measure.estimate);
  // Every sampled point of the boundary lies on the swept set's boundary: its least distance to the moving tool is
  // zero within the resolution.
  for (const VekMathPoint& p : SamplePoints(*solid, 6)) {
    const double least = LeastOverTime([&](double t) {
                           const Vec3 origin = BezierPoint(path, t);
                           return tool_distance({p.x - origin[0], p.y - origin[1], p.z - origin[2]});
                         }).second;
    EXPECT_LT(std::abs(least), 1e-3) << "(" << p.x << ", " << p.y << ", " << p.z << ")";
  }
}

TEST_F(SweepVolumeBMotionsTest, MotionsWhoseGrazingSetCrossesItselfAreRefusedAndLeaveNothing) {
  const VekRef<VekBodyMotionImpl> turn = VekMakeRef<VekBodyMotionImpl>();
  turn->AddRotation(VekMathLine({-15, 0, 0}, kZ), kPi / 2);
  const VekRef<VekBodyMotionImpl> sliding = VekMakeRef<VekBodyMotionImpl>();
  VekCurve& curve = CurveOf(Bezier({{0, 0, 0}, {0, 20, 0}, {20, 30, 15}, {40, 50, -15}}));
  sliding->AddCurveTranslation(curve, curve.GetLimits());
  const struct {
    const char* name;
    const VekRef<VekBodyMotionImpl>& motion;
    const char* key;
    const char* says = nullptr;  // part of the message, where it tells why
  } cases[] = {
      // Turned about a line that meets its axis, the bull nose grazes along its meridian in the plane of both lines
      // and along the circle of each rim farthest from the meeting point, whose normals all pass through it: the
      // grazing set crosses itself where the two meet, and no zone wire closes there.
      {"a turn about a line through the tool axis", turn, "VekKVXVolSwpNoSolid_ERR_2100"},
      // Starting with a velocity in the end discs' planes, the acceleration takes the disc at x = 10 out of its plane
      // ahead of the motion: the tool covers at once the ingress zone's corners on that disc's rim, where the zone's
      // border leaves it along the torus meridians, and the envelope run on from them passes under the zone there.
      {"a path starting in the end discs' planes", sliding, "TopOpIntVswpEnvelopeRegionFailed",
       "the ingress zone's corner at ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(FailsCleanly(
        [&] {
          const std::unique_ptr<VekTopSweepVolume> op(VekCreateTopSweepVolume(
              &factory, &top_data, {{0, 0}, {0, 5}, {10, 5}, {10, 0}}, {1}, VekMathOIJ, VekBodyMotion(c.motion)));
          op->Run();
          EXPECT_EQ(op->GetResult(), nullptr);
        },
        c.key));
    if (c.says) {
      const std::unique_ptr<VekTopSweepVolume> op(VekCreateTopSweepVolume(
          &factory, &top_data, {{0, 0}, {0, 5}, {10, 5}, {10, 0}}, {1}, VekMathOIJ, VekBodyMotion(c.motion)));
      const VekRef<VekError> error = VekCatch([&] { op->Run(); });
      ASSERT_TRUE(error);
      EXPECT_NE(error->GetMessage().find(c.says), std::string::npos) << error->GetMessage();
    }
  }
}

}  // namespace
