#include <vek/freeform/composite/mapping.h>

#include "freeform/composite/arc_path.h"

VekFrFCompositeCurveMapping::VekFrFCompositeCurveMapping(const VekFrFCompositeCurve& curve)
    : curve_(&curve), path_(curve.GetPath()) {}

double VekFrFCompositeCurveMapping::GetLength() const { return path_->GetLength(); }

VekMathInterval VekFrFCompositeCurveMapping::GetArcInterval(int index) const { return path_->GetArcInterval(index); }

double VekFrFCompositeCurveMapping::ToW(const VekFrFCCvParam& place) const { return path_->ToW(place); }

VekFrFCCvParam VekFrFCompositeCurveMapping::ToParam(double w, int preferred_arc) const {
  return path_->ToParam(w, preferred_arc);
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
