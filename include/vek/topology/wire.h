#pragma once

#include <vek/topology/edge_chain.h>

/// A chain of edges, open or closed, free in space.
class VEK_API VekWire final : public VekEdgeChain {
 public:
  VEK_GEOMETRY_CLASS(VekWire, VekEdgeChain, kWire);

  static VekWire* Create(VekGeoFactory& factory, std::span<const VekOrientedEdge> edges = {});

  VekDomain* CreateLike() const override;
  static VekGeometry* Read(VekObjectReader& reader);

 private:
  explicit VekWire(VekGeoFactory& factory) : VekEdgeChain(factory) {}

  VekGeometry* Clone(VekCloneManager& manager) const override;
};
