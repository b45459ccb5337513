#pragma once

#include <vek/geometry/operators/spline.h>
#include <vek/geometry/parameters.h>

#include <functional>
#include <span>
#include <vector>

namespace vek::freeform {

/// A moving section to be fitted, as points of four homogeneous coordinates.
struct SectionFit {
  VekVectorFunction function;
  int dimension = 0;
  VekCrvLimits limits;
  /// In any order. Each becomes a knot that is as smooth as the function there; those nearer to each other than
  /// `param_resolution` are one.
  std::vector<VekKnot> breaks;
  double param_resolution = 0;
  double size = 0;  ///< The length by which a relative error of a weight counts.
  double tolerance = 0;
  /// A span shorter than `short_span` may be off by `loose_tolerance`, so that noise in the inputs is not chased.
  double short_span = 0;
  double loose_tolerance = 0;
};

/// A quintic through the function at its knot averages. Since its knots have the function's own continuity, a spline
/// guide seldom needs more spans than it has. Throws where the function jumps.
VekSpline FitSections(const SectionFit& fit);

}  // namespace vek::freeform
