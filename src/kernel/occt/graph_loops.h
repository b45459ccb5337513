#pragma once

#include <array>
#include <vector>

#include "occt/shape_graph.h"

// The loops of a shape graph, seen in the (u, v) plane of their surface.
namespace vek::occt {

/// Distances in (u, v) as fractions of the box round some uses, since u and v may be in quite different units.
class UvMetric {
 public:
  UvMetric(const ShapeGraph& graph, const ShapeGraph::Loop& uses);

  gp_Vec2d Between(const gp_Pnt2d& from, const gp_Pnt2d& to) const;
  double Distance(const gp_Pnt2d& from, const gp_Pnt2d& to) const { return Between(from, to).Magnitude(); }
  /// `axis` is 1 for u and 2 for v.
  double Low(int axis) const { return low_.Coord(axis); }
  double Extent(int axis) const { return extent_.Coord(axis); }

 private:
  gp_XY low_, extent_;
};

/// A number of equal steps along a use that follows its shape.
int SampleCount(const ShapeGraph& graph, const ShapeGraph::Use& use);

/// Orders loose uses into closed loops; throws if some do not close.
std::vector<ShapeGraph::Loop> ChainLoops(const ShapeGraph& graph, const ShapeGraph::Loop& uses);

/// The area within a loop: positive for an outer loop, negative for a hole.
double UvArea(const ShapeGraph& graph, const ShapeGraph::Loop& loop);

bool Encloses(const ShapeGraph& graph, const ShapeGraph::Loop& loop, const gp_Pnt2d& point);

}  // namespace vek::occt
