#pragma once

#include <vek/base/status.h>
#include <vek/mesh/poly_body.h>

/// Removes the slivers of a mesh that cross their neighbours, by collapsing one of their bars.
///
/// A sliver is a triangle whose smallest height is below a tenth of its longest bar. It crosses its neighbours when it
/// crosses another triangle of the mesh (`VekPolyTrianglesCross` at the tolerance), or folds over the triangle across
/// one of its bars: the two turn back on each other by more than a right angle. A collapse moves one end of the
/// sliver's shortest bar onto the other, so the sliver and its neighbour on that bar vanish; it is made only when none
/// of the triangles it moves then crosses or folds over another. Vertices on the border of the mesh, or on a bar with
/// more than two triangles, never move, so that what was welded to the border still is. Other crossings are left.
class VEK_API VekPolyBodyRemoveIntersectingSlivers {
 public:
  /// The mesh must have finite positions; it is read, never changed.
  VekPolyBodyRemoveIntersectingSlivers(const VekIPolyMesh& mesh, double tolerance);

  /// kVekOk when no sliver that crosses its neighbours is left, the mesh without the others then being the result;
  /// kVekFail, with no result, when one is left or a position is not finite.
  VekStatus Run();

  /// A body of one face; null until a run succeeds.
  const VekRef<VekPolyBody>& GetResult() const { return result_; }
  /// The collapses that the last run made.
  int GetNbCollapses() const { return collapses_; }

 private:
  const VekIPolyMesh& mesh_;
  double tolerance_;
  VekRef<VekPolyBody> result_;
  int collapses_ = 0;
};
