/*
 * Carries a fixed profile along a path. The profile is turned once into polynomial splines, and
 * each section is a copy of them with moved poles. ConvertProfile must run before Eval, which
 * would otherwise give a section without arcs.
 */
#include "freeform/swept/engine/section_function.h"

#include <vek/base/error.h>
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

void CarriedSection::ConvertProfile(const SweepPath& path, std::optional<double> tolerance) {
  constexpr int kSteps = 8;
  double largest_scale = 1;
  for (int index = 0; index < path.GetGuide().GetNbCurves(); ++index) {
    for (int step = 0; step <= kSteps; ++step) {
      const VekFrFCCvParam place{index, path.GetGuide().GetArc(index).limits.At(double(step) / kSteps)};
      // A place that has no section may yet be cut away.
      VekCatch([&] { largest_scale = std::max(largest_scale, (GetMotion(path.AtGuide(place)) * VekMathI).Norm()); });
    }
  }
  const VekTolerance& limits = path.GetTolerance();
  // The motion magnifies the error of the splines too: an allowance of 0.0001 under a scale of 4
  // becomes 0.000025. As the scale starts at 1, a motion that only shrinks does not loosen it.
  const double allowed =
      std::min(tolerance.value_or(limits.Resolution() / 10) / largest_scale, kShapeTolerance * profile_->GetLength());
  for (const VekFrFArc& arc : profile_->GetArcs()) {
    splines_.push_back(ToSpline(arc, std::max(allowed, limits.SmallLength())));
  }
}

Section CarriedSection::Eval(const SweepPlace& place) const {
  const VekMathTransformation motion = GetMotion(place);
  Section section = splines_;
  for (VekNurbsCurveData& arc : section) {
    // A similarity of the poles moves the whole spline exactly, so knots stay the same at every
    // place.
    for (VekMathPoint& pole : arc.points) pole = motion * pole;
  }
  return section;
}

}  // namespace vek::freeform
