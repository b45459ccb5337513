#pragma once

// The envelope where it has no closed form over a rectangle: curves traced on the envelope condition with one of
// (theta, v, t) fixed, and a point function of two variables made of two such families.

#include "sweptvolume/envelope/functions/approx_curve.h"
#include "sweptvolume/envelope/functions/point_function.h"

#include <vek/base/levels.h>
#include <vek/math/function.h>
#include <vek/math/implicit_system.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>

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
  VekVswpEnvelopeImplicitSystem(VekVswpEnvelopeFunction* function, double fixed_value, int fixed_index,
                                const VekTolerance& tolerance);
  void Eval(std::span<const double> x, std::span<double> values) const override;
  void EvalJacobian(std::span<const double> x, std::span<double> jacobian) const override;
  VekVswpThetaVT ToThetaVT(double x, double y) const;

 private:
  VekVswpEnvelopeFunction* function_;
  double fixed_value_;
  int fixed_index_;
};

/// |g(x, y)|: what the start of a march minimises when no root is found on a mid-line.
class VekVswpAbsEnvelopeConditionXY final : public VekMathBasisFunctionXY {
 public:
  VekVswpAbsEnvelopeConditionXY(int fixed_index, VekVswpEnvelopeFunction* function, double fixed_value,
                                const VekTolerance& tolerance);
  double Eval(double x, double y) const override;

 private:
  int fixed_index_;
  VekVswpEnvelopeFunction* function_;
  double fixed_value_;
};

/// Measures a traced curve's length in space, on the envelope points of its (theta, v, t).
class VekVswpMarchingInterpol final : public VekMathCleverInterpol {
 public:
  VekVswpMarchingInterpol(const VekVswpEnvelopeImplicitSystem& system, VekVswpEnvelopeFunction* function, int branch,
                          const VekTolerance& tolerance);
  double Compute3DSquareDistance(std::span<const double> a, std::span<const double> b) const override;

 private:
  VekMathPoint EnvelopePoint(std::span<const double> a) const;

  const VekVswpEnvelopeImplicitSystem& system_;
  VekVswpEnvelopeFunction* function_;
  int branch_;
};

/// Curves of the envelope condition at values of the fixed variable, traced once and kept by value.
class VekVswpMarchingSurfaceEvaluator {
 public:
  VekVswpMarchingSurfaceEvaluator(const VekSoftwareConfiguration* configuration, VekVswpEnvelopeFunction* function,
                                  VekGeoFactory* factory, int fixed_index, const VekMathInterval& domain0,
                                  const VekMathInterval& domain1, int branch, bool start_flag);
  ~VekVswpMarchingSurfaceEvaluator();
  VekVswpMarchingSurfaceEvaluator(const VekVswpMarchingSurfaceEvaluator&) = delete;
  VekVswpMarchingSurfaceEvaluator& operator=(const VekVswpMarchingSurfaceEvaluator&) = delete;

  /// The curve at that value, or null. Without a start point it is kept and owned by the evaluator; with one it is a
  /// new curve that the caller owns.
  VekVswpApproxCurve* GetCurve(double value, const std::optional<VekMathPoint2D>& start = std::nullopt);
  /// The point (order 0) or a derivative (order 1 to 3) of the curve at that value, at curve parameter s.
  void EvalPoint(double value, double s, VekMathPoint& out, int order);
  /// The curve parameter at which component 0 or 1 of the curve at that value equals y; 0 when there is none.
  double FindParam(double value, double y, int component);

  const VekMathInterval& GetDomain(int i) const { return i == 0 ? domain0_ : domain1_; }
  void SetDomain(int i, const VekMathInterval& interval);
  int GetFixedIndex() const { return fixed_index_; }
  int GetComputedCurveCount() const { return computed_count_; }
  void Clear();

 private:
  std::optional<VekMathPoint2D> FindStart(const VekVswpEnvelopeImplicitSystem& system, double value) const;

  const VekSoftwareConfiguration* configuration_;
  VekVswpEnvelopeFunction* function_;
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
  bool minimize_relentlessly_;
};

/// A point function of (x, y): x is A's fixed value and y the value of A's curve component.
class VekVswpMarchingSurfaceEvaluator2D final : public VekVswpPointFunctionXY {
 public:
  VekVswpMarchingSurfaceEvaluator2D(VekVswpMarchingSurfaceEvaluator* a, VekVswpMarchingSurfaceEvaluator* b,
                                    const VekTolerance& tolerance, bool cache);

  const char* IsA() const override { return "VekVswpMarchingSurfaceEvaluator2D"; }
  void Eval(double x, double y, VekMathPoint& point) const override;
  void EvalFirstDerivX(double x, double y, VekMathVector& vector) const override;
  void EvalFirstDerivY(double x, double y, VekMathVector& vector) const override;
  void EvalSecondDerivXY(double x, double y, VekMathVector& vector) const override;

  /// Evaluations of points, x-derivatives, y-derivatives and mixed derivatives.
  const std::array<int, 4>& GetCounters() const { return counters_; }

 private:
  VekVswpMarchingSurfaceEvaluator* a_;
  VekVswpMarchingSurfaceEvaluator* b_;
  int component_a_ = 1;
  int component_b_ = 1;
  mutable std::array<int, 4> counters_{};
};

}  // namespace korvex::sweptvolume
