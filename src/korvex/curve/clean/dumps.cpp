/*
 * Prints what one cleaning pass did to a wire: the pieces that go into the improvement, the maps
 * that come out of it, and the fate of the edges and vertices. The data is read and left
 * unchanged, and the text goes out through the tracer of the context. Each dump first asks the
 * tracer whether it is wanted and returns otherwise. Ranks printed for edges, curves and targets
 * count from 1, those of vertices from 0, while roles, pieces and maps are stored from 0, hence
 * the shifts by one.
 */
#include "curve/clean/dumps.h"

#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>

#include "curve/clean/checks.h"

namespace korvex::clean {
namespace {

using Cleaned = VekCurvesImprovement::Result;

// A null object gives "NULL", so the dumps can pass the missing result of a cell that did not
// survive.
std::string TagOf(const VekGeometry* object) { return object ? VekText(object->GetPersistentTag()) : "NULL"; }

std::string Describe(const VekGeometry& object) { return VekText(object.GetClassName(), " (", TagOf(&object), ")"); }

const char* NameOf(Descent::Type type) {
  switch (type) {
    case Descent::Type::kUndefined:
      return "UNDF";
    case Descent::Type::kDeleted:
      return "DELE";
    case Descent::Type::kAlone:
      return "1TO1";
    case Descent::Type::kMerged:
      return "NTO1";
  }
  return "ERREUR";
}

// An edge with a confusion is labelled as a junction even when `is_junction` is false: one that is
// free and has kNext reads " junc dele".
const char* NameOf(const EdgeRole& role) {
  if (!role.is_junction && role.confusion == Confusion::kNone) return " notajunct";
  return role.is_fixed ? " junc fixe" : " junc dele";
}

// Without a piece there is no entry to read in the maps, which are indexed by piece and not by
// edge.
std::string DescribeMaps(const Extraction& extraction, const Cleaned& cleaned, std::optional<int> piece) {
  if (!piece) return " *** ADDED INFO ***";
  return VekText(" ", extraction.pieces[*piece].curve->GetClassName(), " -> (M,C) = (", cleaned.target_map[*piece], ",",
                 cleaned.merge_map[*piece], ")");
}

void DumpEdges(const Context& context, const Extraction& extraction, const Cleaned& cleaned, const PassRecord& record) {
  const Tracer& trace = context.trace;
  if (!trace.Header("DumpEdgeDescendance")) return;
  trace.Line(DescribeJunctionMode(context.options));
  // Just the last entry is tested, and the line is a note: the edges are still listed below it.
  if (record.descendance.edges.back().type == Descent::Type::kUndefined) trace.Line("Edge descendance unavailable");
  for (int rank = 1; rank <= record.input->GetNbEdges(); ++rank) {
    const EdgeRole& role = extraction.roles[rank - 1];
    const Descent& descent = record.descendance.edges[rank];
    // The index counts only for a survivor, so the result wire is not touched for a deleted or
    // undefined edge.
    const VekEdge* result = descent.Survives() ? GetWireDomain(*record.result)->GetEdge(descent.index) : nullptr;
    trace.Line("edge ", rank, " ", TagOf(record.input->GetEdge(rank)), role.is_fixed ? " fixe " : " libre",
               NameOf(role), DescribeMaps(extraction, cleaned, extraction.piece_of_edge[rank - 1]), " -> egde ",
               descent.index, " ", TagOf(result), " -> stat EDGE_", NameOf(descent.type));
  }
}

void DumpVertices(const Context& context, const PassRecord& record) {
  const Tracer& trace = context.trace;
  if (!trace.Header("DumpVertexDescendance")) return;
  if (record.descendance.vertices.back().type == Descent::Type::kUndefined) {
    trace.Line("Vertex descendance unavailable");
  }
  // A wire of n edges has the vertex ranks 0 to n, one more than its edges, and they index the
  // descendance without a shift.
  for (int rank = 0; rank <= record.input->GetNbEdges(); ++rank) {
    const VekVertex* vertex = record.input->GetVertex(rank);
    const bool is_fixed = std::ranges::count(context.options.fixed.vertices, vertex, &VekRef<VekVertex>::Get) > 0;
    const Descent& descent = record.descendance.vertices[rank];
    const VekVertex* result = descent.Survives() ? GetWireDomain(*record.result)->GetVertex(descent.index) : nullptr;
    trace.Line("vertex ", rank, " ", TagOf(vertex), is_fixed ? "  fixe" : " libre", " -> vertex ", descent.index, " ",
               TagOf(result), " -> stat VERT_", NameOf(descent.type));
  }
}

}  // namespace

void DumpCurves(const Context& context, const char* label, const std::vector<VekCurvesImprovement::Piece>& pieces) {
  if (!Tracer::IsOn()) return;
  context.trace.Line(label, "\n");
  for (int rank = 1; const VekCurvesImprovement::Piece& piece : pieces) {
    // Without a shell the cast is not tried, and no surface is printed.
    const VekPCurve* pcurve = context.shell ? piece.curve->As<VekPCurve>() : nullptr;
    context.trace.Line("curve ", rank++, " : ", Describe(*piece.curve),
                       pcurve ? " sur " + Describe(pcurve->GetSurface()) : "");
  }
}

void DumpCurveDescendance(const Context& context, const Extraction& extraction, const Cleaned& cleaned) {
  const Tracer& trace = context.trace;
  if (!trace.Header("DumpCurveDescendance")) return;
  trace.Line("input : ", extraction.pieces.size(), " curve(s) -> output : ", cleaned.pieces.size(), " curve(s)");
  for (std::size_t i = 0; i < extraction.pieces.size(); ++i) {
    const VekCurve* curve = extraction.pieces[i].curve;
    const bool is_fixed = std::ranges::count(extraction.fixed_curves, curve, &VekRef<const VekCurve>::Get) > 0;
    const int target = cleaned.target_map[i];
    trace.Line("curve ", i + 1, " ", TagOf(curve), is_fixed ? "  fixe " : " libre ", target, " ", cleaned.merge_map[i],
               " -> curve ", target >= 1 ? VekText(target, " ", TagOf(cleaned.pieces[target - 1].curve)) : "??");
  }
}

void DumpDescendance(const Context& context, const Extraction& extraction, const Cleaned& cleaned,
                     const PassRecord& record) {
  DumpEdges(context, extraction, cleaned, record);
  DumpVertices(context, record);
}

}  // namespace korvex::clean
