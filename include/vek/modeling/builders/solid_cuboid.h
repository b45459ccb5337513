#pragma once

#include <vek/math/point.h>
#include <vek/topology/operator/top_operator.h>

#include <array>
#include <memory>

/// Makes the solid box that has a corner and its three neighbours, in either handedness. The sides need not be square
/// to each other; a flat box throws. The journal reports each cell as created from nothing, the faces numbered 1 to 6.
class VEK_API VekSolidCuboid final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekSolidCuboid, VekTopOperator);

  VekSolidCuboid(VekGeoFactory& factory, const VekTopData& top_data, const VekMathPoint& corner,
                 const std::array<VekMathPoint, 3>& neighbours);

 protected:
  int RunOperator() override;

 private:
  VekMathPoint corner_;
  std::array<VekMathPoint, 3> neighbours_;
};

VEK_API std::unique_ptr<VekSolidCuboid> VekTopCreateSolidCuboid(VekGeoFactory& factory, const VekTopData& top_data,
                                                                const VekMathPoint& corner, const VekMathPoint& first,
                                                                const VekMathPoint& second, const VekMathPoint& third);
