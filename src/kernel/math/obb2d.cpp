#include <vek/math/obb2d.h>

#include <vek/math/exact_arithmetic.h>

#include <algorithm>
#include <ranges>
#include <utility>

namespace {

/// Appends the side of the hull that has the sorted points on its left, without its last corner.
void AppendChain(auto&& sorted, std::vector<VekMathPoint2D>& hull) {
  const std::size_t start = hull.size();
  for (const VekMathPoint2D& point : sorted) {
    while (hull.size() >= start + 2 && VekPolyExactArithmetic::Orientation2D(hull.end()[-2], hull.back(), point) <= 0) {
      hull.pop_back();
    }
    hull.push_back(point);
  }
  hull.pop_back();
}

/// Moves a caliper on round the hull to the corner that is farthest in a direction, and returns that reach.
double Advance(const std::vector<VekMathPoint2D>& hull, std::size_t& caliper, const VekMathVector2D& direction) {
  // A side that is normal to the direction but for rounding must not stop the caliper short.
  for (std::size_t moves = 0; moves < hull.size(); ++moves) {
    const std::size_t next = (caliper + 1) % hull.size();
    const VekMathVector2D side = hull[next] - hull[caliper];
    if (side.Dot(direction) < -VekMathEpsilon * side.Norm()) break;
    caliper = next;
  }
  return hull[caliper].AsVector().Dot(direction);
}

}  // namespace

std::vector<VekMathPoint2D> VekComputeConvexHull(std::span<const VekMathPoint2D> points) {
  std::vector<VekMathPoint2D> sorted(points.begin(), points.end());
  std::ranges::sort(sorted, {}, [](const VekMathPoint2D& point) { return std::pair(point.x, point.y); });
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (sorted.size() < 3) return sorted;
  std::vector<VekMathPoint2D> hull;
  AppendChain(sorted, hull);
  AppendChain(sorted | std::views::reverse, hull);
  return hull;
}

void VekMathOBB2D::DefineOBB(std::span<const VekMathPoint2D> points) {
  *this = {};
  const std::vector<VekMathPoint2D> hull = VekComputeConvexHull(points);
  if (hull.empty()) return;
  if (hull.size() < 3) {
    center_ = hull.front().Midpoint(hull.back());
    axis_ = hull.back() - hull.front();
    half_sizes_ = {center_.DistanceTo(hull.front()), 0};
    return;
  }
  // The smallest rectangle has a side along a side of the hull.
  std::size_t ahead = 0, across = 0, behind = 0;
  for (std::size_t side = 0; side < hull.size(); ++side) {
    const VekMathDirection2D along = hull[(side + 1) % hull.size()] - hull[side];
    const VekMathVector2D inward = along.Orthogonal();
    const double front = Advance(hull, ahead, along);
    if (side == 0) across = ahead;
    const double top = Advance(hull, across, inward);
    if (side == 0) behind = across;
    const double back = -Advance(hull, behind, -along);
    const double bottom = hull[side].AsVector().Dot(inward);
    if (side > 0 && (front - back) * (top - bottom) >= Area()) continue;
    center_ = VekMathPoint2D((front + back) / 2 * along + (top + bottom) / 2 * inward);
    axis_ = along;
    half_sizes_ = {(front - back) / 2, std::max(top - bottom, 0.0) / 2};
  }
}
