/*
 * Builds a body with a single shell from a surface, bounded either by parameter limits or by loops
 * of p-curves. Which constructor was used decides the way: an empty loops_ means a rectangle from
 * limits_, otherwise the first loop is the outer one and those from AddLoop are holes. For loops,
 * RunOperator has each one made into a SpanChain, its turning sense measured and its edges added
 * to one face. The curves are also listed in curves_, from which they are declared as inputs.
 */
#include <vek/modeling/builders/top_skin.h>
#include <vek/topology/topology.h>

#include "modeling/builders/edge_geometry.h"
#include "modeling/builders/input_errors.h"
#include "modeling/builders/outline.h"
#include "modeling/builders/rectangle_faces.h"
#include "modeling/builders/span_chain.h"

namespace vek::modeling {
namespace {

/// The p-curves of a loop that give edges.
SpanChain MakeChain(const VekSurface& surface, const std::vector<VekPCurveSpan>& loop) {
  VekGeoFactory& factory = surface.GetFactory();
  std::vector<VekCurveSpan> spans;
  for (const VekPCurveSpan& span : loop) {
    if (!span.curve) ThrowNull("a p-curve of the skin is null");
    if (&span.curve->GetSurface() != &surface) ThrowInvalidType("a p-curve is not on the surface of the skin");
    const VekCrvLimits limits = VekCrvLimits::Between(span.start, span.end);
    // A p-curve can have length in the parameter plane and still be one point in space, as along
    // the pole of a sphere. It would give an edge without length, so it is left out. A span whose
    // limits are not valid is not measured and stays in.
    if (limits.IsValid() && IsPointLike(*span.curve, limits, factory.GetTolerance().SmallLength())) continue;
    spans.push_back({span.curve, span.start, span.end, span.orientation});
  }
  return {factory, std::move(spans)};
}

/// +1 for a loop that turns counter-clockwise in the parameter plane.
VekOrientation GetTurn(const VekSurface& surface, const SpanChain& chain) {
  Outline outline;
  for (const VekCurveSpan& span : chain.GetSpans()) {
    // The cast relies on MakeChain, which puts only p-curves into the chain.
    outline.Append({span.curve->As<VekPCurve>(), span.start, span.end, span.orientation});
  }
  return GetLoopTurn(surface, outline);
}

// There must be at least one loop, since the face is created at the first. That loop's turn is
// passed on as the face's sense, and a later loop that turns the same way is reversed: with an
// outer loop of +1, a hole of +1 is turned round and one of -1 stays as given.
VekFace& MakeLoopFace(VekSurface& surface, const std::vector<std::vector<VekPCurveSpan>>& loops,
                      VekNoxJournalList* journal) {
  VekFace* face = nullptr;
  for (const std::vector<VekPCurveSpan>& loop : loops) {
    SpanChain chain = MakeChain(surface, loop);
    const VekOrientation turn = GetTurn(surface, chain);
    if (!face) {
      face = VekFace::Create(surface, turn);
    } else if (turn == face->GetSense()) {
      // The reversal has to come before MakeEdges, because the edges and the report are taken from
      // the chain as it then stands.
      chain.ReverseCycle();
    }
    const std::vector<VekOrientedEdge> edges = chain.MakeEdges(true);
    face->AddLoop(edges);
    if (journal) chain.Report(*journal, edges);
  }
  if (journal) journal->ReportCreation(surface, face);
  return *face;
}

void ReportRectangle(VekNoxJournalList& journal, const VekSurface& surface, const VekShell& shell) {
  for (const int dimension : {2, 1, 0}) {
    const std::vector<VekCell*> cells = shell.GetCells(dimension);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Numbers start at 1 and are given only where a dimension has several cells: four edges get
      // 1 to 4, a lone face gets none.
      const VekNoxJournalInfo number(static_cast<int>(i) + 1);
      journal.ReportCreation(surface, cells[i], cells.size() > 1 ? std::optional(number) : std::nullopt);
    }
  }
}

}  // namespace
}  // namespace vek::modeling

using namespace vek::modeling;

VekTopSkin::VekTopSkin(VekGeoFactory& factory, const VekTopData& top_data, VekSurface& surface,
                       const VekSurLimits& limits)
    : VekTopOperator(factory, top_data), surface_(&surface), limits_(limits) {}

VekTopSkin::VekTopSkin(VekGeoFactory& factory, const VekTopData& top_data, VekSurface& surface,
                       std::vector<VekPCurveSpan> outer_loop)
    : VekTopOperator(factory, top_data), surface_(&surface), loops_(1) {
  // The curves are read before the loop is moved away, since outer_loop holds nothing to rely on
  // afterwards.
  for (const VekPCurveSpan& span : outer_loop) curves_.emplace_back(span.curve);
  loops_.front() = std::move(outer_loop);
}

void VekTopSkin::AddLoop(std::vector<VekPCurveSpan> loop) {
  if (loops_.empty()) ThrowInvalidType("only a skin that is bounded by a loop can have holes");
  for (const VekPCurveSpan& span : loop) curves_.emplace_back(span.curve);
  loops_.push_back(std::move(loop));
}

// Null until the operator has a result; GetFace passes that null on.
VekShell* VekTopSkin::GetShell() const { return PeekResult() ? PeekResult()->GetSingleShell() : nullptr; }

VekFace* VekTopSkin::GetFace() const { return GetShell() ? GetShell()->GetFace(1) : nullptr; }

int VekTopSkin::RunOperator() {
  // Containers are compared by identity, before anything is created.
  if (surface_->GetContainer() != &Factory()) ThrowInvalidType("the surface belongs to another factory");
  if (!loops_.empty()) {
    SetResult(VekBody::Create(MakeLoopFace(*surface_, loops_, GetJournal())));
    return 0;
  }
  VekShell& shell = *VekShell::Create(Factory(), MakeRectangleFaces(*surface_, limits_));
  if (VekNoxJournalList* journal = GetJournal()) ReportRectangle(*journal, *surface_, shell);
  SetResult(VekBody::Create(shell));
  return 0;
}

void VekTopSkin::RequireDefinitionOfInputAndOutputObjects() {
  AddInputObject(surface_);
  for (const VekPCurve* curve : curves_) AddInputObject(curve);
}

std::unique_ptr<VekTopSkin> VekCreateTopSkin(VekGeoFactory& factory, const VekTopData& top_data, VekSurface& surface) {
  return VekCreateTopSkin(factory, top_data, surface, surface.GetLimits());
}

std::unique_ptr<VekTopSkin> VekCreateTopSkin(VekGeoFactory& factory, const VekTopData& top_data, VekSurface& surface,
                                             const VekSurLimits& limits) {
  return std::make_unique<VekTopSkin>(factory, top_data, surface, limits);
}

std::unique_ptr<VekTopSkin> VekCreateTopSkin(VekGeoFactory& factory, const VekTopData& top_data, VekSurface& surface,
                                             std::vector<VekPCurveSpan> outer_loop) {
  return std::make_unique<VekTopSkin>(factory, top_data, surface, std::move(outer_loop));
}
