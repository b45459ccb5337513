/*
 * Fits a plane to closed chains of edges and turns such chains into faces on it. `FitPlane` and
 * `LiesIn` work on points sampled along a chain. `MakePlanarFaces` projects the chains onto one
 * new plane, follows their p-curves as outlines and refuses outlines that cross. A chain with an
 * odd number of outlines round it is a hole. The faces are created first, and the holes are added
 * to them in a second pass.
 */
#include "modeling/builders/planar_faces.h"

#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "modeling/builders/edge_geometry.h"
#include "modeling/builders/input_errors.h"
#include "modeling/builders/outline.h"

namespace vek::modeling {
namespace {

// Each edge gives its start but not its end, which the next edge supplies, so no joint appears
// twice. A line gives one point; a curve with 2 inner knots has 3 arcs and gives max(16, 12) = 16,
// one with 5 gives 24.
std::vector<VekMathPoint> Sample(const EdgeCycle& cycle) {
  std::vector<VekMathPoint> points;
  for (const auto [edge, sign] : cycle) {
    const auto span = edge->GetSpan(sign);
    const int arcs = static_cast<int>(span.curve->GetInnerKnots(span.GetLimits()).size()) + 1;
    const int steps = span.curve->AsLine() ? 1 : std::max(16, 4 * arcs);
    for (int i = 0; i < steps; ++i) points.push_back(edge->GetPoint(span.At(static_cast<double>(i) / steps)));
  }
  return points;
}

// The first edge keeps its place, so a, b, c becomes a', c', b', which is still a connected chain.
void ReverseCycle(EdgeCycle& cycle) {
  std::reverse(cycle.begin() + 1, cycle.end());
  for (VekOrientedEdge& edge : cycle) edge = edge.Reversed();
}

// The projection must come first: it gives the edge's curve the p-curve on `plane` that is then
// read back.
Outline TraceOn(VekPlane& plane, const EdgeCycle& cycle) {
  Outline outline;
  for (const auto [edge, sign] : cycle) {
    AddProjection(*edge->GetCurve(), edge->GetLimits(), plane);
    outline.Append(*edge->GetPCurveOn(plane, sign));
  }
  return outline;
}

/// For each outline, those round it.
std::vector<std::vector<int>> FindEnclosing(const std::vector<Outline>& outlines) {
  std::vector<std::vector<int>> enclosing(outlines.size());
  for (std::size_t inner = 0; inner < outlines.size(); ++inner) {
    for (std::size_t outer = 0; outer < outlines.size(); ++outer) {
      // A cheap rejection before the full test: a loop inside another has the middle of its box in
      // the other's box.
      const bool overlap = outlines[outer].GetBox().Contains(outlines[inner].GetBox().Middle());
      if (overlap && outlines[outer].Encloses(outlines[inner])) enclosing[inner].push_back(static_cast<int>(outer));
    }
  }
  return enclosing;
}

}  // namespace

// Sums the cross products of a fan of triangles from the first point; a square of side 2 gives a
// vector of length 8, twice its area. The chain must have at least one edge.
std::optional<VekMathPlane> FitPlane(const EdgeCycle& cycle) {
  const std::vector<VekMathPoint> points = Sample(cycle);
  VekMathVector sum;
  VekMathVector twice_area;
  double perimeter = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const VekMathPoint& next = points[(i + 1) % points.size()];
    sum += points[i] - points[0];
    twice_area += (points[i] - points[0]).Cross(next - points[0]);
    perimeter += points[i].DistanceTo(next);
  }
  // Relative to the perimeter, so that size does not matter: a long strip of width w fails when w
  // is about the small length or less.
  if (twice_area.Norm() <= perimeter * cycle.front()->GetFactory().GetTolerance().SmallLength()) return std::nullopt;
  const VekMathPlane plane(points[0] + sum / static_cast<double>(points.size()), twice_area);
  // The plane passes through the mean of the samples, but its origin is put below the first point.
  return VekMathPlane(plane.Project(points[0]), twice_area);
}

bool LiesIn(const EdgeCycle& cycle, const VekMathPlane& plane, double tolerance) {
  return std::ranges::all_of(Sample(cycle),
                             [&](const VekMathPoint& point) { return plane.DistanceTo(point) <= tolerance; });
}

std::vector<VekFace*> MakePlanarFaces(VekGeoFactory& factory, const VekMathPlane& plane,
                                      std::vector<EdgeCycle> cycles) {
  VekPlane& surface = *factory.CreatePlane(plane);
  std::vector<Outline> outlines;
  for (const EdgeCycle& cycle : cycles) outlines.push_back(TraceOn(surface, cycle));
  // Must precede the nesting test, since `Encloses` requires loops that do not cross.
  if (Outline::AnyCross(outlines, factory.GetTolerance().CoarseLength())) {
    ThrowBadGeometry("the contours of a planar face cross");
  }
  const std::vector<std::vector<int>> enclosing = FindEnclosing(outlines);
  const auto is_hole = [&](std::size_t i) { return enclosing[i].size() % 2 == 1; };

  std::vector<VekFace*> faces(cycles.size());
  for (std::size_t i = 0; i < cycles.size(); ++i) {
    // Outer chains must run counter-clockwise and holes clockwise. A clockwise outer chain gives
    // true != false and is reversed; a clockwise hole gives true != true and stays.
    if ((outlines[i].GetSignedArea() < 0) != is_hole(i)) ReverseCycle(cycles[i]);
    if (is_hole(i)) continue;
    faces[i] = VekFace::Create(surface);
    faces[i]->AddLoop(cycles[i]);
  }
  for (std::size_t i = 0; i < cycles.size(); ++i) {
    if (!is_hole(i)) continue;
    // The innermost outline round the hole is the one with the most outlines round itself: of
    // three with 0, 1 and 2, the last is taken.
    const int nearest = std::ranges::max(enclosing[i], {}, [&](int outer) { return enclosing[outer].size(); });
    // Only outlines that are not holes were given a face, so an empty slot means that the hole
    // lies directly in another hole.
    if (!faces[nearest]) ThrowBadGeometry("the contours of a planar face cross");
    faces[nearest]->AddLoop(cycles[i]);
  }
  // Holes left their slots null.
  std::erase(faces, nullptr);
  return faces;
}

}  // namespace vek::modeling
