/*
 * Keeps a wire, its composite curve and the lists that run parallel to the curve's arcs in step.
 * BuildCurve has to come first, as the other members of Section dereference the curve. Afterwards
 * the curve may be reversed or replaced, and places are then expressed as fractions of the work
 * wire's length so that they keep their meaning.
 */
#include "wire/homogenization/section.h"

#include <korvex/wire/composite_curve_creator.h>
#include <vek/freeform/composite/mapping.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>

#include <algorithm>

namespace korvex::homogenization {

// Both limits belong to the stretch. When it starts at 0.8 and ends at 0.3 it runs through the
// closure: 0.9 and 0.1 lie inside, 0.5 does not.
bool Stretch::Contains(double along) const {
  const bool after_start = along >= from.along;
  const bool before_end = along <= to.along;
  return from.along <= to.along ? after_start && before_end : after_start || before_end;
}

void Section::BuildCurve(const VekTopData& top_data) {
  if (!work) VekThrow<VekTopOpInError>("TopOpInNull", "a wire to homogenize is null");
  const VekTopData silent = top_data.WithoutJournal();
  curve = support ? CreateKVXCompositeCurve(&work->GetFactory(), &silent, work, support, edges)
                  : CreateKVXCompositeCurve(&silent, work, edges);
  if (!curve) VekThrow<VekTopOpInError>("TopOpInNull", "a wire to homogenize has no curve");
  curve_is_reversed = false;
  is_coupled.assign(CountArcs(), false);
}

void Section::AdoptCurve(VekFrFCompositeCurve& other) {
  // Reversing the old curve first brings the edges and the reversal flag into the direction of the
  // new one before it takes over.
  if (RelativeCCvOrientation(*curve, other) < 0) ReverseCurve();
  // With another number of arcs the edges can no longer be matched, so each arc gets null.
  // GetEndVertex then returns null and MakeMark places free points.
  if (other.GetNbCurves() != CountArcs()) edges.assign(other.GetNbCurves(), nullptr);
  curve = &other;
  is_coupled.assign(CountArcs(), false);
}

void Section::ReverseCurve() {
  curve = CreateCompositeCurve_InvertCcv(*curve);
  curve_is_reversed = !curve_is_reversed;
  std::ranges::reverse(edges);
}

// A place at 0.2 of a reversed curve lies at 0.8 of the work wire.
double Section::Along(const VekFrFCCvParam& place) const {
  const double w = VekFrFCompositeCurveMapping(*curve).ToW(place);
  return curve_is_reversed ? 1 - w : w;
}

VekMathVector Section::GetInputTangent(const VekFrFCCvParam& place) const {
  const VekMathVector tangent = curve->EvalTangent(place);
  // The curve may be reversed against the work wire, and that wire against the input. Two
  // reversals cancel out, so only a single one flips the tangent.
  return curve_is_reversed == work_is_inverted ? tangent : -tangent;
}

VekVertex* Section::GetEndVertex(int arc) const {
  const VekWire* wire = work->GetSingleWire();
  if (!wire || !edges[arc]) return nullptr;
  // A reversed curve leaves an edge where the wire enters it, hence the vertex one index earlier.
  return wire->GetVertex(wire->GetIndexOfEdge(*edges[arc]) - (curve_is_reversed ? 1 : 0));
}

Mark Section::MakeMark(const VekFrFCCvParam& place) const {
  VekGeoFactory& factory = input->GetFactory();
  const VekFrFArc& arc = curve->GetArc(place.index);
  VekEdge* const edge = edges[place.index];
  // Only when the arc lies on the edge's own curve can its parameter be converted and the point
  // tied to that curve. Otherwise a free point at the same position serves.
  if (edge && arc.edge_curve.Get() == edge->GetCurve()) {
    return {factory.CreatePointOnEdgeCurve(*edge->GetCurve(), arc.ToEdgeCurve(place.param)), Along(place), edge};
  }
  return {factory.CreateCartesianPoint(arc.EvalPoint(place.param)), Along(place), edge};
}

}  // namespace korvex::homogenization
