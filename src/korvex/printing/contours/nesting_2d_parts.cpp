/*
 * Turns a print setup part made of exact bodies into a 2-D nesting part, and the closed regions of
 * a tray into polygon sets. BuildBodyNestingPart moves copies of the bodies, takes their contour
 * from VekPartContours and filters the angles of the constraint against the tray; the copies stay
 * in the factory only until the contour is known. VekTrayExclusions gathers one contour and one
 * box per closed region, and Unite joins the contours on demand.
 */
#include "printing/contours/nesting_2d_parts.h"

#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/polygon_set_operations.h>
#include <vek/geometry/clone_manager.h>
#include <vek/topology/body.h>

std::vector<double> GetAllowedRotationAngles(const VekPrintSetupPart& part) {
  VekMath3x3Matrix initial;
  std::vector<double> listed;
  bool mirror = false;
  part.constraint.GetRotationList(initial, listed, mirror);
  if (listed.empty()) return {0};
  std::vector<double> angles;
  if (listed.front() != 0) angles.push_back(0);
  if (listed.front() != Vek2PI) angles.insert(angles.end(), listed.begin(), listed.end());
  // Five angles that end at the half turn are taken as steps of 45 degrees, and 225, 270 and 315
  // are added to make eight. The list {45, 90, 135, 180} gets here too, since 0 has been put
  // before it. The comparison is exact.
  if (angles.size() == 5 && angles.back() == VekPI) {
    angles.insert(angles.end(), {5 * VekPI / 4, 3 * VekPI / 2, 7 * VekPI / 4});
  }
  return angles;
}

std::vector<double> RetainRotationAngles(const VekNestingGeometryContext& context, const VekNestingPolygonSet& contour,
                                         const std::vector<double>& candidates, const VekMathBox& tray) {
  std::vector<double> retained;
  const VekMathVector tray_size = tray.GetSize();
  const double area = contour.GetArea();
  for (const double angle : candidates) {
    const VekNestingPolygonSet turned(VekNestingPolygonSet(contour), context, MakeZRotation(angle));
    const VekMathVector size = turned.GetBox().GetSize();
    // Strictly smaller in X and Y: a contour as wide as the tray is refused. Height is not looked
    // at.
    if (!(size.x < tray_size.x && size.y < tray_size.y)) continue;
    bool is_new = true;
    for (const double kept : retained) {
      // Turning by the difference of the angles compares both positions as seen from the
      // candidate, which leaves the area where they differ unchanged. A square of side 100 differs
      // from its quarter turn by about 0, under the limit of 10, so only the first of 0, 90, 180
      // and 270 degrees is kept.
      const VekNestingPolygonSet other(VekNestingPolygonSet(contour), context, MakeZRotation(kept - angle));
      if (XorPolygonSets(context, contour, other).GetArea() < 0.001 * area) {
        is_new = false;
        break;
      }
    }
    if (is_new) retained.push_back(angle);
  }
  return retained;
}

std::optional<VekNesting2DPart> BuildBodyNestingPart(const VekPartContours& contours, VekGeoFactory& factory,
                                                     const VekNestingGeometryContext& context,
                                                     const VekPrintSetupPart& part, int part_id, const VekMathBox& tray,
                                                     double distance_between_parts, bool fill_holes, bool layers,
                                                     double* footprint_area) {
  const auto& bodies = std::get<VekPrintSetupPart::kBodies>(part.geometry);
  std::vector<const VekBody*> moved;
  VekTransfoManager manager(part.orientation, factory);
  for (const VekBody* body : bodies) {
    if (body) manager.Add(*body);
  }
  manager.Run();
  VekMathBox box;
  for (const VekBody* body : bodies) {
    if (const VekBody* image = body ? manager.ReadImage(body) : nullptr) {
      moved.push_back(image);
      box.AddInside(ComputeBodyBox(*image));
    }
  }
  VekNestingPolygonSet contour = contours.ComputePartContour(moved, distance_between_parts, fill_holes);
  // A contour without spacing or holes is the footprint already; otherwise a second one is
  // computed, which must happen before the images are removed. The caller gets the area even when
  // no part is returned.
  if (footprint_area) {
    *footprint_area = distance_between_parts == 0 && fill_holes ? contour.GetArea()
                                                                : contours.ComputePartContour(moved, 0, true).GetArea();
  }
  for (const VekBody* image : moved) factory.Remove(image, VekRemoveMode::kWithDependants);
  if (contour.IsEmpty()) return std::nullopt;
  const std::vector<double> angles = RetainRotationAngles(context, contour, GetAllowedRotationAngles(part), tray);
  if (angles.empty()) return std::nullopt;
  VekNesting2DPart nesting_part(context, contour, angles, part_id, part.count);
  if (layers) nesting_part.SetHeightRange(box.GetLow().z, box.GetHigh().z);
  return nesting_part;
}

VekTrayExclusions VekTrayExclusions::Compute(const VekPartContours& contours, const VekNestingGeometryContext& context,
                                             const std::vector<VekBody*>& exclusion_bodies,
                                             const std::vector<VekBody*>& zone_bodies, const VekMathBox& tray) {
  VekTrayExclusions exclusions;
  for (const VekBody* body : exclusion_bodies) {
    if (!body) continue;
    for (VekPartContours::Loop& loop : contours.ComputeShadowLoops({body}, true)) {
      VekNestingPolygonSet set;
      set.AddPolygon(VekNestingPolygonSetMember::kOuter, true, std::move(loop.polygon));
      // The box is read before the set is moved from. Both lists grow together, so index i means
      // the same region in each.
      exclusions.boxes.push_back(set.GetBox());
      exclusions.contours.push_back(std::move(set));
    }
  }
  std::vector<VekNestingPolygon> zones;
  for (const VekBody* body : zone_bodies) {
    if (!body) continue;
    for (VekPartContours::Loop& loop : contours.ComputeShadowLoops({body}, true))
      zones.push_back(std::move(loop.polygon));
  }
  if (!zones.empty()) {
    const VekMathPoint& low = tray.GetLow();
    const VekMathPoint& high = tray.GetHigh();
    VekNestingPolygonSet whole;
    whole.AddPolygon(
        VekNestingPolygonSetMember::kOuter, true,
        VekNestingPolygon({{low.x, low.y, 0}, {high.x, low.y, 0}, {high.x, high.y, 0}, {low.x, high.y, 0}}));
    // A tray of 200 by 200 with one zone over its left half closes the right 100 by 200.
    VekNestingPolygonSet outside = SubtractPolygonSets(context, whole, UnitePolygonList(context, zones, true), true);
    exclusions.boxes.push_back(outside.GetBox());
    exclusions.contours.push_back(std::move(outside));
  }
  return exclusions;
}

VekNestingPolygonSet VekTrayExclusions::Unite(const VekNestingGeometryContext& context) const {
  if (contours.empty()) return {};
  return UnitePolygonSetList(context, contours, true);
}
