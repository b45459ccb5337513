#pragma once

// Building blocks over the envelope's parameters (theta, v, t): a scalar function with a closed domain and one-sided
// differences, a piecewise quintic Hermite interpolant of one coordinate of a sampled curve, and two curves on the
// envelope made from such functions.

#include "sweptvolume/envelope/functions/point_function.h"
#include "sweptvolume/level_flags.h"

#include <vek/math/function.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>

#include <array>
#include <memory>
#include <vector>

class VekSoftwareConfiguration;

namespace korvex::sweptvolume {

class VekVswpEnvelopeFunction;

/// A scalar function on [low, high] whose derivatives never evaluate outside it: central differences where the
/// stencil fits, one-sided ones near the ends. From VekNoxVersionLevel_Vswp_SmallDomainFunction no step exceeds a
/// third of the width. Where no difference fits, "VswpBasisFunctionX: Domain Error" is written and a
/// VekInternalError keyed "VswpDomainError" thrown.
class VekVswpBasisFunctionX : public VekMathBasisFunctionX {
 public:
  VekVswpBasisFunctionX(const VekTolerance& tolerance, double low, double high,
                        const VekSoftwareConfiguration* configuration);

  const char* IsA() const override { return "VekVswpBasisFunctionX"; }
  double EvalFirstDeriv(double x) const override;
  double EvalSecondDeriv(double x) const override;
  double EvalThirdDeriv(double x) const override;

  VekMathInterval GetDomain() const { return {low_, high_}; }
  const VekSoftwareConfiguration* GetSoftwareConfiguration() const { return configuration_; }
  short GetLevel() const { return levels_.level; }

 protected:
  VekVswpBasisFunctionX(const VekVswpBasisFunctionX&) = default;

 private:
  void CheckInside(double x) const;

  double low_;
  double high_;
  korvex::sweptvolume::LevelFlags levels_;
  const VekSoftwareConfiguration* configuration_;
};

/// Samples of a curve in n dimensions: one point per knot with its first and second derivatives.
struct VekVswpCurveSamples {
  std::vector<double> knots;  ///< increasing
  std::vector<std::vector<double>> points;
  std::vector<std::vector<double>> first;
  std::vector<std::vector<double>> second;
};

/// One coordinate of sampled values, interpolated by a quintic per knot interval that matches value, first and second
/// derivative at both ends, plus an offset.
class VekVswpApproxParamFunction : public VekMathBasisFunctionX {
 public:
  /// Throws VekInputError when the samples do not match the knots or the coordinate is missing.
  VekVswpApproxParamFunction(std::shared_ptr<const std::vector<double>> knots, const VekVswpCurveSamples& samples,
                             int coordinate, const VekTolerance& tolerance);

  const char* IsA() const override { return "VekVswpApproxParamFunction"; }
  double Eval(double x) const override;
  double EvalFirstDeriv(double x) const override;
  double EvalSecondDeriv(double x) const override;
  double EvalThirdDeriv(double x) const override;
  /// The same knots and coefficients, with offset 0.
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

  void SetOffset(double offset) { offset_ = offset; }
  double GetOffset() const { return offset_; }
  int GetSegmentCount() const { return static_cast<int>(coefficients_.size()); }

 private:
  VekVswpApproxParamFunction(const VekVswpApproxParamFunction&) = default;
  /// The segment that holds x and x less its start; x beyond the last knot writes "Vswp Error: Out Of range" and
  /// throws a VekInternalError keyed "VswpOutOfRange".
  std::pair<int, double> Locate(double x) const;

  std::shared_ptr<const std::vector<double>> knots_;
  std::vector<std::array<double, 6>> coefficients_;
  double offset_ = 0;
};

/// A curve on the envelope: one of (theta, v, t) held at a value, the other two following two interpolants, with
/// exact first and second derivatives by the chain rule.
class VekVswpApproxCurve final : public VekVswpPointFunctionX {
 public:
  /// `fixed_index` 0 holds theta, 1 v, 2 t; the samples are two-dimensional, the free parameters in that order.
  VekVswpApproxCurve(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance,
                     const VekVswpCurveSamples& samples, double fixed_value, int fixed_index);
  ~VekVswpApproxCurve() = default;

  const char* IsA() const override { return "VekVswpApproxCurve"; }
  VekMathPoint Eval(double x) const override;
  VekMathVector EvalFirstDeriv(double x) const override;
  VekMathVector EvalSecondDeriv(double x) const override;

  const VekVswpApproxParamFunction& GetInterpolant(int index) const { return index == 0 ? *first_ : *second_; }
  /// A copy of an interpolant with that offset, owned by the caller.
  std::unique_ptr<VekMathBasisFunctionX> CopyInterpolant(int index, double offset) const;
  double GetEndParameter() const { return knots_->back(); }
  /// (theta, v, t) at x.
  std::array<double, 3> GetParameters(double x) const;

 private:
  VekMathVector EvalOrder(double x, int order) const;

  std::shared_ptr<const std::vector<double>> knots_;
  const VekVswpEnvelopeFunction& function_;
  double fixed_value_;
  int fixed_index_;
  std::unique_ptr<VekVswpApproxParamFunction> first_;
  std::unique_ptr<VekVswpApproxParamFunction> second_;
};

/// A curve on the envelope given by one function of x for each of theta, v and t; derivatives by differences.
class VekVswpApproxCurveUVLambda final : public VekVswpPointFunctionX {
 public:
  VekVswpApproxCurveUVLambda(const VekVswpEnvelopeFunction& function, std::array<const VekMathFunctionX*, 3> functions,
                             const VekTolerance& tolerance);
  ~VekVswpApproxCurveUVLambda() = default;

  const char* IsA() const override { return "VekVswpApproxCurveUVLambda"; }
  VekMathPoint Eval(double x) const override;

 private:
  const VekVswpEnvelopeFunction& function_;
  std::array<const VekMathFunctionX*, 3> functions_;
};

}  // namespace korvex::sweptvolume
