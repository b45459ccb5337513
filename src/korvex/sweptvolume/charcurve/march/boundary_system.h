#pragma once

// The end point of a characteristic segment slides along a bounding curve of its tool face while the tool moves, and
// traces a sweep boundary. The tool is axisymmetric, so a bounding curve is a parallel circle: the boundary point keeps
// its tool coordinates on that circle and only turns about the tool axis, at a rate that keeps it on the
// characteristic set (unit normal perpendicular to the transport velocity).

#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>
#include <vek/math/tolerance.h>
#include <vek/math/transformation.h>
#include <vek/math/vector.h>

#include "sweptvolume/charcurve/base/ode_system.h"

class VekCurve;
class VekGeoFactory;
class VekSoftwareConfiguration;

namespace korvex::sweptvolume {

class NoxVswpMotionCvec;

/// At one time, the characteristic function along a bounding curve of the progenitor face as a function of the curve
/// parameter w; its zero is the boundary point. Built on the caller's stack.
class NoxVswpEnvelopeBndryFunction {
 public:
  /// `threshold` bounds the sine of the angle between the surface's partial derivatives below which the normal is
  /// degenerate. Contract: the state's time is set.
  NoxVswpEnvelopeBndryFunction(const NoxVswpMotionCvec& state, double threshold);
  virtual ~NoxVswpEnvelopeBndryFunction() = default;

  /// The bounding curve (a p-curve of the progenitor surface, borrowed) and the placement T from tool coordinates to
  /// the progenitor's own.
  void SetCurve(const VekPCurve* curve, const VekMathTransformation& placement);
  /// x(w) in space, and its tangent when asked.
  VekMathPoint GetSpacePoint(double w, VekMathVector* tangent = nullptr) const;
  /// The unit normal at w in tool coordinates, and its partial derivatives in (u, v) when asked. A degenerate normal is
  /// a null report and returns the unnormalised cross product. False when degenerate or without a curve.
  bool GetToolNormal(double w, VekMathVector& normal, VekMathVector* normal_u = nullptr,
                     VekMathVector* normal_v = nullptr) const;
  /// (R n) . (O' + omega x (x - O)).
  virtual double EvalCharacteristic(double w) const;
  /// Its derivative in w.
  virtual double EvalCharacteristicDeriv(double w) const;

 private:
  const NoxVswpMotionCvec* state_;
  const VekPCurve* curve_ = nullptr;
  VekMathTransformation placement_;
  VekMathTransformation inverse_placement_;
  double threshold_;
};

/// The equation of the boundary point in time, integrated by the marcher like the envelope equations. Its fronts hold
/// one isolated point, whose curve parameter is the w of the bounding curve. Every field is borrowed.
class NoxVswpEnvelopeBndrySystem final : public NoxVswpOdeSystem {
 public:
  NoxVswpEnvelopeBndrySystem(const VekBodyMotionImpl& motion, const VekTolerance& tolerance);

  /// The bounding curve, a p-curve of the progenitor surface, and its parameter range (for traces).
  void SetBoundingCurve(const VekPCurve* curve, const VekMathInterval& range);
  const VekPCurve* GetBoundingCurve() const { return curve_; }

  /// x' (and x'' when asked) of the boundary point at x in the motion state.
  void EvalBoundaryRhs(const VekMathPoint& x, const NoxVswpMotionCvec& state, VekMathVector& rate,
                       VekMathVector* second_rate) const;
  bool Evaluate(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                const NoxVswpSlotCursor& out_end) override;
  bool RemoveGeometricError(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                            const NoxVswpSlotCursor& out_end) override;
  /// Newton on the characteristic function along the bounding curve from w; x is the point reached. False when the
  /// iteration fails or the point leaves the support surface's limits.
  bool RelaxToBoundary(const NoxVswpMotionCvec& state, double& w, VekMathPoint& x) const;
  /// Moves the point's position and curve and surface parameters onto the boundary at its time.
  bool RelaxInitialPoint(NoxVswpSolutionPtData& point) const;

 private:
  /// The motion state at a stage of the current time span.
  bool StageState(int stage, int motion_level, NoxVswpMotionCvec& state) const;

  VekTolerance tolerance_;
  const VekPCurve* curve_ = nullptr;
  VekMathInterval range_;
};

}  // namespace korvex::sweptvolume
