/*
 * Ties places on the master guide, on the spine and on other guides together through the section
 * planes of a moving frame. When two curves are the same, a parameter of one serves for the other
 * directly; otherwise a `PlaneFollower` searches for the matching place. `SweepPath` produces the
 * `SweepPlace` values, which `GuideTrack` and `LawTrack` then read to give a guide's point or a
 * law's value there. All three also report breaks as parameters of a master guide arc, so that
 * breaks from different sources can be gathered in one list.
 */
#include "freeform/swept/engine/sweep_path.h"

#include <vek/base/error.h>
#include <vek/freeform/composite/proximity.h>

#include <algorithm>

#include "freeform/swept/engine/plane_follower.h"

namespace vek::freeform {
namespace {

bool AreSame(const VekFrFCompositeCurve& a, const VekFrFCompositeCurve& b) {
  // Sameness must be strict because a parameter of one curve is then used on the other unchanged.
  return &a == &b || a.IsSameAs(b, VekFrFCompositeCurve::Sameness::kStrict);
}

/// The place of the spine whose plane holds a point of the master guide. Only the origin of a query has a meaning.
class SpineFollower final : public PlaneFollower {
 public:
  SpineFollower(const VekFrFCompositeCurve& guide, const VekFrFMovingFrame& frame)
      : PlaneFollower(guide, frame.GetCompositeCurve()), guide_(guide), frame_(frame) {}

  // Public here, unlike in `GuideFollower`, because `SweepPath::AtGuide` calls it to build the
  // query.
  VekMathPlane MakeQuery(const VekFrFCCvParam& on_master) const override {
    return VekMathPlane::FromOrthonormal(guide_.EvalPoint(on_master), VekMathI, VekMathJ);
  }

 private:
  // The point is fixed and the plane moves along the spine; zero means that the plane holds the
  // point. `GuideFollower` has it the other way round.
  double Height(const VekMathPlane& query, const VekFrFCCvParam& on_target) const override {
    return frame_.GetSectionPlane(on_target).SignedDistanceTo(query.GetOrigin());
  }
  std::optional<VekFrFCCvParam> Search(const VekMathPlane& query) const override {
    const auto w = frame_.Project(query.GetOrigin());
    if (!w) return std::nullopt;
    return frame_.GetMapping().ToParam(*w);
  }

  const VekFrFCompositeCurve& guide_;
  const VekFrFMovingFrame& frame_;
};

/// The place of a guide in the section plane, which is the query.
class GuideFollower final : public PlaneFollower {
 public:
  GuideFollower(const SweepPath& path, const VekFrFCompositeCurve& guide)
      : PlaneFollower(path.GetGuide(), guide), path_(path), guide_(guide) {}

 private:
  VekMathPlane MakeQuery(const VekFrFCCvParam& on_master) const override {
    // Throws where the path finds no place on the spine for this point of the master guide.
    return path_.GetPlane(path_.AtGuide(on_master));
  }
  double Height(const VekMathPlane& query, const VekFrFCCvParam& on_target) const override {
    return query.SignedDistanceTo(guide_.EvalPoint(on_target));
  }
  std::optional<VekFrFCCvParam> Search(const VekMathPlane& query) const override {
    const auto cut = VekFindNearestCut(guide_, query);
    if (!cut) return std::nullopt;
    return cut->param;
  }

  const SweepPath& path_;
  const VekFrFCompositeCurve& guide_;
};

}  // namespace

void ThrowNoIntersectionWithGuides() {
  VekThrow<VekGeoOpInError>("GeoOpInSweepNoIntersectionWithGuides_ERR_3002", "a section plane does not meet a guide");
}

SweepPath::SweepPath(const VekFrFCompositeCurve& guide, const VekFrFMovingFrame& frame)
    : guide_(&guide), frame_(&frame) {
  // A null follower stands for one shared parameter throughout the class.
  if (!AreSame(guide, GetSpine())) follower_ = std::make_unique<SpineFollower>(guide, frame);
}

// Here and for `GuideTrack`, defined where `PlaneFollower` is complete, as the header only
// declares it.
SweepPath::~SweepPath() = default;

SweepPlace SweepPath::AtGuide(const VekFrFCCvParam& on_guide) const {
  if (!follower_) return {on_guide, on_guide};
  // The cast holds because the constructor makes no other kind of follower.
  const auto on_spine = follower_->Find(on_guide, static_cast<const SpineFollower&>(*follower_).MakeQuery(on_guide));
  if (!on_spine) ThrowNoIntersectionWithGuides();
  return {on_guide, *on_spine};
}

SweepPlace SweepPath::AtW(double w, int spine_arc) const {
  const VekFrFCCvParam on_spine = frame_->GetMapping().ToParam(w, spine_arc);
  if (!follower_) return {on_spine, on_spine};
  const int count = guide_->GetNbCurves();
  // Tries the arc of the same index, then its mirror image for a guide that runs against the
  // spine: of 5 guide arcs, spine arc 1 tries 1 and then 3. The curves may have different counts,
  // so either index can be out of range.
  for (int arc : {on_spine.index, count - 1 - on_spine.index}) {
    const auto param = arc >= 0 && arc < count ? follower_->Invert(arc, on_spine) : std::nullopt;
    if (param) return {{arc, *param}, on_spine};
  }
  // The last resort cuts the whole guide and no longer heeds which arc a junction belongs to.
  const auto cut = VekFindNearestCut(*guide_, frame_->GetSectionPlane(on_spine));
  if (!cut) ThrowNoIntersectionWithGuides();
  return {cut->param, on_spine};
}

VekMathInterval SweepPath::GetInterval(int arc) const {
  const double start = ToW(AtGuide(guide_->GetArcStart(arc))), end = ToW(AtGuide(guide_->GetArcEnd(arc)));
  // Sorted because a guide running against the spine may go from 0.6 to 0.2, which covers 0.2 to
  // 0.6.
  return {std::min(start, end), std::max(start, end)};
}

std::optional<VekCrvParam> SweepPath::FindParam(int arc, double w) const {
  // Written as a negation so that NaN is turned away too.
  if (!(w > 0 && w < 1)) return std::nullopt;
  if (!follower_ && !frame_->GetMapping().GetArcInterval(arc).Contains(w)) return std::nullopt;
  // `arc` numbers the guide's arcs, so it can pick the side on the spine only when both are one
  // curve.
  const VekFrFCCvParam on_spine = frame_->GetMapping().ToParam(w, follower_ ? -1 : arc);
  const auto param = follower_ ? follower_->Invert(arc, on_spine) : on_spine.param;
  const VekCrvLimits& limits = guide_->GetArc(arc).limits;
  // Limits are excluded: a break at the very end of an arc is no inner break.
  return param && *param > limits.low && *param < limits.high ? param : std::nullopt;
}

VekMathAxis SweepPath::GetAxis(const SweepPlace& place) const {
  VekMathAxis axis = frame_->GetAxis(place.on_spine);
  // Without a follower the guide is the spine, and the frame's own origin serves.
  if (follower_) axis.SetOrigin(guide_->EvalPoint(place.on_guide));
  return axis;
}

std::vector<VekKnot> SweepPath::GetBreaks(int arc) const {
  // A frame that follows the tangent is one order less smooth than its spine.
  const int order = frame_->GetType() == VekMovingFrameType::kParallelToPlane ? 0 : 1;
  const VekFrFArc& given = guide_->GetArc(arc);
  std::vector<VekKnot> breaks = given.curve->GetInnerKnots(given.limits);
  if (follower_) {
    follower_->AddBreaks(arc, breaks, order);
  } else {
    // A knot with continuity 2 counts as 1 here, unless the frame stays parallel to a plane. With
    // a follower the guide's knots keep their order, and only the breaks it adds take `order` into
    // account.
    for (VekKnot& knot : breaks) knot.continuity -= order;
  }
  return breaks;
}

GuideTrack::GuideTrack(const SweepPath& path, const VekFrFCompositeCurve& guide) : path_(&path), guide_(&guide) {
  // Tested before the spine, so a guide that is both reads `on_guide` and leaves `is_spine_`
  // false.
  if (AreSame(guide, path.GetGuide())) return;
  if (AreSame(guide, path.GetSpine())) {
    is_spine_ = true;
  } else {
    follower_ = std::make_unique<GuideFollower>(path, guide);
  }
}

GuideTrack::GuideTrack(GuideTrack&&) noexcept = default;
GuideTrack& GuideTrack::operator=(GuideTrack&&) noexcept = default;
GuideTrack::~GuideTrack() = default;

std::optional<GuidePoint> GuideTrack::Find(const SweepPlace& place) const {
  const VekMathPlane plane = path_->GetPlane(place);
  const auto param = follower_ ? follower_->Find(place.on_guide, plane) : is_spine_ ? place.on_spine : place.on_guide;
  if (!param) return std::nullopt;
  const VekMathVector tangent = guide_->EvalTangent(*param);
  // The plane's normal gives the direction of the spine, so a guide running the other way gets its
  // tangent reversed.
  return GuidePoint{*param, guide_->EvalPoint(*param), tangent.Dot(plane.GetNormal()) < 0 ? -tangent : tangent};
}

GuidePoint GuideTrack::At(const SweepPlace& place) const {
  const std::optional<GuidePoint> found = Find(place);
  if (!found) ThrowNoIntersectionWithGuides();
  return *found;
}

void GuideTrack::AddBreaks(int arc, std::vector<VekKnot>& breaks, int order) const {
  if (follower_) return follower_->AddBreaks(arc, breaks, order);
  if (is_spine_) return;
  const VekFrFArc& given = guide_->GetArc(arc);
  for (const VekKnot& knot : given.curve->GetInnerKnots(given.limits)) {
    breaks.push_back({knot.param, knot.continuity - order});
  }
}

LawTrack::LawTrack(const SweepPath& path, const VekLaw* law, double fallback) : path_(&path), law_(law) {
  if (!law || law->IsConstant()) {
    // Any parameter would do for a constant law. `HasLaw` still answers true for it.
    constant_ = law ? law->Eval(0) : fallback;
    return;
  }
  breaks_ = law->GetBreaks(2);
  for (const VekKnot& knot : breaks_) {
    // Negative continuity means that the value itself jumps. `At` searches this list by bisection,
    // so it relies on the law listing its breaks in increasing order.
    if (knot.continuity < 0) jumps_.push_back(knot.param);
  }
  // A law from 0.2 to 0.8 thus gives breaks at both ends. For one from 0 to 1 they are harmless,
  // as `FindParam` rejects 0 and 1.
  breaks_.push_back({law->GetLimits().low, 0});
  breaks_.push_back({law->GetLimits().high, 0});
}

double LawTrack::At(const SweepPlace& place) const {
  if (constant_) return *constant_;
  const double w = path_->ToW(place);
  if (jumps_.empty()) return law_->Eval(w);
  // A guide is cut at a jump only to within the resolution.
  const double reach = 2 * path_->GetTolerance().Resolution() / path_->GetFrame().GetMapping().GetLength();
  // Finds the first jump not below the window; if that lies above the window too, none is near.
  const auto jump = std::ranges::lower_bound(jumps_, w - reach);
  if (jump == jumps_.end() || *jump > w + reach) return law_->Eval(w);
  // The middle of the arc tells its side reliably, even where w has slipped across. For an arc
  // covering 0.2 to 0.5 and a jump at 0.5, w = 0.500001 reads the value before the jump, while
  // 0.499999 is on the right side and is evaluated as it is.
  const bool is_before = path_->GetInterval(place.on_guide.index).Middle() < *jump;
  if (is_before ? w < *jump : w > *jump) return law_->Eval(w);
  return law_->Eval(*jump, is_before ? VekKnotSide::kBefore : VekKnotSide::kAfter);
}

void LawTrack::AddBreaks(int arc, std::vector<VekKnot>& breaks) const {
  for (const VekKnot& knot : breaks_) {
    // Breaks outside this arc give no parameter and are skipped, so each arc gets only those
    // strictly inside it.
    if (const auto param = path_->FindParam(arc, knot.param)) breaks.push_back({*param, knot.continuity});
  }
}

}  // namespace vek::freeform
