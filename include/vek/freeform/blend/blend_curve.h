#pragma once

#include <vek/base/counted.h>
#include <vek/base/export.h>
#include <vek/base/orientation.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/vector.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

/// A curve that joins a point of one curve to a point of another and leaves each along (orientation x tangent): one
/// Hermite Bezier arc from side 1 to side 2.
///
/// Per side: continuity 0 fixes the point, 1 also the tangent, 2 also the curvature vector of the curve there. From
/// continuity 1 on, the speed at which the arc leaves a side is its tension times the chord between the two points; at
/// continuity 2 the curvature tension, times the chord, is the tangential part of the acceleration, which changes the
/// speed and bends nothing. The degree
/// is 1 + the two continuities. Sides are 1 and 2.
class VEK_API VekBlendCurve {
 public:
  /// The answer of `Compute` and of the setters.
  static constexpr int kSuccess = 1;
  static constexpr int kFailure = 0;

  explicit VekBlendCurve(VekGeoFactory& factory);
  ~VekBlendCurve();
  VekBlendCurve(const VekBlendCurve&) = delete;
  VekBlendCurve& operator=(const VekBlendCurve&) = delete;

  /// The curve that a side leaves and the parameter of its point. `index` is the caller's number for the curve. The
  /// curve is held until it is replaced.
  void SetCurve(int side, const VekCurve* curve, int index, VekCrvParam param);
  /// +1 leaves along the curve's parameter, -1 against it.
  void SetOrientation(int side, VekOrientation orientation);
  /// 0, 1 or 2; anything else throws an input error. Returns `kSuccess`.
  int SetContinuity(int side, int continuity);
  /// A positive, finite value; anything else throws an input error. Returns `kSuccess`.
  int SetTension(int side, double tension);
  /// A finite value; anything else throws an input error. Returns `kSuccess`.
  int SetCurvatureTension(int side, double tension);
  /// Makes a side leave along `tangent`, and at continuity 2 with the curvature vector `curvature`, in place of the
  /// curve's own. The tangent must not be null; the part of `curvature` along it is dropped.
  void ImposeDirections(int side, const VekMathVector& tangent, const VekMathVector& curvature);
  void ReleaseDirections(int side);

  int GetContinuity(int side) const;
  double GetTension(int side) const;
  double GetCurvatureTension(int side) const;
  VekOrientation GetOrientation(int side) const;
  const VekCurve* GetCurve(int side) const;
  int GetCurveIndex(int side) const;

  /// Builds the arc. Returns `kSuccess`, or `kFailure` with a reason in `GetFailure` when the points fall together or
  /// a curve has no tangent where the side needs one. A side without curve throws an input error.
  int Compute();
  /// The arc of the last successful computation, with length-like parameters; null before one. Held by the engine.
  VekCurve* GetResult() const;
  VekCrvLimits GetResultLimits() const;
  const std::string& GetFailure() const { return failure_; }

 private:
  struct Side;
  Side& At(int side);
  const Side& At(int side) const;

  VekGeoFactory* factory_;
  std::unique_ptr<std::array<Side, 2>> sides_;
  VekRef<VekCurve> result_;
  std::string failure_;
};

/// An engine on the two curves and parameters; either curve may be null and be given later.
VEK_API std::unique_ptr<VekBlendCurve> VekTarnCreateBlendCurve(VekGeoFactory& factory, const VekCurve* first,
                                                               VekCrvParam first_param, const VekCurve* second,
                                                               VekCrvParam second_param);
