#include <vek/freeform/frames/profile.h>

#include <vek/freeform/composite/proximity.h>
#include <vek/geometry/operators/distance.h>
#include <vek/math/quadrature.h>

#include "freeform/composite/arc_path.h"
#include "freeform/composite/piece_tree.h"

namespace {

VekMathPoint ComputeCenter(const vek::freeform::ArcPath& path) {
  constexpr int kGaussPoints = 5;
  VekMathVector moment;
  double length = 0;
  for (const vek::freeform::Piece& piece : path.GetPieces()) {
    if (piece.is_junction) continue;
    const VekCrvLimits limits = piece.GetLimits();
    for (const VekMathGaussPoint& gauss : VekGaussLegendre(kGaussPoints)) {
      const VekCrvEvalResult here = path.GetArc(piece.start.index).Eval(limits.At(gauss.x));
      const double weight = gauss.weight * limits.Span() * here.d1.Norm();
      moment += weight * here.point.AsVector();
      length += weight;
    }
  }
  return length > 0 ? VekMathPoint(moment / length) : path.GetArc(0).GetStartPoint();
}

/// Where the guide comes within `reach` of the curve, at the nearest such pair of points; nothing when it never does.
///
/// Only the pieces of the two paths whose bounds come that near are measured, so that a long guide costs a search of
/// its tree rather than a measure of the whole of each arc.
std::optional<VekFrFCCvParam> FindTouching(const VekFrFCompositeCurve& guide, const VekFrFCompositeCurve& curve,
                                           double reach) {
  const vek::freeform::ArcPath& on_guide = *guide.GetPath();
  const vek::freeform::ArcPath& on_curve = *curve.GetPath();
  std::optional<VekFrFCCvParam> found;
  double limit = reach;
  on_guide.GetTree().SearchPairs(on_curve.GetTree(), limit, [&](int first, int second) {
    const vek::freeform::Piece& a = on_guide.GetPieces()[first];
    const vek::freeform::Piece& b = on_curve.GetPieces()[second];
    if (a.is_junction || b.is_junction) return;
    const VekFrFArc& arc_a = on_guide.GetArc(a.start.index);
    const VekFrFArc& arc_b = on_curve.GetArc(b.start.index);
    const VekCurveApproach approach = VekCreateDistanceMin(*arc_a.curve, a.GetLimits(), *arc_b.curve, b.GetLimits());
    if (approach.distance > limit) return;
    found = VekFrFCCvParam{a.start.index, approach.first_param};
    limit = approach.distance;
  });
  return found;
}

}  // namespace

VekFrFProfile::VekFrFProfile(const VekFrFCompositeCurve& curve)
    : curve_(&curve), center_(ComputeCenter(*curve.GetPath())) {
  if (!curve.IsStraight()) plane_ = curve.FindPlane();
  if (plane_) plane_->SetOrigin(center_);
}

std::optional<double> VekFrFProfile::FindParam(const VekFrFMovingFrame& frame,
                                               const VekFrFCompositeCurve* guide) const {
  const VekFrFCompositeCurve& spine = frame.GetCompositeCurve();
  if (!guide) guide = &spine;
  const auto place = FindPlaceOn(*guide);
  if (!place) return frame.Project(center_);
  if (guide == &spine) return frame.ToW(*place);
  return frame.Project(guide->EvalPoint(*place));
}

std::optional<VekFrFCCvParam> VekFrFProfile::FindPlaceOn(const VekFrFCompositeCurve& guide) const {
  if (const auto touching = FindTouching(guide, *curve_, guide.GetTolerance().Resolution())) return touching;
  const auto cut = plane_ ? VekFindNearestCut(guide, *plane_) : std::nullopt;
  if (!cut) return std::nullopt;
  return cut->param;
}
