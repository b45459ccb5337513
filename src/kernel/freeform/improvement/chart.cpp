/*
 * Carries places, jets and vectors between a chart's coordinates and space. Without a surface the
 * two are the same, and values pass through unchanged.
 */
#include "freeform/improvement/chart.h"

#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces/surface.h>

namespace vek::freeform {

VekMathPoint Chart::InSpace(const VekMathVector& place) const {
  return surface_ ? surface_->EvalPoint(Param(place)) : VekMathPoint(place);
}

Jet Chart::InSpace(const Jet& jet) const {
  if (!surface_) return jet;
  const VekSurEvalResult s = surface_->Eval(Param(jet.value), 2);
  const double u = jet.d1.x, v = jet.d1.y;
  // The second derivative adds the surface's own bending to that of the path, so a path straight
  // in (u, v) still gets the duu, duv and dvv terms.
  return {s.point.AsVector(), s.du * u + s.dv * v,
          s.du * jet.d2.x + s.dv * jet.d2.y + s.duu * (u * u) + s.duv * (2 * u * v) + s.dvv * (v * v)};
}

VekMathVector Chart::FromSpace(const VekMathVector& place, const VekMathVector& vector) const {
  if (!surface_) return vector;
  const VekSurEvalResult s = surface_->Eval(Param(place));
  const double e = s.du.SquareNorm(), f = s.du.Dot(s.dv), g = s.dv.SquareNorm();
  const double along_u = vector.Dot(s.du), along_v = vector.Dot(s.dv), determinant = e * g - f * f;
  // Least squares: the part of the vector normal to the surface drops out. With e = 4, f = 0, g =
  // 1 and along_u = 2, u changes by 2 / 4 = 0.5. Dividing by (e + g) squared makes the test
  // independent of the unit of length.
  if (determinant > 1e-14 * (e + g) * (e + g)) {
    return VekMathVector(g * along_u - f * along_v, e * along_v - f * along_u, 0) / determinant;
  }
  // At a pole only one direction moves the point.
  return e + g > 0 ? VekMathVector(along_u, along_v, 0) / (e + g) : VekMathVector();
}

VekMathVector Chart::Nearest(const VekMathPoint& point, const VekMathVector& seed) const {
  if (!surface_) return point.AsVector();
  return Coordinates(VekDistanceMinPtSur(*surface_, surface_->GetMaxLimits()).Follow(point, Param(seed)).param);
}

VekMathVector Chart::Unwrapped(const VekMathVector& place, const VekMathVector& target) const {
  return surface_ ? Coordinates(surface_->NearestPeriodic(Param(place), Param(target))) : place;
}

}  // namespace vek::freeform
