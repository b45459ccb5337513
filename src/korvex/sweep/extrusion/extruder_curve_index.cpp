/*
 * Records where each given edge lies on a composite curve, as an arc with limits and an
 * orientation, and hands the places out by position. RegisterSpecCurves replaces the whole record
 * and adds one place per edge in the order given, so Lookup's positions follow that order.
 */
#include <korvex/sweep/extruder_curve_index.h>
#include <vek/base/error.h>
#include <vek/geometry/operators/distance.h>
#include <vek/topology/edge.h>

namespace {

[[noreturn]] void ThrowNotFound() {
  VekThrowInput(VekKorvexInputError::kBadInput, {"VekExtruderUtilities", "Spec crv not found in geometric data"});
}

/// The share of an edge's place that a part of the edge has.
VekFrFEdgePlace Narrow(VekFrFEdgePlace place, const VekExtrudedEdge& part, const VekCurve& curve) {
  const VekCrvLimits whole = part.edge->GetLimits();
  if (part.limits == whole) return place;
  const VekDistanceMinPtCrv feet(curve, place.limits);
  const auto on_arc = [&](VekCrvParam param) {
    // On a reversed arc the share counts from the other end: 0.25 of the edge is 0.75 of the arc.
    // Inner points are then refined by distance from this guess, while the ends are taken as they
    // are.
    const double fraction = place.orientation > 0 ? whole.FractionOf(param) : 1 - whole.FractionOf(param);
    const VekCrvParam guess = place.limits.At(fraction);
    return fraction == 0 || fraction == 1 ? guess : feet.Follow(part.edge->GetPoint(param), guess).param;
  };
  place.limits = VekCrvLimits::Between(on_arc(part.limits.low), on_arc(part.limits.high));
  return place;
}

}  // namespace

void VekExtruderCurveIndex::RegisterSpecCurves(const VekFrFCompositeCurve& curve,
                                               std::span<const VekExtrudedEdge> edges) {
  places_.clear();
  for (const VekExtrudedEdge& part : edges) {
    if (const auto place = VekFindEdgeOnArcs(curve, *part.edge, places_.empty() ? 0 : places_.back().arc)) {
      places_.push_back(Narrow(*place, part, curve.GetCurve(place->arc)));
    } else if (std::ssize(edges) == curve.GetNbCurves()) {
      const VekFrFArc& arc = curve.GetArc(GetCount());
      places_.push_back({GetCount(), arc.limits, static_cast<VekOrientation>(arc.orientation * part.travel)});
    } else {
      ThrowNotFound();
    }
  }
}

const VekFrFEdgePlace& VekExtruderCurveIndex::Lookup(int position) const {
  // Positions count from 1: position 1 reads places_[0], and 0 is refused.
  if (position < 1 || position > GetCount()) ThrowNotFound();
  return places_[position - 1];
}
