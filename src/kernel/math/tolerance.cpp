/*
 * Turns a scale category into a power of ten and a measured scale back into a category, and hands
 * out one shared default tolerance.
 */
#include <vek/math/tolerance.h>

#include <cmath>

VekTolerance::VekTolerance(VekScaleCategory category) : scale_(std::pow(10.0, static_cast<int>(category))) {}

VekScaleCategory VekTolerance::ConvertScaleToScaleCategory(double scale) {
  const double power = std::log10(scale);
  // A scale of 0.001 has power -3, which lies between -4.5 and -1.5 and gives kSmall.
  if (power < -4.5) return VekScaleCategory::kNano;
  if (power < -1.5) return VekScaleCategory::kSmall;
  return power > 1.5 ? VekScaleCategory::kLarge : VekScaleCategory::kStandard;
}

const VekTolerance& VekGetDefaultTolerance() {
  static constexpr VekTolerance kDefault;
  return kDefault;
}
