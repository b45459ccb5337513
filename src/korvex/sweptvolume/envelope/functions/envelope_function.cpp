/*
 * Finds where a moving tool face grazes the volume it sweeps. The constructor reduces the face, a
 * plane or a surface of revolution, to a frame (o_, x_, y_, z_) and a meridian r(v), h(v). Each
 * query then joins the meridian from EvalProfile with the motion from MotionAt into P cos(theta) +
 * Q sin(theta) + R = 0, solves that for an angle, and carries the resulting tool point to its
 * place at time t. A torus is solved the other way round, for the tube angle at a given theta, and
 * a planar disc for the two grazing points of its rim. Branch numbers choose between the two roots
 * throughout.
 */
#include "sweptvolume/envelope/functions/envelope_function.h"

#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/geometry/curves/curve.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/geometry/surfaces/profile_surfaces.h>
#include <vek/math/constants.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace korvex::sweptvolume {

namespace {

// Bound of the signed profile parameter of a plane. The range is symmetric about the axis and does
// not depend on the size of the disc, so callers must not read the rim radius from it.
constexpr double kPlaneProfileLimit = 329;

// For states found while computing, such as a vanishing pair or a parallel without grazing point.
// Wrong arguments from the caller raise VekInputError instead.
[[noreturn]] void Fail(const std::string& message) {
  VekNoxnull();
  VekThrow<VekInternalError>("VswpEnvelopeFunction", message);
}

// Called with (-sin, cos) in place of (cos, sin) it gives the derivative of the radial direction
// with respect to theta.
VekMathVector Rotated(const VekMathVector& x, const VekMathVector& y, double cos_theta, double sin_theta) {
  return cos_theta * x + sin_theta * y;
}

}  // namespace

// atan2 looks only at the ratio and the signs, so a pair slightly off unit length still gives its
// angle, in the range from -pi to pi.
double VekVswpAngle::Radians() const { return std::atan2(sin, cos); }

/// The motion at one time in the tool frame: omega, the velocity U of the axis origin, their derivatives when asked.
struct VekVswpEnvelopeFunction::Motion {
  VekVswpMotionState state;
  VekMathVector omega;
  VekMathVector u;
  VekMathVector d_omega;
  VekMathVector d_u;
  VekMathVector dd_omega;
  VekMathVector dd_u;
};

VekVswpEnvelopeFunction::VekVswpEnvelopeFunction(const VekVswpEnvelopeFace& face, const VekBodyMotion& motion,
                                                 const VekMathInterval& interval,
                                                 const VekSoftwareConfiguration* configuration,
                                                 const VekVswpMotionEvaluator* evaluator)
    : surface_(face.surface),
      e_(face.solver_tolerance),
      c_(face.confusion_tolerance),
      configuration_(configuration),
      levels_{GetNoxLevel(configuration, "VekVswpEnvelopeFunction::VekVswpEnvelopeFunction")} {
  if (!surface_) {
    VekNoxnull();
    VekThrow<VekInputError>("VswpNoSurface", "an envelope function was given a face without surface");
  }
  if (motion.IsNull()) {
    VekNoxnull();
    VekThrow<VekInputError>("VswpNoMotion", "an envelope function was given no motion");
  }
  // Taken as it comes and never normalised here, so it has to be a unit vector: the projections
  // below, y_ = Z x X and FromUnit all rely on that.
  const VekMathVector z = face.axis_direction;
  // The tool frame: the surface's own axis, or for a plane its centre on the tool axis.
  VekMathPoint origin;
  VekMathVector first;
  VekMathVector own_axis = z;
  if (const auto* plane = surface_->As<VekPlane>()) {
    kind_ = VekVswpSurfaceKind::kPlane;
    const VekMathPoint& p0 = face.boundary_points[0];
    // The plane's origin is the foot of the first boundary point on the tool axis, so the profile
    // height is 0 all along the disc.
    origin = face.axis_origin + ((p0 - face.axis_origin).Dot(z)) * z;
    first = plane->GetAxis().GetFirstDirection();
    range_ = {-kPlaneProfileLimit, kPlaneProfileLimit};
  } else if (const auto* elementary = surface_->As<VekElementarySurface>()) {
    const VekMathAxis& axis = elementary->GetAxis();
    origin = axis.GetOrigin();
    first = axis.GetFirstDirection();
    own_axis = axis.GetThirdDirection();
    const double scale = elementary->GetScale(VekSurDirection::kV);
    const VekCrvLimits limits = surface_->GetLimits().v;
    // Dividing by the scale turns the surface's own limits into the v that EvalProfile takes:
    // limits 0 to 20 with scale 2 give a range from 0 to 10.
    range_ = {limits.low / scale, limits.high / scale};
    if (const auto* cylinder = surface_->As<VekCylinder>()) {
      kind_ = VekVswpSurfaceKind::kCylinder;
      major_ = cylinder->GetRadius();
    } else if (const auto* cone = surface_->As<VekCone>()) {
      kind_ = VekVswpSurfaceKind::kCone;
      major_ = cone->GetRadius();
      cone_angle_ = cone->GetHalfAngle();
    } else if (const auto* sphere = surface_->As<VekSphere>()) {
      kind_ = VekVswpSurfaceKind::kSphere;
      major_ = sphere->GetRadius();
    } else if (const auto* torus = surface_->As<VekTorus>()) {
      kind_ = VekVswpSurfaceKind::kTorus;
      major_ = torus->GetMajorRadius();
      minor_ = torus->GetMinorRadius();
    } else {
      VekNoxnull();
      VekThrow<VekInputError>("VswpUnknownSurface", "a tool face lies on a surface that is not one of revolution");
    }
  } else if (const auto* revolution = surface_->As<VekRevolutionSurface>()) {
    kind_ = VekVswpSurfaceKind::kRevolution;
    origin = revolution->GetAxisOrigin();
    own_axis = revolution->GetAxisDirection();
    const VekCrvLimits limits = surface_->GetLimits().u;
    range_ = {limits.low, limits.high};
    // The first direction points at the profile, so that the profile lies in the half-plane of angle 0.
    const VekMathVector towards = revolution->GetProfile().EvalPoint(0.5 * (limits.low + limits.high)) - origin;
    first = towards - towards.Dot(own_axis) * own_axis;
    // The direction comes from the middle point of the profile alone. If that point lies on the
    // axis there is no half-plane to measure angles from.
    if (first.SquareNorm() == 0) Fail("the profile of a surface of revolution lies on its axis");
  } else {
    VekNoxnull();
    VekThrow<VekInputError>("VswpUnknownSurface", "a tool face lies on a surface that is not one of revolution");
  }
  // Records whether the surface's axis opposes the tool axis. All heights are measured along the
  // tool axis, so this sign has to enter once for every kind: in the range, in the cone's formulas
  // or through a projection.
  axis_sign_ = own_axis.Dot(z) < 0 ? -1 : 1;
  // Cone and revolution are left out because EvalProfile handles the direction itself, by
  // axis_sign_ for the cone and by projecting on Z for the revolution. Negating also swaps the
  // ends to keep low below high: a cylinder range from 2 to 10 becomes -10 to -2.
  if (kind_ == VekVswpSurfaceKind::kCylinder || kind_ == VekVswpSurfaceKind::kSphere ||
      kind_ == VekVswpSurfaceKind::kTorus) {
    // v is measured along Z: the surface's own v runs the other way when its axis is opposite.
    if (axis_sign_ < 0) range_ = {-range_.high, -range_.low};
  }
  // A right-handed frame about the tool axis, its first direction as the surface has it.
  o_ = origin.AsVector();
  z_ = z;
  // Removing the Z part before normalising makes X exactly perpendicular to Z, so that Z x X is
  // already a unit vector.
  x_ = (first - first.Dot(z_) * z_).Normalized();
  y_ = z_.Cross(x_);
  frame_ = VekMathAxis(origin, VekMathDirection::FromUnit(x_), VekMathDirection::FromUnit(y_),
                       VekMathDirection::FromUnit(z_));

  // Which way the profile runs, judged on the boundary points turned into the profile's half-plane.
  auto meridian_point = [this](double v) {
    // EvalProfile reads kind_, the radii, the cone angle, axis_sign_ and the frame vectors, so
    // everything above must be set before this is called.
    const VekVswpMeridian m = EvalProfile(v);
    return o_ + m.r[0] * x_ + m.h[0] * z_;
  };
  // Replaces the point's position around the axis by its distance from it. A boundary point may
  // lie at any angle, and only its radius and height can be compared with the meridian.
  auto in_half_plane = [this](const VekMathPoint& p) {
    const VekMathVector d = p.AsVector() - o_;
    return o_ + std::hypot(d.Dot(x_), d.Dot(y_)) * x_ + d.Dot(z_) * z_;
  };
  const VekMathVector a = meridian_point(range_.low);
  const VekMathVector b = meridian_point(range_.high);
  const VekMathVector p0 = in_half_plane(face.boundary_points[0]);
  const VekMathVector p1 = in_half_plane(face.boundary_points[1]);
  // The value 1 means that the boundary points follow increasing v. With the range ends at 0 and
  // 10 along a line and the points at 1 and 9, 100 > 1 and 81 > 1 give 1; with the points
  // exchanged the second test reads 1 > 81 and gives -1. Ties give -1 too.
  orientation_ =
      ((a - b).SquareNorm() > (a - p0).SquareNorm() && (b - p0).SquareNorm() > (b - p1).SquareNorm()) ? 1 : -1;
  auto curved = [](VekVswpNeighbourKind kind) { return kind == VekVswpNeighbourKind::kCurved; };
  // Neighbour 0 sits at the low end of the range when the orientation is 1 and at the high end
  // otherwise, so orientation_ must be known first. A flag is only ever cleared here, for a
  // neighbour of any kind but curved.
  if (!curved(face.neighbours[0])) (orientation_ == 1 ? start_joined_ : end_joined_) = false;
  if (!curved(face.neighbours[1])) (orientation_ == 1 ? end_joined_ : start_joined_) = false;
  no_neighbour_ =
      face.neighbours[0] == VekVswpNeighbourKind::kMissing && face.neighbours[1] == VekVswpNeighbourKind::kMissing;

  // A given evaluator is borrowed and has to outlive this object; the motion is then only tested
  // for null and the interval is not used. Otherwise the object owns the evaluator it builds from
  // both.
  if (evaluator) {
    evaluator_ = evaluator;
  } else {
    owned_evaluator_ = std::make_unique<VekVswpMotionEvaluator>(motion, interval);
    evaluator_ = owned_evaluator_.get();
  }
}

VekVswpEnvelopeFunction::~VekVswpEnvelopeFunction() = default;

double VekVswpEnvelopeFunction::GetHalfPi() { return VekPI / 2; }

// The meridian ---------------------------------------------------------------------------------------------------

VekVswpMeridian VekVswpEnvelopeFunction::EvalProfile(double v) const {
  VekVswpMeridian m;
  switch (kind_) {
    case VekVswpSurfaceKind::kPlane:
      // v is a signed radius here: negative values reach the half of the disc opposite to X.
      m.r = {v, 1, 0, 0};
      break;
    case VekVswpSurfaceKind::kCylinder:
      m.h = {v, 1, 0, 0};
      m.r = {major_, 0, 0, 0};
      break;
    case VekVswpSurfaceKind::kCone: {
      // Along a ruling from the frame's plane: (R + v sin b) X + v cos b W, W = the surface's axis.
      const double along = std::cos(cone_angle_) * axis_sign_;
      const double out = std::sin(cone_angle_);
      // With R = 10, a half angle of 30 degrees, v = 4 and agreeing axes this gives r = 10 + 4 *
      // 0.5 = 12 and h = 4 * 0.866 = 3.46.
      m.h = {v * along, along, 0, 0};
      m.r = {major_ + v * out, out, 0, 0};
      break;
    }
    case VekVswpSurfaceKind::kSphere:
    case VekVswpSurfaceKind::kTorus: {
      // A sphere is treated as a torus of major radius 0, v being the latitude: at v = pi/2 a
      // sphere of radius 5 has h = 5 and r = 0.
      const double b = kind_ == VekVswpSurfaceKind::kSphere ? major_ : minor_;
      const double centre = kind_ == VekVswpSurfaceKind::kSphere ? 0 : major_;
      const double c = std::cos(v), s = std::sin(v);
      m.h = {b * s, b * c, -b * s, -b * c};
      m.r = {centre + b * c, -b * s, -b * c, b * s};
      break;
    }
    case VekVswpSurfaceKind::kRevolution: {
      // Three derivatives are needed because the second v derivative of P and Q contains the third
      // derivative of the meridian. Only the point has the origin subtracted, since derivatives
      // are free vectors.
      const VekCrvEvalResult g = surface_->As<VekRevolutionSurface>()->GetProfile().Eval(v, 3);
      const VekMathVector d = g.point.AsVector() - o_;
      m.h = {d.Dot(z_), g.d1.Dot(z_), g.d2.Dot(z_), g.d3.Dot(z_)};
      m.r = {d.Dot(x_), g.d1.Dot(x_), g.d2.Dot(x_), g.d3.Dot(x_)};
      break;
    }
  }
  return m;
}

VekMathInterval VekVswpEnvelopeFunction::GetProfileRange() const { return range_; }

// When both ends are equally high the low end of the range is returned, here and in GetLowerEnd
// alike. A plane is such a case, as its height is constant.
double VekVswpEnvelopeFunction::GetUpperEnd() const {
  return EvalProfile(range_.high).h[0] > EvalProfile(range_.low).h[0] ? range_.high : range_.low;
}

double VekVswpEnvelopeFunction::GetLowerEnd() const {
  return EvalProfile(range_.high).h[0] < EvalProfile(range_.low).h[0] ? range_.high : range_.low;
}

// The joined end comes first, the opposite one second, and the flag is set when the joined end is
// the low one. With both ends joined the one nearer to v = 0 wins: a range from -10 to 2 gives the
// high end, and equal distances give the low end.
std::optional<VekVswpJoinedEnd> VekVswpEnvelopeFunction::GetJoinedEnd() const {
  const double low = range_.low, high = range_.high;
  if (end_joined_ && !start_joined_) return VekVswpJoinedEnd{high, low, false};
  if (start_joined_ && !end_joined_) return VekVswpJoinedEnd{low, high, true};
  if (start_joined_ && end_joined_) {
    if (std::abs(low) > std::abs(high)) return VekVswpJoinedEnd{high, low, false};
    return VekVswpJoinedEnd{low, high, true};
  }
  return std::nullopt;
}

// The envelope condition -----------------------------------------------------------------------------------------

VekVswpEnvelopeFunction::Motion VekVswpEnvelopeFunction::MotionAt(double t, bool derivatives) const {
  Motion motion;
  motion.state = evaluator_->EvaluateMotion(t);
  motion.omega = motion.state.omega;
  // Moves the velocity from the tool frame's origin to the axis origin. As o_ is fixed in the tool
  // frame, the derivatives below need no term with a derivative of o_.
  motion.u = motion.state.velocity + motion.omega.Cross(o_);
  if (derivatives) {
    const VekVswpVelocityDerivatives d = evaluator_->EvaluateVelocityDerivatives(t, true);
    motion.d_omega = d.d_omega;
    motion.d_u = d.d_velocity + d.d_omega.Cross(o_);
    motion.dd_omega = d.dd_omega;
    motion.dd_u = d.dd_velocity + d.dd_omega.Cross(o_);
  }
  return motion;
}

// The normal at (theta, v) is h' e - r' Z with e the radial direction, and its dot product with
// the velocity U + omega x (r e + h Z) must vanish. Collecting cos(theta), sin(theta) and the rest
// gives P, Q and R, with k = h h' + r r'. On a sphere k is 0, so only the motion of its centre
// counts.
VekVswpPQR VekVswpEnvelopeFunction::GetPQR(double v, double t) const {
  const VekVswpMeridian m = EvalProfile(v);
  const Motion motion = MotionAt(t, false);
  const double k = m.h[0] * m.h[1] + m.r[0] * m.r[1];
  return {motion.u.Dot(x_) * m.h[1] + motion.omega.Dot(y_) * k, motion.u.Dot(y_) * m.h[1] - motion.omega.Dot(x_) * k,
          -motion.u.Dot(z_) * m.r[1]};
}

VekVswpPQRDerivatives VekVswpEnvelopeFunction::GetPQRAndDerivatives(double v, double t) const {
  // One entry is kept, matched by exact equality of t and v, which serves repeated calls at the
  // same place. The method writes members although it is const, so calls on one object from
  // several threads have to be kept apart.
  if (cached_ && cached_t_ == t && cached_v_ == v) return cached_pqr_;
  const VekVswpMeridian m = EvalProfile(v);
  const Motion motion = MotionAt(t, true);
  const auto& h = m.h;
  const auto& r = m.r;
  const double k = h[0] * h[1] + r[0] * r[1];
  // k_v and k_vv are the product rule applied to k = h h' + r r'; the factor 3 collects the equal
  // terms of the second differentiation.
  const double k_v = h[1] * h[1] + h[0] * h[2] + r[1] * r[1] + r[0] * r[2];
  const double k_vv = 3 * h[1] * h[2] + h[0] * h[3] + 3 * r[1] * r[2] + r[0] * r[3];
  // Each of P, Q, R is (a velocity term) x (a meridian term) + (a rotation term) x (k or its derivatives).
  auto p = [&](const VekMathVector& u, const VekMathVector& w, double hh, double kk) {
    return u.Dot(x_) * hh + w.Dot(y_) * kk;
  };
  auto q = [&](const VekMathVector& u, const VekMathVector& w, double hh, double kk) {
    return u.Dot(y_) * hh - w.Dot(x_) * kk;
  };
  auto rr = [&](const VekMathVector& u, double rv) { return -u.Dot(z_) * rv; };
  const VekMathVector& u = motion.u;
  const VekMathVector& w = motion.omega;
  // The order in each list is value, v, t, vv, tt, vt. A v derivative moves on to the next
  // meridian term, a t derivative to the next motion term, since the meridian does not depend on t
  // and the motion not on v.
  VekVswpPQRDerivatives result;
  result.p = {p(u, w, h[1], k),
              p(u, w, h[2], k_v),
              p(motion.d_u, motion.d_omega, h[1], k),
              p(u, w, h[3], k_vv),
              p(motion.dd_u, motion.dd_omega, h[1], k),
              p(motion.d_u, motion.d_omega, h[2], k_v)};
  result.q = {q(u, w, h[1], k),
              q(u, w, h[2], k_v),
              q(motion.d_u, motion.d_omega, h[1], k),
              q(u, w, h[3], k_vv),
              q(motion.dd_u, motion.dd_omega, h[1], k),
              q(motion.d_u, motion.d_omega, h[2], k_v)};
  result.r = {rr(u, r[1]), rr(u, r[2]), rr(motion.d_u, r[1]), rr(u, r[3]), rr(motion.dd_u, r[1]), rr(motion.d_u, r[2])};
  cached_ = true;
  cached_t_ = t;
  cached_v_ = v;
  cached_pqr_ = result;
  return result;
}

// Zero exactly where the surface point (theta, v) moves within its own tangent plane at t; the
// sign tells to which side of the surface it moves.
double VekVswpEnvelopeFunction::EvalEnvelopeCondition(double theta, double v, double t) const {
  const VekVswpPQR pqr = GetPQR(v, t);
  return pqr.p * std::cos(theta) + pqr.q * std::sin(theta) + pqr.r;
}

VekVswpAngle VekVswpEnvelopeFunction::SolveCharacteristicAngle(int branch, const VekVswpPQR& pqr) const {
  // P^2 + Q^2 is quadratic in the speeds, so the bound is a high power of the solver tolerance.
  // Writing the test below as a negated >= also rejects NaN, and the comparison with 0 still
  // guards the division when the tolerance is 0.
  const double threshold = e_ * e_ * e_ * e_;
  const double p = pqr.p, q = pqr.q, r = pqr.r;
  const double sum = p * p + q * q;
  if (!(sum >= threshold) || sum == 0) Fail("no characteristic angle: P and Q vanish on the parallel");
  const double delta = sum - r * r;
  // Within the threshold of zero s stays 0 and both branches give the same angle, the double root
  // where the parallel just touches the envelope.
  double s = 0;
  if (delta > threshold) {
    s = std::sqrt(delta);
  } else if (delta < -threshold) {
    VekNoxnull();  // no grazing point on the parallel: the nearest angle is taken
  }
  // Both pairs satisfy P cos + Q sin = -R, and they differ in the sign of s. With P = 5, Q = 0, R
  // = -3 the sum is 25 and s = 4: branch 0 gives (0.6, 0.8), any other branch (0.6, -0.8).
  const VekVswpAngle angle = branch == 0 ? VekVswpAngle{(-p * r - s * q) / sum, (s * p - q * r) / sum}
                                         : VekVswpAngle{(s * q - p * r) / sum, (-q * r - s * p) / sum};
  // Far from grazing, the nearest angle is no unit pair, even where each component stays below 1: there is no
  // characteristic point to give.
  if (std::hypot(angle.cos, angle.sin) > 1 + c_) {
    // With P = Q = 1 and R = 1.8 the pair is (-0.9, -0.9), whose length 1.27 is |R| / sqrt(P^2 +
    // Q^2). An excess of at most the confusion tolerance is let through, so the pair handed out
    // may be slightly longer than 1.
    Fail("the parallel does not graze the envelope: P^2 + Q^2 - R^2 = " + std::to_string(delta));
  }
  return angle;
}

VekVswpCharacteristicAngle VekVswpEnvelopeFunction::GetCharacteristicAngle(double v, double t, int branch) const {
  const VekVswpMeridian m = EvalProfile(v);
  const VekVswpAngle angle = SolveCharacteristicAngle(branch, GetPQR(v, t));
  return {angle, m.h[0], m.h[1], m.r[0], m.r[1]};
}

VekVswpAngle VekVswpEnvelopeFunction::SolveHomogeneousAngle(double a, double b, int branch) const {
  const double n = std::hypot(a, b);
  if (n == 0) Fail("a homogeneous angle of a vanishing pair");
  // Solves a cos + b sin = 0, where the two roots are opposite: a = 3, b = 4 gives (-0.8, 0.6) for
  // branch 0 and (0.8, -0.6) for branch 1.
  VekVswpAngle angle{-b / n, a / n};
  if (branch == 1) angle = {-angle.cos, -angle.sin};
  return angle;
}

// Points -----------------------------------------------------------------------------------------------------------

VekMathPoint VekVswpEnvelopeFunction::LocalPoint(double cos_theta, double sin_theta, const VekVswpMeridian& m) const {
  return VekMathPoint(o_ + m.r[0] * Rotated(x_, y_, cos_theta, sin_theta) + m.h[0] * z_);
}

// Order 0 gives the grazing point placed at t. Order 1 gives the tangent of the grazing curve
// along v or along t, in which the angle moves along with the parameter because the point has to
// stay a solution.
VekMathVector VekVswpEnvelopeFunction::EvalCharacteristicPoint(double v, double t, int branch, int order,
                                                               bool along_profile) const {
  if (order != 0 && order != 1) VekThrow<VekInputError>("VswpBadOrder", "a characteristic point of order 0 or 1");
  const VekVswpMotionState& state = evaluator_->EvaluateMotion(t);
  const VekMath3x3Matrix rotation = state.orientation;
  const VekMathPoint position = state.position;
  const VekVswpCharacteristicAngle found = GetCharacteristicAngle(v, t, branch);
  const double cos_theta = found.angle.cos, sin_theta = found.angle.sin;
  const VekVswpMeridian m = EvalProfile(v);
  const VekMathVector p = LocalPoint(cos_theta, sin_theta, m).AsVector();
  // Returning here keeps order 0 usable where the two branches meet, since only the derivatives
  // divide by g_theta.
  if (order == 0) return position.AsVector() + rotation * p;
  const VekVswpPQRDerivatives d = GetPQRAndDerivatives(v, t);
  const double g_theta = d.q.value * cos_theta - d.p.value * sin_theta;
  // At a root |g_theta| equals sqrt(P^2 + Q^2 - R^2), so it goes to zero where the two grazing
  // points of the parallel merge and the angle's rate grows without bound.
  if (std::abs(g_theta) < c_ * e_) Fail("the characteristic curve is tangent to its parallel");
  // Implicit differentiation: d theta = -g_x / g_theta, and the rates of cos and sin follow as
  // -sin and cos times that.
  auto rates = [&](double px, double qx, double rx) {
    const double g_x = px * cos_theta + qx * sin_theta + rx;
    return std::pair{sin_theta * g_x / g_theta, -cos_theta * g_x / g_theta};
  };
  if (along_profile) {
    const auto [dc, ds] = rates(d.p.v, d.q.v, d.r.v);
    // The time is fixed along the profile, so the tool-frame tangent only needs to be rotated.
    return rotation * ((m.r[1] * cos_theta + m.r[0] * dc) * x_ + (m.r[1] * sin_theta + m.r[0] * ds) * y_ + m.h[1] * z_);
  }
  const auto [dc, ds] = rates(d.p.t, d.q.t, d.r.t);
  const auto derivatives = evaluator_->EvaluateTransformationDerivatives(t);
  // Two parts add up: the tool point carried along by the motion, and its shift around the
  // parallel as the angle changes. With v fixed neither r nor h contributes a derivative.
  return derivatives[0].GetVector() + derivatives[0].GetMatrix() * p + rotation * (m.r[0] * dc * x_ + m.r[0] * ds * y_);
}

VekMathVector VekVswpEnvelopeFunction::EvalSurfacePoint(double theta, double v, double t, int i, int j) const {
  // Index 0 means no derivative, 1 theta, 2 v and 3 t. Sorting makes the order of differentiation
  // irrelevant, so (2, 1) and (1, 2) both give r' e'.
  if (i > j) std::swap(i, j);
  if (i < 0 || j > 3) VekThrow<VekInputError>("VswpBadIndex", "surface derivative indices run from 0 to 3");
  const VekVswpMeridian m = EvalProfile(v);
  const double c = std::cos(theta), s = std::sin(theta);
  const VekMathVector e = Rotated(x_, y_, c, s);
  const VekMathVector e_prime = Rotated(x_, y_, -s, c);
  const VekMathVector p = LocalPoint(c, s, m).AsVector();
  const VekVswpMotionState& state = evaluator_->EvaluateMotion(t);
  const VekMath3x3Matrix& rotation = state.orientation;
  // Without t among the indices the derivative is taken in the tool frame and then rotated;
  // translation enters only the point itself.
  if (j < 3) {
    if (i == 0 && j == 0) return state.position.AsVector() + rotation * p;
    VekMathVector local;
    if (i == 0 && j == 1) local = m.r[0] * e_prime;
    if (i == 0 && j == 2) local = m.r[1] * e + m.h[1] * z_;
    if (i == 1 && j == 1) local = -m.r[0] * e;
    if (i == 2 && j == 2) local = m.r[2] * e + m.h[2] * z_;
    if (i == 1 && j == 2) local = m.r[1] * e_prime;
    return rotation * local;
  }
  const auto derivatives = evaluator_->EvaluateTransformationDerivatives(t);
  const VekMath3x3Matrix& m1 = derivatives[0].GetMatrix();
  // Here j is 3. An i of 0 gives the velocity, 1 and 2 give mixed derivatives in which the
  // translation drops out, and 3 gives the acceleration.
  switch (i) {
    case 0:
      return derivatives[0].GetVector() + m1 * p;
    case 1:
      return m1 * (m.r[0] * e_prime);
    case 2:
      return m1 * (m.r[1] * e + m.h[1] * z_);
    default:
      return derivatives[1].GetVector() + derivatives[1].GetMatrix() * p;
  }
}

// Treats the point as fixed to the tool, so the second result is the velocity of that material
// point and not that of a grazing point.
VekVswpPlacedPoint VekVswpEnvelopeFunction::PlacePoint(const VekMathPoint& tool_point, double t) const {
  const VekVswpMotionState& state = evaluator_->EvaluateMotion(t);
  const VekMathVector p = tool_point.AsVector();
  const auto derivatives = evaluator_->EvaluateTransformationDerivatives(t);
  return {VekMathPoint(state.position.AsVector() + state.orientation * p),
          derivatives[0].GetVector() + derivatives[0].GetMatrix() * p};
}

VekVswpOriginVelocity VekVswpEnvelopeFunction::GetOriginVelocity(double t) const {
  const Motion motion = MotionAt(t, false);
  // The Z component of omega is left out because turning a surface of revolution about its own
  // axis maps it onto itself; P, Q and R do not use it either.
  return {{motion.u.Dot(x_), motion.u.Dot(y_), motion.u.Dot(z_)}, motion.omega.Dot(x_), motion.omega.Dot(y_)};
}

// The torus --------------------------------------------------------------------------------------------------------

void VekVswpEnvelopeFunction::RequireTorus(const char* operation) const {
  if (kind_ != VekVswpSurfaceKind::kTorus) {
    VekNoxnull();
    VekThrow<VekInputError>("VswpNotATorus", std::string(operation) + " needs a toroidal tool face");
  }
}

// The tube's normal is cos(phi) e + sin(phi) Z. Dotted with the velocity of the tube centre at
// distance major_ from the axis it gives the condition a cos(phi) + b sin(phi) = 0. The minor
// radius drops out, because rotation moves a point of the tube circle at right angles to its own
// normal.
VekVswpGrazingPair VekVswpEnvelopeFunction::GetTorusGrazingPair(double theta, double t) const {
  RequireTorus("GetTorusGrazingPair");
  const Motion motion = MotionAt(t, false);
  const double c = std::cos(theta), s = std::sin(theta);
  const VekMathVector e = Rotated(x_, y_, c, s);
  return {e.Dot(motion.u), motion.u.Dot(z_) + major_ * (s * motion.omega.Dot(x_) - c * motion.omega.Dot(y_))};
}

VekVswpGrazingPairDerivatives VekVswpEnvelopeFunction::GetTorusGrazingPairDerivatives(double theta, double t) const {
  RequireTorus("GetTorusGrazingPairDerivatives");
  const Motion motion = MotionAt(t, true);
  const double c = std::cos(theta), s = std::sin(theta);
  const VekMathVector e = Rotated(x_, y_, c, s);
  const VekMathVector& u = motion.u;
  const VekMathVector& w = motion.omega;
  const double a = major_;
  VekVswpGrazingPairDerivatives result;
  // Each list holds the value, the theta derivative and the t derivative, and
  // EvalTorusEnvelopePoint picks from it by index.
  result.a = {e.Dot(u), c * u.Dot(y_) - s * u.Dot(x_), e.Dot(motion.d_u)};
  result.b = {u.Dot(z_) + a * (s * w.Dot(x_) - c * w.Dot(y_)), a * (c * w.Dot(x_) + s * w.Dot(y_)),
              motion.d_u.Dot(z_) + a * (s * motion.d_omega.Dot(x_) - c * motion.d_omega.Dot(y_))};
  return result;
}

// Without a reference this is the plain root of the grazing pair. With a reference, meant to be a
// theta where both members of the pair vanish, it follows the root continuously across that angle,
// where the plain formula would divide by zero. The window only selects the formula; the angle
// itself is taken at theta.
VekVswpAngle VekVswpEnvelopeFunction::GetTorusTubeAngle(double t, double theta, std::optional<double> reference,
                                                        int branch, std::optional<double> window) const {
  const VekVswpGrazingPair pair = GetTorusGrazingPair(theta, t);
  const double n = std::hypot(pair.a, pair.b);
  VekVswpAngle angle;
  auto plain = [&](double sign) {
    if (n == 0) Fail("the tube angle of a vanishing grazing pair");
    return VekVswpAngle{-sign * pair.b / n, sign * pair.a / n};
  };
  if (!reference) {
    angle = plain(1);
  } else {
    const double x = *reference;
    const double w = window.value_or(theta);
    const double half = VekPI / 2;
    // The sign of the root flips on each passage of the reference angle, so the curve closes only
    // after two turns of theta. For this reason the window spans 4 pi, starting a quarter turn
    // before the reference.
    if (w < x - half || w > x - half + 4 * VekPI) Fail("a tube angle's window lies outside its four quarter turns");
    const Motion motion = MotionAt(t, false);
    const double cx = std::cos(x), sx = std::sin(x);
    // Comes from (1 - cos d) / sin d = tan(d / 2) with d = theta - x. It stays between -1 and 1
    // while theta is within a quarter turn of the reference.
    const double tau = std::tan((theta - x) / 2);
    const double ux = motion.u.Dot(x_), uy = motion.u.Dot(y_);
    const double wx = motion.omega.Dot(x_), wy = motion.omega.Dot(y_);
    // The tangent pair stays regular through the bifurcation angle, where the plain pair vanishes.
    const double a_t = cx * uy - sx * ux;
    // If both members vanish at x, the plain pair equals sin(theta - x) times (a_t, b_t). Dividing
    // that factor out leaves the same direction, up to sign, and a value at x itself.
    const double b_t = major_ * (tau * (cx * wy - sx * wx) + sx * wy + cx * wx);
    const double n_t = std::hypot(a_t, b_t);
    auto tangent = [&](double sign) {
      if (n_t == 0) Fail("the tube angle of a vanishing tangent pair");
      return VekVswpAngle{-sign * b_t / n_t, sign * a_t / n_t};
    };
    // At the changes of formula sin(theta - x) is 1 or -1, and the signs are chosen to match
    // there. For x = 0 the tangent pair serves from -pi/2 to pi/2, the plain pair up to 3 pi/2,
    // then both again with the opposite sign.
    if (w < x + half) {
      angle = tangent(1);
    } else if (w < x + 3 * half) {
      angle = plain(1);
    } else if (w < x + 5 * half) {
      angle = tangent(-1);
    } else {
      angle = plain(-1);
    }
  }
  if (branch != 0) angle = {-angle.cos, -angle.sin};
  return angle;
}

std::optional<VekVswpAngle> VekVswpEnvelopeFunction::GetTorusSingularTubeAngle(double theta, double t,
                                                                               int branch) const {
  (void)theta;  // at a degenerate instant the tube angle does not depend on theta
  if (kind_ != VekVswpSurfaceKind::kTorus) return std::nullopt;
  const Motion motion = MotionAt(t, false);
  const double ux = motion.u.Dot(x_), uy = motion.u.Dot(y_), uz = motion.u.Dot(z_);
  const double wx = motion.omega.Dot(x_), wy = motion.omega.Dot(y_);
  const double a = major_;
  VekVswpAngle angle;
  // If the axis origin moves along Z alone, the first member of the grazing pair is 0 and the
  // condition leaves sin(phi) = 0, hence the tube angles 0 and pi.
  if (std::abs(uz) > e_) {
    angle = branch == 0 ? VekVswpAngle{1, 0} : VekVswpAngle{-1, 0};
  } else {
    const double x1 = a * a * wy * wy + ux * ux;
    const double x2 = a * a * wx * wx + uy * uy;
    // The pair is cos(theta) times one vector plus sin(theta) times another, and at a degenerate
    // instant these are parallel. Either fixes the angle, so the longer one is normalised to stay
    // clear of a division by almost nothing.
    if (x2 > x1) {
      if (x2 < e_ * e_) Fail("no singular tube angle: the axis origin and the tool stand still sideways");
      angle = {-a * wx / std::sqrt(x2), uy / std::sqrt(x2)};
    } else {
      if (x1 == 0) Fail("no singular tube angle: the axis origin and the tool stand still sideways");
      angle = {a * wy / std::sqrt(x1), ux / std::sqrt(x1)};
    }
    // Branch 0 ends with sin <= 0 and branch 1 with sin >= 0. When sin is 0 only branch 1 is
    // turned, which keeps the two branches opposite in that case as well.
    if ((branch == 0 && angle.sin > 0) || (branch == 1 && angle.sin <= 0)) angle = {-angle.cos, -angle.sin};
  }
  return angle;
}

VekMathPoint VekVswpEnvelopeFunction::EvalTorusPoint(double t, double theta, std::optional<double> reference,
                                                     int branch, std::optional<double> window) const {
  const VekVswpAngle phi = GetTorusTubeAngle(t, theta, reference, branch, window);
  const VekVswpMotionState& state = evaluator_->EvaluateMotion(t);
  const VekMathVector e = Rotated(x_, y_, std::cos(theta), std::sin(theta));
  const VekMathVector p = o_ + (major_ + minor_ * phi.cos) * e + minor_ * phi.sin * z_;
  return VekMathPoint(state.position.AsVector() + state.orientation * p);
}

std::optional<VekMathVector> VekVswpEnvelopeFunction::EvalTorusEnvelopePoint(double theta, double t, int branch,
                                                                             bool singular, int order,
                                                                             bool along_theta) const {
  if (kind_ != VekVswpSurfaceKind::kTorus) return std::nullopt;
  // Derivatives exist here only for the regular angle, so order 1 together with singular gives no
  // value rather than an error.
  if (order != 0 && (order != 1 || singular)) return std::nullopt;
  VekVswpAngle phi;
  if (singular) {
    // Dereferencing is sound because the only way that call returns nothing is a face that is not
    // a torus, which was ruled out above.
    phi = *GetTorusSingularTubeAngle(theta, t, branch);
  } else {
    const VekVswpGrazingPair pair = GetTorusGrazingPair(theta, t);
    const double n = std::hypot(pair.a, pair.b);
    if (n == 0) Fail("the tube angle of a vanishing grazing pair");
    phi = branch == 1 ? VekVswpAngle{pair.b / n, -pair.a / n} : VekVswpAngle{-pair.b / n, pair.a / n};
  }
  const double c = std::cos(theta), s = std::sin(theta);
  const VekMathVector e = Rotated(x_, y_, c, s);
  const VekMathVector p = o_ + (major_ + minor_ * phi.cos) * e + minor_ * phi.sin * z_;
  const VekVswpMotionState& state = evaluator_->EvaluateMotion(t);
  if (order == 0) return state.position.AsVector() + state.orientation * p;
  const VekVswpGrazingPairDerivatives d = GetTorusGrazingPairDerivatives(theta, t);
  // Minus the phi derivative of the grazing condition. With the root just found it equals n for
  // branch 0 and -n for branch 1, so the sign of the division below follows the branch.
  const double gamma = d.a[0] * phi.sin - d.b[0] * phi.cos;
  if (gamma == 0) Fail("the tube angle does not move with the grazing pair");
  const int index = along_theta ? 1 : 2;
  const double d_phi = (d.a[index] * phi.cos + d.b[index] * phi.sin) / gamma;
  if (along_theta) {
    const double rho = major_ + minor_ * phi.cos;
    const double rho_prime = -minor_ * phi.sin * d_phi;
    return state.orientation * (rho_prime * e + rho * Rotated(x_, y_, -s, c) + minor_ * phi.cos * d_phi * z_);
  }
  const auto derivatives = evaluator_->EvaluateTransformationDerivatives(t);
  return derivatives[0].GetVector() + derivatives[0].GetMatrix() * p +
         state.orientation * ((-minor_ * phi.sin * d_phi) * e + (minor_ * phi.cos * d_phi) * z_);
}

double VekVswpEnvelopeFunction::GetTorusAxisAngle(double t, int branch) const {
  RequireTorus("GetTorusAxisAngle");
  const Motion motion = MotionAt(t, false);
  const double ux = motion.u.Dot(x_), uy = motion.u.Dot(y_);
  const double q = ux * ux + uy * uy;
  if (q == 0) Fail("no axis angle: the axis origin does not move sideways");
  // Gives the theta at which the radial direction is perpendicular to the sideways velocity: for a
  // velocity along X, pi/2 or, for a positive branch, -pi/2. Dividing by q leaves the angle
  // unchanged.
  return branch <= 0 ? std::atan2(ux / q, -uy / q) : std::atan2(-ux / q, uy / q);
}

// Measures how close the motion at t is to an instant where the grazing pair vanishes for some
// theta. Without mode the result is zero only if the sideways part of U . omega and the product of
// the axial and the sideways speed both vanish; with mode it is zero where |U.Z| sqrt(q) = a |w|.
double VekVswpEnvelopeFunction::GetDegeneracyMeasure(double t, bool mode, std::optional<double> radius) const {
  if (!radius) RequireTorus("GetDegeneracyMeasure without a radius");
  const double a = radius.value_or(major_);
  const Motion motion = MotionAt(t, false);
  const double s1 = motion.u.Dot(x_), s2 = motion.u.Dot(y_), s3 = motion.u.Dot(z_);
  const double wx = motion.omega.Dot(x_), wy = motion.omega.Dot(y_);
  const double w = wx * s1 + wy * s2;
  const double q = s1 * s1 + s2 * s2;
  if (!mode) return s3 * s3 * q + w * w;
  if (q > 0 && levels_.bifurcation_step_1) {
    const double k1 = std::abs(wx * s2 - wy * s1) / q;
    const double k2 = std::abs(w * a / std::sqrt(q));
    // |U.Z| and not U.Z: it vanishes where |U.Z| sqrt(q) = a |w|, whichever way the axis origin moves.
    const double value = (std::abs(s3) - k2) / (k1 * a + 1) / (2 * motion.u.Norm() + 1);
    return value * value;
  }
  // Same zeros without any division, so it also holds for q = 0, where w vanishes too and the
  // result is 0.
  return std::abs(s3 * s3 * q - a * a * w * w);
}

// The disc, the connecting arc, the inverse meridian and the profile side -----------------------------------------

VekVswpDiscPQR VekVswpEnvelopeFunction::GetDiscPQR(double t) const {
  if (kind_ != VekVswpSurfaceKind::kPlane) {
    VekNoxnull();
    VekThrow<VekInputError>("VswpNotAPlane", "the rim condition needs a planar tool face");
  }
  const Motion motion = MotionAt(t, false);
  const VekMathVector n = x_.Cross(y_);
  // The normal velocity at the rim point of radius rho is R + rho (P cos + Q sin), which is why
  // the caller divides R by rho.
  return {motion.omega.Cross(x_).Dot(n), motion.omega.Cross(y_).Dot(n), motion.u.Dot(n)};
}

// The normal velocity is linear over the plane, so the grazing set is a straight chord and needs
// only its two rim ends. lambda = 1 gives g1 and lambda = 0 gives g2; the second result is the
// derivative with respect to lambda.
VekVswpDiscPoint VekVswpEnvelopeFunction::EvalDiscEnvelopePoint(double lambda, double rho, double t) const {
  const VekVswpDiscPQR d = GetDiscPQR(t);
  if (!(rho > 0)) VekThrow<VekInputError>("VswpBadRadius", "a disc's rim radius must be positive");
  const double m = d.r / rho;
  const double sum = d.p * d.p + d.q * d.q;
  const double square = sum - m * m;
  // A square of exactly 0 passes and gives a chord of length zero. A missing tilt, P = Q = 0,
  // fails, because then no direction of the chord is defined.
  if (!(sum > 0) || square < 0) Fail("the rim of the disc does not graze the envelope at t = " + std::to_string(t));
  const double s = std::sqrt(square);
  // With P = 5, Q = 0, R = 6 and rho = 2, m is 3 and s is 4, so g1 lies at (-1.2, 1.6) and g2 at
  // (-1.2, -1.6). Both satisfy 6 + 5 x = 0.
  const VekMathVector g1 = o_ + rho * (((-m * d.p - s * d.q) / sum) * x_ + ((s * d.p - m * d.q) / sum) * y_);
  const VekMathVector g2 = o_ + rho * (((s * d.q - m * d.p) / sum) * x_ + ((-m * d.q - s * d.p) / sum) * y_);
  const VekVswpPlacedPoint placed = PlacePoint(VekMathPoint(lambda * g1 + (1 - lambda) * g2), t);
  return {placed.point, evaluator_->EvaluateMotion(t).orientation * (g1 - g2)};
}

VekMathPoint VekVswpEnvelopeFunction::EvalConnectionArcPoint(const VekVswpEnvelopeFunction& second, double va,
                                                             double vb, int mode, int branch1, int branch2, double t,
                                                             double lambda, std::optional<double> gap_limit) const {
  const VekVswpCharacteristicAngle a = GetCharacteristicAngle(va, t, branch1);
  const VekVswpCharacteristicAngle b = second.GetCharacteristicAngle(vb, t, branch2);
  const double theta_a = a.angle.Radians();
  const double theta_b = b.angle.Radians();
  double start = theta_a, end = theta_b;
  // Mode 0 covers the arc on which the angle increases from a to b, mode 1 the arc on which it
  // increases from b to a. Adding a full turn exchanges the ends: in mode 0, a = 3 and b = -3 run
  // from 3.28 down to 3, so lambda = 0 then lies on b.
  if (mode == 0 && theta_a > theta_b) {
    start = theta_b + 2 * VekPI;
    end = theta_a;
  } else if (mode == 1 && theta_b > theta_a) {
    start = theta_b;
    end = theta_a + 2 * VekPI;
  }
  const double angle = start + lambda * (end - start);
  const double c = std::cos(angle), s = std::sin(angle);
  const VekMathVector q = o_ + a.r * Rotated(x_, y_, c, s) + a.h * z_;
  // The point returned always comes from this function's circle. The second circle is built in its
  // own frame at the same angle and serves only to test that the two coincide within the limit.
  if (gap_limit) {
    const VekMathVector q2 = second.o_ + b.r * Rotated(second.x_, second.y_, c, s) + b.h * second.z_;
    if ((q - q2).Norm() > *gap_limit) Fail("the circles of two connected faces do not meet");
  }
  return PlacePoint(VekMathPoint(q), t).point;
}

double VekVswpEnvelopeFunction::IntoRange(double angle) const {
  // The angle as it is when the range holds it, else its turn nearest the range.
  if (range_.Contains(angle)) return angle;
  const double middle = range_.Middle();
  // Picks the turn nearest the middle of the range: for a range from 2 to 5 the angle -2 becomes
  // 4.28. The result can still lie outside, as 3 does for a range from 0 to 1, so callers must not
  // take it as clamped.
  return angle + Vek2PI * std::round((middle - angle) / Vek2PI);
}

// The inverse of EvalProfile. Only the X and Z components of the point are used, so it should
// first be turned into the half-plane of angle 0, as IsProfileSideKept does.
double VekVswpEnvelopeFunction::GetProfileParameter(const VekMathPoint& point) const {
  const VekMathVector d = point.AsVector() - o_;
  const double dx = d.Dot(x_), dz = d.Dot(z_);
  switch (kind_) {
    case VekVswpSurfaceKind::kPlane:
      return dx;
    case VekVswpSurfaceKind::kCylinder:
      return dz;
    case VekVswpSurfaceKind::kCone: {
      // The foot on the ruling (R + v sin b) X + v cos b W.
      const double along = std::cos(cone_angle_) * axis_sign_;
      const double out = std::sin(cone_angle_);
      // Projects on the ruling's unit direction: with R = 10, 30 degrees and agreeing axes, the
      // point at radius 12 and height 3.46 gives 2 * 0.5 + 3.46 * 0.866 = 4.
      return (dx - major_) * out + dz * along;
    }
    case VekVswpSurfaceKind::kSphere:
      return IntoRange(std::atan2(dz / major_, dx / major_));
    case VekVswpSurfaceKind::kTorus:
      return IntoRange(std::atan2(dz / minor_, (dx - major_) / minor_));
    case VekVswpSurfaceKind::kRevolution: {
      // The nearest point of the profile within its range: samples, then Newton on the squared distance.
      const VekCurve& profile = surface_->As<VekRevolutionSurface>()->GetProfile();
      const VekMathVector target = o_ + dx * x_ + dz * z_;
      constexpr int kSamples = 64;
      // Newton finds only the minimum near its start, so the closest of 65 evenly spaced samples,
      // ends included, provides that start.
      double best = range_.low, best_distance = std::numeric_limits<double>::infinity();
      for (int i = 0; i <= kSamples; ++i) {
        const double u = range_.At(static_cast<double>(i) / kSamples);
        const double distance = (profile.EvalPoint(u).AsVector() - target).SquareNorm();
        if (distance < best_distance) best = u, best_distance = distance;
      }
      for (int iteration = 0; iteration < 30; ++iteration) {
        const VekCrvEvalResult g = profile.Eval(best, 2);
        const VekMathVector offset = g.point.AsVector() - target;
        const double slope = offset.Dot(g.d1);
        // Slope and curvature are both half the derivatives of the squared distance, and the
        // halves cancel in the quotient.
        const double curvature = g.d1.SquareNorm() + offset.Dot(g.d2);
        // Where the squared distance is not convex a Newton step would not lead to a minimum, so
        // the best parameter so far is kept.
        if (curvature <= 0) break;
        // Clamping keeps the search on the face. When the nearest point is an end of the range,
        // the clamped step becomes zero and the next test stops the loop.
        const double next = range_.Clamp(best - slope / curvature);
        if (std::abs(next - best) <= 1e-14 * std::max(1.0, std::abs(best))) break;
        best = next;
      }
      return best;
    }
  }
  return 0;
}

// Tells whether a step from a point leads to the side of the profile that belongs to the face.
// Point and step are brought back into the tool frame, turned into the profile's half-plane and
// compared with the profile's tangent there.
bool VekVswpEnvelopeFunction::IsProfileSideKept(const VekMathPoint& point, const VekMathVector& direction,
                                                double t) const {
  const VekVswpMotionState& state = evaluator_->EvaluateMotion(t);
  // The transpose of a rotation is its inverse, so this takes placed points back to the tool
  // frame.
  const VekMath3x3Matrix back = state.orientation.Transposed();
  const VekMathVector local = back * (point - state.position);
  const VekMathVector local_end = local + back * direction;
  auto turned = [this](const VekMathVector& x) {
    const VekMathVector d = x - o_;
    return o_ + std::hypot(d.Dot(x_), d.Dot(y_)) * x_ + d.Dot(z_) * z_;
  };
  const VekMathVector image = turned(local);
  // A difference of two turned points and not a derivative, as turning is not linear; the length
  // of the direction therefore influences the result.
  const VekMathVector delta = turned(local_end) - image;
  const VekVswpMeridian m = EvalProfile(GetProfileParameter(VekMathPoint(image)));
  // The component of the step along (h', -r'), the profile's normal. On a cylinder h' is 1 and r'
  // is 0, so it is simply the change of radius.
  const double kappa = delta.Dot(x_) * m.h[1] - delta.Dot(z_) * m.r[1];
  // The two orientations keep complementary sides: a step along the tangent, with kappa 0, counts
  // as kept for orientation 1 and as not kept for -1.
  return orientation_ == 1 ? kappa >= 0 : kappa < 0;
}

}  // namespace korvex::sweptvolume
