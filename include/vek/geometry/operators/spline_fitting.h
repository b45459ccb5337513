#pragma once

// Interpolation and approximation in any number of coordinates. fitting.h gives the same as curves and surfaces.

#include <vek/base/export.h>
#include <vek/geometry/operators/spline.h>

#include <functional>
#include <span>
#include <vector>

/// How a spline passes through given values.
struct VekSplineInterpolation {
  /// Increasing, one per value (one more when periodic). Empty: chord lengths from 0.
  std::vector<double> parameters = {};
  /// The first derivative at that end, optionally followed by the second. Empty: the end is free.
  std::vector<double> start_derivatives = {};
  std::vector<double> end_derivatives = {};
  /// The spline returns smoothly to its first value, which is not repeated in the list.
  bool periodic = false;
  /// Odd. It is 5 at least when a second derivative is given, and lower when there are too few conditions.
  int degree = 3;
};

/// The spline through `values`, which holds `dimension` numbers a point.
VEK_API VekSpline VekInterpolateSpline(std::span<const double> values, int dimension,
                                       const VekSplineInterpolation& options = {});

/// The Hermite spline: `jets` holds, for each parameter, the value and the derivatives up to `order`. Order 1 gives a
/// cubic C1 spline and order 2 a quintic C2 one.
VEK_API VekSpline VekHermiteSpline(std::span<const double> parameters, std::span<const double> jets, int dimension,
                                   int order);

/// How a continuous function is approximated.
struct VekSplineApproximation {
  /// The largest distance allowed between function and spline at the same parameter.
  double tolerance = 1e-4;
  /// Where the function is not smooth. The spline meets it there exactly, with a knot of full multiplicity. Those
  /// outside the interval are ignored.
  std::vector<double> breaks = {};
  /// Where sampling and refinement start from, for a function with detail that a few samples could miss.
  std::vector<double> seeds = {};
  /// From 2 to 7.
  int degree = 5;
  /// The coordinates are points of this many, whose distances are measured one by one. 0: they are one point.
  int point_dimension = 0;
  /// Optional: the first derivative, or the first and then the second, at an end or on one side of a break. The spline
  /// then has them too. The second needs degree 5 or more, the first degree 3.
  std::function<std::vector<double>(double t, bool from_left)> derivatives = {};
  /// Optional: measures the distance in another way, such as in space for a function of (u, v).
  std::function<double(std::span<const double> exact, std::span<const double> fitted)> distance = {};
};

struct VekFittedSpline {
  VekSpline spline;
  double deviation;  ///< The largest distance met at the samples.
};

/// A spline on [low, high] within the tolerance of `function`, on the same parameter. The work is proportional to the
/// number of spans needed, and `function` is called some fifteen times a span, in no set order. Throws when the
/// function jumps, is not finite, or is noisier than the tolerance.
VEK_API VekFittedSpline VekApproximateSpline(const VekVectorFunction& function, int dimension, double low, double high,
                                             const VekSplineApproximation& options = {});

/// The spline surface through a grid of values: the one at (u_parameters[i], v_parameters[j]) starts at
/// (i * v_parameters.size() + j) * dimension. The degrees are odd, and lowered where the grid is too small.
VEK_API VekSplineSurface VekInterpolateSplineSurface(std::span<const double> values, int dimension,
                                                     std::span<const double> u_parameters,
                                                     std::span<const double> v_parameters, int u_degree = 3,
                                                     int v_degree = 3);

/// One parameter of a function of two that is to be approximated. See VekSplineApproximation.
struct VekSplineDirection {
  double low = 0;
  double high = 1;
  std::vector<double> breaks = {};
  std::vector<double> seeds = {};
  int degree = 5;
};

struct VekFittedSplineSurface {
  VekSplineSurface spline;
  double deviation;  ///< The largest distance met at the samples.
};

using VekVectorFunctionUV = std::function<void(double u, double v, std::span<double> value)>;

/// A spline surface within `tolerance` of `function`, on the same parameters. Throws as VekApproximateSpline does.
VEK_API VekFittedSplineSurface VekApproximateSplineSurface(const VekVectorFunctionUV& function, int dimension,
                                                           const VekSplineDirection& u, const VekSplineDirection& v,
                                                           double tolerance);
