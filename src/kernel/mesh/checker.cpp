/*
 * Judges the soundness of meshes and bodies and compares them within a tolerance. The mesh checker
 * counts faults by vertices, by bars and by triangles into one record, and the body checks reduce
 * such findings to a status, stopping at the first bad face. Tests for crossing triangles run on
 * one mesh merged from all faces. The order of checks matters, because the later geometric ones
 * need finite coordinates.
 */
#include <vek/base/disjoint_sets.h>
#include <vek/math/exact_arithmetic.h>
#include <vek/math/interval.h>
#include <vek/math/tolerance.h>
#include <vek/mesh/checker.h>
#include <vek/mesh/conversion.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "mesh/bars.h"

namespace {

using Corners = std::array<VekMathPoint, 3>;

VekStatus StatusOf(bool is_sound) { return is_sound ? kVekOk : kVekFail; }

// A body without faces passes, as there is nothing to fail; a caller that minds has to test for
// that itself.
template <class Test>
VekStatus CheckFaces(const VekPolyBody& body, Test is_sound) {
  for (int face = 1; face <= body.GetNbFaces(); ++face) {
    if (!is_sound(body.GetFaceMesh(face))) return kVekFail;
  }
  return kVekOk;
}

bool IsFinite(const Corners& corners) { return std::ranges::all_of(corners, &VekMathPoint::IsFinite); }

// Corners lie on one line exactly when their shadows on all three coordinate planes do. For
// (0,0,0), (1,0,0), (0,0,1) the xy and yz shadows are flat, but the zx one is not, so the triangle
// is sound. The orientation test is exact, so no tolerance enters, and callers rule out non-finite
// corners first.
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
  // Brings the triangles that share a second vertex next to each other, so that neighbors in the
  // list are all that must be united.
  std::ranges::sort(spokes);
  VekDisjointSets fans(around.size());
  int count = static_cast<int>(around.size());
  for (std::size_t i = 1; i < spokes.size(); ++i) {
    // The count drops only when two separate fans merge. Six triangles closed around a vertex
    // share six spokes, but the last one joins what is already joined, so five merges leave one
    // fan.
    if (spokes[i].first == spokes[i - 1].first && fans.Unite(spokes[i].second, spokes[i - 1].second)) --count;
  }
  return count;
}

void CheckVertices(const VekIPolyMesh& mesh, VekPolyMeshFaults& faults) {
  for (int vertex = 1; vertex <= mesh.GetNbVertices(); ++vertex) {
    const int fans = CountFans(mesh, vertex);
    // A vertex without triangles has no fan; one where two cones touch at their tips has two.
    faults.unreferenced_vertices += fans == 0;
    faults.non_manifold_vertices += fans > 1;
  }
}

void CheckBars(const VekIPolyMesh& mesh, VekPolyMeshFaults& faults) {
  // Vertices are numbered from 1, so slot 0 stays unused.
  std::vector<bool> on_hole(mesh.GetNbVertices() + 1);
  for (const vek::mesh::Bar& bar : vek::mesh::ListBars(mesh)) {
    // Two neighbors with matching orientation run their bar in opposite ways, one each. Two runs
    // the same way therefore count as a fault even when only two triangles meet there.
    faults.non_manifold_bars += bar.upward > 1 || bar.downward > 1;
    faults.degenerate_bars += mesh.GetPosition(bar.low) == mesh.GetPosition(bar.high);
    if (bar.GetNbTriangles() > 1) continue;
    ++faults.hole_bars;
    // Flags rather than a counter, since a vertex on a hole usually ends two hole bars and should
    // count once.
    on_hole[bar.low] = on_hole[bar.high] = true;
  }
  faults.hole_vertices = static_cast<int>(std::count(on_hole.begin(), on_hole.end(), true));
}

void CheckTriangles(const VekIPolyMesh& mesh, VekPolyMeshFaults& faults) {
  for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
    const auto [a, b, c] = mesh.GetTriangleVertices(triangle);
    const Corners corners = mesh.GetTrianglePositions(triangle);
    // A bad triangle is left out of the later tests, which need three distinct vertices and finite
    // corners.
    if (a == b || b == c || c == a || !IsFinite(corners)) {
      ++faults.bad_triangles;
      continue;
    }
    faults.degenerate_triangles += IsFlat(corners);
    // Counts a triangle when looking up its vertices leads to a different triangle.
    faults.duplicate_triangles += VekPolyGetTriangle(mesh, a, b, c) != triangle;
  }
}

/// Where a triangle meets the plane of another, as an interval along `line`; none when it does not reach farther than
/// the tolerance to both sides of the plane, so that mere contact does not count.
std::optional<VekMathInterval> MeetPlane(const Corners& corners, const Corners& other, const VekMathVector& line,
                                         const VekMathPoint& origin, double tolerance) {
  const VekMathVector normal = VekPolyComputeTriangleNormal(other[0], other[1], other[2]);
  std::array<double, 3> side{};
  for (int k = 0; k < 3; ++k) side[k] = normal.Dot(corners[k] - other[0]);
  // The triangle has to rise above the tolerance on one side and drop below it on the other.
  if (std::ranges::max(side) <= tolerance || std::ranges::min(side) >= -tolerance) return std::nullopt;
  std::optional<VekMathInterval> along;
  const auto add = [&](const VekMathPoint& point) {
    const double x = line.Dot(point - origin);
    along = along ? VekMathInterval{std::min(along->low, x), std::max(along->high, x)} : VekMathInterval{x, x};
  };
  for (int k = 0; k < 3; ++k) {
    const int next = (k + 1) % 3;
    // A corner exactly on the plane is added here alone: its zero makes the products with both
    // neighbors zero, so the next line passes over it.
    if (side[k] == 0) add(corners[k]);
    // Heights of 2 and -1 put the crossing at 2 / (2 + 1), two thirds of the way to the next
    // corner.
    if (side[k] * side[next] < 0) add(corners[k].Lerp(corners[next], side[k] / (side[k] - side[next])));
  }
  return along;
}

}  // namespace

// Triangles cross when each reaches farther than the tolerance to both sides of the other's plane, and the stretches
// in which they meet the line common to both planes overlap by more than the tolerance.
bool VekPolyTrianglesCross(const std::array<VekMathPoint, 3>& a, const std::array<VekMathPoint, 3>& b,
                           double tolerance) {
  const VekMathVector line =
      VekPolyComputeTriangleNormal(a[0], a[1], a[2]).Cross(VekPolyComputeTriangleNormal(b[0], b[1], b[2]));
  // Parallel planes have no single line in common, so such triangles, coplanar ones included, do
  // not count as crossing.
  if (line.SquareNorm() < 1e-24) return false;
  const VekMathVector unit = line.Normalized();
  // Both stretches are measured from a[0] along the same unit vector, or they could not be
  // compared. Stretches [0, 3] and [2, 5] overlap by 3 - 2 = 1.
  const auto on_a = MeetPlane(a, b, unit, a[0], tolerance);
  const auto on_b = on_a ? MeetPlane(b, a, unit, a[0], tolerance) : std::nullopt;
  return on_b && std::min(on_a->high, on_b->high) - std::max(on_a->low, on_b->low) > tolerance;
}

VekPolyMeshFaults VekPolyMeshChecker::Check(const VekIPolyMesh& mesh) {
  VekPolyMeshFaults faults;
  CheckVertices(mesh, faults);
  CheckBars(mesh, faults);
  CheckTriangles(mesh, faults);
  return faults;
}

VekStatus VekPolyBodyChecker::FullCheck(const VekPolyBody& body) {
  // Needed because the loop over faces would accept an empty body.
  if (body.GetNbFaces() == 0) return kVekFail;
  return CheckFaces(body, [](const VekIPolyMesh& mesh) {
    const VekPolyMeshFaults faults = VekPolyMeshChecker::Check(mesh);
    // Holes, degenerate bars and flat or duplicate triangles are counted by the mesh check but do
    // not fail the body here.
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
  // Merging the faces first lets triangles of different faces be tested against each other.
  const VekRef<VekIPolyMesh> mesh = VekPolyBodyToPolyMeshConverter::Run(body);
  return StatusOf(!VekPolyFindCrossingTriangles(*mesh, tolerance));
}

VekStatus VekPolyBodyGeoChecker::FullCheck(const VekPolyBody& body, double tolerance) {
  // Flat triangles are ruled out first, since they have no normal for the crossing test to use.
  if (VekFailed(DegeneratedTriangles(body))) return kVekFail;
  // A negative tolerance asks for the default resolution, while 0 is taken as given.
  return SelfIntersecting(body, tolerance < 0 ? VekTolerance().Resolution() : tolerance);
}

VekStatus VekPolyCompareUtil::ComparePolyMeshes(const VekIPolyMesh& a, const VekIPolyMesh& b, double tolerance) {
  const auto is_near = [&](const VekMathPoint& p, const VekMathPoint& q) { return p.DistanceTo(q) <= tolerance; };
  // Triangles have to agree in order and vertex numbers; only positions get the tolerance. A NaN
  // coordinate never counts as near, not even to itself.
  return StatusOf(a.GetTriangles() == b.GetTriangles() &&
                  std::ranges::equal(a.GetPositions(), b.GetPositions(), is_near));
}

VekStatus VekPolyCompareUtil::ComparePolyBodies(const VekPolyBody& a, const VekPolyBody& b, double tolerance) {
  // Attributes must be equal and faces are compared by number, so the same faces in another order
  // do not match.
  if (a.GetNbFaces() != b.GetNbFaces() || a.GetAttributes() != b.GetAttributes()) return kVekFail;
  for (int face = 1; face <= a.GetNbFaces(); ++face) {
    if (VekFailed(ComparePolyMeshes(a.GetFaceMesh(face), b.GetFaceMesh(face), tolerance))) return kVekFail;
  }
  return kVekOk;
}
