#pragma once

#include <korvex/sweep/sweep_adapter.h>
#include <korvex/sweep/topological_sweep.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <memory>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/validity.h"

/// Within 1e-4 of a measure, relatively.
inline auto IsAbout(double expected) { return testing::DoubleNear(expected, 1e-4 * expected); }

/// The error is one of the sweep's own, of its catalogue, and not a key of the layers beneath that got through.
inline testing::AssertionResult IsSweepError(const VekError& error) {
  if (error.GetCatalogue() == "VekTopologicalOperators" && error.GetKey().starts_with("TopOp"))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << error.GetCatalogue() << " " << error.GetKey() << ": " << error.GetMessage();
}

/// A row of a table of guides: its name, the guide and the length along it.
struct GuideOfLength {
  const char* name;
  VekBody& guide;
  double length;
};

/// The curves, laws and calls that the tests of the sweep share.
class SweepFixture : public KernelTest {
 protected:
  using SweepPtr = std::unique_ptr<VekFrFTopologicalSweep>;

  static constexpr double kLengthOfB = 86.59666;

  /// A planar S that starts at the origin along x.
  VekBody& GuideB() { return Bezier({{0, 0, 0}, {30, 0, 0}, {50, 30, 0}, {80, 30, 0}}); }
  /// The quarter circle from (10, 0, 0) to (0, 10, 0).
  VekBody& GuideQ() { return Arc(kOrigin, 10, kPi / 2); }
  /// A rectangle about `center`, with those half sides.
  VekBody& CenteredRectangle(const VekMathPoint& center, const VekMathVector& a, const VekMathVector& b) {
    return Polygon({center - a - b, center + a - b, center + a + b, center - a + b});
  }

  VekLaw* Constant(double value) { return factory.CreateConstantLaw(0, 1, value); }
  VekLaw* Linear(double from, double to) { return factory.CreateLinearLaw(0, from, 1, to); }

  SweepPtr Sweep(VekBody& profile, VekBody& guide) {
    return SweepPtr(VekCreateFrFTopologicalSweep(&factory, &top_data, &profile, &guide));
  }
  static VekFrFTopologicalSweepR12Adapter& Adapter(const SweepPtr& sweep) {
    return *GetTopologicalSweepR12Adapter(sweep.get());
  }
};
