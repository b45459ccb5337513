/*
 * Offsets a wire stretch by stretch and fills the corners between the results. A stretch becomes a
 * track of points reached from its stations, and `Trace` turns the ranges where the parallel
 * advances into pieces. All stretches are offset before the first corner is looked at, because a
 * corner needs the last piece before it and the first piece after it. An open corner gets an arc
 * or two extensions; elsewhere nothing is added, and overlapping pieces are left for
 * `TrimToChains`.
 */
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/recognition.h>

#include <algorithm>
#include <cmath>

#include "modeling/parallel/pieces.h"

namespace vek::modeling {
namespace {

constexpr double kSampleAngle = 0.1;
/// Beyond this turn a corner is a cusp, whose extensions would meet hundreds of distances away.
constexpr double kCuspTurn = VekDegreesToRadians(179.5);

void Append(Pieces& pieces, const Pieces& more) { pieces.insert(pieces.end(), more.begin(), more.end()); }

/// The way in which the parallel runs at a point that was reached from a station, unless it is twisted.
VekMathVector GetForward(const Station& station, const Stance& reached) {
  // With normal z and heading y the right is x. For a negative distance the heading is -y and its
  // right -x, so the sign turns it back to x.
  return std::copysign(1.0, station.distance) * reached.GetRight();
}

// The track keeps references to `base` and `stretch`, so it must not outlive either.
Track MakeTrack(const BaseWire& base, const Stretch& stretch) {
  std::vector<double> samples = VekSampleCurve(*stretch.edge->GetCurve(), stretch.limits, kSampleAngle);
  // A negative sense reverses the order, {2, 3, 5} becoming {-2, -3, -5}, so the samples are
  // sorted again.
  for (double& param : samples) param *= stretch.sense;
  std::ranges::sort(samples);
  return {.reach = [&](double t) { return base.Reach(base.GetStation(stretch, t)); },

          .samples = std::move(samples),
          .breaks = base.FindBreaks(stretch),
          .source = stretch.edge.cell};
}

/// Whether the parallel advances at a parameter. It goes back where the wire bends tighter than the distance.
bool Advances(const BaseWire& base, const Stretch& stretch, double t) {
  const VekCrvLimits range = stretch.GetRange();
  const double step = 1e-4 * range.Span();
  // Clamping makes the comparison one-sided at the ends: on [0, 10] the step is 0.001, and at 0
  // the points for 0 and 0.001 are compared.
  const Station station = base.GetStation(stretch, range.Clamp(t - step));
  const std::optional<Stance> before = base.Reach(station);
  const std::optional<Stance> after = base.Reach(base.GetStation(stretch, range.Clamp(t + step)));
  // Without two points on one face there is no direction to judge, so the parameter counts as
  // advancing and `Trace` deals with the border or the change of face.
  if (!before || !after || before->place.face != after->place.face) return true;
  return (after->GetPoint() - before->GetPoint()).Dot(GetForward(station, *before)) > 0;
}

Pieces OffsetStretch(const BaseWire& base, const Stretch& stretch, bool allows_twists) {
  const Track whole = MakeTrack(base, stretch);
  const std::vector<VekCrvLimits> ranges =
      FindRanges(Subdivide(whole.samples, 8), [&](double t) { return Advances(base, stretch, t); });
  // Anything but one range over the whole stretch means that some of it does not advance.
  if (!allows_twists && ranges != std::vector{stretch.GetRange()}) {
    const auto error = VekMakeRef<VekTopOpInError>("TopOpInParallelTwist", "the wire bends tighter than the distance");
    error->Locate({VekBody::Create(*stretch.edge.cell)});
    error->Throw();
  }
  Pieces pieces;
  for (const VekCrvLimits& range : ranges) {
    if (!range.IsValid()) continue;
    Track part = whole;
    // The ends of the range go too, as they are put back next: samples {0, 1, 2, 3} on [1, 2.5]
    // become {1, 2, 2.5}.
    std::erase_if(part.samples, [&](double t) { return t <= range.low || t >= range.high; });
    part.samples.insert(part.samples.begin(), range.low);
    part.samples.push_back(range.high);
    Append(pieces, Trace(base, part));
  }
  return pieces;
}

/// Where one stretch ends and the next begins.
class Corner {
 public:
  // `turn_` is set last, since `MeasureTurn` reads both stations. Two stretches of one edge have
  // that edge as their source; a single stretch that closes on itself has the vertex.
  Corner(const BaseWire& base, const Stretch& before, const Stretch& after)
      : base_(base),
        tolerance_(base.GetFactory().GetTolerance()),
        arrival_(base.GetStation(before, before.GetRange().high)),
        departure_(base.GetStation(after, after.GetRange().low)),
        end_(base.Reach(arrival_)),
        start_(base.Reach(departure_)),
        source_(&before != &after && before.edge == after.edge ? static_cast<const VekCell*>(before.edge.cell)
                                                               : before.edge->GetEndVertex(before.edge.orientation)),
        turn_(MeasureTurn()) {}

  /// What joins the two parallels; nothing where they meet or cross. `before` and `after` are their nearest pieces.
  Pieces Join(VekParallelCorner kind, const Piece* before, const Piece* after) const {
    if (!IsOpen()) return {};
    // At the cusp limit the tangent of half the turn is about 229, which `Prolong` doubles. With
    // hardly any turn the extensions would be almost parallel and have no clear crossing.
    const bool is_extended = kind == VekParallelCorner::kExtended && std::abs(turn_) < kCuspTurn &&
                             std::abs(turn_) > tolerance_.AngularResolution();
    return is_extended ? Extend(before, after) : Round();
  }

 private:
  /// To the left, with the two faces unfolded into one plane. A cusp turns away from the parallel.
  double MeasureTurn() const {
    const VekMathVector& normal = arrival_.stance.normal;
    const VekMathVector& other = departure_.stance.normal;
    // The rotation that takes the other normal to this one brings both tangents into one plane.
    const VekMathVector unfolded = departure_.tangent.Rotated(other.Cross(normal), other.GetAngleTo(normal));
    const double turn = std::atan2(arrival_.tangent.Cross(unfolded).Dot(normal), arrival_.tangent.Dot(unfolded));
    // Near a half turn rounding decides the sign of the angle, so the distance sets it: a positive
    // one gives -180 degrees, which `IsOpen` takes for an outside corner.
    return VekPI - std::abs(turn) < tolerance_.SmallAngle() ? std::copysign(VekPI, -arrival_.distance) : turn;
  }

  bool IsOpen() const {
    if (end_ && start_) {
      const VekMathVector gap = start_->GetPoint() - end_->GetPoint();
      if (gap.Norm() <= tolerance_.Resolution()) return false;
      // In a moderate turn the gap decides: the corner is open when the second parallel starts
      // ahead of the end of the first, and not when it starts behind.
      if (std::abs(turn_) < VekPIBY2) return gap.Dot(GetForward(arrival_, *end_) + GetForward(departure_, *start_)) > 0;
    }
    // The product is the signed length of the arc: -90 degrees at a distance of 10 gives -15.7,
    // which is open. A left turn with the parallel on the left gives a positive value.
    return turn_ * arrival_.distance < -tolerance_.Resolution();
  }

  Pieces Round() const {
    const bool is_on_crease = !arrival_.stance.normal.IsParallel(departure_.stance.normal, tolerance_.SmallAngle());
    const VekMathVector gap = departure_.stance.GetPoint() - arrival_.stance.GetPoint();
    const bool has_gap = gap.Norm() > tolerance_.SmallLength();
    const auto reach = [&](double fraction) {
      Station station = arrival_;
      if (has_gap && !is_on_crease) {
        // The two stations may stand a little apart, so the centre of the arc moves across the gap
        // with the fraction.
        station.stance = base_.GetGround().Walk(arrival_.stance, gap, fraction * gap.Norm()).value_or(arrival_.stance);
      }
      station.tangent = arrival_.tangent.Rotated(arrival_.stance.normal, fraction * turn_);
      if (!is_on_crease) return base_.Reach(station);
      // The turn was measured in the plane of the arrival, so on a crease the rotated tangent does
      // not end at the true departure tangent; the blend does.
      return base_.Reach(station, ((1 - fraction) * arrival_.tangent + fraction * departure_.tangent).Normalized());
    };

    return Trace(base_, {reach, {0, 1}, {}, source_});
  }

  /// Straight on from the end of a parallel (+1), or straight up to its start (-1).
  Pieces Prolong(const Station& station, const Stance& from, const Piece* piece, int sense) const {
    VekMathVector forward = GetForward(station, from);
    const VekCrvParam param = !piece ? 0 : sense > 0 ? piece->limits.high : piece->limits.low;
    // The tangent of the piece is used if the piece really ends at this point, so that the
    // extension continues the curve that was made.
    if (piece && piece->curve->EvalPoint(param).DistanceTo(from.GetPoint()) <= tolerance_.Resolution()) {
      forward = piece->curve->EvalTangent(param);
    }
    // On a plane the extensions meet after half this length: for 90 degrees at a distance of 10
    // they meet at 10 and run to 20.
    const double length = 2 * std::abs(station.distance) * std::tan(std::abs(turn_) / 2);

    const auto reach = [&](double t) { return base_.GetGround().Walk(from, sense * forward, std::abs(t)); };
    // An extension up to a start has parameters from -length to 0, so its pieces still run in the
    // direction of the wire.
    const std::vector<double> ends = {std::min(0.0, sense * length), std::max(0.0, sense * length)};
    Pieces pieces = Trace(base_, {reach, ends, {}, source_});
    for (Piece& made : pieces) made.is_extension = true;
    return pieces;
  }

  Pieces Extend(const Piece* before, const Piece* after) const {
    Pieces first = end_ ? Prolong(arrival_, *end_, before, 1) : Pieces();
    const Pieces second = start_ ? Prolong(departure_, *start_, after, -1) : Pieces();
    // The first crossing found ends the search: what lies beyond it on either extension is
    // dropped, and the two cut ends count as sound.
    for (auto a = first.begin(); a != first.end(); ++a) {
      for (auto b = second.begin(); b != second.end(); ++b) {
        const auto crossings = FindCrossings(*a, *b);
        if (crossings.empty()) continue;
        Pieces joined(first.begin(), a);
        joined.push_back(a->GetPart({a->limits.low, crossings.front().first}, PieceEnd::kSound));
        joined.push_back(b->GetPart({crossings.front().second, b->limits.high}, PieceEnd::kSound));
        joined.insert(joined.end(), b + 1, second.end());
        std::erase_if(joined, [](const Piece& piece) { return !piece.limits.IsValid(); });
        return joined;
      }
    }
    // Extensions that both stop at the border of the support may stay apart. If one of them just
    // ran out of length, the corner is rounded instead.
    const bool meet_off_support =
        (first.empty() || first.back().EndsSoundly()) && (second.empty() || second.front().StartsSoundly());
    if (!meet_off_support) return Round();
    Append(first, second);
    return first;
  }

  const BaseWire& base_;
  const VekTolerance& tolerance_;
  const Station arrival_;
  const Station departure_;
  const std::optional<Stance> end_;
  const std::optional<Stance> start_;
  const VekCell* source_;
  const double turn_;
};

}  // namespace

Pieces OffsetWire(const BaseWire& base, VekParallelCorner corner, bool allows_twists) {
  const std::vector<Stretch>& stretches = base.GetStretches();
  std::vector<Pieces> parallels;
  for (const Stretch& stretch : stretches) parallels.push_back(OffsetStretch(base, stretch, allows_twists));
  if (!base.IsClosed()) {
    if (!parallels.front().empty()) parallels.front().front().start = PieceEnd::kSound;
    if (!parallels.back().empty()) parallels.back().back().end = PieceEnd::kSound;
  }
  Pieces pieces;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    Append(pieces, parallels[i]);
    const std::size_t next = (i + 1) % stretches.size();
    // With three stretches a closed wire has the corners 0-1, 1-2 and 2-0, while an open one stops
    // after the pieces of stretch 2.
    if (next == 0 && !base.IsClosed()) break;
    const Piece* before = parallels[i].empty() ? nullptr : &parallels[i].back();
    const Piece* after = parallels[next].empty() ? nullptr : &parallels[next].front();
    Append(pieces, Corner(base, stretches[i], stretches[next]).Join(corner, before, after));
  }
  return pieces;
}

}  // namespace vek::modeling
