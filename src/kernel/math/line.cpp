/*
 * Finds how near two lines come and at which parameters, with or without limits on those
 * parameters. The nearest pair comes from the common normal of the two directions, and the
 * intersection tests accept a pair whose distance is within a tolerance. Parameters count in units
 * of a line's scale, so lengths along the directions are divided by it.
 */
#include <vek/math/line.h>

double VekMathLine::DistanceTo(const VekMathLine& other) const {
  if (direction_.IsParallel(other.direction_)) return DistanceTo(other.origin_);
  return std::abs((other.origin_ - origin_).Dot(direction_.Cross(other.direction_).Normalized()));
}

std::optional<VekMathLineParams> VekMathLine::GetNearestParams(const VekMathLine& other) const {
  const VekMathVector normal = direction_.Cross(other.direction_);
  const double square = normal.SquareNorm();
  // Parallel directions have no single nearest pair, and a zero scale would divide by zero below.
  if (square <= VekMathSquareEpsilon || scale_ == 0 || other.scale_ == 0) return std::nullopt;
  const VekMathVector offset = other.origin_ - origin_;
  return VekMathLineParams{offset.Cross(other.direction_).Dot(normal) / (square * scale_),
                           offset.Cross(direction_).Dot(normal) / (square * other.scale_)};
}

VekMathLineParams VekMathLine::GetNearestParams(const VekMathInterval& range, const VekMathLine& other,
                                                const VekMathInterval& other_range) const {
  const auto unbounded = GetNearestParams(other);
  const double guess = unbounded ? range.Clamp(unbounded->on_this) : range.low;
  // Clamping one parameter moves its best partner, so each is projected afresh from the other's
  // clamped point.
  const double on_other = other_range.Clamp(other.GetParam(EvalPoint(guess)));
  return {range.Clamp(GetParam(other.EvalPoint(on_other))), on_other};
}

std::optional<VekMathLineParams> VekMathLine::Intersect(const VekMathLine& other, double tolerance) const {
  // Parallel lines yield nothing here, even when they coincide.
  return DistanceTo(other) <= tolerance ? GetNearestParams(other) : std::nullopt;
}

std::optional<VekMathLineParams> VekMathLine::Intersect(const VekMathInterval& range, const VekMathLine& other,
                                                        const VekMathInterval& other_range, double tolerance) const {
  const VekMathLineParams nearest = GetNearestParams(range, other, other_range);
  if (EvalPoint(nearest.on_this).DistanceTo(other.EvalPoint(nearest.on_other)) <= tolerance) return nearest;
  return std::nullopt;
}
