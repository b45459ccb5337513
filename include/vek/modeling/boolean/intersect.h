#pragma once

#include <vek/topology/operator/top_operator.h>

#include <memory>

/// Where two bodies meet, within the resolution: wires, skins, or the boundaries of solids.
///
/// The result has a wire for each chain of edges, then a domain for each isolated point; there is no result when the
/// bodies are apart. Faces that overlap give the parts of their edges that lie in the overlap. All cells are new. Each
/// is linked to the cell of either body that it lies on and is journalled as created from those two; an edge has a
/// p-curve on the faces that it lies on.
class VEK_API VekTopIntersect final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopIntersect, VekTopOperator);

  VekTopIntersect(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& first, const VekBody& second);

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<const VekBody> first_;
  VekRef<const VekBody> second_;
};

VEK_API std::unique_ptr<VekTopIntersect> VekCreateTopIntersect(VekGeoFactory& factory, const VekTopData& top_data,
                                                               const VekBody& first, const VekBody& second);
