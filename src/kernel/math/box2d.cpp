/*
 * Answers segment and distance queries for plane boxes by lifting them to z = 0 and asking the
 * spatial box.
 */
#include <vek/math/box.h>
#include <vek/math/box2d.h>

#include <algorithm>

namespace {

VekMathPoint InSpace(const VekMathPoint2D& point) { return {point.x, point.y, 0}; }

VekMathBox InSpace(const VekMathBox2D& box) {
  return {box.GetLow().x, box.GetHigh().x, box.GetLow().y, box.GetHigh().y, 0, 0};
}

}  // namespace

VekMathBox2D VekMathBox2D::Intersection(const VekMathBox2D& other) const {
  return {std::max(low_.x, other.low_.x), std::min(high_.x, other.high_.x), std::max(low_.y, other.low_.y),
          std::min(high_.y, other.high_.y)};
}

bool VekMathBox2D::IsIntersecting(const VekMathPoint2D& start, const VekMathPoint2D& end, double tolerance) const {
  // The tolerance is applied in the plane before lifting, so the box stays flat in z.
  return InSpace(Inflated(tolerance)).IsIntersecting(InSpace(start), InSpace(end));
}

double VekMathBox2D::DistanceTo(const VekMathPoint2D& point) const { return InSpace(*this).DistanceTo(InSpace(point)); }
