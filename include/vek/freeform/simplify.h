#pragma once

#include <vek/topology/operator/top_operator.h>

#include <memory>
#include <vector>

/// Merges the neighbouring faces of a body that lie on one plane, cylinder, cone, sphere or torus, and the edges that
/// this leaves in line. The result is the body itself when nothing merges. The journal leads from the merged faces
/// and edges to what they became.
///
/// Given edges to remove, it merges only the two faces on either side of each of them, which must share their surface
/// or lie on one of those kinds; every other edge stays. An edge that parts no such pair throws "TopOpIntSimplify".
class VEK_API VekSimplifyOperator final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekSimplifyOperator, VekTopOperator);

  VekSimplifyOperator(VekGeoFactory& factory, const VekTopData& top_data, VekBody& body);

  /// Edges of the body; none restores the merge of all faces on one surface.
  void SetEdgesToRemove(std::vector<VekEdge*> edges) { edges_to_remove_ = std::move(edges); }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<VekBody> body_;
  std::vector<VekEdge*> edges_to_remove_;
};

VEK_API std::unique_ptr<VekSimplifyOperator> VekCreateTopSimplify(VekGeoFactory& factory, const VekTopData& top_data,
                                                                  VekBody& body);
