#pragma once

#include <vek/geometry/operators/distance.h>
#include <vek/mesh/box_tree.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <unordered_map>
#include <vector>

namespace vek::modeling {

/// A place on a support; without a cell, a point that is off it.
struct SupportPoint {
  VekCell* cell = nullptr;
  VekSurParam uv;         ///< On a face.
  VekCrvParam param = 0;  ///< On an edge.
};

/// Finds what is within a tolerance of the faces and edges of a body. A cell is prepared when a point first comes near.
class SupportLocator {
 public:
  SupportLocator(const VekBody& support, double tolerance);

  const VekBody& GetSupport() const { return support_; }
  double GetTolerance() const { return tolerance_; }

  /// The tolerance, widened by the gap within which the edge's own curves agree.
  double GetReach(const VekEdge& edge) const;

  /// The edges whose reach may meet a box, in the order of the body.
  std::vector<VekEdge*> FindEdgesNear(const VekMathBox& box) const;

  VekCurveFoot FindFoot(const VekEdge& edge, const VekMathPoint& point);
  VekSurfaceFoot FindFoot(const VekFace& face, const VekMathPoint& point);

  /// A rectangle of the face's surface that holds the face with some room to spare.
  const VekSurLimits& GetSurroundings(const VekFace& face) { return Prepare(face).surroundings; }

  /// The nearest point of the support. It counts as on an edge when it is within `edge_snap` of it, and then as at a
  /// vertex when it is within `vertex_snap` of that; a negative `vertex_snap` never gives a vertex.
  SupportPoint Locate(const VekMathPoint& point, double edge_snap, double vertex_snap);

 private:
  struct PreparedFace {
    VekSurLimits surroundings;
    VekDistanceMinPtSur feet;
    VekFaceClassifier classifier;
  };

  struct Candidate {
    SupportPoint place;
    double distance = VekMathInfinite;
  };

  PreparedFace& Prepare(const VekFace& face);
  Candidate FindNearestFace(const VekMathPoint& point);
  Candidate FindNearestEdge(const VekMathPoint& point);

  const VekBody& support_;
  double tolerance_;
  std::vector<VekFace*> faces_;
  std::vector<VekEdge*> edges_;
  VekPolyBoxTree face_tree_;
  VekPolyBoxTree edge_tree_;
  std::unordered_map<const VekFace*, PreparedFace> prepared_faces_;
  std::unordered_map<const VekEdge*, VekDistanceMinPtCrv> prepared_edges_;
};

}  // namespace vek::modeling
