#pragma once

#include <vek/geometry/points.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>

/// Makes a body of one vertex. The journal leads from the point to the vertex.
class VEK_API VekTopVertex final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopVertex, VekTopOperator);

  VekTopVertex(VekGeoFactory& factory, const VekTopData& top_data, VekPoint& point);

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<VekPoint> point_;
};

VEK_API std::unique_ptr<VekTopVertex> VekCreateTopVertex(VekGeoFactory& factory, const VekTopData& top_data,
                                                         VekPoint& point);

/// The same in one call. The body is frozen and claimed for the caller.
VEK_API VekBody* VekCreateVertex(VekGeoFactory& factory, const VekTopData& top_data, VekPoint& point);
VEK_API VekBody* VekCreateVertex(VekGeoFactory& factory, const VekTopData& top_data, const VekMathPoint& position);
