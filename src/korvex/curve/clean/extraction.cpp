/*
 * Turns a wire into the input of the curves improvement: trimmed curve pieces, the curves and
 * parameters that must not move, and a map from edges to pieces. One arc is read per edge, from
 * the reference curve or, with a shell, from the p-curve on the face beneath. The arcs are then
 * adjusted in place, as junction edges move onto the shell's p-curves, confusion edges merge into
 * neighbours and fixed curves are set apart. Only the arcs that remain become pieces, so the order
 * of the steps in ExtractWireGeometry matters.
 */
#include "curve/clean/extraction.h"

#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>

#include <unordered_set>

#include "curve/clean/checks.h"
#include "curve/clean/wire_tool.h"

namespace korvex::clean {
namespace {

/// An end that misses a knot by rounding would leave a sliver of the arc beyond it, with that arc's tangent.
VekCrvLimits SnapToKnots(const VekCurve& curve, VekCrvLimits limits, double tolerance) {
  // Each end moves inwards by at most one tolerance, so a longer arc keeps more than half its
  // span. With tolerance 0.001, a low end at 0.9995 moves to a knot at 1.0.
  if (limits.Span() <= 4 * tolerance) return limits;
  for (const VekKnot& knot : curve.GetInnerKnots({limits.low, limits.low + tolerance})) limits.low = knot.param;
  for (const VekKnot& knot : curve.GetInnerKnots({limits.high - tolerance, limits.high})) limits.high = knot.param;
  return limits;
}

template <class Curve>
VekFrFArc ArcOf(const Context& context, const VekEdgeSpan<Curve>& span) {
  VekFrFArc arc{.curve = span.curve, .limits = span.GetLimits(), .orientation = span.orientation};
  const double tolerance = context.factory.GetTolerance().SmallLength();
  if (context.levels.snaps_extracted_limits) arc.limits = SnapToKnots(*arc.curve, arc.limits, tolerance);
  return arc;
}

/// A junction edge follows the p-curve of the shell's edge rather than one of its own.
void MoveOntoShellEdge(const Context& context, VekOrientedEdge edge, const VekFace& face, VekFrFArc& arc) {
  const auto* border = VekCast<VekEdge>(edge->GetSupport(*context.shell));
  const std::optional<VekPCurveSpan> pcurve = border ? border->GetPCurveOn(face) : std::nullopt;
  if (!pcurve) return;
  if (const auto span = edge->GetSpanOn(*pcurve->curve, edge.orientation)) arc = ArcOf(context, *span);
}

/// Extends the arc of a neighbour over an edge that continues it on the same curve.
bool Absorb(VekFrFArc& neighbour, VekOrientedEdge edge, bool edge_follows, double tolerance) {
  // The edge must run the same way along the neighbour's curve and meet its end within the
  // tolerance, measured in the curve parameter. A neighbour over 0 to 2 and a following edge over
  // 2 to 3 become 0 to 3. On refusal the neighbour is unchanged.
  const std::optional<VekCurveSpan> span = edge->GetSpanOn(*neighbour.curve, edge.orientation);
  if (!span || span->orientation != neighbour.orientation) return false;
  const double step = edge_follows ? span->start - neighbour.GetEnd() : span->end - neighbour.GetStart();
  if (std::abs(step) > tolerance) return false;
  neighbour.limits = neighbour.limits.Union(span->GetLimits());
  return true;
}

/// Merges the arc of each confusion edge into that of its neighbour, and tells which edges still have one.
std::vector<bool> MergeConfusionPieces(const Context& context, const VekWire& wire, std::span<const EdgeRole> roles,
                                       std::vector<VekFrFArc>& arcs) {
  const VekTopCleanCrvWireTool tool(wire);
  std::vector<bool> has_piece, has_absorbed(roles.size());
  for (const EdgeRole& role : roles) has_piece.push_back(!role.is_fill);
  for (int rank = 1; rank <= wire.GetNbEdges(); ++rank) {
    const EdgeRole& role = roles[rank - 1];
    // An edge that has absorbed another keeps its piece, or the part it took in would vanish with
    // it.
    if (role.confusion == Confusion::kNone || role.is_fill || role.is_fixed || has_absorbed[rank - 1]) continue;
    // An edge confused with both neighbours is offered to the previous one only.
    const bool follows = role.confusion != Confusion::kNext;
    const int other = (follows ? tool.PreviousEdge(rank) : tool.NextEdge(rank)) - 1;
    // The neighbour must still have a piece to extend, and a fixed one must not grow. If it is
    // refused, the edge keeps its own piece.
    if (!has_piece[other] || roles[other].is_fixed) continue;
    if (!Absorb(arcs[other], wire.GetOrientedEdge(rank), follows, context.factory.GetResolution())) continue;
    has_piece[rank - 1] = false;
    has_absorbed[other] = true;
  }
  return has_piece;
}

/// The improvement fixes every piece on a curve, so a fixed edge that shares its curve with a free one gets its own.
std::vector<VekRef<const VekCurve>> IsolateFixedCurves(const Context& context, std::span<const EdgeRole> roles,
                                                       std::vector<VekFrFArc>& arcs) {
  // Collects the curves of all edges that are not fixed, including those that will yield no piece.
  std::unordered_set<const VekCurve*> free_curves;
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    if (!roles[i].is_fixed) free_curves.insert(arcs[i].curve);
  }
  std::vector<VekRef<const VekCurve>> fixed;
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    if (!roles[i].is_fixed) continue;
    VekRef<VekCurve>& curve = arcs[i].curve;
    if (free_curves.contains(curve)) {
      const auto* pcurve = curve->As<VekPCurve>();
      // The copy replaces the curve in the arc itself, so the piece built from it later lies on
      // the same object as the entry in the fixed list. A p-curve is copied onto its own surface.
      curve = pcurve ? static_cast<VekCurve*>(pcurve->CopyOnto(pcurve->GetSurface()))
                     : context.factory.CreateSimCurve(*curve);
    }
    fixed.emplace_back(curve.Get());
  }
  return fixed;
}

std::vector<VekCurvesImprovement::FixedParameter> ComputeFixedVertexParams(const VekWire& wire, const FixedCells& fixed,
                                                                           std::span<const VekFrFArc> arcs) {
  const VekTopCleanCrvWireTool tool(wire);
  std::vector<VekCurvesImprovement::FixedParameter> params;
  for (const VekVertex* vertex : fixed.vertices) {
    // Rank 0 is the start vertex and valid, so a vertex outside the wire shows as an empty
    // optional and not as 0.
    const std::optional<int> rank = wire.GetIndexOfVertex(*vertex);
    if (!rank) ThrowInternalError("a fixed vertex is not in the wire that is cleaned");
    // A vertex fixes a parameter on each side of it. At the end of an open wire one side has rank
    // 0 and adds nothing.
    if (const int edge = tool.EdgeBefore(*rank))
      params.push_back({arcs[edge - 1].curve.Get(), arcs[edge - 1].GetEnd()});
    if (const int edge = tool.EdgeAfter(*rank))
      params.push_back({arcs[edge - 1].curve.Get(), arcs[edge - 1].GetStart()});
  }
  return params;
}

}  // namespace

std::vector<VekFace*> FindSupportFacesOfWire(const VekWire& wire, const VekBody& shell) {
  std::vector<VekFace*> faces;
  for (const VekEdge* edge : wire.GetEdges()) {
    const std::vector<VekFace*> under = edge->GetSupportFaces(shell);
    // An edge without a face keeps a null entry, so that the list stays in step with the edges.
    faces.push_back(under.empty() ? nullptr : under.front());
  }
  return faces;
}

std::vector<VekFrFArc> ExtractWireCurves(const Context& context, const VekWire& wire) {
  std::vector<VekFrFArc> arcs;
  for (const auto [edge, sign] : wire.GetOrientedEdges()) arcs.push_back(ArcOf(context, edge->GetRefSpan(sign)));
  return arcs;
}

std::vector<VekFrFArc> ExtractWirePCurves(const Context& context, const VekWire& wire) {
  const std::vector<VekFace*> faces = FindSupportFacesOfWire(wire, *context.shell);
  std::vector<VekFrFArc> arcs;
  for (const auto [edge, sign] : wire.GetOrientedEdges()) {
    // One arc is added per turn, so the count so far is the index of the current edge.
    const VekFace* const face = faces[arcs.size()];
    const std::optional<VekPCurveSpan> span = face ? edge->GetPCurveOn(*face, sign) : std::nullopt;
    if (!span) ThrowInternalError("edge ", arcs.size() + 1, " of the wire has no p-curve on the shell");
    arcs.push_back(ArcOf(context, *span));
  }
  return arcs;
}

Extraction ExtractWireGeometry(const Context& context, const VekWire& wire, const FixedCells& fixed) {
  Extraction extraction;
  // A reference into the result, so the `is_fill` flags set further down end up in the extraction
  // too.
  std::vector<EdgeRole>& roles = extraction.roles = FindEdgeRoles(context, wire, fixed);
  std::vector<VekFrFArc> arcs = context.shell ? ExtractWirePCurves(context, wire) : ExtractWireCurves(context, wire);
  const auto faces = context.shell ? FindSupportFacesOfWire(wire, *context.shell) : std::vector<VekFace*>();
  for (int i = 0; i < std::ssize(faces); ++i) {
    // The face is not null here, since ExtractWirePCurves throws for an edge without one.
    if (roles[i].is_junction) MoveOntoShellEdge(context, wire.GetOrientedEdge(i + 1), *faces[i], arcs[i]);
  }

  // This must come before the merge: an arc that has absorbed its neighbour no longer ends at the
  // vertex between them.
  extraction.fixed_parameters = ComputeFixedVertexParams(wire, fixed, arcs);
  // The merge reads `is_fill`, and the chords are to be measured while each arc still covers just
  // its own edge.
  extraction.hole_size = SelectFillEdges(context, wire, arcs, roles);
  const std::vector<bool> has_piece = MergeConfusionPieces(context, wire, roles, arcs);
  extraction.fixed_curves = IsolateFixedCurves(context, roles, arcs);

  extraction.piece_of_edge.resize(arcs.size());
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    if (!has_piece[i]) continue;
    // The index is taken before the piece is added. If edge 2 of 4 is a fill edge, the map reads
    // 0, none, 1, 2.
    extraction.piece_of_edge[i] = static_cast<int>(extraction.pieces.size());
    extraction.pieces.push_back({arcs[i].curve, arcs[i].limits, arcs[i].orientation});
    if (context.shell) extraction.faces.push_back(faces[i]);
  }
  return extraction;
}

}  // namespace korvex::clean
