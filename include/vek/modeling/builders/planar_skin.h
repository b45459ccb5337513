#pragma once

#include <vek/topology/body.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>
#include <vector>

/// Fills closed wires that lie in one plane. A wire inside another is a hole in it, and one inside a hole starts a new
/// face; each face is a shell of its own. The normal is the one about which the first wire turns counter-clockwise.
///
/// The edges are new, on the wires' curves. The journal leads from each edge and vertex to its copy, and from the edges
/// to their face. Wires that are open, not in one plane, or that cross throw.
class VEK_API VekTopPlanarSkin final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopPlanarSkin, VekTopOperator);

  VekTopPlanarSkin(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<const VekBody*>& wires);

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  std::vector<VekRef<const VekBody>> wires_;
};

VEK_API std::unique_ptr<VekTopPlanarSkin> VekCreateTopPlanarSkin(VekGeoFactory& factory, const VekTopData& top_data,
                                                                 const std::vector<const VekBody*>& wires);
