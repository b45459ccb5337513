#pragma once

#include <vek/math/box2d.h>
#include <vek/math/function.h>

#include <optional>
#include <vector>

namespace vek::freeform {

/// A ruling as the fractions of the two sections at which it lies. Along rulings that do not cross, neither fraction
/// falls, so their mean serves as a parameter.
struct Ruling {
  double GetMean() const { return (fractions.x + fractions.y) / 2; }

  VekMathPoint2D fractions;
  bool is_untwisted = false;
};

/// The signed angle by which the tangent plane turns from one end of a ruling to the other.
using Twist = VekFunctionRef<double(const VekMathPoint2D& fractions)>;

/// Follows the untwisted rulings across a box of fractions.
class RulingMarcher {
 public:
  /// Where no ruling is untwisted it takes the least twisted one, and throws if that exceeds `max_twist`. With a
  /// `max_slant` below 1 neither fraction ever stands still.
  RulingMarcher(Twist twist, const VekMathBox2D& box, double max_twist, double max_slant)
      : twist_(twist), box_(box), max_twist_(max_twist), max_slant_(max_slant) {}

  /// By increasing mean, about `step` apart, from one side of the box to another.
  std::vector<Ruling> March(double step) const;

  /// The untwisted ruling at a share of the way, by mean, between two neighbouring ones, neither of which it crosses.
  VekMathPoint2D Polish(const VekMathPoint2D& before, const VekMathPoint2D& after, double share) const;

 private:
  VekMathPoint2D Confine(const VekMathPoint2D& fractions) const;
  Ruling Choose(const VekMathPoint2D& middle, double reach, double expected, int steps) const;
  std::optional<double> FindUntwistedShift(const VekMathPoint2D& middle, double reach, double expected,
                                           int steps) const;
  std::vector<Ruling> MarchFrom(const Ruling& seed, double step) const;

  Twist twist_;
  VekMathBox2D box_;
  double max_twist_;
  double max_slant_;
};

}  // namespace vek::freeform
