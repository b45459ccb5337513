/*
 * Finds the surface that one segment curve sweeps during a uniform motion, and settles which way
 * its normal faces. The chain's entry point, at the end, reads a segment's curve, direction and
 * parameter range and hands them to the translation or the rotation function. Both first look for
 * a sweep that stays in one plane, and build a tabulated cylinder or a surface of revolution only
 * when there is none. Planes take the segment's direction into their normal and report orientation
 * 1; the swept surfaces follow the curve and report 1 or -1.
 */
#include "sweptvolume/charcurve/region/envelope_surfaces.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>

#include <cmath>

#include "sweptvolume/charcurve/region/char_segments.h"
#include "sweptvolume/profile_loop.h"

namespace korvex::sweptvolume {

namespace {

/// The normalised part of (1, 0, 0) orthogonal to `n`, or of (0, 1, 0) when that part is shorter than `r`.
VekMathVector FirstDirection(const VekMathVector& n, double r) {
  const VekMathVector unit = n / n.Norm();
  VekMathVector u = VekMathVector(1, 0, 0) - unit * unit.x;
  // An `n` along X leaves nothing to normalise: (3, 0, 0) gives u = 0, so Y steps in and the
  // result is (0, 1, 0). For (0, 0, 2) the X direction itself is kept.
  if (u.Norm() < r) u = VekMathVector(0, 1, 0) - unit * unit.y;
  return u / u.Norm();
}

/// The plane through `origin` whose normal is `n`, with the frame U, N x U.
VekSurface* PlaneWithNormal(VekGeoFactory& factory, const VekMathPoint& origin, const VekMathVector& n, double r) {
  const VekMathVector unit = n / n.Norm();
  const VekMathVector u = FirstDirection(unit, r);
  VekMathPlane plane;
  // U x (N x U) = N for a unit N orthogonal to U, so this order of the two directions gives the
  // wanted normal; swapping them would turn it round.
  if (!plane.Set(origin, u, unit.Cross(u))) return nullptr;
  return factory.CreatePlane(plane);
}

/// A straight segment curve on a plane.
const VekPlane* PlaneOfLine(const VekPCurve& curve) {
  if (!VekCast<VekPLine>(&curve)) return nullptr;
  return VekCast<VekPlane>(&curve.GetSurface());
}

/// A parallel of a torus: a p-line of constant v, u running round the axis.
const VekTorus* TorusOfParallel(const VekPCurve& curve) {
  const auto* line = VekCast<VekPLine>(&curve);
  if (!line || line->GetConstantDirection() != VekSurDirection::kV) return nullptr;
  return VekCast<VekTorus>(&curve.GetSurface());
}

/// The plane of a torus parallel, its normal the torus axis oriented by the parallel's direction of travel.
VekSurface* ParallelPlane(VekGeoFactory& factory, const VekPCurve& curve, const VekTorus& torus,
                          const VekCrvLimits& range, bool reverse, bool forward) {
  const VekMathAxis& frame = torus.GetAxis();
  VekMathVector z(frame.GetThirdDirection());
  // Up to three flips combine: with u falling, `reverse` set and `forward` true, two of them
  // cancel and the normal is the torus axis again.
  if (curve.EvalUV(range.high).u < curve.EvalUV(range.low).u) z = -z;
  if (reverse) z = -z;
  if (!forward) z = -z;
  const VekMathVector x(frame.GetFirstDirection());
  VekMathPlane plane;
  // The parallel lies in one plane across the axis, so any of its points can serve as the origin.
  if (!plane.Set(curve.EvalPoint(range.low), x, z.Cross(x))) return nullptr;
  return factory.CreatePlane(plane);
}

}  // namespace

VekSurface* NoxVswpCreateTranslationEnvelopeSurface(const VekPCurve& curve, bool forward, const VekCrvLimits& range,
                                                    const VekMathVector& w, const VekMathInterval& interval,
                                                    VekGeoFactory& factory, short& orientation) {
  const double r = factory.GetResolution();
  if (const VekPlane* plane = PlaneOfLine(curve)) {
    VekMathVector n(plane->GetMathPlane().GetNormal());
    if (!forward) n = -n;
    // A line moving at right angles to the normal stays in its plane. The test is strict, so w = 0
    // does not pass it and goes on to the height check below.
    if (std::abs(w.Dot(n)) < w.Norm() * r) {
      orientation = 1;
      return PlaneWithNormal(factory, plane->GetMathPlane().GetOrigin(), n, r);
    }
  }
  if (const VekTorus* torus = TorusOfParallel(curve)) {
    const VekMathVector z(torus->GetAxis().GetThirdDirection());
    if (w.SquareNorm() * r * r > std::abs(w.Dot(z)) && torus->GetMajorRadius() > torus->GetMinorRadius()) {
      // `forward` is already in the plane's normal and must not be counted a second time here.
      orientation = 1;
      return ParallelPlane(factory, curve, *torus, range, false, forward);
    }
  }
  // v runs over the distance travelled, not over time: a speed of 2 during [1, 4] gives the limits
  // [0, 6].
  const double height = w.Norm() * (interval.high - interval.low);
  if (height < r) {
    VswpTrace(0, "\tTabulated cylinder height below modeler resolution." + VswpRunSuffix());
    VekNoxnull();
    return nullptr;
  }
  VekCurve& profile = const_cast<VekPCurve&>(curve);
  VekTabulatedCylinder* surface = factory.CreateTabulatedCylinder(profile, w, {0, height});
  if (!surface) return nullptr;
  surface->SetLimits({range, {0, height}});
  // The factory keeps the normal along profile' x direction: it reverses nothing.
  orientation = forward ? 1 : -1;
  return surface;
}

VekSurface* NoxVswpCreateRotationEnvelopeSurface(const VekPCurve& curve, bool forward, const VekCrvLimits& range,
                                                 const VekMathPoint& o, const VekMathVector& omega,
                                                 const VekMathInterval& interval, VekGeoFactory& factory,
                                                 short& orientation) {
  const double r = factory.GetResolution();
  if (const VekPlane* plane = PlaneOfLine(curve)) {
    VekMathVector n(plane->GetMathPlane().GetNormal());
    if (!forward) n = -n;
    // A flat face swung about an axis along its normal stays in its plane; about any other axis it sweeps a
    // surface of revolution.
    if (omega.Cross(n).SquareNorm() < omega.SquareNorm() * n.SquareNorm() * r * r) {
      orientation = 1;
      return PlaneWithNormal(factory, plane->GetMathPlane().GetOrigin(), n, r);
    }
  }
  if (const VekTorus* torus = TorusOfParallel(curve)) {
    const VekMathVector z(torus->GetAxis().GetThirdDirection());
    if (omega.Cross(z).SquareNorm() < omega.SquareNorm() * r * r && torus->GetMajorRadius() > torus->GetMinorRadius()) {
      orientation = 1;
      // omega is parallel to z here, so the dot product is close to plus or minus |omega| and its
      // sign tells the sense; a turn against z flips the plane.
      const bool along = omega.Dot(z) > omega.Norm() * r;
      return ParallelPlane(factory, curve, *torus, range, !along, forward);
    }
  }
  const double angle = omega.Norm() * (interval.high - interval.low);
  VekCurve& profile = const_cast<VekPCurve&>(curve);
  // The axis goes in as a unit vector because the amount of turn is already in `angle`: |omega| =
  // 0.5 over 4 units of time gives 2 radians. omega must not be zero.
  VekRevolutionSurface* surface = factory.CreateRevolutionSurface(profile, o, omega / omega.Norm(), {0, angle});
  if (!surface) return nullptr;
  // Only u is cut to the segment; v keeps the limits the surface was created with.
  surface->SetLimits({range, surface->GetLimits().v});
  orientation = forward ? 1 : -1;
  return surface;
}

VekSurface* NoxVswpCreateUniformEnvelopeSurface(const NoxVswpCharSegChain& chain, int i,
                                                const VekBodyMotionImpl& motion, VekGeoFactory& factory,
                                                short& orientation, const VekMathInterval& interval) {
  if (!motion.IsUniformMotion()) VekNoxnull();
  VswpTrace(2, "\tCreating uniform envelope surface.\n");
  const VekPCurve* curve = chain.GetSegmentCurve(i);
  if (!curve) {
    VekNoxnull();
    return nullptr;
  }
  const bool forward = chain.IsSegmentForward(i);
  double start = 0;
  double end = 0;
  const VekCrvLimits range = chain.GetSegmentParameters(i, start, end);
  if (const std::optional<VekMathVector> w = motion.IsUniformTranslation()) {
    return NoxVswpCreateTranslationEnvelopeSurface(*curve, forward, range, *w, interval, factory, orientation);
  }
  if (const std::optional<VekBodyMotionImpl::UniformRotation> rotation = motion.IsUniformRotation()) {
    return NoxVswpCreateRotationEnvelopeSurface(*curve, forward, range, rotation->point, rotation->angular_velocity,
                                                interval, factory, orientation);
  }
  return nullptr;
}

}  // namespace korvex::sweptvolume
