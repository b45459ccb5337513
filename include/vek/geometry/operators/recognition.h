#pragma once

// The shape of part of a curve, whatever its class, and its curvature.

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/line.h>
#include <vek/math/plane.h>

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

/// A new, claimed line or circle that runs as the curve does, from limit to limit; null when it is neither.
VEK_API VekCurve* VekCreateCurveToCanonic(VekGeoFactory& factory, const VekCurve& curve, const VekCrvLimits& limits,
                                          double tolerance);

/// The vector towards the centre of curvature whose norm is the curvature. It is null where the curve has no speed.
VEK_API VekMathVector CurveCurvature(const VekCurve& curve, VekCrvParam param, VekKnotSide side = VekKnotSide::kInside);
