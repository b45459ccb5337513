/*
 * Builds, tests, inverts and applies affine maps of the plane, each a 2x2 matrix and a vector.
 * Every factory picks a matrix and one point whose image is known, and a shared helper derives the
 * vector from them. Maps that may not exist, such as an inverse, come back as an empty optional.
 */
#include <vek/math/transformation2d.h>

namespace {

// Solves matrix * from + t = to for t; passing one point as both makes it a fixed point.
VekMathTransformation2D Taking(const VekMathPoint2D& from, const VekMathPoint2D& to, const VekMath2x2Matrix& matrix) {
  return {matrix, to.AsVector() - matrix * from.AsVector()};
}

VekMath2x2Matrix SidesOf(const std::array<VekMathPoint2D, 3>& triangle) {
  return VekMath2x2Matrix::FromColumns(triangle[1] - triangle[0], triangle[2] - triangle[0]);
}

}  // namespace

VekMathTransformation2D VekMathTransformation2D::Rotation(const VekMathPoint2D& center, double angle) {
  return Taking(center, center, VekMath2x2Matrix::Rotation(angle));
}

VekMathTransformation2D VekMathTransformation2D::Scaling(const VekMathPoint2D& center, double ratio) {
  return Taking(center, center, {ratio, 0, 0, ratio});
}

VekMathTransformation2D VekMathTransformation2D::Reflection(const VekMathPoint2D& point,
                                                            const VekMathDirection2D& direction) {
  // For a unit direction at angle a these are cos 2a and sin 2a. The direction (0, 1) gives -1 and
  // 0, so x changes sign and y stays.
  const double cosine = direction.x * direction.x - direction.y * direction.y;
  const double sine = 2 * direction.x * direction.y;
  return Taking(point, point, {cosine, sine, sine, -cosine});
}

std::optional<VekMathTransformation2D> VekMathTransformation2D::ThreePoints(const std::array<VekMathPoint2D, 3>& from,
                                                                            const std::array<VekMathPoint2D, 3>& to) {
  // Three points on one line, or two that coincide, give dependent sides without an inverse, and
  // then no map is determined.
  const auto inverse = SidesOf(from).ComputeInverse();
  if (!inverse) return std::nullopt;
  // The inverse takes the sides of `from` to the unit vectors, and the sides of `to` take those
  // onward; matching the first corners fixes the translation.
  return Taking(from[0], to[0], SidesOf(to) * *inverse);
}

bool VekMathTransformation2D::IsIdentity(double tolerance) const {
  return vector_.Norm() <= tolerance && (matrix_.GetColumn(0) - VekMathVector2D(1, 0)).Norm() <= tolerance &&
         (matrix_.GetColumn(1) - VekMathVector2D(0, 1)).Norm() <= tolerance;
}

bool VekMathTransformation2D::IsIsometry(double tolerance) const {
  return std::abs(matrix_.GetUniformScale(tolerance).value_or(0) - 1) <= tolerance;
}

std::optional<VekMathTransformation2D> VekMathTransformation2D::ComputeInverse() const {
  const auto inverse = matrix_.ComputeInverse();
  if (!inverse) return std::nullopt;
  return VekMathTransformation2D(*inverse, -(*inverse * vector_));
}

VekMathBox2D VekMathTransformation2D::ApplyToBox(const VekMathBox2D& box) const {
  VekMathBox2D image;
  if (box.IsEmpty()) return image;
  // Mapping the corners is enough, because an affine map keeps a box within the hull of its mapped
  // corners.
  for (const VekMathPoint2D& corner : box.GetCorners()) image.AddInside(*this * corner);
  return image;
}
