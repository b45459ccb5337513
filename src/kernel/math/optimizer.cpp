/*
 * Minimises a function of several variables under bounds and equality constraints. Functions
 * supply values, and derivatives can be estimated from differences of those values. The optimiser
 * first collects bounds, an objective and constraints, then a run alternates between minimising an
 * augmented Lagrangian within the bounds and updating its multipliers and penalty. The objective
 * must be set before the run, and functions are held by pointer, so they must outlive it.
 */
#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/math/optimizer.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

VekMathOptFunction::VekMathOptFunction(int variable_count) : variable_count_(variable_count) {}

VekMathOptFunction::~VekMathOptFunction() = default;

double VekMathOptFunction::EvalFirstDeriv(std::span<const double> x, int i) const {
  std::vector<double> moved(x.begin(), x.end());
  // The step grows with the variable, since a fixed one would be lost in rounding at large values.
  const double step = kStep * std::max(1.0, std::abs(x[i]));
  moved[i] = x[i] + step;
  const double plus = Eval(moved);
  moved[i] = x[i] - step;
  return (plus - Eval(moved)) / (2 * step);
}

double VekMathOptFunction::EvalSecondDeriv(std::span<const double> x, int i, int j) const {
  std::vector<double> moved(x.begin(), x.end());
  // Wider than a step for values would need to be, because differencing an estimated derivative
  // magnifies its error.
  const double step = 1e-4 * std::max(1.0, std::abs(x[j]));
  moved[j] = x[j] + step;
  const double plus = EvalFirstDeriv(moved, i);
  moved[j] = x[j] - step;
  return (plus - EvalFirstDeriv(moved, i)) / (2 * step);
}

std::vector<double> VekMathOptFunction::EvalGradient(std::span<const double> x) const {
  std::vector<double> gradient(variable_count_);
  for (int i = 0; i < variable_count_; ++i) gradient[i] = EvalFirstDeriv(x, i);
  return gradient;
}

VekMathOptimizer::~VekMathOptimizer() = default;

namespace {

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

std::span<const double> AsSpan(const Vector& x) { return {x.data(), static_cast<std::size_t>(x.size())}; }

// Bounds are kept exactly by projection, while equality constraints are met only gradually,
// through multipliers and a growing penalty.
class AugmentedLagrangian final : public VekMathOptimizer {
 public:
  AugmentedLagrangian(int n, double tolerance)
      : n_(n),
        low_(Vector::Constant(n, -std::numeric_limits<double>::infinity())),
        high_(Vector::Constant(n, std::numeric_limits<double>::infinity())),
        scale_(Vector::Ones(n)),
        tolerance_(tolerance) {}

  void SetSearchBox(std::span<const double> low, std::span<const double> high) override {
    CheckSize(low.size());
    CheckSize(high.size());
    for (int i = 0; i < n_; ++i) {
      // The box narrows the bounds already set, and its corners may come in either order: 5 and 2
      // give the bounds 2 to 5 and a scale of 3.
      low_(i) = std::max(low_(i), std::min(low[i], high[i]));
      high_(i) = std::min(high_(i), std::max(low[i], high[i]));
      const double side = std::abs(high[i] - low[i]);
      // A flat or unbounded side gives no useful length, so its scale falls back to 1.
      scale_(i) = std::isfinite(side) && side > 0 ? side : 1;
    }
  }

  void AddBoundConstraint(int i, double low, double high) override {
    if (i < 0 || i >= n_) VekThrow<VekInputError>("MathInBadIndex", "a bound on a variable that does not exist");
    // Bounds only ever tighten. Contradictory ones are accepted here and reported by Run.
    low_(i) = std::max(low_(i), low);
    high_(i) = std::min(high_(i), high);
  }

  void SetObjective(const VekMathOptFunction& objective) override {
    CheckSize(objective.GetVariableCount());
    objective_ = &objective;
  }

  void AddEqualityConstraint(const VekMathOptFunction& constraint) override {
    CheckSize(constraint.GetVariableCount());
    // The constraint holds where its function is zero.
    constraints_.push_back(&constraint);
  }

  void SetConstraintTolerance(double tolerance) override { tolerance_ = tolerance; }

  VekMathOptimum Run(std::span<const double> start) override {
    if (!objective_) VekThrow<VekInputError>("MathInNullObjective", "an optimiser was run without an objective");
    CheckSize(start.size());
    for (int i = 0; i < n_; ++i) {
      if (low_(i) > high_(i)) VekThrow<VekInputError>("MathInEmptyBounds", VekText("variable ", i, " has no room"));
    }
    // Later steps assume a point within the bounds, so the start is moved there first.
    Vector x = Project(Eigen::Map<const Vector>(start.data(), n_));
    if (!x.allFinite()) VekThrow<VekInputError>("MathInNotFinite", "the optimiser's start is not finite");
    const auto m = constraints_.size();
    Vector lambda = Vector::Zero(static_cast<Eigen::Index>(m));
    double mu = 10;
    double violation = Violation(x);
    VekMathOptimum result;
    bool settled = false;
    for (int outer = 0; outer < 60; ++outer) {
      // Each round continues from the point that the last one reached, since x is updated in
      // place.
      settled = Minimize(x, lambda, mu);
      const Vector c = Constraints(x);
      // Eigen's maxCoeff needs a non-empty vector, so the case without constraints is handled
      // apart.
      const double now = m ? c.cwiseAbs().maxCoeff() : 0;
      if (now <= tolerance_ && settled) break;
      // This uses the penalty that x was minimised with, so it must come before mu changes. The
      // new multipliers equal the constraint weights in the last gradient.
      lambda += mu * c;
      // The penalty rises only when the violation has not dropped to a quarter: from 0.1, a fall
      // to 0.02 keeps mu at 10, while 0.04 raises it to 100.
      if (now > 0.25 * violation) mu = std::min(mu * 10, 1e12);
      violation = now;
    }
    result.point.assign(x.data(), x.data() + n_);
    result.value = objective_->Eval(AsSpan(x));
    result.violation = m ? Constraints(x).cwiseAbs().maxCoeff() : 0;
    if (!std::isfinite(result.value) || !std::isfinite(result.violation)) {
      VekThrow<VekInternalError>("MathIntNotFinite", "the optimiser met a value that is not finite");
    }
    // A violated constraint is reported ahead of a lack of convergence.
    result.diagnostic = result.violation > tolerance_ ? VekMathOptimizerDiagnostic::kInfeasible
                        : settled                     ? VekMathOptimizerDiagnostic::kDone
                                                      : VekMathOptimizerDiagnostic::kNotConverged;
    return result;
  }

 private:
  void CheckSize(std::size_t size) const {
    if (static_cast<int>(size) != n_) {
      VekThrow<VekInputError>("MathInBadDimension", "a function or point has not the optimiser's variable count");
    }
  }

  Vector Project(const Vector& x) const { return x.cwiseMax(low_).cwiseMin(high_); }

  Vector Constraints(const Vector& x) const {
    Vector c(static_cast<Eigen::Index>(constraints_.size()));
    for (std::size_t k = 0; k < constraints_.size(); ++k)
      c(static_cast<Eigen::Index>(k)) = constraints_[k]->Eval(AsSpan(x));
    return c;
  }

  double Violation(const Vector& x) const { return constraints_.empty() ? 0 : Constraints(x).cwiseAbs().maxCoeff(); }

  double Lagrangian(const Vector& x, const Vector& lambda, double mu) const {
    const Vector c = Constraints(x);
    // With objective 1, one constraint at 0.1, multiplier 2 and mu 10, this is 1 + 0.2 + 0.05 =
    // 1.25.
    return objective_->Eval(AsSpan(x)) + lambda.dot(c) + mu / 2 * c.squaredNorm();
  }

  Vector Gradient(const VekMathOptFunction& f, const Vector& x) const {
    Vector g(x.size());
    for (Eigen::Index i = 0; i < x.size(); ++i) {
      if (f.HasFirstDerivatives()) {
        g(i) = f.EvalFirstDeriv(AsSpan(x), static_cast<int>(i));
        continue;
      }
      // Differences of the values, one-sided where a bound is near.
      const double step = 1e-7 * std::max(1.0, std::abs(x(i)));
      Vector plus = x;
      Vector minus = x;
      // A step that would cross a bound is dropped, leaving a one-sided difference.
      if (x(i) + step <= high_(i)) plus(i) += step;
      if (x(i) - step >= low_(i)) minus(i) -= step;
      const double span = plus(i) - minus(i);
      // Dividing by the real span suits one-sided and central differences alike. A variable fixed
      // by equal bounds has no span and gets a zero derivative.
      g(i) = span > 0 ? (f.Eval(AsSpan(plus)) - f.Eval(AsSpan(minus))) / span : 0;
    }
    return g;
  }

  Matrix Hessian(const VekMathOptFunction& f, const Vector& x) const {
    const auto n = x.size();
    Matrix h(n, n);
    if (f.HasSecondDerivatives()) {
      for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < n; ++j) {
          h(i, j) = f.EvalSecondDeriv(AsSpan(x), static_cast<int>(i), static_cast<int>(j));
        }
      }
    } else {
      // Differences of the gradient, one-sided where a bound is near.
      for (Eigen::Index j = 0; j < n; ++j) {
        const double step = 1e-6 * std::max(1.0, std::abs(x(j)));
        Vector plus = x;
        Vector minus = x;
        if (x(j) + step <= high_(j)) plus(j) += step;
        if (x(j) - step >= low_(j)) minus(j) -= step;
        const double span = plus(j) - minus(j);
        h.col(j) = span > 0 ? Vector((Gradient(f, plus) - Gradient(f, minus)) / span) : Vector::Zero(n);
      }
    }
    // Differenced columns are not exactly symmetric, and the LDLT solver expects a symmetric
    // matrix.
    return (h + h.transpose()) / 2;
  }

  /// Damped Newton steps on the augmented Lagrangian, projected on the bounds. True when the projected gradient
  /// vanishes.
  bool Minimize(Vector& x, const Vector& lambda, double mu) const {
    // Damping carries over between iterations: it falls to a quarter after a successful step and
    // grows eightfold after a failed one.
    double damping = 1e-3;
    for (int iteration = 0; iteration < 200; ++iteration) {
      const Vector c = Constraints(x);
      Vector g = Gradient(*objective_, x);
      Matrix h = Hessian(*objective_, x);
      for (std::size_t k = 0; k < constraints_.size(); ++k) {
        const auto& ck = *constraints_[k];
        // The derivative of the multiplier and penalty terms together: multiplier 2, mu 10 and a
        // constraint at 0.1 give a weight of 3.
        const double weight = lambda(static_cast<Eigen::Index>(k)) + mu * c(static_cast<Eigen::Index>(k));
        const Vector gk = Gradient(ck, x);
        g += weight * gk;
        // The outer product comes from differentiating the weight itself, which changes with the
        // constraint's value.
        h += weight * Hessian(ck, x) + mu * gk * gk.transpose();
      }
      // Variables held at a bound by the gradient do not move.
      std::vector<bool> free(n_, true);
      double projected = 0;
      for (int i = 0; i < n_; ++i) {
        // At the lower bound a positive gradient means that descent would leave the bounds.
        const bool at_low = x(i) <= low_(i) && g(i) > 0;
        const bool at_high = x(i) >= high_(i) && g(i) < 0;
        if (at_low || at_high) {
          free[i] = false;
        } else {
          // Multiplying by the scale measures the slope across the whole search box, so variables
          // of different sizes compare fairly.
          projected = std::max(projected, std::abs(g(i)) * scale_(i));
        }
      }
      // The limit loosens with the penalty, which magnifies the gradient: at mu 10 it is 1e-9.
      if (projected <= 1e-10 * std::max(1.0, mu)) return true;
      const double current = Lagrangian(x, lambda, mu);
      bool moved = false;
      for (int attempt = 0; attempt < 30 && !moved; ++attempt) {
        Matrix system = h;
        for (int i = 0; i < n_; ++i) {
          // Damping follows the diagonal but never uses less than 1, so flat directions are damped
          // too.
          system(i, i) += damping * std::max(1.0, std::abs(h(i, i)));
          if (!free[i]) {
            // A held variable gets an identity row and column and a zero right side, so its step
            // is zero and the matrix stays symmetric.
            system.row(i).setZero();
            system.col(i).setZero();
            system(i, i) = 1;
          }
        }
        Vector rhs = -g;
        for (int i = 0; i < n_; ++i) {
          if (!free[i]) rhs(i) = 0;
        }
        const Vector step = system.ldlt().solve(rhs);
        if (step.allFinite()) {
          // Free variables may still overshoot a bound, so the trial is projected before it is
          // judged.
          const Vector trial = Project(x + step);
          const double value = Lagrangian(trial, lambda, mu);
          // The Hessian may be indefinite and the step may lead uphill, so only a finite, strictly
          // lower value is accepted.
          if (std::isfinite(value) && value < current) {
            const double change = ((trial - x).array() / scale_.array()).abs().maxCoeff();
            x = trial;
            damping = std::max(damping / 4, 1e-12);
            moved = true;
            // A step this small relative to the scales also counts as settled, whatever the
            // gradient says.
            if (change <= 1e-14) return true;
          }
        }
        // More damping shortens the next attempt and bends it towards steepest descent.
        if (!moved) damping *= 8;
      }
      if (!moved) return true;  // no descent is left: a stationary point to rounding
    }
    // The iterations ran out while the value was still falling, so Run tries another round or
    // reports that it did not converge.
    return false;
  }

  int n_;
  Vector low_;
  Vector high_;
  // Set from the search box alone and used in the stopping tests. Separate bounds do not change
  // it.
  Vector scale_;
  const VekMathOptFunction* objective_ = nullptr;
  std::vector<const VekMathOptFunction*> constraints_;
  double tolerance_;
};

}  // namespace

std::unique_ptr<VekMathOptimizer> CreateMathOptimizer(const VekTolerance& tolerance, int variable_count, int method) {
  if (variable_count < 1) VekThrow<VekInputError>("MathInBadDimension", "an optimiser needs a variable or more");
  if (method != static_cast<int>(VekMathOptimizerMethod::kAugmentedLagrangian)) {
    VekThrow<VekInputError>("MathInMethodNotBuilt", VekText("optimisation method ", method, " is not built"));
  }
  // The length tolerance becomes the initial limit on constraint violation, which
  // SetConstraintTolerance can replace.
  return std::make_unique<AugmentedLagrangian>(variable_count, tolerance.LengthEpsilon());
}
