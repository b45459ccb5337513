#pragma once

#include <vek/topology/operator/top_operator.h>

#include <memory>

/// Merges the neighbouring faces of a body that lie on one plane, cylinder, cone, sphere or torus, and the edges that
/// this leaves in line. The result is the body itself when nothing merges. The journal leads from the merged faces
/// and edges to what they became.
class VEK_API VekSimplifyOperator final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekSimplifyOperator, VekTopOperator);

  VekSimplifyOperator(VekGeoFactory& factory, const VekTopData& top_data, VekBody& body);

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<VekBody> body_;
};

VEK_API std::unique_ptr<VekSimplifyOperator> VekCreateTopSimplify(VekGeoFactory& factory, const VekTopData& top_data,
                                                                  VekBody& body);
