#pragma once

#include <vek/base/counted.h>
#include <vek/base/export.h>
#include <vek/base/orientation.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/matrix.h>
#include <vek/math/point.h>

#include <array>
#include <memory>

class VekSplineLaw;

/// The kinds of comb: on a face (0) or along a curve in space (1).
enum class VekTypeOfComb { kOnFace = 0, kInSpace = 1 };

/// How a direction reads in a comb's frame at a place: its length, its turn about the normal from the comb's base
/// direction (radians) and its tilt out of the tangent plane towards the normal (radians). The residual is what of it
/// the three cannot express.
struct VekCombDeformation {
  double norm = 0;
  double direction = 0;
  double deformation = 0;
  VekMathVector residual;
};

/// The frame in which a comb reads a cross derivative at a place: the rows of `frame` are the unit base direction
/// (square to the tangent, in the plane that the comb's direction turns in), the unit tangent in the comb's sense and
/// the unit normal, so that `frame * v` gives a vector's parts across, along and up. `values` are the comb's own
/// there: the length of its cross second derivative, and the turn (about the normal, from the base direction towards
/// the tangent) and the tilt (towards the normal) of its direction, in radians.
struct VekCombCrossSystem {
  VekMath3x3Matrix frame;
  std::array<double, 3> values{};
};

/// A field of directions along a curve. Derivatives are by the curve's parameter, and the first derivative is in
/// the sense of the curve times the curve orientation.
class VEK_API VekFrFCombBase {
 public:
  virtual ~VekFrFCombBase();

  virtual VekTypeOfComb GetKind() const = 0;
  virtual std::unique_ptr<VekFrFCombBase> Clone() const = 0;

  VekCurve& GetCurve() const { return *curve_; }
  const VekCrvLimits& GetLimits() const { return limits_; }
  void SetCurveOrientation(VekOrientation orientation) { orientation_ = orientation; }
  VekOrientation GetCurveOrientation() const { return orientation_; }

  VekMathPoint EvalPoint(double t) const;
  /// The tangent of the curve, and the unit direction of the comb.
  virtual std::array<VekMathVector, 2> EvalFirstDerivatives(double t) const = 0;
  /// The curve's second derivative, the derivative of the direction along the curve, and the cross second derivative
  /// (along the normal, by the norm law).
  std::array<VekMathVector, 3> EvalSecondDerivatives(double t) const;
  /// The unit normal of the plane of tangent and direction.
  VekMathVector EvalNormal(double t) const;
  /// The largest angle, in radians, between the direction and the plane square to the tangent, over the limits.
  double GetAngularDeviation(const VekCrvLimits& limits) const;
  /// The frame and values of a cross derivative at t.
  VekCombCrossSystem GetCrossDerivativeSystem(double t) const;

 protected:
  VekFrFCombBase(VekCurve& curve, const VekCrvLimits& limits);
  VekFrFCombBase(const VekFrFCombBase& other);

  virtual double EvalNorm(double t) const = 0;
  /// The unit normal, the unit tangent in the comb's sense and the unit base direction at t.
  virtual std::array<VekMathVector, 3> EvalBaseFrame(double t) const;

 private:
  VekRef<VekCurve> curve_;
  VekCrvLimits limits_;
  VekOrientation orientation_ = 1;
};

/// A comb on a face, along a p-curve: its base direction is the surface's normal x the tangent; the direction law
/// turns it about the normal, the deformation law tilts it towards the normal, the norm law gives the length of the
/// cross second derivative. Laws are null until set; a null law is 0.
class VEK_API VekFrFComb final : public VekFrFCombBase {
 public:
  VekFrFComb(VekGeoFactory& factory, VekPCurve& curve, const VekCrvLimits& limits);

  VekTypeOfComb GetKind() const override { return VekTypeOfComb::kOnFace; }
  std::unique_ptr<VekFrFCombBase> Clone() const override { return std::make_unique<VekFrFComb>(*this); }
  std::array<VekMathVector, 2> EvalFirstDerivatives(double t) const override;

  /// The surface's unit normal, the tangent's unit and the base direction at t.
  std::array<VekMathVector, 3> EvalFrame(double t) const;
  /// `vector` in the comb's frame at t; the residual is null unless the vector is.
  VekCombDeformation GetDeformation(double t, const VekMathVector& vector) const;
  /// A cross derivative at t in the same terms: its length is the norm, and the direction and the tilt are those the
  /// comb has there, so that a cross derivative never turns the comb's direction.
  VekCombDeformation GetCrossDeformation(double t, const VekMathVector& derivative) const;

  VekSplineLaw* GetDirectionLaw() const { return direction_.Get(); }
  VekSplineLaw* GetDeformationLaw() const { return deformation_.Get(); }
  VekSplineLaw* GetNormLaw() const { return norm_.Get(); }
  void SetDirectionLaw(VekSplineLaw* law);
  void SetDeformationLaw(VekSplineLaw* law);
  void SetNormLaw(VekSplineLaw* law);

 protected:
  double EvalNorm(double t) const override;
  std::array<VekMathVector, 3> EvalBaseFrame(double t) const override { return EvalFrame(t); }

 private:
  VekRef<VekSplineLaw> direction_;
  VekRef<VekSplineLaw> deformation_;
  VekRef<VekSplineLaw> norm_;
};

/// A comb along a curve in space: its direction runs between the directions set at the curve's two ends, turning in
/// proportion to the parameter. A null end direction is (1, 0, 0).
class VEK_API VekFrF3DComb final : public VekFrFCombBase {
 public:
  VekFrF3DComb(VekCurve& curve, const VekCrvLimits& limits, const VekMathVector& start, const VekMathVector& end);

  VekTypeOfComb GetKind() const override { return VekTypeOfComb::kInSpace; }
  std::unique_ptr<VekFrFCombBase> Clone() const override { return std::make_unique<VekFrF3DComb>(*this); }
  std::array<VekMathVector, 2> EvalFirstDerivatives(double t) const override;
  /// Sets the direction at the end nearer to t.
  void SetDirection(double t, const VekMathVector& direction);

 protected:
  double EvalNorm(double) const override { return 0; }

 private:
  std::array<VekMathVector, 2> ends_;
};
