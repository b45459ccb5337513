#pragma once

#include <vek/topology/domain.h>
#include <vek/topology/face.h>

/// Faces joined along their edges: a skin, or a boundary of a volume. A face's normal times its sign here is the
/// outward normal; across a shared edge, side times sign is opposite in the two faces.
class VEK_API VekShell final : public VekDomain {
 public:
  VEK_GEOMETRY_CLASS(VekShell, VekDomain, kShell);

  static VekShell* Create(VekGeoFactory& factory, std::span<const VekOrientedFace> faces = {});

  bool IsClosed() const override;

  int GetNbFaces() const { return GetNbCells(); }
  VekFace* GetFace(int rank) const { return static_cast<VekFace*>(GetCell(rank)); }
  VekOrientedRange<VekFace> GetOrientedFaces() const { return VekOrientedRange<VekFace>(GetEntries()); }
  std::vector<VekFace*> GetFaces() const { return GetOrientedFaces().ToCells(); }
  std::vector<VekEdge*> GetEdges() const;
  std::vector<VekVertex*> GetVertices() const;

  /// The free edges in the order of faces and loops, signed to have the shell on their left seen from outside.
  std::vector<VekOrientedEdge> GetFreeEdges() const;
  /// The same edges in closed chains, each starting with its first edge in that order.
  std::vector<std::vector<VekOrientedEdge>> GetFreeBorders() const;

  VekDomain* CreateLike() const override;
  static VekGeometry* Read(VekObjectReader& reader);

 private:
  explicit VekShell(VekGeoFactory& factory) : VekDomain(factory, 2) {}

  VekGeometry* Clone(VekCloneManager& manager) const override;
};
