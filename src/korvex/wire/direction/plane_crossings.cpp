#include <vek/math/line.h>

#include <algorithm>
#include <cmath>

#include "wire/direction/direction_run.h"

namespace korvex::wire {
namespace {

constexpr int kMostPasses = 5;

/// Two neighbouring planes, with their second directions seen along their mean normal.
struct Crossing {
  std::size_t index = 0;  ///< of the first plane
  double distance = 0;    ///< from the wire
  VekMathVector first;
  VekMathVector second;
  /// False for planes whose normals point apart, which have no mean normal to see their directions along.
  bool has_directions = false;
};

/// How far away two planes that do not cross, or not on the tolerance's side, count as crossing.
double MissingCrossingDistance(const DirectionRun& run) {
  const VekTolerance& tolerance = run.GetTolerance();
  return run.levels.scales_missing_crossings ? 1e7 * tolerance.Resolution() : tolerance.LargeLength();
}

Crossing FindCrossing(const DirectionRun& run, const VertexPlanes& planes, std::size_t index) {
  const VekMathPlane& a = planes[index].plane;
  const VekMathPlane& b = planes[index + 1].plane;
  Crossing missing{index, MissingCrossingDistance(run), {}, {}, false};
  if (a.GetFirstDirection().Dot(b.GetFirstDirection()) < 0) return missing;
  const VekMathVector view = (a.GetFirstDirection() + b.GetFirstDirection()).Normalized();
  const VekMathVector first = a.GetSecondDirection().Rejection(view).Normalized();
  const VekMathVector second = b.GetSecondDirection().Rejection(view).Normalized();
  missing.first = first;
  missing.second = second;
  missing.has_directions = true;
  const double angle = GetSignedAngle(first, second, view);
  if (angle * run.options.tolerance > 0 || std::abs(angle) <= run.GetTolerance().AngularResolution()) return missing;

  const VekMathLine first_line(a.GetOrigin(), first);
  const auto params = first_line.Intersect(VekMathLine(b.GetOrigin(), second), run.GetTolerance().Resolution());
  if (!params) {
    VekNoxnull();
    return missing;
  }
  const VekMathPoint meeting = first_line.EvalPoint(params->on_this);
  const double chord = (b.GetOrigin() - a.GetOrigin()).Rejection(view).Norm();
  double distance = std::min({meeting.DistanceTo(a.GetOrigin()), meeting.DistanceTo(b.GetOrigin()),
                              chord / 2 / std::tan(std::abs(angle) / 2)});
  if (run.levels.measures_crossings_in_space) {
    const double miss = VekMathLine(a.GetOrigin(), a.GetSecondDirection()).DistanceTo(meeting) +
                        VekMathLine(b.GetOrigin(), b.GetSecondDirection()).DistanceTo(meeting);
    if (distance / 2 <= miss) return missing;
    distance += miss / 2;
  }
  return Crossing{index, distance, first, second, true};
}

/// Those within the tolerance, the nearest first.
std::vector<Crossing> FindNearCrossings(const DirectionRun& run, const VertexPlanes& planes) {
  std::vector<Crossing> crossings;
  for (std::size_t index = 0; index + 1 < planes.size(); ++index) {
    const Crossing crossing = FindCrossing(run, planes, index);
    if (crossing.distance < std::abs(run.options.tolerance)) crossings.push_back(crossing);
  }
  std::ranges::stable_sort(crossings, {}, &Crossing::distance);
  return crossings;
}

bool IsMovable(const VertexPlane& entry) {
  return entry.code != DirectionOperator::kGivenPair && entry.code != DirectionOperator::kNormalBreak;
}

void Aim(VekMathPlane& plane, const VekMathPoint& target, double tolerance) {
  const VekMathVector towards = target - plane.GetOrigin();
  plane = VekMathPlane(plane.GetOrigin(), plane.GetFirstDirection(), tolerance < 0 ? -towards : towards);
}

/// Turns whichever of the two planes may move, and returns the first of those as it was.
VekMathPlane Separate(const DirectionRun& run, VertexPlanes& planes, const Crossing& crossing) {
  const double tolerance = run.options.tolerance;
  const bool moves_a = IsMovable(planes[crossing.index]);
  const bool moves_b = IsMovable(planes[crossing.index + 1]);
  VekMathPlane& a = planes[crossing.index].plane;
  VekMathPlane& b = planes[crossing.index + 1].plane;
  const VekMathPlane original = moves_a ? a : b;

  VekMathPoint target =
      a.GetOrigin().Midpoint(b.GetOrigin()) + tolerance * (crossing.first + crossing.second).Normalized();
  if (!moves_a) target = a.GetOrigin() + 1.2 * tolerance * crossing.first;
  if (!moves_b) target = b.GetOrigin() + 1.2 * tolerance * crossing.second;
  // Each passes the target on its own side, so that the two meet beyond it.
  const VekMathVector margin = (b.GetOrigin() - a.GetOrigin()) / 10;
  if (moves_a) Aim(a, target - margin, tolerance);
  if (moves_b) Aim(b, target + margin, tolerance);

  if (run.curve.IsClosed()) {
    if (moves_a && crossing.index == 0) planes.back().plane = a;
    if (moves_b && crossing.index + 2 == planes.size()) planes.front().plane = b;
  }
  return original;
}

}  // namespace

std::optional<VekMathPlane> SeparateCrossingPlanes(const DirectionRun& run, VertexPlanes& planes) {
  std::optional<VekMathPlane> first_turned;
  for (int pass = 0; pass < kMostPasses; ++pass) {
    const std::vector<Crossing> crossings = FindNearCrossings(run, planes);
    // A pair without directions gives the repair nothing to aim along, so it is left as it is.
    const auto mendable = std::ranges::find_if(crossings, [&](const Crossing& crossing) {
      return crossing.has_directions && (IsMovable(planes[crossing.index]) || IsMovable(planes[crossing.index + 1]));
    });
    if (mendable == crossings.end()) break;
    const VekMathPlane turned = Separate(run, planes, *mendable);
    if (!first_turned) first_turned = turned;
  }
  return first_turned;
}

}  // namespace korvex::wire
