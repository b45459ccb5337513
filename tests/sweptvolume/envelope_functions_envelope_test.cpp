#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>

#include <cmath>
#include <functional>
#include <string>

#include "kit/fixtures.h"
#include "sweptvolume/envelope/functions/envelope_function.h"

namespace {

using korvex::sweptvolume::VekVswpAngle;
using korvex::sweptvolume::VekVswpEnvelopeFace;
using korvex::sweptvolume::VekVswpEnvelopeFunction;
using korvex::sweptvolume::VekVswpMotionEvaluator;
using korvex::sweptvolume::VekVswpNeighbourKind;
using korvex::sweptvolume::VekVswpPQR;
using korvex::sweptvolume::VekVswpSurfaceKind;

// The tool axis is X, as the tools of the acceptance cases have it.
const VekMathAxis kToolFrame({0, 0, 0}, VekMathDirection(0, 1, 0), VekMathDirection(0, 0, 1),
                             VekMathDirection(1, 0, 0));

VekMathAxis FrameAt(double x) {
  return {{x, 0, 0}, VekMathDirection(0, 1, 0), VekMathDirection(0, 0, 1), kToolFrame.GetThirdDirection()};
}

double Along(const VekMathPoint& p) { return p.x; }

class EnvelopeFunctionTest : public KernelTest {
 protected:
  struct Tool {
    std::string name;
    VekSurface* surface;
  };

  /// One face of each kind that a tool of revolution has, about the X axis.
  std::vector<Tool> Tools() {
    VekCurve& profile = *factory.CreateNurbsCurve(
        {VekKnotVector::Bezier(2), {{0, 4, 0}, {5, 8, 0}, {10, 4, 0}}});  // the free-form tool's arch
    return {
        {"plane", factory.CreatePlane(VekMathPlane({10, 0, 0}, VekMathDirection(0, 1, 0), VekMathDirection(0, 0, 1)))},
        {"cylinder", factory.CreateCylinder(FrameAt(0), 5, {0, 10})},
        {"cone", factory.CreateCone(FrameAt(2), 5, -0.4, {0, 6})},
        {"sphere", SphereCap()},
        {"torus", factory.CreateTorus(FrameAt(9), 4, 1)},
        {"revolution",
         factory.CreateRevolutionSurface(profile, VekMathPoint(0, 0, 0), VekMathVector(1, 0, 0), {0, Vek2PI})},
    };
  }

  VekSurface* SphereCap() {
    VekSphere* sphere = factory.CreateSphere(FrameAt(25), 5);
    VekSurLimits limits = sphere->GetLimits();
    limits.v = {-0.5 * VekPI * 5, 0};  // the back half, scale 5
    sphere->SetLimits(limits);
    return sphere;
  }

  /// The face record as an envelope definition gives it: boundary points on the circles at the ends of the profile.
  static VekVswpEnvelopeFace Face(const VekSurface& surface, VekVswpNeighbourKind side0 = VekVswpNeighbourKind::kCurved,
                                  VekVswpNeighbourKind side1 = VekVswpNeighbourKind::kCurved) {
    VekVswpEnvelopeFace face;
    face.surface = &surface;
    face.axis_direction = kToolFrame.GetThirdDirection();
    const VekSurLimits limits = surface.GetLimits();
    VekMathPoint a, b;
    if (surface.As<VekPlane>()) {
      a = surface.EvalPoint({5, 0});
      b = surface.EvalPoint({5, 0});
    } else if (surface.As<VekRevolutionSurface>()) {
      a = surface.EvalPoint({limits.u.low, 1.0});
      b = surface.EvalPoint({limits.u.high, 1.0});
    } else {
      a = surface.EvalPoint({1.0, limits.v.low});
      b = surface.EvalPoint({1.0, limits.v.high});
    }
    face.boundary_points = Along(a) >= Along(b) ? std::array{a, b} : std::array{b, a};
    face.neighbours = {side0, side1};
    face.solver_tolerance = 0.01;
    face.confusion_tolerance = 1e-6;
    return face;
  }

  std::vector<std::pair<std::string, VekBodyMotion>> Motions() {
    std::vector<std::pair<std::string, VekBodyMotion>> motions;
    auto add = [&](std::string name, auto build) {
      auto impl = VekMakeRef<VekBodyMotionImpl>();
      build(*impl);
      motions.emplace_back(std::move(name), VekBodyMotion(impl));
    };
    add("line", [](VekBodyMotionImpl& m) { m.AddTranslation({0, 40, 0}); });
    add("oblique", [](VekBodyMotionImpl& m) { m.AddTranslation({-13, 40, -7}); });
    add("rotation", [](VekBodyMotionImpl& m) {
      m.AddRotation(VekMathLine({2, 3, -1}, VekMathDirection(0.3, 0.4, 0.86), 1), 1.2);
    });
    add("screw", [](VekBodyMotionImpl& m) {
      m.AddScrew(VekMathLine({0, 10, 0}, VekMathDirection(0, 0, 1), 1), 2.0, 5.0);
    });
    VekCurve& path =
        *factory.CreateNurbsCurve({VekKnotVector::Bezier(3), {{0, 0, 0}, {0, 20, 0}, {0, 30, 15}, {0, 50, 15}}});
    add("curve", [&](VekBodyMotionImpl& m) { m.AddCurveTranslation(path, path.GetLimits()); });
    VekLaw& law = *factory.CreateSplineLaw(std::array{0.0, 0.5, 1.0}, std::array{0.0, 0.4, 1.5});
    add("general", [&](VekBodyMotionImpl& m) { m.AddGeneral(path, path.GetLimits(), law, VekMathDirection(0, 1, 1)); });
    return motions;
  }

  /// The point of body coordinates q at t, from the motion itself.
  static VekMathPoint Placed(const VekBodyMotion& motion, const VekMathPoint& q, double t) {
    return motion.Get().Evaluate(t, 0).placement * q;
  }

  /// The velocity of body point q at t, by central differences of the motion's placements.
  static VekMathVector Velocity(const VekBodyMotion& motion, const VekMathPoint& q, double t) {
    const double h = 1e-5;
    return (Placed(motion, q, t + h) - Placed(motion, q, t - h)) / (2 * h);
  }

  /// The unit normal of the surface at the tool point nearest q, from the surface's own evaluation.
  static VekMathVector SurfaceNormal(const VekSurface& surface, const VekMathPoint& q, double theta, double v) {
    if (const auto* elementary = surface.As<VekElementarySurface>()) {
      return surface.EvalNormal(elementary->GetParam(q));
    }
    const auto& revolution = *surface.As<VekRevolutionSurface>();
    return surface.EvalNormal({v, revolution.GetParamOfAngle(theta)});
  }

  static double DistanceToSurface(const VekSurface& surface, const VekMathPoint& q) {
    if (const auto* elementary = surface.As<VekElementarySurface>()) {
      return surface.EvalPoint(elementary->GetParam(q)).DistanceTo(q);
    }
    return 0;  // checked through the normal only
  }
};

// The heart of the envelope: wherever the function says a tool point grazes, the surface's normal there is
// perpendicular to that point's velocity, both taken independently of the function.
TEST_F(EnvelopeFunctionTest, CharacteristicPointsSatisfyTheEnvelopeCondition) {
  for (const auto& named : Motions()) {
    const std::string& motion_name = named.first;
    const VekBodyMotion& motion = named.second;
    for (const Tool& tool : Tools()) {
      SCOPED_TRACE(tool.name + " under " + motion_name);
      const VekVswpEnvelopeFunction function(Face(*tool.surface), motion, {0, 1}, nullptr);
      const VekMathInterval range = tool.name == "plane" ? VekMathInterval{1, 5} : function.GetProfileRange();
      int checked = 0;
      for (double t : {0.2, 0.5, 0.8}) {
        const VekMathTransformation placement = motion.Get().Evaluate(t, 0).placement;
        const VekMathTransformation back = *placement.ComputeInverse();
        for (int i = 1; i < 8; ++i) {
          const double v = range.At(i / 8.0);
          const VekVswpPQR pqr = function.GetPQR(v, t);
          if (pqr.p * pqr.p + pqr.q * pqr.q - pqr.r * pqr.r < 1e-6) continue;  // no grazing on this parallel
          for (int branch : {0, 1}) {
            const VekMathPoint x(function.EvalCharacteristicPoint(v, t, branch, 0, false));
            const VekMathPoint q = back * x;
            const double theta = function.GetCharacteristicAngle(v, t, branch).angle.Radians();
            EXPECT_LT(DistanceToSurface(*tool.surface, q), 1e-9);
            const VekMathVector normal = placement * SurfaceNormal(*tool.surface, q, theta, v);
            const VekMathVector velocity = Velocity(motion, q, t);
            EXPECT_LT(std::abs(normal.Dot(velocity)), 1e-6 * std::max(1.0, velocity.Norm()))
                << "v " << v << " t " << t << " branch " << branch;
            EXPECT_NEAR(function.EvalEnvelopeCondition(theta, v, t), 0, 1e-9 * std::max(1.0, velocity.Norm()));
            ++checked;
          }
        }
      }
      // A plane grazes only where the motion turns it enough (its rim is checked on its own below).
      if (tool.name != "plane") {
        EXPECT_GT(checked, 6);
      }
    }
  }
}

TEST_F(EnvelopeFunctionTest, CylinderAlongALineHasClosedFormPQR) {
  VekSurface& cylinder = *factory.CreateCylinder(FrameAt(0), 5, {0, 10});
  const VekMathVector speed(-3, 40, 12);
  auto impl = VekMakeRef<VekBodyMotionImpl>();
  impl->AddTranslation(speed, 2);  // velocity speed / 2
  const VekVswpEnvelopeFunction function(Face(cylinder), VekBodyMotion(impl), {0, 2}, nullptr);
  const VekMathAxis& frame = function.GetToolFrame();
  const VekMathVector u = speed / 2;
  for (double v : {0.5, 7.0}) {
    const VekVswpPQR pqr = function.GetPQR(v, 0.7);
    EXPECT_NEAR(pqr.p, u.Dot(frame.GetFirstDirection()), 1e-12);
    EXPECT_NEAR(pqr.q, u.Dot(frame.GetSecondDirection()), 1e-12);
    EXPECT_NEAR(pqr.r, 0, 1e-12);
    // The two grazing lines are opposite, at the angles where the velocity is tangent.
    const VekVswpAngle a = function.GetCharacteristicAngle(v, 0.7, 0).angle;
    const VekVswpAngle b = function.GetCharacteristicAngle(v, 0.7, 1).angle;
    EXPECT_NEAR(a.cos, -b.cos, 1e-12);
    EXPECT_NEAR(a.sin, -b.sin, 1e-12);
  }
  // Along its own axis the cylinder's parallels graze nowhere but the rims would: R = -(U.Z) r' = 0 and P = Q = 0.
  auto along_axis = VekMakeRef<VekBodyMotionImpl>();
  along_axis->AddTranslation({30, 0, 0});
  const VekVswpEnvelopeFunction plunge(Face(cylinder), VekBodyMotion(along_axis), {0, 1}, nullptr);
  const VekVswpPQR still = plunge.GetPQR(3, 0.5);
  EXPECT_EQ(still.p, 0);
  EXPECT_EQ(still.q, 0);
  EXPECT_NEAR(still.r, 0, 1e-15);
  EXPECT_TRUE(FailsCleanly([&] { plunge.GetCharacteristicAngle(3, 0.5, 0); }, "VswpEnvelopeFunction"));
}

TEST_F(EnvelopeFunctionTest, DerivativesAgreeWithCentralDifferences) {
  const double h = 1e-5;
  for (const auto& named : Motions()) {
    const std::string& motion_name = named.first;
    const VekBodyMotion& motion = named.second;
    for (const Tool& tool : Tools()) {
      SCOPED_TRACE(tool.name + " under " + motion_name);
      const VekVswpEnvelopeFunction function(Face(*tool.surface), motion, {0, 1}, nullptr);
      const double v = tool.name == "plane" ? 3.0 : function.GetProfileRange().At(0.4);
      const double t = 0.45, theta = 0.7;
      // P, Q, R: first partials against differences of values, second ones against differences of first ones.
      const auto d = function.GetPQRAndDerivatives(v, t);
      const auto dv_plus = function.GetPQRAndDerivatives(v + h, t);
      const auto dv_minus = function.GetPQRAndDerivatives(v - h, t);
      const auto dt_plus = function.GetPQRAndDerivatives(v, t + h);
      const auto dt_minus = function.GetPQRAndDerivatives(v, t - h);
      auto check = [&](auto member) {
        const auto& x = d.*member;
        const double scale = 1e-5 * std::max(1.0, std::abs(x.value) + std::abs(x.v) + std::abs(x.t));
        EXPECT_NEAR(x.v, ((dv_plus.*member).value - (dv_minus.*member).value) / (2 * h), scale);
        EXPECT_NEAR(x.t, ((dt_plus.*member).value - (dt_minus.*member).value) / (2 * h), scale);
        EXPECT_NEAR(x.vv, ((dv_plus.*member).v - (dv_minus.*member).v) / (2 * h), 10 * scale);
        EXPECT_NEAR(x.tt, ((dt_plus.*member).t - (dt_minus.*member).t) / (2 * h), 10 * scale);
        EXPECT_NEAR(x.vt, ((dt_plus.*member).v - (dt_minus.*member).v) / (2 * h), 10 * scale);
      };
      check(&korvex::sweptvolume::VekVswpPQRDerivatives::p);
      check(&korvex::sweptvolume::VekVswpPQRDerivatives::q);
      check(&korvex::sweptvolume::VekVswpPQRDerivatives::r);
      EXPECT_NEAR(d.p.value, function.GetPQR(v, t).p, 1e-12);

      // S(theta, v, t): each partial against differences of the point or of a first partial.
      std::array<double, 3> at = {theta, v, t};
      auto moved = [&](int index, double step, int i) {
        std::array<double, 3> x = at;
        if (index > 0) x[index - 1] += step;
        return function.EvalSurfacePoint(x[0], x[1], x[2], i, 0);
      };
      for (int i = 1; i <= 3; ++i) {
        const VekMathVector numeric = (moved(i, h, 0) - moved(i, -h, 0)) / (2 * h);
        EXPECT_LT((function.EvalSurfacePoint(theta, v, t, i, 0) - numeric).Norm(), 1e-5) << "index " << i;
        for (int j = i; j <= 3; ++j) {
          const VekMathVector second = (moved(j, h, i) - moved(j, -h, i)) / (2 * h);
          EXPECT_LT((function.EvalSurfacePoint(theta, v, t, i, j) - second).Norm(), 1e-4) << i << j;
          EXPECT_EQ(function.EvalSurfacePoint(theta, v, t, i, j), function.EvalSurfacePoint(theta, v, t, j, i));
        }
      }

      // The characteristic point along the curve and along the motion.
      const VekVswpPQR pqr = function.GetPQR(v, t);
      if (pqr.p * pqr.p + pqr.q * pqr.q - pqr.r * pqr.r > 1e-3) {
        for (int branch : {0, 1}) {
          auto point = [&](double vv, double tt) { return function.EvalCharacteristicPoint(vv, tt, branch, 0, true); };
          const VekMathVector along_v = (point(v + h, t) - point(v - h, t)) / (2 * h);
          const VekMathVector along_t = (point(v, t + h) - point(v, t - h)) / (2 * h);
          EXPECT_LT((function.EvalCharacteristicPoint(v, t, branch, 1, true) - along_v).Norm(), 1e-5);
          EXPECT_LT((function.EvalCharacteristicPoint(v, t, branch, 1, false) - along_t).Norm(), 1e-5);
        }
      }
    }
  }
}

TEST_F(EnvelopeFunctionTest, MotionEvaluatorGivesToolFrameVelocitiesAndTheirDerivatives) {
  const double h = 1e-5;
  for (const auto& named : Motions()) {
    const std::string& motion_name = named.first;
    const VekBodyMotion& motion = named.second;
    SCOPED_TRACE(motion_name);
    const VekVswpMotionEvaluator evaluator(motion, {0, 1});
    const double t = 0.35;
    const auto& state = evaluator.EvaluateMotion(t);
    const VekBodyMotionState reference = motion.Get().Evaluate(t, 1);
    // Velocities in the tool's own frame: R^T of the absolute ones.
    const VekMath3x3Matrix back = reference.placement.GetMatrix().Transposed();
    EXPECT_LT((state.omega - back * reference.angular_velocity).Norm(), 1e-12);
    EXPECT_LT((state.velocity - back * reference.linear_velocity).Norm(), 1e-12);
    const auto d = evaluator.EvaluateVelocityDerivatives(t);
    auto omega = [&](double s) { return VekVswpMotionEvaluator(motion, {0, 1}).EvaluateMotion(s).omega; };
    auto velocity = [&](double s) { return VekVswpMotionEvaluator(motion, {0, 1}).EvaluateMotion(s).velocity; };
    auto d_omega = [&](double s) { return evaluator.EvaluateVelocityDerivatives(s).d_omega; };
    auto d_velocity = [&](double s) { return evaluator.EvaluateVelocityDerivatives(s).d_velocity; };
    EXPECT_LT((d.d_omega - (omega(t + h) - omega(t - h)) / (2 * h)).Norm(), 1e-5);
    EXPECT_LT((d.d_velocity - (velocity(t + h) - velocity(t - h)) / (2 * h)).Norm(), 1e-4);
    EXPECT_LT((d.dd_omega - (d_omega(t + h) - d_omega(t - h)) / (2 * h)).Norm(), 1e-4);
    EXPECT_LT((d.dd_velocity - (d_velocity(t + h) - d_velocity(t - h)) / (2 * h)).Norm(), 1e-3);
  }
}

TEST_F(EnvelopeFunctionTest, MotionEvaluatorTakesLimitsFromInsideItsInterval) {
  auto impl = VekMakeRef<VekBodyMotionImpl>();
  impl->AddTranslation({0, 10, 0}, 0.5);
  impl->AddTranslation({0, 0, 10}, 0.5);
  const VekBodyMotion motion(impl);
  // At the shared end each interval sees the velocity of its own piece.
  EXPECT_EQ(VekVswpMotionEvaluator(motion, {0, 0.5}).EvaluateMotion(0.5).velocity, VekMathVector(0, 20, 0));
  EXPECT_EQ(VekVswpMotionEvaluator(motion, {0.5, 1}).EvaluateMotion(0.5).velocity, VekMathVector(0, 0, 20));
  EXPECT_EQ(VekVswpMotionEvaluator(motion, {0.5, 1}).EvaluateMotion(1).velocity, VekMathVector(0, 0, 20));
}

TEST_F(EnvelopeFunctionTest, ProfileParameterInvertsTheMeridian) {
  for (const Tool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    const VekVswpEnvelopeFunction function(Face(*tool.surface), Motions().front().second, {0, 1}, nullptr);
    const VekMathInterval range = tool.name == "plane" ? VekMathInterval{0, 5} : function.GetProfileRange();
    const VekMathAxis& frame = function.GetToolFrame();
    for (double fraction : {0.0, 0.3, 0.9}) {
      const double v = range.At(fraction);
      const auto m = function.EvalProfile(v);
      const VekMathPoint point = frame.GetOrigin() + m.r[0] * VekMathVector(frame.GetFirstDirection()) +
                                 m.h[0] * VekMathVector(frame.GetThirdDirection());
      EXPECT_NEAR(function.GetProfileParameter(point), v, 1e-9);
      // The meridian point is the surface's: its distance to the surface is nil.
      EXPECT_LT(DistanceToSurface(*tool.surface, point), 1e-9);
    }
  }
}

TEST_F(EnvelopeFunctionTest, EndsAndNeighboursFollowTheProfile) {
  VekSurface& cylinder = *factory.CreateCylinder(FrameAt(0), 5, {0, 10});
  const VekBodyMotion motion = Motions().front().second;
  using K = VekVswpNeighbourKind;
  struct Case {
    K side0, side1;
    bool joined;
    double first;
  };
  // v runs from x = 0 (side 1) to x = 10 (side 0): the profile runs from side 1 to side 0.
  for (const Case& c : {Case{K::kCurved, K::kCurved, true, 0}, Case{K::kPlanar, K::kCurved, true, 0},
                        Case{K::kCurved, K::kMissing, true, 10}, Case{K::kMissing, K::kPlanar, false, 0}}) {
    const VekVswpEnvelopeFunction function(Face(cylinder, c.side0, c.side1), motion, {0, 1}, nullptr);
    EXPECT_EQ(function.GetProfileOrientation(), -1);
    EXPECT_EQ(function.GetUpperEnd(), 10);
    EXPECT_EQ(function.GetLowerEnd(), 0);
    const auto joined = function.GetJoinedEnd();
    ASSERT_EQ(joined.has_value(), c.joined);
    if (joined) {
      EXPECT_EQ(joined->first, c.first);
    }
  }
  EXPECT_TRUE(
      VekVswpEnvelopeFunction(Face(cylinder, K::kMissing, K::kMissing), motion, {0, 1}, nullptr).HasNoNeighbour());
  // A planar face's profile range does not depend on the plane's limits.
  VekSurface& plane = *factory.CreatePlane(
      VekMathPlane({10, 0, 0}, VekMathDirection(0, 1, 0), VekMathDirection(0, 0, 1)), {{-1, 1}, {-1, 1}});
  EXPECT_EQ(VekVswpEnvelopeFunction(Face(plane), motion, {0, 1}, nullptr).GetProfileRange(),
            (VekMathInterval{-329, 329}));
}

TEST_F(EnvelopeFunctionTest, TorusGrazingPointsSatisfyTheEnvelopeCondition) {
  VekTorus& torus = *factory.CreateTorus(FrameAt(9), 4, 1);
  const double h = 1e-5;
  for (const auto& named : Motions()) {
    const std::string& motion_name = named.first;
    const VekBodyMotion& motion = named.second;
    SCOPED_TRACE(motion_name);
    const VekVswpEnvelopeFunction function(Face(torus), motion, {0, 1}, nullptr);
    for (double t : {0.3, 0.7}) {
      const VekMathTransformation placement = motion.Get().Evaluate(t, 0).placement;
      const VekMathTransformation back = *placement.ComputeInverse();
      for (double theta : {0.4, 2.0, 4.5}) {
        for (int branch : {0, 1}) {
          const VekMathPoint x(*function.EvalTorusEnvelopePoint(theta, t, branch, false, 0, false));
          const VekMathPoint q = back * x;
          EXPECT_LT(DistanceToSurface(torus, q), 1e-9);
          const VekMathVector normal = placement * torus.EvalNormal(torus.GetParam(q));
          const VekMathVector velocity = Velocity(motion, q, t);
          EXPECT_LT(std::abs(normal.Dot(velocity)), 1e-6 * std::max(1.0, velocity.Norm()));
          // The tube angle solves A cos + B sin = 0; its derivatives agree with differences.
          auto point = [&](double th, double tt) {
            return *function.EvalTorusEnvelopePoint(th, tt, branch, false, 0, false);
          };
          EXPECT_LT((*function.EvalTorusEnvelopePoint(theta, t, branch, false, 1, true) -
                     (point(theta + h, t) - point(theta - h, t)) / (2 * h))
                        .Norm(),
                    1e-5);
          EXPECT_LT((*function.EvalTorusEnvelopePoint(theta, t, branch, false, 1, false) -
                     (point(theta, t + h) - point(theta, t - h)) / (2 * h))
                        .Norm(),
                    1e-5);
          const VekMathPoint same = function.EvalTorusPoint(t, theta, std::nullopt, branch);
          EXPECT_LT(same.DistanceTo(x), 1e-12);
        }
      }
      // The grazing pair's partials.
      const auto d = function.GetTorusGrazingPairDerivatives(1.1, t);
      const auto pair = [&](double th, double tt) { return function.GetTorusGrazingPair(th, tt); };
      EXPECT_NEAR(d.a[1], (pair(1.1 + h, t).a - pair(1.1 - h, t).a) / (2 * h), 1e-5);
      EXPECT_NEAR(d.b[1], (pair(1.1 + h, t).b - pair(1.1 - h, t).b) / (2 * h), 1e-5);
      EXPECT_NEAR(d.a[2], (pair(1.1, t + h).a - pair(1.1, t - h).a) / (2 * h), 1e-4);
      EXPECT_NEAR(d.b[2], (pair(1.1, t + h).b - pair(1.1, t - h).b) / (2 * h), 1e-4);
    }
  }
  // Along the tool axis A = 0 and B = U.Z: the outer and inner equators of the tube graze, where the normal is
  // radial, while the top and bottom circles lead and trail.
  auto plunge = VekMakeRef<VekBodyMotionImpl>();
  plunge->AddTranslation({-30, 0, 0});
  const VekVswpEnvelopeFunction function(Face(torus), VekBodyMotion(plunge), {0, 1}, nullptr);
  const auto pair = function.GetTorusGrazingPair(0.8, 0.5);
  EXPECT_NEAR(pair.a, 0, 1e-12);
  EXPECT_NEAR(pair.b, -30, 1e-12);
  const VekVswpAngle phi = function.GetTorusTubeAngle(0.5, 0.8, std::nullopt, 0);
  EXPECT_NEAR(std::abs(phi.cos), 1, 1e-12);
}

TEST_F(EnvelopeFunctionTest, DegeneracyOfATorusVanishesWhicheverWayTheMotionRuns) {
  // A rotation about a line through (a, 0, 0), a the major radius, tilted out of the tool's radial plane: there
  // |U.Z| sqrt(q) = a |w| at t = 0, with U.Z > 0 turning one way and U.Z < 0 the other.
  VekTorus& torus = *factory.CreateTorus(FrameAt(0), 4, 1);
  for (double angle : {1.0, -1.0}) {
    for (double offset : {4.0, 6.0}) {
      auto impl = VekMakeRef<VekBodyMotionImpl>();
      // In tool-frame terms the axis runs along (Y + Z); in absolute terms (0, 1, 1) is (Y, Z) and X the tool axis.
      impl->AddRotation(VekMathLine({0, -offset, 0}, VekMathDirection(1, 0, 1), 1), angle);
      const VekVswpEnvelopeFunction function(Face(torus), VekBodyMotion(impl), {0, 1}, nullptr);
      const double measure = function.GetDegeneracyMeasure(0, true);
      const double old_form = function.GetDegeneracyMeasure(0, true, 4.0);
      EXPECT_NEAR(measure, old_form, 1e-12);
      const double expected_zero = offset == 4.0;
      if (expected_zero) {
        EXPECT_NEAR(measure, 0, 1e-12);
      } else {
        EXPECT_GT(measure, 1e-3);
      }
      // Mode 0 does not depend on the radius.
      EXPECT_EQ(function.GetDegeneracyMeasure(0, false), function.GetDegeneracyMeasure(0, false, 17.0));
    }
  }
}

TEST_F(EnvelopeFunctionTest, DiscGrazesAtTwoRimPoints) {
  VekSurface& plane =
      *factory.CreatePlane(VekMathPlane({10, 0, 0}, VekMathDirection(0, 1, 0), VekMathDirection(0, 0, 1)));
  for (const auto& named : Motions()) {
    const std::string& motion_name = named.first;
    const VekBodyMotion& motion = named.second;
    if (motion_name == "line" || motion_name == "curve") continue;  // a sideways translation grazes nowhere
    SCOPED_TRACE(motion_name);
    const VekVswpEnvelopeFunction function(Face(plane), motion, {0, 1}, nullptr);
    const double rho = 5, t = 0.5;
    const auto pqr = function.GetDiscPQR(t);
    if (pqr.p * pqr.p + pqr.q * pqr.q - pqr.r * pqr.r / (rho * rho) <= 0) continue;
    const VekMathTransformation placement = motion.Get().Evaluate(t, 0).placement;
    const VekMathTransformation back = *placement.ComputeInverse();
    const VekMathVector normal = placement * VekMathVector(1, 0, 0);
    for (double lambda : {0.0, 1.0}) {
      const auto rim = function.EvalDiscEnvelopePoint(lambda, rho, t);
      const VekMathPoint q = back * rim.point;
      EXPECT_NEAR(q.x, 10, 1e-9);
      EXPECT_NEAR(std::hypot(q.y, q.z), rho, 1e-9);
      const VekMathVector velocity = Velocity(motion, q, t);
      EXPECT_LT(std::abs(normal.Dot(velocity)), 1e-6 * std::max(1.0, velocity.Norm()));
    }
    const auto a = function.EvalDiscEnvelopePoint(1, rho, t), b = function.EvalDiscEnvelopePoint(0, rho, t);
    EXPECT_LT((a.derivative - (a.point - b.point)).Norm(), 1e-9);
  }
}

TEST_F(EnvelopeFunctionTest, RefusesWhatItCannotEvaluate) {
  VekSurface& nurbs = *factory.CreateNurbsSurface(
      {VekKnotVector::Bezier(1), VekKnotVector::Bezier(1), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}});
  const VekBodyMotion motion = Motions().front().second;
  EXPECT_TRUE(FailsCleanly(
      [&] {
        VekVswpEnvelopeFunction(Face(nurbs), motion, {0, 1}, nullptr);
      },
      "VswpUnknownSurface"));
  VekSurface& cylinder = *factory.CreateCylinder(FrameAt(0), 5, {0, 10});
  const VekVswpEnvelopeFunction function(Face(cylinder), motion, {0, 1}, nullptr);
  EXPECT_TRUE(FailsCleanly([&] { function.GetTorusGrazingPair(0, 0.5); }, "VswpNotATorus"));
  EXPECT_TRUE(FailsCleanly([&] { function.GetDiscPQR(0.5); }, "VswpNotAPlane"));
  EXPECT_FALSE(function.GetTorusSingularTubeAngle(0, 0.5, 0).has_value());
  // Just short of grazing the double angle is kept; far from it there is none.
  const VekVswpAngle double_angle = function.SolveCharacteristicAngle(0, {3, 4, 5 * (1 + 1e-12)});
  EXPECT_NEAR(double_angle.cos, -0.6, 1e-9);
  EXPECT_NEAR(double_angle.sin, -0.8, 1e-9);
  EXPECT_TRUE(FailsCleanly([&] { function.SolveCharacteristicAngle(0, {3, 4, 6}); }, "VswpEnvelopeFunction"));
  EXPECT_EQ(function.GetSurfaceKind(), VekVswpSurfaceKind::kCylinder);
}

}  // namespace

namespace {

TEST_F(EnvelopeFunctionTest, TorusAxisAngleSideAndConnectionArc) {
  VekSurface& cylinder = *factory.CreateCylinder(FrameAt(0), 5, {0, 10});
  VekTorus& torus = *factory.CreateTorus(FrameAt(10), 4, 1);  // its outer equator is the cylinder's rim at x = 10
  auto impl = VekMakeRef<VekBodyMotionImpl>();
  impl->AddTranslation({6, 40, -10});
  const VekBodyMotion motion(impl);
  const VekVswpEnvelopeFunction shank(Face(cylinder), motion, {0, 1}, nullptr);
  const VekVswpEnvelopeFunction rim(Face(torus), motion, {0, 1}, nullptr);

  // The axis angles are those where e(theta) is perpendicular to the sideways velocity: A vanishes there.
  for (int branch : {0, 1}) {
    const double theta = rim.GetTorusAxisAngle(0.5, branch);
    EXPECT_NEAR(rim.GetTorusGrazingPair(theta, 0.5).a, 0, 1e-12);
  }
  EXPECT_NEAR(std::abs(rim.GetTorusAxisAngle(0.5, 0) - rim.GetTorusAxisAngle(0.5, 1)), VekPI, 1e-12);
  // Moving along the axis the singular tube angle is an equator, one per branch.
  const auto singular = rim.GetTorusSingularTubeAngle(0.3, 0.5, 0);
  ASSERT_TRUE(singular.has_value());
  EXPECT_EQ(singular->cos, 1);
  EXPECT_EQ(rim.GetTorusSingularTubeAngle(0.3, 0.5, 1)->cos, -1);

  // Which side of the profile a direction points to, at a point turned away from the profile's half-plane: the
  // cylinder's profile runs from x = 0 (side 1) to x = 10 (side 0), so its kept side is inside.
  const double t = 0.25;
  const VekMathVector shift(6 * t, 40 * t, -10 * t);
  const VekMathPoint on_shank = VekMathPoint(4, 5 * std::cos(2.0), 5 * std::sin(2.0)) + shift;
  const VekMathVector outwards(0, std::cos(2.0), std::sin(2.0));
  EXPECT_EQ(shank.GetProfileOrientation(), -1);
  EXPECT_FALSE(shank.IsProfileSideKept(on_shank, outwards, t));
  EXPECT_TRUE(shank.IsProfileSideKept(on_shank, -outwards, t));

  // The arc between the grazing points of the shared circle, and the gap test across it.
  const double vb = torus.GetParam({10, 5, 0}).v / torus.GetScale(VekSurDirection::kV);
  for (double lambda : {0.0, 0.4, 1.0}) {
    const VekMathPoint p = shank.EvalConnectionArcPoint(rim, 10, vb, 0, 0, 1, t, lambda, 1e-9);
    EXPECT_NEAR((p - shift).x, 10, 1e-9);
    EXPECT_NEAR(std::hypot((p - shift).y, (p - shift).z), 5, 1e-9);
  }
  // Its ends are the shank's grazing point of branch 0 and the rim's of branch 1, in the order their angles give.
  const VekMathPoint start = shank.EvalConnectionArcPoint(rim, 10, vb, 0, 0, 1, t, 0);
  const VekMathPoint end = shank.EvalConnectionArcPoint(rim, 10, vb, 0, 0, 1, t, 1);
  const VekMathPoint a(shank.EvalCharacteristicPoint(10, t, 0, 0, false));
  const VekMathPoint b(rim.EvalCharacteristicPoint(vb, t, 1, 0, false));
  EXPECT_LT(std::min(start.DistanceTo(a) + end.DistanceTo(b), start.DistanceTo(b) + end.DistanceTo(a)), 1e-9);
  EXPECT_TRUE(
      FailsCleanly([&] { shank.EvalConnectionArcPoint(rim, 9, vb, 0, 0, 1, t, 0.5, 1e-3); }, "VswpEnvelopeFunction"));
}

}  // namespace
