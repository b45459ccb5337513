#pragma once

#include <vek/geometry/fwd.h>
#include <vek/math/point.h>

#include <vector>

namespace vek::freeform {

/// Points of a swept surface. Row i follows one point of the profile; column j is one section.
struct PointGrid {
  std::vector<VekCrvParam> on_profile;
  std::vector<VekCrvParam> on_guide;
  std::vector<VekMathPoint> points;

  int GetRowCount() const { return static_cast<int>(on_profile.size()); }
  int GetColumnCount() const { return static_cast<int>(on_guide.size()); }
  const VekMathPoint& At(int row, int column) const { return points[row * on_guide.size() + column]; }
};

/// A new, claimed plane that holds the grid, with its first direction along the profile; or null.
VekElementarySurface* FitPlane(VekGeoFactory& factory, const PointGrid& grid, double tolerance);

/// New, claimed cylinders, cones, spheres and tori that hold the grid. They are looked for round the axes that circular
/// or straight rails and sections suggest, so there may be several, and their limits are arbitrary.
std::vector<VekElementarySurface*> FitCanonicSurfaces(VekGeoFactory& factory, const PointGrid& grid, double tolerance);

}  // namespace vek::freeform
