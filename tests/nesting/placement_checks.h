#pragma once

#include <korvex/nesting/nesting_strategy.h>
#include <vek/base/environment.h>
#include <vek/mesh/polygon_boolean.h>

#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

// Checks placements with the test's own geometry: each base contour moved by its transformation.
namespace nesting_test {

inline VekNestingGeometryContext GridContext(float max_coord = 1000) {
  VekPolyExactArithmetic exact(VekPolyExactArithmetic::Mode::kGrid);
  exact.SetMaxCoord(max_coord);
  return VekNestingGeometryContext(exact, nullptr, VekTolerance());
}

inline VekNestingPolygonSet Rectangle(double x0, double y0, double x1, double y1) {
  VekNestingPolygonSet set;
  set.AddPolygon(1, true, VekNestingPolygon(VekMathBox(x0, x1, y0, y1, 0, 0)));
  return set;
}

inline std::vector<VekMathPoint2D> Moved(const VekNestingPolygon& polygon, const VekMathTransformation& motion) {
  std::vector<VekMathPoint2D> points;
  for (const VekMathPoint& point : polygon.GetPoints()) {
    const VekMathPoint image = motion * point;
    points.emplace_back(image.x, image.y);
  }
  if (VekPolyGetSignedArea(points) < 0) std::ranges::reverse(points);
  return points;
}

// The region of a placed contour: its outer boundaries less its holes.
inline VekPolyPolygon2D PlacedRegion(const VekNestingPolygonSet& contour, const VekMathTransformation& motion) {
  VekPolyPolygon2D outer, holes;
  for (const VekNestingPolygonSetMember& member : contour.GetMembers()) {
    if (member.polygon.GetNbPoints() < 3) continue;
    VekPolyPolygon2D& target = member.kind > 0 ? outer : holes;
    target.AddFace(target.AddLoop(Moved(member.polygon, motion)));
  }
  return *VekPolyPolygonBooleanOper2D(outer, holes).Run(VekPolyBooleanCode::kDifference);
}

inline double GapBetween(const VekPolyPolygon2D& a, const VekPolyPolygon2D& b) {
  // Least distance between the two boundaries; 0 when they meet.
  double gap = INFINITY;
  const auto segment_distance = [](VekMathPoint2D p, VekMathPoint2D a, VekMathPoint2D b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
    const double t = len == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
  };
  for (const auto* pair : {&a, &b}) {
    const VekPolyPolygon2D& self = *pair;
    const VekPolyPolygon2D& other = pair == &a ? b : a;
    for (int v = 1; v <= self.GetNbVertices(); ++v)
      for (int bar = 1; bar <= other.GetNbBars(); ++bar)
        gap = std::min(gap, segment_distance(self.GetVertexPosition(v), other.GetVertexPosition(other.GetBar(bar)[0]),
                                             other.GetVertexPosition(other.GetBar(bar)[1])));
  }
  return gap;
}

// How deep two regions overlap: the width of the common region, its area over half its perimeter. Coordinates on the
// grid of the nesting context differ from exactly turned ones by a part of a grid step, which is far below this.
inline double OverlapDepth(const VekPolyPolygon2D& a, const VekPolyPolygon2D& b) {
  const std::optional<VekPolyPolygon2D> common =
      VekPolyPolygonBooleanOper2D(a, b).Run(VekPolyBooleanCode::kIntersection);
  if (!common) return INFINITY;
  double perimeter = 0;
  for (int loop = 1; loop <= common->GetNbLoops(); ++loop) {
    const std::vector<VekMathPoint2D> points = common->GetLoopPoints(loop);
    for (std::size_t i = 0; i < points.size(); ++i)
      perimeter +=
          std::hypot(points[(i + 1) % points.size()].x - points[i].x, points[(i + 1) % points.size()].y - points[i].y);
  }
  return perimeter == 0 ? 0 : 2 * VekPolyGetArea(*common) / perimeter;
}

// Rigid, inside the tray box and out of the forbidden region, no overlap nor containment, gaps at least `gap`.
inline void ExpectSoundLayout(const VekNestingStrategy& strategy, const std::vector<VekNestingPlacement>& placements,
                              double gap = 0, const VekNestingPolygonSet* forbidden = nullptr) {
  constexpr double kSlack = 1e-4;  // a tenth of the resolution
  const VekMathBox& tray = strategy.GetTrayBox();
  std::vector<VekPolyPolygon2D> regions;
  for (const VekNestingPlacement& placement : placements) {
    EXPECT_TRUE(placement.transformation.IsIsometry());
    EXPECT_FALSE(placement.transformation.IsMirroring());
    const VekNestingPolygonSet& contour = strategy.GetParts()[placement.part].GetBaseContour();
    for (const VekNestingPolygonSetMember& member : contour.GetMembers())
      for (const VekMathPoint& point : member.polygon.GetPoints()) {
        const VekMathPoint image = placement.transformation * point;
        EXPECT_TRUE(tray.Inflated(kSlack).IsContaining(VekMathPoint(image.x, image.y, tray.GetLow().z)))
            << image.x << " " << image.y;
      }
    regions.push_back(PlacedRegion(contour, placement.transformation));
  }
  for (std::size_t i = 0; i < regions.size(); ++i) {
    if (forbidden) {
      const VekPolyPolygon2D obstacle = PlacedRegion(*forbidden, VekMathTransformation());
      EXPECT_LT(OverlapDepth(regions[i], obstacle), kSlack) << "placement " << i << " in the forbidden region";
    }
    for (std::size_t j = i + 1; j < regions.size(); ++j) {
      EXPECT_LT(OverlapDepth(regions[i], regions[j]), kSlack) << "placements " << i << " and " << j << " overlap";
      if (gap > 0) {
        EXPECT_GE(GapBetween(regions[i], regions[j]), gap - kSlack) << i << " " << j;
      }
    }
  }
}

}  // namespace nesting_test
