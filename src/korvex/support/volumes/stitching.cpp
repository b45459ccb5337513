/*
 * Joins an overhang and its footprint into one closed mesh by adding upright walls between their
 * paired loops. Both regions are first copied to meshes of their own, and the loops are paired on
 * those copies, so that their vertex numbers fit the joined mesh. A wall that leans or has no
 * height makes the whole result null.
 */
#include "support/volumes/stitching.h"

#include <vek/mesh/conversion.h>

#include <algorithm>

#include "support/records/tolerances.h"
#include "support/volumes/loop_walker.h"

namespace korvex::support {
namespace {

// On a mesh of its own, where each side of a pinch has its own vertex.
VekAdMfgSupportRegion Detach(const VekAdMfgSupportRegion& region) {
  const VekRef<VekIPolyMesh> mesh = region.CreateMesh(false);
  return {ListTriangles(*mesh), region.GetFacing()};
}

class Stitcher {
 public:
  // The top is copied first and keeps its numbers, while the bottom's move up: after a top of 6
  // vertices, bottom vertex 2 is 8. Reversing all triangles turns both faces outward.
  Stitcher(const VekIPolyMesh& top, const VekIPolyMesh& bottom) : bottom_offset_(top.GetNbVertices()) {
    VekPolyMeshCopier::Copy(top, *mesh_);
    VekPolyMeshCopier::Copy(bottom, *mesh_);
    for (int triangle = 1; triangle <= mesh_->GetNbTriangles(); ++triangle) mesh_->ReverseTriangle(triangle);
  }

  // A failure can leave some walls in the mesh, so the mesh must then be dropped.
  bool Join(const LoopPair& pair) {
    const Walk walk = WalkLoops(pair);
    return walk.is_closed && std::ranges::all_of(walk.moves, [&](const Move& move) { return AddWalls(pair, move); });
  }

  const VekRef<VekIPolyMesh>& GetMesh() const { return mesh_; }

 private:
  bool AddWalls(const LoopPair& pair, const Move& move) {
    const auto bottom = [&](int back) { return pair.bottom.vertices[move.bottom - back] + bottom_offset_; };
    const auto top = [&](int back) { return pair.top.vertices[move.top - back]; };
    if (move.kind == Move::Kind::kOpen) {
      // An opening move spans a quadrilateral, split along the diagonal from the old top vertex to
      // the new bottom one. Top edges run backwards so that neighbouring walls use their common
      // edge in opposite directions.
      return AddWall(bottom(1), bottom(0), top(1), true) && AddWall(top(0), top(1), bottom(0), false);
    }
    return move.kind == Move::Kind::kTopCatchesUp ? AddWall(top(0), top(1), bottom(0), false)
                                                  : AddWall(bottom(1), bottom(0), top(0), true);
  }

  // A triangle on an edge of one loop. It stands upright and faces outward when its apex is in the edge's vertical
  // plane, above a bottom edge or below a top edge.
  bool AddWall(int start, int end, int apex, bool is_on_bottom) {
    const VekMathVector edge = mesh_->GetPosition(end) - mesh_->GetPosition(start);
    const VekMathVector reach = mesh_->GetPosition(apex) - mesh_->GetPosition(start);
    const VekMathVector2D edge_xy(edge.x, edge.y);
    const VekMathVector2D reach_xy(reach.x, reach.y);
    // This is how far the end of the shorter vector lies from the line of the longer: an edge (10,
    // 0) and a reach (5, 0.01) give 0.1 / 10 = 0.01.
    const double lean = std::abs(edge_xy.Cross(reach_xy)) / std::max(edge_xy.Norm(), reach_xy.Norm());
    // Height of the apex over the edge's line: for an edge (10, 0, 2) and a reach (5, 0, 4) it is
    // 4 - 2 * 0.5 = 3. An edge without length in XY gives NaN, which fails the test below.
    const double rise = reach.z - edge.z * edge_xy.Dot(reach_xy) / edge_xy.SquareNorm();
    mesh_->AddTriangle(start, end, apex);
    return lean <= kSameLength && (is_on_bottom ? rise : -rise) > kSamePoint;
  }

  VekRef<VekIPolyMesh> mesh_ = VekPolyMeshImpl::New();
  int bottom_offset_;
};

}  // namespace

VekRef<VekIPolyMesh> StitchRegionVolume(const VekAdMfgSupportRegion& top, const VekAdMfgSupportRegion& bottom) {
  const VekAdMfgSupportRegion top_copy = Detach(top);
  const VekAdMfgSupportRegion bottom_copy = Detach(bottom);
  const std::optional<std::vector<LoopPair>> pairs = PairLoops(top_copy, bottom_copy);
  if (!pairs) return nullptr;
  Stitcher stitcher(top_copy.GetMesh(), bottom_copy.GetMesh());
  if (!std::ranges::all_of(*pairs, [&](const LoopPair& pair) { return stitcher.Join(pair); })) return nullptr;
  return stitcher.GetMesh();
}

}  // namespace korvex::support
