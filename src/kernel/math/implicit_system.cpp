#include <vek/base/error.h>
#include <vek/math/implicit_system.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

std::span<const double> AsSpan(const Vector& x) { return {x.data(), static_cast<std::size_t>(x.size())}; }

bool AllFinite(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

class Tracer {
 public:
  Tracer(const VekMathImplicitSystem& system, std::span<const VekMathInterval> box, const VekMathTraceOptions& options)
      : system_(system), n_(system.GetVariableCount()), options_(options) {
    domain_.assign(box.begin(), box.end());
    if (!options.domain.empty()) {
      if (static_cast<int>(options.domain.size()) != n_) {
        VekThrow<VekInputError>("MathInBadDimension", "the march's domain has not one range per unknown");
      }
      domain_ = options.domain;
    }
    max_step_ = options.max_step;
    if (max_step_ <= 0) {
      double side = std::numeric_limits<double>::infinity();
      for (const auto& range : box) {
        if (std::isfinite(range.Length()) && range.Length() > 0) side = std::min(side, range.Length());
      }
      max_step_ = std::isfinite(side) ? side / 50 : 0.1;
    }
    min_step_ = max_step_ * 1e-7;
  }

  Vector Values(const Vector& x) const {
    Vector f(n_ - 1);
    system_.Eval(AsSpan(x), {f.data(), static_cast<std::size_t>(n_ - 1)});
    return f;
  }

  Matrix Jacobian(const Vector& x) const {
    std::vector<double> rows(static_cast<std::size_t>((n_ - 1) * n_));
    system_.EvalJacobian(AsSpan(x), rows);
    Matrix j(n_ - 1, n_);
    for (int r = 0; r < n_ - 1; ++r) {
      for (int c = 0; c < n_; ++c) j(r, c) = rows[static_cast<std::size_t>(r * n_ + c)];
    }
    return j;
  }

  std::optional<Vector> Tangent(const Vector& x) const {
    const Matrix j = Jacobian(x);
    if (!j.allFinite()) return std::nullopt;
    Eigen::JacobiSVD<Matrix> svd(j, Eigen::ComputeFullV);
    const auto& sigma = svd.singularValues();
    if (sigma.size() == 0 || sigma(sigma.size() - 1) <= 1e-12 * std::max(1.0, sigma(0))) return std::nullopt;
    Vector t = svd.matrixV().col(n_ - 1);
    Matrix square(n_, n_);
    square.topRows(n_ - 1) = j;
    square.row(n_ - 1) = t.transpose();
    if (square.determinant() < 0) t = -t;
    return t.normalized();
  }

  /// Newton's method on F = 0 and one more equation: a . x = level.
  std::optional<Vector> Correct(Vector x, const Vector& a, double level, int* iterations = nullptr) const {
    for (int k = 0; k < 16; ++k) {
      const Vector f = Values(x);
      Matrix square(n_, n_);
      square.topRows(n_ - 1) = Jacobian(x);
      square.row(n_ - 1) = a.transpose();
      Vector rhs(n_);
      rhs.head(n_ - 1) = -f;
      rhs(n_ - 1) = level - a.dot(x);
      if (!square.allFinite() || !rhs.allFinite()) return std::nullopt;
      const Vector dx = square.fullPivLu().solve(rhs);
      if (!dx.allFinite()) return std::nullopt;
      x += dx;
      if (dx.norm() <= 1e-13 * (1 + x.norm())) {
        if (iterations) *iterations = k + 1;
        return Values(x).cwiseAbs().maxCoeff() <= options_.tolerance ? std::optional<Vector>(x) : std::nullopt;
      }
    }
    if (Values(x).cwiseAbs().maxCoeff() <= options_.tolerance) {
      if (iterations) *iterations = 16;
      return x;
    }
    return std::nullopt;
  }

  bool Inside(const Vector& x) const {
    for (int i = 0; i < n_; ++i) {
      if (x(i) < domain_[i].low || x(i) > domain_[i].high) return false;
    }
    return true;
  }

  /// Brings a start point onto the curve, moving it across the curve only.
  std::optional<Vector> Project(const Vector& x, const Vector& along) const {
    if (Values(x).cwiseAbs().maxCoeff() <= options_.tolerance) return x;
    return Correct(x, along, along.dot(x));
  }

  struct Run {
    std::vector<Vector> points;
    std::vector<Vector> tangents;
    bool complete = false;
    bool closed = false;
  };

  Run March(const Vector& start, Vector t) const {
    Run run;
    Vector x = start;
    double h = max_step_ / 2;
    double travelled = 0;
    while (static_cast<int>(run.points.size()) < options_.max_points) {
      if (h < min_step_) return run;
      const Vector predicted = x + h * t;
      int iterations = 0;
      const auto corrected = Correct(predicted, t, t.dot(predicted), &iterations);
      std::optional<Vector> next_t;
      if (corrected) next_t = Tangent(*corrected);
      if (!corrected || !next_t || (*corrected - predicted).norm() > h / 2) {
        h /= 2;
        continue;
      }
      if (next_t->dot(t) < 0) *next_t = -*next_t;
      if (std::acos(std::clamp(next_t->dot(t), -1.0, 1.0)) > options_.max_turn) {
        h /= 2;
        continue;
      }
      if (!Inside(*corrected)) {
        if (auto border = Border(x, *corrected)) {
          if ((border->first - x).norm() > min_step_) {
            run.points.push_back(border->first);
            run.tangents.push_back(border->second.dot(t) < 0 ? Vector(-border->second) : border->second);
          }
          run.complete = true;
          return run;
        }
        h /= 2;
        continue;
      }
      travelled += (*corrected - x).norm();
      if (travelled > 3 * h && (*corrected - start).norm() < h && (start - x).dot(t) > 0) {
        run.complete = run.closed = true;
        return run;
      }
      run.points.push_back(*corrected);
      run.tangents.push_back(*next_t);
      x = *corrected;
      t = *next_t;
      if (iterations <= 4) h = std::min(1.5 * h, max_step_);
    }
    return run;
  }

  /// The point where the curve leaves the domain between an inside point and an outside one, with its tangent.
  std::optional<std::pair<Vector, Vector>> Border(const Vector& inside, const Vector& outside) const {
    double fraction = 1;
    int side = -1;
    double level = 0;
    for (int i = 0; i < n_; ++i) {
      const double bound = outside(i) < domain_[i].low    ? domain_[i].low
                           : outside(i) > domain_[i].high ? domain_[i].high
                                                          : outside(i);
      if (bound == outside(i)) continue;
      const double f = (bound - inside(i)) / (outside(i) - inside(i));
      if (f < fraction) {
        fraction = f;
        side = i;
        level = bound;
      }
    }
    if (side < 0) return std::nullopt;
    Vector a = Vector::Zero(n_);
    a(side) = 1;
    const auto point = Correct(inside + fraction * (outside - inside), a, level);
    if (!point) return std::nullopt;
    Vector snapped = *point;
    snapped(side) = level;
    const auto t = Tangent(snapped);
    if (!t) return std::nullopt;
    return std::pair<Vector, Vector>(snapped, *t);
  }

 private:
  const VekMathImplicitSystem& system_;
  int n_;
  const VekMathTraceOptions& options_;
  std::vector<VekMathInterval> domain_;
  double max_step_ = 0;
  double min_step_ = 0;
};

}  // namespace

VekMathImplicitSystem::VekMathImplicitSystem(int variable_count, const VekTolerance& tolerance)
    : variable_count_(variable_count), tolerance_(tolerance) {
  if (variable_count < 2) VekThrow<VekInputError>("MathInBadDimension", "an implicit curve needs two unknowns or more");
}

VekMathImplicitSystem::~VekMathImplicitSystem() = default;

void VekMathImplicitSystem::EvalJacobian(std::span<const double> x, std::span<double> jacobian) const {
  const int n = variable_count_;
  std::vector<double> moved(x.begin(), x.end());
  std::vector<double> plus(n - 1);
  std::vector<double> minus(n - 1);
  for (int c = 0; c < n; ++c) {
    const double step = 1e-7 * std::max(1.0, std::abs(x[c]));
    moved[c] = x[c] + step;
    Eval(moved, plus);
    moved[c] = x[c] - step;
    Eval(moved, minus);
    moved[c] = x[c];
    for (int r = 0; r < n - 1; ++r) jacobian[r * n + c] = (plus[r] - minus[r]) / (2 * step);
  }
}

std::optional<std::vector<double>> VekMathImplicitSystem::GetTangent(std::span<const double> x) const {
  const VekMathTraceOptions options;
  const VekMathInterval all{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  const std::vector<VekMathInterval> box(variable_count_, all);
  const Tracer tracer(*this, box, options);
  const auto t = tracer.Tangent(Eigen::Map<const Vector>(x.data(), static_cast<Eigen::Index>(x.size())));
  if (!t) return std::nullopt;
  return std::vector<double>(t->data(), t->data() + t->size());
}

VekMathTraceResult VekMathImplicitSystem::CleverSolve(std::span<const VekMathInterval> box,
                                                      std::span<const double> start, std::span<const double> tangent,
                                                      const VekMathTraceOptions& options) const {
  const int n = variable_count_;
  if (static_cast<int>(box.size()) != n || static_cast<int>(start.size()) != n ||
      static_cast<int>(tangent.size()) != n) {
    VekThrow<VekInputError>("MathInBadDimension", "a box, start or tangent has not one value per unknown");
  }
  if (!AllFinite(start) || !AllFinite(tangent)) {
    VekThrow<VekInputError>("MathInNotFinite", "the start or the tangent of a march is not finite");
  }
  VekMathTraceResult result;
  const Tracer tracer(*this, box, options);
  Vector given = Eigen::Map<const Vector>(tangent.data(), n);
  if (given.norm() == 0) {
    result.diagnostic = VekMathTraceDiagnostic::kBadStart;
    return result;
  }
  given.normalize();
  const auto on_curve = tracer.Project(Eigen::Map<const Vector>(start.data(), n), given);
  std::optional<Vector> t0;
  if (on_curve) t0 = tracer.Tangent(*on_curve);
  if (!on_curve || !t0 || !tracer.Inside(*on_curve)) {
    result.diagnostic = VekMathTraceDiagnostic::kBadStart;
    return result;
  }
  if (t0->dot(given) < 0) *t0 = -*t0;

  const auto forward = tracer.March(*on_curve, *t0);
  Tracer::Run backward;
  if (!forward.closed) backward = tracer.March(*on_curve, -*t0);
  const bool complete = forward.complete && (forward.closed || backward.complete);
  if (!complete && !options.accept_incomplete) {
    result.diagnostic = VekMathTraceDiagnostic::kIncomplete;
    return result;
  }
  auto set = std::make_unique<VekMathSetOfPointsNDWithVectors>(n);
  for (auto i = backward.points.size(); i-- > 0;) {
    const Vector along = -backward.tangents[i];
    set->AddPoint(AsSpan(backward.points[i]), AsSpan(along));
  }
  set->AddPoint(AsSpan(*on_curve), AsSpan(*t0));
  for (std::size_t i = 0; i < forward.points.size(); ++i) {
    set->AddPoint(AsSpan(forward.points[i]), AsSpan(forward.tangents[i]));
  }
  set->SetClosed(forward.closed);
  result.sets.push_back(std::move(set));
  return result;
}

VekMathCleverInterpol::VekMathCleverInterpol(int dimension, const VekMathImplicitSystem& system,
                                             const VekTolerance& tolerance)
    : dimension_(dimension), system_(system), tolerance_(tolerance) {
  if (dimension != system.GetVariableCount()) {
    VekThrow<VekInputError>("MathInBadDimension", "an interpolator and its system have other dimensions");
  }
}

VekMathCleverInterpol::~VekMathCleverInterpol() = default;

double VekMathCleverInterpol::Compute3DSquareDistance(std::span<const double> a, std::span<const double> b) const {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return sum;
}

double VekMathCleverInterpol::Compute3DCosAngle(std::span<const double>, std::span<const double> tangent_a,
                                                std::span<const double>, std::span<const double> tangent_b) const {
  double dot = 0;
  double na = 0;
  double nb = 0;
  for (std::size_t i = 0; i < tangent_a.size(); ++i) {
    dot += tangent_a[i] * tangent_b[i];
    na += tangent_a[i] * tangent_a[i];
    nb += tangent_b[i] * tangent_b[i];
  }
  return na > 0 && nb > 0 ? dot / std::sqrt(na * nb) : 1;
}

VekMathInterpolatedCurve VekMathCleverInterpol::Interpolate(const VekMathSetOfPointsNDWithVectors& set) const {
  if (set.GetDimension() != dimension_) {
    VekThrow<VekInputError>("MathInBadDimension", "a traced set is not of the interpolator's dimension");
  }
  const int d = dimension_;
  // The points kept: all of them, or those farther than the minimum length from the last kept one.
  std::vector<int> kept;
  for (int i = 0; i < set.GetCount(); ++i) {
    if (!kept.empty()) {
      const double gap = std::sqrt(Compute3DSquareDistance(set.GetPoint(kept.back()), set.GetPoint(i)));
      const bool near = gap == 0 || (points_removal_ && gap < minimum_length_);
      if (near) {
        if (i == set.GetCount() - 1 && kept.size() > 1) kept.back() = i;
        continue;
      }
    }
    kept.push_back(i);
  }
  const bool closed = set.IsClosed() && kept.size() > 2;
  if (closed) kept.push_back(kept.front());
  VekMathInterpolatedCurve curve;
  if (kept.size() < 2) return curve;
  curve.dimension = d;
  const auto count = kept.size();
  // The parameter is the length along the curve: each chord, lengthened by the arc through its ends' tangents.
  curve.parameters.push_back(0);
  for (std::size_t k = 1; k < count; ++k) {
    const auto a = set.GetPoint(kept[k - 1]);
    const auto b = set.GetPoint(kept[k]);
    const double chord = std::sqrt(Compute3DSquareDistance(a, b));
    const double cosine =
        std::clamp(Compute3DCosAngle(a, set.GetVector(kept[k - 1]), b, set.GetVector(kept[k])), -1.0, 1.0);
    const double half = std::acos(cosine) / 2;
    const double arc = half > 1e-8 ? chord * half / std::sin(half) : chord;
    curve.parameters.push_back(curve.parameters.back() + arc);
  }
  auto point = [&](std::size_t k, int c) { return set.GetPoint(kept[k])[c]; };
  auto param_chord = [&](std::size_t a, std::size_t b) {
    double sum = 0;
    for (int c = 0; c < d; ++c) sum += (point(a, c) - point(b, c)) * (point(a, c) - point(b, c));
    return std::sqrt(sum);
  };
  // First derivatives: the unit tangents, scaled by the ratio of the parameter points' chords to the curve's length.
  std::vector<double> first(count * d);
  for (std::size_t k = 0; k < count; ++k) {
    std::size_t before = k == 0 ? 0 : k - 1;
    std::size_t after = k + 1 < count ? k + 1 : k;
    double length = curve.parameters[after] - curve.parameters[before];
    double chord = (before < k ? param_chord(before, k) : 0) + (after > k ? param_chord(k, after) : 0);
    if (closed && (k == 0 || k + 1 == count)) {
      // Across the closure: the chords on both sides of the first point.
      chord = param_chord(0, 1) + param_chord(count - 2, count - 1);
      length =
          (curve.parameters[1] - curve.parameters[0]) + (curve.parameters[count - 1] - curve.parameters[count - 2]);
    }
    const double scale = length > 0 ? chord / length : 0;
    const auto t = set.GetVector(kept[k]);
    for (int c = 0; c < d; ++c) first[k * d + c] = t[c] * scale;
  }
  // Second derivatives: differences of the first, three-point where both neighbours exist.
  std::vector<double> second(count * d, 0.0);
  for (std::size_t k = 0; k < count; ++k) {
    long before = static_cast<long>(k) - 1;
    long after = static_cast<long>(k) + 1;
    double h1 = 0;
    double h2 = 0;
    if (closed && k == 0) before = static_cast<long>(count) - 2;
    if (closed && k + 1 == count) after = 1;
    const bool has_before = before >= 0;
    const bool has_after = after < static_cast<long>(count);
    auto gap = [&](long from, long to) {
      const double g = curve.parameters[to] - curve.parameters[from];
      return g > 0 ? g : g + curve.parameters.back();
    };
    if (has_before)
      h1 = closed && k == 0 ? gap(before, static_cast<long>(count) - 1) : gap(before, static_cast<long>(k));
    if (has_after) h2 = closed && k + 1 == count ? gap(0, after) : gap(static_cast<long>(k), after);
    for (int c = 0; c < d; ++c) {
      const double f = first[k * d + c];
      double value = 0;
      if (has_before && has_after && h1 > 0 && h2 > 0) {
        const double fb = first[before * d + c];
        const double fa = first[after * d + c];
        value = -h2 / (h1 * (h1 + h2)) * fb + (h2 - h1) / (h1 * h2) * f + h1 / (h2 * (h1 + h2)) * fa;
      } else if (has_after && h2 > 0) {
        value = (first[after * d + c] - f) / h2;
      } else if (has_before && h1 > 0) {
        value = (f - first[before * d + c]) / h1;
      }
      second[k * d + c] = value;
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    for (int c = 0; c < d; ++c) curve.points.push_back(point(k, c));
  }
  curve.first = std::move(first);
  curve.second = std::move(second);
  return curve;
}
