#pragma once

#include <vek/math/axis.h>
#include <vek/math/box.h>
#include <vek/math/matrix.h>

#include <array>
#include <optional>

/// Any affine map of space, p -> matrix p + vector; the identity by default. `A * B` applies B first.
class VEK_API VekMathTransformation {
 public:
  constexpr VekMathTransformation() = default;
  constexpr VekMathTransformation(const VekMath3x3Matrix& matrix, const VekMathVector& vector)
      : matrix_(matrix), vector_(vector) {}

  static VekMathTransformation Translation(const VekMathVector& vector) { return {{}, vector}; }
  /// Right-handed about the line's direction, in radians.
  static VekMathTransformation Rotation(const VekMathLine& axis, double angle);
  static VekMathTransformation Scaling(const VekMathPoint& center, double ratio);
  static VekMathTransformation Reflection(const VekMathPlane& mirror);
  /// The rotation about z by `first`, after that about x by `second`, after that about z by `third`; in radians.
  static VekMathTransformation ComputeMatrixFromEulerAngles(double first, double second, double third);
  /// Takes the absolute axes onto an axis system.
  static VekMathTransformation Placement(const VekMathAxis& axis);
  /// Takes one axis system onto another: a mirror when their hands differ. `from` must not be flat.
  static VekMathTransformation AxisToAxis(const VekMathAxis& from, const VekMathAxis& to);
  /// From the twelve values of `GetCoefficients`.
  static VekMathTransformation FromCoefficients(const std::array<double, 12>& values);

  const VekMath3x3Matrix& GetMatrix() const { return matrix_; }
  const VekMathVector& GetVector() const { return vector_; }
  void SetMatrix(const VekMath3x3Matrix& matrix) { matrix_ = matrix; }
  void SetVector(const VekMathVector& vector) { vector_ = vector; }
  /// The matrix column by column, then the vector: the images of the three axes and of the origin.
  std::array<double, 12> GetCoefficients() const;

  bool IsIdentity(double tolerance = VekMathEpsilon) const;
  /// Whether lengths are kept; a mirror keeps them.
  bool IsIsometry(double tolerance = 1e-9) const;
  bool IsMirroring() const { return matrix_.Determinant() < 0; }
  /// The factor by which all lengths change, or nothing when it depends on the direction.
  std::optional<double> GetUniformScale() const { return matrix_.GetUniformScale(); }
  /// Nothing when the map is singular.
  std::optional<VekMathTransformation> ComputeInverse() const;

  VekMathPoint operator*(const VekMathPoint& point) const { return VekMathPoint(matrix_ * point.AsVector() + vector_); }
  VekMathVector operator*(const VekMathVector& vector) const { return matrix_ * vector; }
  VekMathTransformation operator*(const VekMathTransformation& first) const {
    return {matrix_ * first.matrix_, matrix_ * first.vector_ + vector_};
  }
  VekMathLine ApplyToLine(const VekMathLine& line) const;
  /// Maps the origin and the two directions, so under a mirror the normal is opposite to the normal's image.
  VekMathPlane ApplyToPlane(const VekMathPlane& plane) const;
  VekMathAxis ApplyToAxis(const VekMathAxis& axis) const;
  /// The box of the eight mapped corners.
  VekMathBox ApplyToBox(const VekMathBox& box) const;

  friend bool operator==(const VekMathTransformation&, const VekMathTransformation&) = default;

 private:
  VekMath3x3Matrix matrix_;
  VekMathVector vector_;
};
