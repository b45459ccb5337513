#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/points.h>
#include <vek/math/solvers.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/wires/segmentation.h>
#include <vek/modeling/wires/sphere_relimitation.h>
#include <vek/topology/journal/journal_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>

namespace {

/// Adds a vertex to `cuts` wherever an edge passes through a sphere.
void AddCuts(const VekEdge& edge, const VekMathPoint& center, double radius, VekBody& cuts) {
  const auto excess = [&](VekCrvParam param) { return edge.GetPoint(param).DistanceTo(center) - radius; };
  const std::vector<VekCrvParam> params = VekSampleCurve(*edge.GetCurve(), edge.GetLimits());
  for (std::size_t i = 1; i < params.size(); ++i) {
    for (const VekCrvParam root : SolveFunctionX(excess, {params[i - 1], params[i]}, {.steps = 8}).roots) {
      VekPoint& point = *edge.GetFactory().CreatePointOnEdgeCurve(*edge.GetCurve(), root);
      cuts.AddDomain(*VekVertexDomain::Create(*VekVertex::Create(point)));
    }
  }
}

}  // namespace

VekBody* RelimitWireBySphere(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& centers,
                             const VekBody& wires, double radius) {
  VekFactoryScope scope(factory);
  const std::vector<VekVertex*> points = centers.GetVertices();
  VekBody& cuts = *VekBody::Create(factory);
  for (const VekEdge* edge : wires.GetEdges()) {
    for (const VekVertex* center : points) AddCuts(*edge, center->GetPosition(), radius, cuts);
  }
  const VekBody& cut =
      cuts.IsEmpty() ? wires : VekCreateTopDisconnectWire(factory, top_data, wires, cuts)->RunForResult();

  VekBody& result = *VekBody::Create(factory);
  for (const VekWire* wire : cut.GetWires()) {
    std::vector<VekOrientedEdge> inside = wire->GetOrientedEdges().ToVector();
    std::erase_if(inside, [&](const VekOrientedEdge& edge) {
      return std::ranges::all_of(points, [&](const VekVertex* center) {
        return edge->GetMidPoint().DistanceTo(center->GetPosition()) > radius + factory.GetTolerance().SmallLength();
      });
    });
    for (const auto& chain : VekChainEdges(inside)) result.AddDomain(*VekWire::Create(factory, chain));
  }
  if (VekNoxJournalList* journal = top_data.GetJournal()) DeleteBodyInJourn(*journal, cut, &result);
  return result.IsEmpty() ? nullptr : scope.Keep(&result);
}
