#pragma once

// Constrained minimisation in a few variables: an objective, equality constraints and bounds.

#include <vek/base/export.h>
#include <vek/math/tolerance.h>

#include <memory>
#include <span>
#include <vector>

/// A real function of n variables. The derivatives that a subclass does not give are central differences.
class VEK_API VekMathOptFunction {
 public:
  explicit VekMathOptFunction(int variable_count);
  virtual ~VekMathOptFunction();

  int GetVariableCount() const { return variable_count_; }

  virtual double Eval(std::span<const double> x) const = 0;
  /// The derivative by variable i.
  virtual double EvalFirstDeriv(std::span<const double> x, int i) const;
  /// The derivative by variables i and j.
  virtual double EvalSecondDeriv(std::span<const double> x, int i, int j) const;
  /// Whether EvalFirstDeriv and EvalSecondDeriv are the function's own. Where they are not, an optimiser takes
  /// differences that stay within its bounds.
  virtual bool HasFirstDerivatives() const { return false; }
  virtual bool HasSecondDerivatives() const { return false; }
  virtual std::unique_ptr<VekMathOptFunction> Duplicate() const = 0;

  std::vector<double> EvalGradient(std::span<const double> x) const;

 protected:
  /// The step of the central differences, relative to max(1, |x_i|).
  static constexpr double kStep = 1e-6;

 private:
  int variable_count_;
};

enum class VekMathOptimizerMethod {
  /// Augmented Lagrangian, with a projected quasi-Newton descent inside the bounds.
  kAugmentedLagrangian = 2,
};

enum class VekMathOptimizerDiagnostic {
  kDone = 0,
  /// The constraints could not be met within the tolerance.
  kInfeasible = 1,
  /// The iterations ran out before the point settled.
  kNotConverged = 2,
};

struct VekMathOptimum {
  VekMathOptimizerDiagnostic diagnostic = VekMathOptimizerDiagnostic::kDone;
  std::vector<double> point;
  double value = 0;
  /// The largest |c(x)| of the equality constraints at the point.
  double violation = 0;
};

/// Minimises an objective under equality constraints c_k(x) = 0 and bounds on the variables, from a start point. The
/// functions are not owned and must outlive the run.
class VEK_API VekMathOptimizer {
 public:
  virtual ~VekMathOptimizer();

  /// The region looked in: every variable is kept between the two corners, and the corners set the variables' scales.
  virtual void SetSearchBox(std::span<const double> low, std::span<const double> high) = 0;
  /// Keeps variable i in [low, high] (inside the search box's side).
  virtual void AddBoundConstraint(int i, double low, double high) = 0;
  virtual void SetObjective(const VekMathOptFunction& objective) = 0;
  virtual void AddEqualityConstraint(const VekMathOptFunction& constraint) = 0;
  /// The largest |c(x)| accepted; by default the tolerance set's length epsilon.
  virtual void SetConstraintTolerance(double tolerance) = 0;

  /// Throws VekInputError without an objective, for a start of the wrong size, or for functions of another size.
  virtual VekMathOptimum Run(std::span<const double> start) = 0;
};

/// An optimiser of that many variables. Throws VekInputError for a method that is not built or a count below 1.
VEK_API std::unique_ptr<VekMathOptimizer> CreateMathOptimizer(const VekTolerance& tolerance, int variable_count,
                                                              int method);
