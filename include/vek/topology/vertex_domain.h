/*
 * Presents one vertex as a domain of a body, held as the domain's cell of rank 1.
 */
#pragma once

#include <vek/topology/domain.h>
#include <vek/topology/vertex.h>

/// An isolated vertex of a body.
class VEK_API VekVertexDomain final : public VekDomain {
 public:
  VEK_GEOMETRY_CLASS(VekVertexDomain, VekDomain, kVertexInVolume);

  static VekVertexDomain* Create(VekVertex& vertex);

  bool IsClosed() const override { return false; }
  // The cast is unchecked: it relies on cell 1 being a VekVertex, the type that Create takes.
  VekVertex* GetVertex() const { return static_cast<VekVertex*>(GetCell(1)); }

  VekDomain* CreateLike() const override;
  static VekGeometry* Read(VekObjectReader& reader);

 private:
  explicit VekVertexDomain(VekGeoFactory& factory) : VekDomain(factory, 0) {}

  VekGeometry* Clone(VekCloneManager& manager) const override;
};
