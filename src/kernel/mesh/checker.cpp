#include <vek/base/disjoint_sets.h>
#include <vek/math/exact_arithmetic.h>
#include <vek/math/tolerance.h>
#include <vek/mesh/box_tree.h>
#include <vek/mesh/checker.h>
#include <vek/mesh/conversion.h>

#include <algorithm>

#include "mesh/bars.h"

namespace {

using Corners = std::array<VekMathPoint, 3>;

VekStatus StatusOf(bool is_sound) { return is_sound ? kVekOk : kVekFail; }

template <class Test>
VekStatus CheckFaces(const VekPolyBody& body, Test is_sound) {
  for (int face = 1; face <= body.GetNbFaces(); ++face) {
    if (!is_sound(body.GetFaceMesh(face))) return kVekFail;
  }
  return kVekOk;
}

bool IsFinite(const Corners& corners) { return std::ranges::all_of(corners, &VekMathPoint::IsFinite); }

bool IsFlat(const Corners& corners) {
  for (int axis = 0; axis < 3; ++axis) {
    const auto shadow = [&](int k) { return VekMathPoint2D(corners[k][axis], corners[k][(axis + 1) % 3]); };
    if (VekPolyExactArithmetic::Orientation2D(shadow(0), shadow(1), shadow(2)) != 0) return false;
  }
  return true;
}

// Two triangles at a vertex are in one fan when they share a second vertex.
int CountFans(const VekIPolyMesh& mesh, int vertex) {
  const std::vector<int> around = mesh.GetTrianglesAround(vertex);
  std::vector<std::pair<int, int>> spokes;
  for (int i = 0; i < std::ssize(around); ++i) {
    for (int other : mesh.GetTriangleVertices(around[i])) {
      if (other != vertex) spokes.emplace_back(other, i);
    }
  }
  std::ranges::sort(spokes);
  VekDisjointSets fans(around.size());
  int count = static_cast<int>(around.size());
  for (std::size_t i = 1; i < spokes.size(); ++i) {
    if (spokes[i].first == spokes[i - 1].first && fans.Unite(spokes[i].second, spokes[i - 1].second)) --count;
  }
  return count;
}

void CheckVertices(const VekIPolyMesh& mesh, VekPolyMeshFaults& faults) {
  for (int vertex = 1; vertex <= mesh.GetNbVertices(); ++vertex) {
    const int fans = CountFans(mesh, vertex);
    faults.unreferenced_vertices += fans == 0;
    faults.non_manifold_vertices += fans > 1;
  }
}

void CheckBars(const VekIPolyMesh& mesh, VekPolyMeshFaults& faults) {
  std::vector<bool> on_hole(mesh.GetNbVertices() + 1);
  for (const vek::mesh::Bar& bar : vek::mesh::ListBars(mesh)) {
    faults.non_manifold_bars += bar.upward > 1 || bar.downward > 1;
    faults.degenerate_bars += mesh.GetPosition(bar.low) == mesh.GetPosition(bar.high);
    if (bar.GetNbTriangles() > 1) continue;
    ++faults.hole_bars;
    on_hole[bar.low] = on_hole[bar.high] = true;
  }
  faults.hole_vertices = static_cast<int>(std::count(on_hole.begin(), on_hole.end(), true));
}

void CheckTriangles(const VekIPolyMesh& mesh, VekPolyMeshFaults& faults) {
  for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
    const auto [a, b, c] = mesh.GetTriangleVertices(triangle);
    const Corners corners = mesh.GetTrianglePositions(triangle);
    if (a == b || b == c || c == a || !IsFinite(corners)) {
      ++faults.bad_triangles;
      continue;
    }
    faults.degenerate_triangles += IsFlat(corners);
    faults.duplicate_triangles += VekPolyGetTriangle(mesh, a, b, c) != triangle;
  }
}

// The crossing must be farther than the tolerance from the triangle's edges too, or mere contact would count.
bool Pierces(const VekMathPoint& start, const VekMathPoint& end, const Corners& corners, double tolerance) {
  const VekMathVector normal = VekPolyComputeTriangleNormal(corners[0], corners[1], corners[2]);
  const double from = normal.Dot(start - corners[0]);
  const double to = normal.Dot(end - corners[0]);
  if (std::min(from, to) >= -tolerance || std::max(from, to) <= tolerance) return false;
  const VekMathPoint crossing = start.Lerp(end, from / (from - to));
  for (int k = 0; k < 3; ++k) {
    const VekMathVector inward = normal.Cross(corners[(k + 1) % 3] - corners[k]).Normalized();
    if (inward.Dot(crossing - corners[k]) <= tolerance) return false;
  }
  return true;
}

VekPolyBoxTree BuildTriangleTree(const VekIPolyMesh& mesh) {
  std::vector<VekMathBox> boxes(mesh.GetNbTriangles());
  for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
    for (const VekMathPoint& corner : mesh.GetTrianglePositions(triangle)) boxes[triangle - 1].AddInside(corner);
  }
  return VekPolyBoxTree(boxes);
}

}  // namespace

VekPolyMeshFaults VekPolyMeshChecker::Check(const VekIPolyMesh& mesh) {
  VekPolyMeshFaults faults;
  CheckVertices(mesh, faults);
  CheckBars(mesh, faults);
  CheckTriangles(mesh, faults);
  return faults;
}

VekStatus VekPolyBodyChecker::FullCheck(const VekPolyBody& body) {
  if (body.GetNbFaces() == 0) return kVekFail;
  return CheckFaces(body, [](const VekIPolyMesh& mesh) {
    const VekPolyMeshFaults faults = VekPolyMeshChecker::Check(mesh);
    return mesh.GetNbTriangles() > 0 &&
           faults.bad_triangles + faults.non_manifold_vertices + faults.non_manifold_bars == 0;
  });
}

VekStatus VekPolyBodyGeoChecker::PolyVertices(const VekPolyBody& body) {
  return CheckFaces(body, [](const VekIPolyMesh& mesh) { return mesh.IsFinite(); });
}

VekStatus VekPolyBodyGeoChecker::DegeneratedTriangles(const VekPolyBody& body) {
  return CheckFaces(body, [](const VekIPolyMesh& mesh) {
    for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
      const Corners corners = mesh.GetTrianglePositions(triangle);
      if (!IsFinite(corners) || IsFlat(corners)) return false;
    }
    return true;
  });
}

VekStatus VekPolyBodyGeoChecker::SelfIntersecting(const VekPolyBody& body, double tolerance) {
  if (VekFailed(PolyVertices(body))) return kVekFail;
  const VekRef<VekIPolyMesh> mesh = VekPolyBodyToPolyMeshConverter::Run(body);
  const VekPolyBoxTree tree = BuildTriangleTree(*mesh);
  return StatusOf(std::ranges::none_of(vek::mesh::ListBars(*mesh), [&](const vek::mesh::Bar& bar) {
    const VekMathPoint& start = mesh->GetPosition(bar.low);
    const VekMathPoint& end = mesh->GetPosition(bar.high);
    return tree.AnyMeeting({start, end}, [&](int item) {
      const auto is_end = [&](int vertex) { return vertex == bar.low || vertex == bar.high; };
      return std::ranges::none_of(mesh->GetTriangleVertices(item + 1), is_end) &&
             Pierces(start, end, mesh->GetTrianglePositions(item + 1), tolerance);
    });
  }));
}

VekStatus VekPolyBodyGeoChecker::FullCheck(const VekPolyBody& body, double tolerance) {
  if (VekFailed(DegeneratedTriangles(body))) return kVekFail;
  return SelfIntersecting(body, tolerance < 0 ? VekTolerance().Resolution() : tolerance);
}

VekStatus VekPolyCompareUtil::ComparePolyMeshes(const VekIPolyMesh& a, const VekIPolyMesh& b, double tolerance) {
  const auto is_near = [&](const VekMathPoint& p, const VekMathPoint& q) { return p.DistanceTo(q) <= tolerance; };
  return StatusOf(a.GetTriangles() == b.GetTriangles() &&
                  std::ranges::equal(a.GetPositions(), b.GetPositions(), is_near));
}

VekStatus VekPolyCompareUtil::ComparePolyBodies(const VekPolyBody& a, const VekPolyBody& b, double tolerance) {
  if (a.GetNbFaces() != b.GetNbFaces() || a.GetAttributes() != b.GetAttributes()) return kVekFail;
  for (int face = 1; face <= a.GetNbFaces(); ++face) {
    if (VekFailed(ComparePolyMeshes(a.GetFaceMesh(face), b.GetFaceMesh(face), tolerance))) return kVekFail;
  }
  return kVekOk;
}
