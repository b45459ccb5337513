#pragma once

#include <vek/base/configuration.h>
#include <vek/base/list.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/geometric_type.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

/// Finds the slivers of a body: faces of one loop and few edges, narrow against their length and of small area,
/// such as a split leaves between a new curve and an edge that it runs close to. Triangles must in addition have a
/// short side that is small against the longest; two-sided faces, two sides that run within the resolution of each
/// other.
class VekThinFaceFinder {
 public:
  /// `thin_length` bounds the width of a thin face and its width-to-length ratio; the area defaults to its square.
  VekThinFaceFinder(VekGeoFactory* factory, VekSoftwareConfiguration* configuration, const VekBody& body,
                    double thin_length);
  virtual ~VekThinFaceFinder() = default;

  /// The exact number of edges of a thin face; 0 allows any up to four.
  void SetEdgeCount(int count) { edge_count_ = count; }
  /// The kind of surface that a thin face lies on.
  void SetSurfaceType(VekGeometricType type) { surface_type_ = type; }
  /// The largest area over diagonal length.
  void SetWidthTolerance(double tolerance) { width_tolerance_ = tolerance; }
  void SetAreaTolerance(double tolerance) { area_tolerance_ = tolerance; }

  void Run();
  void GetThinFaces(VekListPtrVekFace& faces) const { faces = thin_faces_; }

 private:
  bool IsThin(const VekFace& face) const;

  double thin_length_;
  VekGeoFactory* factory_;
  const VekBody& body_;
  VekListPtrVekFace thin_faces_;
  int max_edge_count_ = 4;
  VekSoftwareConfiguration* configuration_;
  VekGeometricType surface_type_ = VekGeometricType::kNurbsSurface;
  double width_tolerance_;
  double area_tolerance_;
  int edge_count_ = 0;
};

namespace korvex::parting {

/// Removes the shortest edge of each thin triangle of `body` with the kernel's simplification, which merges the
/// sliver into the face across that edge, and returns the simplified body; null when there is none to remove or the
/// simplification fails. The journal of `top_data` gets the merge.
VekBody* RemoveThinFaceEdges(VekGeoFactory& factory, const VekTopData& top_data, VekBody& body);

}  // namespace korvex::parting
