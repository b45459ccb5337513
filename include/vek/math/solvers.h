#pragma once

#include <vek/math/box2d.h>
#include <vek/math/function.h>
#include <vek/math/interval.h>

#include <vector>

// Roots and extrema of real functions. A solver evaluates only inside its range, and throws VekInputError when the
// range or a value is not finite.

enum class VekMathDiagnostic { kDone = 0, kIdenticallyZero = 1, kConstant = 2 };

/// How a whole range is searched.
struct VekMathSearch {
  /// A value this near to zero is a root, and two values this near to each other are equal.
  double tolerance = 1e-9;
  /// The number of equal steps looked at first. A step in which the function bends is subdivided, but a feature much
  /// narrower than a step and far from every sample can be missed.
  int steps = 32;
};

struct VekMathRoots {
  VekMathDiagnostic diagnostic = VekMathDiagnostic::kDone;
  /// Increasing; none when the function is identically zero.
  std::vector<double> roots;
};

struct VekMathExtremum {
  double x = 0;
  double value = 0;
};

struct VekMathExtrema {
  VekMathDiagnostic diagnostic = VekMathDiagnostic::kDone;
  /// The global one first, then the other local ones by value; never empty.
  std::vector<VekMathExtremum> extrema;
};

struct VekMathExtremumXY {
  VekMathPoint2D point;
  double value = 0;
};

/// A root of a function whose values at the ends of the range do not have the same sign; to rounding, or to within
/// `x_tolerance`.
VEK_API double VekFindRoot(VekFunctionXRef function, const VekMathInterval& bracket, double x_tolerance = 0);

/// All roots on a range, those at its ends and those that only touch zero included. A stretch that stays within the
/// tolerance of zero gives one root.
VEK_API VekMathRoots SolveFunctionX(VekFunctionXRef function, const VekMathInterval& range,
                                    const VekMathSearch& search = {});

/// A local minimum on a range, perhaps at one of its ends.
VEK_API VekMathExtremum VekFindLocalMinimum(VekFunctionXRef function, const VekMathInterval& range,
                                            double x_tolerance = 0);

/// All local minima or maxima on a range, ends included.
VEK_API VekMathExtrema VekMinimize(VekFunctionXRef function, const VekMathInterval& range,
                                   const VekMathSearch& search = {});
VEK_API VekMathExtrema VekMaximize(VekFunctionXRef function, const VekMathInterval& range,
                                   const VekMathSearch& search = {});

/// The global minimum on a box, looked for from a grid of `steps` by `steps` cells.
VEK_API VekMathExtremumXY VekMinimize(VekFunctionXYRef function, const VekMathBox2D& box, int steps = 16);

/// The tight range of a function's values.
VEK_API VekMathInterval VekComputeImage(VekFunctionXRef function, const VekMathInterval& range,
                                        const VekMathSearch& search = {});
VEK_API VekMathInterval VekComputeImage(VekFunctionXYRef function, const VekMathBox2D& box, int steps = 16);
