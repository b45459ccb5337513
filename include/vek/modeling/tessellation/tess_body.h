#pragma once

#include <vek/base/counted.h>
#include <vek/math/point.h>
#include <vek/mesh/mesh.h>
#include <vek/mesh/poly_body.h>
#include <vek/occt/tessellate_param.h>

#include <unordered_map>
#include <vector>

class VekBody;
class VekEdge;
class VekFace;

/// An edge as points, from its start vertex to its end vertex.
struct VekTessPolyline {
  std::vector<VekMathPoint> points;
  std::vector<double> params;  ///< On the edge curve, one for each point.
};

/// The tessellation of a body. Faces that share an edge share its points, so a closed shell gives a closed mesh. The
/// triangles face outward and none is flat.
class VEK_API VekNoxTessBody {
 public:
  /// Throws a kernel error for parameters that are not positive, for a tessellation that would take more than some
  /// millions of nodes, and for any failure on the way, running out of memory included.
  VekNoxTessBody(const VekBody& body, const VekNoxTessellateParam& param);

  /// All triangles, welded. The polyhedral domains of the body come as they are.
  const VekRef<VekIPolyMesh>& GetMesh() const { return mesh_; }
  /// The same triangles, with one face for each face of the body, in its order. It is a solid if the body is.
  const VekRef<VekPolyBody>& GetPolyBody() const { return poly_body_; }
  /// The number of a face in the polyhedral body; 0 if it is not of this body.
  int GetPolyFace(const VekFace& face) const;
  /// Null for an edge that is not of this body.
  const VekTessPolyline* GetPolyline(const VekEdge& edge) const;

 private:
  void Build(const VekBody& body, const VekNoxTessellateParam& param);

  VekRef<VekIPolyMesh> mesh_;
  VekRef<VekPolyBody> poly_body_;
  std::unordered_map<const VekFace*, int> poly_faces_;
  std::unordered_map<const VekEdge*, VekTessPolyline> polylines_;
};

inline VekNoxTessBody VekNoxCreateTessBody(const VekBody& body, const VekNoxTessellateParam& param) {
  return {body, param};
}

/// A new frozen body with a polyhedral domain for each skin and solid of `body`.
VEK_API VekBody* VekTarnCreateConverterToPolyhedralBody(const VekBody& body, const VekNoxTessellateParam& param);
