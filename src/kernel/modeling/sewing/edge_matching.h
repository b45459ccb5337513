#pragma once

#include <vek/topology/body.h>
#include <vek/topology/edge.h>

#include <vector>

namespace vek::modeling {

/// Two free edges that coincide; the first is the earlier in the body.
struct EdgeMatch {
  VekEdge* first;
  VekEdge* second;
  bool opposite;
  double gap;
};

/// The pairs of free edges of different faces that coincide within the tolerance, the closest first. An edge may be in
/// several.
std::vector<EdgeMatch> FindEdgeMatches(const VekBody& body, double tolerance);

struct EdgeCuts {
  VekEdge* edge;
  std::vector<VekCrvParam> params;
};

/// Where free edges pass within the tolerance of the ends of other free edges that run along them.
std::vector<EdgeCuts> FindEdgeCuts(const VekBody& body, double tolerance);

}  // namespace vek::modeling
