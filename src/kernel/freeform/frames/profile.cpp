#include <vek/freeform/frames/profile.h>

#include <vek/freeform/composite/proximity.h>
#include <vek/math/quadrature.h>

#include "freeform/composite/arc_path.h"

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
  const VekFrFCCvApproach approach = VekFrFDistanceMinCcvCcv(guide, *curve_);
  if (approach.distance <= guide.GetTolerance().Resolution()) return approach.first;
  const auto cut = plane_ ? VekFindNearestCut(guide, *plane_) : std::nullopt;
  if (!cut) return std::nullopt;
  return cut->param;
}
