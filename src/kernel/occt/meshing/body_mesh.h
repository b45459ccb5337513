#pragma once

#include <vek/base/counted.h>
#include <vek/base/ordered_map.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>
#include <vek/occt/tessellate_param.h>
#include <vek/topology/oriented.h>

#include <array>
#include <map>
#include <vector>

class VekBody;
class VekEdge;
class VekFace;
class VekIPolyMesh;

namespace vek::occt {

/// The tessellation of the cells of a body. Cells that meet share the nodes where they do.
struct BodyMesh {
  struct Corner {
    int node;
    VekSurParam uv;  ///< at a pole, the coordinate that does not matter is NaN
  };
  /// Counter-clockwise about the normal of its face.
  struct Triangle {
    const VekFace* face;
    std::array<Corner, 3> corners;
  };
  /// The node at each parameter of the edge curve.
  using Polyline = std::map<double, int>;

  int AddNode(const VekMathPoint& point) {
    nodes.push_back(point);
    return static_cast<int>(nodes.size()) - 1;
  }

  std::vector<VekMathPoint> nodes;
  std::vector<Triangle> triangles;
  VekOrderedMap<const VekEdge*, Polyline> polylines;
};

BodyMesh MeshBody(const VekBody& body, VekNoxTessellateParam param);

/// The faces of all shells, each with the sign that turns its normal outward.
std::vector<VekOriented<VekFace>> OutwardFaces(const VekBody& body);

/// The triangles of the body's faces, turned outward, followed by those of its polyhedral domains.
VekRef<VekIPolyMesh> ToPolyMesh(const VekBody& body, const BodyMesh& mesh);

}  // namespace vek::occt
