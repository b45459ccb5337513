#pragma once

// The surface of one progenitor (tool) face carried by the rigid motion to one time, evaluated exactly at a parameter
// (u, v) of the progenitor: its point and derivatives, its unit normal, the velocity of the moving point, the envelope
// condition g = N . V with its derivatives and the unit tangent of the characteristic curve g = 0. Each level is
// computed once per parameter and motion state and cached.

#include <vek/geometry/parameters.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/math/matrix.h>
#include <vek/math/point.h>
#include <vek/math/point2d.h>
#include <vek/math/tolerance.h>
#include <vek/math/transformation.h>

#include <optional>

class VekGeoFactory;
class VekSoftwareConfiguration;

namespace korvex::sweptvolume {

/// g = N . V and its partial derivatives.
struct NoxVswpEnvelopeValue {
  double g = 0;
  double g_u = 0, g_v = 0;
  double g_uu = 0, g_uv = 0, g_vv = 0;
};

/// The unit tangent of the characteristic curve, T / |T| with T = g_u P_v - g_v P_u, and its partial derivatives.
struct NoxVswpCharTangent {
  VekMathVector t;
  VekMathVector t_u, t_v;
};

/// One evaluator per user. The placement A maps the tool's body frame to the progenitor surface's frame; results are in
/// space unless named local (body frame). A missing progenitor makes every evaluation a null report with zero results.
class NoxVswpSweptSurface {
 public:
  /// Both borrowed; the factory's tolerance set (the default one without a factory) gives the epsilons.
  NoxVswpSweptSurface(VekGeoFactory* factory, const VekSoftwareConfiguration* configuration);

  /// Clears every cache.
  void SetSurface(const VekSurface* progenitor, const VekMathTransformation& placement,
                  const VekMathTransformation& inverse);
  /// The motion at the current time: origin c and its velocity, rotation R, R^T and R'. Clears every cache, since the
  /// point, normal, velocity, envelope value and tangent at the same parameter move with it.
  void SetMotionState(const VekMathPoint& c, const VekMathVector& c_dot, const VekMath3x3Matrix& r,
                      const VekMath3x3Matrix& r_t, const VekMath3x3Matrix& r_dot);
  /// Unless forced, a parameter within the relative epsilon of the current one changes nothing; otherwise it is stored
  /// and every cache cleared.
  void SetParameter(const VekMathPoint2D& uv, bool force = false);

  /// The progenitor at the parameter, to third order, carried into the body frame by A^-1.
  const VekSurEvalResult& EvalLocal();
  /// The same turned by R and moved by c: the moving surface in space. Needs the motion state.
  const VekSurEvalResult& GetPoint();
  /// The unit normal of the moving surface in space, with its derivatives to second order.
  const VekSurNormal& GetNormal();
  /// The unit normal and its derivatives in the body frame.
  VekSurNormal EvalNormal();
  /// V = R' R^T (P - c) + c', the velocity of the moving point, with the derivatives of its nine first partials.
  const VekSurEvalResult& GetVelocity();
  /// g = N . V with its derivatives to second order. Needs the motion state.
  const NoxVswpEnvelopeValue& GetEnvelopeValue();
  const NoxVswpCharTangent& GetCharTangent();

  /// The parameters of the progenitor point nearest to q (in the body frame): by projection on a plane or an elementary
  /// surface or without a guess, else by Newton relaxation from the guess. False after a null report when no
  /// parameter could be found; `uv` then holds the last one reached.
  bool RelaxToProgenitor(VekMathPoint2D& uv, const VekMathPoint& q, const std::optional<VekMathPoint2D>& guess);

  const VekSurface* GetSurface() const { return progenitor_; }
  const VekMathTransformation& GetPlacement() const { return placement_; }
  const VekMathTransformation& GetInversePlacement() const { return inverse_; }
  bool HasMotionState() const { return motion_set_; }
  bool HasParameter() const { return parameter_set_; }
  const VekMathPoint2D& GetParameter() const { return uv_; }
  const VekTolerance& GetTolerance() const { return *tolerance_; }
  VekGeoFactory* GetFactory() const { return factory_; }
  const VekSoftwareConfiguration* GetConfiguration() const { return configuration_; }
  const VekMath3x3Matrix& GetRotation() const { return r_; }
  const VekMath3x3Matrix& GetRotationRate() const { return r_dot_; }
  const VekMathPoint& GetOrigin() const { return c_; }
  const VekMathVector& GetOriginVelocity() const { return c_dot_; }

 private:
  void ClearCaches();
  /// The nearest point of the progenitor to q; from `guess` by a local iteration where that is sure to find it.
  bool ProjectOnProgenitor(VekMathPoint2D& uv, const VekMathPoint& q, const std::optional<VekMathPoint2D>& guess) const;

  const VekSurface* progenitor_ = nullptr;
  VekMathTransformation placement_;
  VekMathTransformation inverse_;
  bool motion_set_ = false;
  VekMathPoint c_;
  VekMathVector c_dot_;
  VekMath3x3Matrix r_, r_t_, r_dot_;
  VekGeoFactory* factory_;
  const VekSoftwareConfiguration* configuration_;
  const VekTolerance* tolerance_;
  bool parameter_set_ = false;
  VekMathPoint2D uv_;
  std::optional<VekSurEvalResult> local_;
  std::optional<VekSurEvalResult> point_;
  std::optional<VekSurNormal> local_normal_;
  std::optional<VekSurNormal> normal_;
  std::optional<VekSurEvalResult> velocity_;
  std::optional<NoxVswpEnvelopeValue> envelope_;
  std::optional<NoxVswpCharTangent> tangent_;
};

/// True where the parameter lies more than `eps` beyond the surface's limits in a direction in which the surface is
/// not closed.
bool NoxVswpOutsideOpenLimits(const VekSurface& surface, const VekMathPoint2D& uv, VekSurDirection direction,
                              double eps);

}  // namespace korvex::sweptvolume
