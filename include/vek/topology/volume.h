#pragma once

#include <vek/topology/cell.h>

/// A cell of dimension 3: the matter inside an outer shell and outside any inner ones. In every shell, a void's too,
/// the outward normals point out of the matter.
class VEK_API VekVolume final : public VekCell {
 public:
  VEK_GEOMETRY_CLASS(VekVolume, VekCell, kVolume);

  /// A volume with no shell yet.
  static VekVolume* Create(VekGeoFactory& factory);

  int GetDimension() const override { return 3; }
  VekMathBox GetBoundingBox() const override;

  /// Adds a shell. The first is the outer one.
  void AddShell(VekShell& shell);
  void RemoveShell(VekShell& shell);

  int GetNbShells() const { return static_cast<int>(shells_.size()); }
  /// Ranks count from 1; shell 1 is the outer one.
  VekShell* GetShell(int rank) const;
  VekShell* GetOuterShell() const { return GetShell(1); }
  std::vector<VekShell*> GetShells() const;
  /// +1 for the outer shell, -1 for a void, unknown for a shell of another volume.
  VekOrientation GetLocationOf(const VekShell& shell) const;

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  explicit VekVolume(VekGeoFactory& factory);
  ~VekVolume() override;

  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;
  void ListUsed(std::vector<const VekGeometry*>& used) const override;

  std::vector<VekRef<VekShell>> shells_;
};
