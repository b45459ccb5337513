/*
 * Collects the free boundary of a body into a new body: wires along the free borders of shells
 * and, when all of it is wanted, vertices at the ends of open wires. Otherwise a border counts
 * only if it contains the start edge, and the propagation decides how much of it is kept.
 */
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "modeling/builders/input_errors.h"

using namespace vek::modeling;

namespace {

/// The part of a closed border that runs smoothly into its first edge and on from it.
void KeepSmoothRun(std::vector<VekOrientedEdge>& border, double angle) {
  // Grows the run from edge 0, first forwards and then backwards, while the tangents at a joint
  // differ by no more than `angle`. The edge to start from must already be the first.
  const std::size_t count = border.size();
  const auto is_smooth_before = [&](std::size_t index) {
    const VekOrientedEdge& before = border[(index + count - 1) % count];
    const VekOrientedEdge& after = border[index % count];
    return before->GetEndTangent(before.orientation).GetAngleTo(after->GetStartTangent(after.orientation)) <= angle;
  };
  std::size_t end = 1;
  while (end < count && is_smooth_before(end)) ++end;
  // Stopping at `end` keeps the backward search from taking edges twice. If the whole border is
  // smooth, `end` is already `count` and all of it stays.
  std::size_t begin = count;
  while (begin > end && is_smooth_before(begin)) --begin;
  // With 6 edges, `end` 2 and `begin` 5, the run is 5, 0, 1: edge 5 is rotated to the front and 6
  // - 5 + 2 = 3 edges are kept.
  std::rotate(border.begin(), border.begin() + begin, border.end());
  border.resize(count - begin + end);
}

}  // namespace

VekTopBoundary::VekTopBoundary(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                               const VekDomain* domain, const VekEdge* start, VekBoundaryPropagation propagation)
    : VekTopOperator(factory, top_data), body_(&body), domain_(domain), start_(start), propagation_(propagation) {}

int VekTopBoundary::RunOperator() {
  std::vector<const VekDomain*> domains = {domain_};
  if (!domain_) {
    const std::vector<VekDomain*> all = body_->GetDomains();
    domains.assign(all.begin(), all.end());
  }

  VekBody& result = *VekBody::Create(Factory());
  for (const VekDomain* domain : domains) {
    if (domain->As<VekPolyDomain>()) ThrowInvalidType("a polyhedral domain has no edges to bound it");
    if (const auto* shell = domain->As<VekShell>()) AddBorders(*shell, result);
    const auto* wire = domain->As<VekWire>();
    if (wire && !wire->IsClosed() && propagation_ == VekBoundaryPropagation::kAll) {
      for (VekVertex* end : {wire->GetStartVertex(), wire->GetEndVertex()}) {
        result.AddDomain(*VekVertexDomain::Create(*end));
      }
    }
  }
  // An empty result is valid when everything was asked for, as for a closed shell. When following,
  // it means that no free border contains the start edge.
  if (propagation_ != VekBoundaryPropagation::kAll && result.IsEmpty()) {
    ThrowInvalidType("a boundary can only be followed from a free edge");
  }
  // The wires and vertices are built on cells of the input body, so they are reported as kept and
  // not as created.
  if (VekNoxJournalList* journal = GetJournal()) journal->ReportKeeping(result.GetCells());
  SetResult(&result);
  return 0;
}

void VekTopBoundary::AddBorders(const VekShell& shell, VekBody& result) const {
  for (std::vector<VekOrientedEdge>& border : shell.GetFreeBorders()) {
    if (propagation_ != VekBoundaryPropagation::kAll) {
      const auto first = std::ranges::find(border, start_.Get(), &VekOrientedEdge::cell);
      if (first == border.end()) continue;
      // The start edge comes first, which both the cut to one edge and `KeepSmoothRun` rely on.
      std::ranges::rotate(border, first);
    }
    if (propagation_ == VekBoundaryPropagation::kNone) border.resize(1);
    if (propagation_ == VekBoundaryPropagation::kTangent) {
      KeepSmoothRun(border, Factory().GetResolution(VekResolutionKind::kAngle));
    }
    result.AddDomain(*VekWire::Create(Factory(), border));
  }
}

void VekTopBoundary::RequireDefinitionOfInputAndOutputObjects() { AddInputBody(body_); }

std::unique_ptr<VekTopBoundary> VekCreateTopBoundary(VekGeoFactory& factory, const VekTopData& top_data,
                                                     const VekBody& body, const VekDomain* domain, const VekEdge* start,
                                                     VekBoundaryPropagation propagation) {
  return std::make_unique<VekTopBoundary>(factory, top_data, body, domain, start, propagation);
}
