#include "freeform/swept/engine/section_function.h"

#include <vek/geometry/operators/fitting.h>

namespace vek::freeform {
namespace {

VekNurbsCurveData ToSpline(const VekFrFArc& arc, double tolerance) {
  VekSpline spline = VekSplineOfCurve(*arc.curve, arc.limits, tolerance).spline;
  if (arc.orientation < 0) spline = spline.Reversed();
  VekNurbsCurveData data{VekKnotVector::FromSequence(spline.GetDegree(), spline.GetKnots()), {}};
  for (int i = 0; i < spline.GetPoleCount(); ++i) {
    const std::span<const double> pole = spline.GetPole(i);
    data.points.emplace_back(pole[0], pole[1], pole[2]);
  }
  return data;
}

}  // namespace

CarriedSection::CarriedSection(const VekFrFCompositeCurve& profile, std::optional<double> tolerance)
    : profile_(&profile) {
  const VekTolerance& limits = profile.GetTolerance();
  const double allowed = std::min(tolerance.value_or(limits.Resolution() / 10), kShapeTolerance * profile.GetLength());
  for (const VekFrFArc& arc : profile.GetArcs()) {
    splines_.push_back(ToSpline(arc, std::max(allowed, limits.SmallLength())));
  }
}

Section CarriedSection::Eval(const SweepPlace& place) const {
  const VekMathTransformation motion = GetMotion(place);
  Section section = splines_;
  for (VekNurbsCurveData& arc : section) {
    for (VekMathPoint& pole : arc.points) pole = motion * pole;
  }
  return section;
}

}  // namespace vek::freeform
