/*
 * Thins out the planes at a wire's vertices and fills in between them. Neighbouring vertices are
 * compared by what they recorded about iso-curves on the surface between them, and planes whose
 * records conflict become candidates for removal. In the refined mode, neighbours whose normals
 * turn too far apart get a plane halfway in w, and a closed wire has its closure mended. Where a
 * needed normal does not exist, MissingNormal passes through uncaught and the list stays as far as
 * it was built.
 */
#include <vek/base/output.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <cmath>

#include "wire/direction/direction_run.h"

namespace korvex::wire {
namespace {

constexpr double kIsoAngle = VekDegreesToRadians(0.1);
constexpr double kCommonAxisAngle = VekDegreesToRadians(5);
constexpr int kMostMiddlePlanes = 100;
constexpr int kKept = 2;
// A plane collects weights from at most two sides, so one opposed side settles its sum: -10 + 1 =
// -9 is still negative, and a negative score marks a plane for removal unless it is an exempt end.
constexpr int kOpposedWeight = -10;

/// The unit derivative of the wire's surface that is nearer to a direction, turned to agree with it. A derivative that
/// vanishes, as along the pole of a sphere, gives no direction.
VekMathVector GetNearerIsoDirection(const VekFrFCompositeCurve& curve, const VekFrFCCvParam& place,
                                    const VekMathVector& direction) {
  const VekFrFArc& arc = curve.GetArc(place.index);
  const VekPCurve& trace = *arc.GetSupportCurve();
  const VekSurEvalResult derivatives = trace.GetSurface().Eval(trace.EvalUV(arc.ToSupportCurve(place.param)));
  const double small = curve.GetTolerance().SmallLength();
  const bool has_u = derivatives.du.Norm() > small;
  const bool has_v = derivatives.dv.Norm() > small;
  if (!has_u && !has_v) throw MissingNormal{};
  const VekMathVector du = derivatives.du.Normalized();
  const VekMathVector dv = derivatives.dv.Normalized();
  // The larger cosine wins: at 30 degrees from du and 60 from dv, 0.87 beats 0.5 and du is taken.
  // A vanished derivative is never chosen, and a tie goes to dv.
  const bool takes_u = !has_v || (has_u && std::abs(du.Dot(direction)) > std::abs(dv.Dot(direction)));
  const VekMathVector& nearer = takes_u ? du : dv;
  return nearer.Dot(direction) < 0 ? -nearer : nearer;
}

bool FollowsIsoDirection(const DirectionRun& run, const VertexPlane& entry) {
  const VekFrFCCvParam place = run.mapping.ToParam(entry.w, run.levels.maps_by_w_alone ? -1 : entry.arc);
  const VekMathVector& second = entry.plane.GetSecondDirection();
  return run.EvalNormal(place).GetAngleTo(entry.plane.GetFirstDirection()) <= kIsoAngle &&
         GetNearerIsoDirection(run.curve, place, second).GetAngleTo(second) <= kIsoAngle;
}

// The second direction, tangent cross normal, lies in the surface at right angles to the wire, so
// the plane's own normal follows the wire.
VekMathPlane GetPlaneAcross(const DirectionRun& run, const VekFrFCCvParam& place) {
  const VekMathVector normal = run.EvalNormal(place);
  return {run.curve.EvalPoint(place), normal, run.curve.EvalTangent(place).Cross(normal)};
}

/// Between two planes that share their second direction, such as those at the ends of half a cylinder: the normal of
/// the middle plane that shares it too.
std::optional<VekMathVector> FindCommonAxisNormal(const DirectionRun& run, const VekFrFCCvParam& place,
                                                  const VekMathPlane& a, const VekMathPlane& b) {
  const DirectionOperator::Options& options = run.options;
  const bool follows_edges = options.start_option == 1 || options.end_option == 1 || options.has_pairs;
  if (!run.levels.middle_follows_neighbours || !follows_edges) return std::nullopt;
  if (a.GetSecondDirection().GetAngleTo(b.GetSecondDirection()) >= kCommonAxisAngle) return std::nullopt;

  const VekMathVector normal = run.EvalNormal(place);
  const double turn = a.GetNormal().GetAngleTo(b.GetNormal());
  VekMathVector direction = normal.Cross(a.GetSecondDirection() + b.GetSecondDirection());
  // Opposed normals have a vanishing cross product, hence a branch of their own. With
  // middle_of_half_cylinders on, the direction made from the shared second directions stands.
  if (VekPI - turn <= kFineAngle) {
    if (!run.levels.middle_of_half_cylinders) direction = a.GetNormal() - b.GetNormal();
  } else if (turn >= kFineAngle || !run.levels.checks_identical_planes) {
    // Planes that meet along the shell's normal give no direction in the shell.
    const VekMathVector meeting = a.GetNormal().Cross(b.GetNormal());
    // On a quarter cylinder about Z with end normals +Y and -X, the planes meet along +Z. The
    // shell's normal halfway, (0.71, 0.71, 0), crossed with that gives (0.71, -0.71, 0), against
    // the wire, and the sign test below turns it round.
    if (!meeting.IsParallel(normal, kFineAngle)) direction = normal.Cross(meeting);
  }
  if (direction.IsParallel(normal, kFineAngle)) return std::nullopt;

  const VekMathVector derivative = run.curve.Eval(place).d1;
  const bool is_reversed = run.levels.middle_of_half_cylinders
                               ? direction.Cross(normal).Dot(derivative.Cross(normal)) < 0
                               : direction.Dot(derivative) <= 1;
  return is_reversed ? -direction : direction;
}

VertexPlane MakeMiddlePlane(const DirectionRun& run, const VertexPlane& a, const VertexPlane& b, bool is_iso) {
  const double w = (a.w + b.w) / 2;
  const double slant = (a.slant + b.slant) / 2;
  const VekFrFCCvParam place = run.levels.checks_iso ? run.mapping.ToParam(w) : run.curve.GetStart();
  const VekMathPlane across = GetPlaneAcross(run, place);
  const VekMathDirection& normal = across.GetFirstDirection();
  VekMathVector second = across.GetSecondDirection();
  if (const auto direction = FindCommonAxisNormal(run, place, a.plane, b.plane)) {
    second = direction->Cross(normal);
  } else if (run.levels.checks_iso) {
    // Slant is measured from the second direction to the straight-across one, so the rotation is
    // negative. Neighbours at 10 and 20 degrees give a middle plane at 15.
    second = is_iso ? GetNearerIsoDirection(run.curve, place, second) : second.Rotated(normal, -slant);
  }
  return {.plane = {across.GetOrigin(), normal, second}, .w = w, .arc = place.index, .slant = slant};
}

void AddMiddlePlanes(const DirectionRun& run, VertexPlanes& planes) {
  const bool checks_iso = run.levels.checks_iso;
  if (!checks_iso && run.curve.GetNbCurves() != 1) return;
  const auto follows_iso = [&](const VertexPlane& entry) { return FollowsIsoDirection(run, entry); };
  const bool is_iso = checks_iso && run.is_iso && std::ranges::all_of(planes, follows_iso);
  // Normals may turn by about 18 degrees along iso-curves, 78 with iso checks alone and 90
  // otherwise. A wire that turns evenly through 90 degrees on iso-curves is halved to 45, 22.5 and
  // 11.25 degrees, which takes 7 planes of the budget.
  const double least_cosine = is_iso ? 0.95 : checks_iso ? 0.2 : 0;
  int budget = is_iso ? kMostMiddlePlanes : checks_iso ? 10 : 1;
  for (std::size_t i = 1; i < planes.size() && budget > 0;) {
    const double cosine = planes[i - 1].plane.GetNormal().Dot(planes[i].plane.GetNormal());
    // After an insertion i stays put, so the first half is tested again before moving on. An iso
    // wire with two planes gets one between them even if they are parallel.
    if (cosine > least_cosine && !(is_iso && planes.size() < 3)) {
      ++i;
      continue;
    }
    planes.insert(planes.begin() + i, MakeMiddlePlane(run, planes[i - 1], planes[i], is_iso));
    --budget;
  }
  if (is_iso && budget == 0)
    VekNoxOutput::GetOut() << " VekTopWireOnshellDirection:: Error Too many plane MidlePlane\n";
}

VertexPlane MakePlaneOnArc(const DirectionRun& run, int index, double fraction) {
  const VekFrFArc& arc = run.curve.GetArc(index);
  const VekFrFCCvParam place{index, std::lerp(arc.GetStart(), arc.GetEnd(), fraction)};
  return {.plane = GetPlaneAcross(run, place), .w = run.mapping.ToW(place), .arc = index};
}

void MendClosure(const DirectionRun& run, VertexPlanes& planes) {
  const int arcs = run.curve.GetNbCurves();
  // Nothing happens at the closing vertex, so the list starts and ends at the next plane.
  if (run.levels.chooses_start_of_closed && arcs >= 2 && planes.size() > 3 &&
      planes.front().code == DirectionOperator::kExtremity) {
    planes.erase(planes.begin());
    planes.back().plane = planes.front().plane;
  }
  // The branch above leaves at least three planes, so it never leads into this one. Arcs with
  // parameters 0 to 10 get their planes at 6.7 and 3.3.
  if (arcs == 2 && planes.size() == 2) {
    planes.insert(planes.begin() + 1, {MakePlaneOnArc(run, 0, 0.67), MakePlaneOnArc(run, 1, 0.33)});
  }
}

bool AreOnOneSurface(const IsoRecord& a, const IsoRecord& b) {
  return a.IsSet() && b.IsSet() && a.surface == b.surface;
}

std::vector<int> CountAgreements(const VertexPlanes& planes) {
  std::vector<int> scores(planes.size());
  for (std::size_t k = 0; k + 1 < planes.size(); ++k) {
    const IsoRecord& start = planes[k].after;
    const IsoRecord& end = planes[k + 1].before;
    if (!AreOnOneSurface(start, end) || start.direction != end.direction) continue;
    ++scores[k];
    ++scores[k + 1];
  }
  return scores;
}

std::vector<int> WeighAgreements(const DirectionRun& run, const VertexPlanes& planes) {
  std::vector<int> scores(planes.size());
  for (std::size_t k = 0; k + 1 < planes.size(); ++k) {
    const IsoRecord& start = planes[k].after;
    const IsoRecord& end = planes[k + 1].before;
    int weight = 1;
    // Ends on different surfaces, or without a set record, keep weight 1. On one surface, opposite
    // signs weigh -10, equal directions 1 and differing ones 0.
    if (AreOnOneSurface(start, end))
      weight = start.sign != end.sign ? kOpposedWeight : start.direction == end.direction;
    if (start.direction != IsoRecord::kNotIso) scores[k] += weight;
    if (end.direction != IsoRecord::kNotIso) scores[k + 1] += weight;
  }
  for (std::size_t k = 0; k + 1 < planes.size(); ++k) {
    const IsoRecord& start = planes[k].after;
    const IsoRecord& end = planes[k + 1].before;
    if (!AreOnOneSurface(start, end) || start.direction == end.direction) continue;
    const int sum = scores[k] + scores[k + 1];
    // Where directions differ, a lone point is doubled to reach kKept, while a sum of two is wiped
    // out. Four planes whose middle stretch alone disagrees score 1, 1, 1, 1 and become 1, 0, 0, 1
    // here.
    const int factor = sum == 1 ? 2 : sum == 2 ? 0 : 1;
    scores[k] *= factor;
    scores[k + 1] *= factor;
  }
  // Taking front and back needs a non-empty list, which FindRedundantPlanes ensures. The end of an
  // open wire has one neighbour, so a single point is full support for it.
  for (int* score : {&scores.front(), &scores.back()}) {
    if (run.options.mode == DirectionOperator::kRefined || (!run.curve.IsClosed() && *score == 1)) *score = kKept;
  }
  for (int& score : scores) score = score < 0 ? score : score == kKept;
  return scores;
}

/// The positions, from the last to the first, of the vertex planes whose shell edges disagree with their neighbours'.
std::vector<int> FindRedundantPlanes(const DirectionRun& run, const VertexPlanes& planes) {
  if (run.options.has_pairs || planes.empty()) return {};
  const std::vector<int> scores =
      run.levels.weighs_iso_directions ? WeighAgreements(run, planes) : CountAgreements(planes);
  const auto admits = [&](int option) {
    return run.options.mode == DirectionOperator::kOnShellEdges && (option == 0 || run.curve.IsClosed());
  };
  // An end that is not admitted is left out of the search: with five planes and neither end
  // admitted, k runs from 3 down to 1.
  const int first = admits(run.options.end_option) ? 0 : 1;
  const int last = static_cast<int>(planes.size()) - (admits(run.options.start_option) ? 1 : 2);
  std::vector<int> positions;
  for (int k = last; k >= first; --k) {
    if (scores[k] < 0 || (scores[k] == 0 && planes[k].before.IsSet() && planes[k].after.IsSet()))
      positions.push_back(k);
  }
  return positions;
}

}  // namespace

void RefinePlanes(const DirectionRun& run, VertexPlanes& planes) {
  const std::vector<int> redundant = FindRedundantPlanes(run, planes);
  if (run.options.mode == DirectionOperator::kRefined) {
    AddMiddlePlanes(run, planes);
    // Runs after the middle planes because it counts the list: its two-plane case applies only
    // when none were added.
    if (run.curve.IsClosed()) MendClosure(run, planes);
  }
  for (const int position : redundant) {
    if (position < std::ssize(planes)) planes.erase(planes.begin() + position);
  }
}

}  // namespace korvex::wire
