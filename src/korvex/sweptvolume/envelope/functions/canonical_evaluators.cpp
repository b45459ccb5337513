/*
 * Gives closed-form evaluators for envelopes of simple tool faces, and two scalar tests built on
 * such evaluators. The arc and disc evaluators hand each point to the envelope function. The
 * sphere evaluator finds the great circle across the centre's velocity at time t and maps the
 * profile parameter linearly onto its arc. The cylinder test measures how far the sphere's centre
 * strays from a straight line and derives the cylinder from the sphere evaluator, while the twist
 * test measures how close the two tangents of an evaluator are to parallel.
 */
#include "sweptvolume/envelope/functions/canonical_evaluators.h"

#include "sweptvolume/envelope/functions/envelope_function.h"

#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/constants.h>

#include <cmath>

namespace korvex::sweptvolume {

namespace {

// Called from the constructors' initialiser lists, so a tool face that is not a sphere throws
// before a centre is read from it.
const VekSphere& RequireSphere(const VekVswpEnvelopeFunction& function) {
  const VekSphere* sphere = function.GetSurface().As<VekSphere>();
  if (!sphere) {
    VekNoxnull();
    VekThrow<VekInputError>("VswpNotASphere", "a sphere's envelope needs a spherical tool face");
  }
  return *sphere;
}

/// The angle from a to b turning right-handedly about `axis`, in [0, 2 pi).
double SignedAngle(const VekMathVector& a, const VekMathVector& b, const VekMathVector& axis) {
  // The lengths of a and b scale both arguments alike and cancel, so only the axis needs
  // normalising. With a along x, b along -y and the axis along z, atan2(-1, 0) gives -pi/2, which
  // becomes 3 pi/2.
  const double angle = std::atan2(a.Cross(b).Dot(axis.Normalized()), a.Dot(b));
  return angle < 0 ? angle + Vek2PI : angle;
}

}  // namespace

// The arc of a parallel ----------------------------------------------------------------------------------------------

VekVswpCircularArcEnvelopeXY::VekVswpCircularArcEnvelopeXY(const VekVswpEnvelopeFunction& function, double v_c,
                                                           const VekTolerance& tolerance, int order)
    : VekVswpPointFunctionXY(tolerance, function.GetSoftwareConfiguration(), true),
      function_(function),
      v_c_(v_c),
      order_(order) {}

VekMathPoint VekVswpCircularArcEnvelopeXY::Eval(double t, double w) const {
  // The same function and the same v_c_ are passed for both sides of the connection, so only t and
  // w vary over the patch.
  return function_.EvalConnectionArcPoint(function_, v_c_, v_c_, order_, 0, 1, t, w);
}

// The chord of a disc ------------------------------------------------------------------------------------------------

VekVswpDiscEnvelopeXY::VekVswpDiscEnvelopeXY(const VekVswpEnvelopeFunction& function, double rho,
                                             const VekTolerance& tolerance)
    : VekVswpPointFunctionXY(tolerance, function.GetSoftwareConfiguration(), true), function_(function), rho_(rho) {}

VekMathPoint VekVswpDiscEnvelopeXY::Eval(double t, double w) const {
  // The envelope call takes w first and t last, the reverse of this evaluator's order.
  return function_.EvalDiscEnvelopePoint(w, rho_, t).point;
}

VekMathVector VekVswpDiscEnvelopeXY::EvalFirstDerivY(double t, double w) const {
  // The same call yields point and derivative together, so no difference quotient is needed in w.
  return function_.EvalDiscEnvelopePoint(w, rho_, t).derivative;
}

// The great circle of a sphere -------------------------------------------------------------------------------------

VekVswpSphereEnvelopeXY::VekVswpSphereEnvelopeXY(const VekVswpEnvelopeFunction& function,
                                                 const VekMathInterval& v_domain, const VekMathInterval& t_domain,
                                                 const VekTolerance& tolerance)
    : VekVswpPointFunctionXY(tolerance, function.GetSoftwareConfiguration(), true),
      function_(function),
      centre_(RequireSphere(function).GetCenter()),
      pole_tolerance_(function.GetSolverTolerance()) {
  // The domains must be set before any evaluation: CircleAt reads the low end of y to choose the
  // sense of turning, and Eval divides by the length of y, which must not be zero.
  SetDomainX(t_domain);
  SetDomainY(v_domain);
  if (function.HasNoNeighbour() && function.GetLevels().full_sphere_profile) {
    // For a profile range of [-pi/2, pi/2] this is 0, the equator, which EquatorStart relies on.
    v_c_ = function.GetProfileRange().Middle();
  } else {
    v_c_ = function.IsEndJoined() ? v_domain.high : v_domain.low;
  }
}

VekVswpSphereEnvelopeXY::Circle VekVswpSphereEnvelopeXY::CircleAt(double t) const {
  const VekVswpPlacedPoint centre = function_.PlacePoint(centre_, t);
  VekMathVector n = centre.velocity;
  const double n_norm = n.Norm();
  // The circle lies in the plane across the velocity, so a zero velocity leaves it undefined; the
  // norm is also a divisor below.
  if (n_norm == 0) {
    VekNoxnull();
    VekThrow<VekInternalError>("VswpEnvelopeFunction", "a sphere's centre stands still: no great circle grazes");
  }
  // A face that starts at a pole turns the other way round.
  if (std::abs(std::abs(GetDomainY().low) - VekPI / 2) < pole_tolerance_) n = -n;
  // Tested before the characteristic points are asked for. Only the sense of n may have been
  // reversed by now; its length, and so n_norm, still holds.
  if (const std::optional<VekMathVector> a = EquatorStart(t, centre)) {
    // The centre moves along the tool axis: the great circle about its velocity is the equator, which is the whole
    // parallel there, so the characteristic points of that parallel are not defined. The half turn from the
    // equator's point at angle 0 is graze; the other half is the face's other sheet, which turns the other way.
    return {centre.point, *a, n.Cross(*a) / n_norm, VekPI};
  }
  const VekMathPoint a_point(function_.EvalCharacteristicPoint(v_c_, t, 0, 0, false));
  const VekMathPoint b_point(function_.EvalCharacteristicPoint(v_c_, t, 1, 0, false));
  const VekMathVector a = a_point - centre.point;
  const VekMathVector b = b_point - centre.point;
  // The vector n x a / |n| is perpendicular to a and, since a is perpendicular to n, equally long,
  // so cos and sin of one angle trace a true circle. Reversing n also changes the measured span: a
  // quarter turn about n is three quarters of a turn about -n.
  return {centre.point, a, n.Cross(a) / n_norm, SignedAngle(a, b, n)};
}

std::optional<VekMathVector> VekVswpSphereEnvelopeXY::EquatorStart(double t, const VekVswpPlacedPoint& centre) const {
  const VekMathAxis& frame = function_.GetToolFrame();
  // Placing two points and subtracting them removes the translation and leaves the tool axis as it
  // is turned at time t.
  const VekMathVector axis = function_.PlacePoint(centre_ + frame.GetThirdDirection(), t).point - centre.point;
  const VekMathVector velocity = centre.velocity.Normalized();
  // The norm of the cross product is the sine of the angle between them, so moving along the axis
  // and moving against it both count. The velocity can be normalised because CircleAt has already
  // ruled out zero.
  if (axis.Normalized().Cross(velocity).Norm() > GetTolerance().AngularResolution()) return std::nullopt;
  // A whole ball grazes along its equator, where its two sheets start. A face joined to a neighbour leaves the
  // circle it shares with it to the neighbour's sheet, and one that holds the equator inside would need the whole
  // circle as one closed sheet, which is not built.
  const double radius = function_.GetMajorRadius();
  if (!function_.HasNoNeighbour() ||
      std::abs(function_.EvalProfile(v_c_).r[0] - radius) > GetTolerance().Resolution()) {
    VekThrow<VekInternalError>("VswpSphereAlongAxis",
                               "a sphere face joined to a neighbour and slid along the tool axis gets no sheet of its "
                               "own; only a whole ball's equator is swept");
  }
  // The point at angle 0 in the tool frame, carried to time t; it becomes the start vector of the
  // half turn.
  return function_.PlacePoint(centre_ + radius * frame.GetFirstDirection(), t).point - centre.point;
}

double VekVswpSphereEnvelopeXY::GetAngle(double t) const { return CircleAt(t).angle; }

VekMathPoint VekVswpSphereEnvelopeXY::Eval(double t, double v) const {
  const Circle c = CircleAt(t);
  const VekMathInterval range = GetDomainY();
  // The low end maps to angle 0 and the high end to the full span. With y on [-pi/2, pi/2] and a
  // span of pi, v = 0 gives x = pi/2, which is the point centre + n_cross_a.
  const double x = c.angle * (v - range.low) / range.Length();
  return c.centre + std::cos(x) * c.a + std::sin(x) * c.n_cross_a;
}

VekMathVector VekVswpSphereEnvelopeXY::EvalFirstDerivY(double t, double v) const {
  const Circle c = CircleAt(t);
  const VekMathInterval range = GetDomainY();
  // The chain-rule factor dx/dv of the linear map in Eval; it appears once in the first derivative
  // and squared in the second.
  const double rate = c.angle / range.Length();
  const double x = rate * (v - range.low);
  return rate * (-std::sin(x) * c.a + std::cos(x) * c.n_cross_a);
}

VekMathVector VekVswpSphereEnvelopeXY::EvalSecondDerivY2(double t, double v) const {
  const Circle c = CircleAt(t);
  const VekMathInterval range = GetDomainY();
  const double rate = c.angle / range.Length();
  const double x = rate * (v - range.low);
  // Differentiating twice gives back the vector from the centre to the point, times -rate squared,
  // so it points to the centre.
  return -rate * rate * (std::cos(x) * c.a + std::sin(x) * c.n_cross_a);
}

// The straight-line test of a sphere ---------------------------------------------------------------------------------

VekVswpCheckCanonicCylinder::VekVswpCheckCanonicCylinder(const VekVswpEnvelopeFunction& function,
                                                         const VekMathInterval& domain, const VekTolerance& tolerance)
    : VekVswpBasisFunctionX(tolerance, domain.low, domain.high, function.GetSoftwareConfiguration()),
      function_(function),
      centre_(RequireSphere(function).GetCenter()),
      start_(function.PlacePoint(centre_, domain.low).point),
      end_(function.PlacePoint(centre_, domain.high).point) {
  direction_ = end_ - start_;
  // Start and end must differ, since their chord is the reference line; a centre path that closes
  // on itself is refused here.
  if (direction_.Norm() == 0) {
    VekNoxnull();
    VekThrow<VekInputError>("VswpCentreStill", "the sphere's centre ends where it starts");
  }
  direction_ = direction_.Normalized();
}

double VekVswpCheckCanonicCylinder::Eval(double t) const {
  const VekMathPoint x = function_.PlacePoint(centre_, t).point;
  // Measures towards the end that is further away in time. At the start x - start_ would vanish
  // and near it the direction would be mostly rounding, and the same holds for end_ - x at the
  // other end. For a chord along x from (0, 0), a late position at (6, 6) gives pi/4; a centre on
  // the chord gives 0.
  const VekMathVector d = t < GetDomain().Middle() ? end_ - x : x - start_;
  if (d.Norm() == 0) return 0;
  // Rounding can push the dot product of two unit vectors just past 1, where acos would return
  // NaN.
  return std::acos(std::clamp(direction_.Dot(d.Normalized()), -1.0, 1.0));
}

std::unique_ptr<VekMathBasisFunctionX> VekVswpCheckCanonicCylinder::Duplicate() const {
  return std::make_unique<VekVswpCheckCanonicCylinder>(function_, GetDomain(), GetTolerance());
}

VekVswpCylinderParams VekVswpCheckCanonicCylinder::GetCylinderParams(const VekMathInterval& v_domain) const {
  const VekVswpSphereEnvelopeXY sphere(function_, v_domain, GetDomain(), GetTolerance());
  const double v = function_.GetLevels().fixes_canonic_cylinder_param ? sphere.GetCharacteristicParameter() : 0;
  const double t0 = GetDomain().low;
  // This vector is perpendicular to the centre's velocity at t0, while the cylinder's axis runs
  // along the chord. The two agree only if the centre moves straight, so the result is meaningful
  // once Eval stays near zero over the domain.
  const VekMathVector radial = sphere.GetPoint(t0, v) - start_;
  const double radius = radial.Norm();
  if (radius == 0) {
    VekNoxnull();
    VekThrow<VekInternalError>("VswpEnvelopeFunction", "a sphere's grazing circle has no radius");
  }
  const VekMathVector x = radial / radius;
  VekVswpCylinderParams params;
  // The frame is right-handed, with z along the chord, x towards the grazing point and y = z cross
  // x.
  params.axis = VekMathAxis(start_, VekMathDirection::FromUnit(x), VekMathDirection(direction_.Cross(x)),
                            VekMathDirection::FromUnit(direction_));
  params.radius = radius;
  // The span is read at the start time and used for the whole length of the cylinder.
  params.angle_span = sphere.GetAngle(t0);
  params.height = (end_ - start_).Dot(direction_);
  return params;
}

// The twist test ---------------------------------------------------------------------------------------------------

VekVswpTwistFunctionX::VekVswpTwistFunctionX(const VekVswpPointFunctionXY& evaluator,
                                             const VekSoftwareConfiguration* configuration, bool direction, double c,
                                             const VekMathInterval& domain, const VekTolerance& tolerance)
    : VekVswpBasisFunctionX(tolerance, domain.low, domain.high, configuration),
      evaluator_(evaluator),
      direction_(direction),
      c_(c),
      // r^2 / e' with e' = 1: the threshold is 1e4 r^2.
      k_(tolerance.Resolution() * tolerance.Resolution()) {}

double VekVswpTwistFunctionX::Eval(double s) const {
  const double x = direction_ ? c_ : s;
  const double y = direction_ ? s : c_;
  const VekMathVector a = evaluator_.GetFirstDerivX(x, y);
  const VekMathVector b = evaluator_.GetFirstDerivY(x, y);
  const double lengths = a.SquareNorm() * b.SquareNorm();
  if (lengths == 0) return -1e4 * k_;  // a vanishing tangent is as twisted as parallel ones
  // The quotient is the squared sine of the angle between the tangents, independent of their
  // lengths. With a resolution of 1e-6 the threshold is 1e-8, so the value turns negative, meaning
  // twisted, when that sine drops below 1e-4.
  return a.Cross(b).SquareNorm() / lengths - 1e4 * k_;
}

std::unique_ptr<VekMathBasisFunctionX> VekVswpTwistFunctionX::Duplicate() const {
  // The copy refers to the same evaluator, which must outlive both.
  return std::make_unique<VekVswpTwistFunctionX>(evaluator_, GetSoftwareConfiguration(), direction_, c_, GetDomain(),
                                                 GetTolerance());
}

}  // namespace korvex::sweptvolume
