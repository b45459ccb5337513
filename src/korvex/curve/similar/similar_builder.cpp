/*
 * Deforms a stretch of a base wire so that its ends reach two targets and follow the reference
 * curves there. Build completes both ends, cuts the base between them, runs the deformation engine
 * on the edges found, writes the journal and trims if asked. The steps hand their findings on
 * through ends_, cut_base_, piece_ and is_reversed_, so their order matters. A failure either
 * gives null with a reason in why, or throws.
 */
#include "curve/similar/similar_builder.h"
#include "curve/level_flags.h"

#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/freeform/similar/similar_curve.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/top_vertex.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/projection/project.h>
#include <vek/modeling/wires/segmentation.h>
#include <vek/modeling/wires/tangent_smoothing.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>

namespace korvex::curve {
namespace {

/// The place of a body of wires that is nearest to a point.
struct WirePlace {
  VekOrientedEdge edge;
  VekCrvEvalResult at;  ///< Along the wire.
  double distance = VekMathInfinite;
};

// The edges go in with the order of the wire, so an arc index of the composite curve can be turned
// back into an edge of the wire.
VekFrFCompositeCurveRef CurveOf(const VekWire& wire) {
  return CreateCompositeCurve(wire.GetOrientedEdges().ToVector(), wire.IsClosed());
}

WirePlace FindPlace(const VekBody& wires, const VekMathPoint& point) {
  // The distance starts at infinity, so a body without wires gives back a place with no edge and
  // an infinite distance.
  WirePlace best;
  for (const VekWire* wire : wires.GetWires()) {
    const VekFrFCompositeCurveRef curve = CurveOf(*wire);
    const VekFrFCCvPoint foot = ComputeDistanceMinPtCcv(point, *curve);
    // Strictly nearer, so the first of two equally near wires wins. Arc indices count from 0 and
    // edges of a wire from 1: index 2 is edge 3. The evaluation goes up to the third derivative
    // because TakeDerivatives may need all three.
    if (foot.distance < best.distance)
      best = {wire->GetOrientedEdge(foot.param.index + 1), curve->Eval(foot.param, 3), foot.distance};
  }
  return best;
}

const VekVertex& FirstVertex(const VekBody& body) { return *body.GetVertices().front(); }

class SimilarBuilder {
 public:
  SimilarBuilder(VekGeoFactory& factory, const VekTopData& top_data, const SimilarOptions& options)
      : factory_(factory),
        top_data_(top_data),
        quiet_(top_data.WithoutJournal()),
        options_(options),
        levels_(top_data.GetLevel()),
        debug_continuity_(VekMathDebug::GetInt("Nox_SimilarCurve_ForceG2G3Continuity")) {}

  /// Null, with the reason, when no similar curve can be built.
  VekBody* Build(std::string& why) {
    if (options_.base->GetDomain(1)->IsClosed()) {
      why = "the base wire is closed: a similar curve follows an open stretch of it";
      return nullptr;
    }
    for (const int side : {0, 1}) {
      if (!CompleteEnd(side, why)) return nullptr;
    }
    // Tested before the cut, since two ends at one place leave no stretch of the base between
    // them. The tolerance is the resolution of the factory.
    if (AreOne(ends_[0].on_base, ends_[1].on_base) || AreOne(ends_[0].target, ends_[1].target)) {
      ThrowNotLyingOn("the start and the end of the similar curve fall together");
    }
    if (!CutBase()) {
      why = "the two ends do not fall on one wire of the base";
      return nullptr;
    }
    VekBody* result = Deform(why);
    if (!result) return nullptr;
    // Reported before the trim, because Report pairs the edges of the result with piece_ by rank
    // and counts on the untrimmed wire.
    if (VekNoxJournalList* journal = top_data_.GetJournal()) Report(*journal, *result->GetSingleWire());
    return options_.trim_mode == 1 ? Trim(*result) : result;
  }

 private:
  /// An end with both of its points: where it leaves the base, and where it goes.
  struct End {
    VekMathPoint on_base;
    VekMathPoint target;
    // Both this and the derivatives are filled by TakeDerivatives, and stay empty for an end
    // without a reference.
    const VekEdge* reference_edge = nullptr;
    std::array<VekFrFSimilarCurve::Derivative, 3> derivatives;
  };

  bool AreOne(const VekMathPoint& a, const VekMathPoint& b) const {
    return a.DistanceTo(b) <= factory_.GetResolution();
  }

  // Fills ends_[side] in one of two ways. A point on the base is the place to leave from, and its
  // target is sought on the reference. A free point, or one on the reference, is itself the
  // target, and its place on the base is sought. The derivatives come last because they are read
  // at the target.
  bool CompleteEnd(int side, std::string& why) {
    const char* name = side == 0 ? "the start" : "the end";
    const SimilarEnd& given = options_.ends[side];
    if (!given.point || given.point->IsEmpty()) {
      why = VekText(name, " has no point");
      return false;
    }
    const VekMathPoint point = FirstVertex(*given.point).GetPosition();
    End& end = ends_[side];
    if (options_.IsOnBase(given)) {
      if (!given.reference) {
        why = VekText(name, " lies on the base and needs a reference curve to go to");
        return false;
      }
      end.on_base = point;
      end.target = FindOnReference(point, *given.reference);
    } else if (!given.curve || options_.IsOnReference(given)) {
      const VekWire& base = *options_.base->GetWires().front();
      // With the debug setting on and neither end given on the base, the whole base is used: side
      // 0 takes its start point and side 1 its end point, instead of projections.
      const bool takes_whole_base = debug_continuity_ != 0 && !options_.IsOnBase(options_.ends[1 - side]);
      end.on_base = !takes_whole_base ? FindOnBase(point) : side == 0 ? base.GetStartPoint() : base.GetEndPoint();
      end.target = point;
    } else {
      why = VekText(name, " names a curve that is neither the base nor its reference");
      return false;
    }
    // An end without a reference has no tangent to follow and is complete as it is.
    if (!given.reference || TakeDerivatives(given, end)) return true;
    why = VekText("the reference of ", name, " has no tangent there to follow");
    return false;
  }

  // Cuts the reference with the plane through the point that is normal to the base there. The
  // normal is the first derivative at the place of the base nearest to the point.
  VekMathPoint FindOnReference(const VekMathPoint& point, const VekBody& reference) const {
    const VekMathPlane plane(point, FindPlace(*options_.base, point).at.d1);
    std::vector<VekFrFCCvPoint> cuts;
    for (const VekWire* wire : reference.GetWires()) {
      std::ranges::copy(VekIntersectCcvPlane(*CurveOf(*wire), plane), std::back_inserter(cuts));
    }
    if (cuts.empty()) {
      VekThrow<VekTopOpInError>("TopOpInSimilarCurve_ERR_7103", "the normal plane of the base misses the reference");
    }
    // The check above guarantees at least one cut. Depending on the level, the cut with the
    // smallest distance is taken, or simply the first one in the order of the wires.
    return (levels_.takes_nearest_cut ? std::ranges::min(cuts, {}, &VekFrFCCvPoint::distance) : cuts.front()).point;
  }

  // Projects a temporary vertex on the base. The run uses quiet_, so this helper vertex and its
  // projection stay out of the caller's journal.
  VekMathPoint FindOnBase(const VekMathPoint& point) const {
    const auto projection =
        VekCreateTopProject(factory_, quiet_, *VekCreateVertex(factory_, quiet_, point), *options_.base);
    projection->SetBestSolWanted(1);
    projection->Run();
    const VekBody* feet = projection->GetResult();
    if (const auto debug = VekCX_NNox::GetDebug("ProjectionInSimilar")) debug->Save({options_.base, feet});
    if (!feet) VekThrow<VekTopOpInError>("TopOpInSimilarCurve_ERR_7102", "a point has no projection on the base");
    return FirstVertex(*feet).GetPosition();
  }

  int GetContinuity(const SimilarEnd& given) const {
    const bool is_forced = debug_continuity_ > 1 && levels_.has_high_continuity && given.continuity > 0;
    // The debug value replaces the request only when it is above 1, the level allows it and the
    // request is positive. The clamp then keeps 1 to 3: a request of 0 still gives 1, and 5 gives
    // 3.
    return std::clamp(is_forced ? debug_continuity_ : given.continuity, 1, 3);
  }

  bool TakeDerivatives(const SimilarEnd& given, End& end) const {
    const WirePlace place = FindPlace(*given.reference, end.target);
    if (place.distance > factory_.GetTolerance().CoarseLength()) ThrowNotLyingOn("a point is off its reference");
    // The derivatives were evaluated along the wire. At levels that do not orient in the wire,
    // they are turned to the edge's own direction. Going the other way changes the sign of the
    // first and third derivatives but not of the second, so d2 has no factor.
    const double sign = levels_.orients_in_wire ? 1 : place.edge.orientation;
    const std::array derivatives = {place.at.d1 * sign, place.at.d2, place.at.d3 * sign};
    // Copies as many derivatives as the continuity asks for. With 2, the first and second are set
    // and the third stays empty.
    std::copy_n(derivatives.begin(), GetContinuity(given), end.derivatives.begin());
    end.reference_edge = place.edge.cell;
    // A first derivative that is too short gives no usable direction, and CompleteEnd then refuses
    // the end.
    return place.at.d1.Norm() >= (levels_.has_fixed_least_speed ? 0.001 : factory_.GetResolution());
  }

  /// Finds the edges of the base between the two ends. False when they are not on one wire.
  bool CutBase() {
    const std::array<const VekBody*, 2> points = {VekCreateVertex(factory_, quiet_, ends_[0].on_base),
                                                  VekCreateVertex(factory_, quiet_, ends_[1].on_base)};
    if (const auto debug = VekCX_NNox::GetDebug("DisconnectInSimilar"))
      debug->Save({options_.base, points[0], points[1]});
    VekBody& cuts = *VekBody::Create(factory_);
    for (const VekBody* point : points) cuts.AddDomain(*point->GetDomain(1));
    const auto cutter = VekCreateTopDisconnectWire(factory_, top_data_, *options_.base, cuts);
    cut_base_ = &cutter->RunForResult();
    if (const auto debug = VekCX_NNox::GetDebug("DisconnectInSimilarAfter")) debug->Save({cut_base_, &cuts});

    for (const VekWire* wire : cut_base_->GetWires()) {
      // The cut makes its own cells, so each helper vertex is first mapped to the vertex that
      // stands for it in the cut base.
      const auto start = wire->GetIndexOfVertex(*cutter->GetCorrespondingCell(FirstVertex(*points[0])));
      const auto end = wire->GetIndexOfVertex(*cutter->GetCorrespondingCell(FirstVertex(*points[1])));
      if (!start || !end) continue;
      // Vertex n lies between edges n and n + 1, so the edges from vertex a up to vertex b are a +
      // 1 to b. With the start at 4 and the end at 1, is_reversed_ is set and edges 2, 3 and 4 are
      // taken, still in the direction of the base.
      is_reversed_ = *start > *end;
      for (int rank = std::min(*start, *end); rank < std::max(*start, *end); ++rank)
        piece_.push_back(wire->GetOrientedEdge(rank + 1));
    }
    return !piece_.empty();
  }

  VekBody* Deform(std::string& why) const {
    // A copy is turned around, not ends_ itself, because Report and Trim still need the ends in
    // the caller's order.
    std::array<End, 2> ends = ends_;
    if (is_reversed_) {
      // piece_ runs along the base, so the end that comes first on the base must be ends[0]. The
      // second derivative is left alone, since it does not depend on the direction of travel.
      std::swap(ends[0], ends[1]);
      for (End& end : ends) {
        if (end.derivatives[0] && levels_.orients_in_wire) *end.derivatives[0] *= -1;
        if (end.derivatives[2]) *end.derivatives[2] *= -1;
      }
    }
    const auto engine = VekCreateFrFSimilarCurve(factory_, top_data_.GetSoftwareConfiguration(),
                                                 CreateCompositeCurve(piece_)->GetArcs());
    engine->SetPointsOnSimilarCurve(ends[0].target, ends[1].target);
    engine->SetTgtsOnSimilarCurve(ends[0].derivatives[0], ends[1].derivatives[0]);
    engine->SetCvtsOnSimilarCurve(ends[0].derivatives[1], ends[1].derivatives[1]);
    engine->SetTorsOnSimilarCurve(ends[0].derivatives[2], ends[1].derivatives[2]);
    if (const int status = engine->Run(); status != 0) {
      why = VekText("the base could not be deformed to the ends (status ", status, ")");
      return nullptr;
    }

    std::vector<VekCurveSpan> spans;
    for (const VekFrFArc& arc : engine->GetSimilarCurve())
      spans.push_back(VekSpanOf(*arc.curve, arc.limits, arc.orientation));
    // Built with quiet_, as Report writes the journal entries for this wire.
    return VekCreateWire(factory_, quiet_, std::move(spans));
  }

  void Report(VekNoxJournalList& journal, const VekWire& result) const {
    for (int rank = 1; rank <= result.GetNbEdges(); ++rank) {
      // Edge n of the result is taken to come from piece_[n - 1], which needs the engine to give
      // one arc for each edge of the piece, in the same order. The vertex before edge n comes from
      // the start vertex of that same base edge, so rank 2 accounts for vertex 1.
      const auto [edge, sign] = piece_[rank - 1];
      journal.ReportCreation(edge, result.GetEdge(rank));
      if (rank > 1) journal.ReportCreation(edge->GetStartVertex(sign), result.GetVertex(rank - 1));
    }
    // Covers all edges of the cut base, also those outside the stretch between the ends.
    journal.ReportDeletion(cut_base_->GetEdges());
    for (const int side : {0, 1}) {
      std::vector<const VekCell*> origins;
      if (levels_.journals_points)
        origins = {&FirstVertex(*options_.ends[side].given_point), ends_[side].reference_edge};
      // The result runs along the base. Side 0 is at its start vertex, or at its end vertex when
      // the piece was reversed. The number in the journal follows the caller's side in both cases:
      // 1 for the start, 2 for the end.
      const bool is_first = (side == 0) != is_reversed_;
      journal.ReportCreation(origins, is_first ? result.GetStartVertex() : result.GetEndVertex(),
                             VekNoxJournalInfo(side + 1));
    }
  }

  /// The untrimmed wire stays when the trim fails.
  VekBody* Trim(VekBody& wire) const {
    std::array<const VekBody*, 2> references{}, points{};
    for (const int side : {0, 1}) {
      // A value of 1 spares side 1 and trims at the start only; 2 spares side 0 and trims at the
      // end only. Other values, such as the default 0, spare neither. A side without a reference
      // is passed on as null.
      const bool is_spared = options_.wire_to_trim == 2 - side;
      if (is_spared || !options_.ends[side].reference) continue;
      references[side] = options_.ends[side].reference;
      points[side] = VekCreateVertex(factory_, quiet_, ends_[side].target);
    }
    VekBody* result = &wire;
    if (!references[0] && !references[1]) return result;
    VekCatch([&] {
      result = VekDoSmoothTgts(factory_, top_data_, wire, references[0], points[0], references[1], points[1]);
    });
    return result;
  }

  VekGeoFactory& factory_;
  VekTopData top_data_;
  // The same data without a journal, for helper bodies and intermediate steps.
  VekTopData quiet_;
  // Held by reference, so the options must outlive the builder.
  const SimilarOptions& options_;
  LevelFlags levels_;
  int debug_continuity_;
  std::array<End, 2> ends_;
  const VekBody* cut_base_ = nullptr;
  // Edges of the cut base between the two ends, in the direction of the base whichever end comes
  // first.
  std::vector<VekOrientedEdge> piece_;
  bool is_reversed_ = false;
};

}  // namespace

// The builder serves for one run only: piece_ and is_reversed_ are never reset, so a second Build
// would add to the first piece.
VekBody* BuildSimilarCurve(VekGeoFactory& factory, const VekTopData& top_data, const SimilarOptions& options,
                           std::string& why) {
  return SimilarBuilder(factory, top_data, options).Build(why);
}

// Also used by the operator when a point is not on the curve given with it.
void ThrowNotLyingOn(const char* reason) {
  constexpr unsigned kNumber = 35;
  VekThrow<VekTopOpInError>("TopOpInNotLyingOn", reason, kNumber);
}

}  // namespace korvex::curve
