#pragma once

#include <vek/modeling/hidden_line/hlr_silhouette_computer.h>
#include <vek/topology/topology.h>

#include <vector>

#include "geometry/occt/convert.h"
#include "modeling/hidden_line/edge_probe.h"
#include "modeling/hidden_line/outline_visibility.h"

namespace vek::hidden_line {

/// The stretches of an edge with one state each, between parameters of its Open CASCADE curve in rising order.
struct Stretch {
  double first, last;
  PointState state;
};

/// The silhouette is found first, from the facing of the faces alone; its sides, which cost lines through the body,
/// are then looked for on the silhouette only, at as many samples for its length. An edge seen `end_on`, whose image
/// is one point, has no sides to change along it: each stretch of its silhouette takes the side found at its middle,
/// which is none. Where only a stretch of an edge runs along the line of sight (its points not `directed`), that
/// stretch takes the side of the silhouette beside it on the edge; between two stretches of differing sides, where the
/// image turns back, it is cut where the image is slowest, each part taking the side beside it.
std::vector<Stretch> Stretches(EdgeProbe& probe, double first, double last, bool end_on);

/// The stretches of an edge with the codes of their pieces; neighbours that are alike are one stretch.
std::vector<Stretch> WithCodes(const std::vector<Stretch>& stretches, const std::vector<int>& outlines,
                               const OutlineVisibility& visibility);

/// The segments of one edge, in the direction of the Vek edge, in its edge curve's parameters.
std::vector<VekHLRSilhouetteComputer::Segment> SegmentsOf(const std::vector<Stretch>& rising,
                                                          const vek::geometry::CurveParamMap& map, const VekEdge& edge);

}  // namespace vek::hidden_line
