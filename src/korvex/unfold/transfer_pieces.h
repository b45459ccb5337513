#pragma once

#include <vek/geometry/curves/curve.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <map>
#include <optional>
#include <vector>

namespace korvex::unfold {

/// One edge of a wire, carried onto the other shell.
struct TransferredPiece {
  VekCurveSpan span;              ///< in the direction of the wire
  std::vector<VekEdge*> origins;  ///< the input edges it comes from
  std::vector<VekFace*> faces;    ///< the faces it was carried between, as the journal names them
  bool replaces_origins = false;  ///< the journal reports the input edges as replaced, and the faces apart
  double length = 0;              ///< of the edge it was carried from
};

/// How a closed wire that the carrying opened journals the two extremities it gained.
enum class OpenedExtremities {
  kNone,            ///< not at all
  kFromResultEdge,  ///< each from the end edge of the result that it bounds
  kFromInputEdge,   ///< each from the input edge that end edge comes from
};

/// An isolated vertex of the input, carried onto the other shell.
struct TransferredPoint {
  VekVertex* image = nullptr;
  std::vector<VekVertex*> origins;  ///< the input vertices it comes from
  std::vector<VekFace*> faces;      ///< as for a piece
  bool replaces_origins = true;
};

/// The pieces of one wire of the input, in its order, or one of its isolated vertices.
struct TransferredWire {
  std::vector<TransferredPiece> pieces;
  bool closed = false;
  VekVertex* start = nullptr;  ///< the extremities of an open input wire, which the result's replace
  VekVertex* end = nullptr;
  OpenedExtremities opened = OpenedExtremities::kNone;
  std::optional<TransferredPoint> point;  ///< set for a vertex, which has no pieces
};

/// The span of a curve that was developed from `span`'s p-curve, in the same direction: a line runs from the image of
/// the p-curve's low limit, and any other curve keeps the p-curve's parameter.
VekCurveSpan AlongImage(VekCurve& image, const VekPCurveSpan& span);

/// The carried wires, and vertices, in one body, in their order: the pieces of each are joined where an end meets the
/// next start within `tolerance`, and the result is cleaned by the clean-curve operator when asked. A closed wire that
/// the carrying opened in one place starts there, unless `allow_gaps` is set. Where a wire falls apart elsewhere, it
/// comes out as several wires, in its own order, when `allow_gaps` is set, and throws "TopOpIntInvalidInput" otherwise.
/// Throws "TopOpIntInvalidResult" when a piece did not keep its length. The journal, when given, leads from each input
/// edge (and the faces it was carried between) to the edges of the result it became, and from the extremities of an
/// open input wire to those of its result.
VekBody& JoinPieces(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<TransferredWire>& wires,
                    double tolerance, bool clean, bool allow_gaps, VekNoxJournalList* journal);

}  // namespace korvex::unfold
