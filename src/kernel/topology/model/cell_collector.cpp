#include "topology/model/cell_collector.h"

#include <vek/topology/topology.h>

namespace vek::topology {

void CellCollector::Add(const VekDomain& domain) {
  if (domain.GetDimension() < dimension_ || !IsNew(&domain)) return;
  for (const auto [cell, orientation] : domain.GetOrientedCells()) Add(cell, orientation);
}

void CellCollector::Add(VekCell* cell, VekOrientation orientation) {
  if (!cell || cell->GetDimension() < dimension_) return;
  if (cell->GetDimension() == dimension_) {
    if (IsNew(cell)) cells_.push_back(cell);
  } else if (const auto* edge = cell->As<VekEdge>()) {
    Add(edge->GetStartVertex(orientation));
    Add(edge->GetEndVertex(orientation));
  } else if (const auto* face = cell->As<VekFace>()) {
    for (const VekLoop* loop : face->GetLoops()) Add(*loop);
  } else if (const auto* volume = cell->As<VekVolume>()) {
    for (const VekShell* shell : volume->GetShells()) Add(*shell);
  }
}

}  // namespace vek::topology
