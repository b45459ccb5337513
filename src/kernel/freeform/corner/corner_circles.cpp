// Circles under tangency and incidence conditions, by Newton's method on the contact parameters.

#include <vek/base/error.h>
#include <vek/freeform/corner/corner_circles.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

#include "freeform/corner/circle_pieces.h"

VekCornerTrack::Sample VekCornerTrack::Eval(double param) const {
  const VekCrvEvalResult value = curve_->Eval(param, 2);
  const VekMathVector2D d1 = plane_.GetComponents(value.d1);
  const VekMathVector2D d2 = plane_.GetComponents(value.d2);
  return {plane_.GetCoordinates(value.point), sense_ * d1, d2};
}

VekMathVector2D VekCornerTrack::LeftNormal(double param) const {
  const VekMathVector2D d1 = Eval(param).d1;
  const double speed = d1.Norm();
  return speed > 0 ? (d1 / speed).Orthogonal() : VekMathVector2D();
}

double VekCornerTrack::Foot(const VekMathPoint2D& point) const {
  constexpr int kSamples = 32;
  double best = limits_.low;
  double best_distance = std::numeric_limits<double>::infinity();
  for (int i = 0; i <= kSamples; ++i) {
    const double t = limits_.low + (limits_.high - limits_.low) * i / kSamples;
    const double distance = (Eval(t).point - point).SquareNorm();
    if (distance < best_distance) best_distance = distance, best = t;
  }
  double t = best;
  for (int iteration = 0; iteration < 30; ++iteration) {
    const Sample s = Eval(t);
    const VekMathVector2D gap = s.point - point;
    // The derivatives by the curve's parameter: d1 runs along the run, which may go against the parameter.
    const VekMathVector2D d1 = sense_ * s.d1;
    const double f = gap.Dot(d1);
    const double df = d1.SquareNorm() + gap.Dot(s.d2);
    if (df <= 0) break;
    const double next = std::clamp(t - f / df, limits_.low, limits_.high);
    if (std::abs(next - t) < 1e-14 * (1 + std::abs(t))) {
      t = next;
      break;
    }
    t = next;
  }
  return t;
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
///   the samples; the points a circle passes through are tested the same way.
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
  PieceSearch(const CircleSystem& system, double resolution);

  std::vector<VekCornerCircle> Run() {
    RuleOutPairs();
    Visit(0);
    return std::move(circles_);
  }

 private:
  using CirclePiece = vek::freeform::CirclePiece;
  using CircleRow = vek::freeform::CircleRow;

  struct Tangency {
    std::size_t relation = 0;
    int side = 1;
    std::vector<CirclePiece> pieces;
    std::vector<CircleRow> rows;  ///< One per piece, in the scaled frame.
    std::vector<char> usable;     ///< Per piece: not ruled out by the points the circle passes through.
  };
  /// A condition at a point: through it, or tangent there to a direction (a line through the point, and the point).
  struct PointCondition {
    VekMathPoint2D point;
    std::optional<VekMathVector2D> normal;  ///< Of the tangent, on the centre's side.
  };

  VekMathPoint2D Scaled(const VekMathPoint2D& p) const { return VekMathPoint2D() + (p - origin_) / size_; }
  /// Whether a piece can hold a contact of a circle through each point.
  bool ReachesThePoints(const CirclePiece& piece, int side) const;
  /// Which pieces of two curves may hold two contacts of one circle.
  void RuleOutPairs();
  /// Every combination of pieces from the curve at `level` on, with those chosen before it.
  void Visit(std::size_t level);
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
  std::array<CircleRow, 3> rows_{};  ///< The points' rows first, then one per curve.
  std::size_t fixed_ = 0;            ///< The number of the points' rows.
  std::vector<std::vector<std::vector<char>>> pairs_;
  std::array<std::size_t, 3> choice_{};
  std::vector<VekCornerCircle> circles_;
};

PieceSearch::PieceSearch(const CircleSystem& system, double resolution)
    : system_(system), relations_(system.Relations()), resolution_(resolution) {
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

void PieceSearch::RuleOutPairs() {
  const std::size_t count = tangencies_.size();
  pairs_.assign(count, std::vector<std::vector<char>>(count));
  for (std::size_t a = 0; a < count; ++a) {
    for (std::size_t b = a + 1; b < count; ++b) {
      const Tangency& first = tangencies_[a];
      const Tangency& second = tangencies_[b];
      std::vector<char>& pair = pairs_[a][b];
      pair.assign(first.pieces.size() * second.pieces.size(), 0);
      for (std::size_t i = 0; i < first.pieces.size(); ++i) {
        const CirclePiece& p = first.pieces[i];
        for (std::size_t j = 0; j < second.pieces.size(); ++j) {
          const CirclePiece& q = second.pieces[j];
          pair[i * second.pieces.size() + j] = vek::freeform::ReachesCentreSide(p, first.side, q.box_low, q.box_high) &&
                                               vek::freeform::ReachesCentreSide(q, second.side, p.box_low, p.box_high);
        }
      }
    }
  }
}

void PieceSearch::Visit(std::size_t level) {
  if (level == tangencies_.size()) return TryCombination();
  const Tangency& tangency = tangencies_[level];
  for (std::size_t i = 0; i < tangency.pieces.size(); ++i) {
    if (!tangency.usable[i]) continue;
    bool near = true;
    for (std::size_t k = 0; k < level && near; ++k) near = pairs_[k][level][choice_[k] * tangency.pieces.size() + i];
    if (!near) continue;
    choice_[level] = i;
    rows_[fixed_ + level] = tangency.rows[i];
    Visit(level + 1);
  }
}

void PieceSearch::TryCombination() {
  double stray = 0;
  for (std::size_t k = 0; k < tangencies_.size(); ++k) stray += tangencies_[k].pieces[choice_[k]].stray / size_;
  for (const vek::freeform::RowCircle& found : vek::freeform::CirclesOfRows(rows_, 4 * stray)) {
    if (const std::optional<Vector> seed = Seed(found)) {
      if (const auto root = system_.Solve(*seed, resolution_)) KeepNew(circles_, system_.ToCircle(*root), resolution_);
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
                                                   std::optional<double> radius, double resolution) {
  if (radius && !(*radius > 0))
    VekThrow<VekGeoOpInError>("GeoOpInCircleRelations", VekText("the radius ", *radius, " is not positive"));
  const CircleSystem system(relations, radius);
  const bool tangencies_only = std::none_of(relations.begin(), relations.end(), [](const Relation& relation) {
    return relation.kind == Kind::kCenterOn || relation.kind == Kind::kCenteredAt;
  });
  if (!radius && tangencies_only) return PieceSearch(system, resolution).Run();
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
        }
      }
    }
    std::size_t digit = 0;
    while (digit < tangents && ++counter[digit] == seeds[digit].size()) counter[digit++] = 0;
    if (digit == tangents) break;
  }
  return circles;
}
