#pragma once

#include <vek/base/export.h>
#include <vek/math/constants.h>

/// The size class of a model; the value is the power of ten of its scale.
enum class VekScaleCategory : short { kNano = -6, kSmall = -3, kStandard = 0, kLarge = 3 };

/// The thresholds of a model, one for each role. Lengths follow the scale; the figures given are those at scale 1.
class VEK_API VekTolerance {
 public:
  constexpr VekTolerance() = default;
  /// The scale must be positive.
  constexpr explicit VekTolerance(double scale) : scale_(scale) {}
  explicit VekTolerance(VekScaleCategory category);

  /// The category whose scale is nearest, by ratio.
  static VekScaleCategory ConvertScaleToScaleCategory(double scale);

  constexpr double Scale() const { return scale_; }
  VekScaleCategory ScaleCategory() const { return ConvertScaleToScaleCategory(scale_); }

  /// 0.001: the smallest length of a model. Points nearer than this are one.
  constexpr double Resolution() const { return 1e-3 * scale_; }
  constexpr double SquareResolution() const { return Resolution() * Resolution(); }
  /// Half a degree, in radians: directions nearer than this are tangent.
  constexpr double AngularResolution() const { return VekDegreesToRadians(0.5); }
  /// 1e-5: a curvature below this is flat, and two that differ by less are equal.
  constexpr double CurvatureResolution() const { return 1e-5 / scale_; }

  /// 1e-12: rounding noise in ratios and normalised parameters.
  constexpr double RelativeEpsilon() const { return VekMathEpsilon; }
  /// 1e-9: rounding noise in lengths, and in parameters that are close to length.
  constexpr double LengthEpsilon() const { return 1e-9 * scale_; }
  constexpr double SquareLengthEpsilon() const { return LengthEpsilon() * LengthEpsilon(); }
  /// 1e-6: a computed length, or difference of parameters, that counts as zero.
  constexpr double SmallLength() const { return 1e-6 * scale_; }
  /// 1e-6: a computed angle in radians, or difference of unit vectors, that counts as zero.
  constexpr double SmallAngle() const { return VekMathLooseEpsilon; }
  /// 0.1: the widest gap that a lay-down or a join bridges unasked.
  constexpr double CoarseLength() const { return 100 * Resolution(); }
  /// 1e6: the size of the largest model.
  constexpr double LargeLength() const { return 1e6 * scale_; }

  friend constexpr bool operator==(const VekTolerance&, const VekTolerance&) = default;

 private:
  double scale_ = 1;
};

/// The tolerances at scale 1, for code that has no factory.
VEK_API const VekTolerance& VekGetDefaultTolerance();
