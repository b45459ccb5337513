#pragma once

#include <vek/mesh/polygon_boolean.h>

#include <array>
#include <optional>
#include <vector>

namespace korvex::support {

using Outline = std::vector<VekMathPoint2D>;

/// Where a point projects between the ends of a segment, and how far off it is.
struct Foot {
  double fraction = 0;
  double distance = 0;
};

/// Nothing unless the point is beside the segment, and near enough to count as on it.
std::optional<Foot> FindFoot(const VekMathPoint2D& point, const VekMathPoint2D& start, const VekMathPoint2D& end);

bool IsSamePoint(const VekMathPoint2D& a, const VekMathPoint2D& b);

/// A Boolean of a triangle and a cutter, both with their inside on the left. Where the two boundaries all but
/// coincide, as they do whenever the cutter was itself cut by this triangle, they are first made to coincide exactly,
/// so that the result has no slivers. Nothing when the Boolean fails.
std::optional<VekPolyPolygon2D> RunSnappedBoolean(const std::array<VekMathPoint2D, 3>& triangle,
                                                  std::vector<Outline> cutter, VekPolyBooleanCode code);

}  // namespace korvex::support
