#include "curve/clean/shell_support.h"

#include <korvex/curve/topological_localizer.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/modeling/laydown/lay_down.h>

#include <algorithm>

#include "curve/clean/checks.h"
#include "curve/clean/history.h"

namespace korvex::clean {
namespace {

/// The borders are watched when the curves come within this many times the maximum deformation of them.
constexpr double kBorderMargin = 50;

std::unique_ptr<VekLocalizer2DFrom3D> CreateTopologicalLocalizer(VekGeoFactory& factory,
                                                                 VekSoftwareConfiguration* configuration,
                                                                 const std::vector<VekFace*>& faces,
                                                                 const VekList<VekCurve*>* curves) {
  VekList<VekCell*> cells;
  for (VekFace* face : faces) cells.Append(face);
  return std::unique_ptr<VekLocalizer2DFrom3D>(VekCreateLocalizer2DFrom3D(&factory, configuration, &cells, curves));
}

/// Whether the rectangle round a face can stand for it. Where a side of it collapses, the curves must keep well inside.
bool IsBoxEnough(const Context& context, const VekFace& face, const VekSurLimits& box, const Extraction& extraction) {
  const VekTolerance& tolerance = context.factory.GetTolerance();
  const VekMathPoint corner = face.GetPoint(box.Low());
  const double width = corner.DistanceTo(face.GetPoint(box.At(1, 0)));
  const double height = corner.DistanceTo(face.GetPoint(box.At(0, 1)));
  if (std::min(width, height) > 0.99 * tolerance.CoarseLength()) return true;

  const auto rate = [&](double span, double length) { return length > tolerance.SmallLength() ? span / length : 1; };
  const double margin =
      std::max(rate(box.u.Span(), width), rate(box.v.Span(), height)) * kBorderMargin * context.options.max_deformation;
  return std::min(width, height) >= margin && std::ranges::all_of(extraction.pieces, [&](const auto& piece) {
           return box.Inflated(-margin / 2).Contains(VekCast<VekPCurve>(piece.curve.Get())->GetUVBox(piece.limits));
         });
}

LaidWire LayDownOnce(const Context& context, const VekBody& wire, std::optional<double> tolerance,
                     VekNoxJournalList& journal) {
  const auto lay_down =
      VekCreateTopPoseSur(context.factory, context.top_data.WithJournal(&journal), wire, *context.shell);
  lay_down->SetFreezeMode(VekBodyFreezeMode::kOff);
  if (tolerance) lay_down->SetTolerance(*tolerance);
  if (lay_down->Run() != 0) return {};
  return {lay_down->GetResult(), lay_down->IsCompletelyLaidDown()};
}

/// Nothing, and nothing in the journal, unless the whole wire is within the resolution of the shell.
LaidWire TryAtResolution(const Context& context, const VekBody& wire, VekNoxJournalList& journal) {
  const double resolution = context.factory.GetResolution();
  const VekNoxJournalList::Mark start = VekNoxJournalList::Now();
  LaidWire laid;
  const bool threw = VekCatch([&] { laid = LayDownOnce(context, wire, resolution, journal); }) != nullptr;
  if (laid.is_complete) return laid;
  const char* const origin = "VekTopCleanCrvOperatorCx6::MakeBodyWirePoseOnShell ";
  context.trace.Line(origin, "Pbm, status : ",
                     threw       ? 4
                     : laid.body ? -1
                                 : 2,
                     " TolUsed was :", resolution, "\n", origin, "Will retry with a bigger tol");
  journal.DiscardSince(start);
  return {};
}

void NumberEnds(VekNoxJournalList& journal, const VekWire& wire) {
  for (const int rank : {0, wire.GetNbEdges()}) {
    const VekVertex& vertex = *wire.GetVertex(rank);
    if (!journal.IsReported(vertex)) continue;
    for (VekNoxJournalItem* item : journal.SearchReportsAbout(vertex)) {
      if (item->GetType() != VekJournalItemType::kCreation || item->GetAssociatedInfo()) continue;
      item->SetAssociatedInfo(InfoOfVertex(wire, rank));
    }
  }
}

}  // namespace

std::unique_ptr<VekLocalizer2DFrom3D> PrepareLocalizer(const Context& context, const Extraction& extraction) {
  const std::vector<VekFace*>& faces = extraction.faces;
  if (context.levels.localizes_on_one_face && !faces.empty() &&
      std::ranges::count(faces, faces.front()) == std::ssize(faces)) {
    const VekFace& face = *faces.front();
    const VekSurLimits box = face.Get2DBoundingBox();
    if (IsBoxEnough(context, face, box, extraction)) {
      return std::make_unique<VekGeometricLocalizer2DFrom3D>(*face.GetSurface(), box);
    }
  }
  VekList<VekCurve*> curves;
  for (const VekCurvesImprovement::Piece& piece : extraction.pieces) curves.Append(piece.curve);
  return CreateTopologicalLocalizer(context.factory, context.top_data.GetSoftwareConfiguration(), faces, &curves);
}

std::optional<bool> IsWireLocalizableOnShell(VekSoftwareConfiguration* configuration, const VekBody& shell,
                                             const VekWire& wire) {
  const auto localizer = CreateTopologicalLocalizer(wire.GetFactory(), configuration, shell.GetFaces(), nullptr);
  for (const VekEdge* edge : wire.GetEdges()) {
    int face = 0;
    for (const VekCurve* pcurve : VekEdgeCurveIterator(*edge->GetCurve(), VekGeometricType::kPCurve)) {
      const VekCrvLimits limits = edge->GetCurve()->ToMember(*pcurve, edge->GetLimits());
      if (localizer->WhatSupportOfCurve(pcurve, face, &limits) != 0) return std::nullopt;
      if (face != 0) break;
    }
    if (face == 0) return false;
  }
  return true;
}

LaidWire MakeBodyWirePoseOnShell(const Context& context, const VekBody& wire, const LayDownRequest& request,
                                 VekNoxJournalList& journal) {
  LaidWire laid = request.tries_resolution_first ? TryAtResolution(context, wire, journal) : LaidWire();
  if (!laid.body) laid = LayDownOnce(context, wire, request.tolerance, journal);
  if (!laid.body) return laid;
  const VekWire* const result = GetWireDomain(*laid.body);
  if (result && context.levels.numbers_ends) NumberEnds(journal, *result);
  context.trace.DumpJournal(journal, "VekTopCleanCrvOperatorCx6::MakeBodyWirePoseOnShell : ioJournal ");
  return laid;
}

bool IsWireLaidOnShell(const VekBody* laid, const VekBody& shell) {
  enum Status { kLaid, kNoBody, kNoDomain, kSeveralDomains, kApart };
  const auto analyze = [&] {
    if (!laid) return kNoBody;
    if (laid->GetNbDomains() != 1) return laid->IsEmpty() ? kNoDomain : kSeveralDomains;
    return laid->GetRelationTo(shell) == VekBodyRelation::kApart ? kApart : kLaid;
  };
  const int status = analyze();
  if (status == kLaid) return true;
  VekNoxOutput::GetOut() << " VekTopCleanCrvOperatorCx6::AnalyzeBodyWireLaidOnShell : status " << status << "\n";
  return false;
}

void LinkToFace(VekEdge& edge, const VekCell& face) {
  edge.AddSupport(face);
  for (VekVertex* vertex : edge.GetVertices()) vertex->AddSupport(face);
}

}  // namespace korvex::clean
