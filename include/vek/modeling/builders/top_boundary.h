#pragma once

#include <vek/topology/body.h>
#include <vek/topology/domain.h>
#include <vek/topology/edge.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>

/// How much of a shell's boundary is wanted.
enum class VekBoundaryPropagation {
  kAll = 0,      ///< Every free border.
  kPoint = 1,    ///< The border that holds the starting edge, from that edge on.
  kTangent = 2,  ///< As far as that border runs smoothly on both sides of the edge.
  kNone = 3,     ///< The edge alone.
};

/// The free boundary of a body, on the body's own cells: a wire for each border of a shell, with the shell on its left
/// seen from outside, and the two end vertices of an open wire. What is closed gives an empty body.
class VEK_API VekTopBoundary final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopBoundary, VekTopOperator);

  /// Without a domain, all domains. Any propagation but `kAll` needs a free edge to start from.
  VekTopBoundary(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body, const VekDomain* domain,
                 const VekEdge* start, VekBoundaryPropagation propagation);

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  void AddBorders(const VekShell& shell, VekBody& result) const;

  VekRef<const VekBody> body_;
  VekRef<const VekDomain> domain_;
  VekRef<const VekEdge> start_;
  VekBoundaryPropagation propagation_;
};

VEK_API std::unique_ptr<VekTopBoundary> VekCreateTopBoundary(
    VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body, const VekDomain* domain = nullptr,
    const VekEdge* start = nullptr, VekBoundaryPropagation propagation = VekBoundaryPropagation::kAll);
