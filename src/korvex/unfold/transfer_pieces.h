#pragma once

#include <vek/geometry/curves/curve.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <map>
#include <vector>

namespace korvex::unfold {

/// One edge of a wire, carried onto the other shell.
struct TransferredPiece {
  VekCurveSpan span;              ///< in the direction of the wire
  std::vector<VekEdge*> origins;  ///< the input edges it comes from
  double length = 0;              ///< of the edge it was carried from
};

/// The span of a curve that was developed from `span`'s p-curve, in the same direction: a line runs from the image of
/// the p-curve's low limit, and any other curve keeps the p-curve's parameter.
VekCurveSpan AlongImage(VekCurve& image, const VekPCurveSpan& span);

/// Wires of the pieces, joined where an end meets the next start within `tolerance`, in one body; cleaned by the
/// clean-curve operator when asked. Throws "TopOpIntInvalidResult" when a piece did not keep its length. The journal,
/// when given, leads from each input edge to the edges of the result it became.
VekBody& JoinPieces(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<TransferredPiece>& pieces,
                    double tolerance, bool clean, VekNoxJournalList* journal);

}  // namespace korvex::unfold
