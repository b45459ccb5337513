#pragma once

// The curve of double points of a toroidal envelope: points of space that the tool grazes at two different times.

#include "sweptvolume/envelope/functions/approximation_curves.h"

#include <vek/base/status.h>
#include <vek/math/implicit_system.h>
#include <vek/math/interval.h>
#include <vek/math/point_set.h>
#include <vek/math/systems.h>
#include <vek/topology/operator/top_data.h>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class VekBody;
class VekCurve;
class VekGeoFactory;
class VekMathOptimizer;

namespace korvex::sweptvolume {

class VekVswpEnvelopeFunction;

/// A double point (theta1, phi1, t1, theta2, phi2, t2): S(theta1, phi1, t1) = S(theta2, phi2, t2), both grazing.
using VekVswpDoublePoint = std::array<double, 6>;

/// S(theta2, phi2, t2) - S(theta1, phi1, t1) = 0 and both grazing conditions, in y = (theta1, phi1, theta2, phi2, t2)
/// with t1 fixed.
class VekVswpDoublePointSystem final : public VekMathSystem {
 public:
  VekVswpDoublePointSystem(const VekVswpEnvelopeFunction& function, double t1);
  void Eval(std::span<const double> y, std::span<double> values) const override;
  void EvalJacobian(std::span<const double> y, std::span<double> jacobian) const override;

 private:
  const VekVswpEnvelopeFunction& function_;
  double t1_;
};

/// The curve of double points: the same five equations in z = (theta1, phi1, t1, theta2, phi2, t2).
class VekVswpDoublePointCurveSystem final : public VekMathImplicitSystem {
 public:
  VekVswpDoublePointCurveSystem(const VekVswpEnvelopeFunction& first, const VekVswpEnvelopeFunction& second,
                                const VekTolerance& tolerance);
  void Eval(std::span<const double> z, std::span<double> values) const override;
  void EvalJacobian(std::span<const double> z, std::span<double> jacobian) const override;
  const VekVswpEnvelopeFunction& GetEnvelope(int i) const { return i == 0 ? first_ : second_; }

 private:
  const VekVswpEnvelopeFunction& first_;
  const VekVswpEnvelopeFunction& second_;
};

/// Measures the double-point curve in space, on the first point.
class VekVswpDoublePointInterpol final : public VekMathCleverInterpol {
 public:
  VekVswpDoublePointInterpol(const VekVswpDoublePointCurveSystem& system, const VekTolerance& tolerance);
  double Compute3DSquareDistance(std::span<const double> a, std::span<const double> b) const override;
  double Compute3DCosAngle(std::span<const double> a, std::span<const double> tangent_a, std::span<const double> b,
                           std::span<const double> tangent_b) const override;

 private:
  const VekVswpDoublePointCurveSystem& system_;
};

class VekVswpDoublePointCurve {
 public:
  /// `start` is the bifurcation point (theta, v, t); `tube_range` the face's range of the tube angle.
  VekVswpDoublePointCurve(const VekVswpEnvelopeFunction& function, const std::array<double, 3>& start,
                          const VekMathInterval& tube_range, const VekMathInterval& search_interval,
                          VekGeoFactory& factory, const VekTopData& top_data);
  ~VekVswpDoublePointCurve() { Reset(); }
  VekVswpDoublePointCurve(const VekVswpDoublePointCurve&) = delete;
  VekVswpDoublePointCurve& operator=(const VekVswpDoublePointCurve&) = delete;

  /// Finds a double point, marches the curve through it within the interval and builds its wire.
  VekStatus ComputeDoublePointCurve(const VekMathInterval& marching_interval);
  /// A double point found by the optimiser and refined with t1 fixed; fails when the two times do not differ.
  VekStatus FindFirstDoublePoint(const VekMathInterval& search_interval, VekVswpDoublePoint& z) const;
  /// One run of the optimiser from the start and Newton's refinement of its optimum; fails when either fails or the
  /// two times come out equal.
  VekStatus TryDoublePoint(VekMathOptimizer& optimizer, std::span<const double> x0,
                           const VekMathInterval& search_interval, VekVswpDoublePoint& z) const;

  /// The (theta, tube angle, t) of the point (X, Y, Z) on the tool at t1 and at t2, from an optimum
  /// (t1, t2, X, Y, Z); fails on a face that is no torus.
  VekStatus DoublePointFromOptimum(std::span<const double> optimum, VekVswpDoublePoint& z) const;

  VekBody* GetWire() const { return wire_; }
  VekCurve* GetCurve() const { return curve_; }
  const VekMathFunctionX* GetAngleFunction(int i) const;
  const VekMathFunctionX* GetTimeFunction(int i) const;
  /// The tube angle of the point at the first (0) or second time.
  const VekMathFunctionX* GetTubeFunction(int i) const;
  const VekMathInterval& GetParameterRange() const { return range_; }
  void Reset();

 private:
  VekStatus BuildCurves(std::vector<std::unique_ptr<VekMathSetOfPointsNDWithVectors>>& sets,
                        const VekVswpDoublePointInterpol& interpol);

  std::array<double, 3> start_;
  const VekVswpEnvelopeFunction* function_;
  VekGeoFactory* factory_;
  const VekTopData* top_data_;
  VekMathInterval tube_range_;
  VekMathInterval search_interval_;
  VekBody* wire_ = nullptr;
  VekCurve* curve_ = nullptr;
  /// theta1, theta2, phi1, phi2, t1, t2.
  std::array<std::unique_ptr<VekVswpApproxParamFunction>, 6> functions_;
  VekMathInterval range_;
  std::shared_ptr<const std::vector<double>> parameters_;
};

}  // namespace korvex::sweptvolume
