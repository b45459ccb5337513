/*
 * Turns the tangent breaks of a guide into corner records, and places known vertices on a moving
 * frame. The first search takes the guide's junctions in order, keeps the sharp ones and matches
 * each to a vertex of the centre by position, within the guide's distance threshold. The second
 * works from vertices alone and keeps their rank in the input.
 */
#include "sweep/corners/c0_vertices.h"

#include <vek/freeform/composite/continuity.h>
#include <vek/freeform/composite/mapping.h>
#include <vek/topology/topology.h>

namespace korvex::sweep {
namespace {

/// The vertex of the centre's wires at that point: first where the single wire has one edge per arc, else any.
VekVertex* FindVertex(const VekBody* center, int rank, const VekMathPoint& point, double resolution) {
  if (!center) return nullptr;
  if (const VekWire* wire = center->GetSingleWire()) {
    // Vertices run from 0 to the edge count, so the closure of a wire of four edges is tried as 4,
    // then as 0. The position test rejects a rank that does not correspond to the arc.
    for (const int candidate : {rank, rank % wire->GetNbEdges()}) {
      if (candidate < 0 || candidate > wire->GetNbEdges()) continue;
      VekVertex* vertex = wire->GetVertex(candidate);
      if (vertex && vertex->GetPosition().DistanceTo(point) <= resolution) return vertex;
    }
  }
  for (const VekDomain* domain : center->GetDomains()) {
    const auto* wire = domain->As<VekWire>();
    if (!wire) continue;
    for (int candidate = 0; candidate <= wire->GetNbEdges(); ++candidate) {
      VekVertex* vertex = wire->GetVertex(candidate);
      if (vertex && vertex->GetPosition().DistanceTo(point) <= resolution) return vertex;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<C0Vertex> FindC0Vertices(const VekFrFCompositeCurve& guide, const VekBody* center) {
  const VekFrFContinuityThresholds thresholds(guide.GetTolerance());
  const std::vector<VekFrFJunction> junctions = guide.GetJunctions(thresholds);
  const VekFrFCompositeCurveMapping mapping(guide);
  std::vector<C0Vertex> vertices;
  for (int k = 0; k < std::ssize(junctions); ++k) {
    const VekFrFJunction& junction = junctions[k];
    if (junction.continuity != VekFrFContinuity::kG0 || junction.angle <= thresholds.angle) continue;
    const VekFrFCCvParam place = guide.GetArcEnd(k);
    const VekMathPoint point = guide.EvalPoint(place);
    const int after = (k + 1) % guide.GetNbCurves();
    // Junction k ends arc k, so its vertex has rank k + 1. At the closure of four arcs, k = 3
    // gives arc 0 after it, and w is set to exactly 1 to keep the corner last.
    vertices.push_back({FindVertex(center, k + 1, point, thresholds.distance), point, place, after,
                        after == 0 ? 1.0 : mapping.ToW(place), junction.angle});
  }
  return vertices;
}

std::vector<C0Parameter> ComputeC0Parameters(std::span<const VekRef<VekVertex>> vertices,
                                             const VekFrFMovingFrame& frame) {
  std::vector<C0Parameter> parameters;
  for (int index = 1; index <= std::ssize(vertices); ++index) {
    const VekVertex* vertex = vertices[index - 1];
    if (!vertex) continue;
    const std::optional<double> w = frame.Project(vertex->GetPosition());
    // Unlike a null vertex, a failed projection ends the search. The stored index is the input
    // rank, not the position in the result: with a null first vertex, the first entry has index 2.
    if (!w) break;
    parameters.push_back({*w, index});
  }
  return parameters;
}

}  // namespace korvex::sweep
