/*
 * Builds the circle through three points and finds where a circle meets a plane, a line or another
 * circle, as angles on the circle. The plane case is solved in closed form and the other two rest
 * on it: they pick planes that hold the common points, intersect with each, and keep the angles
 * whose points lie within the tolerance of the shape.
 */
#include <vek/math/circle.h>

#include <algorithm>

namespace {

/// The angles at which a circle meets a shape, given two planes that both hold every common point. Each plane misses
/// the contacts along which it is tangent to the circle, so both are asked.
template <class Shape>
std::vector<double> MeetThrough(const VekMathCircle& circle, const Shape& shape,
                                std::initializer_list<VekMathPlane> planes, double tolerance) {
  std::vector<double> best;
  for (const VekMathPlane& plane : planes) {
    std::vector<double> angles = circle.Intersect(plane, tolerance);
    std::erase_if(angles, [&](double angle) { return shape.DistanceTo(circle.EvalPoint(angle)) > tolerance; });
    // On a tie the earlier plane's angles stay.
    if (angles.size() > best.size()) best = std::move(angles);
  }
  return best;
}

}  // namespace

std::optional<VekMathCircle> VekMathCircle::Through(const VekMathPoint& a, const VekMathPoint& b,
                                                    const VekMathPoint& c) {
  const VekMathVector ab = b - a, ac = c - a;
  if (ab.IsParallel(ac)) return std::nullopt;
  const VekMathVector normal = ab.Cross(ac);
  // For a = (0, 0, 0), b = (2, 0, 0) and c = (0, 2, 0) this is (32, 32, 0) / 32 = (1, 1, 0), the
  // center as seen from a.
  const VekMathVector to_center =
      (ab.SquareNorm() * ac - ac.SquareNorm() * ab).Cross(normal) / (2 * normal.SquareNorm());
  return VekMathCircle({a + to_center, -to_center, to_center.Cross(normal)}, to_center.Norm());
}

double VekMathCircle::GetAngle(const VekMathPoint& point) const {
  const VekMathPoint2D local = plane_.GetCoordinates(point);
  return VekMathVector(local.x, local.y, 0).GetSphericalCoord().azimuth;
}

std::vector<double> VekMathCircle::Intersect(const VekMathPlane& plane, double tolerance) const {
  // The height above the plane is offset + swing cos(angle - top).
  const VekMathVector2D slope = plane_.GetComponents(plane.GetNormal());
  const double swing = radius_ * slope.Norm();
  const double offset = plane.SignedDistanceTo(GetCenter());
  // Parallel planes have a swing near zero and give no angles, even when they coincide.
  if (swing <= tolerance || std::abs(offset) > swing + tolerance) return {};
  const double top = std::atan2(slope.y, slope.x);
  // The test above lets the offset exceed the swing by the tolerance, and acos of a ratio beyond 1
  // would be NaN. With swing 5 and offset -3 the spread is acos(0.6), about 0.927.
  const double spread = std::acos(std::clamp(-offset / swing, -1.0, 1.0));
  const auto in_turn = [&](double angle) { return GetAngle(EvalPoint(angle)); };
  // The chord between the two solutions is 2 r sin(spread); once it is within the tolerance they
  // count as one contact, at the top or opposite it.
  if (2 * radius_ * std::sin(spread) <= tolerance) return {in_turn(offset < 0 ? top : top + VekPI)};
  const auto [low, high] = std::minmax({in_turn(top - spread), in_turn(top + spread)});
  return {low, high};
}

std::vector<double> VekMathCircle::Intersect(const VekMathLine& line, double tolerance) const {
  const VekMathPlane upright(line.GetOrigin(), line.GetDirection(), plane_.GetNormal());
  // For a line in the circle's own plane this plane coincides with that one and yields nothing, so
  // the upright one must find the points.
  const VekMathPlane slanted(line.GetOrigin(), line.GetDirection(), upright.GetNormal());
  return MeetThrough(*this, line, {upright, slanted}, tolerance);
}

std::vector<double> VekMathCircle::Intersect(const VekMathCircle& other, double tolerance) const {
  const VekMathVector apart = other.GetCenter() - GetCenter();
  // Centers this close would make the division by their square distance below meaningless.
  if (apart.Norm() <= tolerance) return MeetThrough(*this, other, {other.plane_}, tolerance);
  // Radii 3 and 4 with centers 5 apart give 0.5 - 7 / 50 = 0.36, so the plane lies 1.8 from this
  // center.
  const double fraction = 0.5 + (radius_ * radius_ - other.radius_ * other.radius_) / (2 * apart.SquareNorm());
  const VekMathPlane radical(GetCenter() + fraction * apart, apart);
  return MeetThrough(*this, other, {radical, other.plane_}, tolerance);
}
