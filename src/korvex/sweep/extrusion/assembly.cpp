/*
 * Builds the swept body patch by patch: one skin for each pair of a guide edge and a profile edge
 * whose arcs have a swept surface, all sewn into one body at the end. RunAssembly runs the
 * topology's geometric operator before it reads any surface. PlaceEdges then turns the edges of
 * the two master bodies into arc numbers, which select the surface, and limits, which tell
 * MakeSkin how much of it to cover. In result mode the journal ties the faces of each skin to its
 * pair of edges.
 */
#include "sweep/extrusion/assembly.h"

#include <vek/geometry/curves.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/topology/journal/journal.h>

#include <algorithm>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

VekBody& MakeSkin(RunData& run, const VekExtrudedSweepSurface& swept, const VekCrvLimits& on_profile,
                  const VekCrvLimits& on_guide) {
  VekSurface& surface = swept.GetExtrudedSurface();
  // With a linear parametrization two opposite corners are enough: the patch is the box in u and v
  // between them. Otherwise its four sides need curves of their own.
  if (swept.GetParametrization().linear) {
    const VekSurParam a = swept.GetEquivalentPoint(on_profile.low, on_guide.low);
    const VekSurParam b = swept.GetEquivalentPoint(on_profile.high, on_guide.high);
    return VekCreateTopSkin(run.factory, run.top_data, surface,
                            VekSurLimits{VekCrvLimits::Between(a.u, b.u), VekCrvLimits::Between(a.v, b.v)})
        ->RunForResult();
  }
  // The sides go once round the patch: along the profile at the guide's low end, along the guide
  // at the profile's high end, then back by the other two. Those two are negative because their
  // curves run the same way as their opposites.
  const std::pair<VekPCurve*, VekOrientation> sides[] = {
      {swept.CreateMeridianPCurve(on_profile, on_guide.low), kVekPositive},
      {swept.CreateParallelPCurve(on_profile.high, on_guide), kVekPositive},
      {swept.CreateMeridianPCurve(on_profile, on_guide.high), kVekNegative},
      {swept.CreateParallelPCurve(on_profile.low, on_guide), kVekNegative}};
  std::vector<VekPCurveSpan> loop;
  for (const auto& [side, sign] : sides) {
    // A side that comes back null is left out, so the loop can have fewer than four spans.
    if (side) loop.push_back(VekSpanOf<VekPCurve>(*side, side->GetLimits(), sign));
  }
  return VekCreateTopSkin(run.factory, run.top_data, surface, std::move(loop))->RunForResult();
}

// An edge of a master body, with the arc that carries it and its limits there.
struct EdgeOnArc {
  VekEdge* edge;
  int arc;
  VekCrvLimits limits;
};

// An edge that is found on no arc is dropped without an error, and so gets no skin.
std::vector<EdgeOnArc> PlaceEdges(const VekBody& body, const VekFrFCompositeCurve& curve) {
  std::vector<EdgeOnArc> placed;
  for (VekEdge* edge : body.GetEdges()) {
    if (const std::optional<VekFrFEdgePlace> place = VekFindEdgeOnArcs(curve, *edge))
      placed.push_back({edge, place->arc, place->limits});
  }
  return placed;
}

}  // namespace

VekBody& RunAssembly(RunData& run, AssemblyMode mode) {
  run.topology.RunGeometricOperator();
  VekGeneralizedSweepSurface& geometry = run.geometry.Get();
  // Null in diagnosis mode, which also keeps the report below from reading skins.back() after a
  // skin has failed.
  VekNoxJournalList* journal = mode == AssemblyMode::kResult ? run.reporting.GetReport().GetExtruderReport() : nullptr;
  const std::vector<EdgeOnArc> profile_edges =
      PlaceEdges(*run.topology.GetMasterProfile(), geometry.GetMasterProfile());
  std::vector<const VekBody*> skins;
  for (const EdgeOnArc& along : PlaceEdges(*run.topology.GetMasterGuide(), geometry.GetMasterGuide())) {
    for (const EdgeOnArc& across : profile_edges) {
      const VekExtrudedSweepSurface* swept = geometry.GetSurface(along.arc, across.arc);
      // A pair of arcs without a surface is skipped in both modes; it does not count as a failure.
      if (!swept) continue;
      const VekRef<VekError> failure =
          VekCatch([&] { skins.push_back(&MakeSkin(run, *swept, across.limits, along.limits)); });
      if (failure && mode == AssemblyMode::kResult) failure->Throw();
      if (journal) journal->ReportCreation({along.edge, across.edge}, skins.back()->GetFaces());
    }
  }
  if (skins.empty()) ThrowInternalError("the profile sweeps no surface");
  VekHybAssemble assemble(run.factory, run.top_data.WithJournal(journal), skins);
  assemble.SetKeepSmallEdges(true);
  return assemble.RunForResult();
}

}  // namespace korvex::sweep
