/*
 * Couples sections by the planes of a moving frame along a spine: the places at one w are where
 * the plane at w cuts the sections. Eval makes that cut, and InvEval projects a place back onto
 * the spine. The closure of a closed section or spine has two names, 0 and 1, and both methods
 * choose between them by the direction in which the section crosses the plane.
 */
#include <vek/freeform/coupling/intersect_coupling.h>

#include "freeform/composite/path_search.h"

using namespace vek::freeform;

namespace {

class IntersectCoupling final : public VekFrFCoupling {
 public:
  IntersectCoupling(std::span<const VekFrFCompositeCurveRef> sections, const VekFrFMovingFrame& frame)
      : VekFrFCoupling(sections), frame_(&frame) {}

  VekFrFCouplingKind GetKind() const override { return VekFrFCouplingKind::kIntersect; }
  std::optional<VekMathPlane> GetPlane(double w) const override { return frame_->GetSectionPlane(w); }

  std::optional<VekFrFCCvParam> Eval(double w, int section) const override {
    const ArcPath& path = *GetMapping(section).GetPath();
    if (!GetSpine().IsClosed() && !VekMathInterval{0, 1}.Contains(w, GetResolutionInW(GetSpine()))) return std::nullopt;
    // The spine is recognised by its address and needs no cut.
    if (&path == &GetSpine()) return frame_->ToParam(w);
    const VekMathPlane plane = frame_->GetSectionPlane(w);
    const auto cut = CutByPlane(path, plane, &ZeroSearch::FindNearest);
    if (!cut) return std::nullopt;
    // The cut falls on the closure, which ToW names 0. A section that runs forwards starts there
    // near w = 0 and needs the name 1 near w = 1; one that runs backwards needs it the other way
    // round.
    if (path.IsClosed() && path.ToW(cut->param) == 0 && RunsForwards(path, cut->param, plane) == (w > 0.5)) {
      return path.ToParam(1);
    }
    return cut->param;
  }

  std::optional<double> InvEval(int section, const VekFrFCCvParam& place) const override {
    const ArcPath& path = *GetMapping(section).GetPath();
    if (&path == &GetSpine()) return path.ToW(place);
    const auto w = frame_->Project(path.EvalPoint(place));
    if (!w || !GetSpine().IsClosed() || std::min(*w, 1 - *w) > GetResolutionInW(GetSpine())) return w;
    return IsArriving(path, place) ? 1 : 0;
  }

 private:
  static double GetResolutionInW(const ArcPath& path) { return path.GetTolerance().Resolution() / path.GetLength(); }

  static bool RunsForwards(const ArcPath& path, const VekFrFCCvParam& place, const VekMathPlane& plane) {
    return path.EvalTangent(place).Dot(plane.GetNormal()) >= 0;
  }

  const ArcPath& GetSpine() const { return *frame_->GetMapping().GetPath(); }

  /// Whether a place that faces the closure of the spine is an end at which its section comes up to w = 1.
  bool IsArriving(const ArcPath& path, const VekFrFCCvParam& place) const {
    const bool forwards = RunsForwards(path, place, frame_->GetSectionPlane(0.0));
    return std::abs(path.ToW(place) - (forwards ? 1 : 0)) <= GetResolutionInW(path);
  }

  VekRef<const VekFrFMovingFrame> frame_;
};

}  // namespace

VekFrFCouplingRef CreateIntersectCoupling(std::span<const VekFrFCompositeCurveRef> sections,
                                          const VekFrFMovingFrame& frame) {
  return VekMakeRef<IntersectCoupling>(sections, frame);
}
