// Circles under tangency and incidence conditions, by Newton's method on the contact parameters.

#include <vek/base/error.h>
#include <vek/freeform/corner/corner_circles.h>

#include <vek/math/solvers.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "freeform/corner/circle_pieces.h"

VekCornerTrack::Sample VekCornerTrack::Eval(double param) const {
  const VekCrvEvalResult value = curve_->Eval(param, 2);
  const VekMathVector2D d1 = plane_.GetComponents(value.d1);
  const VekMathVector2D d2 = plane_.GetComponents(value.d2);
  return {plane_.GetCoordinates(value.point), sense_ * d1, d2};
}

VekMathVector2D VekCornerTrack::Direction(double param) const {
  const Sample s = Eval(param);
  const double span = limits_.high - limits_.low;
  const double speed = s.d1.Norm();
  const double bend = s.d2.Norm();
  if (speed > 0 && speed > 1e-9 * bend * span) return s.d1 / speed;
  // The run leaves the low limit, and comes into the high one, by the parameter when the sense is +1.
  const bool at_low = param <= limits_.low;
  const bool at_high = param >= limits_.high;
  if (bend > 0) {
    // d1 ~ d2 (t - t0) about the zero t0: the run's direction is +-d2, on the side of the curve that exists.
    double sign = 1;
    if (at_low)
      sign = sense_;
    else if (at_high)
      sign = -sense_;
    else if (const double along = s.d1.Dot(s.d2); along != 0)
      sign = along > 0 ? 1 : -1;
    return sign * s.d2 / bend;
  }
  // Higher derivatives vanish too: a short chord into the curve.
  for (const double fraction : {1e-6, 1e-4, 1e-2}) {
    const double step = (at_high ? -fraction : fraction) * span;
    const VekMathVector2D chord = Eval(param + step).point - s.point;
    if (const double length = chord.Norm(); length > 0) return ((step > 0 ? 1 : -1) * sense_ / length) * chord;
  }
  VekThrow<VekGeoOpInError>("GeoOpInNoTangent", VekText("the curve has no tangent at parameter ", param));
}

VekMathVector2D VekCornerTrack::LeftNormal(double param) const { return Direction(param).Orthogonal(); }

double VekCornerTrack::Foot(const VekMathPoint2D& point) const {
  const std::vector<double> feet = Feet(point);
  // |P(a) - Q|^2 - |P(b) - Q|^2, in a form that keeps its precision when Q lies far off: the difference of the squares
  // would lose the small change along the curve in the rounding of the large distance.
  const auto excess = [&](double a, double b) {
    const VekMathPoint2D pa = Eval(a).point;
    const VekMathPoint2D pb = Eval(b).point;
    return (pa - pb).Dot((pa - point) + (pb - point));
  };
  // The first along the curve's parameter wins ties.
  double best = feet.front();
  for (const double t : feet) {
    if (excess(t, best) < 0) best = t;
  }
  return best;
}

std::vector<double> VekCornerTrack::Feet(const VekMathPoint2D& point) const {
  // Samples on every arc of the curve, as a curve of many arcs comes near a point on many of them: Newton's method
  // from a sample on another arc would stop at the foot there. It starts from every sample nearer than both its
  // neighbours, since the nearest sample need not lie on the arc of the nearest foot.
  constexpr int kSamples = 32;
  constexpr int kPerArc = 8;
  const std::vector<double> knots =
      curve_->AsLine() ? std::vector<double>{limits_.low, limits_.high} : curve_->GetKnots(limits_);
  const int per_arc = std::max(kPerArc, kSamples / std::max(1, static_cast<int>(knots.size()) - 1));
  std::vector<std::pair<double, double>> samples;  // (parameter, square distance)
  for (std::size_t arc = 0; arc + 1 < knots.size(); ++arc) {
    for (int i = arc == 0 ? 0 : 1; i <= per_arc; ++i) {
      const double t = knots[arc] + (knots[arc + 1] - knots[arc]) * i / per_arc;
      samples.emplace_back(t, (Eval(t).point - point).SquareNorm());
    }
  }
  if (samples.empty()) samples.emplace_back(limits_.low, (Eval(limits_.low).point - point).SquareNorm());
  const auto refine = [&](double t) {
    for (int iteration = 0; iteration < 30; ++iteration) {
      const Sample s = Eval(t);
      const VekMathVector2D gap = s.point - point;
      // The derivatives by the curve's parameter: d1 runs along the run, which may go against the parameter.
      const VekMathVector2D d1 = sense_ * s.d1;
      const double f = gap.Dot(d1);
      const double df = d1.SquareNorm() + gap.Dot(s.d2);
      if (df <= 0) break;
      const double next = std::clamp(t - f / df, limits_.low, limits_.high);
      if (std::abs(next - t) < 1e-14 * (1 + std::abs(t))) return next;
      t = next;
    }
    return t;
  };
  // |P(a) - Q|^2 - |P(b) - Q|^2, in a form that keeps its precision when Q lies far off: the difference of the squares
  // would lose the small change along the curve in the rounding of the large distance.
  const auto excess = [&](double a, double b) {
    const VekMathPoint2D pa = Eval(a).point;
    const VekMathPoint2D pb = Eval(b).point;
    return (pa - pb).Dot((pa - point) + (pb - point));
  };
  std::vector<double> feet;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double here = samples[i].second;
    if ((i > 0 && samples[i - 1].second < here) || (i + 1 < samples.size() && samples[i + 1].second < here)) continue;
    // The nearest point between the neighbouring samples, by golden sections, then polished by Newton's method on the
    // distance's derivative where that comes no farther.
    const VekMathInterval bracket{samples[i > 0 ? i - 1 : i].first, samples[i + 1 < samples.size() ? i + 1 : i].first};
    const auto nearness = [&](double t, int) -> std::optional<double> { return -(Eval(t).point - point).SquareNorm(); };
    const VekMathInterval narrowed = VekNarrowToMaximum(nearness, bracket, {.steps = 60, .reuses_values = true});
    double t = 0.5 * (narrowed.low + narrowed.high);
    if (excess(samples[i].first, t) < 0) t = samples[i].first;
    if (const double polished = refine(t); excess(polished, t) <= 0) t = polished;
    feet.push_back(t);
  }
  // Samples on either side of one foot, or a run of equal ones, lead to it once.
  std::ranges::sort(feet);
  const double apart = 1e-12 * (limits_.high - limits_.low);
  const auto same = std::ranges::unique(feet, [&](double a, double b) { return b - a <= apart; });
  feet.erase(same.begin(), same.end());
  return feet;
}

namespace {

// At most six unknowns: fixed room, no allocation in the Newton loop.
using Vector = Eigen::Matrix<double, Eigen::Dynamic, 1, 0, 6, 1>;
using Matrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, 6, 6>;
using Relation = VekCircleRelation;
using Kind = VekCircleRelation::Kind;

/// The unknowns are (centre x, centre y, radius unless fixed, one parameter per relation on a track, in order).
class CircleSystem {
 public:
  CircleSystem(std::span<const Relation> relations, std::optional<double> radius)
      : relations_(relations), radius_(radius) {
    int equations = 0;
    for (const Relation& relation : relations) {
      if (relation.HasTrack()) {
        if (!relation.track) VekThrow<VekGeoOpInError>("GeoOpInCircleRelations", "a relation on a track has none");
        tangent_slots_.push_back(static_cast<int>(tangents_++));
      } else {
        tangent_slots_.push_back(-1);
      }
      equations += relation.kind == Kind::kThrough ? 1 : 2;
    }
    unknowns_ = FirstParam() + static_cast<int>(tangents_);
    if (equations != unknowns_)
      VekThrow<VekGeoOpInError>("GeoOpInCircleRelations",
                                VekText(equations, " conditions do not fix a circle of ", unknowns_, " unknowns"));
  }

  int Unknowns() const { return unknowns_; }
  int FirstParam() const { return radius_ ? 2 : 3; }
  double Radius(const Vector& x) const { return radius_ ? *radius_ : x[2]; }

  /// The residual and its Jacobian at x.
  void Evaluate(const Vector& x, Vector& f, Matrix& jacobian) const {
    f.setZero(unknowns_);
    jacobian.setZero(unknowns_, unknowns_);
    const VekMathPoint2D center{x[0], x[1]};
    const double r = Radius(x);
    int row = 0;
    for (std::size_t k = 0; k < relations_.size(); ++k) {
      const Relation& relation = relations_[k];
      switch (relation.kind) {
        case Kind::kTangent: {
          const int column = FirstParam() + tangent_slots_[k];
          const double t = x[column];
          const VekCornerTrack::Sample s = relation.track->Eval(t);
          const double speed = s.d1.Norm();
          const VekMathVector2D tangent = speed > 0 ? s.d1 / speed : VekMathVector2D();
          const VekMathVector2D d2 = relation.track->GetSense() * s.d2;
          const VekMathVector2D tangent_rate =
              speed > 0 ? (1 / speed) * (d2 - d2.Dot(tangent) * tangent) : VekMathVector2D();
          const VekMathVector2D normal = tangent.Orthogonal();
          const VekMathVector2D normal_rate = tangent_rate.Orthogonal();
          const VekMathVector2D gap = (s.point + relation.side * r * normal) - center;
          // The contact moves with the curve's parameter, whatever the sense of the run.
          const VekMathVector2D rate = relation.track->GetSense() * s.d1 + relation.side * r * normal_rate;
          for (int axis = 0; axis < 2; ++axis) {
            f[row + axis] = gap[axis];
            jacobian(row + axis, axis) = -1;
            if (!radius_) jacobian(row + axis, 2) = relation.side * normal[axis];
            jacobian(row + axis, column) = rate[axis];
          }
          row += 2;
          break;
        }
        case Kind::kThrough: {
          const VekMathVector2D arm = center - relation.point;
          const double length = arm.Norm();
          f[row] = length - r;
          if (length > 0) {
            jacobian(row, 0) = arm.x / length;
            jacobian(row, 1) = arm.y / length;
          }
          if (!radius_) jacobian(row, 2) = -1;
          row += 1;
          break;
        }
        case Kind::kCenterOn: {
          const int column = FirstParam() + tangent_slots_[k];
          const VekCornerTrack::Sample s = relation.track->Eval(x[column]);
          const VekMathVector2D rate = relation.track->GetSense() * s.d1;
          const VekMathVector2D gap = s.point - center;
          for (int axis = 0; axis < 2; ++axis) {
            f[row + axis] = gap[axis];
            jacobian(row + axis, axis) = -1;
            jacobian(row + axis, column) = rate[axis];
          }
          row += 2;
          break;
        }
        case Kind::kCenteredAt: {
          const VekMathVector2D gap = relation.point - center;
          for (int axis = 0; axis < 2; ++axis) {
            f[row + axis] = gap[axis];
            jacobian(row + axis, axis) = -1;
          }
          row += 2;
          break;
        }
        case Kind::kTangentAt: {
          const double length = relation.direction.Norm();
          const VekMathVector2D normal = length > 0 ? (relation.direction / length).Orthogonal() : VekMathVector2D();
          const VekMathVector2D gap = (relation.point + relation.side * r * normal) - center;
          for (int axis = 0; axis < 2; ++axis) {
            f[row + axis] = gap[axis];
            jacobian(row + axis, axis) = -1;
            if (!radius_) jacobian(row + axis, 2) = relation.side * normal[axis];
          }
          row += 2;
          break;
        }
      }
    }
  }

  /// Newton's method from x; the root, or nothing when it does not converge within the tracks.
  std::optional<Vector> Solve(Vector x, double resolution) const {
    Vector f;
    Matrix jacobian;
    double best = std::numeric_limits<double>::infinity();
    int stalled = 0;
    for (int iteration = 0; iteration < 30; ++iteration) {
      Evaluate(x, f, jacobian);
      const double residual = f.lpNorm<Eigen::Infinity>();
      // A seed that does not draw nearer within a few steps leads nowhere.
      if (residual < 0.5 * best) {
        best = residual;
        stalled = 0;
      } else if (++stalled > 6) {
        return std::nullopt;
      }
      // A singular system gives no finite step.
      Vector step = Eigen::PartialPivLU<Matrix>(jacobian).solve(-f);
      if (!step.allFinite()) return std::nullopt;
      // Damped near a far seed, so that the parameters do not jump past the tracks' ends.
      const double scale = std::max(1.0, x.head(2).lpNorm<Eigen::Infinity>());
      const double longest = step.lpNorm<Eigen::Infinity>();
      if (longest > scale) step *= scale / longest;
      x += step;
      for (std::size_t k = 0, slot = 0; k < relations_.size(); ++k) {
        if (!relations_[k].HasTrack()) continue;
        const VekCrvLimits& limits = relations_[k].track->GetLimits();
        const double margin = 0.25 * (limits.high - limits.low);
        double& t = x[FirstParam() + static_cast<int>(slot++)];
        t = std::clamp(t, limits.low - margin, limits.high + margin);
      }
      if (residual < 1e-11 * scale && step.lpNorm<Eigen::Infinity>() < 1e-10 * scale) break;
    }
    Evaluate(x, f, jacobian);
    const double scale = std::max(1.0, x.head(2).lpNorm<Eigen::Infinity>());
    if (!(f.lpNorm<Eigen::Infinity>() < 1e-9 * scale + 1e-3 * resolution)) return std::nullopt;
    if (!radius_ && !(x[2] > resolution)) return std::nullopt;
    for (std::size_t k = 0, slot = 0; k < relations_.size(); ++k) {
      if (!relations_[k].HasTrack()) continue;
      const VekCornerTrack& track = *relations_[k].track;
      double& t = x[FirstParam() + static_cast<int>(slot++)];
      const double speed = std::max(track.Eval(t).d1.Norm(), 1e-12);
      const double tolerance = 0.5 * resolution / speed;
      if (t < track.GetLimits().low - tolerance || t > track.GetLimits().high + tolerance) return std::nullopt;
      t = std::clamp(t, track.GetLimits().low, track.GetLimits().high);
    }
    return x;
  }

  VekCornerCircle ToCircle(const Vector& x) const {
    VekCornerCircle circle{{x[0], x[1]}, Radius(x), {}, {}};
    for (std::size_t k = 0; k < relations_.size(); ++k) {
      const Relation& relation = relations_[k];
      if (relation.HasTrack()) {
        const double t = x[FirstParam() + tangent_slots_[k]];
        circle.contacts.push_back(relation.track->Eval(t).point);
        circle.params.push_back(t);
      } else if (relation.kind == Kind::kCenteredAt || relation.kind == Kind::kTangentAt) {
        circle.contacts.push_back(relation.point);
        circle.params.push_back(0);
      } else {
        // The point of the circle nearest to the one it passes through: the point itself at a root.
        const VekMathVector2D arm = relation.point - circle.center;
        const double length = arm.Norm();
        circle.contacts.push_back(length > 0 ? circle.center + (circle.radius / length) * arm : relation.point);
        circle.params.push_back(0);
      }
    }
    return circle;
  }

  std::size_t Tangents() const { return tangents_; }
  std::span<const Relation> Relations() const { return relations_; }
  int TangentSlot(std::size_t relation) const { return tangent_slots_[relation]; }

 private:
  std::span<const Relation> relations_;
  std::optional<double> radius_;
  std::vector<int> tangent_slots_;
  std::size_t tangents_ = 0;
  int unknowns_ = 0;
};

std::optional<VekMathPoint2D> Circumcenter(const VekMathPoint2D& a, const VekMathPoint2D& b, const VekMathPoint2D& c) {
  const VekMathVector2D ab = b - a;
  const VekMathVector2D ac = c - a;
  const double d = 2 * ab.Cross(ac);
  if (std::abs(d) < 1e-14 * (ab.SquareNorm() + ac.SquareNorm())) return std::nullopt;
  const double x = (ac.y * ab.SquareNorm() - ab.y * ac.SquareNorm()) / d;
  const double y = (ab.x * ac.SquareNorm() - ac.x * ab.SquareNorm()) / d;
  return a + VekMathVector2D(x, y);
}

/// A first guess of centre and radius from the relations at the sampled contact parameters.
std::vector<std::pair<VekMathPoint2D, double>> Guesses(const CircleSystem& system, const std::vector<double>& params,
                                                       std::optional<double> radius) {
  std::vector<VekMathPoint2D> points;
  std::vector<VekMathPoint2D> offsets;
  const VekCircleRelation* anchor = nullptr;
  // Where a relation puts the centre, that is the guess.
  std::optional<VekMathPoint2D> center;
  for (std::size_t k = 0; k < system.Relations().size(); ++k) {
    const Relation& relation = system.Relations()[k];
    if (relation.kind == Kind::kCenterOn) {
      center = relation.track->Eval(params[system.TangentSlot(k)]).point;
    } else if (relation.kind == Kind::kCenteredAt) {
      center = relation.point;
    } else if (relation.kind == Kind::kTangent) {
      const double t = params[system.TangentSlot(k)];
      const VekMathPoint2D at = relation.track->Eval(t).point;
      points.push_back(at);
      if (radius) offsets.push_back(at + relation.side * *radius * relation.track->LeftNormal(t));
    } else {
      points.push_back(relation.point);
      if (relation.kind == Kind::kTangentAt) {
        anchor = &relation;
        if (radius) {
          const VekMathVector2D normal = (relation.direction / relation.direction.Norm()).Orthogonal();
          offsets.push_back(relation.point + relation.side * *radius * normal);
        }
      }
    }
  }
  std::vector<std::pair<VekMathPoint2D, double>> guesses;
  if (center) {
    // The radius, when free, from the first point the circle meets.
    const double rho = radius ? *radius : points.empty() ? 0 : (points.front() - *center).Norm();
    if (rho > 0) guesses.emplace_back(*center, rho);
    return guesses;
  }
  if (radius) {
    if (!offsets.empty()) {
      VekMathVector2D sum;
      for (const VekMathPoint2D& offset : offsets) sum += offset - VekMathPoint2D();
      guesses.emplace_back(VekMathPoint2D() + sum / static_cast<double>(offsets.size()), *radius);
    } else if (points.size() == 2) {
      // Through two points: both centres on the bisector.
      const VekMathVector2D chord = points[1] - points[0];
      const double half = chord.Norm() / 2;
      if (half > 0 && half <= *radius) {
        const VekMathPoint2D middle = points[0] + 0.5 * chord;
        const VekMathVector2D across = (chord / (2 * half)).Orthogonal() * std::sqrt(*radius * *radius - half * half);
        guesses.emplace_back(middle + across, *radius);
        guesses.emplace_back(middle - across, *radius);
      }
    }
    return guesses;
  }
  if (anchor) {
    const VekMathVector2D normal = anchor->side * (anchor->direction / anchor->direction.Norm()).Orthogonal();
    for (const VekMathPoint2D& point : points) {
      const VekMathVector2D arm = point - anchor->point;
      const double along = normal.Dot(arm);
      if (std::abs(along) < 1e-12 * (1 + arm.SquareNorm())) continue;
      const double rho = arm.SquareNorm() / (2 * along);
      if (rho > 0) guesses.emplace_back(anchor->point + rho * normal, rho);
    }
    return guesses;
  }
  if (points.size() >= 3) {
    if (const auto center = Circumcenter(points[0], points[1], points[2]))
      guesses.emplace_back(*center, (points[0] - *center).Norm());
  }
  return guesses;
}

bool SameCircle(const VekCornerCircle& a, const VekCornerCircle& b, double resolution) {
  if ((a.center - b.center).Norm() > resolution || std::abs(a.radius - b.radius) > resolution) return false;
  for (std::size_t i = 0; i < a.contacts.size(); ++i) {
    if ((a.contacts[i] - b.contacts[i]).Norm() > resolution) return false;
  }
  return true;
}

void KeepNew(std::vector<VekCornerCircle>& circles, VekCornerCircle circle, double resolution) {
  const bool known = std::any_of(circles.begin(), circles.end(),
                                 [&](const VekCornerCircle& other) { return SameCircle(other, circle, resolution); });
  if (!known) circles.push_back(std::move(circle));
}

/// The parameter near `t`, within `limits`, where the track's normal passes through `point`.
double NormalThrough(const VekCornerTrack& track, const VekMathPoint2D& point, double t, const VekCrvLimits& limits) {
  for (int iteration = 0; iteration < 8; ++iteration) {
    const VekCornerTrack::Sample s = track.Eval(t);
    // By the curve's parameter: the run's derivative goes against it where the sense is -1.
    const VekMathVector2D d1 = track.GetSense() * s.d1;
    const VekMathVector2D gap = s.point - point;
    const double rate = d1.SquareNorm() + gap.Dot(s.d2);
    if (!(std::abs(rate) > 1e-12 * d1.SquareNorm())) break;
    const double next = std::clamp(t - gap.Dot(d1) / rate, limits.low, limits.high);
    const bool done = std::abs(next - t) <= 1e-14 * (1 + std::abs(t));
    t = next;
    if (done) break;
  }
  return t;
}

/// Directions within an angle of a middle one.
struct Cone {
  double middle = 0;
  double half = std::numbers::pi;  ///< Every direction from pi on.

  bool Whole() const { return half >= std::numbers::pi; }
  /// The smallest cone that holds both.
  static Cone Union(const Cone& a, const Cone& b) {
    if (a.Whole() || b.Whole()) return {};
    const double apart = std::remainder(b.middle - a.middle, 2 * std::numbers::pi);
    const double low = std::min(-a.half, apart - b.half);
    const double high = std::max(a.half, apart + b.half);
    return {std::remainder(a.middle + 0.5 * (low + high), 2 * std::numbers::pi), 0.5 * (high - low)};
  }
  /// The range of the angles between a direction of each: within [0, pi].
  static std::pair<double, double> Between(const Cone& a, const Cone& b) {
    if (a.Whole() || b.Whole()) return {0, std::numbers::pi};
    // Both middles lie within half a turn of 0, so one wrap brings their difference there.
    double apart = std::abs(b.middle - a.middle);
    if (apart > std::numbers::pi) apart = 2 * std::numbers::pi - apart;
    return {std::max(0.0, apart - a.half - b.half), std::min(std::numbers::pi, apart + a.half + b.half)};
  }
  /// The least and the most of the cosine and of the sine over the cone.
  std::array<double, 4> Extremes() const {
    if (Whole()) return {-1, 1, -1, 1};
    std::array<double, 4> range = {std::cos(middle - half), std::cos(middle - half), std::sin(middle - half),
                                   std::sin(middle - half)};
    const auto take = [&](double angle) {
      range[0] = std::min(range[0], std::cos(angle)), range[1] = std::max(range[1], std::cos(angle));
      range[2] = std::min(range[2], std::sin(angle)), range[3] = std::max(range[3], std::sin(angle));
    };
    take(middle + half);
    // The axes the cone crosses.
    for (int quarter = -8; quarter <= 8; ++quarter) {
      const double axis = quarter * std::numbers::pi / 2;
      if (axis > middle - half && axis < middle + half) take(axis);
    }
    return range;
  }
};

/// Where the contacts of a circle with some part of an input lie, and the directions from them to its centre.
struct Reach {
  VekMathPoint2D low, high;
  Cone directions;
  std::array<double, 4> extremes = {-1, 1, -1, 1};  ///< Of the directions.

  Reach() = default;
  Reach(const VekMathPoint2D& low_, const VekMathPoint2D& high_, const Cone& directions_)
      : low(low_), high(high_), directions(directions_), extremes(directions_.Extremes()) {}
  static Reach Union(const Reach& a, const Reach& b) {
    return {{std::min(a.low.x, b.low.x), std::min(a.low.y, b.low.y)},
            {std::max(a.high.x, b.high.x), std::max(a.high.y, b.high.y)},
            Cone::Union(a.directions, b.directions)};
  }
};

/// A box of the plane, empty where low exceeds high; its sides may be infinite.
struct Box {
  double x0, x1, y0, y1;
  bool Empty() const { return !(x0 <= x1 && y0 <= y1); }
  /// The least and the most distance from a point of the box to a point of the reach's box.
  std::pair<double, double> Distances(const Reach& reach) const {
    const double gx = std::max({0.0, reach.low.x - x1, x0 - reach.high.x});
    const double gy = std::max({0.0, reach.low.y - y1, y0 - reach.high.y});
    const double sx = std::max(x1 - reach.low.x, reach.high.x - x0);
    const double sy = std::max(y1 - reach.low.y, reach.high.y - y0);
    // Model coordinates lie far below 1e150: their squares do not overflow.
    return {std::sqrt(gx * gx + gy * gy), std::sqrt(sx * sx + sy * sy)};
  }
};

/// R c for R in [low, high] and c in [least, most]: its least and most, with no 0 times infinity.
std::pair<double, double> Stretched(double least, double most, double low, double high) {
  return {least < 0 ? high * least : low * least, most > 0 ? high * most : low * most};
}

/// Whether one circle may touch every reach: its centre X = p + R d for a contact p and a direction d of each, R
/// the radius. Necessary conditions only, each exact for the bounds:
/// - two contacts p, q part by R |d_q - d_p|, so the gap and the span of their boxes bound R by the angles between
///   their directions;
/// - X lies in each box widened by R times the directions, and R lies between the least and the most distance
///   from that region to each box. Each bound narrows the others; two rounds take most of what they give.
bool MayShareACircle(std::span<const Reach* const> reaches) {
  double low = 0, high = std::numeric_limits<double>::infinity();
  for (std::size_t a = 0; a < reaches.size(); ++a) {
    for (std::size_t b = a + 1; b < reaches.size(); ++b) {
      const Reach& p = *reaches[a];
      const Reach& q = *reaches[b];
      const Box box{p.low.x, p.high.x, p.low.y, p.high.y};
      const auto [gap, span] = box.Distances(q);
      const auto [least, most] = Cone::Between(p.directions, q.directions);
      const double nearest = 2 * std::sin(0.5 * least), farthest = 2 * std::sin(0.5 * most);
      if (farthest > 0) {
        low = std::max(low, gap / farthest);
      } else if (gap > 0) {
        return false;
      }
      if (nearest > 0) high = std::min(high, span / nearest);
    }
  }
  for (int round = 0; round < 2; ++round) {
    if (!(low <= high)) return false;
    const double inf = std::numeric_limits<double>::infinity();
    Box center{-inf, inf, -inf, inf};
    for (const Reach* reach : reaches) {
      const std::array<double, 4>& e = reach->extremes;
      const auto [dx0, dx1] = Stretched(e[0], e[1], low, high);
      const auto [dy0, dy1] = Stretched(e[2], e[3], low, high);
      center.x0 = std::max(center.x0, reach->low.x + dx0);
      center.x1 = std::min(center.x1, reach->high.x + dx1);
      center.y0 = std::max(center.y0, reach->low.y + dy0);
      center.y1 = std::min(center.y1, reach->high.y + dy1);
    }
    if (center.Empty()) return false;
    for (const Reach* reach : reaches) {
      const auto [nearest, farthest] = center.Distances(*reach);
      low = std::max(low, nearest);
      high = std::min(high, farthest);
    }
  }
  return low <= high;
}

/// The search for the circles of a free radius tangent to curves and through points, three conditions in all.
///
/// Each curve is cut into pieces that keep close to a circle (or a line), and for every combination of one piece
/// per curve the circles tangent to those circles, and through the points, are found in closed form: at most two for
/// the given sides. Those whose contacts fall near their pieces seed Newton's method on the true curves.
///
/// Why no circle is lost. Let C be a circle tangent to the curves at contacts on pieces P1, P2, P3.
/// - The combination is tried. A circle lies on its centre's side of its tangent at every point, so each contact lies
///   on that side of the tangent at each other contact, or on it. A combination is dropped before the closed form
///   only when some pair of its pieces fails that for every pair of points, with room left for what lies between
///   the samples; the points a circle passes through are tested the same way. Runs of pieces, and single pieces,
///   are also dropped where no circle meets the bounds of `MayShareACircle`: their boxes hold every contact and their
///   cones every direction from a contact to the centre, with the same room, so C's pieces always meet them.
/// - Its closed-form circle is near C. On each piece the curve keeps within its stray of the piece's circle, and its
///   normals within its tilt of that circle's, so C meets the three rows up to the stray times |1 - k s R| plus the
///   tilt times R. To first order the closed-form circle then lies within the inverse of the rows' derivatives times
///   those errors (the doubt) of C. Where they could have parted a double root into none, the line of the linear
///   conditions passes within the same order of the quadric, and the point of its nearest approach is the seed.
/// - The seed is kept. The seed's contact on a piece's circle moves by the doubt and by the tilt times R, both over
///   |1 - k s R|; a contact is tried twice that far beyond the piece. Its contacts are then put where the curves'
///   normals pass through its centre, and a distance moves no more than the point it is taken from: the seed lies
///   as far from each curve as its radius, within twice the doubt, and it is tried within three times that.
/// - Newton's method from the seed reaches C: the seed lies within the doubt of it, which the pieces keep small.
/// On curves made of circular arcs and lines every piece is exact: the doubt vanishes, each seed is a root, and the
/// search gives every circle. Where two circles fall within the resolution of each other, one is given.
class PieceSearch {
 public:
  PieceSearch(const CircleSystem& system, double resolution, std::optional<std::size_t> limit);

  std::vector<VekCornerCircle> Run() {
    std::array<std::size_t, 3> nodes{};
    for (std::size_t k = 0; k < tangencies_.size(); ++k) {
      if (tangencies_[k].tree.empty()) return {};
      nodes[k] = tangencies_[k].tree.size() - 1;
    }
    Descend(nodes);
    return std::move(circles_);
  }

 private:
  using CirclePiece = vek::freeform::CirclePiece;
  using CircleRow = vek::freeform::CircleRow;

  /// Where the contacts of a run of pieces lie, and the directions from them to the centre.
  struct Node {
    Reach reach;
    std::size_t first = 0, last = 0;  ///< The pieces, first to last.
    std::size_t low = 0, high = 0;    ///< The halves, for a node of more than one piece.
  };
  struct Tangency {
    std::size_t relation = 0;
    int side = 1;
    std::vector<CirclePiece> pieces;
    std::vector<CircleRow> rows;  ///< One per piece, in the scaled frame.
    std::vector<char> usable;     ///< Per piece: not ruled out by the points the circle passes through.
    std::vector<Node> tree;       ///< Leaves first, one per piece; the root last.
  };
  /// A condition at a point: through it, or tangent there to a direction (a line through the point, and the point).
  struct PointCondition {
    VekMathPoint2D point;
    std::optional<VekMathVector2D> normal;  ///< Of the tangent, on the centre's side.
  };

  VekMathPoint2D Scaled(const VekMathPoint2D& p) const { return VekMathPoint2D() + (p - origin_) / size_; }
  /// Whether a piece can hold a contact of a circle through each point.
  bool ReachesThePoints(const CirclePiece& piece, int side) const;
  /// The nodes over the pieces of a curve, its leaves first and its root last.
  static std::vector<Node> Tree(const std::vector<CirclePiece>& pieces, int side, double margin);
  /// Every combination of pieces under the nodes, one of each curve, that may share a circle.
  void Descend(std::array<std::size_t, 3> nodes);
  /// Whether the pieces chosen so far, those of the nodes of one piece, may hold contacts of one circle, by the
  /// centre's side of each one's tangents.
  bool SharesASide(const std::array<std::size_t, 3>& nodes) const;
  void TryCombination();
  /// The seed of a closed-form circle, or none where its contacts or its distances rule it out.
  std::optional<Vector> Seed(const vek::freeform::RowCircle& found) const;

  const CircleSystem& system_;
  std::span<const Relation> relations_;
  double resolution_;
  std::vector<Tangency> tangencies_;
  std::vector<PointCondition> points_;
  /// The closed form works in a frame round the inputs, of their size.
  VekMathPoint2D origin_;
  double size_ = 1;
  std::array<CircleRow, 3> rows_{};   ///< The points' rows first, then one per curve.
  std::size_t fixed_ = 0;             ///< The number of the points' rows.
  std::vector<Reach> point_reaches_;  ///< Of the points' conditions.
  /// Per pair of curves and pair of their pieces, once known: 1 where they share a side, 0 where not.
  mutable std::array<std::vector<signed char>, 3> sides_shared_;
  std::array<std::size_t, 3> choice_{};
  std::optional<std::size_t> limit_;
  std::vector<VekCornerCircle> circles_;
};

PieceSearch::PieceSearch(const CircleSystem& system, double resolution, std::optional<std::size_t> limit)
    : system_(system), relations_(system.Relations()), resolution_(resolution), limit_(limit) {
  VekMathPoint2D low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  VekMathPoint2D high{-low.x, -low.y};
  const auto extend = [&](const VekMathPoint2D& a, const VekMathPoint2D& b) {
    low = {std::min(low.x, a.x), std::min(low.y, a.y)};
    high = {std::max(high.x, b.x), std::max(high.y, b.y)};
  };
  for (std::size_t k = 0; k < relations_.size(); ++k) {
    const Relation& relation = relations_[k];
    if (relation.kind == Kind::kTangent) {
      Tangency& tangency = tangencies_.emplace_back();
      tangency.relation = k;
      tangency.side = relation.side;
      tangency.pieces = vek::freeform::CutIntoCirclePieces(*relation.track);
      for (const CirclePiece& piece : tangency.pieces) extend(piece.box_low, piece.box_high);
    } else {
      std::optional<VekMathVector2D> normal;
      if (relation.kind == Kind::kTangentAt) {
        const double length = relation.direction.Norm();
        normal = length > 0 ? relation.side * (relation.direction / length).Orthogonal() : VekMathVector2D();
      }
      points_.push_back({relation.point, normal});
      extend(relation.point, relation.point);
    }
  }
  const auto tangent_points =
      std::count_if(points_.begin(), points_.end(), [](const PointCondition& c) { return c.normal.has_value(); });
  if (points_.size() + tangent_points + tangencies_.size() != 3)
    VekThrow<VekGeoOpInError>("GeoOpInCircleRelations", "a circle of free radius takes three conditions");
  origin_ = {0.5 * (low.x + high.x), 0.5 * (low.y + high.y)};
  size_ = std::max(0.5 * (high - low).Norm(), 1e-300);
  for (const PointCondition& condition : points_) {
    if (condition.normal) rows_[fixed_++] = CircleRow::Tangent(Scaled(condition.point), *condition.normal, 0, 1);
    rows_[fixed_++] = CircleRow::Through(Scaled(condition.point));
  }
  for (Tangency& tangency : tangencies_) {
    for (const CirclePiece& piece : tangency.pieces) {
      tangency.rows.push_back(
          CircleRow::Tangent(Scaled(piece.middle), piece.normal, piece.curvature * size_, tangency.side));
      tangency.usable.push_back(ReachesThePoints(piece, tangency.side));
    }
  }
  // The bounds below are exact; what rounding may cost is given back by a margin far below any circle's accuracy.
  const double margin = 1e-9 * size_;
  for (const PointCondition& condition : points_) {
    const bool directed = condition.normal && condition.normal->SquareNorm() > 0.5;
    const Cone directions = directed ? Cone{std::atan2(condition.normal->y, condition.normal->x), 1e-9} : Cone{};
    point_reaches_.emplace_back(VekMathPoint2D{condition.point.x - margin, condition.point.y - margin},
                                VekMathPoint2D{condition.point.x + margin, condition.point.y + margin}, directions);
  }
  for (Tangency& tangency : tangencies_) tangency.tree = Tree(tangency.pieces, tangency.side, margin);
}

bool PieceSearch::ReachesThePoints(const CirclePiece& piece, int side) const {
  // A point of the circle lies on the centre's side of its tangent at the contact, and the contact on the centre's
  // side of the tangent at a point where that is given.
  for (const PointCondition& condition : points_) {
    if (!vek::freeform::ReachesCentreSide(piece, side, condition.point, condition.point)) return false;
    if (!condition.normal) continue;
    const VekMathVector2D n = *condition.normal;
    const VekMathVector2D half = 0.5 * (piece.box_high - piece.box_low);
    const VekMathPoint2D center = piece.box_low + half;
    if (n.Dot(center - condition.point) + std::abs(n.x) * half.x + std::abs(n.y) * half.y < 0) return false;
  }
  return true;
}

std::vector<PieceSearch::Node> PieceSearch::Tree(const std::vector<CirclePiece>& pieces, int side, double margin) {
  std::vector<Node> tree;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const CirclePiece& piece = pieces[i];
    // Between two samples the contact moves by at most a step and its normal turns by at most the spread, as the
    // pieces' own tests allow twice over.
    const double widen = piece.step + margin;
    const VekMathVector2D toward = side * piece.normal;
    // A sample where the curve stops has no normal, and leaves every direction open.
    double half = toward.SquareNorm() > 0.5 ? 0 : std::numbers::pi;
    for (const VekMathVector2D& normal : piece.normals) {
      half = normal.SquareNorm() > 0.5 ? std::max(half, std::acos(std::clamp(toward.Dot(side * normal), -1.0, 1.0)))
                                       : std::numbers::pi;
    }
    const Reach reach({piece.box_low.x - widen, piece.box_low.y - widen},
                      {piece.box_high.x + widen, piece.box_high.y + widen},
                      {std::atan2(toward.y, toward.x), half + 2 * piece.spread + 1e-9});
    tree.push_back({reach, i, i, 0, 0});
  }
  // Neighbouring nodes paired level by level; an odd one goes up alone.
  std::vector<std::size_t> level(tree.size());
  for (std::size_t i = 0; i < level.size(); ++i) level[i] = i;
  while (level.size() > 1) {
    std::vector<std::size_t> up;
    for (std::size_t i = 0; i + 1 < level.size(); i += 2) {
      const Node& low = tree[level[i]];
      const Node& high = tree[level[i + 1]];
      tree.push_back({Reach::Union(low.reach, high.reach), low.first, high.last, level[i], level[i + 1]});
      up.push_back(tree.size() - 1);
    }
    if (level.size() % 2) up.push_back(level.back());
    level = std::move(up);
  }
  if (level.front() + 1 != tree.size()) tree.push_back(tree[level.front()]);
  return tree;
}

void PieceSearch::Descend(std::array<std::size_t, 3> nodes) {
  if (limit_ && circles_.size() > *limit_) return;
  std::array<const Reach*, 3> reaches{};
  std::size_t count = 0;
  for (const Reach& reach : point_reaches_) reaches[count++] = &reach;
  // The node to halve: the widest of those that hold more than one piece.
  std::size_t split = tangencies_.size();
  double widest = -1;
  for (std::size_t k = 0; k < tangencies_.size(); ++k) {
    const Node& node = tangencies_[k].tree[nodes[k]];
    reaches[count++] = &node.reach;
    if (node.first == node.last) continue;
    const double width = (node.reach.high - node.reach.low).Norm();
    if (width > widest) widest = width, split = k;
  }
  // Pieces already chosen must share a side, pair by pair.
  for (std::size_t k = 0; k < tangencies_.size(); ++k) {
    const Node& node = tangencies_[k].tree[nodes[k]];
    if (node.first == node.last && !tangencies_[k].usable[node.first]) return;
  }
  if (!SharesASide(nodes)) return;
  if (split == tangencies_.size()) {
    for (std::size_t k = 0; k < tangencies_.size(); ++k) {
      choice_[k] = tangencies_[k].tree[nodes[k]].first;
      rows_[fixed_ + k] = tangencies_[k].rows[choice_[k]];
    }
    if (MayShareACircle(std::span(reaches).first(count))) TryCombination();
    return;
  }
  // Below two bounded cones the bounds cannot rule anything out.
  const auto bounded = std::count_if(reaches.begin(), reaches.begin() + static_cast<std::ptrdiff_t>(count),
                                     [](const Reach* reach) { return !reach->directions.Whole(); });
  if (bounded >= 2 && !MayShareACircle(std::span(reaches).first(count))) return;
  const Node& node = tangencies_[split].tree[nodes[split]];
  for (const std::size_t half : {node.low, node.high}) {
    nodes[split] = half;
    Descend(nodes);
  }
}

bool PieceSearch::SharesASide(const std::array<std::size_t, 3>& nodes) const {
  // Remembered where the pairs are few enough to keep.
  constexpr std::size_t kKeptPairs = std::size_t{1} << 22;
  std::array<std::size_t, 3> choice{};
  std::array<bool, 3> chosen{};
  for (std::size_t k = 0; k < tangencies_.size(); ++k) {
    const Node& node = tangencies_[k].tree[nodes[k]];
    chosen[k] = node.first == node.last;
    choice[k] = node.first;
  }
  for (std::size_t a = 0, slot = 0; a < tangencies_.size(); ++a) {
    for (std::size_t b = a + 1; b < tangencies_.size(); ++b, ++slot) {
      if (!chosen[a] || !chosen[b]) continue;
      const std::size_t columns = tangencies_[b].pieces.size();
      const std::size_t pairs = tangencies_[a].pieces.size() * columns;
      std::vector<signed char>& known = sides_shared_[slot];
      if (pairs <= kKeptPairs && known.empty()) known.assign(pairs, -1);
      signed char* shared = known.empty() ? nullptr : &known[choice[a] * columns + choice[b]];
      if (!shared || *shared < 0) {
        const CirclePiece& p = tangencies_[a].pieces[choice[a]];
        const CirclePiece& q = tangencies_[b].pieces[choice[b]];
        const bool both = vek::freeform::ReachesCentreSide(p, tangencies_[a].side, q.box_low, q.box_high) &&
                          vek::freeform::ReachesCentreSide(q, tangencies_[b].side, p.box_low, p.box_high);
        if (!shared) {
          if (!both) return false;
          continue;
        }
        *shared = both ? 1 : 0;
      }
      if (*shared == 0) return false;
    }
  }
  return true;
}

void PieceSearch::TryCombination() {
  double stray = 0;
  for (std::size_t k = 0; k < tangencies_.size(); ++k) stray += tangencies_[k].pieces[choice_[k]].stray / size_;
  for (const vek::freeform::RowCircle& found : vek::freeform::CirclesOfRows(rows_, 4 * stray)) {
    if (const std::optional<Vector> seed = Seed(found)) {
      if (const auto root = system_.Solve(*seed, resolution_)) KeepNew(circles_, system_.ToCircle(*root), resolution_);
      if (limit_ && circles_.size() > *limit_) return;
    }
  }
}

std::optional<Vector> PieceSearch::Seed(const vek::freeform::RowCircle& found) const {
  const VekMathPoint2D center = origin_ + size_ * found.center.AsVector();
  const double r = size_ * found.radius;
  // How far the true circle may lie from this one: the rows of the pieces are off by their stray, and by the angle
  // between the piece's normals and its circle's times the radius.
  std::array<double, 3> errors{};
  for (std::size_t k = 0; k < tangencies_.size(); ++k) {
    const CirclePiece& piece = tangencies_[k].pieces[choice_[k]];
    const double across = 1 - piece.curvature * tangencies_[k].side * r;
    errors[fixed_ + k] = piece.stray / size_ * std::abs(across) + piece.tilt * found.radius;
  }
  const double doubt = size_ * vek::freeform::CircleOfRowsDoubt(rows_, found, errors);
  Vector x(system_.Unknowns());
  x[0] = center.x;
  x[1] = center.y;
  x[2] = r;
  for (std::size_t k = 0; k < tangencies_.size(); ++k) {
    const Tangency& tangency = tangencies_[k];
    const CirclePiece& piece = tangency.pieces[choice_[k]];
    const VekCornerTrack& track = *relations_[tangency.relation].track;
    // The contact on the piece's circle: there its normal is (n - k (X - p)) / (1 - k s R). It moves by the circle's
    // doubt over |1 - k s R|, much where the circle nearly osculates the piece, and by the angle between the piece's
    // normals and its circle's times the radius over the same: it is tried twice that much farther, the doubt being
    // a first-order one.
    const double across = 1 - piece.curvature * tangency.side * r;
    VekMathVector2D normal = piece.normal - piece.curvature * (center - piece.middle);
    normal = std::abs(across) > 1e-12 ? normal / across : piece.normal;
    const double length = normal.Norm();
    normal = length > 0 ? normal / length : piece.normal;
    const VekMathVector2D arm = (center - tangency.side * r * normal) - piece.middle;
    const double moves = (3 * doubt + piece.tilt * r) / std::max(std::abs(across), 1e-3);
    if (arm.Norm() > piece.extent + 0.5 * piece.length + 2 * moves) return std::nullopt;
    // Along the run from the middle, turned into the piece's parameter, then where the curve's normal passes through
    // the centre, near the piece: a large circle turns a small error of the contact into a large one of its
    // conditions.
    const VekMathVector2D along(piece.normal.y, -piece.normal.x);
    const double span = piece.high - piece.low;
    const double rate = piece.length > 0 ? span / piece.length : 0;
    const VekCrvLimits near_piece{std::max(piece.low - span, track.GetLimits().low),
                                  std::min(piece.high + span, track.GetLimits().high)};
    const double guess = 0.5 * (piece.low + piece.high) + track.GetSense() * along.Dot(arm) * rate;
    const double t = NormalThrough(track, center, std::clamp(guess, near_piece.low, near_piece.high), near_piece);
    x[system_.FirstParam() + system_.TangentSlot(tangency.relation)] = t;
    // The seed lies as far from the curve, on its side, as its radius, within twice its doubt (see above).
    const VekCornerTrack::Sample at = track.Eval(t);
    const double speed = at.d1.Norm();
    const double offset = speed > 0 ? tangency.side * (at.d1 / speed).Orthogonal().Dot(center - at.point) : 0;
    const double noise = 1e-9 * std::max({1.0, r, std::abs(center.x), std::abs(center.y)});
    if (std::abs(offset - r) > 6 * doubt + noise) return std::nullopt;
  }
  return x;
}

}  // namespace

std::vector<VekCornerCircle> VekSolveCornerCircles(std::span<const VekCircleRelation> relations,
                                                   std::optional<double> radius, double resolution,
                                                   std::optional<std::size_t> limit) {
  if (radius && !(*radius > 0))
    VekThrow<VekGeoOpInError>("GeoOpInCircleRelations", VekText("the radius ", *radius, " is not positive"));
  const CircleSystem system(relations, radius);
  const bool tangencies_only = std::none_of(relations.begin(), relations.end(), [](const Relation& relation) {
    return relation.kind == Kind::kCenterOn || relation.kind == Kind::kCenteredAt;
  });
  if (!radius && tangencies_only) return PieceSearch(system, resolution, limit).Run();
  const std::size_t tangents = system.Tangents();
  const int spread = tangents <= 1 ? 24 : tangents == 2 ? 10 : 6;
  std::vector<VekCornerCircle> circles;
  // A fixed radius, or a centre on a track or at a point. The seeds of each track: a few on each of its arcs, as a
  // curve of many arcs can touch a circle on every one. Each seed keeps the rough place of its arc, so that, for a
  // fixed radius, seeds on arcs too far apart for one circle to touch both are not tried.
  struct Seed {
    double param;
    std::size_t arc;
  };
  struct Reach {
    VekMathPoint2D low, high;
    bool known = false;  ///< A track of one arc is not cut: its piece was already chosen by its box.
  };
  std::vector<std::vector<Seed>> seeds;
  std::vector<std::vector<Reach>> reaches;
  for (const Relation& relation : relations) {
    if (!relation.HasTrack()) continue;
    const VekCornerTrack& track = *relation.track;
    // On a line the contact moves linearly with the centre: a few seeds find every root.
    const bool line = track.GetCurve().AsLine().has_value();
    const std::vector<double> knots = line ? std::vector<double>{track.GetLimits().low, track.GetLimits().high}
                                           : track.GetCurve().GetKnots(track.GetLimits());
    const int per_arc = line ? 3 : spread;
    std::vector<Seed>& own = seeds.emplace_back();
    std::vector<Reach>& boxes = reaches.emplace_back();
    for (std::size_t arc = 0; arc + 1 < knots.size(); ++arc) {
      const double low = knots[arc], high = knots[arc + 1];
      for (int j = 0; j < per_arc; ++j) own.push_back({low + (high - low) * (j + 0.5) / per_arc, arc});
      if (!radius || knots.size() <= 2) {
        boxes.emplace_back();
        continue;
      }
      // The arc's samples, widened by the longest step between them: its box, within that step.
      Reach box{track.Eval(low).point, track.Eval(low).point, true};
      VekMathPoint2D previous = box.low;
      double step = 0;
      for (int j = 1; j <= 8; ++j) {
        const VekMathPoint2D at = track.Eval(low + (high - low) * j / 8).point;
        step = std::max(step, (at - previous).Norm());
        previous = at;
        box.low = {std::min(box.low.x, at.x), std::min(box.low.y, at.y)};
        box.high = {std::max(box.high.x, at.x), std::max(box.high.y, at.y)};
      }
      box.low = {box.low.x - step, box.low.y - step};
      box.high = {box.high.x + step, box.high.y + step};
      boxes.push_back(box);
    }
  }
  // Two contacts of one circle lie within its diameter of each other.
  const auto apart = [&](const Reach& a, const Reach& b) {
    if (!a.known || !b.known) return false;
    const double reach = 2.2 * *radius;
    return a.low.x - b.high.x > reach || b.low.x - a.high.x > reach || a.low.y - b.high.y > reach ||
           b.low.y - a.high.y > reach;
  };
  std::vector<std::size_t> counter(tangents, 0);
  std::vector<double> params(tangents);
  for (;;) {
    bool near = true;
    for (std::size_t i = 0; i < tangents && near; ++i) {
      params[i] = seeds[i][counter[i]].param;
      for (std::size_t k = 0; radius && k < i && near; ++k)
        near = !apart(reaches[i][seeds[i][counter[i]].arc], reaches[k][seeds[k][counter[k]].arc]);
    }
    if (near) {
      for (const auto& [center, guess_radius] : Guesses(system, params, radius)) {
        Vector x(system.Unknowns());
        x[0] = center.x;
        x[1] = center.y;
        if (!radius) x[2] = guess_radius;
        for (std::size_t i = 0; i < tangents; ++i) x[system.FirstParam() + static_cast<int>(i)] = params[i];
        if (const auto root = system.Solve(x, resolution)) {
          VekCornerCircle circle = system.ToCircle(*root);
          const bool known = std::any_of(circles.begin(), circles.end(), [&](const VekCornerCircle& other) {
            return SameCircle(other, circle, resolution);
          });
          if (!known) circles.push_back(std::move(circle));
          if (limit && circles.size() > *limit) return circles;
        }
      }
    }
    std::size_t digit = 0;
    while (digit < tangents && ++counter[digit] == seeds[digit].size()) counter[digit++] = 0;
    if (digit == tangents) break;
  }
  return circles;
}
