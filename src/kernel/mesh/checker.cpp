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

/// Where a triangle meets the plane of another, as an interval along `line`; none when it does not reach farther than
/// the tolerance to both sides of the plane, so that mere contact does not count.
std::optional<VekMathInterval> MeetPlane(const Corners& corners, const Corners& other, const VekMathVector& line,
                                         const VekMathPoint& origin, double tolerance) {
  const VekMathVector normal = VekPolyComputeTriangleNormal(other[0], other[1], other[2]);
  std::array<double, 3> side{};
  for (int k = 0; k < 3; ++k) side[k] = normal.Dot(corners[k] - other[0]);
  if (std::ranges::max(side) <= tolerance || std::ranges::min(side) >= -tolerance) return std::nullopt;
  std::optional<VekMathInterval> along;
  const auto add = [&](const VekMathPoint& point) {
    const double x = line.Dot(point - origin);
    along = along ? VekMathInterval{std::min(along->low, x), std::max(along->high, x)} : VekMathInterval{x, x};
  };
  for (int k = 0; k < 3; ++k) {
    const int next = (k + 1) % 3;
    if (side[k] == 0) add(corners[k]);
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
  if (line.SquareNorm() < 1e-24) return false;
  const VekMathVector unit = line.Normalized();
  const auto on_a = MeetPlane(a, b, unit, a[0], tolerance);
  const auto on_b = on_a ? MeetPlane(b, a, unit, a[0], tolerance) : std::nullopt;
  return on_b && std::min(on_a->high, on_b->high) - std::max(on_a->low, on_b->low) > tolerance;
}

namespace {

// What the crossing search keeps of a triangle.
struct Facet {
  Corners corners;
  VekPolyTriangle vertices;
  VekMathPoint low, high;  // Its box, grown by the tolerance.
  VekMathVector normal;    // Unit; null when flat.
};

bool BoxesMeet(const Facet& a, const Facet& b) {
  return a.low.x <= b.high.x && b.low.x <= a.high.x && a.low.y <= b.high.y && b.low.y <= a.high.y &&
         a.low.z <= b.high.z && b.low.z <= a.high.z;
}

bool ShareAVertex(const Facet& a, const Facet& b) {
  for (const int u : a.vertices) {
    if (u == b.vertices[0] || u == b.vertices[1] || u == b.vertices[2]) return true;
  }
  return false;
}

// Whether `b` reaches farther than the tolerance to both sides of the plane of `a`: the first thing that crossing asks.
bool StraddlesPlane(const Facet& a, const Facet& b, double tolerance) {
  bool above = false, below = false;
  for (const VekMathPoint& corner : b.corners) {
    const double side = a.normal.Dot(corner - a.corners[0]);
    above = above || side > tolerance;
    below = below || side < -tolerance;
  }
  return above && below;
}

// The pieces of a triangle that are listed in the grid: it is cut across its two sides that leave the corner facing
// its shortest side into strips no longer than `cell` along them, and each strip across into pieces no wider than
// `cell`, so that a piece's box is about a cell whatever the triangle's shape. Each piece is given by its corners.
template <class Visit>
void ForEachPiece(const Corners& corners, double cell, Visit visit) {
  int apex = 0;
  double shortest = std::numeric_limits<double>::infinity();
  for (int k = 0; k < 3; ++k) {
    const double side = corners[(k + 1) % 3].DistanceTo(corners[(k + 2) % 3]);
    if (side < shortest) shortest = side, apex = k;
  }
  const VekMathPoint& v = corners[apex];
  const VekMathPoint& x = corners[(apex + 1) % 3];
  const VekMathPoint& y = corners[(apex + 2) % 3];
  const double reach = std::max(v.DistanceTo(x), v.DistanceTo(y));
  const int strips = std::max(1, static_cast<int>(std::ceil(reach / cell)));
  for (int strip = 0; strip < strips; ++strip) {
    const double t0 = static_cast<double>(strip) / strips, t1 = static_cast<double>(strip + 1) / strips;
    const VekMathPoint a0 = v.Lerp(x, t0), b0 = v.Lerp(y, t0), a1 = v.Lerp(x, t1), b1 = v.Lerp(y, t1);
    const int pieces = std::max(1, static_cast<int>(std::ceil(t1 * shortest / cell)));
    for (int piece = 0; piece < pieces; ++piece) {
      const double u0 = static_cast<double>(piece) / pieces, u1 = static_cast<double>(piece + 1) / pieces;
      if (!visit(std::array{a0.Lerp(b0, u0), a0.Lerp(b0, u1), a1.Lerp(b1, u0), a1.Lerp(b1, u1)})) return;
    }
  }
}

// The grid's cells are known by a hash of their three indices; cells of one hash are looked at together.
std::uint64_t CellKey(std::int64_t i, std::int64_t j, std::int64_t k) {
  return (static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ULL) ^
         (static_cast<std::uint64_t>(j) * 0xC2B2AE3D27D4EB4FULL) ^
         (static_cast<std::uint64_t>(k) * 0x165667B19E3779F9ULL);
}

// Visits the hashes of the cells that the boxes of a triangle's pieces meet, grown by the tolerance, while `visit`
// answers true.
template <class Visit>
void ForEachCell(const Facet& facet, const VekMathPoint& origin, double cell, double tolerance, Visit visit) {
  const auto index = [&](double value, double from) {
    return static_cast<std::int64_t>(std::floor((value - from) / cell));
  };
  ForEachPiece(facet.corners, cell, [&](const std::array<VekMathPoint, 4>& piece) {
    VekMathPoint low = piece[0], high = piece[0];
    for (const VekMathPoint& p : piece) {
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    const std::int64_t i1 = index(high.x + tolerance, origin.x), j1 = index(high.y + tolerance, origin.y),
                       k1 = index(high.z + tolerance, origin.z);
    for (std::int64_t i = index(low.x - tolerance, origin.x); i <= i1; ++i) {
      for (std::int64_t j = index(low.y - tolerance, origin.y); j <= j1; ++j) {
        for (std::int64_t k = index(low.z - tolerance, origin.z); k <= k1; ++k) {
          if (!visit(CellKey(i, j, k))) return false;
        }
      }
    }
    return true;
  });
}

// The triangles listed in each bucket of a hashed grid, as ranges of one array.
struct Grid {
  std::vector<int> start;  // Bucket b holds items[start[b]] to items[start[b + 1] - 1].
  std::vector<int> items;
};

// The grid of the triangles with cells of the given size; none when it would list more than `most` entries.
std::optional<Grid> BuildGrid(const std::vector<Facet>& facets, const VekMathPoint& origin, double cell,
                              double tolerance, std::size_t most) {
  std::vector<std::pair<std::uint64_t, int>> listed;
  for (int t = 0; t < static_cast<int>(facets.size()); ++t) {
    const VekMathVector size = facets[t].high - facets[t].low;
    if (std::max({size.x, size.y, size.z}) / cell > static_cast<double>(most)) return std::nullopt;
    const std::size_t first = listed.size();
    ForEachCell(facets[t], origin, cell, tolerance, [&](std::uint64_t key) {
      // Neighbouring pieces meet the same cells: a triangle is listed once in each cell as far as that is cheap.
      for (std::size_t e = listed.size(); e > first && e + 8 > listed.size(); --e) {
        if (listed[e - 1].first == key) return true;
      }
      listed.emplace_back(key, t);
      return listed.size() <= most;
    });
    if (listed.size() > most) return std::nullopt;
  }
  const std::uint64_t buckets = std::bit_ceil(std::max<std::size_t>(listed.size() / 2, 1));
  Grid grid;
  grid.start.assign(buckets + 1, 0);
  for (const auto& entry : listed) ++grid.start[(entry.first & (buckets - 1)) + 1];
  for (std::size_t b = 0; b < buckets; ++b) grid.start[b + 1] += grid.start[b];
  grid.items.resize(listed.size());
  std::vector<int> next(grid.start.begin(), grid.start.end() - 1);
  for (const auto& [key, t] : listed) grid.items[next[key & (buckets - 1)]++] = t;
  return grid;
}

// The vertex held by most of the given triangles, and how many hold it.
std::pair<int, int> CommonVertex(const std::vector<Facet>& facets, std::span<const int> triangles,
                                 std::vector<int>& scratch) {
  scratch.clear();
  for (const int t : triangles) scratch.insert(scratch.end(), facets[t].vertices.begin(), facets[t].vertices.end());
  std::ranges::sort(scratch);
  std::pair<int, int> best{0, 0};
  for (std::size_t i = 0; i < scratch.size();) {
    std::size_t end = i;
    while (end < scratch.size() && scratch[end] == scratch[i]) ++end;
    if (static_cast<int>(end - i) > best.second) best = {scratch[i], static_cast<int>(end - i)};
    i = end;
  }
  return best;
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

std::optional<std::pair<int, int>> VekPolyFindCrossingTriangles(const VekIPolyMesh& mesh, double tolerance) {
  const int n = mesh.GetNbTriangles();
  if (n < 2 || !mesh.IsFinite()) return std::nullopt;
  std::vector<Facet> facets(n);
  std::vector<double> reaches(n);
  VekMathPoint origin = mesh.GetTrianglePositions(1)[0];
  const VekMathVector grow(tolerance, tolerance, tolerance);
  for (int t = 0; t < n; ++t) {
    Facet& facet = facets[t];
    facet.corners = mesh.GetTrianglePositions(t + 1);
    facet.vertices = mesh.GetTriangleVertices(t + 1);
    facet.low = facet.high = facet.corners[0];
    for (const VekMathPoint& p : facet.corners) {
      facet.low = {std::min(facet.low.x, p.x), std::min(facet.low.y, p.y), std::min(facet.low.z, p.z)};
      facet.high = {std::max(facet.high.x, p.x), std::max(facet.high.y, p.y), std::max(facet.high.z, p.z)};
    }
    facet.low = facet.low - grow;
    facet.high = facet.high + grow;
    facet.normal = VekPolyComputeTriangleNormal(facet.corners[0], facet.corners[1], facet.corners[2]);
    origin = {std::min(origin.x, facet.low.x), std::min(origin.y, facet.low.y), std::min(origin.z, facet.low.z)};
    const VekMathVector size = facet.high - facet.low;
    reaches[t] = std::max({size.x, size.y, size.z});
  }
  // Cells twice as large as a triangle's median reach; larger when long triangles beside small ones would fill too
  // many. Smaller cells list long triangles in more of them, larger ones compare more pairs in each.
  std::ranges::nth_element(reaches, reaches.begin() + n / 2);
  double cell = std::max(2 * reaches[n / 2], 4 * tolerance);
  // Cell indices must stay far inside 64 bits however small the triangles are beside the mesh's size.
  double extent = 0;
  for (const Facet& facet : facets) {
    extent = std::max({extent, facet.high.x - origin.x, facet.high.y - origin.y, facet.high.z - origin.z});
  }
  cell = std::max(cell, extent * 1e-12);
  if (!(cell > 0)) return std::nullopt;
  const std::size_t most = 16 * static_cast<std::size_t>(n) + 100'000;
  std::optional<Grid> grid;
  while (!(grid = BuildGrid(facets, origin, cell, tolerance, most))) cell *= 1.5;
  const auto cross = [&](int a, int b) {
    const Facet& p = facets[a];
    const Facet& q = facets[b];
    return BoxesMeet(p, q) && !ShareAVertex(p, q) && StraddlesPlane(p, q, tolerance) &&
           StraddlesPlane(q, p, tolerance) && VekPolyTrianglesCross(p.corners, q.corners, tolerance);
  };
  std::vector<int> scratch;
  std::vector<char> holds;
  for (std::size_t b = 0; b + 1 < grid->start.size(); ++b) {
    const std::span<int> here(grid->items.data() + grid->start[b], grid->start[b + 1] - grid->start[b]);
    if (here.size() < 2) continue;
    std::ranges::sort(here, {}, [&](int t) { return facets[t].low.x; });
    // Triangles about one vertex, many in a cell near the middle of a fan, are not compared with each other.
    holds.assign(here.size(), 0);
    if (here.size() > 64) {
      const auto [vertex, count] = CommonVertex(facets, here, scratch);
      for (std::size_t i = 0; i < here.size() && count > 1; ++i)
        holds[i] = std::ranges::count(facets[here[i]].vertices, vertex) > 0;
    }
    // Swept along x: a pair is compared only while their stretches along x overlap.
    for (std::size_t i = 0; i < here.size(); ++i) {
      const double end = facets[here[i]].high.x;
      for (std::size_t k = i + 1; k < here.size() && facets[here[k]].low.x <= end; ++k) {
        if ((holds[i] && holds[k]) || here[i] == here[k]) continue;
        if (cross(here[i], here[k])) return std::pair{std::min(here[i], here[k]) + 1, std::max(here[i], here[k]) + 1};
      }
    }
  }
  return std::nullopt;
}

VekStatus VekPolyBodyGeoChecker::SelfIntersecting(const VekPolyBody& body, double tolerance) {
  if (VekFailed(PolyVertices(body))) return kVekFail;
  const VekRef<VekIPolyMesh> mesh = VekPolyBodyToPolyMeshConverter::Run(body);
  return StatusOf(!VekPolyFindCrossingTriangles(*mesh, tolerance));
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
