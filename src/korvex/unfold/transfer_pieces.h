#pragma once

#include <vek/geometry/curves/curve.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <map>
#include <optional>
#include <vector>

class VekTopologicalOperator;

namespace korvex::unfold {

/// One edge of a wire, carried onto the other shell.
struct TransferredPiece {
  VekCurveSpan span;              ///< in the direction of the wire
  std::vector<VekEdge*> origins;  ///< the input edges it comes from
  std::vector<VekFace*> faces;    ///< the faces it was carried between, as the journal names them
  bool replaces_origins = false;  ///< the journal reports the input edges as replaced, and the faces apart
  double length = 0;              ///< of the edge it was carried from
  VekFace* target = nullptr;      ///< the face it was carried onto, when the carried edge gets its p-curve there
  VekPCurve* on_face = nullptr;   ///< that p-curve, unless the span's curve is that p-curve itself
  bool lies_on_target = false;    ///< the carried edge is declared lying on the target face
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

/// What a join is asked beyond joining, and what it tells of each carried wire, in the order of the wires.
struct JoinDetails {
  /// The shell on which the carried wires lie: the clean-curve operator cleans them on it, with points (G0) as the
  /// continuity to reach, deformation first, bends kept near their vertices, and the wire's own largest gap as the
  /// widest gap to close and, at least the resolution, as the deformation allowed.
  VekBody* clean_support = nullptr;
  /// The carried wires have their p-curves on the shell but are not declared lying on it: the clean-curve operator
  /// lays them down first.
  bool recovers_link = false;
  std::vector<std::vector<std::size_t>> domains;  ///< the positions of the result's domains that each wire became
  std::vector<bool> cleaned;                      ///< whether the clean-curve operator changed the wire
  bool deviates = false;  ///< the cleaning moved a wire further than its size allows (see GetMaxDeviation)
};

/// The debug records of a wire transfer: with the debug switch "Unfold_WireToTransfer" on, the wire to transfer is
/// saved; with "Unfold_TransferResults" on, the wire and what it became.
void SaveWireToTransfer(const VekBody& wire);
void SaveTransferResults(const VekBody& wire, const VekBody& result);

/// The span of a curve that was developed from `span`'s p-curve, in the same direction: a line runs from the image of
/// the p-curve's low limit, and any other curve keeps the p-curve's parameter.
VekCurveSpan AlongImage(VekCurve& image, const VekPCurveSpan& span);

/// The carried wires, and vertices, in one body, in their order: the pieces of each are joined where an end meets the
/// next start within `tolerance`, and the result is cleaned by the clean-curve operator when asked. A closed wire that
/// the carrying opened in one place starts there, unless `allow_gaps` is set. Where a wire falls apart elsewhere, it
/// comes out as several wires, in its own order, when `allow_gaps` is set, and throws "TopOpIntInvalidInput" otherwise.
/// Throws "TopOpIntInvalidResult" when a piece did not keep its length. The journal, when given, leads from each input
/// edge (and the faces it was carried between) to the edges of the result it became, and from the extremities of an
/// open input wire to those of its result. A carried edge that names a target face gets its p-curve there, and is
/// declared lying on it when asked.
VekBody& JoinPieces(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<TransferredWire>& wires,
                    double tolerance, bool clean, bool allow_gaps, VekNoxJournalList* journal,
                    JoinDetails* details = nullptr);

/// The vertices of a wire that a neighbouring wire of the same body may share: all of a closed one, the two ends of
/// an open one.
std::vector<VekVertex*> SharedVertexCandidates(const VekWire& wire);

/// Removes, through `merger`, the bodies other than `result` that still hold domains of `result`: the bodies the
/// carried wires were built and cleaned in, spent once the result holds them.
void RemoveSpentBodies(VekTopologicalOperator& merger, const VekBody& result);

}  // namespace korvex::unfold
