/*
 * Holds the arithmetic, configuration and tolerance that nesting geometry works with, and rounds
 * points, boxes and polygon sets through that arithmetic. Boxes and sets are left untouched
 * outside grid mode.
 */
#include <korvex/nesting/nesting_context.h>

VekNestingGeometryContext::VekNestingGeometryContext(const VekPolyExactArithmetic& model,
                                                     const VekSoftwareConfiguration* configuration,
                                                     const VekTolerance& tolerance)
    : exact_(model.GetMode()),
      configuration_(new VekSoftwareConfiguration(GetNoxLevel(configuration))),
      tolerance_(tolerance) {
  // The constructor passes on only the mode, so the coordinate limit must be copied separately.
  exact_.SetMaxCoord(model.GetMaxCoord());
}

bool VekNestingGeometryContext::IsLevelAtLeast(short level) const {
  return GetNoxLevel(configuration_.Get(), "Nox_Versionning") >= level;
}

void VekNestingGeometryContext::SnapPointToGrid(VekMathPoint& point) const { point = exact_.Grid(point); }

void VekNestingGeometryContext::SnapBoxToGrid(VekMathBox& box) const {
  // An empty box has no corners to round and must stay empty.
  if (box.IsEmpty() || exact_.GetMode() != VekPolyExactArithmetic::Mode::kGrid) return;
  box = VekMathBox(exact_.Grid(box.GetLow()), exact_.Grid(box.GetHigh()));
}

void VekNestingGeometryContext::SnapPolygonSetToGrid(VekNestingPolygonSet& set) const {
  if (exact_.GetMode() != VekPolyExactArithmetic::Mode::kGrid) return;
  // The identity moves nothing; the transformation is run for the rounding done by exact_.
  set.Transform(exact_, VekMathTransformation());
}
