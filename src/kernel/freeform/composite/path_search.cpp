/*
 * Searches a path of arcs for the point nearest to a given one, and for the places where a signed
 * height vanishes. The path's tree of bounds rules out stretches that cannot matter, and the
 * pieces that remain are solved one by one. The two searches for a nearest answer share their
 * limit with the tree by reference, so an early answer prunes the rest.
 */
#include "freeform/composite/path_search.h"

#include <vek/base/error.h>
#include <vek/math/solvers.h>

#include <set>

namespace vek::freeform {
namespace {

bool IsFreeEnd(const ArcPath& path, const VekFrFCCvParam& place) {
  const VekFrFArc& arc = path.GetArc(place.index);
  return (place.param == arc.GetStart() && !path.GetNeighbor(place.index, -1)) ||
         (place.param == arc.GetEnd() && !path.GetNeighbor(place.index, 1));
}

std::vector<VekFrFCCvParam> SolvePiece(const ZeroSearch& search, const Piece& piece) {
  // A junction offers just its two sides: heights of 0.003 and -0.001 differ in sign, and the end
  // is returned, being closer to zero. A height of exactly 0 on either side counts too.
  if (piece.is_junction) {
    const double before = search.height(piece.start), after = search.height(piece.end);
    if (before * after > 0) return {};
    return {std::abs(before) <= std::abs(after) ? piece.start : piece.end};
  }
  const VekTolerance& tolerance = search.path.GetTolerance();
  const int index = piece.start.index;
  const VekCrvLimits limits = piece.GetLimits();
  const VekMathRoots solved = SolveFunctionX(
      [&](double param) {
        return search.height({index, param});
      },
      {limits.low, limits.high}, {tolerance.LengthEpsilon(), 2});
  // Here the whole piece is a solution, so the place nearest to the origin stands for it.
  if (solved.diagnostic == VekMathDiagnostic::kIdenticallyZero) {
    const VekDistanceMinPtCrv projector(*search.path.GetArc(index).curve, limits);
    return {{index, projector.Nearest(search.origin).param}};
  }
  std::vector<VekFrFCCvParam> zeros;
  for (double root : solved.roots) zeros.push_back({index, root});
  if (!zeros.empty()) return zeros;
  // An end that stops just short of zero gives the solver no root. Only ends without a neighbour
  // get this allowance.
  for (const VekFrFCCvParam& end : {piece.start, piece.end}) {
    if (IsFreeEnd(search.path, end) && std::abs(search.height(end)) <= tolerance.Resolution()) zeros.push_back(end);
  }
  return zeros;
}

VekFrFCCvPoint Describe(const ArcPath& path, VekFrFCCvParam place, const VekMathPoint& origin) {
  const bool at_closure = path.IsClosed() && place.index == path.GetArcCount() - 1 &&
                          path.GetLength() - path.LengthAt(place) <= path.GetTolerance().SmallLength();
  // Both sides of the closure become the same place, so that equal answers can merge when sorted.
  if (at_closure) place = path.AtFractionOfArc(0, 0);
  const VekMathPoint point = path.EvalPoint(place);
  return {place, point, point.DistanceTo(origin)};
}

}  // namespace

VekFrFCCvPoint FindNearestPoint(const ArcPath& path, const VekMathPoint& point) {
  VekFrFCCvPoint best{{}, {}, kOutOfReach};
  std::set<int> seen;
  const auto visit = [&](int piece) {
    const int index = path.GetPieces()[piece].start.index;
    // An arc may be cut into several pieces, but its projector needs to be asked only once.
    if (!seen.insert(index).second) return;
    const VekCurveFoot foot = path.GetProjector(index).Nearest(point);
    if (foot.distance < best.distance) best = {{index, foot.param}, foot.point, foot.distance};
  };
  path.GetTree().Search([&](const PathBound& bound) { return bound.DistanceTo(point); }, best.distance, visit);
  // Coordinates that are not finite make each reach infinite or not a number. Neither is below the
  // infinite starting limit, so nothing is visited.
  if (seen.empty()) VekThrow<VekFrFOpeInputError>("FrFOpeInNotFinite", "a point to project is not finite");
  return best;
}

std::vector<VekFrFCCvPoint> ZeroSearch::FindAll() const {
  std::vector<VekFrFCCvPoint> found;
  const auto visit = [&](int piece) {
    for (const auto& zero : SolvePiece(*this, path.GetPieces()[piece])) found.push_back(Describe(path, zero, origin));
  };
  tree.Search([&](const PathBound& bound) { return may_vanish(bound) ? 0 : kOutOfReach; }, kOutOfReach, visit);
  // Adjoining pieces can both report a zero at their common end; the sorting drops the second.
  return SortAlong(path, found, &VekFrFCCvPoint::param, path.GetTolerance().Resolution());
}

std::optional<VekFrFCCvPoint> ZeroSearch::FindNearest() const {
  std::optional<VekFrFCCvPoint> best;
  double limit = kOutOfReach;
  const auto visit = [&](int piece) {
    for (const VekFrFCCvParam& zero : SolvePiece(*this, path.GetPieces()[piece])) {
      const VekFrFCCvPoint candidate = Describe(path, zero, origin);
      if (candidate.distance >= limit) continue;
      best = candidate;
      // A later zero must be nearer by more than the length epsilon, so near ties neither open
      // further pieces nor replace the first answer.
      limit = candidate.distance - path.GetTolerance().LengthEpsilon();
    }
  };
  tree.Search([&](const PathBound& bound) { return may_vanish(bound) ? bound.DistanceTo(origin) : kOutOfReach; }, limit,
              visit);
  return best;
}

}  // namespace vek::freeform
