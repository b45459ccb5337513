#pragma once

#include <vek/base/export.h>
#include <vek/freeform/corner/top_corner.h>

/// The library's corners: arcs on a planar support, tangent to input curves or through input points, read through
/// the corner interface of `VekTopCorner`. They are recordable.
class KORVEX_API VekTopologicalCorner : public VekTopCorner {
 public:
  VEK_META_CLASS(VekTopologicalCorner, VekTopCorner);

 protected:
  VekTopologicalCorner(VekGeoFactory* factory, const VekTopData* top_data, VekBody* support, int input_count)
      : VekTopCorner(factory, top_data, support, input_count) {}
};

/// The corners of a radius tangent to two curves, or through a point and tangent to a curve. Below the level
/// `VekNoxVersionLevel_Corner_Unified_Algorithm`, on a planar support and unless both are points, the library's own
/// corner (id "TopologicalCornerBiTgtRad"); otherwise the kernel's corner. Null factory or top data: null. Null
/// bodies, or a curve body of more or fewer than one domain: 0x20007. The same body twice: "TopOpIntInvalidInput".
KORVEX_API VekTopCorner* CreateTopCornerBiTgt(VekGeoFactory* factory, VekTopData* top_data, VekBody* first,
                                              VekBody* second, VekBody* support, double radius);
/// The corners through the foot P of `point` on `second`, tangent there to `second`, and tangent to `first` (or
/// through it, when it is a point). P on a sharp vertex of `second`, or on the closing vertex of a closed one of
/// several edges: "TopOpInPointOnVertex_ERR_6312".
KORVEX_API VekTopCorner* CreateTopCornerTgtByPoint(VekGeoFactory* factory, VekBody* first, VekBody* second,
                                                   VekBody* point, VekBody* support, VekTopData* top_data);
/// The corners tangent to each of three curves and through each of three points. A point that lies on a curve input:
/// "TopOpInTritangentCorner_ERR_6323".
KORVEX_API VekTopCorner* CreateTopCornerTriTangent(VekGeoFactory* factory, VekBody* first, VekBody* second,
                                                   VekBody* third, VekBody* support, VekTopData* top_data);
/// The kernel's corners of a radius tangent to `first` with the centre on the curve `second`
/// (`VekCreateTopCornerTgtCenterOnCrvRad`). A support that is not a surface: the dimension check's 0x20006; a null
/// body, or one of more or fewer than one domain: 0x20007. The factory and the top data go to the kernel unchecked.
KORVEX_API VekTopCorner* CreateTopCornerTgtCenterOnCrvRad(VekGeoFactory* factory, VekTopData* top_data, VekBody* first,
                                                          VekBody* second, double radius, VekBody* support);
/// The kernel's corners centred at the point `second` and tangent to `first` (`VekCreateTopCornerTgtCenterOnPt`),
/// with the checks of `CreateTopCornerTgtCenterOnCrvRad`.
KORVEX_API VekTopCorner* CreateTopCornerTgtCenterOnPt(VekGeoFactory* factory, VekTopData* top_data, VekBody* first,
                                                      VekBody* second, VekBody* support);
