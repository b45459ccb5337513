#pragma once

// The implicit equation f(p) = 0 of a tool face about the tool axis, in a local frame whose x axis is the tool axis:
//   plane     x - x0
//   cylinder  y^2 + z^2 - r^2
//   sphere    (x - x0)^2 + y^2 + z^2 - r^2
//   cone      cos^2(a) (y^2 + z^2) - sin^2(a) (x - x0)^2
//   torus     (rho - R)^2 + (x - x0)^2 - r^2, rho = sqrt(y^2 + z^2)
// with partial derivatives to the fifth order, locally and in world axes. Indices name local axes 0, 1, 2.

#include <vek/freeform/motion/axisym_tool.h>
#include <vek/math/matrix.h>
#include <vek/math/point.h>
#include <vek/math/transformation.h>
#include <vek/math/vector.h>

#include <array>
#include <memory>

class VekSurface;

namespace korvex::sweptvolume {

/// Three rows of second derivatives, or of their derivatives: row i holds d/dx_j of df/dx_i.
using NoxVswpHessianRows = std::array<VekMathVector, 3>;

/// A scalar function of space known by its local form. The world operations map a world point P by the inverse
/// transformation, evaluate, negate every derivative when the orientation flag is clear (never the value), and turn
/// every index of a derivative into world axes with the forward transformation's linear part L (a rotation): the
/// gradient L g, the Hessian L H L^T, and a derivative along world axis w the sum over local axes i of L_wi d/dx_i.
class NoxVswpImplicit {
 public:
  virtual ~NoxVswpImplicit();

  virtual bool IsThirdDerivativeZero(int i) const = 0;
  virtual bool IsFourthDerivativeZero(int i, int j) const = 0;
  virtual bool IsFifthDerivativeZero(int i, int j, int k) const = 0;
  virtual std::unique_ptr<NoxVswpImplicit> Clone() const = 0;
  virtual double EvalValue(const VekMathPoint& p) const = 0;
  virtual VekMathVector EvalGradient(const VekMathPoint& p) const = 0;
  virtual NoxVswpHessianRows EvalHessian(const VekMathPoint& p) const = 0;
  /// d/dx_i of the Hessian rows.
  virtual NoxVswpHessianRows EvalThirdDerivative(const VekMathPoint& p, int i) const = 0;
  virtual NoxVswpHessianRows EvalFourthDerivative(const VekMathPoint& p, int i, int j) const = 0;
  virtual NoxVswpHessianRows EvalFifthDerivative(const VekMathPoint& p, int i, int j, int k) const = 0;

  /// World point to local point.
  VekMathPoint ToLocal(const VekMathPoint& world) const { return inverse_ * world; }
  double GetValue(const VekMathPoint& world) const { return EvalValue(ToLocal(world)); }
  VekMathVector GetGradient(const VekMathPoint& world) const;
  VekMath3x3Matrix GetHessian(const VekMathPoint& world) const;
  /// d/dX_w of the world Hessian, X_w being a world axis.
  VekMath3x3Matrix GetThirdDerivative(const VekMathPoint& world, int w) const;
  VekMath3x3Matrix GetFourthDerivative(const VekMathPoint& world, int w1, int w2) const;
  VekMath3x3Matrix GetFifthDerivative(const VekMathPoint& world, int w1, int w2, int w3) const;
  /// The unit world direction of the local x axis; (1, 0, 0) when it vanishes.
  VekMathVector GetAxisDirection() const;

  bool GetOrientation() const { return orientation_; }
  const VekMathTransformation& GetForward() const { return forward_; }
  const VekMathTransformation& GetInverse() const { return inverse_; }

 protected:
  NoxVswpImplicit() = default;
  NoxVswpImplicit(const NoxVswpImplicit&) = default;
  void SetOrientation(bool orientation) { orientation_ = orientation; }
  void SetTransformations(const VekMathTransformation& forward, const VekMathTransformation& inverse);

 private:
  VekMathVector ToWorld(const VekMathVector& local) const;
  VekMath3x3Matrix ToWorld(const NoxVswpHessianRows& rows) const;

  bool orientation_ = true;        ///< clear: the world derivatives are negated
  VekMathTransformation forward_;  ///< local frame to world
  VekMathTransformation inverse_;  ///< world to local frame
};

/// The implicit function of a tool face: a plane across the tool axis, or a cylinder, sphere, cone or torus about it.
class NoxVswpImplicitSurface final : public NoxVswpImplicit {
 public:
  enum class Kind { kPlane = 0, kCylinder = 1, kSphere = 2, kCone = 3, kTorus = 4, kNotSet = 5 };

  /// `surface` placed by `placement` in the world; `epsilon` bounds the parallelism of its axis (or its normal, for a
  /// plane) with the tool axis. A surface of another type, or one off the tool axis, leaves the kind not set after a
  /// null report: its value and gradient are then 0.
  NoxVswpImplicitSurface(const VswpAxisOfRotation& axis, const VekSurface& surface,
                         const VekMathTransformation& placement, double epsilon);

  bool IsThirdDerivativeZero(int i) const override;
  bool IsFourthDerivativeZero(int i, int j) const override;
  bool IsFifthDerivativeZero(int i, int j, int k) const override;
  std::unique_ptr<NoxVswpImplicit> Clone() const override;
  double EvalValue(const VekMathPoint& p) const override;
  VekMathVector EvalGradient(const VekMathPoint& p) const override;
  NoxVswpHessianRows EvalHessian(const VekMathPoint& p) const override;
  NoxVswpHessianRows EvalThirdDerivative(const VekMathPoint& p, int i) const override;
  NoxVswpHessianRows EvalFourthDerivative(const VekMathPoint& p, int i, int j) const override;
  NoxVswpHessianRows EvalFifthDerivative(const VekMathPoint& p, int i, int j, int k) const override;

  Kind GetKind() const { return kind_; }
  /// (axial x0, distance from the axis) of the reference point.
  double GetReferenceAxial() const { return x0_; }
  double GetReferenceRadial() const { return radial_; }
  double GetMajorRadius() const { return major_; }
  double GetRadius() const { return radius_; }
  double GetCos2() const { return cos2_; }
  double GetSin2() const { return sin2_; }
  const VswpAxisOfRotation& GetAxis() const { return axis_; }

 private:
  /// The torus's derivatives of order 3 to 5 across the axis, in (y, z); `count_y` and `count_z` differentiations.
  double TorusDerivative(const VekMathPoint& p, int count_y, int count_z) const;
  NoxVswpHessianRows TorusRows(const VekMathPoint& p, const std::array<int, 3>& counts) const;

  Kind kind_ = Kind::kNotSet;
  double x0_ = 0;
  double radial_ = 0;
  double major_ = 0;
  double radius_ = 0;
  double cos2_ = 0;
  double sin2_ = 0;
  VswpAxisOfRotation axis_;
};

/// One function evaluated at one world point: value, world gradient, Hessian and the three third-derivative matrices,
/// along the world axes.
class NoxVswpImplicitEvaluation {
 public:
  explicit NoxVswpImplicitEvaluation(const NoxVswpImplicit& function) : function_(&function) {}

  void SetPoint(const VekMathPoint& world);
  /// Everything up to order k (at most 3) is recomputed. Returns the level reached, or -1 without a point.
  int Evaluate(int k);

  int GetLevel() const { return level_; }
  const VekMathPoint& GetPoint() const { return point_; }
  double GetValue() const { return value_; }
  const VekMathVector& GetGradient() const { return gradient_; }
  const VekMath3x3Matrix& GetHessian() const { return hessian_; }
  const VekMath3x3Matrix& GetThirdDerivative(int i) const { return third_.at(i); }

 private:
  bool not_positioned_ = true;
  const NoxVswpImplicit* function_;
  VekMathPoint point_;
  int level_ = -1;
  double value_ = 0;
  VekMathVector gradient_;
  VekMath3x3Matrix hessian_;
  std::array<VekMath3x3Matrix, 3> third_{};
};

}  // namespace korvex::sweptvolume
