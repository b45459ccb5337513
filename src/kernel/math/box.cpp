#include <vek/math/box.h>

#include <algorithm>

VekMathBox::VekMathBox(double xMin, double xMax, double yMin, double yMax, double zMin, double zMax) {
  if (xMin <= xMax && yMin <= yMax && zMin <= zMax) Extend({xMin, yMin, zMin}, {xMax, yMax, zMax});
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
  if (!IsIntersecting(VekMathBox(start, end), tolerance)) return false;
  double enter = 0;
  double leave = 1;
  for (int axis = 0; axis < 3; ++axis) {
    const double step = end[axis] - start[axis];
    if (step == 0) continue;
    const double atLow = (low_[axis] - tolerance - start[axis]) / step;
    const double atHigh = (high_[axis] + tolerance - start[axis]) / step;
    enter = std::max(enter, std::min(atLow, atHigh));
    leave = std::min(leave, std::max(atLow, atHigh));
  }
  return enter <= leave;
}

double VekMathBox::GapTo(const VekMathPoint& low, const VekMathPoint& high) const {
  VekMathVector gap;
  for (int axis = 0; axis < 3; ++axis) gap[axis] = std::max({0.0, low[axis] - high_[axis], low_[axis] - high[axis]});
  return gap.Norm();
}
