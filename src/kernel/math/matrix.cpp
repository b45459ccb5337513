/*
 * Builds rotations and computes inverses and uniform scales for 3x3 and 2x2 matrices. Rotations in
 * both sizes share one cosine and sine helper, so quarter turns come out without rounding noise.
 * Inverses and scales return nothing when a test relative to the matrix's own size fails.
 */
#include <vek/math/matrix.h>

namespace {

/// The cosine and sine of an angle, exact at the multiples of a quarter turn.
VekMathVector2D CosineAndSine(double angle) {
  constexpr double kNoise = 1e-15;
  const VekMathVector2D unit(std::cos(angle), std::sin(angle));
  if (std::abs(unit.x) < kNoise) return {0, unit.y};
  // Near pi the sine is noise and becomes 0, but a tiny angle such as 1e-16 has a truly tiny sine,
  // which is kept.
  if (std::abs(unit.y) < kNoise && std::abs(angle) > 1) return {unit.x, 0};
  return unit;
}

}  // namespace

VekMath3x3Matrix VekMath3x3Matrix::Rotation(const VekMathDirection& axis, double angle) {
  const auto [cosine, sine] = CosineAndSine(angle);
  const auto turn = [&, c = cosine, s = sine](const VekMathVector& v) {
    return v + (c - 1) * v.Rejection(axis) + s * axis.Cross(v);
  };
  return FromColumns(turn(VekMathI), turn(VekMathJ), turn(VekMathK));
}

VekMath3x3Matrix VekMath3x3Matrix::Rotation(const VekMathDirection& from, const VekMathDirection& to) {
  const VekMathVector axis = from.Cross(to).Rejection(from);
  // Equal or opposite directions have no usable cross product. Any orthogonal axis then serves,
  // for a turn of zero or a half.
  return Rotation(axis.Norm() > VekMathEpsilon ? VekMathDirection(axis) : from.Orthogonal(), from.GetAngleTo(to));
}

std::optional<VekMath3x3Matrix> VekMath3x3Matrix::ComputeInverse() const {
  const auto& [a, b, c] = rows_;
  const double determinant = Determinant();
  // The bound scales with the row lengths, so small but well-shaped matrices still invert. The
  // negated comparison also rejects NaN.
  if (!(std::abs(determinant) > VekMathEpsilon * a.Norm() * b.Norm() * c.Norm())) return std::nullopt;
  return FromColumns(b.Cross(c) / determinant, c.Cross(a) / determinant, a.Cross(b) / determinant);
}

std::optional<double> VekMath3x3Matrix::GetUniformScale(double tolerance) const {
  const double square = (rows_[0].SquareNorm() + rows_[1].SquareNorm() + rows_[2].SquareNorm()) / 3;
  for (int i = 0; i < 3; ++i) {
    for (int j = i; j < 3; ++j) {
      // Rows must be mutually orthogonal and equally long, so reflections pass too.
      if (!(std::abs(rows_[i].Dot(rows_[j]) - (i == j ? square : 0)) <= tolerance * square)) return std::nullopt;
    }
  }
  return std::sqrt(square);
}

VekMath2x2Matrix VekMath2x2Matrix::Rotation(double angle) {
  const VekMathVector2D first = CosineAndSine(angle);
  return FromColumns(first, first.Orthogonal());
}

std::optional<VekMath2x2Matrix> VekMath2x2Matrix::ComputeInverse() const {
  const auto& [a, b] = rows_;
  const double determinant = Determinant();
  if (!(std::abs(determinant) > VekMathEpsilon * a.Norm() * b.Norm())) return std::nullopt;
  return VekMath2x2Matrix(b.y / determinant, -a.y / determinant, -b.x / determinant, a.x / determinant);
}

std::optional<double> VekMath2x2Matrix::GetUniformScale(double tolerance) const {
  const auto& [a, b] = rows_;
  const double square = (a.SquareNorm() + b.SquareNorm()) / 2;
  const double slack = tolerance * square;
  // Checking one row is enough: squares 5 and 3 both lie 1 from their mean 4.
  if (!(std::abs(a.SquareNorm() - square) <= slack && std::abs(a.Dot(b)) <= slack)) return std::nullopt;
  return std::sqrt(square);
}
