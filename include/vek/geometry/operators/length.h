#pragma once

#include <vek/base/counted.h>
#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>

#include <vector>

/// The length in space of a curve between limits, or between its own, to about ten digits.
VEK_API double VekCrvLength(const VekCurve& curve, const VekCrvLimits& limits);
VEK_API double VekCrvLength(const VekCurve& curve);

/// Converts between the parameter of a curve and the length from the low limit, each call in logarithmic time.
/// Arguments outside the limits are brought back to them.
class VEK_API VekArcLength {
 public:
  VekArcLength(const VekCurve& curve, const VekCrvLimits& limits);

  double GetLength() const { return lengths_.back(); }
  double LengthAt(VekCrvParam param) const;
  /// Exactly the limits at 0 and at GetLength().
  VekCrvParam ParamAt(double length) const;

 private:
  VekRef<const VekCurve> curve_;  // null when the speed is constant
  std::vector<VekCrvParam> params_;
  std::vector<double> lengths_;
};
