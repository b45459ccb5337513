/*
 * Builds one wire body from loose cells: the overloads for edges and plain cells pass down to the
 * one for oriented cells, which creates the body.
 */
#include "silhouette/wire_body.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/topology.h>

namespace korvex::silhouette {

VekBody* MakeWireBody(VekGeoFactory& factory, std::span<const VekOrientedCell> cells) {
  VekBody* body = VekBody::Create(factory);
  // Both steps run inside the catch, so an error from either one leads to the removal below.
  const VekRef<VekError> failure = VekCatch([&] {
    VekCreateTopCreateDomains(*body, cells);
    body->Complete();
  });
  if (!failure) return body;
  factory.Remove(body, VekRemoveMode::kAlone);
  return nullptr;
}

VekBody* MakeWireBody(VekGeoFactory& factory, const std::vector<VekCell*>& cells) {
  std::vector<VekOrientedCell> oriented;
  oriented.reserve(cells.size());
  for (VekCell* cell : cells) oriented.push_back({cell, 1});
  return MakeWireBody(factory, std::span<const VekOrientedCell>(oriented));
}

VekBody* MakeWireBody(VekGeoFactory& factory, const std::vector<VekEdge*>& edges) {
  // A vector of edge pointers does not convert to one of cell pointers, hence the copy.
  return MakeWireBody(factory, std::vector<VekCell*>(edges.begin(), edges.end()));
}

}  // namespace korvex::silhouette
