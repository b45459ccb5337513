#include <vek/freeform/frames/profile.h>

#include <vek/freeform/composite/proximity.h>
#include <vek/geometry/operators/distance.h>
#include <vek/math/quadrature.h>

#include <algorithm>
#include <array>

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

/// A part of an arc with five points spread evenly over it, the ends included.
struct SampledPart {
  VekCrvLimits limits;
  std::array<VekMathPoint, 5> points;

  vek::freeform::PathBound GetBound() const {
    std::array<vek::freeform::PathSample, 5> samples;
    for (std::size_t i = 0; i < points.size(); ++i) samples[i].point = points[i];
    return vek::freeform::PathBound::Around(samples);
  }
  /// Its two halves, which share its points and take four more.
  std::array<SampledPart, 2> Halve(const VekFrFArc& arc) const {
    std::array<VekMathPoint, 4> inner;
    for (int i = 0; i < 4; ++i) inner[i] = arc.EvalPoint(limits.At((2 * i + 1) / 8.0));
    const double middle = limits.At(0.5);
    return {SampledPart{{limits.low, middle}, {points[0], inner[0], points[1], inner[1], points[2]}},
            SampledPart{{middle, limits.high}, {points[2], inner[2], points[3], inner[3], points[4]}}};
  }
};

SampledPart SamplePart(const VekFrFArc& arc, const VekCrvLimits& limits) {
  SampledPart part{limits, {}};
  for (int i = 0; i < 5; ++i) part.points[i] = arc.EvalPoint(limits.At(i / 4.0));
  return part;
}

/// Whether two parts of arcs may come nearer than `limit`, by the bounds that the trees of paths keep, over ever
/// shorter parts up to a depth. The pieces of a tree are long where their arcs turn little, and those bounds may then
/// not tell that two of them stay apart, which shorter parts tell at the cost of a few points instead of a measure.
bool MayComeWithin(const VekFrFArc& arc_a, const SampledPart& a, const VekFrFArc& arc_b, const SampledPart& b,
                   double limit, int depth) {
  const vek::freeform::PathBound bound_a = a.GetBound(), bound_b = b.GetBound();
  if (bound_a.DistanceTo(bound_b) > limit) return false;
  if (depth == 0) return true;
  const auto size = [](const vek::freeform::PathBound& bound) {
    return bound.start.DistanceTo(bound.end) + 2 * bound.radius;
  };
  if (size(bound_a) >= size(bound_b)) {
    return std::ranges::any_of(a.Halve(arc_a), [&](const SampledPart& half) {
      return MayComeWithin(arc_a, half, arc_b, b, limit, depth - 1);
    });
  }
  return std::ranges::any_of(
      b.Halve(arc_b), [&](const SampledPart& half) { return MayComeWithin(arc_a, a, arc_b, half, limit, depth - 1); });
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
    constexpr int kSplits = 6;
    if (!MayComeWithin(arc_a, SamplePart(arc_a, a.GetLimits()), arc_b, SamplePart(arc_b, b.GetLimits()), limit,
                       kSplits))
      return;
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
