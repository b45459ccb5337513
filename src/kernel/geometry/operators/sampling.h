#pragma once

#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>
#include <vek/math/tolerance.h>

#include <vector>

namespace vek::geometry {

/// The tolerances of an object's factory, or the default ones once that is closed.
const VekTolerance& ToleranceOf(const VekGeometry& object);

/// The curve that does the evaluating: the curve itself unless it is an edge curve.
const VekCurve& LeafOf(const VekCurve& curve);

/// Throws unless the limits are finite and in order. They may be a single parameter.
void RequireLimits(const VekCrvLimits& limits);

/// Parameters of one direction between which the iso-curves of a surface have no corner and turn little.
std::vector<double> SampleSurface(const VekSurface& surface, const VekSurLimits& limits, VekSurDirection direction);

/// `params` with each step cut into `parts` equal ones.
std::vector<double> Subdivided(const std::vector<double>& params, int parts);

}  // namespace vek::geometry
