#pragma once

#include <vek/math/point.h>
#include <vek/math/point2d.h>

/// Geometric predicates whose signs are exact for any doubles that neither overflow nor underflow when multiplied,
/// and an optional grid to round coordinates to. A small copyable value.
class VEK_API VekPolyExactArithmetic {
 public:
  enum class Mode { kGrid = 0, kRawDoubles = 2 };

  constexpr explicit VekPolyExactArithmetic(Mode mode = Mode::kRawDoubles) : mode_(mode) {}

  Mode GetMode() const { return mode_; }

  /// Sets the grid's step to the power of two next above 2^-30 of the largest coordinate expected, which is 1024 until
  /// it is set.
  void SetMaxCoord(float max_coord);
  float GetMaxCoord() const { return max_coord_; }
  /// 0 when there is no grid.
  double GetGridStep() const { return mode_ == Mode::kGrid ? step_ : 0; }
  /// The nearest value of the grid, however far beyond the largest coordinate; the value itself without a grid.
  double Grid(double value) const { return mode_ == Mode::kGrid ? std::round(value / step_) * step_ + 0.0 : value; }
  VekMathPoint2D Grid(const VekMathPoint2D& point) const { return {Grid(point.x), Grid(point.y)}; }
  VekMathPoint Grid(const VekMathPoint& point) const { return {Grid(point.x), Grid(point.y), Grid(point.z)}; }

  /// The sign of (b - a) x (c - a): +1 when a, b, c turn counter-clockwise, 0 when they are aligned.
  static int Orientation2D(const VekMathPoint2D& a, const VekMathPoint2D& b, const VekMathPoint2D& c) {
    return CrossSign(a, b, a, c);
  }
  /// The sign of (b - a) x (d - c).
  static int CrossSign(const VekMathPoint2D& a, const VekMathPoint2D& b, const VekMathPoint2D& c,
                       const VekMathPoint2D& d);
  /// The sign of ((b - a) x (c - a)) . (d - a): +1 when a, b, c turn counter-clockwise seen from d.
  static int Orientation3D(const VekMathPoint& a, const VekMathPoint& b, const VekMathPoint& c, const VekMathPoint& d);
  /// +1 when d is inside the circle through the counter-clockwise a, b, c; 0 on it.
  static int InCircle(const VekMathPoint2D& a, const VekMathPoint2D& b, const VekMathPoint2D& c,
                      const VekMathPoint2D& d);

 private:
  Mode mode_;
  float max_coord_ = 1024;
  double step_ = 0x1p-20;
};
