/*
 * Keeps a plane as an origin and two perpendicular directions in it. Construction from two
 * spanning vectors goes through Set, which turns down vectors too close to parallel and squares up
 * the rest for FromOrthonormal. The intersections work from normals and signed distances.
 */
#include <vek/math/plane.h>

VekMathPlane::VekMathPlane(const VekMathPoint& origin, const VekMathVector& normal)
    : origin_(origin), first_(VekMathDirection(normal).Orthogonal()), second_(VekMathDirection(normal).Cross(first_)) {}

VekMathPlane::VekMathPlane(const VekMathPoint& origin, const VekMathVector& first, const VekMathVector& second) {
  if (Set(origin, first, second)) return;
  // Parallel vectors fix no plane, so one through the first is taken, or through the second where
  // the first is zero.
  origin_ = origin;
  first_ = first.SquareNorm() > 0 ? first : second;
  second_ = first_.Orthogonal();
}

std::optional<VekMathPlane> VekMathPlane::Through(const VekMathPoint& a, const VekMathPoint& b, const VekMathPoint& c) {
  VekMathPlane plane;
  if (!plane.Set(a, b - a, c - a)) return std::nullopt;
  return plane;
}

VekMathPlane VekMathPlane::FromOrthonormal(const VekMathPoint& origin, const VekMathDirection& first,
                                           const VekMathDirection& second) {
  VekMathPlane plane;
  plane.origin_ = origin;
  plane.first_ = first;
  plane.second_ = second;
  return plane;
}

bool VekMathPlane::Set(const VekMathPoint& origin, const VekMathVector& first, const VekMathVector& second) {
  const VekMathVector normal = first.Cross(second);
  // This bounds the squared sine of the angle, so the vectors' lengths do not matter. A zero
  // vector fails too, as 0 <= 0, and the plane then stays as it was.
  if (normal.SquareNorm() <= VekMathSquareEpsilon * first.SquareNorm() * second.SquareNorm()) return false;
  *this = FromOrthonormal(origin, first, normal.Cross(first));
  return true;
}

std::optional<double> VekMathPlane::Intersect(const VekMathLine& line) const {
  const double slope = line.GetDirection().Dot(GetNormal());
  if (std::abs(slope) <= VekMathEpsilon || line.GetScale() == 0) return std::nullopt;
  return -SignedDistanceTo(line.GetOrigin()) / (slope * line.GetScale());
}

std::optional<VekMathLine> VekMathPlane::Intersect(const VekMathPlane& other) const {
  const VekMathVector along = GetNormal().Cross(other.GetNormal());
  if (along.Norm() <= VekMathEpsilon) return std::nullopt;
  const VekMathVector across = along.Cross(GetNormal());
  // The other normal's dot product with `across` is the square of `along`, so this shift brings
  // the distance to the other plane to zero.
  return VekMathLine(origin_ - other.SignedDistanceTo(origin_) / along.SquareNorm() * across, along.Normalized());
}
