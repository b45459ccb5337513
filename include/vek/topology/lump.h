#pragma once

#include <vek/topology/domain.h>
#include <vek/topology/volume.h>

/// A solid: as a rule one volume, with sign +1.
class VEK_API VekLump final : public VekDomain {
 public:
  VEK_GEOMETRY_CLASS(VekLump, VekDomain, kLump);

  static VekLump* Create(VekGeoFactory& factory);
  /// A lump of one new volume that is bounded by these shells, the outer one first.
  static VekLump* Create(VekGeoFactory& factory, std::span<VekShell* const> shells);

  bool IsClosed() const override { return GetNbCells() > 0; }

  VekVolume* GetVolume(int rank) const { return static_cast<VekVolume*>(GetCell(rank)); }
  std::vector<VekVolume*> GetVolumes() const { return VekOrientedRange<VekVolume>(GetEntries()).ToCells(); }
  /// The shells of all its volumes.
  std::vector<VekShell*> GetShells() const;

  VekDomain* CreateLike() const override;
  static VekGeometry* Read(VekObjectReader& reader);

 private:
  explicit VekLump(VekGeoFactory& factory) : VekDomain(factory, 3) {}

  VekGeometry* Clone(VekCloneManager& manager) const override;
};
