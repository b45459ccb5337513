/*
 * Tells collapsed edges from real ones and finds the widest gap among a body's wires.
 */
#include <vek/modeling/wires/wire_measures.h>
#include <vek/topology/wire.h>

#include <algorithm>

#include "modeling/builders/edge_geometry.h"

bool IsEdgeDegenerate(const VekEdge& edge, double tolerance) {
  return vek::modeling::IsPointLike(*edge.GetRefSpan().curve, edge.GetLimits(), tolerance) &&
         edge.GetLength() <= tolerance;
}

double VekCreateComputeGap(const VekBody& body) {
  // Stays 0 for a body without wires.
  double gap = 0;
  for (const VekWire* wire : body.GetWires()) gap = std::max(gap, wire->GetMaxGap());
  return gap;
}
