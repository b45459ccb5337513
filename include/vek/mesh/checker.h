#pragma once

#include <vek/base/status.h>
#include <vek/mesh/poly_body.h>

#include <array>
#include <optional>
#include <span>
#include <utility>

/// How many faults of each kind a mesh has. A bar is a pair of vertices that some triangle joins.
struct VekPolyMeshFaults {
  int unreferenced_vertices = 0;
  int non_manifold_vertices = 0;  ///< Their triangles form several fans.
  int hole_vertices = 0;          ///< On a hole bar.
  int hole_bars = 0;              ///< With one triangle.
  int non_manifold_bars = 0;      ///< With more than two triangles, or two that run it the same way.
  int degenerate_bars = 0;        ///< Both ends at one position.
  int bad_triangles = 0;          ///< With a repeated vertex, or a coordinate that is not finite.
  int degenerate_triangles = 0;   ///< Exactly flat.
  int duplicate_triangles = 0;    ///< On the vertices of an earlier one.

  bool HasHoles() const { return hole_bars > 0; }
  bool IsSoundButForHoles() const {
    return *this == VekPolyMeshFaults{.hole_vertices = hole_vertices, .hole_bars = hole_bars};
  }
  bool IsSound() const { return *this == VekPolyMeshFaults{}; }

  friend bool operator==(const VekPolyMeshFaults&, const VekPolyMeshFaults&) = default;
};

class VEK_API VekPolyMeshChecker {
 public:
  static VekPolyMeshFaults Check(const VekIPolyMesh& mesh);
};

/// Whether two triangles cross: each reaches farther than the tolerance to both sides of the other's plane, and they
/// meet along more than the tolerance. Triangles that only touch do not cross.
VEK_API bool VekPolyTrianglesCross(const std::array<VekMathPoint, 3>& a, const std::array<VekMathPoint, 3>& b,
                                   double tolerance);

/// The first pair of triangles found, by their 1-based numbers with the lower first, that cross as
/// `VekPolyTrianglesCross` says; none when no such pair exists or a coordinate is not finite. Triangles that share a
/// side never cross; two that share only a corner cross when they meet beyond it. `groups`, when not empty, holds a
/// number for each triangle in order: two triangles of one group other than 0 are not compared, as the parts of a
/// mesh that are taken as they are. The cost grows about as the number of triangles on a mesh whose patches of
/// neighbouring triangles face one way: such a patch, seen along its mean normal, shows no triangle over another,
/// and then holds no crossing; only pairs that this does not decide are compared.
VEK_API std::optional<std::pair<int, int>> VekPolyFindCrossingTriangles(const VekIPolyMesh& mesh, double tolerance,
                                                                        std::span<const int> groups = {});

/// Checks how a body is put together.
class VEK_API VekPolyBodyChecker {
 public:
  /// kVekFail for a body or a face without triangles, a bad triangle, or a vertex or bar of a face that is not
  /// manifold.
  static VekStatus FullCheck(const VekPolyBody& body);
};

/// Checks the geometry of a body. Each check answers kVekOk or kVekFail.
class VEK_API VekPolyBodyGeoChecker {
 public:
  /// Fails on a coordinate that is not finite.
  static VekStatus PolyVertices(const VekPolyBody& body);
  /// Fails on a triangle that is exactly flat.
  static VekStatus DegeneratedTriangles(const VekPolyBody& body);
  /// Fails when two triangles cross: each reaches farther than the tolerance to both sides of the other's plane, and
  /// they meet along more than the tolerance, beyond any corner they share. Triangles that only touch do not count.
  static VekStatus SelfIntersecting(const VekPolyBody& body, double tolerance);
  /// All three. A negative tolerance stands for the default resolution.
  static VekStatus FullCheck(const VekPolyBody& body, double tolerance = -1);
};

class VEK_API VekPolyCompareUtil {
 public:
  /// kVekOk when both have the same vertices, each within the tolerance, and the same triangles, all in the same order;
  /// else kVekFail.
  static VekStatus ComparePolyMeshes(const VekIPolyMesh& a, const VekIPolyMesh& b, double tolerance = 0);
  /// The same face by face, and equal attributes.
  static VekStatus ComparePolyBodies(const VekPolyBody& a, const VekPolyBody& b, double tolerance = 0);
};
