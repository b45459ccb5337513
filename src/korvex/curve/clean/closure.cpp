/*
 * Measures how the edges of a wire meet and uses this to choose where a closed wire should start.
 * The measures go into the choice of a start vertex, and the rank found there is what the rotation
 * of the edges expects. Rank 0 stands for the present start.
 */
#include "curve/clean/closure.h"

#include <korvex/wire/wire_continuity.h>

#include <algorithm>
#include <optional>

#include "curve/clean/checks.h"
#include "curve/clean/extraction.h"

namespace korvex::clean {
namespace {

// Fixed vertices take precedence: the ends of fixed edges are looked at only if no fixed vertex
// lies on the wire. Cells that are not on the wire have no rank and are passed over, and the
// lowest rank wins.
std::optional<int> FindFirstFixedVertex(const VekWire& wire, const FixedCells& fixed) {
  std::optional<int> first;
  const auto consider = [&](const VekVertex* vertex) {
    if (const auto rank = wire.GetIndexOfVertex(*vertex)) first = std::min(*rank, first.value_or(*rank));
  };
  for (const VekVertex* vertex : fixed.vertices) consider(vertex);
  if (first) return first;
  for (const VekEdge* edge : fixed.edges) std::ranges::for_each(edge->GetVertices(), consider);
  return first;
}

std::optional<int> FindFirstChangeOfFace(const VekWire& wire, const VekBody& shell) {
  const std::vector<VekFace*> faces = FindSupportFacesOfWire(wire, shell);
  const auto change = std::ranges::adjacent_find(faces, std::ranges::not_equal_to());
  // The position found is that of the edge before the change, counted from 0. Faces A, A, B give
  // position 1 and so vertex 2, between edges 2 and 3. The last face is not compared with the
  // first.
  return change == faces.end() ? std::nullopt : std::optional<int>(change - faces.begin() + 1);
}

}  // namespace

std::vector<VertexMeasure> ComputeWireContinuity(const Context& context, const VekBody& body) {
  VekWireContinuity continuity(&context.factory, &context.top_data, &body);
  continuity.SetMeasureMode(VekTopWireContinuity::kCurvatureRatio);
  if (continuity.Run() != 0) ThrowInternalError("the continuity of the wire cannot be measured");
  std::vector<VertexMeasure> measures(continuity.NbVertex());
  // Ranks start at 1, and the increment sits in the last call so that all four values belong to
  // the same vertex.
  for (int rank = 1; VertexMeasure & measure : measures) {
    continuity.GetGOrder(rank, measure.order);
    continuity.GetDeltaPt(rank, measure.gap);
    continuity.GetDeltaTg(rank, measure.angle);
    continuity.GetRatioCv(rank++, measure.curvature_ratio);
  }
  return measures;
}

int FindClosureStartVertex(const Context& context, const VekWire& wire, const FixedCells& fixed,
                           const std::vector<VertexMeasure>& measures) {
  if (measures.size() < 3) return 0;
  const Options& options = context.options;
  std::optional<int> start = FindFirstFixedVertex(wire, fixed);
  if (!start && context.shell && options.hybrid_mode == Operator::kNoHybrid) {
    start = FindFirstChangeOfFace(wire, *context.shell);
  }
  const auto consider = [&](auto is_defect) {
    // A defect at the closure overrides even a fixed vertex or a change of face. As the start then
    // holds 0 instead of being empty, the later tests cannot move it elsewhere.
    if (context.levels.safe_closure && is_defect(measures.back())) start = 0;
    const auto defect = std::ranges::find_if(measures, is_defect);
    if (!start && defect != measures.end()) start = static_cast<int>(defect - measures.begin()) + 1;
  };
  // The order is a ranking: an angle counts only if no gap was found, and a curvature only if
  // neither was.
  consider([&](const VertexMeasure& measure) { return measure.gap > options.max_gap; });
  consider([&](const VertexMeasure& measure) { return measure.angle > options.max_angle; });
  consider([&](const VertexMeasure& measure) { return measure.curvature_ratio < options.min_curvature_ratio; });
  // The closing vertex has the rank of the last edge and is the same point as vertex 0, so with 4
  // edges rank 4 becomes 0.
  return start.value_or(0) % wire.GetNbEdges();
}

VekWire& RestartWire(const VekWire& wire, int start_vertex) {
  std::vector<VekOrientedEdge> edges;
  for (const VekOrientedEdge edge : wire.GetOrientedEdges()) edges.push_back(edge);
  // Vertex v lies between edges v and v + 1, so a start at 1 turns e1 e2 e3 e4 into e2 e3 e4 e1.
  // The rank must not exceed the number of edges.
  std::ranges::rotate(edges, edges.begin() + start_vertex);
  return *VekWire::Create(wire.GetFactory(), edges);
}

}  // namespace korvex::clean
