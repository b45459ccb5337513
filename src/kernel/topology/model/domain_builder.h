#pragma once

#include <vek/geometry/factory.h>
#include <vek/topology/domain.h>

namespace vek::topology {

/// A new, claimed domain of these cells. If one is refused, nothing is left behind and no cell loses its claim.
template <class Domain, class Cell>
Domain* CreateDomain(VekGeoFactory& factory, std::span<const VekOriented<Cell>> cells) {
  VekFactoryScope scope(factory);
  Domain* domain = factory.Make<Domain>();
  std::vector<VekOrientedCell> untyped;
  untyped.reserve(cells.size());
  for (const auto [cell, orientation] : cells) untyped.push_back({cell, orientation});
  domain->SetCells(untyped);
  return scope.Keep(domain);
}

}  // namespace vek::topology
