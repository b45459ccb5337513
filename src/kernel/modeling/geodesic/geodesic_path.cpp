/*
 * Evaluates, shortens and joins paths whose nodes are sorted by their length from the start of the
 * whole path. Eval clamps lengths outside a leg to its end nodes.
 */
#include <vek/modeling/geodesic/geodesic_path.h>
#include <vek/topology/face.h>

#include <algorithm>

#include "modeling/geodesic/geodesic_step.h"

VekGeodesicNode VekGeodesicLeg::Eval(double length) const {
  const auto next = std::ranges::upper_bound(nodes, length, {}, &VekGeodesicNode::length);
  if (next == nodes.begin()) return nodes.front();
  if (next == nodes.end()) return nodes.back();
  return vek::modeling::Interpolate(*face->GetSurface(), next[-1], *next, length);
}

// Needs at least one leg, and never removes the first. With legs from 0 to 4 and from 4 to 9, a
// cut at 4 drops the second leg, and a cut at 6 ends it with a new node there.
void VekGeodesicPath::Truncate(double length) {
  while (legs.size() > 1 && legs.back().nodes.front().length >= length) legs.pop_back();
  VekGeodesicLeg& leg = legs.back();
  const VekGeodesicNode end = leg.Eval(length);
  std::erase_if(leg.nodes, [&](const VekGeodesicNode& node) { return node.length >= end.length; });
  leg.nodes.push_back(end);
}

void VekGeodesicPath::Append(const VekGeodesicPath& next) {
  const double offset = legs.empty() ? 0 : GetLength();
  for (VekGeodesicLeg leg : next.legs) {
    for (VekGeodesicNode& node : leg.nodes) node.length += offset;
    legs.push_back(std::move(leg));
  }
  crossed_gaps += next.crossed_gaps;
  is_cut_short = next.is_cut_short;
}
