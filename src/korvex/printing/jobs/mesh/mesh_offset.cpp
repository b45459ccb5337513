#include "printing/jobs/mesh/mesh_offset.h"

#include <vek/mesh/body_offset.h>
#include <vek/mesh/conversion.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Whether every side of the mesh is run once each way, so that the mesh bounds a solid.
bool IsClosed(const VekIPolyMesh& mesh) {
  std::vector<std::uint64_t> sides;
  sides.reserve(3 * static_cast<std::size_t>(mesh.GetNbTriangles()));
  const auto side = [](int from, int to) {
    return static_cast<std::uint64_t>(from) << 32 | static_cast<std::uint32_t>(to);
  };
  for (int t = 1; t <= mesh.GetNbTriangles(); ++t) {
    const VekPolyTriangle& triangle = mesh.GetTriangleVertices(t);
    for (int k = 0; k < 3; ++k) sides.push_back(side(triangle[k], triangle[(k + 1) % 3]));
  }
  std::ranges::sort(sides);
  if (std::ranges::adjacent_find(sides) != sides.end()) return false;
  return std::ranges::all_of(sides, [&](std::uint64_t s) {
    return std::ranges::binary_search(sides, side(static_cast<int>(s & 0xffffffffu), static_cast<int>(s >> 32)));
  });
}

// The cosine between the outward normals of two sides below which a corner is sharp: its angle is under 45 degrees,
// and the grown sides would meet more than 2.6 times the distance away.
constexpr double kBluntCorner = -0.70710678118654752;

// The triangle grown in its plane by `distance`, counter-clockwise about its unit normal: each blunt corner where the
// grown sides meet, each sharp one cut by one more tangent.
std::vector<VekMathPoint> GrownCorners(const std::array<VekMathPoint, 3>& p, const VekMathVector& normal,
                                       double distance) {
  const VekMathPoint middle((p[0].AsVector() + p[1].AsVector() + p[2].AsVector()) / 3);
  // The outward normal in the plane of the side from corner k to the next.
  std::array<VekMathVector, 3> out;
  for (int k = 0; k < 3; ++k) {
    VekMathVector m = (p[(k + 1) % 3] - p[k]).Cross(normal);
    const double norm = m.Norm();
    m = norm > 0 ? m / norm : (p[k] - middle);
    if ((p[k] - middle).Dot(m) < 0) m = -m;
    out[k] = m.Norm() > 0 ? m / m.Norm() : normal.Cross(VekMathVector(1, 0, 0));
  }
  std::vector<VekMathPoint> corners;
  for (int k = 0; k < 3; ++k) {
    const VekMathVector& before = out[(k + 2) % 3];
    const VekMathVector& after = out[k];
    // Where the sides grown by the distance meet; at a sharp corner that is far out, and a tangent across the
    // bisector cuts it at no more than 1.42 times the distance.
    const double turn = before.Dot(after);
    if (turn >= kBluntCorner) {
      corners.push_back(p[k] + (before + after) * (distance / (1 + turn)));
      continue;
    }
    VekMathVector bisector = before + after;
    bisector = bisector.Norm() > 1e-12 ? bisector / bisector.Norm() : before;
    corners.push_back(p[k] + (before + bisector) * (distance / (1 + before.Dot(bisector))));
    corners.push_back(p[k] + (bisector + after) * (distance / (1 + bisector.Dot(after))));
  }
  return corners;
}

// A closed prism round each triangle that holds every point within `distance` of it: the triangle grown in its plane
// by the distance, each sharp corner cut by one more tangent so that it does not reach far, then thickened by the
// distance to each side. Each prism has a hexagon or fewer corners round it. An open mesh has no inside to grow, so the
// prisms stand for it: two sets of prisms that neither cross nor hold one another keep their meshes twice the distance
// apart.
VekRef<VekIPolyMesh> EncloseOpenMesh(const VekIPolyMesh& mesh, double distance) {
  VekRef<VekIPolyMesh> prisms = VekPolyMeshImpl::New();
  for (int t = 1; t <= mesh.GetNbTriangles(); ++t) {
    const std::array<VekMathPoint, 3> p = mesh.GetTrianglePositions(t);
    VekMathVector normal = (p[1] - p[0]).Cross(p[2] - p[0]);
    std::vector<VekMathPoint> corners;
    if (normal.Norm() > 0) {
      normal = normal / normal.Norm();
      corners = GrownCorners(p, normal, distance);
    } else {
      // Flat: its corners lie on its longest side, or on one point. The rectangle round that side grown by the
      // distance every way, thickened as the others, is a box that holds every point within the distance of it.
      int k = 0;
      for (int j = 1; j < 3; ++j) {
        if ((p[(j + 1) % 3] - p[j]).Norm() > (p[(k + 1) % 3] - p[k]).Norm()) k = j;
      }
      const VekMathPoint& from = p[k];
      const VekMathPoint& to = p[(k + 1) % 3];
      const VekMathVector along = to - from;
      const VekMathVector u = along.Norm() > 0 ? along / along.Norm() : VekMathVector(1, 0, 0);
      normal = u.Cross(std::abs(u.x) < std::abs(u.y) ? VekMathVector(1, 0, 0) : VekMathVector(0, 1, 0));
      normal = normal / normal.Norm();
      const VekMathVector across = normal.Cross(u);
      corners = {from - (u + across) * distance, to + (u - across) * distance, to + (u + across) * distance,
                 from - (u - across) * distance};
    }
    const int first = prisms->GetNbVertices() + 1;
    for (const VekMathPoint& corner : corners) prisms->AddVertex(corner + normal * distance);
    for (const VekMathPoint& corner : corners) prisms->AddVertex(corner - normal * distance);
    const int n = static_cast<int>(corners.size());
    const auto top = [&](int i) { return first + i % n; };
    const auto bottom = [&](int i) { return first + n + i % n; };
    for (int i = 1; i + 1 < n; ++i) {
      prisms->AddTriangle(VekPolyTriangle{top(0), top(i), top(i + 1)});
      prisms->AddTriangle(VekPolyTriangle{bottom(0), bottom(i + 1), bottom(i)});
    }
    for (int i = 0; i < n; ++i) {
      prisms->AddTriangle(VekPolyTriangle{top(i), bottom(i), bottom(i + 1)});
      prisms->AddTriangle(VekPolyTriangle{top(i), bottom(i + 1), top(i + 1)});
    }
  }
  return prisms;
}

}  // namespace

VekRef<VekIPolyMesh> OffsetPolyMesh(const VekIPolyMesh& mesh, double distance) {
  VekPolyBodyOffsetOper offset;
  offset.SetMesh(VekRef<const VekIPolyMesh>(&mesh));
  offset.SetOffsetValue(distance);
  offset.Run();
  return offset.GetResult();
}

VekRef<VekPolyBody> OffsetPolyBody(const VekPolyBody& body, double distance) {
  VekPointMap map;
  const VekRef<VekIPolyMesh> mesh = CreatePolyMeshFromPolyBodyWithMap(body, map);
  if (distance > 0 && mesh && mesh->GetNbTriangles() > 0 && !IsClosed(*mesh)) {
    if (VekRef<VekPolyBody> enclosed = VekPolyBodyFromMeshBuilder::Run(*EncloseOpenMesh(*mesh, distance)))
      return enclosed;
  }
  VekRef<VekPolyBody> copy = CopyPolyBody(body);
  // A body with no mesh is left where it is; the placement check then measures it as it is.
  if (!mesh) return copy;
  const VekRef<VekIPolyMesh> offset = OffsetPolyMesh(*mesh, distance);
  if (copy && offset) RepositionPolyBodyVertices(*copy, map, offset->GetPositions());
  return copy;
}

bool IsClosedPolyBody(const VekPolyBody& body) {
  VekPointMap map;
  const VekRef<VekIPolyMesh> mesh = CreatePolyMeshFromPolyBodyWithMap(body, map);
  return mesh && IsClosed(*mesh);
}

void RepositionPolyBodyVertices(VekPolyBody& body, const VekPointMap& map, const std::vector<VekMathPoint>& positions) {
  // All new positions are read before any is written: faces share positions.
  std::vector<std::vector<VekMathPoint>> moved(body.GetNbFaces());
  for (int face = 1; face <= body.GetNbFaces(); ++face) {
    moved[face - 1] = body.GetFaceMesh(face).GetPositions();
    for (VekMathPoint& position : moved[face - 1]) {
      const auto it = map.find(position);
      if (it != map.end() && it->second >= 1 && it->second <= static_cast<int>(positions.size()))
        position = positions[it->second - 1];
    }
  }
  for (int face = 1; face <= body.GetNbFaces(); ++face) {
    VekIPolyMesh& mesh = body.EditFaceMesh(face);
    for (int v = 1; v <= mesh.GetNbVertices(); ++v) mesh.SetPosition(v, moved[face - 1][v - 1]);
  }
}
