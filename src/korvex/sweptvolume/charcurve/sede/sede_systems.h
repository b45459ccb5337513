#pragma once

// The three systems that carry a characteristic front through time: the envelope equation of the point X (order 0),
// its first variation X_s (order 1) and its second variation X_ss (order 2). Each evaluates its right-hand side for
// the slots of a Runge-Kutta stage, removes the geometric error that a step accumulates, and (orders 0 and 1) fills a
// new leaf from an approximate characteristic curve.

#include "sweptvolume/charcurve/base/motion_cvec.h"
#include "sweptvolume/charcurve/base/ode_system.h"

#include <vek/math/plane.h>
#include <vek/math/point2d.h>
#include <vek/math/tolerance.h>

class VekGeoFactory;
class VekSoftwareConfiguration;

namespace korvex::sweptvolume {

/// What the three systems share. The factory (whose tolerance set they read; the default set without one) and the
/// configuration are borrowed. With the frame formulation the slide direction is built from the tangent frame, except
/// on a spherical progenitor, where it is always the normal rate.
class NoxVswpSedeSystemCommon : public NoxVswpOdeSystem {
 public:
  NoxVswpSedeSystemCommon(const VekBodyMotionImpl& motion, VekGeoFactory* factory,
                          const VekSoftwareConfiguration* configuration, bool frame_formulation);

  const VekTolerance& GetTolerance() const;
  VekGeoFactory* GetFactory() const { return factory_; }
  const VekSoftwareConfiguration* GetConfiguration() const { return configuration_; }
  bool GetFormulation() const { return frame_formulation_; }
  bool IsSphericalProgenitor() const;
  /// The frame formulation on a progenitor that is not a sphere.
  bool UsesFrameMode() const { return frame_formulation_ && !IsSphericalProgenitor(); }

 protected:
  /// The motion at the time of stage i of the current span (its upper end taken from the left), computed to the
  /// levels. False after a null report without a span.
  bool StageState(int stage, int motion_level, int inverse_level, NoxVswpMotionCvec& state) const;
  /// Marks the system undefined and traces the first undefined point, as the caller's heading says.
  void ReportUndefined(const char* heading, double time, const VekMathPoint& x, bool singular);

 private:
  VekGeoFactory* factory_;
  const VekSoftwareConfiguration* configuration_;
  bool frame_formulation_;
};

/// Order 0: the state is X.
class NoxVswpSedeSystem final : public NoxVswpSedeSystemCommon {
 public:
  using NoxVswpSedeSystemCommon::NoxVswpSedeSystemCommon;

  bool Evaluate(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                const NoxVswpSlotCursor& out_end) override;
  /// Moves each point onto the true characteristic set in the plane that holds X_t and the normal (a midpoint keeps its
  /// position), then writes it with X_t and X_tt. False at the first point that cannot be relaxed.
  bool RemoveGeometricError(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                            const NoxVswpSlotCursor& out_end) override;
  /// The point of the true characteristic set in the plane through A normal to A'.
  bool RelaxToTrueCharCurve(double s, const VekMathPoint& a, const VekMathVector& a1, const VekMathVector& a2,
                            const VekMathVector& a3, NoxVswpSolutionPtData& point, bool quiet) override;

  /// X_t at X, the unit normal there (also where the equation is undefined) and, when asked, X_tt. The state must be
  /// computed to level 2 (3 and inverse level 1 for X_tt).
  void EvaluateSede(const VekMathPoint& x, bool singular, const NoxVswpMotionCvec& state, VekMathVector& x_t,
                    VekMathVector* normal = nullptr, VekMathVector* x_tt = nullptr);

  /// Damped Newton on F = n_plane . (X(u, v) - P0) = 0 and G(u, v) = 0 from a guess, at most 40 evaluations; the point
  /// and parameters reached, or false after a null report.
  bool TakeNearPointStep(const NoxVswpMotionCvec& state, const VekMathPlane& plane, VekMathPoint2D guess,
                         VekMathPoint& point, VekMathPoint2D& uv) const;

 private:
  /// The solution of the two plane functions in a box of Pi's parameters about its origin, for a spherical progenitor.
  bool SolveOnSphere(const VekMathPlane& plane, double time, VekMotionSide side, double box, VekMathPoint& point,
                     bool trace) const;
};

/// Order 1: the state is X_s, with X given.
class NoxVswpVariationSedeSystem final : public NoxVswpSedeSystemCommon {
 public:
  using NoxVswpSedeSystemCommon::NoxVswpSedeSystemCommon;

  bool Evaluate(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                const NoxVswpSlotCursor& out_end) override;
  bool RemoveGeometricError(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                            const NoxVswpSlotCursor& out_end) override;
  /// The first and second s-derivatives of the leaf at the point's position: in the plane through A(s) normal to A'(s)
  /// and on the characteristic set.
  bool RelaxToTrueCharCurve(double s, const VekMathPoint& a, const VekMathVector& a1, const VekMathVector& a2,
                            const VekMathVector& a3, NoxVswpSolutionPtData& point, bool quiet) override;

  /// X_st at (X, X_s) and, when asked, X_stt. With `correct`, X_s is first replaced by the vector along the
  /// characteristic curve whose projection on the old X_s is the old X_s. The state must be computed to level 2 and
  /// inverse level 1 (3 and 2 for X_stt).
  void EvaluateVariationSede(const VekMathPoint& x, bool singular, VekMathVector& x_s, bool correct,
                             const NoxVswpMotionCvec& state, VekMathVector& x_st, VekMathVector* x_stt = nullptr);
};

/// Order 2: the state is X_ss, with X and X_s given.
class NoxVswpSecondVariationSedeSystem final : public NoxVswpSedeSystemCommon {
 public:
  using NoxVswpSedeSystemCommon::NoxVswpSedeSystemCommon;

  bool Evaluate(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                const NoxVswpSlotCursor& out_end) override;
  bool RemoveGeometricError(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                            const NoxVswpSlotCursor& out_end) override;

  /// X_sst at (X, X_s, X_ss) and, when asked, X_sstt. `correct` only widens the consistency tests.
  void EvaluateSecondVariationSede(const VekMathPoint& x, const VekMathVector& x_s, bool singular,
                                   const VekMathVector& x_ss, bool correct, const NoxVswpMotionCvec& state,
                                   VekMathVector& x_sst, VekMathVector* x_sstt = nullptr);
};

}  // namespace korvex::sweptvolume
