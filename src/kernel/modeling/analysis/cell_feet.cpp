/*
 * Finds the feet of a point on a single cell, choosing the method by the cell's type. The tools
 * for a face or an edge are built by the first `Find` and kept for later calls on the same object.
 */
#include "modeling/analysis/cell_feet.h"

#include <vek/geometry/curves.h>
#include <vek/topology/topology.h>

namespace vek::modeling {

CellFeet::CellFeet(VekCell& cell) : cell_(&cell), box_(cell.GetBoundingBox()) {}

std::vector<VekMathPoint> CellFeet::Find(const VekMathPoint& point) const {
  std::vector<VekMathPoint> feet;
  if (const auto* face = cell_->As<VekFace>()) {
    // Both tools are built together, so testing one covers the other.
    if (!on_surface_) {
      classifier_.emplace(*face);
      on_surface_.emplace(*face->GetSurface(), face->Get2DBoundingBox());
    }
    for (const VekSurfaceFoot& foot : on_surface_->All(point)) {
      if (classifier_->Locate(foot.param, 0).position == VekFacePosition::kInside) feet.push_back(foot.point);
    }
  } else if (const auto* edge = cell_->As<VekEdge>()) {
    if (!on_curve_) on_curve_.emplace(*edge->GetCurve(), edge->GetLimits());
    for (const VekCurveFoot& foot : on_curve_->All(point)) feet.push_back(foot.point);
  } else {
    feet.push_back(cell_->As<VekVertex>()->GetPosition());
  }
  return feet;
}

}  // namespace vek::modeling
