#pragma once

// Tools of revolution about the X axis under simple motions, for the tests of the envelope's surfaces.

#include <vek/base/configuration.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>

#include <cmath>
#include <memory>

#include "kit/fixtures.h"
#include "sweptvolume/envelope/functions/envelope_function.h"

namespace envelope_surfaces {

using korvex::sweptvolume::VekVswpEnvelopeFace;
using korvex::sweptvolume::VekVswpEnvelopeFunction;
using korvex::sweptvolume::VekVswpNeighbourKind;

inline VekMathAxis FrameAt(double x) {
  return {{x, 0, 0}, VekMathDirection(0, 1, 0), VekMathDirection(0, 0, 1), VekMathDirection(1, 0, 0)};
}

class EnvelopeSurfacesTest : public KernelTest {
 protected:
  static VekBodyMotion Translation(const VekMathVector& displacement) {
    auto impl = VekMakeRef<VekBodyMotionImpl>();
    impl->AddTranslation(displacement);
    return VekBodyMotion(impl);
  }

  static VekBodyMotion Rotation(const VekMathLine& axis, double angle) {
    auto impl = VekMakeRef<VekBodyMotionImpl>();
    impl->AddRotation(axis, angle);
    return VekBodyMotion(impl);
  }

  /// The face record of a surface whose profile runs along its v limits.
  static VekVswpEnvelopeFace Face(const VekSurface& surface) {
    VekVswpEnvelopeFace face;
    face.surface = &surface;
    face.axis_direction = VekMathDirection(1, 0, 0);
    const VekSurLimits limits = surface.GetLimits();
    const VekMathPoint a = surface.EvalPoint({limits.u.low, limits.v.low});
    const VekMathPoint b = surface.EvalPoint({limits.u.low, limits.v.high});
    face.boundary_points = a.x >= b.x ? std::array{a, b} : std::array{b, a};
    face.neighbours = {VekVswpNeighbourKind::kCurved, VekVswpNeighbourKind::kCurved};
    face.solver_tolerance = 0.01;
    face.confusion_tolerance = 1e-6;
    return face;
  }

  std::unique_ptr<VekVswpEnvelopeFunction> Envelope(const VekSurface& surface, const VekBodyMotion& motion,
                                                    const VekSoftwareConfiguration* configuration = nullptr) {
    return std::make_unique<VekVswpEnvelopeFunction>(Face(surface), motion, VekMathInterval{0, 1}, configuration);
  }

  /// How far a point of space is from grazing: |n . v| / |v| for the tool point under it at t, n the tool surface's
  /// unit normal there and v that point's velocity, both from the surface and the motion themselves.
  static double GrazingDefect(const VekSurface& surface, const VekBodyMotion& motion, const VekMathPoint& p, double t) {
    const auto inverse = motion.Get().Evaluate(t, 0).placement.ComputeInverse();
    const VekMathPoint q = *inverse * p;
    const auto& elementary = *surface.As<VekElementarySurface>();
    const VekMathVector normal = motion.Get().Evaluate(t, 0).placement * surface.EvalNormal(elementary.GetParam(q));
    const double h = 1e-5;
    const VekMathVector velocity =
        (motion.Get().Evaluate(t + h, 0).placement * q - motion.Get().Evaluate(t - h, 0).placement * q) / (2 * h);
    return std::abs(normal.Dot(velocity)) / velocity.Norm();
  }

  /// The distance of a point of space from the tool placed at t.
  static double ToolDistance(const VekSurface& surface, const VekBodyMotion& motion, const VekMathPoint& p, double t) {
    const VekMathPoint q = *motion.Get().Evaluate(t, 0).placement.ComputeInverse() * p;
    return surface.EvalPoint(surface.As<VekElementarySurface>()->GetParam(q)).DistanceTo(q);
  }
};

}  // namespace envelope_surfaces
