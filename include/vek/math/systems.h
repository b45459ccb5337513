#pragma once

// Systems of equations: all solutions of two equations in a box, and a damped Newton iteration that stays in a box.

#include <vek/base/export.h>
#include <vek/math/box2d.h>
#include <vek/math/point2d.h>

#include <span>
#include <vector>

/// Two equations F(x, y) = 0 and G(x, y) = 0. Partials that a subclass does not give are central differences.
class VEK_API VekMathSystemXY {
 public:
  virtual ~VekMathSystemXY();

  virtual double EvalF(double x, double y) const = 0;
  virtual double EvalG(double x, double y) const = 0;
  virtual double EvalFx(double x, double y) const;
  virtual double EvalFy(double x, double y) const;
  virtual double EvalGx(double x, double y) const;
  virtual double EvalGy(double x, double y) const;

  struct Search {
    /// |F| and |G| below it: a solution; two solutions this near to each other in both variables are one.
    double tolerance = 1e-9;
    /// Seeds on a grid of `steps` by `steps` cells; two solutions within one cell can be found as one.
    int steps = 24;
    int iterations = 50;
  };
  /// Every solution in the box, sorted by x then y. Throws VekInputError on an empty or infinite box, and on a value
  /// that is not finite.
  std::vector<VekMathPoint2D> Solve(const VekMathBox2D& box, const Search& search) const;
  std::vector<VekMathPoint2D> Solve(const VekMathBox2D& box) const { return Solve(box, Search{}); }
};

/// How a damped Newton iteration ended. It leaves its last point in the caller's array in every case.
enum class VekMathNewtonStatus { kConverged = 0, kNotConverged = 1, kSingular = 2 };

/// N equations in N unknowns, with a Jacobian that a subclass may give (by default central differences).
class VEK_API VekMathSystem {
 public:
  explicit VekMathSystem(int dimension) : dimension_(dimension) {}
  virtual ~VekMathSystem();

  int GetDimension() const { return dimension_; }
  virtual void Eval(std::span<const double> x, std::span<double> values) const = 0;
  /// Row by row: jacobian[i * N + j] = d value_i / d x_j.
  virtual void EvalJacobian(std::span<const double> x, std::span<double> jacobian) const;

  struct Newton {
    /// The largest |value| at a solution.
    double tolerance = 1e-10;
    int iterations = 50;
  };
  /// Newton steps from `x`, halved until the residual decreases, and cut back onto the box [low, high].
  VekMathNewtonStatus SolveSafeNewton(std::span<double> x, std::span<const double> low, std::span<const double> high,
                                      const Newton& newton) const;
  VekMathNewtonStatus SolveSafeNewton(std::span<double> x, std::span<const double> low,
                                      std::span<const double> high) const {
    return SolveSafeNewton(x, low, high, Newton{});
  }

 private:
  int dimension_;
};

/// Two equations in two unknowns for the damped Newton iteration.
class VEK_API VekMathSystemXYc : public VekMathSystem {
 public:
  VekMathSystemXYc() : VekMathSystem(2) {}

  virtual double EvalF(double x, double y) const = 0;
  virtual double EvalG(double x, double y) const = 0;
  void Eval(std::span<const double> x, std::span<double> values) const final;
};
