#pragma once

#include <vek/freeform/composite/edge_place.h>
#include <vek/freeform/extrusion/extruder.h>

/// Finds the edges that a sweep hands to an extruder on the arcs of the composite curve that the geometry was made for.
class KORVEX_API VekExtruderCurveIndex {
 public:
  /// Forgets the edges registered before. An edge that lies on no arc is taken for the arc of its own rank, provided
  /// that there are as many edges as arcs.
  void RegisterSpecCurves(const VekFrFCompositeCurve& curve, std::span<const VekExtrudedEdge> edges);
  /// The place of the edge at that position, from 1, among those registered.
  const VekFrFEdgePlace& Lookup(int position) const;
  int GetCount() const { return static_cast<int>(places_.size()); }

 private:
  std::vector<VekFrFEdgePlace> places_;
};
