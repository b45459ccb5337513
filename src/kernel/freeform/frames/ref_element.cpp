/*
 * Supplies reference normals for a guide, either from one surface or from the surfaces that the
 * arcs of a laid curve lie on. A query by point has to project it first, while a query by place on
 * a guide takes the normal straight from the parameter when the guide is known to lie on the
 * reference, and otherwise falls back to the point. The tangent plane is built on the query by
 * place, so it gains from that shortcut as well.
 */
#include <vek/freeform/frames/ref_element.h>

#include <vek/base/error.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/math/axis.h>

#include <algorithm>

namespace {

// A missing or zero normal becomes an empty result, since a zero vector cannot be made a
// direction.
std::optional<VekMathDirection> DirectionOf(const std::optional<VekMathVector>& normal) {
  if (!normal || normal->SquareNorm() == 0) return std::nullopt;
  return VekMathDirection(*normal);
}

class SurfaceRefElement final : public VekFrFRefElement {
 public:
  explicit SurfaceRefElement(const VekSurface& surface)
      : surface_(&surface), projector_(surface), limits_(surface.GetLimits()) {}

  std::optional<VekMathDirection> GetNormal(const VekMathPoint& point) const override {
    VekSurfaceFoot foot = projector_.Nearest(point);
    // The maximal limits can be huge, so they are only entered from the border of the current ones.
    if (!foot.is_orthogonal && limits_ != surface_->GetMaxLimits()) {
      // The search goes on from the foot already found, and is skipped when the limits are the
      // maximal ones, as there is nothing beyond them to enter.
      foot = VekDistanceMinPtSur(*surface_, surface_->GetMaxLimits()).Follow(point, foot.param);
    }
    return DirectionOf(surface_->EvalNormal(foot.param));
  }

  std::optional<VekMathDirection> GetNormalAlong(const VekFrFCompositeCurve& guide,
                                                 const VekFrFCCvParam& place) const override {
    const VekFrFArc& arc = guide.GetArc(place.index);
    const VekPCurve* trace = arc.GetSupportCurve();
    // Surfaces are compared as objects, so an arc on an equal but separate surface is projected
    // like any other curve.
    if (!trace || &trace->GetSurface() != surface_.Get()) return GetNormal(arc.EvalPoint(place.param));
    return DirectionOf(surface_->EvalNormal(trace->EvalUV(arc.ToSupportCurve(place.param))));
  }

 private:
  VekRef<const VekSurface> surface_;
  VekDistanceMinPtSur projector_;
  VekSurLimits limits_;
};

class SupportRefElement final : public VekFrFRefElement {
 public:
  explicit SupportRefElement(const VekFrFCompositeCurve& laid) : laid_(CreateCompositeCurve(laid)) {}

  std::optional<VekMathDirection> GetNormal(const VekMathPoint& point) const override {
    return DirectionOf(laid_->EvalSupportNormal(ComputeDistanceMinPtCcv(point, *laid_).param));
  }

  /// On the laid curve itself the place chooses the side of a sharp edge, which its point alone cannot.
  std::optional<VekMathDirection> GetNormalAlong(const VekFrFCompositeCurve& guide,
                                                 const VekFrFCCvParam& place) const override {
    const VekFrFArc& arc = guide.GetArc(place.index);
    // The index is tested first because the laid curve may have fewer arcs than the guide. The
    // limits matter when the guide runs on past the laid arc: with limits [0, 1] a parameter of
    // 1.2 is handled by projection.
    const bool is_laid = place.index < laid_->GetNbCurves() && &laid_->GetCurve(place.index) == arc.curve.Get() &&
                         laid_->GetArc(place.index).limits.Contains(place.param);
    return is_laid ? DirectionOf(laid_->EvalSupportNormal(place)) : GetNormal(arc.EvalPoint(place.param));
  }

 private:
  VekFrFCompositeCurveRef laid_;
};

}  // namespace

std::optional<VekMathDirection> VekFrFRefElement::GetNormalAlong(const VekFrFCompositeCurve& guide,
                                                                 const VekFrFCCvParam& place) const {
  return GetNormal(guide.EvalPoint(place));
}

std::optional<VekMathPlane> VekFrFRefElement::GetTangentPlane(const VekFrFCompositeCurve& guide,
                                                              const VekFrFCCvParam& place) const {
  const auto normal = GetNormalAlong(guide, place);
  if (!normal) return std::nullopt;
  // The origin is the guide's own point, even when the reference passes a little beside it.
  return VekMathAxis::FromThird(guide.EvalPoint(place), *normal, guide.EvalTangent(place)).GetPlane();
}

std::unique_ptr<VekFrFRefElement> CreateGeomRefElement(const VekSurface& surface) {
  return std::make_unique<SurfaceRefElement>(surface);
}

std::unique_ptr<VekFrFRefElement> CreateSupportRefElement(const VekFrFCompositeCurve& laid) {
  // GetNormal and GetNormalAlong read the support wherever the nearest point falls, so each arc
  // must have one from the start.
  if (!std::ranges::all_of(laid.GetArcs(), &VekFrFArc::GetSupportCurve)) {
    VekThrow<VekFrFOpeInputError>("FrFOpeInNoSupport", "an arc of the reference curve lies on no surface");
  }
  return std::make_unique<SupportRefElement>(laid);
}
