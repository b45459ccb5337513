#pragma once

#include <vek/topology/domain.h>

class VekPolyBody;

/// A skin or a solid given by triangles. It has no cells.
class VEK_API VekPolyDomain final : public VekDomain {
 public:
  VEK_GEOMETRY_CLASS(VekPolyDomain, VekDomain, kPolyDomain);

  /// A domain of dimension 2 or 3 that shares the polyhedral body.
  static VekPolyDomain* Create(VekGeoFactory& factory, VekPolyBody& poly_body, int dimension);

  bool IsClosed() const override { return GetDimension() == 3; }
  VekMathBox GetBoundingBox() const override;
  VekPolyBody& GetPolyBody() const { return *poly_body_; }

  VekDomain* CreateLike() const override;
  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekPolyDomain(VekGeoFactory& factory, VekPolyBody& poly_body, int dimension);

  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

  VekRef<VekPolyBody> poly_body_;
};
