/*
 * Turns stretches of an edge, and the vertices between them, into cells that lie on a support
 * body. For a stretch, the edge's curve first gains geometry on the carrying face or border, and a
 * new edge is created and linked only if that succeeds. For a vertex, the cell where its edges'
 * carriers meet is located, then points are added on the curves and surfaces around that cell. The
 * carriers must therefore be known before a vertex is laid. Both paths measure through the same
 * locator, whose tolerance decides what still counts as on the support.
 */
#include "modeling/laydown/laid_cells.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/points.h>

#include <algorithm>

#include "modeling/builders/edge_geometry.h"

namespace vek::modeling {
namespace {

bool AddFaceGeometry(VekEdgeCurve& curve, const VekCrvLimits& limits, const VekFace& face, SupportLocator& locator) {
  const double resolution = face.GetFactory().GetResolution();
  VekSurface& surface = *face.GetSurface();
  // A p-curve that already covers the limits, give or take the resolution, is kept and spares the
  // projection.
  const VekPCurve* const known = curve.GetPCurve(surface, limits);
  if (known && curve.GetRange(*known).Contains(limits, resolution)) return true;

  const auto foot = [&](double fraction) { return locator.FindFoot(face, curve.EvalPoint(limits.At(fraction))); };
  const VekSurfaceFoot middle = foot(0.5);
  const double small = face.GetFactory().GetTolerance().SmallLength();
  // The middle is compared with both ends, not the ends with each other: a closed stretch has
  // coinciding ends but a distant middle. A line perpendicular to a plane has all three feet in
  // one point and is refused.
  if (middle.point.DistanceTo(foot(0).point) <= small && middle.point.DistanceTo(foot(1).point) <= small) return false;
  const double distance = AddProjection(curve, limits, surface, locator.GetSurroundings(face), middle.param);
  return distance <= locator.GetTolerance() + resolution;
}

// Prefers the straight map through the first and last pair, and keeps the whole table only if some
// pair strays from it by more than `slack`. For (0, 0), (1, 2.5), (2, 4) the straight map gives 2
// at 1, so a slack below 0.5 yields the table. Needs at least one pair.
VekParamMap MakeMap(std::vector<VekParamMap::Pair> pairs, double slack) {
  const VekParamMap affine = VekParamMap::Through(pairs.front(), pairs.back());
  const auto fits = [&](const VekParamMap::Pair& pair) { return std::abs(affine.Map(pair.from) - pair.to) <= slack; };
  return std::ranges::all_of(pairs, fits) ? affine : VekParamMap::Table(std::move(pairs));
}

/// Makes the border's edge curve, and with it its p-curves, a member of `curve`.
bool AddBorderGeometry(VekEdgeCurve& curve, const VekCrvLimits& limits, const VekEdge& border,
                       SupportLocator& locator) {
  if (curve.Contains(*border.GetCurve())) return true;
  const VekTolerance& tolerance = border.GetFactory().GetTolerance();
  double gap = 0;
  const auto pair_at = [&](double fraction) {
    const VekCurveFoot foot = locator.FindFoot(border, curve.EvalPoint(limits.At(fraction)));
    gap = std::max(gap, foot.distance);
    return VekParamMap::Pair{limits.At(fraction), foot.param};
  };

  constexpr int kSteps = 32;
  std::vector<VekParamMap::Pair> pairs = {pair_at(0)};
  const VekParamMap::Pair last = pair_at(1);
  // The direction along the border is read from these two values, so equal ones leave no map to
  // build.
  if (std::abs(last.to - pairs.front().to) <= tolerance.LengthEpsilon()) return false;
  for (int i = 1; i < kSteps; ++i) {
    // Where the stretch passes an end of the border, the feet stand still.
    const VekParamMap::Pair pair = pair_at(1.0 * i / kSteps);
    // Keeps a foot only if it lies strictly between the last kept one and the final one, so the
    // map is strictly monotonic in either direction. Feet 0, 0, 3, 2, 10 become 0, 3, 10. Dropped
    // samples still count in `gap`.
    if ((pair.to - pairs.back().to) * (last.to - pair.to) > 0) pairs.push_back(pair);
  }
  pairs.push_back(last);
  curve.AddCurve(*border.GetCurve(), MakeMap(std::move(pairs), tolerance.LengthEpsilon()), gap);
  return true;
}

// Accepts the nearest cell if it is part of every carrier, which holds trivially without carriers.
// With two adjacent faces as carriers, a point found inside one is not part of the other, so wider
// searches look for their common edge or vertex.
SupportPoint LocateJunction(const VekMathPoint& position, std::span<VekCell* const> carriers, SupportLocator& locator) {
  const double resolution = locator.GetSupport().GetFactory().GetResolution();
  const double wide = 2 * locator.GetTolerance();
  const auto is_shared = [&](const SupportPoint& place) {
    return std::ranges::all_of(carriers, [&](const VekCell* carrier) { return carrier->Includes(*place.cell); });
  };
  const SupportPoint nearest = locator.Locate(position, resolution, resolution);
  if (!nearest.cell || is_shared(nearest)) return nearest;
  // The small vertex snap goes first, so that a shared edge is not passed over for a vertex that
  // is merely within twice the tolerance.
  for (const double vertex_snap : {resolution, wide}) {
    const SupportPoint snapped = locator.Locate(position, wide, vertex_snap);
    if (is_shared(snapped)) return snapped;
  }
  return nearest;
}

void AddPoints(VekVertex& vertex, const SupportPoint& place, const VekBody& support) {
  VekGeoFactory& factory = support.GetFactory();
  const auto add_on_face = [&](const VekFace& face, const VekSurParam& uv) {
    // Faces around a corner are reached once through each of their edges there; the check keeps
    // one point per surface.
    if (vertex.GetMacroPoint().GetPointOn(*face.GetSurface())) return;
    vertex.AddPoint(*factory.CreatePointOnSurface(*face.GetSurface(), uv));
  };
  const auto add_on_edge = [&](const VekEdge& edge, VekCrvParam param) {
    if (!vertex.GetMacroPoint().GetPointOn(*edge.GetCurve())) {
      vertex.AddPoint(*factory.CreatePointOnEdgeCurve(*edge.GetCurve(), param));
    }
    for (const VekFace* face : edge.GetFaces(support)) add_on_face(*face, face->GetParamOn(edge, param));
  };

  if (const auto* face = place.cell->As<VekFace>()) add_on_face(*face, place.uv);
  if (const auto* edge = place.cell->As<VekEdge>()) add_on_edge(*edge, place.param);
  if (const auto* corner = place.cell->As<VekVertex>()) {
    for (const VekEdge* edge : corner->GetEdges(support)) add_on_edge(*edge, edge->GetParamAt(*corner));
  }
}

/// Older links to the support are less exact than this one.
void Link(VekCell& cell, const VekCell& carrier, const VekBody& support) {
  cell.UnsetCutting(support);
  cell.AddSupport(carrier);
}

}  // namespace

VekEdge* LayStretch(const VekEdge& original, const Stretch& stretch, SupportLocator& locator) {
  VekEdgeCurve& curve = WrapEdgeCurve(*original.GetCurve());
  const auto* const face = stretch.cell->As<VekFace>();
  // A carrier that is not a face is dereferenced as an edge, so `stretch.cell` must be one of the
  // two and not null.
  const bool is_laid = face ? AddFaceGeometry(curve, stretch.limits, *face, locator)
                            : AddBorderGeometry(curve, stretch.limits, *stretch.cell->As<VekEdge>(), locator);
  if (!is_laid) return nullptr;

  VekEdge& edge = *VekEdge::Create(original.GetFactory());
  const auto [low, high] = stretch.limits;
  // Limits run from low to high; against the curve's sense, a stretch from 2 to 5 starts at 5 and
  // ends at 2.
  original.GetSense() > 0 ? edge.SetCurve(curve, low, high) : edge.SetCurve(curve, high, low);
  edge.SetJunctionStatus(original.GetJunctionStatus());
  InheritSupports(edge, original);
  Link(edge, *stretch.cell, locator.GetSupport());
  return &edge;
}

VekCell* LayVertex(VekVertex& vertex, const VekMathPoint& position, std::span<VekCell* const> carriers,
                   SupportLocator& locator) {
  SupportPoint place = LocateJunction(position, carriers, locator);
  if (!place.cell) {
    if (carriers.empty()) return nullptr;
    // The edge ends at the very limit of the tolerance.
    place.cell = carriers.front();
    // `AddPoints` reads the parameters that belong to the kind of cell, so they must be computed
    // for the substituted carrier.
    if (const auto* face = place.cell->As<VekFace>()) place.uv = locator.FindFoot(*face, position).param;
    if (const auto* edge = place.cell->As<VekEdge>()) place.param = locator.FindFoot(*edge, position).param;
  }
  AddPoints(vertex, place, locator.GetSupport());
  Link(vertex, *place.cell, locator.GetSupport());
  return place.cell;
}

}  // namespace vek::modeling
