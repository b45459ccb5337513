#include <vek/freeform/composite/mapping.h>

#include <algorithm>

#include "freeform/composite/arc_path.h"

namespace {

/// The fraction of an arc's parameter range that lies before a parameter, in the arc's own direction.
double ParamFraction(const VekFrFArc& arc, double param) {
  if (!(arc.limits.Span() > 0)) return 0;
  const double fraction = std::clamp(arc.limits.FractionOf(param), 0.0, 1.0);
  return arc.orientation > 0 ? fraction : 1 - fraction;
}

}  // namespace

VekFrFCompositeCurveMapping::VekFrFCompositeCurveMapping(const VekFrFCompositeCurve& curve, bool precise)
    : curve_(&curve), path_(curve.GetPath()), precise_(precise) {}

double VekFrFCompositeCurveMapping::GetLength() const { return path_->GetLength(); }

VekMathInterval VekFrFCompositeCurveMapping::GetArcInterval(int index) const { return path_->GetArcInterval(index); }

double VekFrFCompositeCurveMapping::ToW(const VekFrFCCvParam& place) const {
  if (precise_) return path_->ToW(place);
  const VekMathInterval interval = path_->GetArcInterval(place.index);
  const double fraction = ParamFraction(path_->GetArc(place.index), place.param);
  return fraction >= 1 ? interval.high : interval.low + fraction * interval.Length();
}

VekFrFCCvParam VekFrFCompositeCurveMapping::ToParam(double w, int preferred_arc) const {
  const VekFrFCCvParam place = path_->ToParam(w, preferred_arc);
  if (precise_) return place;
  // The precise place has the share of its arc's length that w gives; the older form spends that share on the
  // parameter instead.
  const VekFrFArc& arc = path_->GetArc(place.index);
  if (place.param == arc.GetStart() || place.param == arc.GetEnd()) return place;
  const double fraction = path_->FractionInArc(place);
  return {place.index, arc.limits.At(arc.orientation > 0 ? fraction : 1 - fraction)};
}

VekMathPoint VekFrFCompositeCurveMapping::EvalPoint(const VekFrFCCvParam& place) const {
  return path_->EvalPoint(place);
}

VekMathPoint VekFrFCompositeCurveMapping::EvalPoint(double w, int preferred_arc) const {
  return path_->EvalPoint(ToParam(w, preferred_arc));
}

VekMathVector VekFrFCompositeCurveMapping::EvalTangent(double w, int preferred_arc) const {
  return path_->EvalTangent(ToParam(w, preferred_arc));
}
