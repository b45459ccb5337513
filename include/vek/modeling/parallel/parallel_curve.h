#pragma once

#include <vek/base/export.h>
#include <vek/base/orientation.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>

#include <optional>

/// The parallel of a p-curve in its plane, at a signed distance: positive to the left of the curve as it runs with
/// `curve_sign`, seen from the plane's normal times `normal_sign`. A line gives a p-line and a circle a p-circle, each
/// on its own parameter; any other curve gives a p-NURBS within the resolution, on the parameter of the curve. The
/// result lies on the plane of the input, which must be `plane`.
///
/// `Run` throws "TopOpInParallelTwist" where the curve bends tighter than the distance on the side of the parallel,
/// since the parallel would turn back there, and "TopOpInInvalidGeometry" for a p-curve on another surface.
class VEK_API VekParallelCurve {
 public:
  VekParallelCurve(VekGeoFactory& factory, const VekPCurve& curve, VekOrientation curve_sign, VekPlane& plane,
                   VekOrientation normal_sign, double distance);

  /// The stretch of the curve to offset; by default its own limits.
  void SetLimits(const VekCrvLimits& limits) { limits_ = limits; }
  void Run();
  /// The claimed parallel after `Run`, or null. Its limits are those of the stretch.
  VekPCurve* GetResult() const { return result_; }

 private:
  VekPCurve* OffsetLine() const;
  VekPCurve* OffsetCircle() const;
  VekPCurve* OffsetFreeForm() const;
  /// Unit left normal, in the parameter plane, of the curve as it runs.
  VekSurParam GetLeft(VekCrvParam param) const;

  VekGeoFactory& factory_;
  const VekPCurve& curve_;
  VekOrientation curve_sign_;
  VekPlane& plane_;
  VekOrientation normal_sign_;
  double distance_;
  std::optional<VekCrvLimits> limits_;
  VekPCurve* result_ = nullptr;
};
