/*
 * Traces the curve on which n - 1 equations in n unknowns vanish, and prepares the traced points
 * for interpolation. A solve moves the start onto the curve, marches from it by predicting along
 * the tangent and correcting with Newton's method, marches the other way too unless the curve came
 * back on itself, and joins both runs into one ordered set. The interpolator then drops points
 * that lie too close together, gives the rest a parameter close to arc length, and computes first
 * and second derivatives at each.
 */
#include <vek/base/error.h>
#include <vek/math/implicit_system.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

// A view into the vector's own storage, valid only while that vector lives.
std::span<const double> AsSpan(const Vector& x) { return {x.data(), static_cast<std::size_t>(x.size())}; }

bool AllFinite(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Does the numerical work of one solve. The system and the options are held by reference and must
// outlive it, while the domain and periods are copied. Its methods change no member after
// construction, so marches in both directions can share one tracer.
class Tracer {
 public:
  Tracer(const VekMathImplicitSystem& system, std::span<const VekMathInterval> box, const VekMathTraceOptions& options)
      : system_(system), n_(system.GetVariableCount()), options_(options) {
    domain_.assign(box.begin(), box.end());
    if (!options.domain.empty()) {
      if (static_cast<int>(options.domain.size()) != n_) {
        VekThrow<VekInputError>("MathInBadDimension", "the march's domain has not one range per unknown");
      }
      // The options' domain replaces the box as the limit of the march, but the default step below
      // is still taken from the box.
      domain_ = options.domain;
    }
    max_step_ = options.max_step;
    if (max_step_ <= 0) {
      double side = std::numeric_limits<double>::infinity();
      // The shortest bounded side sets the step: sides of 10 and 2 give 2 / 50 = 0.04. Unbounded
      // and empty sides are passed over.
      for (const auto& range : box) {
        if (std::isfinite(range.Length()) && range.Length() > 0) side = std::min(side, range.Length());
      }
      max_step_ = std::isfinite(side) ? side / 50 : 0.1;
    }
    // The floor at which halving gives up. A march starts at half the largest step, so 23 halvings
    // in a row go below it.
    min_step_ = max_step_ * 1e-7;
    periods_ = options.periods;
    // A period of 0 marks an unknown that does not repeat.
    if (periods_.empty()) periods_.assign(n_, 0.0);
    if (static_cast<int>(periods_.size()) != n_) {
      VekThrow<VekInputError>("MathInBadDimension", "the march's periods are not one per unknown");
    }
  }

  Vector Values(const Vector& x) const {
    Vector f(n_ - 1);
    system_.Eval(AsSpan(x), {f.data(), static_cast<std::size_t>(n_ - 1)});
    return f;
  }

  Matrix Jacobian(const Vector& x) const {
    std::vector<double> rows(static_cast<std::size_t>(n_ - 1) * static_cast<std::size_t>(n_));
    system_.EvalJacobian(AsSpan(x), rows);
    Matrix j(n_ - 1, n_);
    for (int r = 0; r < n_ - 1; ++r) {
      // The system delivers its matrix row by row, while Eigen stores this type by columns, so the
      // entries are copied one at a time.
      for (int c = 0; c < n_; ++c) j(r, c) = rows[(static_cast<std::size_t>(r) * n_) + c];
    }
    return j;
  }

  // The unit direction in which no equation changes to first order, that is the null vector of the
  // Jacobian. None is returned where the equations' gradients are nearly dependent, as the curve
  // has no single direction there.
  std::optional<Vector> Tangent(const Vector& x) const {
    const Matrix j = Jacobian(x);
    if (!j.allFinite()) return std::nullopt;
    // The full V is needed: the matrix has one row fewer than columns, and the thin form would
    // lack the null vector's column.
    Eigen::JacobiSVD<Matrix> svd(j, Eigen::ComputeFullV);
    const auto& sigma = svd.singularValues();
    if (sigma.size() == 0 || sigma(sigma.size() - 1) <= 1e-12 * std::max(1.0, sigma(0))) return std::nullopt;
    Vector t = svd.matrixV().col(n_ - 1);
    Matrix square(n_, n_);
    square.topRows(n_ - 1) = j;
    square.row(n_ - 1) = t.transpose();
    // The decomposition leaves the sign open; a positive determinant fixes it the same way all
    // along a curve. For x^2 + y^2 - 1 at (1, 0) the gradient is (2, 0) and the tangent becomes
    // (0, 1), counterclockwise.
    if (square.determinant() < 0) t = -t;
    return t.normalized();
  }

  /// The largest distance, in the unknowns, of x from the zero set of an equation: |F_i| / |grad F_i|.
  double Residual(const Vector& x) const {
    const Vector f = Values(x);
    const Matrix j = Jacobian(x);
    double worst = 0;
    for (int r = 0; r < n_ - 1; ++r) {
      const double slope = j.row(r).norm();
      // With a zero gradient no distance can be estimated: a nonzero value then counts as
      // hopelessly far and a zero value as on the curve.
      worst = std::max(worst, slope > 0 ? std::abs(f(r)) / slope : std::abs(f(r)) > 0 ? 1e300 : 0.0);
    }
    return worst;
  }

  Vector Clamp(Vector x) const {
    for (int i = 0; i < n_; ++i) x(i) = domain_[i].Clamp(x(i));
    return x;
  }

  /// Newton's method on F = 0 and one more equation: a . x = level, its iterates kept in the domain.
  std::optional<Vector> Correct(Vector x, const Vector& a, double level, int* iterations = nullptr) const {
    x = Clamp(x);
    for (int k = 0; k < 16; ++k) {
      const Vector f = Values(x);
      Matrix square(n_, n_);
      square.topRows(n_ - 1) = Jacobian(x);
      // The extra equation makes the system square. It fixes a plane across the curve, so the
      // iteration cannot slide along it.
      square.row(n_ - 1) = a.transpose();
      Vector rhs(n_);
      rhs.head(n_ - 1) = -f;
      rhs(n_ - 1) = level - a.dot(x);
      if (!square.allFinite() || !rhs.allFinite()) return std::nullopt;
      const Vector dx = square.fullPivLu().solve(rhs);
      if (!dx.allFinite()) return std::nullopt;
      x = Clamp(x + dx);
      // A small Newton step alone is no proof of a solution, because clamping may have pushed the
      // iterate off the curve; the residual has the last word.
      if (dx.norm() <= 1e-13 * (1 + x.norm())) {
        if (iterations) *iterations = k + 1;
        return Residual(x) <= options_.tolerance ? std::optional<Vector>(x) : std::nullopt;
      }
    }
    if (Residual(x) <= options_.tolerance) {
      // Reporting the full count keeps March from lengthening its next step.
      if (iterations) *iterations = 16;
      return x;
    }
    return std::nullopt;
  }

  // The borders themselves count as inside.
  bool Inside(const Vector& x) const {
    for (int i = 0; i < n_; ++i) {
      if (x(i) < domain_[i].low || x(i) > domain_[i].high) return false;
    }
    return true;
  }

  /// Brings a start point onto the curve, moving it across the curve only.
  std::optional<Vector> Project(const Vector& x, const Vector& along) const {
    // A start that is already good enough is returned unchanged and unclamped, so it may still lie
    // outside the domain and the caller has to check.
    if (Residual(x) <= options_.tolerance) return x;
    return Correct(x, along, along.dot(x));
  }

  // The outcome of one march. Points and tangents run in parallel and leave out the start.
  // `complete` stays false when the step shrank below its floor or the points ran out.
  struct Run {
    std::vector<Vector> points;
    std::vector<Vector> tangents;
    bool complete = false;
    bool closed = false;
    bool returned = false;  ///< back on an image of the start, one or more periods away
  };

  /// The image of the start, by whole periods, nearest to x.
  Vector StartImage(const Vector& start, const Vector& x) const {
    Vector image = start;
    for (int i = 0; i < n_; ++i) {
      // With start 0.1, period 6.283 and x = 6.3 the rounded quotient is 1, so the image is 6.383.
      if (periods_[i] > 0) image(i) += periods_[i] * std::round((x(i) - start(i)) / periods_[i]);
    }
    return image;
  }

  // Follows the curve from start in the direction t. Each round tries a step of h; a failed check
  // halves h and tries again from the same x, and only an accepted point moves x and t forward.
  Run March(const Vector& start, Vector t) const {
    Run run;
    const Vector start_tangent = t;
    Vector x = start;
    double h = max_step_ / 2;
    double travelled = 0;
    // The march ends on the domain's border: there it keeps the border point, unless it is the last point again.
    const auto end_on_border = [&](const std::pair<Vector, Vector>& border) {
      if ((border.first - x).norm() > min_step_) {
        run.points.push_back(border.first);
        run.tangents.push_back(border.second.dot(t) < 0 ? Vector(-border.second) : border.second);
      }
      run.complete = true;
      return run;
    };
    while (static_cast<int>(run.points.size()) < options_.max_points) {
      if (h < min_step_) return run;
      if (auto border = BorderAlong(x, t, h)) {
        // The step would leave the domain: end on its border, if the curve gets there. From a point on the border the
        // curve leaves at once, whatever the step; the step's own end is then h away, which rounding can make more.
        if ((border->first - x).norm() <= min_step_ || (border->first - (x + h * t)).norm() <= h) {
          return end_on_border(*border);
        }
        h /= 2;
        continue;
      }
      const Vector predicted = x + h * t;
      int iterations = 0;
      const auto corrected = Correct(predicted, t, t.dot(predicted), &iterations);
      std::optional<Vector> next_t;
      if (corrected) next_t = Tangent(*corrected);
      // A correction longer than half the step suggests that Newton's method landed on another
      // part of the curve or that the curve bends too fast for h.
      if (!corrected || !next_t || (*corrected - predicted).norm() > h / 2) {
        h /= 2;
        continue;
      }
      // The tangent must keep the sense of travel before the turn is measured, and a backward
      // march runs against the orientation that Tangent returns.
      if (next_t->dot(t) < 0) *next_t = -*next_t;
      // Rounding can lift the product of two unit vectors just above 1, where acos would give NaN.
      if (std::acos(std::clamp(next_t->dot(t), -1.0, 1.0)) > options_.max_turn) {
        h /= 2;
        continue;
      }
      if (!Inside(*corrected)) {
        if (auto border = Border(x, *corrected)) {
          return end_on_border(*border);
        }
        h /= 2;
        continue;
      }
      travelled += (*corrected - x).norm();
      const Vector image = StartImage(start, *corrected);
      // The start counts as reached when the new point is within a step of it and it lies ahead of
      // the last point. The travelled length keeps the first steps, which are still near the
      // start, from ending the march.
      if (travelled > 3 * h && (*corrected - image).norm() < h && (image - x).dot(t) > 0) {
        run.complete = true;
        // No shift by a period means a closed loop, and the start is not stored again. Otherwise
        // its image is added as the last point, since it is a different point in the unknowns.
        if ((image - start).norm() == 0) {
          run.closed = true;
        } else {
          run.returned = true;
          run.points.push_back(image);
          run.tangents.push_back(start_tangent);
        }
        return run;
      }
      run.points.push_back(*corrected);
      run.tangents.push_back(*next_t);
      x = *corrected;
      t = *next_t;
      // Quick convergence shows that the curve is easy here, so the step grows by half, up to the
      // largest.
      if (iterations <= 4) h = std::min(1.5 * h, max_step_);
    }
    return run;
  }

  /// When a step of h along t leaves the domain, the point where the curve meets the border it would cross, with its
  /// tangent; none when the step stays inside. A failed correction gives the step's own point, as outside.
  std::optional<std::pair<Vector, Vector>> BorderAlong(const Vector& x, const Vector& t, double h) const {
    const Vector end = x + h * t;
    if (Inside(end)) return std::nullopt;
    if (auto border = Border(x, end)) return border;
    // An infinite point fails both distance tests in March, which therefore halves the step
    // instead of ending on this border.
    return std::pair<Vector, Vector>(Vector::Constant(n_, std::numeric_limits<double>::infinity()), t);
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
      // The share of the segment at which this unknown reaches its bound; the smallest share is
      // the border crossed first. From 0.8 to 1.2 with a bound of 1 it is 0.5.
      const double f = (bound - inside(i)) / (outside(i) - inside(i));
      if (f < fraction) {
        fraction = f;
        side = i;
        level = bound;
      }
    }
    if (side < 0) return std::nullopt;
    // A unit vector turns Correct's extra equation into "this unknown equals its bound", so the
    // point slides within the border onto the curve.
    Vector a = Vector::Zero(n_);
    a(side) = 1;
    const auto point = Correct(inside + fraction * (outside - inside), a, level);
    if (!point) return std::nullopt;
    Vector snapped = *point;
    // Set exactly, so that rounding cannot leave the point just outside the border.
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
  std::vector<double> periods_;
  double max_step_ = 0;
  double min_step_ = 0;
};

}  // namespace

VekMathImplicitSystem::VekMathImplicitSystem(int variable_count, const VekTolerance& tolerance)
    : variable_count_(variable_count), tolerance_(tolerance) {
  if (variable_count < 2) VekThrow<VekInputError>("MathInBadDimension", "an implicit curve needs two unknowns or more");
}

VekMathImplicitSystem::~VekMathImplicitSystem() = default;

// Central differences, one column per unknown, written row by row as r * n + c. Eval is called
// twice per column and slightly to either side of x, so at a domain border it is also asked just
// outside.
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
    // Restored before the next column, since each column must vary one unknown only.
    moved[c] = x[c];
    for (int r = 0; r < n - 1; ++r) jacobian[r * n + c] = (plus[r] - minus[r]) / (2 * step);
  }
}

std::optional<std::vector<double>> VekMathImplicitSystem::GetTangent(std::span<const double> x) const {
  const VekMathTraceOptions options;
  // The unbounded box merely satisfies the tracer's constructor; the tangent does not depend on
  // it.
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
  // A zero tangent gives no direction to march in. It is reported as a diagnostic with no sets,
  // whereas wrong sizes and values that are not finite throw.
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
  // The forward march follows the caller's sense, whichever way the determinant rule oriented the
  // tangent.
  if (t0->dot(given) < 0) *t0 = -*t0;

  const auto forward = tracer.March(*on_curve, *t0);
  Tracer::Run backward;
  // A forward run that came back to the start or to an image of it has covered the curve, so a
  // second run would only repeat it.
  if (!forward.closed && !forward.returned) backward = tracer.March(*on_curve, -*t0);
  const bool complete = forward.complete && (forward.closed || forward.returned || backward.complete);
  if (!complete && !options.accept_incomplete) {
    result.diagnostic = VekMathTraceDiagnostic::kIncomplete;
    return result;
  }
  auto set = std::make_unique<VekMathSetOfPointsNDWithVectors>(n);
  // The backward points are stored in reverse and with negated tangents, so the set runs one way
  // throughout: backward points b1, b2 and forward point f1 give b2, b1, start, f1.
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

// Sums over all coordinates of a, so b must have at least as many.
double VekMathCleverInterpol::Compute3DSquareDistance(std::span<const double> a, std::span<const double> b) const {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return sum;
}

// The two positions are ignored here. A zero tangent counts as no turn, which makes the arc in
// Interpolate equal to its chord.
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
      // Coinciding points are dropped even when removal is off, as equal parameters would later
      // cause a division by zero.
      const bool near = gap == 0 || (points_removal_ && gap < minimum_length_);
      if (near) {
        // The last point takes the place of the last kept one, so the curve still ends where the
        // trace did. The first point is never replaced.
        if (i == set.GetCount() - 1 && kept.size() > 1) kept.back() = i;
        continue;
      }
    }
    kept.push_back(i);
  }
  const bool closed = set.IsClosed() && kept.size() > 2;
  // The first point is repeated as the last, which gives the closing piece its own chord and
  // parameter.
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
    // A circular arc over a chord is chord * half / sin(half), with half the angle between the end
    // tangents. A quarter of a unit circle has chord 1.4142 and half 0.7854, which gives 1.5708.
    // For tiny angles the quotient tends to 0 / 0, so the chord is used.
    const double arc = half > 1e-8 ? chord * half / std::sin(half) : chord;
    curve.parameters.push_back(curve.parameters.back() + arc);
  }
  auto point = [&](std::size_t k, int c) { return set.GetPoint(kept[k])[c]; };
  // First derivatives: the unit tangents divided by the speed at which the measured distance grows along them,
  // taken by a difference that stays on the traced side at the ends.
  std::vector<double> first(count * d);
  std::vector<double> moved_a(d);
  std::vector<double> moved_b(d);
  for (std::size_t k = 0; k < count; ++k) {
    const auto p = set.GetPoint(kept[k]);
    const auto t = set.GetVector(kept[k]);
    const double step = 1e-6;
    auto at = [&](std::vector<double>& out, double f) {
      for (int c = 0; c < d; ++c) out[c] = p[c] + f * step * t[c];
    };
    double speed = 0;
    const bool open_start = k == 0 && !closed;
    const bool open_end = k + 1 == count && !closed;
    if (open_start || open_end) {
      const double sense = open_start ? 1 : -1;
      at(moved_a, sense);
      at(moved_b, 2 * sense);
      const double near = std::sqrt(Compute3DSquareDistance(p, moved_a));
      const double far = std::sqrt(Compute3DSquareDistance(p, moved_b));
      // A second-order one-sided difference of a distance that is 0 at the point itself. Distances
      // of one and two steps give (2 - 1) = 1.
      speed = (2 * near - far / 2) / step;
    } else {
      at(moved_a, -1);
      at(moved_b, 1);
      speed = std::sqrt(Compute3DSquareDistance(moved_a, moved_b)) / (2 * step);
    }
    // Without measurable speed the derivative becomes zero instead of infinite.
    const double scale = speed > 0 ? 1 / speed : 0;
    for (int c = 0; c < d; ++c) first[k * d + c] = t[c] * scale;
  }
  // Second derivatives: the derivative of the quartic through the first derivatives at the five nearest points
  // (wrapping round a closed curve, whose last point repeats the first).
  std::vector<double> second(count * d, 0.0);
  const double period = curve.parameters.back();
  const long last = static_cast<long>(count) - 1;
  for (long k = 0; k <= last; ++k) {
    std::vector<std::pair<long, double>> nodes;  // point index and its parameter, seen from k
    // Nodes taken on each side of k, fewer on short curves. A closed curve with 5 distinct points
    // allows 2, while 4 allow only 1, so that no point enters its own window twice.
    const long width = std::min<long>(2, closed ? (last - 1) / 2 : last / 2);
    if (closed) {
      for (long j = k - width; j <= k + width; ++j) {
        long index = j;
        double shift = 0;
        while (index < 0) {
          index += last;
          // A node reached across the seam takes its parameter from the neighboring turn. With
          // last = 5, index -1 becomes 4 and its parameter drops by one period, which keeps the
          // nodes' parameters increasing.
          shift -= period;
        }
        while (index > last) {
          index -= last;
          shift += period;
        }
        nodes.emplace_back(index, curve.parameters[index] + shift);
      }
    } else {
      // The window kept inside the curve.
      const long low = std::max<long>(0, std::min(k - width, last - 2 * width));
      for (long j = low; j <= low + 2 * width && j <= last; ++j) nodes.emplace_back(j, curve.parameters[j]);
    }
    // A curve of two points has windows of a single node, and its second derivatives stay zero.
    if (nodes.size() < 2) continue;
    const double at = curve.parameters[k];
    for (std::size_t j = 0; j < nodes.size(); ++j) {
      // The derivative at `at` of the Lagrange basis polynomial of node j.
      double weight = 0;
      const double sj = nodes[j].second;
      // At the node itself the weight is a sum of reciprocals; at the others the factor that
      // vanishes at `at` is left out of the product. Nodes 0, 1, 2 seen from 1 get -0.5, 0 and
      // 0.5, the usual central difference.
      if (std::abs(sj - at) < 1e-300) {
        for (std::size_t m = 0; m < nodes.size(); ++m) {
          if (m != j) weight += 1 / (sj - nodes[m].second);
        }
      } else {
        weight = 1 / (sj - at);
        for (std::size_t m = 0; m < nodes.size(); ++m) {
          if (m == j || std::abs(nodes[m].second - at) < 1e-300) continue;
          weight *= (at - nodes[m].second) / (sj - nodes[m].second);
        }
      }
      for (int c = 0; c < d; ++c) second[k * d + c] += weight * first[nodes[j].first * d + c];
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    // Points and both derivatives share one layout, d values per point, so index k * d + c fits
    // all three.
    for (int c = 0; c < d; ++c) curve.points.push_back(point(k, c));
  }
  curve.first = std::move(first);
  curve.second = std::move(second);
  return curve;
}
