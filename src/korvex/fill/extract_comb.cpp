#include <korvex/blend/topological_blend.h>
#include <korvex/fill/extract_comb.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/freeform/trace_hooks.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/curves/pline.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

/// The normal curvature vector of a surface at a jet, in the direction square to `tangent` in its tangent plane:
/// with the tangency along a curve it is what a surface across the curve must share with this one to join it with
/// curvature continuity.
VekMathVector CurvatureAcross(const VekSurEvalResult& jet, const VekMathVector& tangent) {
  const VekMathVector normal = jet.du.Cross(jet.dv).Normalized();
  const VekMathVector across = normal.Cross(tangent).Normalized();
  // across = a Su + b Sv, by the normal equations of the first fundamental form.
  const double e = jet.du.Dot(jet.du), f = jet.du.Dot(jet.dv), g = jet.dv.Dot(jet.dv);
  const double p = across.Dot(jet.du), q = across.Dot(jet.dv), det = e * g - f * f;
  if (!(std::abs(det) > 0)) return {};
  const double a = (p * g - q * f) / det, b = (q * e - p * f) / det;
  return (a * a * jet.duu + 2 * a * b * jet.duv + b * b * jet.dvv).Dot(normal) * normal;
}

/// The parameter of the iso curve v = `v` nearest to `point`, from a start by sampling and Newton's steps.
double NearestOnIso(const VekSurface& surface, double v, const VekMathPoint& point) {
  const VekCrvLimits range = surface.GetLimits().u;
  constexpr int kSamples = 64;
  double best = range.low, distance = INFINITY;
  for (int i = 0; i <= kSamples; ++i) {
    const double u = range.At(static_cast<double>(i) / kSamples);
    const double d = surface.Eval({u, v}, 0).point.DistanceTo(point);
    if (d < distance) distance = d, best = u;
  }
  for (int step = 0; step < 20; ++step) {
    const VekSurEvalResult jet = surface.Eval({best, v}, 2);
    const VekMathVector gap = jet.point - point;
    const double slope = jet.du.Dot(jet.du) + gap.Dot(jet.duu);
    if (!(std::abs(slope) > 0)) break;
    const double next = range.Clamp(best - gap.Dot(jet.du) / slope);
    const bool done = std::abs(next - best) < 1e-14 * std::max(1.0, range.Span());
    best = next;
    if (done) break;
  }
  return best;
}

}  // namespace

VekFrFCombMF ExtraireCombMF(const VekFrFCompositeCurve& curve, VekSurDirection along, int sign, double tolerance) {
  if (curve.GetNbCurves() != 1 || !curve.GetArc(0).GetSupportCurve()) {
    VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "a comb along an iso line needs one curve on a support");
  }
  const VekFrFArc& arc = curve.GetArc(0);
  const VekPCurve& trace = *arc.GetSupportCurve();
  const VekSurface& surface = trace.GetSurface();
  const VekFrFLengthMap map(curve);
  return VekFrFCombMF::Fit(
      [&](double w) {
        const VekFrFCCvParam place = map.ToPlace(w);
        const VekSurEvalResult jet = surface.Eval(trace.EvalUV(arc.ToSupportCurve(place.param)), 2);
        // The iso line runs along `along`; its teeth follow the other parameter, in the sense that the sign gives
        // against the support's normal x the iso line's own sense.
        const bool along_u = along == VekSurDirection::kU;
        const VekMathVector line = along_u ? jet.du : jet.dv;
        const VekMathVector iso = along_u ? jet.dv : jet.du;
        const std::optional<VekMathVector> support_normal = map.EvalSupportNormal(w);
        if (!support_normal || !(iso.Norm() > 0)) {
          VekThrow<VekTopOpIntError>("TopOpIntBadGeometry",
                                     VekText("the support has no cross direction at ", w, " of the curve's length"));
        }
        const VekMathVector side = support_normal->Cross(line);
        VekMathVector tooth = iso.Normalized();
        if ((sign < 0) != (tooth.Dot(side) < 0)) tooth = -1.0 * tooth;
        const VekMathVector tangent = map.EvalDerivative(w);
        return VekCombTooth{map.EvalPoint(w), tangent, tooth, CurvatureAcross(jet, tangent)};
      },
      tolerance);
}

VekExtractComb::VekExtractComb(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire,
                               const VekBody* support)
    : VekTopOperator(factory, top_data), wire_(wire), support_(support) {
  vekfrfcombdebug("VekExtractComb::VekExtractComb", kVekFrFCombTraceBuilt);
  if (!wire) VekThrowInput(VekKorvexInputError::kNullInput, {"VekExtractComb", "VekBody"});
  const VekTopData plain = GetTopData().WithJournal(nullptr);
  curve_ = CreateKVXCompositeCurve(factory, &plain, wire, support);
  if (!curve_) VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "the wire gives no composite curve");
}

VekExtractComb::~VekExtractComb() = default;

std::unique_ptr<VekFrFCombMF> VekExtractComb::GetComb() { return std::move(comb_); }

std::unique_ptr<VekNurbsSurfaceData> VekExtractComb::GetMultiForm() {
  if (!comb_) return nullptr;
  auto strip = std::make_unique<VekNurbsSurfaceData>(comb_->GetMultiForm(std::max(continuity_, 1)));
  comb_.reset();
  return strip;
}

int VekExtractComb::RunOperator() {
  comb_.reset();
  const double tolerance = 0.05 * Factory().GetResolution();
  const bool on_support = support_ && curve_->HasSupport();
  if (on_support && continuity_ >= 1 && curve_->GetNbCurves() > 1) {
    comb_ = std::make_unique<VekFrFCombMF>(CombByBlend(tolerance));
  } else if (on_support && continuity_ >= 1) {
    comb_ = std::make_unique<VekFrFCombMF>(CombOfOneCurve(tolerance));
  } else {
    // Without corner vectors the comb leaves the wire in its own plane.
    comb_ = std::make_unique<VekFrFCombMF>(
        tangent_vectors_ ? EstimerCombMF(*curve_, *tangent_vectors_, tolerance)
                         : EstimerCombMF(*curve_, comb_sign_, Factory().GetResolution(), tolerance));
  }
  if (comb_option_ < 0) comb_->Reflect();
  return 0;
}

VekFrFCombMF VekExtractComb::CombOfOneCurve(double tolerance) const {
  const VekFrFArc& arc = curve_->GetArc(0);
  const VekPCurve* trace = arc.GetSupportCurve();
  if (!trace) return ExtrapolCombMF(*curve_, comb_sign_, tolerance);
  const double resolution = Factory().GetResolution();
  // An iso line of the support, or a curve that keeps within the resolution of one, takes its teeth along the other
  // parameter of the support.
  if (const auto* line = trace->As<VekPLine>()) {
    if (const std::optional<VekSurDirection> constant = line->GetConstantDirection()) {
      const VekSurDirection along = *constant == VekSurDirection::kU ? VekSurDirection::kV : VekSurDirection::kU;
      const double velocity = along == VekSurDirection::kU ? line->GetVelocity().u : line->GetVelocity().v;
      const int with = velocity * arc.orientation >= 0 ? 1 : -1;
      return ExtraireCombMF(*curve_, along, comb_sign_ * with, tolerance);
    }
  }
  const VekCrvLimits own =
      VekCrvLimits::Between(arc.ToSupportCurve(arc.limits.low), arc.ToSupportCurve(arc.limits.high));
  const VekSurLimits covered = trace->GetUVBox(own);
  const VekSurLimits domain = trace->GetSurface().GetLimits();
  const double u_min = std::max(covered.u.low, domain.u.low), u_max = std::min(covered.u.high, domain.u.high);
  const double v_min = std::max(covered.v.low, domain.v.low), v_max = std::min(covered.v.high, domain.v.high);
  const double du = u_max - u_min, dv = v_max - v_min;
  if (std::abs(du) >= resolution && std::abs(dv) >= resolution) return ExtrapolCombMF(*curve_, comb_sign_, tolerance);
  const VekSurParam start = trace->EvalUV(arc.ToSupportCurve(arc.GetStart()));
  // The curve runs with the iso line when it starts at the low end of the parameter that changes along it.
  const bool along_u = std::abs(dv) <= std::abs(du);
  const int with = along_u ? (std::abs(start.u - u_min) <= std::abs(start.u - u_max) ? 1 : -1)
                           : (std::abs(start.v - v_min) <= std::abs(start.v - v_max) ? 1 : -1);
  return ExtraireCombMF(*curve_, along_u ? VekSurDirection::kU : VekSurDirection::kV, comb_sign_ * with, tolerance);
}

VekFrFCombMF VekExtractComb::CombByBlend(double tolerance) const {
  VekGeoFactory& factory = Factory();
  const double resolution = factory.GetResolution();
  VekTopData plain = GetTopData().WithJournal(nullptr);
  // The extension reaches two resolutions beyond the wire over a tenth of a degree.
  const double angle = 0.1 * std::numbers::pi / 180;
  VekLaw* law = factory.CreateConstantLaw(0, 1, 2 * resolution / angle);
  VekLawUtilities::SetScaleOption(*law, 1, 0);
  struct LawRemover {
    VekGeoFactory& factory;
    VekLaw* law;
    ~LawRemover() { factory.Remove(law); }
  } remover{factory, law};
  // The blend ends along the support's edges that leave the wire's ends. Where such an edge leaves off square to
  // the wire, the blend cannot turn its sections onto it; the teeth there then stay square to the wire, which the
  // surface that follows the comb meets at that corner all the same.
  const auto extend = [&](bool along_support_edges) {
    std::unique_ptr<VekTopologicalBlendInt> blend(
        VekCreateTopologicalBlendInt(&factory, &plain, wire_.Get(), support_.Get(), 2));
    if (!blend) VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "the wire gives no blend to take its comb from");
    blend->SetRadiusLaw(law);
    blend->SetContinuity(1, continuity_);
    if (along_support_edges) blend->SetBorderMode(1, 1, 0);
    blend->Run();
    VekSurface* result = nullptr;
    blend->GetResultSurface(result);
    return result;
  };
  VekSurface* surface = nullptr;
  if (const VekRef<VekError> error = VekCatch([&] { surface = extend(true); })) {
    if (error->GetKey() != "TopOpIntBlendTopologicalBlendNotAvailable") error->Throw();
    surface = extend(false);
  }
  if (!surface) VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "the blend along the wire gives no surface");
  struct SurfaceRemover {
    VekGeoFactory& factory;
    VekSurface* surface;
    ~SurfaceRemover() { factory.Remove(surface); }
  } surface_remover{factory, surface};

  // The blend leaves the wire along one border across v; the comb's teeth are its cross derivative there.
  const VekFrFLengthMap map(*curve_);
  const VekSurLimits limits = surface->GetLimits();
  const VekMathPoint middle = map.EvalPoint(0.5);
  const auto gap_at = [&](double v) {
    return surface->Eval({NearestOnIso(*surface, v, middle), v}, 0).point.DistanceTo(middle);
  };
  const bool on_low = gap_at(limits.v.low) <= gap_at(limits.v.high);
  const double v = on_low ? limits.v.low : limits.v.high;
  const double outward = on_low ? 1.0 : -1.0;
  const auto tooth_at = [&](double w) {
    const VekMathPoint point = map.EvalPoint(w);
    const VekSurEvalResult jet = surface->Eval({NearestOnIso(*surface, v, point), v}, 2);
    if (jet.point.DistanceTo(point) > resolution) {
      VekThrow<VekTopOpIntError>(
          "TopOpIntBadGeometry",
          VekText("the blend along the wire leaves it by ", jet.point.DistanceTo(point), " at ", w, " of its length"));
    }
    if (!(jet.dv.Norm() > 0)) {
      VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", VekText("the blend has no cross direction at ", w));
    }
    const VekMathVector tangent = map.EvalDerivative(w);
    return VekCombTooth{point, tangent, outward * jet.dv.Normalized(), CurvatureAcross(jet, tangent)};
  };
  VekFrFCombMF comb = VekFrFCombMF::Fit(tooth_at, tolerance, map.GetJunctions());
  // The blend leaves on the side where the support continues; the sign asks for the side of the support's normal x
  // the wire's tangent (+1) or the other. A tooth turned through its point keeps the normal curvature.
  const VekCombTooth probe = comb.Eval(0.5);
  const std::optional<VekMathVector> normal = map.EvalSupportNormal(0.5);
  if (!normal) VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "the wire leaves its support");
  const double side = probe.cross.Dot(normal->Cross(probe.tangent));
  if ((side < 0) != (comb_sign_ < 0)) comb.Reflect();
  return comb;
}
