/*
 * Builds a body of planar faces from closed wires. The wires are first copied onto new edges,
 * because making the faces adds p-curves to the edge curves. The first contour sets the plane, all
 * contours are checked against it, and each resulting face gets a shell of its own. The copier
 * remembers which edge each copy came from, so that the faces can be reported to the journal at
 * the end.
 */
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <unordered_map>

#include "modeling/builders/edge_geometry.h"
#include "modeling/builders/input_errors.h"
#include "modeling/builders/planar_faces.h"

using namespace vek::modeling;

namespace {

/// Copies closed wires onto edge curves that can take p-curves.
class CycleCopier {
 public:
  // `journal` may be null; then nothing is reported.
  explicit CycleCopier(VekNoxJournalList* journal) : journal_(journal) {}

  // Relies on vertex i of the wire being the start of its oriented edge i. The vertices are copied
  // first so that neighbouring edges share them.
  EdgeCycle Copy(const VekWire& wire) {
    std::vector<VekVertex*> vertices;
    for (const VekVertex* vertex : wire.GetVertices()) {
      vertices.push_back(VekVertex::Create(wire.GetFactory(), vertex->GetPosition()));
      if (journal_) journal_->ReportCreation(vertex, vertices.back());
    }
    EdgeCycle cycle;
    for (const auto [edge, sign] : wire.GetOrientedEdges()) {
      // The modulo closes the chain: with 4 vertices the last edge runs from vertex 3 to vertex 0,
      // and a single edge starts and ends at vertex 0. The copy already runs the way of the wire,
      // so it enters the cycle with sign 1.
      VekEdge* const copy =
          VekEdge::Create(WrapEdgeCurve(*edge->GetCurve()), edge->GetStartParam(sign), edge->GetEndParam(sign),
                          vertices[cycle.size()], vertices[(cycle.size() + 1) % vertices.size()]);
      cycle.push_back({copy, 1});
      originals_[copy] = edge;
      if (journal_) journal_->ReportCreation(edge, copy);
    }
    return cycle;
  }

  // Accepts only faces whose edges this copier made; `at` throws for any other edge.
  void Report(const VekFace& face) const {
    if (!journal_) return;
    std::vector<const VekEdge*> origins;
    for (const VekEdge* edge : face.GetEdges()) origins.push_back(originals_.at(edge));
    journal_->ReportCreation(origins, face);
  }

 private:
  VekNoxJournalList* journal_;
  std::unordered_map<const VekEdge*, const VekEdge*> originals_;
};

}  // namespace

VekTopPlanarSkin::VekTopPlanarSkin(VekGeoFactory& factory, const VekTopData& top_data,
                                   const std::vector<const VekBody*>& wires)
    : VekTopOperator(factory, top_data), wires_(wires.begin(), wires.end()) {}

int VekTopPlanarSkin::RunOperator() {
  CycleCopier copier(GetJournal());
  std::vector<EdgeCycle> cycles;
  for (const VekBody* body : wires_) {
    if (!body) ThrowNull("a contour of the planar skin is null");
    for (const VekDomain* domain : body->GetDomains()) {
      const VekWire* const wire = domain->As<VekWire>();
      if (!wire || !wire->IsClosed()) ThrowInvalidType("a planar skin is bounded by closed wires only");
      cycles.push_back(copier.Copy(*wire));
    }
  }
  if (cycles.empty()) ThrowNull("the planar skin has no contour");

  // The normal follows the direction of the first contour, so the order of the wires and the way
  // the first one runs decide which side the faces show.
  const std::optional<VekMathPlane> plane = FitPlane(cycles.front());
  if (!plane) ThrowBadGeometry("the first contour encloses no area");
  // The first contour is checked too, since a plane can be fitted to a chain that is not flat.
  for (const EdgeCycle& cycle : cycles) {
    if (!LiesIn(cycle, *plane, Factory().GetResolution())) ThrowBadGeometry("the contours are not in one plane");
  }

  VekBody& result = *VekBody::Create(Factory());
  for (VekFace* face : MakePlanarFaces(Factory(), *plane, std::move(cycles))) {
    result.AddDomain(*VekShell::Create(Factory(), std::array{VekOrientedFace{face, 1}}));
    copier.Report(*face);
  }
  // Set last, so a failure on the way leaves no result.
  SetResult(&result);
  return 0;
}

void VekTopPlanarSkin::RequireDefinitionOfInputAndOutputObjects() {
  for (const VekBody* body : wires_) AddInputBody(body);
}

std::unique_ptr<VekTopPlanarSkin> VekCreateTopPlanarSkin(VekGeoFactory& factory, const VekTopData& top_data,
                                                         const std::vector<const VekBody*>& wires) {
  return std::make_unique<VekTopPlanarSkin>(factory, top_data, wires);
}
