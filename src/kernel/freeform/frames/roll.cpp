/*
 * Carries a direction along a path with as little twist as possible, and adds to it a turn about
 * the tangent that varies linearly over each arc. The basic constructor stores the untwisted pose
 * at the start of each piece and spreads the angle by which a closed path fails to meet itself.
 * The other two constructors build on it and replace the turns, to follow a model's roll or given
 * directions for single arcs: they set the arcs they can measure, bridge the rest, then weld the
 * joints. Evaluation carries the stored pose to the place and applies the turn. The free functions
 * choose viewing directions and find corners.
 */
#include "freeform/frames/roll.h"

#include <vek/geometry/operators/recognition.h>
#include <vek/math/axis.h>
#include <vek/math/quadrature.h>

#include "freeform/composite/path_search.h"

namespace vek::freeform {
namespace {

/// A vector normal to `from` under the smallest rotation that takes `from` to `to`. At a cusp it stays as it is.
VekMathVector TurnWith(const VekMathVector& vector, const VekMathVector& from, const VekMathVector& to) {
  const double closeness = 1 + from.Dot(to);
  // The vector must be normal to `from`. From X to Y, the vector Y gives Y - 1 / 1 * (X + Y) = -X,
  // as a quarter turn should. For opposite tangents the divisor goes to zero, hence the test.
  const VekMathVector turned =
      closeness > VekMathLooseEpsilon ? vector - vector.Dot(to) / closeness * (from + to) : vector;
  return turned.Rejection(to).Normalized();
}

VekMathVector TurnAbout(const VekMathVector& vector, const VekMathVector& tangent, double angle) {
  // This short form of the rotation holds because the vector is normal to the unit tangent: X
  // turned by pi/2 about Z gives Y.
  return std::cos(angle) * vector + std::sin(angle) * tangent.Cross(vector);
}

/// A hint made normal to a direction, or any such direction where the hint cannot be.
VekMathDirection Across(const VekMathVector& direction, const VekMathVector& hint) {
  return VekMathAxis::FromThird(VekMathO, direction, hint).GetFirstDirection();
}

VekMathVector GetStartTangent(const ArcPath& path) { return path.EvalTangent(path.AtFractionOfArc(0, 0)); }

}  // namespace

VekMathDirection FindNaturalViewingDirection(const ArcPath& path) {
  const std::vector<VekMathPoint>& points = path.SamplePoints();
  const double resolution = path.GetTolerance().Resolution();
  // Aligned points lie in many planes, so they are dealt with before a plane is sought. Z serves
  // as the hint unless the line is within 45 degrees of it, and then Y does.
  if (AreAligned(points, resolution)) {
    const VekMathVector tangent = GetStartTangent(path);
    return Across(tangent, std::abs(tangent.z) < std::sqrt(0.5) ? VekMathK : VekMathJ);
  }
  if (const auto plane = VekRecognizePlane(points, resolution)) return plane->GetNormal();
  return ComputeAreaVector(points);
}

std::optional<VekMathDirection> FindSteadyViewingDirection(const ArcPath& path) {
  const VekMathDirection natural = FindNaturalViewingDirection(path);
  const VekTolerance& tolerance = path.GetTolerance();
  const std::vector<VekMathPoint>& points = path.SamplePoints();
  const auto is_in_plane = [&](const VekMathPoint& point) {
    return std::abs((point - points[0]).Dot(natural)) <= 2 * tolerance.Resolution();
  };
  const auto runs_in_plane = [&](const Piece& piece) {
    // The tangents are tested as well, since a path can stay within the tolerance of the plane and
    // still run at an angle to it.
    return path.EvalTangent(piece.start).IsOrthogonal(natural, tolerance.AngularResolution());
  };
  if (std::ranges::all_of(points, is_in_plane) && std::ranges::all_of(path.GetPieces(), runs_in_plane)) return natural;
  return std::nullopt;
}

bool HasCorner(const ArcPath& path) {
  const double resolution = path.GetTolerance().AngularResolution();
  for (int index = 0; index < path.GetArcCount(); ++index) {
    const std::optional<int> next = path.GetNeighbor(index, 1);
    if (!next) continue;
    const VekMathVector before = path.EvalTangent(path.AtFractionOfArc(index, 1));
    const VekMathVector after = path.EvalTangent(path.AtFractionOfArc(*next, 0));
    // Opposite tangents count as parallel, so the sign of the product is needed to catch a cusp.
    if (!before.IsParallel(after, resolution) || before.Dot(after) < 0) return true;
  }
  return false;
}

std::vector<std::optional<VekMathDirection>> FindBendingPlaneNormals(const ArcPath& path) {
  constexpr int kSamples = 16;
  const double resolution = path.GetTolerance().Resolution();
  std::vector<std::optional<VekMathDirection>> normals;
  for (int index = 0; index < path.GetArcCount(); ++index) {
    const VekFrFArc& arc = path.GetArc(index);
    std::vector<VekMathPoint> points;
    for (int k = 0; k <= kSamples; ++k) points.push_back(arc.EvalPoint(arc.limits.At(double(k) / kSamples)));
    // A straight arc gets no normal, as it does not bend in any one plane. The entry is still
    // added, so that the list can be indexed by arc.
    const auto plane =
        AreAligned(points, resolution) ? std::nullopt : VekRecognizePlane(*arc.curve, arc.limits, resolution);
    normals.push_back(plane ? std::optional(plane->GetNormal()) : std::nullopt);
  }
  return normals;
}

CarriedRoll::CarriedRoll(std::shared_ptr<const ArcPath> path, const std::optional<VekMathDirection>& start)
    : path_(std::move(path)) {
  const VekMathVector start_tangent = GetStartTangent(*path_);
  const VekMathVector start_carried = Across(start_tangent, start ? *start : FindNaturalViewingDirection(*path_));
  Pose pose{start_tangent, start_carried};
  for (const Piece& piece : path_->GetPieces()) {
    if (piece.is_junction) {
      // A junction gets an entry too, which keeps poses_ and the pieces of the path on the same
      // index.
      poses_.push_back(pose);
      continue;
    }
    const VekFrFArc part = path_->AsArc(piece);
    const VekMathVector tangent = part.EvalTangent(piece.start.param);
    poses_.push_back({tangent, TurnWith(pose.carried, pose.tangent, tangent)});
    pose = Carry(poses_.back(), part, piece.start.param, piece.end.param);
  }
  if (path_->IsClosed()) {
    const VekMathVector arrived = TurnWith(pose.carried, pose.tangent, start_tangent);
    // The angle still missing after one round, brought into [-pi, pi] so that the shorter way is
    // spread over the path: 3 pi / 2 becomes -pi / 2.
    closing_angle_ = std::remainder(arrived.GetAngleTo(start_carried, start_tangent), Vek2PI);
  }
  for (int index = 0; index < path_->GetArcCount(); ++index) {
    const VekMathInterval interval = path_->GetArcInterval(index);
    // With a closing angle of 0.4, an arc over the interval [0.25, 0.5] turns from 0.1 to 0.2.
    turns_.push_back({closing_angle_ * interval.low, closing_angle_ * interval.high});
  }
}

CarriedRoll::CarriedRoll(std::shared_ptr<const ArcPath> path, const CarriedRoll& model) : CarriedRoll(std::move(path)) {
  // Anchors nearer to each other than this do not tell how fast the angle changes.
  constexpr double kMinLeverage = 0.01;
  std::vector<int> anchored;
  const std::vector<std::vector<Anchor>> anchors = FindAnchors(model);
  for (int index = 0; index < path_->GetArcCount(); ++index) {
    if (anchors[index].empty()) continue;
    const Anchor& first = anchors[index].front();
    const Anchor& last = anchors[index].back();
    const double leverage = last.fraction - first.fraction;
    const double rate = leverage > kMinLeverage ? (last.angle - first.angle) / leverage : 0;
    // The line through the outer anchors is extended to both ends of the arc. Angles 0.2 and 0.6
    // at fractions 0.1 and 0.9 give a rate of 0.5 and a turn from 0.15 to 0.65. A single anchor
    // gives a constant turn.
    turns_[index] = {first.angle - rate * first.fraction, last.angle + rate * (1 - last.fraction)};
    anchored.push_back(index);
  }
  if (anchored.empty()) {
    const VekFrFCCvParam start = path_->AtFractionOfArc(0, 0);
    const double angle =
        MeasureAngleTo(start, model.Eval(FindNearestPoint(*model.path_, path_->EvalPoint(start)).param));
    // With nothing shared, the whole roll is turned by one angle taken at the start, which leaves
    // the spread of the closing angle intact.
    for (Turn& turn : turns_) turn = {turn.start + angle, turn.end + angle};
    return;
  }
  BridgeTurns(anchored);
  WeldTurns();
}

CarriedRoll::CarriedRoll(std::shared_ptr<const ArcPath> path,
                         const std::vector<std::optional<VekMathDirection>>& arc_views)
    : CarriedRoll(std::move(path)) {
  std::vector<int> anchored;
  double previous = 0;
  for (int index = 0; index < path_->GetArcCount(); ++index) {
    const std::optional<VekMathDirection>& view = index < std::ssize(arc_views) ? arc_views[index] : std::nullopt;
    if (!view) continue;
    // A viewing direction has no sense, so the nearer way round is taken.
    const auto angle_at = [&](double fraction) {
      // Each angle follows the one before it, also from arc to arc. After 3.0, a measured 0.1
      // becomes 0.1 + pi = 3.24.
      return previous =
                 VekNearestPeriodic(MeasureAngleTo(path_->AtFractionOfArc(index, fraction), *view), previous, VekPI);
    };
    // The start is measured before the end, because the end has to follow on from it.
    const double start = angle_at(0);
    turns_[index] = {start, angle_at(1)};
    anchored.push_back(index);
  }
  if (anchored.empty()) return;
  BridgeTurns(anchored);
  WeldTurns();
}

std::vector<VekFrFCCvParam> CarriedRoll::FindRateBreaks() const {
  std::vector<VekFrFCCvParam> breaks;
  const auto rate = [&](int index) {
    const double span = path_->GetArcInterval(index).Length();
    return span > 0 ? (turns_[index].end - turns_[index].start) / span : 0;
  };
  for (int index = 0; index + 1 < path_->GetArcCount(); ++index) {
    // Rates are per unit of the path's interval: a turn of 0.1 over 0.25 is 0.4, and a still arc
    // after it makes a break at its start. The seam of a closed path is not compared.
    if (std::abs(rate(index + 1) - rate(index)) > path_->GetTolerance().AngularResolution())
      breaks.push_back(path_->AtFractionOfArc(index + 1, 0));
  }
  return breaks;
}

CarriedRoll::Pose CarriedRoll::Carry(const Pose& from, const VekFrFArc& arc, VekCrvParam start, VekCrvParam param) {
  // Carrying along the curve differs from the direct rotation of the tangent by the area that the tangent encloses on
  // the unit sphere. A fixed rule keeps the result a smooth function of the parameter.
  constexpr int kGaussPoints = 5;
  const auto area_rate = [&](double t) {
    const VekCrvEvalResult here = arc.Eval(t, 2);
    const double speed = here.d1.Norm();
    const double weight = speed * (speed + from.tangent.Dot(here.d1));
    return weight > 0 ? arc.orientation * from.tangent.Dot(here.d1.Cross(here.d2)) / weight : 0;
  };
  if (param == start) return from;
  const VekMathVector tangent = arc.EvalTangent(param);
  const double area = VekIntegrateGauss(area_rate, {start, param}, kGaussPoints);
  // The direct rotation comes first, so that the remaining angle is applied about the tangent at
  // the place reached.
  return {tangent, TurnAbout(TurnWith(from.carried, from.tangent, tangent), tangent, area)};
}

CarriedRoll::Pose CarriedRoll::EvalUnturned(const VekFrFCCvParam& place) const {
  const int piece = path_->FindPiece(place);
  // Starting from the pose stored for the piece means that only the stretch inside that piece is
  // integrated.
  return Carry(poses_[piece], path_->GetArc(place.index), path_->GetPieces()[piece].start.param, place.param);
}

VekMathVector CarriedRoll::Eval(const VekFrFCCvParam& place) const {
  const Pose pose = EvalUnturned(place);
  const auto [start, end] = turns_[place.index];
  return TurnAbout(pose.carried, pose.tangent,
                   start == end ? start : std::lerp(start, end, path_->FractionInArc(place)));
}

double CarriedRoll::MeasureAngleTo(const VekFrFCCvParam& place, const VekMathVector& wanted) const {
  // The angle is taken from the pose without its turn, so it does not depend on turns_ and can be
  // measured while these are being set.
  const Pose pose = EvalUnturned(place);
  return pose.carried.GetAngleTo(wanted.Rejection(pose.tangent), pose.tangent);
}

/// For each arc and in order, the places at which it runs along the model's path, with angles that follow on from each
/// other. Both paths are sampled, since either may be much longer than what they share.
std::vector<std::vector<CarriedRoll::Anchor>> CarriedRoll::FindAnchors(const CarriedRoll& model) const {
  const ArcPath& other = *model.path_;
  const VekTolerance& tolerance = path_->GetTolerance();
  std::vector<std::vector<Anchor>> anchors(path_->GetArcCount());
  const auto try_pair = [&](const VekFrFCCvParam& here, const VekFrFCCvParam& there) {
    const VekMathVector tangent = path_->EvalTangent(here);
    const VekMathVector offset = other.EvalPoint(there) - path_->EvalPoint(here);
    // The two places may lie somewhat apart sideways but hardly along the tangent. This rejects a
    // nearest point that is merely the end of a path which stops short.
    if (offset.Norm() > tolerance.CoarseLength() || std::abs(offset.Dot(tangent)) > tolerance.Resolution()) return;
    if (!tangent.IsParallel(other.EvalTangent(there), tolerance.AngularResolution())) return;
    anchors[here.index].push_back({path_->FractionInArc(here), MeasureAngleTo(here, model.Eval(there))});
  };
  for (double fraction : {0.1, 0.5, 0.9}) {
    for (int index = 0; index < path_->GetArcCount(); ++index) {
      const VekFrFCCvParam here = path_->AtFractionOfArc(index, fraction);
      try_pair(here, FindNearestPoint(other, path_->EvalPoint(here)).param);
    }
    for (int index = 0; index < other.GetArcCount(); ++index) {
      const VekFrFCCvParam there = other.AtFractionOfArc(index, fraction);
      try_pair(FindNearestPoint(*path_, other.EvalPoint(there)).param, there);
    }
  }
  double previous = 0;
  for (std::vector<Anchor>& of_arc : anchors) {
    // Pairs found from the two paths arrive in mixed order, and the constructor reads the first
    // and last anchor as the outermost.
    std::ranges::sort(of_arc, {}, &Anchor::fraction);
    // Whole turns are added to keep the angles close: after 3.1, an angle of -3.1 becomes 3.18.
    for (Anchor& anchor : of_arc) previous = anchor.angle = VekNearestPeriodic(anchor.angle, previous, Vek2PI);
  }
  return anchors;
}

/// Gives the arcs without anchors turns that lead from one anchored arc to the next.
void CarriedRoll::BridgeTurns(const std::vector<int>& anchored) {
  const auto bridge = [&](int first, int last, double from, double to) {
    // Nothing lies between two neighbouring anchored arcs, nor before the first arc or after the
    // last.
    if (first > last) return;
    const VekMathInterval span{path_->GetArcInterval(first).low, path_->GetArcInterval(last).high};
    const auto at = [&](double w) {
      // A bridge from 0.2 to 0.6 over the intervals [0.25, 0.5] and [0.5, 0.75] gives the turns
      // 0.2 to 0.4 and 0.4 to 0.6.
      return span.Length() > 0 ? std::lerp(from, to, (w - span.low) / span.Length()) : from;
    };
    for (int index = first; index <= last; ++index) {
      turns_[index] = {at(path_->GetArcInterval(index).low), at(path_->GetArcInterval(index).high)};
    }
  };
  for (std::size_t i = 1; i < anchored.size(); ++i) {
    bridge(anchored[i - 1] + 1, anchored[i] - 1, turns_[anchored[i - 1]].end, turns_[anchored[i]].start);
  }
  const double head = turns_[anchored.front()].start, tail = turns_[anchored.back()].end;
  const int last = path_->GetArcCount() - 1;
  // On a closed path the turn at the end must exceed that at the start by the closing angle, up to
  // whole turns. With head 0.3, closing angle 0.5 and tail 0.6 the mismatch is 0.2, and the arcs
  // after the last anchor climb to 0.8. If there are none, the arcs before the first anchor take
  // it up.
  const double mismatch = path_->IsClosed() ? std::remainder(head + closing_angle_ - tail, Vek2PI) : 0;
  bridge(0, anchored.front() - 1, anchored.back() == last ? head - mismatch : head, head);
  bridge(anchored.back() + 1, last, tail, tail + mismatch);
}

/// Makes the roll continuous where arcs touch; anchors on a deformed path leave small steps there.
void CarriedRoll::WeldTurns() {
  for (int index = 0; index < path_->GetArcCount(); ++index) {
    const auto next = path_->GetNeighbor(index, 1);
    if (!next) continue;
    const double gap = path_->GetArc(index).GetEndPoint().DistanceTo(path_->GetArc(*next).GetStartPoint());
    // Arcs with a gap between them keep their own turns.
    if (gap > path_->GetTolerance().Resolution()) continue;
    // Across the seam the carried direction itself is off by the closing angle, so equal turns
    // would not meet there.
    const double wanted = turns_[*next].start + (*next == 0 ? closing_angle_ : 0);
    const double step = std::remainder(wanted - turns_[index].end, Vek2PI);
    // Both sides give way by half: an end of 1.0 and a start of 1.2 meet at 1.1. The remainder
    // above leaves out whole turns, which make no step.
    turns_[index].end += step / 2;
    turns_[*next].start -= step / 2;
  }
}

}  // namespace vek::freeform
