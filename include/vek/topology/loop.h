#pragma once

#include <vek/topology/edge_chain.h>

/// A closed chain of edges that bounds a face and has it on its left (see `VekFace`).
class VEK_API VekLoop final : public VekEdgeChain {
 public:
  VEK_GEOMETRY_CLASS(VekLoop, VekEdgeChain, kLoop);

  static VekLoop* Create(VekGeoFactory& factory, std::span<const VekOrientedEdge> edges = {});

  int GetLocation() const override { return 2; }
  /// The one face that the loop bounds; null until it is added to a face.
  VekFace* GetFace() const;

  VekDomain* CreateLike() const override;
  static VekGeometry* Read(VekObjectReader& reader);

 private:
  explicit VekLoop(VekGeoFactory& factory) : VekEdgeChain(factory) {}

  VekGeometry* Clone(VekCloneManager& manager) const override;
};
