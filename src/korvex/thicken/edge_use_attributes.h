#pragma once

#include <vek/base/dictionary.h>
#include <vek/geometry/attribute.h>
#include <vek/geometry/geometry.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/topology/edge.h>

// What a caller imposes on the side wall along a border edge of the shell: a surface or another edge. The thicken
// attaches these to the edge and never reads them back; they change no geometry. Whoever reads them finds them by
// their identifiers' names, "VekEdgeUseEdgeAttr", "VekEdgeUseGeometryAttr" and "VekEdgeUseSurfaceAttr", and reaches
// the library that made them through `VekINoxDomainBinder` under the attribute's class name.

/// The common query of the three kinds.
class VekEdgeUseAttrSchmurz : public VekNoxAttribute {
 public:
  /// The surface to use; null for the kinds that name none.
  virtual VekSurface* GetUseSurface() const { return nullptr; }
};

/// A use of unspecified geometry; it has no fields.
class VekEdgeUseGeometryAttrSchmurz final : public VekEdgeUseAttrSchmurz {
 public:
  static const VekNoxAttrId& GetId();
  const VekNoxAttrId& GetAttrId() const override { return GetId(); }
};

/// The side wall along `edge` is to follow the geometry of `use_edge`.
class VekEdgeUseEdgeAttrSchmurz final : public VekEdgeUseAttrSchmurz {
 public:
  VekEdgeUseEdgeAttrSchmurz(VekEdge* edge, VekEdge* use_edge) : edge_(edge), use_edge_(use_edge) {}
  static const VekNoxAttrId& GetId();
  const VekNoxAttrId& GetAttrId() const override { return GetId(); }

  VekEdge* GetEdge() const { return edge_.Get(); }
  VekEdge* GetUseEdge() const { return use_edge_.Get(); }

 private:
  VekWeak<VekEdge> edge_;
  VekWeak<VekEdge> use_edge_;
};

/// The side wall along `edge` is to lie on `use_surface`.
class VekEdgeUseSurfaceAttrSchmurz final : public VekEdgeUseAttrSchmurz {
 public:
  VekEdgeUseSurfaceAttrSchmurz(VekEdge* edge, VekSurface* use_surface) : use_surface_(use_surface), edge_(edge) {}
  static const VekNoxAttrId& GetId();
  const VekNoxAttrId& GetAttrId() const override { return GetId(); }

  VekSurface* GetUseSurface() const override { return use_surface_.Get(); }
  VekEdge* GetEdge() const { return edge_.Get(); }

 private:
  VekWeak<VekSurface> use_surface_;
  VekWeak<VekEdge> edge_;
};

/// The attribute that imposes `geometry`, a surface or an edge, on the wall along `edge`, attached to `edge` in place
/// of any earlier one, and returned; with no edge it is returned unattached. Any other geometry, or none, throws the
/// input error "Bad use-surface specification" and attaches nothing.
VekRef<VekEdgeUseAttrSchmurz> VekAttachEdgeUse(VekEdge* edge, VekGeometry* geometry);

/// The creators of the binders, as entered in the dictionary.
VekRef<VekBaseUnknown> CreateBOAVekINoxDomainBinderVekEdgeUseEdgeAttrSchmurzExt(VekBaseUnknown* object);
VekRef<VekBaseUnknown> CreateBOAVekINoxDomainBinderVekEdgeUseGeometryAttrSchmurzExt(VekBaseUnknown* object);
VekRef<VekBaseUnknown> CreateBOAVekINoxDomainBinderVekEdgeUseSurfaceAttrSchmurzExt(VekBaseUnknown* object);
