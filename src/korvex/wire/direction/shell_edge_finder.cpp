/*
 * Finds which edge and vertex of the shell lie at a vertex of the wire, so that a plane can follow
 * that edge. FindShellEdge looks up what lies under the wire edge and the wire vertex; where the
 * wire runs along a shell edge, it sends a FanWalk round the shell vertex. KeepGivenEdge takes
 * that result and holds it against the pairs in the options. A search without an answer leaves
 * null members in ShellCells instead of failing.
 */
#include "wire/direction/shell_edge_finder.h"

#include <vek/topology/tools/sharpness.h>

#include <algorithm>
#include <cmath>

namespace korvex::wire {
namespace {

// Counts the carrier too. With a fourth edge FindShellEdge gives the vertex alone, unless smooth
// edges may be passed.
constexpr std::size_t kMostEdgesAtVertex = 3;

// Several supports count as none, so callers need to test for null only.
VekCell* GetOnlySupport(const VekCell& cell, const VekBody& shell) {
  const std::vector<VekCell*> supports = cell.GetSupports(shell);
  return supports.size() == 1 ? supports.front() : nullptr;
}

/// Goes round a vertex of the shell, from the edge that carries the wire, to the edge that leaves it.
class FanWalk {
 public:
  FanWalk(const DirectionRun& run, const VekVertex& vertex, const VekEdge& carrier, bool passes_smooth_edges)
      : run_(run), vertex_(vertex), carrier_(carrier), passes_smooth_edges_(passes_smooth_edges) {
    // On shell edges the frame stays empty, and Judge then looks at sharpness alone.
    if (run.options.mode != DirectionOperator::kOnShellEdges) FindCarrierFrame();
  }

  // The walk stops at the first edge that is taken or refused. A taken edge wins unless it
  // smoothly continues the carrier; otherwise the answer is the edge visited just before the last
  // one. With e1 and e2 passed and e3 refused that is e2; with e1 refused at once it is null.
  VekEdge* Run() const {
    VekEdge* last = nullptr;
    VekEdge* before_last = nullptr;
    VekEdge* candidate = nullptr;
    // Starts at 1 for the carrier: three visited edges give 4 and, when walked edges are checked,
    // no fallback.
    std::size_t met = 1;
    for (VekEdge* edge : ListOtherEdges()) {
      ++met;
      before_last = std::exchange(last, edge);
      const Verdict verdict = passes_smooth_edges_ ? Judge(*edge) : Verdict::kTaken;
      if (verdict == Verdict::kPassed) continue;
      if (verdict == Verdict::kTaken) candidate = edge;
      break;
    }
    if (candidate && CheckTangencyContinuity(vertex_, carrier_, *candidate, kHalfDegree) != VekSharpness::kSmooth) {
      return candidate;
    }
    return run_.levels.checks_walked_edges && met > kMostEdgesAtVertex ? nullptr : before_last;
  }

 private:
  enum class Verdict { kTaken, kPassed, kRefused };

  /// +1 when the edge, run in its own direction, has the face on its left seen from outside.
  int GetBorderSign(const VekEdge& edge, const VekFace& face) const {
    return face.GetSideOf(edge) * face.GetOrientationIn(run_.shell);
  }

  void FindCarrierFrame() {
    const std::vector<VekFace*> faces = carrier_.GetFaces(run_.shell);
    if (faces.size() != 1) VekNoxnull();
    // Without a face normal_ stays empty, which turns off the geometric tests in Judge. With
    // several, the first gives the frame.
    if (faces.empty()) return;
    const VekFace& face = *faces.front();
    normal_ = EvalOnCell(vertex_, face).direction * face.GetOrientationIn(run_.shell);
    tangent_ = EvalOnCell(vertex_, carrier_).direction * GetBorderSign(carrier_, face);
  }

  /// In the order in which they follow the carrier. From the far end of an open fan, that is backwards.
  std::vector<VekEdge*> ListOtherEdges() const {
    std::vector<VekEdge*> edges = vertex_.GetEdges(run_.shell);
    // The carrier must come first. In a closed fan a, carrier, b, c becomes b, c, a. An open fan
    // a, b, carrier is reversed and gives b, a; rotation alone would jump across the gap to a.
    if (edges.back() == &carrier_ && carrier_.IsFree(run_.shell)) std::ranges::reverse(edges);
    std::ranges::rotate(edges, std::ranges::find(edges, &carrier_));
    std::erase(edges, &carrier_);
    return edges;
  }

  Verdict Judge(const VekEdge& edge) const {
    const std::vector<VekFace*> faces = edge.GetFaces(run_.shell);
    if (normal_ && run_.levels.checks_walked_edges) {
      const VekMathVector tangent = EvalOnCell(vertex_, edge).direction;
      // An edge that leaves the tangent plane at the vertex by more than the angular tolerance
      // ends the walk.
      if (std::abs(tangent.GetAngleTo(*normal_) - VekPIBY2) > run_.GetTolerance().AngularResolution()) {
        return Verdict::kRefused;
      }
      if (faces.size() == 1 && MakesReentrantCorner(edge, *faces.front(), tangent)) return Verdict::kRefused;
    }
    // An edge with one face, or with more than two, is never smooth here, so it is taken.
    const bool is_smooth =
        faces.size() == 2 && CheckEdgeSharpness(edge, *faces[0], *faces[1], kHalfDegree) == VekSharpness::kSmooth;
    return is_smooth ? Verdict::kPassed : Verdict::kTaken;
  }

  bool MakesReentrantCorner(const VekEdge& edge, const VekFace& face, const VekMathVector& own_tangent) const {
    const int sign = GetBorderSign(edge, face);
    const VekMathVector tangent = own_tangent * sign;
    // Both tangents run along the border, so the turn is measured from the edge that enters the
    // vertex to the one that leaves it. A turn of 90 degrees passes; 270 degrees, a right turn of
    // 90, is reentrant. Just under a full turn counts as straight ahead.
    const bool leaves = edge.GetSideOf(vertex_) * sign > 0;
    const double turn = leaves ? tangent_.GetAngleTo(tangent, *normal_) : tangent.GetAngleTo(tangent_, *normal_);
    return turn > VekPI - kHalfDegree && turn < Vek2PI - kHalfDegree;
  }

  const DirectionRun& run_;
  const VekVertex& vertex_;
  const VekEdge& carrier_;
  bool passes_smooth_edges_;
  std::optional<VekMathVector> normal_;
  VekMathVector tangent_;  // of the carrier, along the border
};

bool IsGivenPair(const DirectionOperator::Options& options, const VekEdge& edge, const VekVertex* vertex) {
  const VekTag vertex_tag = vertex ? vertex->GetPersistentTag() : 0;
  const auto find_from = [&](auto position) {
    return std::ranges::find(position, options.pairs.end(), edge.GetPersistentTag(),
                             &DirectionOperator::Options::Pair::edge_tag);
  };
  // With pairs (7, 21) and (7, 22) and vertex 22, the first fails and the second matches. A vertex
  // tag of 0 in the first pair accepts any vertex; a third pair for the same edge is not looked
  // at.
  const auto first = find_from(options.pairs.begin());
  if (first == options.pairs.end()) return false;
  if (first->vertex_tag == 0 || first->vertex_tag == vertex_tag) return true;
  const auto second = find_from(first + 1);
  return second != options.pairs.end() && second->vertex_tag == vertex_tag;
}

std::vector<VekEdge*> GetShellEdgesAt(const VekVertex& wire_vertex, const VekBody& shell) {
  VekCell* support = GetOnlySupport(wire_vertex, shell);
  if (!support) {
    VekNoxnull();
    return {};
  }
  if (const auto* vertex = support->As<VekVertex>()) return vertex->GetEdges(shell);
  if (auto* edge = support->As<VekEdge>()) return {edge};
  return {};
}

}  // namespace

ShellCells FindShellEdge(const DirectionRun& run, const VekEdge& wire_edge, const VekVertex& wire_vertex,
                         bool is_open_end) {
  VekCell* under_edge = GetOnlySupport(wire_edge, run.shell);
  VekCell* under_vertex = GetOnlySupport(wire_vertex, run.shell);
  if (!under_edge || !under_vertex) return {};
  // If the wire vertex lies on a shell vertex or inside a face, both members stay null here.
  if (under_edge->As<VekFace>()) return {.edge = under_vertex->As<VekEdge>()};

  const VekEdge* carrier = under_edge->As<VekEdge>();
  VekVertex* vertex = under_vertex->As<VekVertex>();
  if (!carrier || !vertex || !carrier->Includes(*vertex)) return {};
  const bool passes_smooth_edges = is_open_end && run.levels.walks_smooth_edges;
  if (!passes_smooth_edges && vertex->GetEdges(run.shell).size() > kMostEdgesAtVertex) return {.vertex = vertex};
  VekEdge* edge = FanWalk(run, *vertex, *carrier, passes_smooth_edges).Run();
  // An edge that the wire itself contains does not leave it, so just the vertex is given.
  return {edge && !run.wire.Contains(*edge) ? edge : nullptr, vertex};
}

ShellCells KeepGivenEdge(const DirectionRun& run, const VekVertex& wire_vertex, ShellCells found) {
  if (found.edge && IsGivenPair(run.options, *found.edge, found.vertex)) return found;
  found.edge = nullptr;
  if (!run.levels.chooses_start_of_closed) return found;
  // The first named edge wins. Without a shell vertex the tag compared is 0, so only pairs that
  // name no vertex can match.
  for (VekEdge* edge : GetShellEdgesAt(wire_vertex, run.shell)) {
    if (IsGivenPair(run.options, *edge, found.vertex)) return {edge, found.vertex};
  }
  return found;
}

}  // namespace korvex::wire
