#pragma once

// The interface through which the stepper and the marcher drive every ordinary differential equation of the
// characteristic-curve engine: the envelope equation of a characteristic point, its two variations and the equation of
// a sweep boundary point.

#include <vek/freeform/motion/body_motion.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>
#include <vek/math/transformation.h>
#include <vek/math/vector.h>

#include <optional>
#include <span>

#include "sweptvolume/charcurve/base/solution_front.h"

class VekSurface;

namespace korvex::sweptvolume {

class NoxVswpImplicitSurface;

/// Borrowed: the motion, the progenitor surface and the implicit tool surface outlive the system. The placement T maps
/// tool coordinates to the progenitor's own.
class NoxVswpOdeSystem {
 public:
  explicit NoxVswpOdeSystem(const VekBodyMotionImpl& motion) : motion_(&motion) {}
  virtual ~NoxVswpOdeSystem();
  NoxVswpOdeSystem(const NoxVswpOdeSystem&) = delete;
  NoxVswpOdeSystem& operator=(const NoxVswpOdeSystem&) = delete;

  /// Asks the motion for the times (and samples) of one step and keeps them; returns the kept set.
  virtual const VswpQuadraturePoints* SetTimeSpan(const VekMathInterval& span, bool forward,
                                                  std::span<const double> stages, int derivative_count);
  /// For every point from `in` to `in_end`: reads the state from the value slot and writes its time derivative (and
  /// whatever else the system keeps) into the slot of `out`'s order. `stage` counts from 0. False when some point
  /// could not be evaluated.
  virtual bool Evaluate(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                        const NoxVswpSlotCursor& out_end) = 0;
  /// The same walk, writing the state relaxed onto the exact curve, its two time derivatives and its surface and curve
  /// parameters. False when some point could not be relaxed; its output slots are then not to be used.
  virtual bool RemoveGeometricError(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end,
                                    NoxVswpSlotCursor out, const NoxVswpSlotCursor& out_end) = 0;
  /// Fills `point` on the true characteristic curve from a curve point A with its derivatives in s. The base system
  /// has none: false.
  virtual bool RelaxToTrueCharCurve(double s, const VekMathPoint& a, const VekMathVector& a1, const VekMathVector& a2,
                                    const VekMathVector& a3, NoxVswpSolutionPtData& point, bool quiet);

  /// Stores the surfaces and the placement and computes its inverse; a singular placement is a null report and keeps
  /// the identity inverse.
  void SetSurfaces(const VekSurface* progenitor, const NoxVswpImplicitSurface* implicit,
                   const VekMathTransformation& placement);

  const VekBodyMotionImpl& GetMotion() const { return *motion_; }
  /// Null until SetTimeSpan ran.
  const VswpQuadraturePoints* GetQuadraturePoints() const { return points_ ? &*points_ : nullptr; }
  const VekSurface* GetProgenitorSurface() const { return progenitor_; }
  const NoxVswpImplicitSurface* GetImplicitSurface() const { return implicit_; }
  const VekMathTransformation& GetPlacement() const { return placement_; }
  const VekMathTransformation& GetInversePlacement() const { return inverse_placement_; }
  bool IsUndefined() const { return undefined_; }
  void SetUndefined(bool undefined) { undefined_ = undefined; }

 private:
  std::optional<VswpQuadraturePoints> points_;
  const VekBodyMotionImpl* motion_;
  const VekSurface* progenitor_ = nullptr;
  const NoxVswpImplicitSurface* implicit_ = nullptr;
  VekMathTransformation placement_;
  VekMathTransformation inverse_placement_;
  bool undefined_ = false;  ///< set by evaluations that met an undefined equation
};

}  // namespace korvex::sweptvolume
