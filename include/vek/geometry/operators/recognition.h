#pragma once

// The shape of part of a curve, whatever its class, and its curvature.

#include <vek/base/configuration.h>
#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/line.h>
#include <vek/math/plane.h>

#include <memory>
#include <optional>
#include <span>
#include <vector>

/// Parameters from the low to the high limit between which a curve is smooth and turns by `max_angle` at most.
VEK_API std::vector<VekCrvParam> VekSampleCurve(const VekCurve& curve, const VekCrvLimits& limits,
                                                double max_angle = 0.25);

/// The line from the start of the curve (parameter 0) to its end (1), when the curve runs along it without going back.
VEK_API std::optional<VekMathLine> VekRecognizeLine(const VekCurve& curve, const VekCrvLimits& limits,
                                                    double tolerance);

/// An arc that starts on the first direction of its plane and turns towards the second.
struct VekRecognizedArc {
  VekMathPlane plane;  ///< its origin is the centre
  double radius = 0;
  double angle = 0;
};
/// The arc along which a curve runs; nothing for one that is a line within the tolerance.
VEK_API std::optional<VekRecognizedArc> VekRecognizeCircle(const VekCurve& curve, const VekCrvLimits& limits,
                                                           double tolerance);

/// A plane that holds the curve, or the points; any of them for a straight one. Its normal is the one about which they
/// turn counter-clockwise.
VEK_API std::optional<VekMathPlane> VekRecognizePlane(const VekCurve& curve, const VekCrvLimits& limits,
                                                      double tolerance);
VEK_API std::optional<VekMathPlane> VekRecognizePlane(std::span<const VekMathPoint> points, double tolerance);

/// An ellipse arc: it starts at `start_angle` from the first direction of its plane, whose origin is the centre, and
/// turns by `angle` towards the second. The first radius is the larger.
struct VekRecognizedEllipse {
  VekMathPlane plane;
  double first_radius = 0;
  double second_radius = 0;
  double start_angle = 0;
  double angle = 0;
};
/// The ellipse arc along which a curve runs; nothing for one that is a line or a circle within the tolerance.
VEK_API std::optional<VekRecognizedEllipse> VekRecognizeEllipse(const VekCurve& curve, const VekCrvLimits& limits,
                                                                double tolerance);

/// A new, claimed line or circle that runs as the curve does, from limit to limit; null when it is neither.
VEK_API VekCurve* VekCreateCurveToCanonic(VekGeoFactory& factory, const VekCurve& curve, const VekCrvLimits& limits,
                                          double tolerance);

/// The simplest exact form of part of a curve: a line, a circle or an ellipse that runs as the curve does from the low
/// limit to the high one, within the factory's resolution at every sample of the curve. With mode 1 it also gives the
/// same form as a p-line, p-circle or p-ellipse on a plane that holds the curve; mode 0 gives the 3-D form only. The
/// configuration carries the caller's kernel level, which no level changes yet.
class VEK_API VekCurveToCanonic {
 public:
  VekCurveToCanonic(VekGeoFactory& factory, VekSoftwareConfiguration* configuration, const VekCurve& curve,
                    const VekCrvLimits& limits, VekSurface* surface, int mode);

  /// 1 when a form was found, else 0 (the curve is none of them, or does not lie on the plane for the p-result).
  int Run();

  /// The claimed 3-D form, null when none was found. It runs with the curve.
  VekCurve* GetResult() const { return result_; }
  /// The claimed p-curve on the plane, null when none; `limits` receives the part of it that the curve covers, and
  /// `orientation` +1 when the p-curve runs with the curve over them, -1 when against it.
  VekPCurve* GetPResult(int& orientation, VekCrvLimits& limits) const;

 private:
  VekGeoFactory& factory_;
  const VekCurve& curve_;
  VekCrvLimits limits_;
  VekSurface* surface_;
  int mode_;
  VekCurve* result_ = nullptr;
  VekPCurve* presult_ = nullptr;
  int porientation_ = 1;
  VekCrvLimits plimits_;
};

/// Throws an input error for a mode other than 0 and 1, for mode 1 without a plane, and for empty limits.
VEK_API std::unique_ptr<VekCurveToCanonic> VekCreateCurveToCanonic(VekGeoFactory& factory,
                                                                   VekSoftwareConfiguration* configuration,
                                                                   const VekCurve& curve, const VekCrvLimits& limits,
                                                                   VekSurface* surface, int mode);

/// The vector towards the centre of curvature whose norm is the curvature. It is null where the curve has no speed.
VEK_API VekMathVector CurveCurvature(const VekCurve& curve, VekCrvParam param, VekKnotSide side = VekKnotSide::kInside);
