#pragma once

#include <vek/math/vector.h>
#include <vek/math/vector2d.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

/// A linear map of space; the identity by default. `A * B` applies B first. Rows and columns count from 0.
class VEK_API VekMath3x3Matrix {
 public:
  constexpr VekMath3x3Matrix() = default;
  /// Reads the nine values row by row.
  constexpr VekMath3x3Matrix(double a11, double a12, double a13, double a21, double a22, double a23, double a31,
                             double a32, double a33)
      : rows_{{a11, a12, a13}, {a21, a22, a23}, {a31, a32, a33}} {}

  static constexpr VekMath3x3Matrix FromRows(const VekMathVector& a, const VekMathVector& b, const VekMathVector& c) {
    return {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
  }
  static constexpr VekMath3x3Matrix FromColumns(const VekMathVector& a, const VekMathVector& b,
                                                const VekMathVector& c) {
    return FromRows(a, b, c).Transposed();
  }
  static constexpr VekMath3x3Matrix Diagonal(double a, double b, double c) { return {a, 0, 0, 0, b, 0, 0, 0, c}; }
  /// Right-handed, in radians. Quarter turns about a coordinate axis are exact.
  static VekMath3x3Matrix Rotation(const VekMathDirection& axis, double angle);
  /// The smallest rotation that takes one direction to another; a half turn when they are opposite.
  static VekMath3x3Matrix Rotation(const VekMathDirection& from, const VekMathDirection& to);

  constexpr double operator()(int row, int column) const { return rows_[row][column]; }
  constexpr double& operator()(int row, int column) { return rows_[row][column]; }
  constexpr const VekMathVector& GetRow(int row) const { return rows_[row]; }
  constexpr VekMathVector GetColumn(int column) const { return {rows_[0][column], rows_[1][column], rows_[2][column]}; }

  constexpr double Determinant() const { return rows_[0].Dot(rows_[1].Cross(rows_[2])); }
  constexpr VekMath3x3Matrix Transposed() const { return FromRows(GetColumn(0), GetColumn(1), GetColumn(2)); }
  /// Nothing when the matrix is singular.
  std::optional<VekMath3x3Matrix> ComputeInverse() const;
  /// The factor by which all lengths change, or nothing when it depends on the direction.
  std::optional<double> GetUniformScale(double tolerance = 1e-9) const;

  constexpr VekMathVector operator*(const VekMathVector& v) const {
    return {rows_[0].Dot(v), rows_[1].Dot(v), rows_[2].Dot(v)};
  }
  constexpr VekMath3x3Matrix operator*(const VekMath3x3Matrix& b) const {
    return FromColumns(*this * b.GetColumn(0), *this * b.GetColumn(1), *this * b.GetColumn(2));
  }
  constexpr VekMath3x3Matrix operator*(double k) const { return FromRows(k * rows_[0], k * rows_[1], k * rows_[2]); }
  constexpr VekMath3x3Matrix operator+(const VekMath3x3Matrix& b) const {
    return FromRows(rows_[0] + b.rows_[0], rows_[1] + b.rows_[1], rows_[2] + b.rows_[2]);
  }
  constexpr VekMath3x3Matrix operator-(const VekMath3x3Matrix& b) const { return *this + b * -1.0; }
  friend constexpr bool operator==(const VekMath3x3Matrix&, const VekMath3x3Matrix&) = default;

 private:
  VekMathVector rows_[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

/// A linear map of the plane; the identity by default. `A * B` applies B first. Rows and columns count from 0.
class VEK_API VekMath2x2Matrix {
 public:
  constexpr VekMath2x2Matrix() = default;
  /// Reads the four values row by row.
  constexpr VekMath2x2Matrix(double a11, double a12, double a21, double a22) : rows_{{a11, a12}, {a21, a22}} {}

  static constexpr VekMath2x2Matrix FromColumns(const VekMathVector2D& a, const VekMathVector2D& b) {
    return {a.x, b.x, a.y, b.y};
  }
  /// Counter-clockwise, in radians. Quarter turns are exact.
  static VekMath2x2Matrix Rotation(double angle);

  constexpr double operator()(int row, int column) const { return rows_[row][column]; }
  constexpr double& operator()(int row, int column) { return rows_[row][column]; }
  constexpr VekMathVector2D GetColumn(int column) const { return {rows_[0][column], rows_[1][column]}; }

  constexpr double Determinant() const { return rows_[0].Cross(rows_[1]); }
  /// Nothing when the matrix is singular.
  std::optional<VekMath2x2Matrix> ComputeInverse() const;
  /// The factor by which all lengths change, or nothing when it depends on the direction.
  std::optional<double> GetUniformScale(double tolerance = 1e-9) const;

  constexpr VekMathVector2D operator*(const VekMathVector2D& v) const { return {rows_[0].Dot(v), rows_[1].Dot(v)}; }
  constexpr VekMath2x2Matrix operator*(const VekMath2x2Matrix& b) const {
    return FromColumns(*this * b.GetColumn(0), *this * b.GetColumn(1));
  }
  friend constexpr bool operator==(const VekMath2x2Matrix&, const VekMath2x2Matrix&) = default;

 private:
  VekMathVector2D rows_[2] = {{1, 0}, {0, 1}};
};

/// Solves the first `size` equations of `matrix` x = `right` in as many unknowns by Gaussian elimination with partial
/// pivoting, working on both in place: nothing where the block is zero or a pivot is at most `pivot_tolerance` times
/// its largest entry in magnitude. The unknowns past `size` are 0.
template <std::size_t N>
std::optional<std::array<double, N>> VekMathSolveLinear(std::array<std::array<double, N>, N>& matrix,
                                                        std::array<double, N>& right, std::size_t size,
                                                        double pivot_tolerance) {
  double scale = 0;
  for (std::size_t row = 0; row < size; ++row) {
    for (std::size_t column = 0; column < size; ++column) scale = std::max(scale, std::abs(matrix[row][column]));
  }
  if (scale == 0) return std::nullopt;
  for (std::size_t column = 0; column < size; ++column) {
    std::size_t pivot = column;
    for (std::size_t row = column + 1; row < size; ++row) {
      if (std::abs(matrix[row][column]) > std::abs(matrix[pivot][column])) pivot = row;
    }
    if (std::abs(matrix[pivot][column]) <= pivot_tolerance * scale) return std::nullopt;
    std::swap(matrix[pivot], matrix[column]);
    std::swap(right[pivot], right[column]);
    for (std::size_t row = column + 1; row < size; ++row) {
      const double factor = matrix[row][column] / matrix[column][column];
      for (std::size_t k = column; k < size; ++k) matrix[row][k] -= factor * matrix[column][k];
      right[row] -= factor * right[column];
    }
  }
  std::array<double, N> solution{};
  for (std::size_t row = size; row-- > 0;) {
    double sum = right[row];
    for (std::size_t k = row + 1; k < size; ++k) sum -= matrix[row][k] * solution[k];
    solution[row] = sum / matrix[row][row];
  }
  return solution;
}
