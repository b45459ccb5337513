#pragma once

#include <vek/mesh/welder.h>

#include <map>

#include "support/clipping/snapped_boolean.h"
#include "support/records/region.h"

namespace korvex::support {

/// Builds one new mesh from what is left of triangles after clipping. A point that one triangle gets on an edge is also
/// given to its neighbour, so that the pieces meet edge to edge and leave no slit.
class PieceMesher {
 public:
  explicit PieceMesher(Facing facing);

  void AddWhole(const VekAdMfgSupportTriangle& triangle);
  /// `remainder` is a part of the triangle's shadow.
  void AddPart(const VekAdMfgSupportTriangle& triangle, const VekPolyPolygon2D& remainder);

  /// The triangles of the new mesh, without loose or flat slivers. They are valid while the mesher, or a region made
  /// of them, lives.
  Triangles Finish();

 private:
  struct Piece {
    VekPolyTriangle corners;  // Of the source triangle, in the new mesh.
    std::vector<Loop> loops;  // Counter-clockwise; none for a whole triangle.
  };
  struct Placed {
    int vertex;
    unsigned edges;  // Bit k is set when the vertex lies on edge k of the source triangle.
  };

  VekPolyTriangle WeldCorners(const VekAdMfgSupportTriangle& triangle);
  Placed Place(const VekMathPoint2D& point, const VekAdMfgSupportTriangle& triangle, const VekPolyTriangle& corners,
               VekPolyVertexWelder& inner_points);
  Loop KeepTurningPoints(const std::vector<Placed>& outline, const VekPolyTriangle& corners);
  void OrderEdgePoints();
  void AppendPointsBetween(int from, int to, const VekPolyTriangle& corners, Loop& loop) const;
  Loop WithEdgePoints(const Loop& loop, const VekPolyTriangle& corners) const;
  void MeshWhole(const VekPolyTriangle& corners);
  void MeshLoops(const std::vector<Loop>& loops);

  Facing facing_;
  VekRef<VekIPolyMesh> mesh_ = VekPolyMeshImpl::New();
  VekPolyVertexWelder corner_welder_;
  // Each edge welds its own points: near the tip of a thin triangle, welding across edges would fold it.
  std::map<VekAdMfgSupportEdge, VekPolyVertexWelder> edge_welders_;
  std::vector<Piece> pieces_;
  std::map<VekAdMfgSupportEdge, std::vector<int>> edge_points_;  // By source edge, from its lower vertex.
  Triangles kept_;
  Triangles slivers_;
};

}  // namespace korvex::support
