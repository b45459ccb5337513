/*
 * Finds a geodesic between two points of a shell by shooting: it sends off a path, measures how
 * far it passes beside the target, corrects the angle and shoots again. Try makes one shot and
 * cuts it where it is nearest to the target, which FindNearest looks up leg by leg. Aim steers by
 * the signed miss but ranks shots by distance, and keeps the best so far.
 */
#include "modeling/geodesic/aiming.h"

#include <vek/math/solvers.h>

#include <algorithm>

namespace vek::modeling {
namespace {

/// A shot that ends where it is nearest to the target.
struct Attempt {
  Shot shot;
  double distance = VekMathInfinite;
  double miss = 0;  ///< How far the target is to its left.
};

/// The place of a leg, from a length on, that is nearest to a point.
std::optional<VekGeodesicNode> FindNearest(const VekGeodesicLeg& leg, const VekMathPoint& point, double from_length) {
  // Positive while the point lies ahead along the tangent, negative once it is passed. A fall
  // through zero marks a local minimum of the distance.
  const auto lead = [&](const VekGeodesicNode& node) { return (point - node.point).Dot(node.tangent); };
  std::optional<VekGeodesicNode> best;
  const auto consider = [&](const VekGeodesicNode& node) {
    if (node.length >= from_length && (!best || node.point.DistanceTo(point) < best->point.DistanceTo(point)))
      best = node;
  };
  consider(leg.nodes.front());
  consider(leg.nodes.back());
  for (std::size_t i = 1; i < leg.nodes.size(); ++i) {
    if (lead(leg.nodes[i - 1]) < 0 || lead(leg.nodes[i]) > 0) continue;
    const VekMathInterval step{leg.nodes[i - 1].length, leg.nodes[i].length};
    consider(leg.Eval(VekFindRoot([&](double length) { return lead(leg.Eval(length)); }, step, VekMathEpsilon)));
  }
  return best;
}

Attempt Try(ShellAtlas& atlas, const VekShellPoint& start, const VekShellPoint& target, const VekMathVector& guess) {
  // Places before 60% of the guessed length do not count, so a path that happens to pass near the
  // target early is not cut there. If no leg gets that far, the distance stays infinite and the
  // caller must drop the attempt.
  const double least = 0.6 * guess.Norm();
  const auto has_passed = [&](const VekFace& face, const VekGeodesicNode& node) {
    return &face == target.face && node.length > guess.Norm() && (target.point - node.point).Dot(node.tangent) < 0;
  };
  Attempt attempt{atlas.Shoot(start, guess, 1.5 * guess.Norm(), has_passed)};
  double length = 0;
  for (const VekGeodesicLeg& leg : attempt.shot.path.legs) {
    const std::optional<VekGeodesicNode> node = FindNearest(leg, target.point, least);
    if (!node || node->point.DistanceTo(target.point) >= attempt.distance) continue;
    attempt.distance = node->point.DistanceTo(target.point);
    const VekMathVector left = leg.face->GetOutwardNormal(node->uv, atlas.GetShell()).Cross(node->tangent);
    attempt.miss = (target.point - node->point).Dot(left);
    length = node->length;
  }
  // A target on an edge is reached from the face before it, not a hair into the next.
  std::vector<VekGeodesicLeg>& legs = attempt.shot.path.legs;
  attempt.shot.path.Truncate(length);
  while (legs.size() > 1 && legs.back().nodes.size() > 1 &&
         length - legs.back().nodes.front().length < atlas.GetTolerance().SmallLength()) {
    legs.pop_back();
  }
  attempt.shot.path.is_cut_short = false;
  return attempt;
}

}  // namespace

std::optional<Shot> Aim(ShellAtlas& atlas, const VekShellPoint& start, const VekShellPoint& target,
                        const VekMathVector& guess) {
  constexpr int kMaxShots = 30;
  constexpr double kMaxTurn = 0.3;
  const VekTolerance& tolerance = atlas.GetTolerance();
  const VekMathVector normal = start.face->GetOutwardNormal(start.uv, atlas.GetShell());
  const VekMathVector tangent = guess.Rejection(normal).Normalized();
  if (tangent.SquareNorm() == 0) return std::nullopt;

  // The secant method on the angle of the shot, which falls back towards the best shot when it does worse.
  Attempt best = Try(atlas, start, target, tangent * guess.Norm());
  if (best.distance == VekMathInfinite) return std::nullopt;
  double angle = 0;
  // On a plane, turning a shot of length L by a small angle moves its end to the left by L times
  // that angle, so the miss falls at the rate L. With L = 100 and a miss of 5 the first turn is
  // 0.05; if the next miss is 1, the slope becomes (1 - 5) / 0.05 = -80.
  double slope = -guess.Norm();
  double max_turn = kMaxTurn;
  for (int count = 1; count < kMaxShots && std::abs(best.miss) > 10 * tolerance.LengthEpsilon(); ++count) {
    const double turn = std::clamp(-best.miss / slope, -max_turn, max_turn);
    if (std::abs(turn) < VekMathEpsilon) break;
    Attempt next = Try(atlas, start, target, tangent.Rotated(normal, angle + turn) * best.shot.path.GetLength());
    // A worse shot refines the slope too. Equal misses would make it zero, and the next turn
    // divides by it.
    if (next.distance < VekMathInfinite && next.miss != best.miss) slope = (next.miss - best.miss) / turn;
    if (next.distance < best.distance) {
      best = std::move(next);
      angle += turn;
      max_turn = kMaxTurn;
    } else if (best.distance < tolerance.SmallLength()) {
      break;
    } else {
      // The next try starts again from the best angle and turns at most half as far.
      max_turn = std::abs(turn) / 2;
    }
  }
  best.shot.path.crossed_gaps = MeasureCrossedGaps(best.shot.path);
  if (best.distance > tolerance.Resolution() + best.shot.path.crossed_gaps) return std::nullopt;
  return std::move(best.shot);
}

}  // namespace vek::modeling
