#pragma once

#include <vek/freeform/composite/proximity.h>

#include <algorithm>

#include "freeform/composite/arc_path.h"

namespace vek::freeform {

VekFrFCCvPoint FindNearestPoint(const ArcPath& path, const VekMathPoint& point);

/// Looks for the places of a path at which a signed distance vanishes. A free end within the resolution of zero counts,
/// and so does a junction across which the sign changes. A closure is reported as the start of the path.
struct ZeroSearch {
  /// In order along the path.
  std::vector<VekFrFCCvPoint> FindAll() const;
  std::optional<VekFrFCCvPoint> FindNearest() const;

  const ArcPath& path;
  const PieceTree& tree;
  VekFunctionRef<double(const VekFrFCCvParam&)> height;
  /// False for a stretch that has no zero.
  VekFunctionRef<bool(const PathBound&)> may_vanish;
  /// The point from which the distances of the answers are measured.
  VekMathPoint origin;
};

/// Runs one of the two searches for the places where a path meets a plane.
template <class Answer>
Answer CutByPlane(const ArcPath& path, const VekMathPlane& plane, Answer (ZeroSearch::*find)() const) {
  const auto height = [&](const VekFrFCCvParam& place) { return plane.SignedDistanceTo(path.EvalPoint(place)); };
  const auto may_meet = [&](const PathBound& bound) { return bound.MayMeet(plane, path.GetTolerance().Resolution()); };
  return (ZeroSearch{path, path.GetTree(), height, may_meet, plane.GetOrigin()}.*find)();
}

/// Sorts things along a path and keeps the first of those at one place, the closure being one place.
template <class Thing>
std::vector<Thing> SortAlong(const ArcPath& path, const std::vector<Thing>& things, VekFrFCCvParam Thing::*place,
                             double tolerance) {
  std::vector<std::pair<double, std::size_t>> order;
  for (std::size_t i = 0; i < things.size(); ++i) order.emplace_back(path.LengthAt(things[i].*place), i);
  std::ranges::sort(order);
  std::vector<Thing> sorted;
  double last = -kOutOfReach;
  for (const auto& [length, index] : order) {
    const bool closes = path.IsClosed() && !sorted.empty() && path.GetLength() - length + order[0].first <= tolerance;
    if (closes || length - last <= tolerance) continue;
    sorted.push_back(things[index]);
    last = length;
  }
  return sorted;
}

}  // namespace vek::freeform
