#pragma once

/// A closed range of numbers, low to high.
struct VekMathInterval {
  double low = 0;
  double high = 0;

  constexpr double Length() const { return high - low; }
  constexpr double Middle() const { return (low + high) / 2; }
  /// The value at a fraction of the way from low to high; exactly the ends at 0 and 1.
  constexpr double At(double fraction) const { return (1 - fraction) * low + fraction * high; }
  constexpr double Clamp(double value) const { return value < low ? low : value > high ? high : value; }
  constexpr bool Contains(double value, double tolerance = 0) const {
    return value >= low - tolerance && value <= high + tolerance;
  }
  friend constexpr bool operator==(const VekMathInterval&, const VekMathInterval&) = default;
};
