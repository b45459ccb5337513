#pragma once

// The exact envelope behind an approximate one: for a parameter (U, V) of an approximate envelope surface, V being
// time, the point of the characteristic curve at time V nearest to the approximate point. Three coordinate functions
// share one evaluator, which solves once per (U, V).

#include "sweptvolume/charcurve/sede/swept_surface.h"

#include <vek/freeform/motion/body_motion.h>
#include <vek/math/function.h>
#include <vek/math/point2d.h>

namespace korvex::sweptvolume {

/// The solution at the last (U, V) and its parameter derivatives, with what they are computed from (all borrowed).
struct NoxVswpProceduralEnvelope {
  NoxVswpProceduralEnvelope(const VekBodyMotionImpl& motion, NoxVswpSweptSurface& swept, const VekSurface& approximate,
                            VekGeoFactory* factory);

  bool has_solution = false;
  bool has_derivatives = false;
  VekMathPoint2D key;        ///< (U, V) of the cached values
  VekMathPoint2D uv;         ///< the solution on the progenitor
  VekMathVector2D d_uv_d_u;  ///< (du/dU, dv/dU)
  VekMathVector2D d_uv_d_v;  ///< (du/dV, dv/dV)
  const VekBodyMotionImpl* motion;
  NoxVswpSweptSurface* swept;
  const VekSurface* approximate;
  VekGeoFactory* factory;
};

/// The solution (u, v) at (U, V): g(u, v) = 0 at time V and (P(u, v) - Q) . tangent = 0, Q the approximate point, by a
/// damped Newton iteration from the projection of Q. Cached under (U, V). False after a null report.
bool NoxVswpNearPointStep(NoxVswpProceduralEnvelope& envelope, const VekMathPoint2D& at, VekMathPoint2D& uv);
/// The derivatives of the solution with respect to U and V. Cached under (U, V). False after a null report.
bool NoxVswpEnvelopeParamDerivs(NoxVswpProceduralEnvelope& envelope, const VekMathPoint2D& at,
                                VekMathVector2D& d_uv_d_u, VekMathVector2D& d_uv_d_v);

/// One coordinate (0 x, 1 y, 2 z) of the exact envelope point, as a function of (U, V). Any failure is a null report
/// and gives 0.
class VekSweepEnvelopeSurfaceXY final : public VekMathFunctionXY {
 public:
  VekSweepEnvelopeSurfaceXY(NoxVswpProceduralEnvelope& envelope, int coordinate, VekGeoFactory* factory);
  ~VekSweepEnvelopeSurfaceXY() override;

  static const char* IsA() { return "VekSweepEnvelopeSurfaceXY"; }
  static bool IsAKindOf(const char* name);
  /// Options 1 and 2: the function gives its first derivatives itself.
  static bool IsOption(int option) { return option == 1 || option == 2; }

  double Eval(double u, double v) const override;
  double EvalFirstDerivX(double u, double v) const override;
  double EvalFirstDerivY(double u, double v) const override;

 private:
  NoxVswpProceduralEnvelope* envelope_;
  int coordinate_;
  VekGeoFactory* factory_;
};

}  // namespace korvex::sweptvolume
