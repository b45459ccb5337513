/*
 * Collects clipped and whole triangles as pieces, and meshes them at the end. While pieces are
 * added, their points are welded into the new mesh and those on source edges are noted under a key
 * that neighbouring triangles share. Finish sorts these notes and puts them into the outline of
 * each piece on that edge, and only then makes triangles. So all pieces must be added before
 * Finish, which hands the result over and is meant to be called once.
 */
#include "support/clipping/piece_mesher.h"

#include <vek/mesh/polygon_triangulation.h>

#include <algorithm>
#include <bit>

#include "support/records/half_edges.h"
#include "support/records/tolerances.h"

namespace korvex::support {
namespace {

// Triangles with less projected area than this are set aside, to be judged when the whole mesh
// exists.
constexpr double kSliverArea = 1e-4;

// The lower vertex comes first, so two triangles that run along an edge in opposite directions get
// the same key. Corners 7, 3, 9 give (3, 7) for k = 0 and (7, 9) for k = 2.
VekAdMfgSupportEdge EdgeKey(const VekPolyTriangle& corners, int k) {
  const auto [low, high] = std::minmax(corners[k], corners[(k + 1) % 3]);
  return {low, high};
}

bool IsFlat(const VekAdMfgSupportTriangle& triangle) {
  const std::array<VekMathPoint2D, 3> shadow = triangle.GetShadow();
  for (int k = 0; k < 3; ++k) {
    // A triangle with no height has one corner that is almost straight. The angle may have either
    // sign, hence the absolute value.
    const double angle = (shadow[(k + 1) % 3] - shadow[k]).GetAngleTo(shadow[(k + 2) % 3] - shadow[k]);
    if (std::abs(angle) > VekPI - kSameDirection) return true;
  }
  return false;
}

// A sliver is needed inside a surface, or on its boundary when it adds more than a point on an edge.
bool IsNeeded(const VekAdMfgSupportTriangle& sliver) {
  // Neighbour 0 means that no triangle lies across the edge. The count is meaningful only once all
  // triangles are in the mesh.
  const auto neighbours =
      std::ranges::count_if(sliver.GetEdges(), [&](auto edge) { return sliver.GetNeighbour(edge) != 0; });
  return neighbours == 3 || (neighbours > 0 && !IsFlat(sliver));
}

}  // namespace

// The welder needs the mesh, which exists by then because it is declared before the welder.
PieceMesher::PieceMesher(Facing facing) : facing_(facing), corner_welder_(*mesh_, kSamePoint) {}

VekPolyTriangle PieceMesher::WeldCorners(const VekAdMfgSupportTriangle& triangle) {
  const auto [a, b, c] = triangle.GetPositions();
  return {corner_welder_.Add(a), corner_welder_.Add(b), corner_welder_.Add(c)};
}

// The empty list of loops is what marks a piece as whole.
void PieceMesher::AddWhole(const VekAdMfgSupportTriangle& triangle) { pieces_.push_back({WeldCorners(triangle), {}}); }

PieceMesher::Placed PieceMesher::Place(const VekMathPoint2D& point, const VekAdMfgSupportTriangle& triangle,
                                       const VekPolyTriangle& corners, VekPolyVertexWelder& inner_points) {
  const std::array<VekMathPoint, 3> positions = triangle.GetPositions();
  std::optional<std::pair<int, Foot>> nearest;
  for (int k = 0; k < 3; ++k) {
    // Corners are tried before edges, so a point close to one reuses its vertex. A corner ends two
    // edges: corner 0 lies on edges 0 and 2, which gives the bits 1 and 4.
    if (IsSamePoint(point, XY(positions[k]))) return {corners[k], 1u << k | 1u << (k + 2) % 3};
    const std::optional<Foot> foot = FindFoot(point, XY(positions[k]), XY(positions[(k + 1) % 3]));
    if (foot && (!nearest || foot->distance < nearest->second.distance)) nearest = {k, *foot};
  }
  if (!nearest) return {inner_points.Add({point.x, point.y, TriangleHeightAt(point, triangle)}), 0};
  const auto [k, foot] = *nearest;
  // The neighbour across the edge finds the same welder under this key, so both triangles get one
  // vertex for the same point.
  VekPolyVertexWelder& on_edge = edge_welders_.try_emplace(EdgeKey(corners, k), *mesh_, kSamePoint).first->second;
  return {on_edge.Add(positions[k] + foot.fraction * (positions[(k + 1) % 3] - positions[k])), 1u << k};
}

// Points in the middle of a run along an edge of the triangle say nothing; those that end a run are noted on the edge.
Loop PieceMesher::KeepTurningPoints(const std::vector<Placed>& outline, const VekPolyTriangle& corners) {
  Loop loop;
  const std::size_t count = outline.size();
  for (std::size_t i = 0; i < count; ++i) {
    const auto [vertex, edges] = outline[i];
    const bool is_corner = std::ranges::find(corners, vertex) != corners.end();
    // A bit common to a point and both its neighbours means that all three lie on one edge. Masks
    // 5, 1 and 3 share bit 0, so the middle point is left out unless it is a corner.
    if (!is_corner && (edges & outline[(i + 1) % count].edges & outline[(i + count - 1) % count].edges) != 0) continue;
    loop.push_back(vertex);
    if (!is_corner && edges != 0) edge_points_[EdgeKey(corners, std::countr_zero(edges))].push_back(vertex);
  }
  return loop;
}

void PieceMesher::AddPart(const VekAdMfgSupportTriangle& triangle, const VekPolyPolygon2D& remainder) {
  if (remainder.IsEmpty()) return;
  Piece piece{WeldCorners(triangle), {}};
  // Inner points belong to this triangle alone, so they are not welded with those of others.
  VekPolyVertexWelder inner_points(*mesh_, kSamePoint);
  for (const std::vector<int>& boundary : remainder.GetBoundaries()) {
    std::vector<Placed> outline;
    for (int vertex : boundary) {
      const Placed placed = Place(remainder.GetVertexPosition(vertex), triangle, piece.corners, inner_points);
      // Welding can bring neighbouring points together; repeats are dropped here, and below where
      // the outline closes.
      if (outline.empty() || outline.back().vertex != placed.vertex) outline.push_back(placed);
    }
    if (outline.size() > 1 && outline.back().vertex == outline.front().vertex) outline.pop_back();
    if (outline.size() < 3) continue;
    if (Loop loop = KeepTurningPoints(outline, piece.corners); loop.size() >= 3) piece.loops.push_back(std::move(loop));
  }
  // A piece that has lost all its loops must not be stored, since it would be meshed as a whole
  // triangle.
  if (!piece.loops.empty()) pieces_.push_back(std::move(piece));
}

// Each list then runs from one end of its edge to the other, both included.
void PieceMesher::OrderEdgePoints() {
  for (auto& [edge, points] : edge_points_) {
    const VekMathPoint& start = mesh_->GetPosition(edge.start);
    // The index breaks ties in distance, so that repeats of a vertex stand side by side for the
    // removal below. On edge (3, 7), the points 12, 9, 12 with 9 nearer to 3 become 3, 9, 12, 7.
    std::ranges::sort(points, {},
                      [&](int point) { return std::pair(start.SquareDistanceTo(mesh_->GetPosition(point)), point); });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    points.insert(points.begin(), edge.start);
    points.push_back(edge.end);
  }
}

void PieceMesher::AppendPointsBetween(int from, int to, const VekPolyTriangle& corners, Loop& loop) const {
  for (int k = 0; k < 3; ++k) {
    const auto found = edge_points_.find(EdgeKey(corners, k));
    if (found == edge_points_.end()) continue;
    const std::vector<int>& points = found->second;
    const auto first = std::ranges::find(points, from);
    const auto last = std::ranges::find(points, to);
    // Both ends must be on this edge; a side that crosses the triangle matches no list and gets no
    // points.
    if (first == points.end() || last == points.end() || first == last) continue;
    // The loop may run against the stored order: from 7 to 3 in the list 3, 9, 12, 7 it gets 12,
    // then 9.
    const int step = first < last ? 1 : -1;
    for (auto point = first + step; point != last; point += step) loop.push_back(*point);
    return;
  }
}

Loop PieceMesher::WithEdgePoints(const Loop& loop, const VekPolyTriangle& corners) const {
  Loop complete;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    complete.push_back(loop[i]);
    AppendPointsBetween(loop[i], loop[(i + 1) % loop.size()], corners, complete);
  }
  return complete;
}

void PieceMesher::MeshWhole(const VekPolyTriangle& corners) {
  const auto [a, b, c] = corners;
  if (a == b || b == c || c == a) return;
  // The outline has to run counter-clockwise in the shadow, so the corners of a down-facing
  // triangle are taken in reverse.
  const Loop outline = WithEdgePoints(facing_ == Facing::kUp ? Loop{a, b, c} : Loop{c, b, a}, corners);
  if (outline.size() > 3) return MeshLoops({outline});
  // No neighbour has put a point on the edges, so the triangle goes in with its own corner order
  // and needs no turning.
  kept_.emplace_back(mesh_->AddTriangle(corners), *mesh_);
}

void PieceMesher::MeshLoops(const std::vector<Loop>& loops) {
  VekPolyPolygon2D polygon;
  // The polygon counts its vertices from 1. The filler at 0 lets its indices lead straight to mesh
  // vertices.
  std::vector<int> vertices{0};
  for (const Loop& loop : loops) {
    Outline outline;
    for (int vertex : loop) outline.push_back(XY(mesh_->GetPosition(vertex)));
    polygon.AddFace(polygon.AddLoop(outline));
    vertices.insert(vertices.end(), loop.begin(), loop.end());
  }
  for (const auto& [a, b, c] : VekPolyTriangulator2D::Triangulate(polygon).value_or(std::vector<VekPolyTriangle>())) {
    const VekAdMfgSupportTriangle triangle(mesh_->AddTriangle(vertices[a], vertices[b], vertices[c]), *mesh_);
    // The outlines were counter-clockwise for either facing, so down-facing triangles are turned
    // back here.
    if (facing_ == Facing::kDown) mesh_->ReverseTriangle(triangle.GetIndex());
    (triangle.GetProjectedArea() < kSliverArea ? slivers_ : kept_).push_back(triangle);
  }
}

Triangles PieceMesher::Finish() {
  // Must come before any outline is completed: the search between two points relies on sorted
  // lists that include both ends of the edge.
  OrderEdgePoints();
  for (Piece& piece : pieces_) {
    for (Loop& loop : piece.loops) loop = WithEdgePoints(loop, piece.corners);
    piece.loops.empty() ? MeshWhole(piece.corners) : MeshLoops(piece.loops);
  }
  // Slivers are tested after the last piece is meshed, because their neighbours may come from any
  // piece.
  std::ranges::copy_if(slivers_, std::back_inserter(kept_), IsNeeded);
  DropFoldedSlivers(kept_, facing_);
  return std::move(kept_);
}

}  // namespace korvex::support
