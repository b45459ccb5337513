#include "freeform/improvement/joint_repair.h"

#include <vek/freeform/improvement/localizer.h>

#include <algorithm>
#include <array>
#include <optional>

namespace vek::freeform {
namespace {

using Improvement = VekCurvesImprovement;

// Shares of the deformation that closing the gap leaves.
constexpr double kKinkShare = 0.75;
constexpr double kResidualKinkShare = 0.05;
constexpr double kCurvatureShare = 0.1;

/// How much of a repair each side takes; nothing when neither can take any.
using Shares = std::optional<std::array<double, 2>>;

Shares SharesOf(Freedom before, Freedom after) {
  if (before == Freedom::kFixed && after == Freedom::kFixed) return std::nullopt;
  return before == after ? std::array{0.5, 0.5} : before < after ? std::array{1.0, 0.0} : std::array{0.0, 1.0};
}

class JointRepair {
 public:
  JointRepair(const Joint& joint, const ImprovementOptions& options, const VekTolerance& tolerance)
      : joint_(joint),
        sides_{joint.before, joint.after},
        options_(options),
        tolerance_(tolerance),
        room_(options.max_deformation) {
    const auto mobility = [](const JointSide& side) {
      return side.is_pinned ? Freedom::kFixed : side.segment->GetFreedom();
    };
    moving_ = SharesOf(mobility(sides_[0]), mobility(sides_[1]));
    bending_ = SharesOf(sides_[0].segment->GetFreedom(), sides_[1].segment->GetFreedom());
  }

  void Run() {
    if (joint_.closes && moving_) CloseGap();
    if (joint_.turns && bending_) SmoothOnSupport();
  }

 private:
  const Chart& ChartOf(int side) const { return sides_[side].segment->GetChart(); }
  double LengthOf(int side) const { return sides_[side].segment->GetLength(); }

  void Add(int side, Bend::Kind kind, double reach, const VekMathVector& amount) {
    Segment& segment = *sides_[side].segment;
    segment.bends.push_back({kind, sides_[side].end, reach, amount});
    segment.is_changed |= joint_.has_defect;
  }

  /// The longest that a bend may be, as a share of its segment. Those that peak inside must not meet their twins
  /// from the other end.
  double LongestReach(int side, double share) const {
    return LengthOf(side) * (options_.local_optimization ? 0.25 : share);
  }

  /// The reach that a bend gets when the deformation allows it `allowed`.
  double Reach(int side, double allowed, double share) const {
    const bool stays_gentle = options_.priority == Improvement::Priority::kContinuity;
    const double shortest = std::max(2 * tolerance_.Resolution(), stays_gentle ? 0.05 * LengthOf(side) : 0);
    return std::max(std::min(allowed, LongestReach(side, share)) * shrink_,
                    std::min(shortest, LongestReach(side, share)));
  }

  /// Where the two sides stay curves of different supports: the nearest point of their common border, if it is within
  /// reach.
  std::optional<VekMathPoint> FindBorderPoint(const VekMathPoint& point, double reach) const {
    const int first = sides_[0].segment->GetSupport(), second = sides_[1].segment->GetSupport();
    if (first == 0 || second == 0 || first == second || joint_.merges) return std::nullopt;
    VekSurParam on_first, on_second;
    if (options_.localizer->ProjPoint3DOnSupportBoundary(point, first, second, on_first, on_second) != 0) {
      return std::nullopt;
    }
    const VekMathPoint found = ChartOf(0).InSpace(Chart::Coordinates(on_first));
    return found.DistanceTo(point) <= reach ? std::optional(found) : std::nullopt;
  }

  /// Where each side must go, in its chart, for both to be at one point.
  std::array<VekMathVector, 2> MeetingPlaces(const std::array<double, 2>& shares) const {
    std::array<VekMathVector, 2> places{sides_[0].JetInChart().value, sides_[1].JetInChart().value};
    const VekMathPoint from = ChartOf(0).InSpace(places[0]), to = ChartOf(1).InSpace(places[1]);
    const VekMathPoint between = from.Lerp(to, shares[0]);
    const std::optional<VekMathPoint> on_border =
        shares[0] > 0 && shares[1] > 0 ? FindBorderPoint(between, 2 * from.DistanceTo(to)) : std::nullopt;
    if (joint_.shares_chart && !on_border) {
      const VekMathVector gap = ChartOf(0).Unwrapped(places[1], places[0]) - places[0];
      return {places[0] + gap * shares[0], places[1] - gap * shares[1]};
    }
    VekMathPoint target = on_border.value_or(between);
    // Going from surface to surface ends on both of them.
    for (int round = 0; round < 40; ++round) {
      const int side = round % 2;
      if (shares[side] == 0) continue;
      places[side] = ChartOf(side).Nearest(target, places[side]);
      if (shares[1 - side] > 0) target = ChartOf(side).InSpace(places[side]);
    }
    return places;
  }

  void CloseGap() {
    std::array<double, 2> shares = *moving_;
    const double gap = (sides_[0].JetInSpace().value - sides_[1].JetInSpace().value).Norm();
    // A curve that is hardly longer than the gap could be turned inside out by half of it.
    if (shares[0] == shares[1] && std::min(LengthOf(0), LengthOf(1)) < 4 * gap) {
      shares = {LengthOf(0) / (LengthOf(0) + LengthOf(1)), LengthOf(1) / (LengthOf(0) + LengthOf(1))};
    }
    const std::array<VekMathVector, 2> places = MeetingPlaces(shares);
    double largest = 0;
    for (int side : {0, 1}) {
      if (shares[side] == 0) continue;
      const Jet jet = sides_[side].JetInSpace();
      const VekMathVector move = ChartOf(side).InSpace(places[side]).AsVector() - jet.value;
      // Sideways a long bend is fairer; lengthwise a short one leaves a curved line less.
      const double fair = std::max({20 * move.Norm(), 500 * move.Rejection(jet.d1).Norm(), tolerance_.CoarseLength()});
      const double reach = std::max(std::min(fair, LongestReach(side, 0.5)), std::min(8 * move.Norm(), LengthOf(side)));
      Add(side, Bend::Kind::kShift, reach, places[side] - sides_[side].JetInChart().value);
      largest = std::max(largest, move.Norm());
    }
    // A move beyond the limit either fails it anyway or slides along a dropped curve, which costs nothing.
    room_ = largest < room_ ? room_ - largest : room_ / 2;
  }

  /// Rounding a kink moves the curves to its inner side, turning them about the vertex to its outer side. Near a border
  /// one of the two stays on the support, or else a shorter bend does.
  void SmoothOnSupport() {
    const std::array<std::vector<Bend>, 2> saved{sides_[0].segment->bends, sides_[1].segment->bends};
    const bool may_round =
        joint_.shares_chart && !options_.map_initial_vertices && moving_ && (*moving_)[0] == (*moving_)[1];
    for (int attempt = may_round ? 0 : 1; attempt < kAttempts; attempt += may_round ? 1 : 2) {
      for (int side : {0, 1}) sides_[side].segment->bends = saved[side];
      shrink_ = std::pow(0.25, attempt / 2);
      const bool rounds = attempt % 2 == 0;
      if (rounds) RoundKink();
      MatchTangents(rounds ? kResidualKinkShare : kKinkShare);
      if (joint_.curls) MatchCurvatures();
      if (!joint_.has_defect || (StaysOnSupport(0) && StaysOnSupport(1))) return;
    }
  }

  /// The cubic that a uniform spline puts in the place of a corner: it keeps the curve convex and adds the same
  /// curvature to both sides.
  void RoundKink() {
    const VekMathVector kink = sides_[1].JetInSpace().d1 - sides_[0].JetInSpace().d1;
    if (kink.Norm() == 0) return;
    const double allowed = 6 * kKinkShare * room_ / kink.Norm();
    const double reach = std::min(Reach(0, allowed, 1), Reach(1, allowed, 1));
    const VekMathVector move = ChartOf(0).FromSpace(sides_[0].JetInChart().value, kink * (reach / 6));
    for (int side : {0, 1}) Add(side, Bend::Kind::kRound, reach, move);
  }

  /// Bends each side that takes part so that its first or second derivative in space becomes `target`.
  void Match(Bend::Kind kind, const VekMathVector& target, double share) {
    for (int side : {0, 1}) {
      if ((*bending_)[side] == 0) continue;
      const Jet jet = sides_[side].JetInSpace();
      const VekMathVector change = target - (kind == Bend::Kind::kTurn ? jet.d1 : jet.d2);
      if (change.Norm() == 0) continue;
      const double allowed = share * room_ / (change.Norm() * Bend::Peak(kind, 1));
      const double reach = Reach(side, kind == Bend::Kind::kTurn ? allowed : std::sqrt(allowed), 0.5);
      Add(side, kind, reach, ChartOf(side).FromSpace(sides_[side].JetInChart().value, change));
    }
  }

  void MatchTangents(double share) {
    const auto tangent = [&](int side) { return sides_[side].JetInSpace().d1.Normalized(); };
    Match(Bend::Kind::kTurn, (tangent(0) * (*bending_)[1] + tangent(1) * (*bending_)[0]).Normalized(), share);
  }

  void MatchCurvatures() {
    const auto curvature = [&](int side) {
      const Jet jet = sides_[side].JetInSpace();
      return jet.d2.Rejection(jet.d1.Normalized()) / jet.d1.SquareNorm();
    };
    Match(Bend::Kind::kCurl, curvature(0) * (*bending_)[1] + curvature(1) * (*bending_)[0], kCurvatureShare);
  }

  bool StaysOnSupport(int side) const {
    const Segment& segment = *sides_[side].segment;
    if (segment.GetSupport() == 0) return true;
    // A localizer may answer a point beyond its support with the nearest point of the border.
    const auto is_on = [&](const VekMathPoint& point) {
      VekSurParam foot;
      return options_.localizer->ProjPoint3DOnSupport(point, segment.GetSupport(), foot) == 0 &&
             segment.GetChart().InSpace(Chart::Coordinates(foot)).DistanceTo(point) <= tolerance_.Resolution() / 2;
    };
    for (const Bend& bend : segment.bends) {
      if (bend.end != sides_[side].end || bend.kind == Bend::Kind::kShift) continue;
      for (double share : {0.0, 0.35, 0.6}) {
        const double s = segment.Inward(bend.end, share * bend.reach);
        if (!is_on(segment.GetChart().InSpace(segment.PlaceAt(s))) && is_on(segment.GivenPointAt(s))) return false;
      }
    }
    return true;
  }

  static constexpr int kAttempts = 12;

  const Joint& joint_;
  std::array<JointSide, 2> sides_;
  const ImprovementOptions& options_;
  const VekTolerance& tolerance_;
  Shares moving_;
  Shares bending_;
  double room_;
  double shrink_ = 1;
};

}  // namespace

void RepairJoint(const Joint& joint, const ImprovementOptions& options, const VekTolerance& tolerance) {
  JointRepair(joint, options, tolerance).Run();
}

}  // namespace vek::freeform
