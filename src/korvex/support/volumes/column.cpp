/*
 * Builds the closed volume between overhanging triangles and a floor below them, with its top and
 * floor surfaces as separate meshes on request. A column drops the triangles that rest on the
 * floor, finds where top and floor must share vertices, and then emits both faces and the walls
 * between them. Over a plane it works on the region's own mesh. Over a footprint, an overlay first
 * cuts the overhang into cells and records a floor height for each vertex, which the column reads
 * back while it is built.
 */
#include "support/volumes/column.h"

#include <vek/mesh/welder.h>

#include <algorithm>
#include <functional>

#include "support/records/half_edges.h"
#include "support/records/tolerances.h"
#include "support/records/triangle_grid.h"

namespace korvex::support {
namespace {

// An overlay welds only what rounding has parted; any more would fold its thin cells.
constexpr double kSameCrossing = 1e-8;
constexpr double kSameHeight = 1e-3;

using FloorHeight = std::function<double(int vertex)>;

// Keeps a reference to the source mesh, which must outlive it. The built meshes are new ones.
class Column {
 public:
  // KeepHanging already reads source_ and floor_, so these must stay declared before halves_. Fans
  // are numbered after the cuts, since a cut can split the corners round a vertex into several
  // fans.
  Column(const VekIPolyMesh& source, Triangles triangles, FloorHeight floor)
      : source_(source), floor_(std::move(floor)), halves_(KeepHanging(std::move(triangles))) {
    FindSharedCorners();
    fans_ = halves_.NumberFans();
  }

  std::optional<SupportMeshes> Build(Surfaces surfaces) const {
    if (halves_.Count() == 0) return std::nullopt;
    if (surfaces == Surfaces::kNone) return SupportMeshes{BuildVolume(), nullptr, nullptr};
    return SupportMeshes{BuildVolume(), BuildCap(Cap::kTop), BuildCap(Cap::kFloor)};
  }

 private:
  enum class Cap { kTop, kFloor };
  struct Copies {
    int top;
    int floor;
  };

  bool Touches(int vertex) const { return source_.GetPosition(vertex).z - floor_(vertex) <= kSamePoint; }

  // The floor copy never rises above the top one: with the vertex at 5.0 and the floor at 5.2,
  // both lie at 5.0.
  VekMathPoint PositionOf(int corner, Cap cap) const {
    VekMathPoint position = source_.GetPosition(halves_.Start(corner));
    if (cap == Cap::kFloor) position.z = std::min(position.z, floor_(halves_.Start(corner)));
    return position;
  }

  // One vertex clear of the floor is enough to keep a triangle. A vertex below the floor counts as
  // touching.
  Triangles KeepHanging(Triangles triangles) const {
    std::erase_if(triangles, [&](const VekAdMfgSupportTriangle& triangle) {
      return std::ranges::all_of(triangle.GetVertices(), [&](int vertex) { return Touches(vertex); });
    });
    DropFoldedSlivers(triangles, Facing::kDown);
    return triangles;
  }

  // Top and floor share the boundary vertices where they touch. An inner edge between two such vertices would belong
  // to four triangles, so the column is parted along it.
  void FindSharedCorners() {
    is_shared_.resize(halves_.Count());
    for (int half = 0; half < halves_.Count(); ++half) {
      if (!halves_.IsBoundary(half) || !Touches(halves_.End(half))) continue;
      // The next half-edge starts at the touching vertex. Going on through the twins turns round
      // that vertex until the other boundary edge, so every corner of the fan is marked. A
      // touching vertex inside the region stays unmarked and gets two copies.
      int corner = HalfEdges::Next(half);
      for (; !halves_.IsBoundary(corner); corner = HalfEdges::Next(halves_.Twin(corner))) is_shared_[corner] = true;
      is_shared_[corner] = true;
    }
    for (int half = 0; half < halves_.Count(); ++half) {
      if (is_shared_[half] && is_shared_[HalfEdges::Next(half)]) halves_.Cut(half);
    }
  }

  // Makes one pair of vertices for each fan, not for each source vertex, so parts that meet at a
  // single vertex stay separate there.
  VekRef<VekIPolyMesh> BuildVolume() const {
    VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
    std::vector<Copies> copies;
    for (int corner = 0; corner < halves_.Count(); ++corner) {
      // This relies on fans being numbered in the order of their first corners: a number not yet
      // in the list is the next one to add.
      if (fans_[corner] < std::ssize(copies)) continue;
      const int top = mesh->AddVertex(PositionOf(corner, Cap::kTop));
      copies.push_back({top, is_shared_[corner] ? top : mesh->AddVertex(PositionOf(corner, Cap::kFloor))});
    }
    mesh->Reserve(mesh->GetNbVertices(), 2 * mesh->GetNbVertices());
    const auto at = [&](int corner) { return copies[fans_[corner]]; };
    for (int corner = 0; corner < halves_.Count(); corner += 3) {
      // The source triangles face down. The floor keeps their order, and the top is reversed to
      // face up, out of the volume.
      mesh->AddTriangle(at(corner + 2).top, at(corner + 1).top, at(corner).top);
      mesh->AddTriangle(at(corner).floor, at(corner + 1).floor, at(corner + 2).floor);
    }
    for (int half = 0; half < halves_.Count(); ++half) {
      if (halves_.IsBoundary(half)) AddWall(at(half), at(HalfEdges::Next(half)), *mesh);
    }
    return mesh;
  }

  // Each rim edge is used once by a face and once, the other way, by a wall. Where one end is
  // shared, one triangle fills the wedge; where both are, none is added and the two faces meet
  // directly.
  static void AddWall(const Copies& start, const Copies& end, VekIPolyMesh& mesh) {
    if (start.top != start.floor) mesh.AddTriangle(start.top, end.top, start.floor);
    if (end.top != end.floor) mesh.AddTriangle(end.floor, start.floor, end.top);
  }

  VekRef<VekIPolyMesh> BuildCap(Cap cap) const {
    VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
    for (int corner = 0; corner < halves_.Count(); ++corner) {
      // Fans count from 0 and mesh vertices from 1, so fan 0 becomes vertex 1, and the vertex
      // count tells which fan comes next.
      if (fans_[corner] == mesh->GetNbVertices()) mesh->AddVertex(PositionOf(corner, cap));
    }
    for (int corner = 0; corner < halves_.Count(); corner += 3) {
      const int triangle = mesh->AddTriangle(fans_[corner] + 1, fans_[corner + 1] + 1, fans_[corner + 2] + 1);
      if (cap == Cap::kTop) mesh->ReverseTriangle(triangle);
    }
    return mesh;
  }

  const VekIPolyMesh& source_;
  FloorHeight floor_;
  HalfEdges halves_;
  std::vector<bool> is_shared_;  // By corner.
  std::vector<int> fans_;
};

// An overhang cut along the edges of a footprint, so that both are flat over each triangle.
class Overlay {
 public:
  Overlay(const VekAdMfgSupportRegion& top, const VekAdMfgSupportRegion& bottom) {
    const VekAdMfgTriangleGrid grid(bottom.GetTriangles());
    for (const VekAdMfgSupportTriangle& above : top.GetTriangles()) {
      for (const VekAdMfgSupportTriangle& below : grid.QueryTriangle(above)) AddCell(above, below);
    }
  }

  // The column refers to this overlay's mesh and floor heights, so it must be used up while the
  // overlay lives.
  Column MakeColumn() const {
    return Column(*mesh_, ListTriangles(*mesh_), [this](int vertex) { return floors_[vertex - 1]; });
  }

 private:
  void AddCell(const VekAdMfgSupportTriangle& above, const VekAdMfgSupportTriangle& below) {
    Loop cell;
    for (const VekMathPoint2D& point : CommonShadow(above, below)) {
      const int vertex = VertexAt(point, TriangleHeightAt(point, above), TriangleHeightAt(point, below));
      // Welding may turn several corners into one vertex. A cell left with fewer than three adds
      // no triangle; one with five adds three, all from its first corner.
      if (std::ranges::find(cell, vertex) == cell.end()) cell.push_back(vertex);
    }
    for (std::size_t i = 2; i < cell.size(); ++i) mesh_->AddTriangle(cell[i], cell[i - 1], cell[0]);
  }

  // A ramp that winds a full turn has two heights at one place.
  int VertexAt(const VekMathPoint2D& point, double top, double floor) {
    // Places are welded in XY alone, and each lists its mesh vertices. Tops of 4 and 9 at one
    // place give two vertices, while tops of 4 and 4.0005 over equal floors share one.
    const int place = welder_.Add({point.x, point.y, 0});
    vertices_at_.resize(places_->GetNbVertices());
    for (int vertex : vertices_at_[place - 1]) {
      if (std::abs(mesh_->GetPosition(vertex).z - top) < kSameHeight &&
          std::abs(floors_[vertex - 1] - floor) < kSameHeight) {
        return vertex;
      }
    }
    // Floor heights run parallel to the mesh vertices, so each new vertex needs exactly one entry
    // here.
    floors_.push_back(floor);
    return vertices_at_[place - 1].emplace_back(mesh_->AddVertex({point.x, point.y, top}));
  }

  VekRef<VekIPolyMesh> mesh_ = VekPolyMeshImpl::New();
  std::vector<double> floors_;
  VekRef<VekIPolyMesh> places_ = VekPolyMeshImpl::New();
  VekPolyVertexWelder welder_{*places_, kSameCrossing};
  std::vector<std::vector<int>> vertices_at_;
};

}  // namespace

std::optional<SupportMeshes> ExtrudeRegionToFloor(const VekAdMfgSupportRegion& region, double floor,
                                                  Surfaces surfaces) {
  return Column(region.GetMesh(), region.GetTriangles(), [floor](int) { return floor; }).Build(surfaces);
}

std::optional<SupportMeshes> ExtrudeRegionToFootprint(const VekAdMfgSupportRegion& top,
                                                      const VekAdMfgSupportRegion& bottom, Surfaces surfaces) {
  // The temporary overlay lives until the end of this statement, which covers the whole build.
  return Overlay(top, bottom).MakeColumn().Build(surfaces);
}

}  // namespace korvex::support
