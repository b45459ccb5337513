#pragma once

#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/fitting.h>

#include "kit/fixtures.h"

/// The base of tests on composite curves.
class ChainTest : public KernelTest {
 protected:
  static VekFrFCompositeCurveRef Ccv(const VekBody& body) {
    const VekWire& wire = *body.GetSingleWire();
    std::vector<VekFrFArc> arcs;
    for (const auto [edge, sign] : wire.GetOrientedEdges()) arcs.push_back(VekFrFArc::Of(*edge, sign));
    return CreateCompositeCurve(arcs, wire.IsClosed());
  }

  /// A curve that follows a function on [0, end] to 1e-8, in that many arcs.
  VekFrFCompositeCurveRef Trace(const std::function<VekMathPoint(double)>& function, double end, int arcs = 1) {
    VekCurve& curve = *VekApproximateCurve(factory, function, {0, end}, {.tolerance = 1e-8}).geometry;
    return Ccv(Wire(curve, arcs));
  }

  /// Radius 10 about z, rising by 4 a radian.
  VekFrFCompositeCurveRef Helix(double angle, int arcs) {
    return Trace([](double t) { return VekMathPoint(10 * std::cos(t), 10 * std::sin(t), 4 * t); }, angle, arcs);
  }
};
