#pragma once

#include <vek/geometry/curves/pcurve.h>
#include <vek/topology/edge.h>

#include <type_traits>

/// A curve between limits, run upwards (+1) or downwards (-1). With `kVekUnknownOrientation` a builder chooses the
/// direction in which the curve follows its neighbours. `VekSpanOf<VekPCurve>` gives the span of a p-curve.
template <class Curve = VekCurve>
VekEdgeSpan<Curve> VekSpanOf(std::type_identity_t<Curve>& curve, const VekCrvLimits& limits, int orientation = 1) {
  const auto sign = static_cast<VekOrientation>(orientation);
  if (orientation < 0) return {&curve, limits.high, limits.low, sign};
  return {&curve, limits.low, limits.high, sign};
}

/// The same between the curve's current limits.
template <class Curve = VekCurve>
VekEdgeSpan<Curve> VekSpanOf(std::type_identity_t<Curve>& curve, int orientation = 1) {
  return VekSpanOf<Curve>(curve, curve.GetLimits(), orientation);
}
