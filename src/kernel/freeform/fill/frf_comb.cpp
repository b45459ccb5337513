/*
 * Attaches a field of unit directions to a curve: at a parameter t, EvalFirstDerivatives yields
 * the oriented curve derivative and the direction. The base class derives normals, frames, rates
 * of change and deviations from that pair, so a subclass changes them all through this one method.
 * One subclass turns and tilts a surface frame by angles read from laws; the other blends two end
 * vectors.
 */
#include <vek/freeform/fill/frf_comb.h>
#include <vek/geometry/curves/curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <cmath>

namespace {

// A zero vector becomes the x axis, so degenerate tangents and cross products still give a finite
// unit vector.
VekMathVector UnitOr(const VekMathVector& vector) {
  const double norm = vector.Norm();
  return norm > 0 ? vector / norm : VekMathVector(1, 0, 0);
}

// A missing law reads as zero, which leaves the direction square to the curve and in the surface's
// tangent plane.
double LawValue(const VekSplineLaw* law, double t) { return law ? law->Eval(t) : 0.0; }

}  // namespace

VekFrFCombBase::VekFrFCombBase(VekCurve& curve, const VekCrvLimits& limits) : curve_(&curve), limits_(limits) {}
VekFrFCombBase::VekFrFCombBase(const VekFrFCombBase& other) = default;
VekFrFCombBase::~VekFrFCombBase() = default;

VekMathPoint VekFrFCombBase::EvalPoint(double t) const { return curve_->EvalPoint(t); }

std::array<VekMathVector, 3> VekFrFCombBase::EvalSecondDerivatives(double t) const {
  const double h = 1e-6 * std::max(1.0, limits_.high - limits_.low);
  // Clamping makes the difference one-sided at the ends, hence the division by b - a: limits 0 to
  // 10 give h = 1e-5 and, at t = 0, the interval 0 to 1e-5.
  const double a = std::max(limits_.low, t - h), b = std::min(limits_.high, t + h);
  const VekMathVector turn = (EvalFirstDerivatives(b)[1] - EvalFirstDerivatives(a)[1]) / (b - a);
  const VekMathVector second = static_cast<double>(orientation_) * curve_->Eval(t, 2).d2;
  return {second, turn, EvalNorm(t) * EvalNormal(t)};
}

VekMathVector VekFrFCombBase::EvalNormal(double t) const {
  const std::array<VekMathVector, 2> d = EvalFirstDerivatives(t);
  return UnitOr(d[0].Cross(d[1]));
}

double VekFrFCombBase::GetAngularDeviation(const VekCrvLimits& limits) const {
  double worst = 0;
  for (int i = 0; i <= 32; ++i) {
    const double t = limits.low + (limits.high - limits.low) * i / 32;
    const std::array<VekMathVector, 2> d = EvalFirstDerivatives(t);
    // Measures the lean away from square to the curve, in radians: a direction 60 degrees from the
    // tangent has dot product 0.5 and counts as 30 degrees. The min keeps rounding from pushing
    // asin out of its domain.
    const double tilt = std::asin(std::min(1.0, std::abs(UnitOr(d[0]).Dot(UnitOr(d[1])))));
    worst = std::max(worst, tilt);
  }
  return worst;
}

std::array<VekMathVector, 3> VekFrFCombBase::EvalBaseFrame(double t) const {
  const std::array<VekMathVector, 2> d = EvalFirstDerivatives(t);
  const VekMathVector normal = UnitOr(d[0].Cross(d[1])), tangent = UnitOr(d[0]);
  return {normal, tangent, UnitOr(normal.Cross(tangent))};
}

VekCombCrossSystem VekFrFCombBase::GetCrossDerivativeSystem(double t) const {
  const auto [normal, tangent, base] = EvalBaseFrame(t);
  // The row order makes x the part across the curve, y along it and z along the normal, which the
  // atan2 calls below rely on.
  VekCombCrossSystem system{VekMath3x3Matrix::FromRows(base, tangent, normal), {}};
  const VekMathVector direction = system.frame * EvalFirstDerivatives(t)[1];
  system.values = {EvalNorm(t), std::atan2(direction.y, direction.x),
                   std::atan2(direction.z, std::hypot(direction.x, direction.y))};
  return system;
}

VekFrFComb::VekFrFComb(VekGeoFactory&, VekPCurve& curve, const VekCrvLimits& limits) : VekFrFCombBase(curve, limits) {}

std::array<VekMathVector, 3> VekFrFComb::EvalFrame(double t) const {
  // The constructor accepts only a VekPCurve, which is what makes this downcast valid.
  const auto& curve = static_cast<const VekPCurve&>(GetCurve());
  const VekMathVector normal = UnitOr(curve.GetSurface().EvalNormal(curve.EvalUV(t)));
  const VekMathVector tangent = UnitOr(static_cast<double>(GetCurveOrientation()) * curve.Eval(t, 1).d1);
  return {normal, tangent, UnitOr(normal.Cross(tangent))};
}

std::array<VekMathVector, 2> VekFrFComb::EvalFirstDerivatives(double t) const {
  const auto [normal, tangent, base] = EvalFrame(t);
  const double turn = LawValue(direction_.Get(), t), tilt = LawValue(deformation_.Get(), t);
  // Turn swings from base towards tangent, then tilt lifts towards the normal; the frame is
  // orthonormal, so the result has unit length.
  const VekMathVector in_plane = std::cos(turn) * base + std::sin(turn) * tangent;
  const VekMathVector direction = std::cos(tilt) * in_plane + std::sin(tilt) * normal;
  return {static_cast<double>(GetCurveOrientation()) * GetCurve().Eval(t, 1).d1, direction};
}

// Inverts the angles of EvalFirstDerivatives: equal parts along and across with none up give
// direction pi/4 and deformation 0. Deformation stays within pi/2 of zero because hypot is never
// negative.
VekCombDeformation VekFrFComb::GetDeformation(double t, const VekMathVector& vector) const {
  const auto [normal, tangent, base] = EvalFrame(t);
  VekCombDeformation result;
  result.norm = vector.Norm();
  if (result.norm <= 0) {
    result.residual = VekMathVector(1, 0, 0);
    return result;
  }
  const double along = vector.Dot(tangent), across = vector.Dot(base), up = vector.Dot(normal);
  result.direction = std::atan2(along, across);
  result.deformation = std::atan2(up, std::hypot(along, across));
  return result;
}

// Unlike GetDeformation, takes only the length from the vector; both angles come from the laws.
VekCombDeformation VekFrFComb::GetCrossDeformation(double t, const VekMathVector& derivative) const {
  VekCombDeformation result;
  result.norm = derivative.Norm();
  result.direction = LawValue(direction_.Get(), t);
  result.deformation = LawValue(deformation_.Get(), t);
  if (result.norm <= 0) result.residual = VekMathVector(1, 0, 0);
  return result;
}

double VekFrFComb::EvalNorm(double t) const { return LawValue(norm_.Get(), t); }

void VekFrFComb::SetDirectionLaw(VekSplineLaw* law) { direction_ = law; }
void VekFrFComb::SetDeformationLaw(VekSplineLaw* law) { deformation_ = law; }
void VekFrFComb::SetNormLaw(VekSplineLaw* law) { norm_ = law; }

VekFrF3DComb::VekFrF3DComb(VekCurve& curve, const VekCrvLimits& limits, const VekMathVector& start,
                           const VekMathVector& end)
    : VekFrFCombBase(curve, limits), ends_{start, end} {}

std::array<VekMathVector, 2> VekFrF3DComb::EvalFirstDerivatives(double t) const {
  const VekCrvLimits& limits = GetLimits();
  const double f = limits.high > limits.low ? (t - limits.low) / (limits.high - limits.low) : 0.0;
  // Both ends are normalized first, so their lengths carry no weight. The angle does not grow
  // evenly: for ends 90 degrees apart, f = 0.25 gives about 18.4 degrees.
  const VekMathVector direction = UnitOr((1 - f) * UnitOr(ends_[0]) + f * UnitOr(ends_[1]));
  return {static_cast<double>(GetCurveOrientation()) * GetCurve().Eval(t, 1).d1, direction};
}

void VekFrF3DComb::SetDirection(double t, const VekMathVector& direction) {
  const VekCrvLimits& limits = GetLimits();
  // Replaces the nearer end, the start on a tie: with limits 0 to 10, t = 5 sets the start and t =
  // 6 the end.
  ends_[std::abs(t - limits.low) <= std::abs(t - limits.high) ? 0 : 1] = direction;
}
