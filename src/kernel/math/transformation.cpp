/*
 * Builds, inverts and applies affine maps of space, each held as a 3x3 matrix and a vector, so
 * that a point p goes to matrix * p + vector. The factories that keep a point in place choose only
 * the matrix and leave the vector to one shared helper. Points are mapped with both parts and
 * directions with the matrix alone, which is how lines, planes and axis systems are carried over.
 */
#include <vek/math/transformation.h>

namespace {

// Solves matrix * p + t = p for t. Scaling by 3 about (1, 0, 0) gives t = (1, 0, 0) - (3, 0, 0) =
// (-2, 0, 0), and the center lands on 3 - 2 = 1 again.
VekMathTransformation Fixing(const VekMathPoint& point, const VekMath3x3Matrix& matrix) {
  return {matrix, point.AsVector() - matrix * point.AsVector()};
}

}  // namespace

VekMathTransformation VekMathTransformation::Rotation(const VekMathLine& axis, double angle) {
  return Fixing(axis.GetOrigin(), VekMath3x3Matrix::Rotation(axis.GetDirection(), angle));
}

VekMathTransformation VekMathTransformation::Scaling(const VekMathPoint& center, double ratio) {
  return Fixing(center, VekMath3x3Matrix::Diagonal(ratio, ratio, ratio));
}

VekMathTransformation VekMathTransformation::Reflection(const VekMathPlane& mirror) {
  const VekMathVector n = mirror.GetNormal();
  // Identity minus twice the outer product of the normal with itself, which relies on a normal of
  // unit length. For n = (0, 0, 1) this is the diagonal 1, 1, -1.
  return Fixing(mirror.GetOrigin(), VekMath3x3Matrix() - VekMath3x3Matrix::FromRows(n.x * n, n.y * n, n.z * n) * 2);
}

VekMathTransformation VekMathTransformation::ComputeMatrixFromEulerAngles(double first, double second, double third) {
  // The rightmost factor acts first: `third` about K, then `second` about I, then `first` about K,
  // all about the fixed axes.
  return {VekMath3x3Matrix::Rotation(VekMathK, first) * VekMath3x3Matrix::Rotation(VekMathI, second) *
              VekMath3x3Matrix::Rotation(VekMathK, third),
          {}};
}

VekMathTransformation VekMathTransformation::Placement(const VekMathAxis& axis) {
  return {VekMath3x3Matrix::FromColumns(axis.GetFirstDirection(), axis.GetSecondDirection(), axis.GetThirdDirection()),
          axis.GetOrigin().AsVector()};
}

VekMathTransformation VekMathTransformation::AxisToAxis(const VekMathAxis& from, const VekMathAxis& to) {
  // Takes world coordinates into those of `from`. The transpose stands in when no inverse is
  // found; for orthonormal directions the two are equal.
  const VekMath3x3Matrix to_local =
      Placement(from).matrix_.ComputeInverse().value_or(Placement(from).matrix_.Transposed());
  // The vector sends the origin of `from` to zero, which the placement then puts on the origin of
  // `to`.
  return Placement(to) * VekMathTransformation(to_local, -(to_local * from.GetOrigin().AsVector()));
}

VekMathTransformation VekMathTransformation::FromCoefficients(const std::array<double, 12>& values) {
  const auto triple = [&](int i) { return VekMathVector(values[3 * i], values[3 * i + 1], values[3 * i + 2]); };
  return {VekMath3x3Matrix::FromColumns(triple(0), triple(1), triple(2)), triple(3)};
}

std::array<double, 12> VekMathTransformation::GetCoefficients() const {
  std::array<double, 12> values;
  // Column by column and then the vector, the order FromCoefficients expects: value 5 is row 2,
  // column 1.
  for (int i = 0; i < 12; ++i) values[i] = i < 9 ? matrix_(i % 3, i / 3) : vector_[i % 3];
  return values;
}

bool VekMathTransformation::IsIdentity(double tolerance) const {
  const VekMath3x3Matrix change = matrix_ - VekMath3x3Matrix();
  return vector_.Norm() <= tolerance && change.GetRow(0).Norm() <= tolerance && change.GetRow(1).Norm() <= tolerance &&
         change.GetRow(2).Norm() <= tolerance;
}

bool VekMathTransformation::IsIsometry(double tolerance) const {
  // A matrix without a uniform scale counts as scale 0 and so misses 1 by a full unit.
  return std::abs(matrix_.GetUniformScale(tolerance).value_or(0) - 1) <= tolerance;
}

std::optional<VekMathTransformation> VekMathTransformation::ComputeInverse() const {
  const auto inverse = matrix_.ComputeInverse();
  if (!inverse) return std::nullopt;
  // From y = M x + t follows x = M^-1 y - M^-1 t.
  return VekMathTransformation(*inverse, -(*inverse * vector_));
}

VekMathLine VekMathTransformation::ApplyToLine(const VekMathLine& line) const {
  return {*this * line.GetOrigin(), matrix_ * line.GetDirection() * line.GetScale()};
}

VekMathPlane VekMathTransformation::ApplyToPlane(const VekMathPlane& plane) const {
  // The two in-plane directions are mapped rather than the normal, since a matrix with uneven
  // scaling does not carry normals to normals.
  return {*this * plane.GetOrigin(), matrix_ * plane.GetFirstDirection(), matrix_ * plane.GetSecondDirection()};
}

VekMathAxis VekMathTransformation::ApplyToAxis(const VekMathAxis& axis) const {
  return {*this * axis.GetOrigin(), matrix_ * axis.GetFirstDirection(), matrix_ * axis.GetSecondDirection(),
          matrix_ * axis.GetThirdDirection()};
}

VekMathBox VekMathTransformation::ApplyToBox(const VekMathBox& box) const {
  VekMathBox image;
  if (box.IsEmpty()) return image;
  // The result encloses the mapped corners, so a rotation can enlarge it: a unit square turned by
  // 45 degrees needs a width of about 1.414.
  for (const VekMathPoint& corner : box.GetCorners()) image.AddInside(*this * corner);
  return image;
}
