#pragma once

#include <vek/topology/edge.h>
#include <vek/topology/tools/face_classifier.h>

class VekNoxJournalList;

/// One piece of an edge that was split by a face.
struct VekEdgePiece {
  VekEdge* edge = nullptr;
  VekFacePosition position = VekFacePosition::kInside;
};

/// Local edits of topology, in place.
///
/// An edit reaches the domains and edges of the working body and those that are in no body yet; with no working body it
/// reaches all. It changes nothing, and throws "TopObInFrozen", if a frozen body holds one of those. To edit part of a
/// body that is shared, duplicate that part first (`VekSmartBodyDuplicator`).
class VEK_API VekTopologicalOperator {
 public:
  /// The journal, if any, is told of every cell that is made, replaced or destroyed.
  explicit VekTopologicalOperator(VekGeoFactory& factory, VekBody* body = nullptr,
                                  VekNoxJournalList* journal = nullptr);

  void SetBody(VekBody* body);
  VekBody* GetBody() const { return body_; }

  /// Removes a body from the factory, sparing whatever else is in use.
  void RemoveBody(VekBody* body);

  /// Ends an edge on one side (+1 the start, -1 the end) with a new vertex at a parameter of its curve.
  VekVertex& CreateBorder(VekEdge& edge, VekOrientation side, VekCrvParam param);

  /// Replaces an edge by pieces on the same edge curve, and returns them from its start to its end. Parameters may come
  /// in any order; one is ignored that is outside the edge, or within the resolution of an end or of another. With no
  /// cut left, the edge itself is the one piece. Pieces that no domain takes are claimed for the caller.
  std::vector<VekEdge*> SplitEdge(VekEdge& edge, std::span<const VekCrvParam> params);
  /// Splits an edge, which has a p-curve on the face's surface, where it enters or leaves the face or an edge of its
  /// border. The pieces on the face, and their vertices, are linked to the cells that carry them.
  std::vector<VekEdgePiece> SplitEdge(VekEdge& edge, const VekFace& face);

  /// Puts `kept` in the place of `absorbed`, whose points and links it gains. No curve moves: a gap stays a gap.
  void MergeVertices(VekVertex& kept, VekVertex& absorbed);
  /// Puts `kept` in the place of `absorbed` and merges their ends, crosswise when `opposite`. The edge curve of `kept`
  /// becomes a merged curve of both, its own first, unless they are on one edge curve already.
  void MergeEdges(VekEdge& kept, VekEdge& absorbed, bool opposite);
  /// Takes an edge out of its wires and removes it from the factory. In a body, a wire that is left in two parts
  /// becomes two wires and an empty one goes. An edge that bounds a face is refused.
  void DestroyEdge(VekEdge& edge);

 private:
  bool Reaches(const VekDomain& domain) const;
  bool Reaches(const VekEdge& edge) const;
  std::vector<VekDomain*> FindEditableDomains(const VekCell& cell) const;
  std::vector<VekEdge*> FindEditableEdges(const VekVertex& vertex) const;
  void ReportDestruction(const VekEdge& edge) const;

  VekGeoFactory& factory_;
  VekRef<VekBody> body_;
  VekNoxJournalList* journal_;
};
