// The wire blend's run through the topological blend, and its orientations at the levels that take them from it.

#include <korvex/blend/topological_blend.h>
#include <korvex/wire/korvex_tools.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "blend/top_blend_cx2.h"
#include "blend/topological/topological_blend_cx2.h"

using namespace korvex::blend;

namespace {

using TopologicalBlendPtr = std::unique_ptr<VekTopologicalBlendInt>;

/// The topological blend of the wire blend's four bodies, without topology.
TopologicalBlendPtr CreateFourBodyBlend(VekGeoFactory& factory, const VekTopData& top_data,
                                        const WireBlendOptions& options) {
  VekTopData data = top_data;
  return TopologicalBlendPtr(VekCreateTopologicalBlendInt(&factory, &data, options.wires[0], options.wires[1],
                                                          options.supports[0], options.supports[1], 1));
}

/// The topological blend's mode for the wire blend's engine mode.
int ZYDModeOf(int engine_mode) {
  switch (static_cast<BlendEngineMode>(engine_mode)) {
    case BlendEngineMode::kAnalytic:
      return 0;
    case BlendEngineMode::kAutomatic:
      return 2;
    default:
      return 1;
  }
}

/// The cells of the wires near the points of a result cell: vertices at its ends, or edges along it.
class WireCells {
 public:
  WireCells(std::span<const VekBody* const> wires, double resolution) : resolution_(resolution) {
    for (const VekBody* wire : wires) {
      for (VekEdge* edge : wire->GetEdges()) edges_.push_back(edge);
      for (VekVertex* vertex : wire->GetVertices()) vertices_.push_back(vertex);
    }
  }

  std::vector<const VekGeometry*> VerticesAt(const VekMathPoint& point) const {
    std::vector<const VekGeometry*> found;
    for (const VekVertex* vertex : vertices_) {
      if (vertex->GetPosition().DistanceTo(point) < resolution_) found.push_back(vertex);
    }
    return found;
  }

  /// The edges on which all the points lie.
  std::vector<const VekGeometry*> EdgesThrough(std::span<const VekMathPoint> points) const {
    std::vector<const VekGeometry*> found;
    for (const VekEdge* edge : edges_) {
      const VekCurve& curve = *edge->GetCurve();
      const VekCrvLimits limits = VekCrvLimits::Between(edge->GetLimits().low, edge->GetLimits().high);
      const bool on = std::ranges::all_of(points, [&](const VekMathPoint& point) {
        return VekCreateDistanceMin(point, curve, limits).point.DistanceTo(point) < resolution_;
      });
      if (on) found.push_back(edge);
    }
    return found;
  }

 private:
  double resolution_;
  std::vector<const VekEdge*> edges_;
  std::vector<const VekVertex*> vertices_;
};

std::vector<VekMathPoint> SampleEdge(const VekEdge& edge, int count) {
  const VekCrvLimits limits = VekCrvLimits::Between(edge.GetLimits().low, edge.GetLimits().high);
  std::vector<VekMathPoint> points;
  for (int k = 0; k <= count; ++k) points.push_back(edge.GetCurve()->EvalPoint(limits.At(k / double(count))));
  return points;
}

/// Reports each cell of the shell as made from the wires' cells that it lies on or ends at: a border along a wire
/// from that wire's edge, a transverse edge from the wire vertices at its ends, a face from the wire edges along it.
void JournalShell(VekNoxJournalList& journal, const VekBody& shell, std::span<const VekBody* const> wires,
                  double resolution) {
  const WireCells cells(wires, resolution);
  for (const VekFace* face : shell.GetFaces()) {
    std::vector<const VekGeometry*> origins;
    for (const VekEdge* edge : face->GetEdges()) {
      for (const VekGeometry* wire_edge : cells.EdgesThrough(SampleEdge(*edge, 4))) {
        if (std::ranges::find(origins, wire_edge) == origins.end()) origins.push_back(wire_edge);
      }
    }
    journal.ReportCreation(origins, {face});
  }
  for (const VekEdge* edge : shell.GetEdges()) {
    std::vector<const VekGeometry*> origins = cells.EdgesThrough(SampleEdge(*edge, 4));
    if (origins.empty()) {
      for (const VekVertex* end : edge->GetVertices()) {
        for (const VekGeometry* vertex : cells.VerticesAt(end->GetPosition())) origins.push_back(vertex);
      }
    }
    journal.ReportCreation(origins, {edge});
  }
  for (const VekVertex* vertex : shell.GetVertices()) {
    std::vector<const VekGeometry*> origins = cells.VerticesAt(vertex->GetPosition());
    if (origins.empty()) {
      const VekMathPoint at[] = {vertex->GetPosition()};
      origins = cells.EdgesThrough(at);
    }
    journal.ReportCreation(origins, {vertex});
  }
}

}  // namespace

void VekTopBlendCx2::InitOrientationsByTopologicalBlend() {
  const TopologicalBlendPtr blend = CreateFourBodyBlend(Factory(), GetTopData().WithoutJournal(), options_);
  blend->SetZYDMode(1);
  blend->SetWholeWireMode(0);
  blend->SetMiniAreaOrientation(orientation_method_);
  std::array<int, 4>& found = automatic_orientations_;
  blend->GetOrientationsByTopology(&found[0], &found[1], &found[2], &found[3]);
}

int VekTopBlendCxOld::RunBlend() {
  const WireBlendOptions& options = GetOptions();
  // What only the blend sweep offers.
  const BlendCoupling coupling = options.Coupling();
  const bool by_vertices = coupling == BlendCoupling::kDomainG1 || coupling == BlendCoupling::kDomainG2 ||
                           coupling == BlendCoupling::kVertex;
  if (coupling != BlendCoupling::kStandard && coupling != BlendCoupling::kDevelop && !by_vertices) {
    ThrowTopologicalBlendNotAvailable("the spine coupling and the develop coupling without twist");
  }
  if (options.create_merged_curve == 1 && (options.supports[0] || options.supports[1])) {
    ThrowTopologicalBlendNotAvailable("the joining with the supports (SetCreateMergedCurve(false) leaves it out)");
  }
  const VekBody* wires[] = {options.wires[0], options.wires[1]};
  const VekTopData plain = GetTopData().WithoutJournal();
  if (VekKorvexTools::BlendCheckInput(GetFactory(), &plain, 0, wires) != 0) {
    VekThrow<VekTopOpInError>("TopOpInBlendWireAreIntersecting_ERR_7082",
                              "the two wires of the blend cross or overlap");
  }

  const TopologicalBlendPtr blend = CreateFourBodyBlend(Factory(), plain, options);
  for (int side = 0; side < 2; ++side) {
    if (options.tension_laws[side]) blend->SetTensionLaw(side, options.tension_laws[side].Get());
    if (options.curvature_tension_laws[side]) {
      blend->SetCurvatureTensionLaw(side, options.curvature_tension_laws[side].Get());
    }
  }
  if (options.surface_tolerance > 0) blend->SetSurfaceTolerance(options.surface_tolerance);
  // Matching the wires at their corners, jumps of curvature or vertices.
  auto& inside = static_cast<VekTopologicalBlendCx2&>(*blend);
  // The topological blend knows the develop coupling as -1.
  inside.SetCouplingMode(coupling == BlendCoupling::kDevelop ? -1 : static_cast<int>(coupling));
  VekListPtrVekBody lines;
  for (const VekRef<VekBody>& line : options.coupling_lines) lines.Append(line.Get());
  inside.SetCouplingLines(&lines);
  blend->SetZYDMode(ZYDModeOf(options.engine_mode));
  for (int side = 1; side <= 2; ++side) {
    blend->SetWireOrientation(side, GetAutomaticWireOrientation(side) * options.wire_orientations[side - 1]);
    const int automatic_matter = GetAutomaticMatterOrientation(side);
    blend->SetMatterOrientation(side,
                                (automatic_matter == 0 ? 1 : automatic_matter) * options.matter_orientations[side - 1]);
  }
  for (int side = 1; side <= 2; ++side) {
    blend->SetBorderMode(side, options.border_modes[2 * (side - 1)], 1);
    blend->SetBorderMode(side, options.border_modes[2 * (side - 1) + 1], 2);
  }
  blend->SetContinuity(1, options.continuities[0]);
  blend->SetContinuity(2, options.continuities[1]);
  blend->SetTangentDirectionMode(options.tangent_direction_mode);
  if (blend->Run() != 0) return 1;
  SetEffectiveEngineMode(options.engine_mode == static_cast<int>(BlendEngineMode::kAutomatic)
                             ? 1 - blend->IsZYDModeRequired()
                             : options.engine_mode);

  // One face for each blend surface, joined along the boundaries they share.
  VekListPtrVekGeometry surfaces, curves;
  VekRawCollint counts, flags;
  blend->GetResultLists(surfaces, counts, curves, flags);
  std::vector<const VekBody*> faces;
  for (VekGeometry* geometry : surfaces) {
    auto* surface = geometry ? geometry->As<VekSurface>() : nullptr;
    if (!surface) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalBlendShell", "VekBody"});
    const std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(Factory(), plain, *surface);
    faces.push_back(&skin->RunForResult());
  }
  const std::unique_ptr<VekHybAssemble> assemble = VekCreateNewTopAssemble(Factory(), plain, faces);
  VekBody& shell = assemble->RunForResult();
  if (shell.GetShells().size() != 1) {
    VekThrow<VekTopOpIntError>("TopOpIntBadTopology", "the faces of the blend do not make one shell");
  }
  if (VekNoxJournalList* journal = GetJournal()) JournalShell(*journal, shell, wires, Factory().GetResolution());
  SetResult(&shell);
  return 0;
}
