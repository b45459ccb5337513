/*
 * Evaluates the motion of a rigid body that is put together from pieces in time, such as shifts,
 * turns, screws and moves along a curve. The methods that append a kind of motion fill a Piece and
 * pass it to Add, which stores it with its start time and the body's placement at that moment. A
 * query finds its piece with Locate, gets a map from MapOf in the piece's own time, and applies it
 * to the stored placement. The vectors pieces_, starts_ and at_start_ share one index, so they
 * must grow together.
 */
#include <vek/base/error.h>
#include <vek/base/stream.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/curves/curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law.h>
#include <vek/geometry/object_stream.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

/// A map of the body as it was at the start of a piece and its derivatives in the piece's own time tau in [0, 1].
struct PieceMap {
  std::array<VekMath3x3Matrix, 4> matrix;  // order 0 to 3
  std::array<VekMathVector, 4> vector;
  VekMathVector angular;  // d/dtau of the angle times the axis
};

void Require(bool holds, const std::string& what) {
  if (!holds) VekThrow<VekInputError>("MathInBadMotion", "A body motion " + what);
}

// The matrix K with K x = u cross x, so that K R is the rate of a turn about u.
VekMath3x3Matrix Skew(const VekMathVector& u) { return {0, -u.z, u.y, u.z, 0, -u.x, -u.y, u.x, 0}; }

VekMath3x3Matrix Zero() { return VekMath3x3Matrix::Diagonal(0, 0, 0); }

/// Rot(u, phi(tau)) and its derivatives from those of phi, by the chain rule: R' = phi' K R, R'' = (phi'' K + phi'^2
/// K^2) R, R''' = (phi''' K + 3 phi' phi'' K^2 + phi'^3 K^3) R.
std::array<VekMath3x3Matrix, 4> TurnJet(const VekMathDirection& u, const std::array<double, 4>& phi, int order) {
  const VekMath3x3Matrix k = Skew(u);
  const VekMath3x3Matrix k2 = k * k;
  const VekMath3x3Matrix r = VekMath3x3Matrix::Rotation(u, phi[0]);
  std::array<VekMath3x3Matrix, 4> jet = {r, Zero(), Zero(), Zero()};
  if (order >= 1) jet[1] = k * r * phi[1];
  if (order >= 2) jet[2] = (k * phi[2] + k2 * (phi[1] * phi[1])) * r;
  if (order >= 3) jet[3] = (k * phi[3] + k2 * (3 * phi[1] * phi[2]) + k2 * k * (phi[1] * phi[1] * phi[1])) * r;
  return jet;
}

/// The point of a curve and its derivatives in tau, the curve's parameter running linearly over `range`.
std::array<VekMathVector, 4> CurveJet(const VekCurve& curve, const VekCrvLimits& range, double tau, int order,
                                      VekMotionSide side) {
  const double s = range.At(tau);
  const VekKnotSide knot = side == VekMotionSide::kLeft ? VekKnotSide::kBefore : VekKnotSide::kAfter;
  const VekCrvEvalResult at = curve.Eval(s, std::max(order, 1), knot);
  const double span = range.Span();
  // The offset is measured from the start of the range, so the map is the identity at tau = 0 and
  // the pieces join without a jump. Each derivative takes one more factor of the span by the chain
  // rule: a range from 5 to 3 has span -2 and gives the factors -2, 4 and -8.
  return {at.point - curve.EvalPoint(range.low), span * at.d1, span * span * at.d2, span * span * span * at.d3};
}

// Each kind gives the identity at tau = 0, which Add relies on when it takes the end of one piece
// as the start of the next. Entries above `order` may be incomplete, so a caller should read no
// further than it asked.
PieceMap MapOf(const VekBodyMotionImpl::Piece& piece, double tau, int order, VekMotionSide side) {
  using Kind = VekBodyMotionImpl::PieceKind;
  PieceMap map;
  map.matrix = {VekMath3x3Matrix(), Zero(), Zero(), Zero()};
  switch (piece.kind) {
    case Kind::kTranslation:
      map.vector[0] = tau * piece.displacement;
      map.vector[1] = piece.displacement;
      break;
    case Kind::kCurveTranslation:
      map.vector = CurveJet(*piece.curve, piece.range, tau, order, side);
      break;
    case Kind::kRotation:
    case Kind::kScrew: {
      const VekMathDirection& u = piece.axis.GetDirection();
      map.matrix = TurnJet(u, {piece.angle * tau, piece.angle, 0, 0}, order);
      // x -> R (x - P) + P + tau h u
      const VekMathVector p = piece.axis.GetOrigin().AsVector();
      // The constant P falls away in the derivatives, which leaves -R^(k) P. A quarter turn about
      // z through P = (1, 0, 0) has R P = (0, 1, 0) and the vector (1, -1, 0), which sends P back
      // to itself.
      for (int k = 0; k <= 3; ++k) map.vector[k] = (k == 0 ? p : VekMathVector()) - map.matrix[k] * p;
      if (piece.kind == Kind::kScrew) {
        map.vector[0] += (tau * piece.advance) * u;
        map.vector[1] += piece.advance * u;
      }
      map.angular = piece.angle * u;
      break;
    }
    case Kind::kGeneral: {
      // x -> R (x - C(low)) + C(s): the body turns about the curve's point as it follows the curve.
      const VekLaw& law = *piece.angle_law;
      const VekCrvLimits limits = law.GetLimits();
      const double w = limits.low + tau * limits.Span();
      const VekKnotSide knot = side == VekMotionSide::kLeft ? VekKnotSide::kBefore : VekKnotSide::kAfter;
      // The angle counts from the law's value at its lower limit, so a law that starts at 0.5
      // still begins this piece without a turn.
      std::array<double, 4> phi = {law.Eval(w, knot) - law.Eval(limits.low), 0, 0, 0};
      double scale = 1;
      // The scale picks up one factor of the span per order: a span of 2 gives 2, 4 and 8.
      for (int k = 1; k <= order; ++k) phi[k] = (scale *= limits.Span()) * law.EvalDerivative(w, k, knot);
      // At order 0 the loop sets nothing, yet the angular velocity below needs phi[1].
      if (order < 1) phi[1] = limits.Span() * law.EvalDerivative(w, 1, knot);
      map.matrix = TurnJet(piece.about, phi, order);
      const std::array<VekMathVector, 4> c = CurveJet(*piece.curve, piece.range, tau, order, side);
      const VekMathVector c0 = piece.curve->EvalPoint(piece.range.low).AsVector();
      // CurveJet gives offsets from c0, so c0 is put back once at order 0 and the sum is C(s) - R
      // c0.
      for (int k = 0; k <= 3; ++k) map.vector[k] = c[k] + (k == 0 ? c0 : VekMathVector()) - map.matrix[k] * c0;
      map.angular = phi[1] * piece.about;
      break;
    }
  }
  return map;
}

/// The body's placement once the piece is over, from where it was at its start.
VekMathTransformation EndOf(const VekBodyMotionImpl::Piece& piece, const VekMathTransformation& start) {
  // The end is taken from the left, as the limit inside this piece. Order 0 is enough, since only
  // the placement is used.
  const PieceMap map = MapOf(piece, 1, 0, VekMotionSide::kLeft);
  return VekMathTransformation(map.matrix[0], map.vector[0]) * start;
}

bool IsFinite(const VekMathLine& line) { return line.GetOrigin().IsFinite() && line.GetDirection().IsFinite(); }

// Adds both limits to the times, sorts them and drops those outside the limits or within `gap` of
// the one kept before. For limits of no length, as with no pieces, a single value is left.
std::vector<double> Increasing(std::vector<double> times, const VekCrvLimits& limits) {
  times.push_back(limits.low);
  times.push_back(limits.high);
  std::ranges::sort(times);
  const double gap = 1e-12 * std::max(1.0, limits.Span());
  std::vector<double> kept;
  for (double t : times) {
    if (t < limits.low || t > limits.high) continue;
    if (!kept.empty() && t - kept.back() <= gap) continue;
    kept.push_back(t);
  }
  if (kept.size() > 1 && limits.high - kept[kept.size() - 2] <= gap) kept.erase(kept.end() - 2);
  // A time just below the upper limit may have been kept and the limit itself dropped as its
  // duplicate: over [0, 10] the gap is 1e-11, so 10 - 5e-12 stays and is set to 10 here.
  kept.back() = limits.high;
  return kept;
}

bool Differ(const VekMathTransformation& a, const VekMathTransformation& b, double tolerance) {
  const std::array<double, 12> x = a.GetCoefficients();
  const std::array<double, 12> y = b.GetCoefficients();
  for (int i = 0; i < 12; ++i) {
    if (std::abs(x[i] - y[i]) > tolerance * std::max({1.0, std::abs(x[i]), std::abs(y[i])})) return true;
  }
  return false;
}

std::vector<double> ReadFiniteDoubles(VekNoxStream& stream, int count, const char* label) {
  std::vector<double> values = stream.ReadDoubles(count, label);
  for (double value : values) {
    // A NaN would pass tests such as Span() == 0 in Read, so it must be stopped here.
    if (!std::isfinite(value)) stream.Reject(std::string("a body motion whose ") + label + " is not finite");
  }
  return values;
}

}  // namespace

// The start must be rigid because later placements are products of piece maps with it. The maps
// are a turn and a shift, so they keep lengths and handedness.
VekBodyMotionImpl::VekBodyMotionImpl(const VekMathTransformation& start) : start_(start) {
  for (double value : start.GetCoefficients())
    Require(std::isfinite(value), "starts at a placement that is not finite.");
  Require(start.IsIsometry(1e-6) && !start.IsMirroring(), "starts at a placement that is not rigid.");
}

// The start of the new piece follows from the last one, so pieces must come in order of time and
// be complete when passed. Durations 2 and 3 give the starts 0 and 2 and the end 5. The duration
// is checked first, so a refused piece leaves the three vectors as they were.
void VekBodyMotionImpl::Add(Piece piece) {
  Require(std::isfinite(piece.duration) && piece.duration > 0, "piece lasts for a time that is not positive.");
  const double begin = pieces_.empty() ? 0 : starts_.back() + pieces_.back().duration;
  const VekMathTransformation from = pieces_.empty() ? start_ : EndOf(pieces_.back(), at_start_.back());
  starts_.push_back(begin);
  at_start_.push_back(from);
  pieces_.push_back(std::move(piece));
}

void VekBodyMotionImpl::AddTranslation(const VekMathVector& displacement, double duration) {
  Require(displacement.IsFinite(), "translation is not finite.");
  Piece piece;
  piece.kind = PieceKind::kTranslation;
  piece.duration = duration;
  piece.displacement = displacement;
  Add(std::move(piece));
}

void VekBodyMotionImpl::AddCurveTranslation(VekCurve& curve, const VekCrvLimits& range, double duration) {
  // The span may be negative, in which case the curve is followed backwards; only an empty one is
  // refused.
  Require(std::isfinite(range.low) && std::isfinite(range.high) && range.Span() != 0,
          "curve is followed over an empty range.");
  Piece piece;
  piece.kind = PieceKind::kCurveTranslation;
  piece.duration = duration;
  // The curve is evaluated again on each query, while at_start_ of the next piece is computed
  // once, so the curve should not change after this.
  piece.curve = &curve;
  piece.range = range;
  Add(std::move(piece));
}

void VekBodyMotionImpl::AddRotation(const VekMathLine& axis, double angle, double duration) {
  Require(IsFinite(axis) && std::isfinite(angle), "rotation is not finite.");
  Piece piece;
  piece.kind = PieceKind::kRotation;
  piece.duration = duration;
  piece.axis = axis;
  piece.angle = angle;
  Add(std::move(piece));
}

void VekBodyMotionImpl::AddScrew(const VekMathLine& axis, double angle, double advance, double duration) {
  Require(IsFinite(axis) && std::isfinite(angle) && std::isfinite(advance), "screw is not finite.");
  Piece piece;
  piece.kind = PieceKind::kScrew;
  piece.duration = duration;
  piece.axis = axis;
  piece.angle = angle;
  piece.advance = advance;
  Add(std::move(piece));
}

void VekBodyMotionImpl::AddGeneral(VekCurve& position, const VekCrvLimits& range, VekLaw& angle,
                                   const VekMathDirection& about, double duration) {
  Require(std::isfinite(range.low) && std::isfinite(range.high) && range.Span() != 0,
          "curve is followed over an empty range.");
  Require(!about.IsFromNullVector() && about.IsFinite(), "turns about a direction that is a null vector.");
  // The law runs once over its own limits during the piece, so they must have a length to scale
  // by.
  Require(angle.GetLimits().Span() > 0, "angle law has empty limits.");
  Piece piece;
  piece.kind = PieceKind::kGeneral;
  piece.duration = duration;
  piece.curve = &position;
  piece.range = range;
  piece.angle_law = &angle;
  piece.about = about;
  Add(std::move(piece));
}

// Replays the same pieces from a new start. `placement` replaces start_ and is not combined with
// it; axes, curves and displacements stay where they are in space, and Add works out the later
// placements again.
VekRef<VekBodyMotionImpl> VekBodyMotionImpl::Transformed(const VekMathTransformation& placement) const {
  VekRef<VekBodyMotionImpl> moved = new VekBodyMotionImpl(placement);
  for (const Piece& piece : pieces_) moved->Add(piece);
  return moved;
}

VekCrvLimits VekBodyMotionImpl::GetParameterLimits() const {
  if (pieces_.empty()) return {0, 0};
  return {0, starts_.back() + pieces_.back().duration};
}

VekBodyMotionImpl::Located VekBodyMotionImpl::Locate(double t, VekMotionSide side) const {
  const VekCrvLimits limits = GetParameterLimits();
  Require(!pieces_.empty(), "has no pieces.");
  // Rounding in a caller's time is forgiven up to this slack and then clamped away; anything
  // further out throws.
  Require(std::isfinite(t) && limits.Contains(t, 1e-12 * std::max(1.0, limits.Span())),
          "is evaluated at a time outside its range.");
  t = limits.Clamp(t);
  // The last piece that starts before t, or at t on the right side.
  int piece = 0;
  // With starts 0 and 2, time 2 gives piece 0 at tau 1 on the left side and piece 1 at tau 0 on
  // the right. Time 0 belongs to piece 0 on both sides. The comparison is exact, so only the
  // stored start time itself counts as a joint.
  for (int i = 1; i < std::ssize(pieces_); ++i) {
    if (starts_[i] < t || (starts_[i] == t && side == VekMotionSide::kRight)) piece = i;
  }
  return {piece, std::clamp((t - starts_[piece]) / pieces_[piece].duration, 0.0, 1.0)};
}

// Moves the stored start placement through the map of its piece. The derivatives are by time, not
// tau, and those above `order` come back with zero matrices. Velocities are filled at order 0 too.
VekBodyMotionState VekBodyMotionImpl::Evaluate(double t, int order, VekMotionSide side) const {
  Require(order >= 0 && order <= 3, "is evaluated to an order beyond 3.");
  const Located at = Locate(t, side);
  const Piece& piece = pieces_[at.piece];
  const VekMathTransformation& from = at_start_[at.piece];
  // Order 1 is the least that fills matrix[1], which the linear velocity reads below.
  const PieceMap map = MapOf(piece, at.tau, std::max(order, 1), side);
  VekBodyMotionState state;
  state.placement = VekMathTransformation(map.matrix[0], map.vector[0]) * from;
  double rate = 1;
  for (int k = 1; k <= 3; ++k) {
    // As tau = (t - start) / duration, each order divides once more: a duration of 2 gives 1/2,
    // 1/4 and 1/8.
    rate /= piece.duration;
    if (k > order) {
      state.derivatives[k - 1] = VekMathTransformation(Zero(), {});
      continue;
    }
    // x = M(tau) (A q + b) gives x^(k) = M^(k) A q + (M^(k) b + v^(k)), M^(k) and v^(k) the parts of the k-th
    // derivative.
    const VekMath3x3Matrix m = map.matrix[k] * rate;
    // The transformation is just a holder for a matrix and a vector here; the derivative of a
    // placement is not itself rigid.
    state.derivatives[k - 1] = VekMathTransformation(m * from.GetMatrix(), m * from.GetVector() + map.vector[k] * rate);
  }
  state.angular_velocity = map.angular / piece.duration;
  // This is the velocity of the body's own origin, which the start placement puts at
  // from.GetVector().
  state.linear_velocity = (map.matrix[1] * from.GetVector() + map.vector[1]) / piece.duration;
  return state;
}

VekMathTransformation VekBodyMotionImpl::EvaluateTransformationFromOIJK(double t, VekMotionSide side) const {
  return Evaluate(t, 0, side).placement;
}

VekMathAxis VekBodyMotionImpl::EvaluateAxis(double t, VekMotionSide side) const {
  return VekMathTransformation(EvaluateTransformationFromOIJK(t, side)).ApplyToAxis(VekMathAxis());
}

VekMathPoint VekBodyMotionImpl::EvaluatePosition(double t, VekMotionSide side) const {
  return VekMathPoint(EvaluateTransformationFromOIJK(t, side).GetVector());
}

VekMathVector VekBodyMotionImpl::EvaluateLinearVelocity(double t, VekMotionSide side) const {
  return Evaluate(t, 1, side).linear_velocity;
}

VekMathVector VekBodyMotionImpl::EvaluateAngularVelocity(double t, VekMotionSide side) const {
  return Evaluate(t, 1, side).angular_velocity;
}

// Compares the velocity of each piece with the one before and gives up at the first piece of
// another kind or velocity. A displacement of 6 in time 3 and a line of unit velocity followed
// over a range of 4 in time 2 both have speed 2, so they agree if their directions do.
std::optional<VekMathVector> VekBodyMotionImpl::IsUniformTranslation() const {
  if (pieces_.empty()) return std::nullopt;
  std::optional<VekMathVector> velocity;
  for (const Piece& piece : pieces_) {
    VekMathVector v;
    if (piece.kind == PieceKind::kTranslation) {
      v = piece.displacement / piece.duration;
    } else if (piece.kind == PieceKind::kCurveTranslation && piece.curve->AsLine()) {
      v = piece.curve->AsLine()->velocity * (piece.range.Span() / piece.duration);
    } else {
      return std::nullopt;
    }
    if (velocity && (v - *velocity).Norm() > 1e-12 * std::max(1.0, velocity->Norm())) return std::nullopt;
    velocity = v;
  }
  return velocity;
}

// Holds each piece against the first one. Velocities are compared as vectors, so a turn by -90
// degrees about -z agrees with one by 90 about z in the same time. A screw is refused even if it
// has no advance.
std::optional<VekBodyMotionImpl::UniformRotation> VekBodyMotionImpl::IsUniformRotation() const {
  if (pieces_.empty()) return std::nullopt;
  std::optional<UniformRotation> found;
  for (const Piece& piece : pieces_) {
    if (piece.kind != PieceKind::kRotation) return std::nullopt;
    const UniformRotation here{piece.axis.GetOrigin(), (piece.angle / piece.duration) * piece.axis.GetDirection()};
    if (found) {
      const double w = std::max(1e-300, found->angular_velocity.Norm());
      if ((here.angular_velocity - found->angular_velocity).Norm() > 1e-12 * w) return std::nullopt;
      const VekMathLine axis(found->point, found->angular_velocity);
      // Two pieces may name different points of the same axis, so the distance to the axis decides
      // and not the distance between the points.
      if (axis.DistanceTo(here.point) > 1e-9 * std::max(1.0, (here.point - found->point).Norm())) return std::nullopt;
    }
    if (!found) found = here;
  }
  return found;
}

// Collects the joints at which a derivative up to `order` jumps and the knots at which one may
// jump. The ends of the motion are part of the result, and a motion without pieces gives just 0.
std::vector<double> VekBodyMotionImpl::GetBreakParameters(int order) const {
  Require(order == 1 || order == 2, "has breaks of order 1 and 2 only.");
  std::vector<double> times;
  for (int i = 0; i < std::ssize(pieces_); ++i) {
    const Piece& piece = pieces_[i];
    const double start = starts_[i];
    if (i > 0) {
      const VekBodyMotionState left = Evaluate(start, order, VekMotionSide::kLeft);
      const VekBodyMotionState right = Evaluate(start, order, VekMotionSide::kRight);
      // Placements are not compared, since Add makes them continuous; one derivative that differs
      // is enough to list the joint.
      for (int k = 0; k < order; ++k) {
        if (Differ(left.derivatives[k], right.derivatives[k], 1e-9)) {
          times.push_back(start);
          break;
        }
      }
    }
    // The inner knots of the curve and of the law, where their derivative of that order may jump.
    if (piece.curve) {
      // Between puts the bounds in order for a range that runs backwards. The fraction is then
      // taken in the original range, so from 10 to 4 the knot 7 falls at half the duration. Such
      // knots give falling times, which Increasing sorts.
      const std::vector<double> knots =
          piece.curve->GetKnots(VekCrvLimits::Between(piece.range.low, piece.range.high), order);
      // The first and last knot are the ends of the piece, which the joint test or the limits
      // already cover.
      for (std::size_t k = 1; k + 1 < knots.size(); ++k) {
        times.push_back(start + piece.duration * piece.range.FractionOf(knots[k]));
      }
    }
    if (piece.angle_law) {
      const VekCrvLimits limits = piece.angle_law->GetLimits();
      for (const VekKnot& knot : piece.angle_law->GetBreaks(order - 1)) {
        times.push_back(start + piece.duration * limits.FractionOf(knot.param));
      }
    }
  }
  return Increasing(std::move(times), GetParameterLimits());
}

// Lists each joint, smooth or not, along with the knots of curves and laws. Neighbouring pieces
// can give the same time twice, and Increasing keeps one of them.
std::vector<double> VekBodyMotionImpl::CreateKnotVector() const {
  std::vector<double> times;
  for (int i = 0; i < std::ssize(pieces_); ++i) {
    const Piece& piece = pieces_[i];
    times.push_back(starts_[i]);
    if (piece.curve) {
      for (double s : piece.curve->GetKnots(VekCrvLimits::Between(piece.range.low, piece.range.high))) {
        times.push_back(starts_[i] + piece.duration * piece.range.FractionOf(s));
      }
    }
    if (piece.angle_law) {
      const VekCrvLimits limits = piece.angle_law->GetLimits();
      for (const VekKnot& knot : piece.angle_law->GetBreaks(2)) {
        times.push_back(starts_[i] + piece.duration * limits.FractionOf(knot.param));
      }
    }
  }
  return Increasing(std::move(times), GetParameterLimits());
}

// Evaluates the motion at the stages of a time span, given as fractions of it. The times are
// filled in any case, but `valid` is set only at the very end, so a span outside the motion
// returns before that, and the accessors below check it.
VswpQuadraturePoints VekBodyMotionImpl::SetTimeSpan(const VekMathInterval& span, bool forward,
                                                    std::span<const double> stages, int derivative_count) const {
  VswpQuadraturePoints points;
  points.span = span;
  points.forward = forward;
  points.derivative_count = std::clamp(derivative_count, 0, 3);
  points.times.reserve(stages.size());
  // A backward run mirrors the stages: on the span [2, 4] the stage 0.25 lies at 2.5 forward and
  // at 3.5 backward.
  for (double c : stages) points.times.push_back(span.At(forward ? c : 1 - c));
  const VekCrvLimits limits = GetParameterLimits();
  const double slack = VekMathEpsilon * std::max(1.0, std::abs(limits.high));
  if (pieces_.empty() || span.low < limits.low - slack || span.high > limits.high + slack) return points;
  const std::size_t count = points.times.size();
  points.origins.reserve(count);
  points.origin_derivatives.reserve(count);
  points.orientations.reserve(count);
  points.angular_velocities.reserve(count);
  for (double t : points.times) {
    // A stage at the upper end belongs to the piece the span lies in, the one that ends there.
    const VekMotionSide side = t >= span.high && span.high > span.low ? VekMotionSide::kLeft : VekMotionSide::kRight;
    const VekBodyMotionState state = Evaluate(std::clamp(t, limits.low, limits.high), points.derivative_count, side);
    points.origins.emplace_back(state.placement.GetVector());
    VswpRotationXform rotation;
    // The matrix itself takes slot 0, so two derivatives make three matrices.
    rotation.count = points.derivative_count + 1;
    rotation.matrices[0] = state.placement.GetMatrix();
    std::array<VekMathVector, 3> origin_derivatives{};
    for (int k = 0; k < points.derivative_count; ++k) {
      origin_derivatives[k] = state.derivatives[k].GetVector();
      rotation.matrices[k + 1] = state.derivatives[k].GetMatrix();
    }
    points.origin_derivatives.push_back(origin_derivatives);
    points.orientations.push_back(rotation);
    points.angular_velocities.push_back(state.angular_velocity);
  }
  points.valid = true;
  return points;
}

const VekMathPoint* VswpQuadraturePoints::Origin(int stage) const {
  return valid && stage >= 0 && stage < static_cast<int>(origins.size()) ? &origins[stage] : nullptr;
}

// `k` counts from 0, so 0 asks for the first derivative. The pointer leads into this object's own
// vector and is good only as long as that is unchanged.
const VekMathVector* VswpQuadraturePoints::DOrigin(int stage, int k) const {
  if (!valid || k < 0 || k >= derivative_count || stage < 0 || stage >= static_cast<int>(origin_derivatives.size())) {
    return nullptr;
  }
  return &origin_derivatives[stage][k];
}

const VswpRotationXform* VswpQuadraturePoints::Orientation(int stage) const {
  return valid && stage >= 0 && stage < static_cast<int>(orientations.size()) ? &orientations[stage] : nullptr;
}

const VekMathVector* VswpQuadraturePoints::AngularVelocity(int stage) const {
  return valid && stage >= 0 && stage < static_cast<int>(angular_velocities.size()) ? &angular_velocities[stage]
                                                                                    : nullptr;
}

// Stores the start and the pieces, then the curves and laws together in one block. The order of
// `objects` is part of the format: a general piece puts its curve before its law, and Read hands
// them out the same way. Start times and later placements are left out, because Add derives them.
void VekBodyMotionImpl::Write(VekNoxStream& stream) const {
  stream.OpenWriteStreamHeader(kStreamVersion);
  const std::array<double, 12> start = start_.GetCoefficients();
  stream.WriteDoubles(start, "StartPlacement");
  stream.WriteCount(pieces_.size(), "PieceCount");
  std::vector<const VekGeometry*> objects;
  for (const Piece& piece : pieces_) {
    // The enumerators' numbers go into the stream, so they must keep their values; Read accepts 1
    // to 5.
    stream.WriteShort(static_cast<short>(piece.kind), "Kind");
    stream.WriteDouble(piece.duration, "Duration");
    switch (piece.kind) {
      case PieceKind::kTranslation:
        stream.WriteDoubles(std::array{piece.displacement.x, piece.displacement.y, piece.displacement.z}, "Vector");
        break;
      case PieceKind::kRotation:
      case PieceKind::kScrew: {
        const VekMathPoint& o = piece.axis.GetOrigin();
        const VekMathDirection& d = piece.axis.GetDirection();
        stream.WriteDoubles(std::array{o.x, o.y, o.z, d.x, d.y, d.z, piece.angle, piece.advance}, "Axis");
        break;
      }
      case PieceKind::kCurveTranslation:
      case PieceKind::kGeneral:
        stream.WriteDoubles(std::array{piece.range.low, piece.range.high}, "Range");
        objects.push_back(piece.curve.Get());
        if (piece.kind == PieceKind::kGeneral) {
          stream.WriteDoubles(std::array{piece.about.x, piece.about.y, piece.about.z}, "About");
          objects.push_back(piece.angle_law.Get());
        }
        break;
    }
  }
  WriteGeometryKa(stream, objects, "MotionGeometry");
  stream.CloseWriteStreamHeader();
}

// Reads in two passes, because the geometry follows the pieces in the stream and Add must not run
// before a piece has its curve and law. Bad data is refused through the stream, ahead of the
// checks in the constructor and in Add.
VekRef<VekBodyMotionImpl> VekBodyMotionImpl::Read(VekNoxStream& stream, VekGeoFactory& factory) {
  const short version = stream.OpenReadStreamHeader();
  if (version < 1 || version > kStreamVersion) stream.Reject("a body motion of an unknown version");
  std::array<double, 12> start;
  std::ranges::copy(ReadFiniteDoubles(stream, 12, "StartPlacement"), start.begin());
  const VekMathTransformation placement = VekMathTransformation::FromCoefficients(start);
  if (!placement.IsIsometry(1e-6) || placement.IsMirroring()) stream.Reject("a body motion that starts off rigid");
  VekRef<VekBodyMotionImpl> motion = new VekBodyMotionImpl(placement);
  struct Pending {
    Piece piece;
    bool general = false;
  };
  std::vector<Pending> pending;
  const int count = stream.ReadCount("PieceCount", 10);
  // Counts one object for each curve and one more for each law: a general piece and then a curve
  // translation make 3, read as curve, law, curve.
  int objects = 0;
  for (int i = 0; i < count; ++i) {
    Pending next;
    Piece& piece = next.piece;
    const short kind = stream.ReadShort("Kind");
    if (kind < 1 || kind > 5) stream.Reject("a body motion piece of an unknown kind");
    piece.kind = static_cast<PieceKind>(kind);
    piece.duration = stream.ReadFinite("Duration");
    if (!(piece.duration > 0)) stream.Reject("a body motion piece that lasts no time");
    switch (piece.kind) {
      case PieceKind::kTranslation: {
        const std::vector<double> v = ReadFiniteDoubles(stream, 3, "Vector");
        piece.displacement = {v[0], v[1], v[2]};
        break;
      }
      case PieceKind::kRotation:
      case PieceKind::kScrew: {
        const std::vector<double> v = ReadFiniteDoubles(stream, 8, "Axis");
        if (VekMathVector(v[3], v[4], v[5]).SquareNorm() == 0) stream.Reject("a body motion axis without a direction");
        piece.axis = VekMathLine(VekMathPoint(v[0], v[1], v[2]), VekMathDirection(v[3], v[4], v[5]), 1.0);
        piece.angle = v[6];
        piece.advance = v[7];
        break;
      }
      case PieceKind::kCurveTranslation:
      case PieceKind::kGeneral: {
        const std::vector<double> range = ReadFiniteDoubles(stream, 2, "Range");
        piece.range = {range[0], range[1]};
        if (piece.range.Span() == 0) stream.Reject("a body motion piece over an empty range");
        ++objects;
        if (piece.kind == PieceKind::kGeneral) {
          const std::vector<double> v = ReadFiniteDoubles(stream, 3, "About");
          const VekMathVector about(v[0], v[1], v[2]);
          if (about.SquareNorm() == 0) stream.Reject("a body motion piece that turns about a null vector");
          piece.about = about;
          next.general = true;
          ++objects;
        }
        break;
      }
    }
    pending.push_back(std::move(next));
  }
  const std::vector<VekGeometry*> read = ReadGeometryKa(stream, factory, "MotionGeometry");
  if (std::ssize(read) != objects) stream.Reject("a body motion whose curves and laws do not match its pieces");
  int next_object = 0;
  for (Pending& item : pending) {
    Piece& piece = item.piece;
    if (piece.kind == PieceKind::kCurveTranslation || piece.kind == PieceKind::kGeneral) {
      // An entry that is null or gives no curve ends as a null pointer and is refused, as is a law
      // below.
      VekCurve* curve = read[next_object] ? read[next_object]->As<VekCurve>() : nullptr;
      ++next_object;
      if (!curve) stream.Reject("a body motion piece without its curve");
      piece.curve = curve;
      if (item.general) {
        VekLaw* law = read[next_object] ? read[next_object]->As<VekLaw>() : nullptr;
        ++next_object;
        if (!law || !(law->GetLimits().Span() > 0)) stream.Reject("a body motion piece without its angle law");
        piece.angle_law = law;
      }
    }
    motion->Add(std::move(piece));
  }
  stream.CloseReadStreamHeader();
  return motion;
}

const VekBodyMotionImpl& VekBodyMotion::Get() const {
  if (!impl_) VekThrowInput(VekKorvexInputError::kNullInput, {"VekBodyMotion", "VekBodyMotionImpl"});
  return *impl_;
}
