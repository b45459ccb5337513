/*
 * Implements axis-aligned boxes, including overlap, segment and gap tests.
 */
#include <vek/math/box.h>

#include <algorithm>

VekMathBox::VekMathBox(double x_min, double x_max, double y_min, double y_max, double z_min, double z_max) {
  // Inverted bounds add nothing, so Intersection of disjoint boxes yields an empty box.
  if (x_min <= x_max && y_min <= y_max && z_min <= z_max) Extend({x_min, y_min, z_min}, {x_max, y_max, z_max});
}

std::array<VekMathPoint, 8> VekMathBox::GetCorners() const {
  std::array<VekMathPoint, 8> corners;
  for (int i = 0; i < 8; ++i)
    corners[i] = {(i & 1 ? high_ : low_).x, (i & 2 ? high_ : low_).y, (i & 4 ? high_ : low_).z};
  return corners;
}

VekMathBox VekMathBox::Inflated(double margin) const {
  return {low_.x - margin, high_.x + margin, low_.y - margin, high_.y + margin, low_.z - margin, high_.z + margin};
}

VekMathBox VekMathBox::Intersection(const VekMathBox& other) const {
  return {std::max(low_.x, other.low_.x),   std::min(high_.x, other.high_.x), std::max(low_.y, other.low_.y),
          std::min(high_.y, other.high_.y), std::max(low_.z, other.low_.z),   std::min(high_.z, other.high_.z)};
}

bool VekMathBox::IsIntersecting(const VekMathPoint& start, const VekMathPoint& end, double tolerance) const {
  // This also settles the axes along which the segment does not move, which the loop skips.
  if (!IsIntersecting(VekMathBox(start, end), tolerance)) return false;
  double enter = 0;
  double leave = 1;
  for (int axis = 0; axis < 3; ++axis) {
    const double step = end[axis] - start[axis];
    if (step == 0) continue;
    const double at_low = (low_[axis] - tolerance - start[axis]) / step;
    const double at_high = (high_[axis] + tolerance - start[axis]) / step;
    // Narrows the stretch of the segment inside all slabs so far. Going from -1 to 3 through 0 to
    // 1 gives 0.25 to 0.5.
    enter = std::max(enter, std::min(at_low, at_high));
    leave = std::min(leave, std::max(at_low, at_high));
  }
  return enter <= leave;
}

double VekMathBox::GapTo(const VekMathPoint& low, const VekMathPoint& high) const {
  VekMathVector gap;
  // Overlapping axes contribute zero.
  for (int axis = 0; axis < 3; ++axis) gap[axis] = std::max({0.0, low[axis] - high_[axis], low_[axis] - high[axis]});
  return gap.Norm();
}
