#pragma once

#include <vek/math/box2d.h>
#include <vek/math/matrix.h>

#include <array>
#include <optional>

/// Any affine map of the plane, p -> matrix p + vector; the identity by default. `A * B` applies B first.
class VEK_API VekMathTransformation2D {
 public:
  constexpr VekMathTransformation2D() = default;
  constexpr VekMathTransformation2D(const VekMath2x2Matrix& matrix, const VekMathVector2D& vector)
      : matrix_(matrix), vector_(vector) {}

  static VekMathTransformation2D Translation(const VekMathVector2D& vector) { return {{}, vector}; }
  /// Counter-clockwise, in radians.
  static VekMathTransformation2D Rotation(const VekMathPoint2D& center, double angle);
  static VekMathTransformation2D Scaling(const VekMathPoint2D& center, double ratio);
  /// The mirror in the line through a point along a direction.
  static VekMathTransformation2D Reflection(const VekMathPoint2D& point, const VekMathDirection2D& direction);
  /// Takes three points onto three others; nothing when the first three are aligned.
  static std::optional<VekMathTransformation2D> ThreePoints(const std::array<VekMathPoint2D, 3>& from,
                                                            const std::array<VekMathPoint2D, 3>& to);

  const VekMath2x2Matrix& GetMatrix() const { return matrix_; }
  const VekMathVector2D& GetVector() const { return vector_; }
  void SetMatrix(const VekMath2x2Matrix& matrix) { matrix_ = matrix; }
  void SetVector(const VekMathVector2D& vector) { vector_ = vector; }

  bool IsIdentity(double tolerance = VekMathEpsilon) const;
  /// Whether lengths are kept; a mirror keeps them.
  bool IsIsometry(double tolerance = 1e-9) const;
  bool IsMirroring() const { return matrix_.Determinant() < 0; }
  /// The factor by which all lengths change, or nothing when it depends on the direction.
  std::optional<double> GetUniformScale() const { return matrix_.GetUniformScale(); }
  /// Nothing when the map is singular.
  std::optional<VekMathTransformation2D> ComputeInverse() const;

  VekMathPoint2D operator*(const VekMathPoint2D& point) const {
    return VekMathPoint2D(matrix_ * point.AsVector() + vector_);
  }
  VekMathVector2D operator*(const VekMathVector2D& vector) const { return matrix_ * vector; }
  VekMathTransformation2D operator*(const VekMathTransformation2D& first) const {
    return {matrix_ * first.matrix_, matrix_ * first.vector_ + vector_};
  }
  /// The box of the four mapped corners.
  VekMathBox2D ApplyToBox(const VekMathBox2D& box) const;

  friend bool operator==(const VekMathTransformation2D&, const VekMathTransformation2D&) = default;

 private:
  VekMath2x2Matrix matrix_;
  VekMathVector2D vector_;
};
