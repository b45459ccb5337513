/*
 * Solves systems of equations by Newton's method with step halving, in two variables over a whole
 * box or in n variables from one start. Partials default to central differences of the system's
 * own values. Both solvers clamp each trial point to the bounds and accept it only if the
 * residual, the root of the summed squares, gets smaller. The box solver starts from every cell of
 * a grid and merges solutions that coincide; the other works in place on the caller's point and
 * reports a status.
 */
#include <vek/base/error.h>
#include <vek/math/systems.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Central differences of the partials, with a step that follows the size of the variable.
constexpr double kStep = 1e-6;

// The step is 1e-6 up to a size of 1 and grows in proportion beyond it, so at x = 2000 it is
// 0.002. A fixed step would be lost in rounding at large x.
double StepAt(double x) { return kStep * std::max(1.0, std::abs(x)); }

double Finite(double value, const char* what) {
  if (!std::isfinite(value)) VekThrow<VekInputError>("MathSystemNotFinite", std::string(what) + " is not finite");
  return value;
}

}  // namespace

VekMathSystemXY::~VekMathSystemXY() = default;

double VekMathSystemXY::EvalFx(double x, double y) const {
  const double h = StepAt(x);
  // The function is evaluated a step to either side, so at a limit of the box it is also called
  // slightly outside.
  return (EvalF(x + h, y) - EvalF(x - h, y)) / (2 * h);
}

double VekMathSystemXY::EvalFy(double x, double y) const {
  const double h = StepAt(y);
  return (EvalF(x, y + h) - EvalF(x, y - h)) / (2 * h);
}

double VekMathSystemXY::EvalGx(double x, double y) const {
  const double h = StepAt(x);
  return (EvalG(x + h, y) - EvalG(x - h, y)) / (2 * h);
}

double VekMathSystemXY::EvalGy(double x, double y) const {
  const double h = StepAt(y);
  return (EvalG(x, y + h) - EvalG(x, y - h)) / (2 * h);
}

std::vector<VekMathPoint2D> VekMathSystemXY::Solve(const VekMathBox2D& box, const Search& search) const {
  if (box.IsEmpty()) VekThrow<VekInputError>("MathSystemEmptyBox", "the box of a system's solutions is empty");
  const auto [x0, x1, y0, y1] = box.GetLimits();
  for (double limit : {x0, x1, y0, y1}) Finite(limit, "a limit of the box");
  const int steps = std::max(search.steps, 1);
  const double dx = (x1 - x0) / steps;
  const double dy = (y1 - y0) / steps;
  // Two solutions nearer than this in both variables are one.
  const double x_merge = std::max(1e-7 * std::max(1.0, x1 - x0), 10 * search.tolerance);
  const double y_merge = std::max(1e-7 * std::max(1.0, y1 - y0), 10 * search.tolerance);

  std::vector<VekMathPoint2D> solutions;
  auto add = [&](double x, double y) {
    for (const VekMathPoint2D& known : solutions) {
      if (std::abs(known.x - x) <= x_merge && std::abs(known.y - y) <= y_merge) return;
    }
    solutions.push_back({x, y});
  };
  // Newton from the centre of every cell, cut back onto the box; a step whose residual grows is halved.
  for (int i = 0; i < steps; ++i) {
    for (int j = 0; j < steps; ++j) {
      // The centre is used, so with one step the search starts from the middle of the box.
      double x = x0 + (i + 0.5) * dx;
      double y = y0 + (j + 0.5) * dy;
      double f = Finite(EvalF(x, y), "a value of a system");
      double g = Finite(EvalG(x, y), "a value of a system");
      double residual = std::hypot(f, g);
      for (int iteration = 0; iteration < search.iterations && residual > search.tolerance; ++iteration) {
        const double a = EvalFx(x, y), b = EvalFy(x, y), c = EvalGx(x, y), d = EvalGy(x, y);
        const double determinant = a * d - b * c;
        // Without a usable determinant only this cell's search ends; the other cells are still
        // tried.
        if (!std::isfinite(determinant) || std::abs(determinant) <= 1e-300) break;
        // This is Cramer's rule for the partials times the step equal to (f, g); the step is then
        // subtracted.
        const double step_x = (d * f - b * g) / determinant;
        const double step_y = (a * g - c * f) / determinant;
        double fraction = 1;
        bool improved = false;
        for (int halving = 0; halving < 30; ++halving, fraction /= 2) {
          const double nx = std::clamp(x - fraction * step_x, x0, x1);
          const double ny = std::clamp(y - fraction * step_y, y0, y1);
          const double nf = Finite(EvalF(nx, ny), "a value of a system");
          const double ng = Finite(EvalG(nx, ny), "a value of a system");
          // Only a strict decrease counts. Clamping can leave the point where it was, and
          // accepting an equal residual would then repeat the same step until the iterations run
          // out.
          if (std::hypot(nf, ng) < residual) {
            x = nx, y = ny, f = nf, g = ng, residual = std::hypot(nf, ng);
            improved = true;
            break;
          }
        }
        if (!improved) break;
      }
      // A search that stalled or ran out of iterations still counts if its residual is small
      // enough; otherwise the cell adds nothing.
      if (residual <= search.tolerance) add(x, y);
    }
  }
  // By x, and by y among those whose x agree to the merging distance.
  std::sort(solutions.begin(), solutions.end(),
            [](const VekMathPoint2D& a, const VekMathPoint2D& b) { return a.x < b.x; });
  // Runs of neighbours no more than the merging distance apart in x are sorted again by y. With a
  // distance of 1e-7, (1, 5) and (1.00000005, 2) change places. One comparison with a tolerance
  // would not be a consistent order for std::sort.
  for (std::size_t first = 0; first < solutions.size();) {
    std::size_t last = first + 1;
    while (last < solutions.size() && solutions[last].x - solutions[last - 1].x <= x_merge) ++last;
    std::sort(solutions.begin() + first, solutions.begin() + last,
              [](const VekMathPoint2D& a, const VekMathPoint2D& b) { return a.y < b.y; });
    first = last;
  }
  return solutions;
}

VekMathSystem::~VekMathSystem() = default;

void VekMathSystem::EvalJacobian(std::span<const double> x, std::span<double> jacobian) const {
  const int n = dimension_;
  std::vector<double> point(x.begin(), x.end()), plus(n), minus(n);
  for (int j = 0; j < n; ++j) {
    const double h = StepAt(point[j]);
    // The saved value is put back afterwards, since adding and subtracting the step could leave a
    // rounding error in the point.
    const double kept = point[j];
    point[j] = kept + h;
    Eval(point, plus);
    point[j] = kept - h;
    Eval(point, minus);
    point[j] = kept;
    // The matrix is stored by rows: equation i, variable j. Each column takes two calls of Eval,
    // so the whole takes 2n.
    for (int i = 0; i < n; ++i) jacobian[i * n + j] = (plus[i] - minus[i]) / (2 * h);
  }
}

VekMathNewtonStatus VekMathSystem::SolveSafeNewton(std::span<double> x, std::span<const double> low,
                                                   std::span<const double> high, const Newton& newton) const {
  const int n = dimension_;
  if (static_cast<int>(x.size()) != n || static_cast<int>(low.size()) != n || static_cast<int>(high.size()) != n) {
    VekThrow<VekInputError>("MathSystemDimension", "a point or a bound does not have the system's dimension");
  }
  for (int i = 0; i < n; ++i) {
    Finite(x[i], "a start of a system");
    // Each low bound must not exceed its high one, as std::clamp requires.
    x[i] = std::clamp(x[i], low[i], high[i]);
  }
  std::vector<double> values(n), jacobian(n * n), trial(n), trial_values(n);
  auto norm = [](const std::vector<double>& v) {
    double sum = 0;
    for (double value : v) sum += value * value;
    return std::sqrt(sum);
  };
  Eval(x, values);
  for (double value : values) Finite(value, "a value of a system");
  double residual = norm(values);
  for (int iteration = 0; iteration < newton.iterations; ++iteration) {
    // This comes before the Jacobian, so a start that already solves the system is converged even
    // where the matrix is singular.
    if (residual <= newton.tolerance) return VekMathNewtonStatus::kConverged;
    EvalJacobian(x, jacobian);
    Eigen::MatrixXd matrix(n, n);
    Eigen::VectorXd right(n);
    for (int i = 0; i < n; ++i) {
      right[i] = values[i];
      for (int j = 0; j < n; ++j) matrix(i, j) = jacobian[i * n + j];
    }
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(matrix);
    // The caller's point then holds the last accepted position, as it does for the other statuses.
    if (!lu.isInvertible()) return VekMathNewtonStatus::kSingular;
    const Eigen::VectorXd step = lu.solve(right);
    double fraction = 1;
    bool improved = false;
    for (int halving = 0; halving < 30; ++halving, fraction /= 2) {
      // Each variable is clamped by itself, so a step that hits a bound can still slide along it
      // in the others.
      for (int i = 0; i < n; ++i) trial[i] = std::clamp(x[i] - fraction * step[i], low[i], high[i]);
      Eval(trial, trial_values);
      for (double value : trial_values) Finite(value, "a value of a system");
      if (norm(trial_values) < residual) {
        // Point, values and residual move together, because the next step is computed from
        // `values` without evaluating again.
        std::copy(trial.begin(), trial.end(), x.begin());
        values = trial_values;
        residual = norm(values);
        improved = true;
        break;
      }
    }
    if (!improved) break;
  }
  // The last pass may have reached the tolerance after the check at the top of the loop, and with
  // zero iterations that check never ran.
  return residual <= newton.tolerance ? VekMathNewtonStatus::kConverged : VekMathNewtonStatus::kNotConverged;
}

void VekMathSystemXYc::Eval(std::span<const double> x, std::span<double> values) const {
  // This passes the pair of two-variable functions to the n-variable solver, with x and y as
  // variables 0 and 1; both spans need two elements.
  values[0] = EvalF(x[0], x[1]);
  values[1] = EvalG(x[0], x[1]);
}
