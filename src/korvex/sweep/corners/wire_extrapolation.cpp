/*
 * Measures how far the sweep of each centre edge must run past its vertices for neighbouring
 * sweeps to meet, and where the section has cusps at junctions. ComputeWireExtrapolations drives
 * it: building a wire's info makes one record per edge and finds the corners, then the vertices
 * shared between wires are collected, and only then are long extensions carried on to edges beyond
 * the nearest corner. ComputeEdgePairExtrapolation does the measuring for both stages by comparing
 * the swept section at two edge ends, point by point. Results gather in the edge records, whose
 * extensions only grow during the second stage and steer its later tests, so the order of the
 * passes matters.
 */
#include "sweep/corners/wire_extrapolation.h"

#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/freeform/composite/mapping.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/line.h>
#include <vek/math/tolerance.h>
#include <vek/topology/edge_chain.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

#include "sweep/corners/extrapolation.h"

namespace korvex::sweep {
namespace {

// How far the extrapolation of an edge past a corner reaches: as far as the other edges demand (the old mode), no
// further than the chord of the edge beside it, or that far unless the edge takes back what the corner needs.
enum class LimitMode { kNone = 0, kByChord = 1, kByChordOrTakeBack = 2 };

// Gathers what the later steps need to know of one edge. `rank` counts from 0 while the wire and
// guideCurveIndex count from 1; an index of 0 means that no arc was found, and the pair and cusp
// computations then refuse the record.
WireEdgeRecord MakeRecord(const VekFrFCompositeCurve& guide, const VekEdgeChain& wire, int rank) {
  const VekOrientedEdge oriented = wire.GetOrientedEdge(rank + 1);  // edges count from 1
  const VekEdge& edge = *oriented.cell;
  const VekOrientation sign = oriented.orientation;
  WireEdgeRecord record;
  record.edge = &edge;
  record.orientation = sign;
  record.startVertex = edge.GetStartVertex(sign);
  record.endVertex = edge.GetEndVertex(sign);
  // Without both vertices the chord stays 0, and the parameters below stay 0 as well.
  if (record.startVertex && record.endVertex)
    record.chord = record.startVertex->GetPosition().DistanceTo(record.endVertex->GetPosition());
  const std::vector<VekFrFArc>& arcs = guide.GetArcs();
  for (int index = 0; index < std::ssize(arcs) && record.guideCurveIndex == 0; ++index) {
    const VekEdgeCurve* curve = edge.GetCurve();
    // The match is by identity, not by geometry: the arc must hold the very same curve object,
    // either as its edge curve or as its underlying curve. The first matching arc wins and ends
    // the loop.
    const bool carries = arcs[index].edge_curve.Get() == curve ||
                         static_cast<const void*>(arcs[index].curve.Get()) == static_cast<const void*>(curve);
    if (carries) record.guideCurveIndex = index + 1;
  }
  // A guide made from the wire has its arcs in the order of its edges.
  if (record.guideCurveIndex == 0 && wire.GetNbEdges() == guide.GetNbCurves()) record.guideCurveIndex = rank + 1;
  if (record.guideCurveIndex != 0 && record.startVertex && record.endVertex) {
    const VekFrFArc& arc = arcs[record.guideCurveIndex - 1];
    // The arc may run against the wire, so its start cannot be taken for the edge's start. The arc
    // end nearer to the vertex gives the parameter, and a tie goes to the arc's start.
    const auto param_at = [&](const VekVertex& vertex) {
      const VekMathPoint& at = vertex.GetPosition();
      return arc.GetStartPoint().DistanceTo(at) <= arc.GetEndPoint().DistanceTo(at) ? arc.GetStart() : arc.GetEnd();
    };
    record.startParameter = param_at(*record.startVertex);
    record.endParameter = param_at(*record.endVertex);
  }
  // The start tangent is turned round so that a positive travel means "past the vertex" at either
  // end. The pair computation can then treat starts and ends alike.
  record.startTangent = -edge.GetStartTangent(sign).Normalized();
  record.endTangent = edge.GetEndTangent(sign).Normalized();
  return record;
}

const VekVertex* VertexAt(const WireEdgeRecord& record, EdgeEnd end) {
  return end == EdgeEnd::kStart ? record.startVertex : record.endVertex;
}

const VekMathVector& TangentAt(const WireEdgeRecord& record, EdgeEnd end) {
  return end == EdgeEnd::kStart ? record.startTangent : record.endTangent;
}

}  // namespace

VekExtruderBySweepWireInfo::VekExtruderBySweepWireInfo(const VekEdgeChain& wire,
                                                       const VekExtruderBySweepExtrapolation& owner)
    : wire_(&wire), owner_(&owner), closed_(wire.IsClosed()) {
  // The records must be complete before the analysis, which pairs neighbours by index and keeps
  // references into the vector.
  for (int rank = 0; rank < wire.GetNbEdges(); ++rank)
    edgeRecords_.push_back(MakeRecord(owner.GetMasterGuide(), wire, rank));
  AnalyseWire();
}

// Any k outside 1 to the corner count yields the last edge, so corner count + 1 stands for the end
// of the wire.
WireEdgeRecord& VekExtruderBySweepWireInfo::Before(int k) {
  const int count = std::ssize(c0Indices_);
  if (k < 1 || k > count) return edgeRecords_.back();
  return edgeRecords_[c0Indices_[k - 1]];
}

// Any k outside the corners yields the first edge, so k = 0 stands for the start of the wire. The
// modulo serves a closed wire: with 4 edges and a corner at the end of edge 3, the edge after it
// is (3 + 1) % 4 = 0.
WireEdgeRecord& VekExtruderBySweepWireInfo::After(int k) {
  if (k < 1 || k > std::ssize(c0Indices_)) return edgeRecords_.front();
  return edgeRecords_[(c0Indices_[k - 1] + 1) % edgeRecords_.size()];
}

// Lengths never shrink here, so several corners can put demands on one edge end and the largest
// remains. The flag is set only when the length really grows; a demand of 0 changes nothing.
void VekExtruderBySweepWireInfo::Raise(double& length, bool& extended, double by) {
  if (by > length) {
    length = by;
    extended = true;
  }
}

// Finds the corners of the wire and the extensions that two adjacent edges need of each other,
// then the cusps if they are asked for. c0Indices_ and c0Vertices_ stay in step, and the indices
// rise along the wire, on which the corner numbering of the later passes relies.
void VekExtruderBySweepWireInfo::AnalyseWire() {
  c0Indices_.clear();
  c0Vertices_.clear();
  const int count = std::ssize(edgeRecords_);
  if (count < 2) return;
  const double angle = VekTolerance().AngularResolution();
  // An open wire has one junction fewer than it has edges; a closed one also joins its last edge
  // to its first.
  for (int i = 0; i < (closed_ ? count : count - 1); ++i) {
    WireEdgeRecord& a = edgeRecords_[i];
    WireEdgeRecord& b = edgeRecords_[(i + 1) % count];
    // At a smooth junction the outward tangents lie on one line, and there is no corner to extend
    // for.
    if (a.endTangent.IsParallel(b.startTangent, angle)) continue;
    const PairExtrapolation pair =
        owner_->ComputeEdgePairExtrapolation(a, EdgeEnd::kEnd, true, b, EdgeEnd::kStart, true, false, true);
    // A change of direction alone does not make a corner: some point of the section must have to
    // travel farther than the resolution, forwards or backwards.
    if (!pair.totalExceeded) continue;
    c0Indices_.push_back(i);
    c0Vertices_.push_back(a.endVertex);
    if (pair.maxA > 0) a.endExtension = pair.maxA, a.endExtended = true;
    if (pair.maxB > 0) b.startExtension = pair.maxB, b.startExtended = true;
    if (pair.backA > 0) a.endBackward = pair.backA;
    if (pair.backB > 0) b.startBackward = pair.backB;
  }
  if (owner_->GetCuspOption() == 0) return;
  // Here all junctions are visited, smooth ones included, since the cusp test looks at the motion
  // of the section and not at the tangents of the edges. cuspVertices_ and cusps_ are filled
  // together, so one index serves both.
  for (int i = 0; i < (closed_ ? count : count - 1); ++i) {
    const WireEdgeRecord& a = edgeRecords_[i];
    CuspSolution cusps = owner_->SolveCuspsAtVertex(a, edgeRecords_[(i + 1) % count]);
    if (cusps.roots.empty()) continue;
    cuspVertices_.push_back(a.endVertex);
    cusps_.push_back(std::move(cusps));
  }
}

bool VekExtruderBySweepWireInfo::ShouldComputeExtrapolation(const WireEdgeRecord& record) const {
  // Every edge that carries a curve of the guide takes its share; the level only decides since when that is asked.
  if (!korvex::sweep::ExtruderLevelFlags(owner_->GetLevel()).extrapolates_guide_edges_only) return true;
  return record.edge && record.guideCurveIndex != 0;
}

// The edge tested is the one that ends at corner k, or the last edge of the wire for k = corner
// count + 1; any other k gives false. A chord that only equals the sum does not absorb it.
bool VekExtruderBySweepWireInfo::EdgeAbsorbsExtrapolations(int k) const {
  const int count = std::ssize(c0Indices_);
  if (k < 1 || k > count + 1) return false;
  const int index = k == count + 1 ? std::ssize(edgeRecords_) - 1 : c0Indices_[k - 1];
  if (index >= std::ssize(edgeRecords_)) {
    veknoxerror();
    return false;
  }
  const WireEdgeRecord& record = edgeRecords_[index];
  // What the corner at the edge's end takes back counts in any case. The other terms are added
  // only when corner k - 1 lies at the start of this same edge, so that it is bounded by two
  // successive corners. With a chord of 10 and endBackward of 3 alone, the edge absorbs.
  double sum = record.endBackward;
  if (k != 1 && (c0Indices_[k - 2] + 1) % std::ssize(edgeRecords_) == index)
    sum += record.endExtension + record.startBackward;
  return record.chord > sum;
}

// Carries the demands of each corner on to edges that are not next to it. It needs the extensions
// that AnalyseWire left in the records, and its own passes raise them further, so a later pass or
// a later k may see longer extensions than an earlier one did.
void VekExtruderBySweepWireInfo::ComputeNeighbourExtrapolations(std::array<bool, 2> sharedEnds) {
  const korvex::sweep::ExtruderLevelFlags levels(owner_->GetLevel());
  const int count = std::ssize(c0Indices_);
  LimitMode limitMode = LimitMode::kNone;
  if (levels.limits_open_wire_extrapolation && !closed_) {
    limitMode = LimitMode::kByChord;
  } else if (levels.limits_closed_wire_extrapolation && closed_) {
    // A closed wire marked for the old mode stays unlimited even when the level would limit it.
    // The mark has no effect on an open wire.
    limitMode = closedOldModeMarker_ ? LimitMode::kNone : LimitMode::kByChord;
  }
  if (limitMode == LimitMode::kByChord && levels.shunts_with_recoil) limitMode = LimitMode::kByChordOrTakeBack;
  const bool recoilShunt = levels.shunts_with_recoil;
  // The only corner of a closed wire has no other corner to be set against, and AnalyseWire has
  // already treated its two sides.
  if (closed_ && count == 1) return;
  const auto pair = [&](const WireEdgeRecord& a, EdgeEnd endA, bool withA, const WireEdgeRecord& b, EdgeEnd endB,
                        bool withB, bool checkSign = false) {
    return owner_->ComputeEdgePairExtrapolation(a, endA, withA, b, endB, withB, checkSign, false);
  };

  // Starts that must reach back past the corners after them.
  for (int k = 1; k <= count; ++k) {
    // Corner 0, the start of the wire, takes part only when its vertex is shared with another
    // wire.
    int lo = sharedEnds[0] ? 0 : 1;
    // On an open wire only the starts at or before corner k can have it ahead of them; on a closed
    // wire any start can.
    int hi = closed_ ? count : k;
    if (limitMode != LimitMode::kNone) {
      // If the extension behind corner k ends within the edge before it, it cannot get past that
      // edge, and only the start of the stretch just before needs a look. Take k = 3 with an
      // unshared start: an extension of 4 on a chord of 10 leaves j = 2 alone, while 12 on an open
      // wire lets j run from 1 to 3, with 3 itself skipped.
      const bool fits = After(k).startExtension < Before(k).chord ||
                        (limitMode == LimitMode::kByChordOrTakeBack && EdgeAbsorbsExtrapolations(k));
      if (fits) hi = k - 1, lo = std::max(lo, k - 1);
    }
    for (int j = lo; j <= hi; ++j) {
      WireEdgeRecord& a = After(j);
      if (j == k || !ShouldComputeExtrapolation(a)) continue;
      // Only `a` has a direction, so the section at corner k stays put and maxA tells how far back
      // the start of `a` must go to draw level with it.
      const PairExtrapolation found = pair(a, EdgeEnd::kStart, true, After(k), EdgeEnd::kStart, false);
      Raise(a.startExtension, a.startExtended, found.maxA);
    }
  }
  // Ends, in the old mode: every end as far as the start of the wire demands.
  if (limitMode == LimitMode::kNone) {
    for (int k = 1; k <= count; ++k) {
      WireEdgeRecord& b = Before(k);
      if (!ShouldComputeExtrapolation(b)) continue;
      const PairExtrapolation found = pair(edgeRecords_.front(), EdgeEnd::kStart, false, b, EdgeEnd::kEnd, true);
      Raise(b.endExtension, b.endExtended, found.maxB);
    }
  }
  // Ends that must reach on past the corners before them.
  for (int k = 1; k <= count; ++k) {
    int lo = closed_ ? 1 : k;
    // The end of the wire counts as one more corner when its vertex is shared.
    int hi = count + (sharedEnds[1] ? 1 : 0);
    WireEdgeRecord& r = Before(k);
    if (limitMode != LimitMode::kNone) {
      // The mirror image of the pass over the starts: the extension past corner k is held against
      // the edge after it.
      bool fits = r.endExtension < After(k).chord;
      if (!fits && limitMode == LimitMode::kByChordOrTakeBack) {
        double taken = After(k).startBackward;
        // Corner k + 1 may end the very edge that starts at corner k, and that edge then gives up
        // length at both ends. The test k < count comes first because c0Indices_[k] does not exist
        // for the last corner.
        if (k < count && (c0Indices_[k - 1] + 1) % std::ssize(edgeRecords_) == c0Indices_[k])
          taken += After(k).startExtension + After(k).endBackward;
        fits = After(k).chord > taken;
      }
      // Only the next corner is left to look at, and clipping hi leaves the range empty when k is
      // the last one and the wire's end is not shared.
      if (fits) lo = k + 1, hi = std::min(k + 1, hi);
    }
    for (int j = lo; j <= hi; ++j) {
      WireEdgeRecord& b = j > count ? edgeRecords_.back() : Before(j);
      if (j == k || !ShouldComputeExtrapolation(b)) continue;
      const PairExtrapolation found = pair(r, EdgeEnd::kEnd, false, b, EdgeEnd::kEnd, true);
      Raise(b.endExtension, b.endExtended, found.maxB);
    }
  }
  // Both sides of every other corner against each corner.
  const int last = closed_ ? 1 : count + (sharedEnds[1] ? 1 : 0);
  for (int k = 1; k <= last; ++k) {
    const int hi = closed_ ? count : k;
    const int lo = sharedEnds[0] ? 0 : 1;
    WireEdgeRecord& r = k > count ? edgeRecords_.back() : Before(k);
    // An edge with length to spare keeps the effects of its corners to itself, so the whole round
    // for this corner is left out.
    if (recoilShunt && EdgeAbsorbsExtrapolations(k)) continue;
    for (int j = lo; j <= hi; ++j) {
      if (j == k) continue;
      WireEdgeRecord& a = After(j);
      const bool acceptsA = ShouldComputeExtrapolation(a), acceptsR = ShouldComputeExtrapolation(r);
      // When a single edge lies between the two corners, After(j) and Before(k) are the same
      // record, and an edge is not set against itself. One willing side is enough to compute the
      // pair; each side is then raised only if it accepts.
      if (&a != &r && (acceptsA || acceptsR)) {
        const PairExtrapolation found = pair(a, EdgeEnd::kStart, true, r, EdgeEnd::kEnd, true);
        if (acceptsA) Raise(a.startExtension, a.startExtended, found.maxA);
        if (acceptsR) Raise(r.endExtension, r.endExtended, found.maxB);
      }
      // Past the last corner no edge follows, so the outer pair of edges does not exist.
      if (k > count) continue;
      WireEdgeRecord& bj = j == 0 ? edgeRecords_.back() : Before(j);
      WireEdgeRecord& kk = After(k);
      const bool acceptsB = ShouldComputeExtrapolation(bj), acceptsK = ShouldComputeExtrapolation(kk);
      if (&bj == &kk || !(acceptsB || acceptsK)) continue;
      // The outer edges can meet only if both extensions reach over the edge next to them. One
      // that stays within its neighbour's chord rules the pair out.
      if (limitMode != LimitMode::kNone && (kk.startExtension < Before(k).chord || bj.endExtension < After(j).chord))
        continue;
      const PairExtrapolation found = pair(bj, EdgeEnd::kEnd, true, kk, EdgeEnd::kStart, true, true);
      // Without a change of sign along a profile curve, the whole curve lies on one side of the
      // meeting, and the outer edges are left as they are.
      if (!found.signChanged) continue;
      if (acceptsB) Raise(bj.endExtension, bj.endExtended, found.maxA);
      if (acceptsK) Raise(kk.startExtension, kk.startExtended, found.maxB);
    }
  }
}

VekExtruderBySweepExtrapolation::VekExtruderBySweepExtrapolation(short level,
                                                                 VekGeneralizedSweepSurface& geometricSweep,
                                                                 const VekBody& centerBody, double resolution,
                                                                 bool closedOldMode, int cuspOption)
    : level_(level),
      geometricSweep_(&geometricSweep),
      centerBody_(&centerBody),
      resolution_(resolution),
      closedOldMode_(closedOldMode),
      cuspOption_(cuspOption) {}

VekExtruderBySweepExtrapolation::~VekExtruderBySweepExtrapolation() = default;

const VekFrFCompositeCurve& VekExtruderBySweepExtrapolation::GetMasterGuide() const {
  return geometricSweep_->GetMasterGuide();
}

// Works in three stages that cannot be swapped: the wires and their corners, then the shared
// vertices, which need all wires, then the neighbour passes, which need to know the shared ends.
// Both result lists are cleared first, so a second run starts afresh, and pointers to the earlier
// wire infos no longer hold.
void VekExtruderBySweepExtrapolation::ComputeWireExtrapolations() {
  wireInfos_.clear();
  for (const VekDomain* domain : centerBody_->GetDomains()) {
    const auto* wire = dynamic_cast<const VekEdgeChain*>(domain);
    if (!wire) {
      VekNoxnull();
      continue;
    }
    wireInfos_.push_back(std::make_unique<VekExtruderBySweepWireInfo>(*wire, *this));
    // The mark is read by the neighbour passes only, so it may be set after construction, which
    // has already run the corner analysis.
    if (closedOldMode_) wireInfos_.back()->MarkClosedOldMode();
  }
  sharedVertices_.clear();
  for (std::size_t j = 1; j < wireInfos_.size(); ++j) {
    const VekEdgeChain& wire = wireInfos_[j]->GetWire();
    // An open wire offers only its two ends, but they are looked up among all vertices of the
    // earlier wires. If wire 0 passes through a vertex and wire 1 starts there, that vertex is
    // shared.
    const std::vector<VekVertex*> visited =
        wire.IsClosed() ? wire.GetVertices() : std::vector<VekVertex*>{wire.GetStartVertex(), wire.GetEndVertex()};
    for (VekVertex* vertex : visited) {
      if (!vertex || std::ranges::find(sharedVertices_, vertex) != sharedVertices_.end()) continue;
      const bool earlier = std::any_of(wireInfos_.begin(), wireInfos_.begin() + j, [&](const auto& info) {
        return info->GetWire().GetIndexOfVertex(*vertex).has_value();
      });
      if (earlier) sharedVertices_.push_back(vertex);
    }
  }
  for (const auto& info : wireInfos_) {
    const VekEdgeChain& wire = info->GetWire();
    const auto is_shared = [&](const VekVertex* vertex) {
      return std::ranges::find(sharedVertices_, vertex) != sharedVertices_.end();
    };
    // A closed wire reports no shared ends, which keeps the extra corners 0 and count + 1 out of
    // its passes.
    const std::array<bool, 2> shared =
        wire.IsClosed() ? std::array<bool, 2>{false, false}
                        : std::array<bool, 2>{is_shared(wire.GetStartVertex()), is_shared(wire.GetEndVertex())};
    info->ComputeNeighbourExtrapolations(shared);
  }
}

// Places the section at both edge ends and, for sample points of the same profile position, finds
// the travels along the two directions that bring the points nearest to each other. The largest
// forward and backward travels over the profile are returned, all as lengths of 0 or more.
PairExtrapolation VekExtruderBySweepExtrapolation::ComputeEdgePairExtrapolation(const WireEdgeRecord& a, EdgeEnd endA,
                                                                                bool withDirectionA,
                                                                                const WireEdgeRecord& b, EdgeEnd endB,
                                                                                bool withDirectionB, bool checkSign,
                                                                                bool checkTotal) const {
  PairExtrapolation result;
  const VekFrFCompositeCurve& guide = GetMasterGuide();
  const VekVertex* vertexA = VertexAt(a, endA);
  const VekVertex* vertexB = VertexAt(b, endB);
  // The result of zeros and false flags makes callers see no corner and raise nothing.
  if (a.guideCurveIndex == 0 || b.guideCurveIndex == 0 || !vertexA || !vertexB) {
    VekNoxnull();
    return result;
  }
  // The section at an edge end: on the side of its own arc, at the end of the arc nearest to its vertex.
  const VekFrFMovingFrame* frame = geometricSweep_->GetMovingFrame();
  const VekFrFCompositeCurveMapping mapping(guide);
  // A canonic profile is the section that the sweep computes there; any other is the master profile moved there.
  const bool computed = geometricSweep_->IsAKindOf("VekCanonicProfileSweep");
  const auto motion = [&](const WireEdgeRecord& record, const VekVertex& vertex) {
    const int index = record.guideCurveIndex - 1;
    const VekFrFArc& arc = guide.GetArc(index);
    const VekMathPoint& at = vertex.GetPosition();
    const VekCrvParam param =
        arc.GetStartPoint().DistanceTo(at) <= arc.GetEndPoint().DistanceTo(at) ? arc.GetStart() : arc.GetEnd();
    const VekFrFCCvParam place{index, param};
    double w = mapping.ToW(place);
    if (frame && !guide.IsSameAs(frame->GetCompositeCurve(), VekFrFCompositeCurve::Sameness::kStrict)) {
      // When the moving frame runs on another curve than the guide, the place is projected on it.
      // If that fails, the w found on the guide itself stays in use.
      if (const std::optional<double> projected = frame->Project(guide.EvalPoint(place))) w = *projected;
    }
    return SweepSection(centerBody_->GetFactory(), *geometricSweep_, w, index, computed);
  };
  const SweepSection sectionA = motion(a, *vertexA), sectionB = motion(b, *vertexB);

  // An end without direction has a plain default vector. With a zero vector, c is 0 and den is 1,
  // so that end does not travel and the other travel is simply the projection of delta.
  const VekMathVector tA = withDirectionA ? TangentAt(a, endA) : VekMathVector();
  const VekMathVector tB = withDirectionB ? TangentAt(b, endB) : VekMathVector();
  // With unit tangents, den is the squared sine of the angle between them: 1 at a right angle and
  // near 0 when they are parallel, where the division below would blow up.
  const double c = tA.Dot(tB), den = 1 - c * c;
  const double scale = VekTolerance().Scale();
  double eps = resolution_ * resolution_ / 2;
  // Dividing by the squared scale makes the test much stricter: a resolution of 0.001 gives 5e-7,
  // and with a scale of 1000 only 5e-13.
  if (korvex::sweep::ExtruderLevelFlags(level_).scales_parallel_test) eps /= scale * scale;
  bool checksTotal = checkTotal, checksSign = checkSign;
  double minA = 0, minB = 0;
  for (int piece = 0; piece < geometricSweep_->GetMasterProfile().GetNbCurves(); ++piece) {
    // On a straight curve the travels change linearly with the ratio, so its two ends hold the
    // extremes. Other curves are sampled at 10 ratios, both ends included.
    const int samples = IsStraightSectionCurve(sectionA.GetCurve(piece), resolution_) ? 2 : 10;
    std::array<int, 2> reference{0, 0};
    for (int j = 0; j < samples; ++j) {
      const double ratio = static_cast<double>(j) / (samples - 1);
      const VekMathPoint pa = sectionA.Eval(piece, ratio), pb = sectionB.Eval(piece, ratio);
      const VekMathVector delta = pb - pa;
      const double along_a = tA.Dot(delta), along_b = tB.Dot(delta);
      double muA = 0, muB = 0;
      if (std::abs(den) < eps) {
        // Along parallel directions only the sum of the travels would be determined, so one end
        // does all of it: `b` if it has to go forwards, otherwise `a`, never less than 0.
        if (-along_b > 0) {
          muB = -along_b;
        } else {
          muA = std::max(along_a, 0.0);
        }
      } else {
        // The nearest points of two lines. Let a run along x and turn left into y, with a profile
        // point 5 outside the turn: pa = (0, -5), pb = (5, 0), tA = (1, 0), tB = (0, -1). Then
        // delta = (5, 5), along_a = 5, along_b = -5 and c = 0, so both travels are 5 and meet at
        // (5, -5). A point 5 inside the turn gives -5 twice, which ends up in backA and backB.
        muA = (along_a - along_b * c) / den;
        muB = (along_a * c - along_b) / den;
      }
      if (checksTotal && std::abs(muA) + std::abs(muB) > resolution_) {
        result.totalExceeded = true;
        checksTotal = false;
      }
      if (checksSign) {
        // Travels within the resolution count as sign 0, so noise around zero does not pass for a
        // change; a step from 0 to 1 does count. The reference is taken anew on each profile
        // curve, so only a change within one curve is seen.
        const auto sign = [&](double mu) { return mu < -resolution_ ? -1 : mu > resolution_ ? 1 : 0; };
        const std::array<int, 2> signs{sign(muA), sign(muB)};
        if (j == 0) {
          reference = signs;
        } else if (signs != reference) {
          result.signChanged = true;
          checksSign = false;
        }
      }
      result.maxA = std::max(result.maxA, muA);
      result.maxB = std::max(result.maxB, muB);
      minA = std::min(minA, muA);
      minB = std::min(minB, muB);
    }
  }
  // Lengths below the resolution become exactly 0, which lets callers test with > 0. The backward
  // travels are turned positive in the same step.
  if (result.maxA < resolution_) result.maxA = 0;
  if (result.maxB < resolution_) result.maxB = 0;
  result.backA = -minA < resolution_ ? 0 : -minA;
  result.backB = -minB < resolution_ ? 0 : -minB;
  return result;
}

namespace {

/// The w of a place of the guide on the sweep's frame.
double FrameW(const VekGeneralizedSweepSurface& sweep, const VekFrFCompositeCurve& guide, const VekFrFCCvParam& place) {
  const VekFrFMovingFrame* frame = sweep.GetMovingFrame();
  if (frame && !guide.IsSameAs(frame->GetCompositeCurve(), VekFrFCompositeCurve::Sameness::kStrict)) {
    if (const std::optional<double> projected = frame->Project(guide.EvalPoint(place))) return *projected;
  }
  return VekFrFCompositeCurveMapping(guide).ToW(place);
}

}  // namespace

VekExtruderBySweepCuspFunction::VekExtruderBySweepCuspFunction(VekGeoFactory& factory,
                                                               VekGeneralizedSweepSurface& geometricSweep,
                                                               const VekFrFCompositeCurve& guide,
                                                               const WireEdgeRecord& a, const WireEdgeRecord& b)
    : step_(0.1 * VekTolerance().Scale()) {
  const int indexA = a.guideCurveIndex - 1, indexB = b.guideCurveIndex - 1;
  // On an arc that runs against the guide the parameter falls along the guide, so a step back into
  // A must then add to it. With a step of 0.1 and an end parameter of 10, the place is 9.9 on a
  // forward arc and 10.1 on a reversed one.
  const bool forwardA = guide.GetArc(indexA).orientation > 0, forwardB = guide.GetArc(indexB).orientation > 0;
  const std::array<VekFrFCCvParam, 4> places{VekFrFCCvParam{indexA, a.endParameter},
                                             VekFrFCCvParam{indexB, b.startParameter},
                                             VekFrFCCvParam{indexA, a.endParameter + (forwardA ? -step_ : step_)},
                                             VekFrFCCvParam{indexB, b.startParameter + (forwardB ? step_ : -step_)}};
  const bool computed = geometricSweep.IsAKindOf("VekCanonicProfileSweep");
  sections_.reserve(places.size());
  for (const VekFrFCCvParam& place : places) {
    sections_.emplace_back(factory, geometricSweep, FrameW(geometricSweep, guide, place), place.index, computed);
  }
}

// Uses the order in which the constructor made the sections: 0 and 1 at the junction, 2 a step
// before and 3 a step after. Both chords are taken in the direction of travel; an arriving (1, 0,
// 0) and a leaving (-0.2, 0, 0) give -0.2, a reversal.
double VekExtruderBySweepCuspFunction::Eval(double t) const {
  std::array<VekMathPoint, 4> points;
  for (int j = 0; j < 4; ++j) points[j] = sections_[j].Eval(current_, t);
  const VekMathVector arriving = (points[0] - points[2]) / step_;
  const VekMathVector leaving = (points[3] - points[1]) / step_;
  return arriving.Dot(leaving);
}

int CompareCurveParams(VekCrvParam a, VekCrvParam b, const VekCurve& curve, double length) {
  const VekTolerance tolerance;
  const double r = tolerance.RelativeEpsilon(), s = tolerance.Scale(), d = a - b;
  // A parameter gap beyond ten times the length settles the matter without evaluating the curve.
  // The term with r keeps rounding errors from tipping a borderline case.
  if (std::abs(d) - 10 * length > (std::max(10 * length, std::abs(d)) + s) * r) return d > 0 ? 2 : -2;
  // Turns the gap into a length with the mean speed at both places. With a length of 0.001, a gap
  // of 0.005 at speed 1 is 0.005 long and gives 2; at speed 0.1 it is 0.0005 long and gives only
  // 1.
  const double along = d * (curve.Eval(a, 1).d1.Norm() + curve.Eval(b, 1).d1.Norm()) / 2;
  if (std::abs(along) - length > (std::max(length, std::abs(along)) + s) * r) return along > 0 ? 2 : -2;
  const double t = (std::max(std::abs(a), std::abs(b)) + s) * r;
  return d > t ? 1 : d < -t ? -1 : 0;
}

// Finds, curve by curve of the profile, the ratios at which the cusp function is zero.
// sectionIndices, parameters and roots stay in step; codes follows rules of its own and can be
// longer than the others, so it must not be indexed like them.
CuspSolution VekExtruderBySweepExtrapolation::SolveCuspsAtVertex(const WireEdgeRecord& a,
                                                                 const WireEdgeRecord& b) const {
  CuspSolution found;
  if (a.guideCurveIndex == 0 || b.guideCurveIndex == 0) {
    VekNoxnull();
    return found;
  }
  VekExtruderBySweepCuspFunction function(centerBody_->GetFactory(), *geometricSweep_, GetMasterGuide(), a, b);
  // The roots of the function on [0, 1]: a sign change between samples, narrowed by bisection.
  constexpr int kSamples = 64;
  for (int piece = 0; piece < function.GetPieceCount(); ++piece) {
    function.SetPiece(piece);
    const VekCrvParam lo = function.GetSectionParam(0), hi = function.GetSectionParam(1);
    std::vector<double> roots;
    double left = 0, value = function.Eval(0);
    if (value == 0) roots.push_back(0);
    for (int k = 1; k <= kSamples; ++k) {
      const double right = static_cast<double>(k) / kSamples, next = function.Eval(right);
      if (next == 0) {
        // A zero exactly at a sample is noted once: the next interval then starts with value == 0
        // and is not searched for a sign change.
        roots.push_back(right);
      } else if (value != 0 && (value < 0) != (next < 0)) {
        double low = left, high = right, at_low = value;
        // Sixty halvings shrink an interval of 1/64 to about 2^-66, and the two ends keep opposite
        // signs throughout.
        for (int halving = 0; halving < 60; ++halving) {
          const double middle = (low + high) / 2, at_middle = function.Eval(middle);
          if ((at_middle < 0) == (at_low < 0)) {
            low = middle, at_low = at_middle;
          } else {
            high = middle;
          }
        }
        roots.push_back((low + high) / 2);
      }
      left = right, value = next;
    }
    const VekCurve& curve = function.GetCurve();
    for (std::size_t k = 0; k < roots.size(); ++k) {
      const VekCrvParam p = function.GetSectionParam(roots[k]);
      found.sectionIndices.push_back(piece);
      found.parameters.push_back(p);
      found.roots.push_back(roots[k]);
      if (k == 0) {
        // The first root is held against the lower limit of the curve: 0 for the same place, 2 for
        // only just above it, 1 otherwise.
        const int c = CompareCurveParams(lo, p, curve, resolution_);
        found.codes.push_back(c == 0 ? 0 : c == -1 ? 2 : 1);
      }
      if (k + 1 == roots.size()) {
        // The last root is held against the upper limit in the same way. A single root clear of
        // both limits adds only the code 1, while one exactly on the upper limit adds 1 and then
        // 0.
        const int c = CompareCurveParams(p, hi, curve, resolution_);
        if (c == 0) {
          found.codes.push_back(0);
        } else if (c == -1) {
          found.codes.push_back(3);
        } else if (k != 0) {
          found.codes.push_back(1);
        }
      }
      // From the second root on, the entry before the last belongs to the same curve, because the
      // first root of a curve is never removed.
      if (k == 0) continue;
      const int c = CompareCurveParams(found.parameters[found.parameters.size() - 2], p, curve, resolution_);
      // Two roots at one place are merged by dropping the newer from all three lists together, so
      // the next root is compared with the one that was kept.
      if (c == 0) {
        found.sectionIndices.pop_back();
        found.parameters.pop_back();
        found.roots.pop_back();
      } else if (c == -1) {
        // Two roots that lie only just apart are marked as a pair: the latest code becomes 4 and a
        // 5 follows it.
        found.codes.back() = 4;
        found.codes.push_back(5);
      } else {
        found.codes.push_back(1);
      }
    }
  }
  return found;
}

}  // namespace korvex::sweep
