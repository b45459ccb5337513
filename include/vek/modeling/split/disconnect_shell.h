#pragma once

#include <vek/topology/operator/top_operator.h>

#include <memory>
#include <vector>

/// Splits the faces of a body along wires that lie on them, within the resolution.
///
/// Every face that a wire crosses from border to border, or that a closed wire encloses a part of, gives its pieces;
/// the others, and all their edges and vertices, are the same cells in the result. The result has the domains of the
/// body, and a solid stays a solid. Pieces of the wires that lie on no face are left out, and a wire that ends inside
/// a face leaves that face whole. The journal leads from each face that was split to its pieces and from each edge
/// that a wire cuts to its pieces.
///
/// An internal edge is a piece of a wire that lies inside a face and bounds none of its pieces. Such edges are left
/// out, unless `ReportInternalEdges` asks for them: they are then wires of their own in the result, beside its faces,
/// and the journal leads to each from the wire edge it is a piece of.
class VEK_API VekHybDisconnect final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekHybDisconnect, VekTopOperator);

  VekHybDisconnect(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body, const VekBody& wires);

  /// Keeps the internal edges in the result.
  void ReportInternalEdges(bool on = true) { reports_internal_edges_ = on; }
  /// The face of the body inside which each edge of the wires lies, in the order of `VekBody::GetEdges` of the wires;
  /// null where that is not known. When every edge has its face, each face is cut in its own parameters by the edges
  /// inside it, unless they cross one another or the border elsewhere than at their ends, or an end stays inside the
  /// face: then, as without faces, every wire is intersected with every face. The result is the same either way.
  void SetFacesOfWireEdges(std::vector<const VekFace*> faces) { faces_of_wire_edges_ = std::move(faces); }
  /// After a run that threw because the split went wrong on one face: the face of the body that it comes from; null
  /// otherwise.
  const VekFace* GetRefusedFace() const { return refused_face_; }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<const VekBody> body_;
  VekRef<const VekBody> wires_;
  bool reports_internal_edges_ = false;
  std::vector<const VekFace*> faces_of_wire_edges_;
  const VekFace* refused_face_ = nullptr;
};

VEK_API std::unique_ptr<VekHybDisconnect> VekCreateTopDisconnectShell(VekGeoFactory& factory,
                                                                      const VekTopData& top_data, const VekBody& body,
                                                                      const VekBody& wires);
