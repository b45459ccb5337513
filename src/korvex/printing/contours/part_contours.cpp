#include "printing/contours/part_contours.h"

#include <korvex/nesting/polygon_set_operations.h>
#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/math/plane.h>
#include <vek/modeling/tessellation/tess_body.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

double SignedArea(const std::vector<VekMathPoint>& points) {
  double area = 0;
  for (std::size_t i = 0, n = points.size(); i < n; ++i) {
    const VekMathPoint& a = points[i];
    const VekMathPoint& b = points[(i + 1) % n];
    area += a.x * b.y - a.y * b.x;
  }
  return area / 2;
}

}  // namespace

VekNestingPolygon VekPartContours::TessellateLoop(const VekLoop& loop, const VekNoxTessBody& tessellation) const {
  // Each edge gives its points up to, not including, its end in the loop's direction; the polygon closes on the first.
  std::vector<VekMathPoint> points;
  for (const auto [edge, sign] : loop.GetOrientedEdges()) {
    const VekTessPolyline* polyline = tessellation.GetPolyline(*edge);
    if (!polyline || polyline->points.size() < 2) continue;
    const std::vector<VekMathPoint>& p = polyline->points;
    if (sign > 0) {
      points.insert(points.end(), p.begin(), p.end() - 1);
    } else {
      points.insert(points.end(), p.rbegin(), p.rend() - 1);
    }
  }
  for (VekMathPoint& point : points) point.z = 0;
  return VekNestingPolygon(std::move(points));
}

std::vector<VekPartContours::Loop> VekPartContours::ComputeShadowLoops(const std::vector<const VekBody*>& bodies,
                                                                       bool outer_only) const {
  std::vector<Loop> loops;
  if (bodies.empty()) return loops;
  VekTopData top_data(const_cast<VekSoftwareConfiguration*>(configuration_));
  std::unique_ptr<VekTopSilhouette> silhouette(VekCreateTopSilhouette(&factory_, &top_data, bodies));
  silhouette->SetProjectionScreenForShadows(VekMathPlane({0, 0, 0}, {0, 0, 1}), 0, outer_only ? 1 : 0);
  VekBody* shadow = nullptr;
  try {
    silhouette->Run();
    shadow = silhouette->GetResult();
  } catch (const VekException&) {
    VekNoxOutput::GetOut() << " VekPrintSetupCx2::ProjectionOnXYPlan Error : VekTopSilhouette operateur failed "
                           << "\n";
    return loops;
  }
  if (!shadow) return loops;
  // The shadow is a working body: it leaves the factory with this call.
  const std::unique_ptr<const VekBody, std::function<void(const VekBody*)>> owned(
      shadow, [this](const VekBody* body) { factory_.Remove(body, VekRemoveMode::kWithDependants); });
  VekNoxTessellateParam param;
  param.sag = sag_;
  param.angle = VekPI / 4;
  const VekNoxTessBody tessellation = VekNoxCreateTessBody(*shadow, param);
  for (const VekFace* face : shadow->GetFaces()) {
    for (const VekLoop* loop : face->GetLoops()) {
      const bool outer = face->GetLocationOf(*loop) > 0;
      if (outer_only && !outer) continue;
      VekNestingPolygon polygon = TessellateLoop(*loop, tessellation);
      if (polygon.GetNbPoints() < 3) continue;
      // Outer loops turn counter-clockwise and holes clockwise, whatever the face's sense.
      const double area = SignedArea(polygon.GetPoints());
      if (area == 0) continue;
      if ((area > 0) != outer) {
        std::vector<VekMathPoint> reversed = polygon.GetPoints();
        std::reverse(reversed.begin() + 1, reversed.end());
        polygon = VekNestingPolygon(std::move(reversed));
      }
      loops.push_back({std::move(polygon), outer});
    }
  }
  return loops;
}

VekNestingPolygonSet VekPartContours::ComputePartContour(const std::vector<const VekBody*>& bodies,
                                                         double distance_between_parts, bool fill_holes) const {
  const double d = distance_between_parts * 0.5;
  std::vector<VekNestingPolygonSet> sets;
  for (Loop& loop : ComputeShadowLoops(bodies, !fill_holes)) {
    if (loop.outer) {
      VekNestingPolygonSet outer;
      outer.AddPolygon(1, true, loop.polygon);
      // Grown by the polygon offset; a loop that cannot be grown is left out rather than nested without its spacing.
      if (d > 0) outer = OffsetPolygonSet(context_, outer, d);
      if (!outer.IsEmpty()) sets.push_back(std::move(outer));
      continue;
    }
    // A hole belongs to the set of the last outer loop met before it.
    if (sets.empty()) continue;
    VekNestingPolygonSet hole;
    hole.AddPolygon(1, true, loop.polygon);
    const VekNestingPolygonSet shrunk = OffsetPolygonSet(context_, hole, -d);
    VekNestingPolygon polygon = shrunk.IsEmpty() ? loop.polygon : shrunk.GetMembers().front().polygon;
    if (polygon.IsCounterClockwise()) {
      std::vector<VekMathPoint> reversed = polygon.GetPoints();
      std::reverse(reversed.begin() + 1, reversed.end());
      polygon = VekNestingPolygon(std::move(reversed));
    }
    sets.back().AddPolygon(-1, false, std::move(polygon));
  }
  if (sets.empty()) return {};
  return UnitePolygonSetList(context_, sets, true);
}
