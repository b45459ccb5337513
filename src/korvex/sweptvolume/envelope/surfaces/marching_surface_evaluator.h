#pragma once

// The envelope where it has no closed form over a rectangle: curves traced on the envelope condition with one of
// (theta, v, t) fixed, and a point function of two variables made of two such families.

#include "sweptvolume/envelope/functions/approximation_curves.h"
#include "sweptvolume/envelope/functions/point_function.h"

#include <vek/math/function.h>
#include <vek/math/implicit_system.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>
#include <vek/math/point2d.h>

#include <array>
#include <map>
#include <memory>
#include <optional>

class VekGeoFactory;
class VekSoftwareConfiguration;

namespace korvex::sweptvolume {

class VekVswpEnvelopeFunction;

/// The free variables (x, y) of a fixed index: 0 fixes theta (x = v, y = t), 1 fixes v (x = theta, y = t), 2 fixes t
/// (x = theta, y = v).
struct VekVswpThetaVT {
  double theta = 0;
  double v = 0;
  double t = 0;
};
VekVswpThetaVT VekVswpToThetaVT(int fixed_index, double fixed_value, double x, double y);

/// g(x, y) = 0 with the fixed variable at its value, as an implicit curve of two unknowns.
class VekVswpEnvelopeImplicitSystem final : public VekMathImplicitSystem {
 public:
  VekVswpEnvelopeImplicitSystem(const VekVswpEnvelopeFunction& function, double fixed_value, int fixed_index,
                                const VekTolerance& tolerance);
  void Eval(std::span<const double> x, std::span<double> values) const override;
  void EvalJacobian(std::span<const double> x, std::span<double> jacobian) const override;
  VekVswpThetaVT ToThetaVT(double x, double y) const;
  int GetFixedIndex() const { return fixed_index_; }

 private:
  const VekVswpEnvelopeFunction& function_;
  double fixed_value_;
  int fixed_index_;
};

/// |g(x, y)|: what the start of a march minimises when no root is found on a mid-line.
class VekVswpAbsEnvelopeConditionXY final : public VekMathBasisFunctionXY {
 public:
  VekVswpAbsEnvelopeConditionXY(int fixed_index, const VekVswpEnvelopeFunction& function, double fixed_value,
                                const VekTolerance& tolerance);
  const char* IsA() const override { return "VekVswpAbsEnvelopeConditionXY"; }
  double Eval(double x, double y) const override;
  std::unique_ptr<VekMathBasisFunctionXY> Duplicate() const override;

 private:
  int fixed_index_;
  const VekVswpEnvelopeFunction& function_;
  double fixed_value_;
};

/// Measures a traced curve in space, on the points S(theta, v, t) of its parameters.
class VekVswpMarchingInterpol final : public VekMathCleverInterpol {
 public:
  VekVswpMarchingInterpol(const VekVswpEnvelopeImplicitSystem& system, const VekVswpEnvelopeFunction& function,
                          const VekTolerance& tolerance);
  double Compute3DSquareDistance(std::span<const double> a, std::span<const double> b) const override;
  double Compute3DCosAngle(std::span<const double> a, std::span<const double> tangent_a, std::span<const double> b,
                           std::span<const double> tangent_b) const override;

 private:
  VekMathVector Direction(std::span<const double> a, std::span<const double> tangent) const;

  const VekVswpEnvelopeImplicitSystem& system_;
  const VekVswpEnvelopeFunction& function_;
};

/// Curves of the envelope condition at values of the fixed variable, traced once and kept by value.
class VekVswpMarchingSurfaceEvaluator {
 public:
  /// The configuration changes nothing here: no behaviour of the evaluator depends on a level.
  VekVswpMarchingSurfaceEvaluator(const VekSoftwareConfiguration* configuration,
                                  const VekVswpEnvelopeFunction& function, VekGeoFactory& factory, int fixed_index,
                                  const VekMathInterval& domain0, const VekMathInterval& domain1, int branch,
                                  bool start_flag);
  ~VekVswpMarchingSurfaceEvaluator();
  VekVswpMarchingSurfaceEvaluator(const VekVswpMarchingSurfaceEvaluator&) = delete;
  VekVswpMarchingSurfaceEvaluator& operator=(const VekVswpMarchingSurfaceEvaluator&) = delete;

  /// The curve at that value, or null. Without a start point it is kept and owned by the evaluator; with one it is a
  /// new curve that the caller owns.
  VekVswpApproxCurve* GetCurve(double value, const std::optional<VekMathPoint2D>& start = std::nullopt);
  /// The point (order 0, as a vector from the origin) or a derivative (order 1 to 3) of the curve at that value, at
  /// curve parameter s. Throws VekInternalError keyed "VswpNoMarchingCurve" when there is no curve.
  VekMathVector EvalPoint(double value, double s, int order);
  /// The first curve parameter at which component 0 or 1 of the curve at that value equals y, also one turn up for a
  /// negative y. Throws VekInternalError keyed "VswpNoMarchingCurve" or "VswpNoCurveParameter" when there is none.
  double FindParam(double value, double y, int component);

  const VekMathInterval& GetDomain(int i) const { return i == 0 ? domain0_ : domain1_; }
  void SetDomain(int i, const VekMathInterval& interval);
  int GetFixedIndex() const { return fixed_index_; }
  int GetComputedCurveCount() const { return computed_count_; }
  /// Deletes the cached curves; the evaluator is of no further use.
  void Clear();

 private:
  std::optional<VekMathPoint2D> FindStart(double value) const;

  const VekVswpEnvelopeFunction* function_;
  VekGeoFactory* factory_;
  VekMathInterval domain0_;
  VekMathInterval domain1_;
  VekMathInterval marching_domain0_;
  VekMathInterval marching_domain1_;
  int fixed_index_;
  int branch_;
  bool start_flag_;
  VekVswpApproxCurve* last_ = nullptr;
  int computed_count_ = 0;
  /// Keyed by fixed value; the map's order is the values', not the addresses'.
  std::map<double, std::unique_ptr<VekVswpApproxCurve>> cache_;
};

/// A point function of (x, y): x is A's fixed value and y the value of A's curve component.
class VekVswpMarchingSurfaceEvaluator2D final : public VekVswpPointFunctionXY {
 public:
  /// Throws VekInputError unless exactly one of the two fixes t.
  VekVswpMarchingSurfaceEvaluator2D(VekVswpMarchingSurfaceEvaluator& a, VekVswpMarchingSurfaceEvaluator& b,
                                    const VekTolerance& tolerance, bool cache);

  const char* IsA() const override { return "VekVswpMarchingSurfaceEvaluator2D"; }
  VekMathPoint Eval(double x, double y) const override;
  VekMathVector EvalFirstDerivX(double x, double y) const override;
  VekMathVector EvalFirstDerivY(double x, double y) const override;
  VekMathVector EvalSecondDerivXY(double x, double y) const override;

  /// Evaluations of points, x-derivatives, y-derivatives and mixed derivatives.
  const std::array<int, 4>& GetCounters() const { return counters_; }

 private:
  VekVswpMarchingSurfaceEvaluator& a_;
  VekVswpMarchingSurfaceEvaluator& b_;
  int component_a_ = 1;
  int component_b_ = 1;
  mutable std::array<int, 4> counters_{};
};

}  // namespace korvex::sweptvolume
