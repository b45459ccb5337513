/*
 * Settles which wire the sweep follows and keeps it together with its composite curve. GetSpine
 * does this once: it either computes an implicit spine from the profiles and guides, or takes the
 * given or automatic one and passes it through cleaning and deformation. GetOwnCurve makes the
 * curve from the current body when it is first needed, and GetCCVSpineForMF supplies the curve for
 * the moving frame, falling back on the first guide. Body and curve describe the same spine, so a
 * change to one must replace or clear the other.
 */
#include "sweep/geometry/spine.h"

#include <vek/base/output.h>
#include <vek/freeform/swept/implicit_spine.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>

#include "sweep/core/run_data.h"
#include "sweep/geometry/spine_deformation.h"

namespace korvex::sweep {
namespace {

std::optional<VekFrFImplicitSpine::EndTangency> TangencyAt(const ProfileInput& profile) {
  const Continuity& continuity = profile.continuity;
  // Relies on the order of the continuity constants: anything below tangency, or a profile without
  // support, sets no condition at that end.
  if (!continuity.support || continuity.condition < kVekSweepTangentContinuity) return std::nullopt;
  return VekFrFImplicitSpine::EndTangency{AsMathPlane(continuity.support)};
}

}  // namespace

bool Spine::IsImplicit() const {
  const Inputs& inputs = run_.inputs;
  return inputs.spine_is_implicit || (inputs.IsALoftCase() && !inputs.spine && inputs.GetNbGuidesToUse() == 0);
}

VekBody* Spine::GetSpine() {
  // The flag rather than body_ is tested, because having no spine is also a settled result.
  if (settled_) return body_;
  run_.calls.Call("GetSpine", [&] {
    run_.preprocessing.InputDataPreprocessing();
    // Leaves the block at once: an implicit spine is neither cleaned nor deformed.
    if (IsImplicit()) return ImplicitSpineComputation();
    TakeGivenOrAutomaticSpine();
    if (body_) SpineDeformation();
  });
  settled_ = true;
  return body_;
}

// Both members change together; with an old curve left behind, GetOwnCurve would go on returning
// it for the new body.
void Spine::Replace(VekBody& body, VekFrFCompositeCurveRef curve) {
  body_ = &body;
  curve_ = std::move(curve);
}

VekFrFCompositeCurveRef Spine::GetOwnCurve() {
  // Works on body_ as it stands and does not settle the spine, which lets SpineDeformation call it
  // from within GetSpine.
  if (body_ && !curve_) {
    if (!IsAWire(body_)) VekThrow<VekTopOpInError>("TopOpInSweepInvalidSpine_ERR_7005", "the spine is not a wire");
    // Only the non-manifold prototype, or a guide that its homogenization split, lets the spine fall apart.
    const bool non_connex = run_.options.non_manifold_prototype || run_.homogenizing.HasSplitAGuide();
    curve_ = run_.curves.CreateCCV(*body_, {.non_connex = non_connex});
    // Must follow the assignment above, since the breaks are computed on curve_.
    ImposeViewingDirectionBreaks();
  }
  return curve_;
}

// The frame turns at another rate at its breaks, so the surfaces are cut there. They are found once for the operator
// and kept among the imposed cuts, which a recording then holds; a replay does not add them twice.
void Spine::ImposeViewingDirectionBreaks() {
  if (run_.sweep.viewing_direction_breaks_computed || !run_.frames.IsAMultipleViewingDirCase()) return;
  run_.sweep.viewing_direction_breaks_computed = true;
  std::vector<double> breaks = ComputeMVDBreaks(*curve_);
  const std::vector<double>& imposed = run_.options.imposed_cuts;
  // With a cut imposed at 0.5 and breaks at 0.5 and 0.8, only 0.8 is added.
  std::erase_if(breaks, [&](double w) {
    return std::ranges::any_of(imposed, [&](double cut) { return std::abs(cut - w) <= VekMathEpsilon; });
  });
  if (!breaks.empty()) run_.sweep.options.AddSimuNonC2Parameters(static_cast<int>(breaks.size()), breaks.data());
}

VekFrFCompositeCurveRef Spine::GetCCVSpineForMF() {
  const CompositeCurves& guides = run_.curves.GetGuides();
  const VekFrFCompositeCurveRef own = GetOwnCurve();
  if (!own) return guides.empty() ? nullptr : guides.front();
  // The frame has to run in the direction of the homogenized sweep, so a reversed spine gives an
  // inverted curve; curve_ itself keeps its direction.
  return run_.homogenizing.IsSpineReversed() ? CreateCompositeCurve_InvertCcv(*own) : own;
}

void Spine::TakeGivenOrAutomaticSpine() {
  const Inputs& inputs = run_.inputs;
  const LevelFlags& levels = run_.levels;
  // An automatic spine counts only when the caller gave none, the level allows it, the blend is
  // not without spine and the body is a wire.
  is_automatic_ = !inputs.spine && levels.automatic_spine && !run_.options.blend.no_spine &&
                  IsAWire(VekCast<VekBody>(inputs.automatic_spine.Get()));
  body_ = is_automatic_ ? inputs.automatic_spine->As<VekBody>() : inputs.spine.Get();
  curve_ = nullptr;
  const std::optional<int> guide = run_.preprocessing.FindGivenGuide(body_);
  const bool follows_clean = levels.c0_treatment_for_explicit_spine_v2 || (is_automatic_ && levels.clean_parameters_v2);
  // A spine that is also a guide is swapped for the processed body of that guide, cleaned or only
  // preprocessed according to the level.
  if (guide) body_ = (follows_clean ? run_.cleaning.GetGuides() : run_.preprocessing.GetGuides())[*guide];
  // False as well when the spine is no guide, since an empty optional never equals 0.
  const bool was_cleaned_as_guide = guide == 0 && levels.clean_parameters_v9;
  if (inputs.spine && levels.clean_parameters_v5 && run_.options.clean_guides.active && !was_cleaned_as_guide)
    CleanExplicitSpine();
}

void Spine::CleanExplicitSpine() {
  // Other bodies pass through untouched; GetOwnCurve rejects them with the proper error.
  if (!IsAWire(body_)) return;
  VekBody& cleaned = CleanWireBody(run_, CleanMode::kSpine, *body_, nullptr, /*pseudo=*/false);
  // The same body comes back when there was nothing to clean, and only a new one is put in the
  // arena.
  if (&cleaned != body_) body_ = run_.arena.Hold(&cleaned, "CleanedSpine");
}

void Spine::SpineDeformation() {
  const VekFrFCompositeCurveRef curve = GetOwnCurve();
  const bool has_limits =
      std::ranges::any_of(run_.sweep.GetSolidOptions().limits, [](const auto& limit) { return limit.has_value(); });
  const VekFrFCompositeCurveRef deformed =
      has_limits && run_.levels.keeps_spine_with_limits ? curve : CCVDeformation(run_, curve);
  // Compares the curves by identity: getting the same object back means that nothing was deformed.
  if (deformed != curve && (!is_automatic_ || KeepsDeformedAutomaticSpine(*deformed))) {
    Replace(*run_.arena.Hold(run_.curves.ConvertCCVToWire(*deformed), "DeformedSpine"), deformed);
  } else if (is_automatic_) {
    // An automatic spine is kept only in its deformed form. Otherwise it is dropped, and the frame
    // falls back on the first guide through GetCCVSpineForMF.
    body_ = nullptr;
    curve_ = nullptr;
  }
}

// A guide with real corners is crossed on its own curve where that can be done: when it is planar or the sweep is
// limited.
bool Spine::KeepsDeformedAutomaticSpine(const VekFrFCompositeCurve& deformed) {
  const double tangent = run_.factory.GetResolution(VekResolutionKind::kAngle);
  // Without a corner sharper than the angular resolution the deformed spine is always kept.
  if (std::ranges::none_of(deformed.GetJunctions(),
                           [&](const VekFrFJunction& junction) { return junction.angle > tangent; }))
    return true;
  // At this point curve_ is still the curve before deformation, as Replace runs only after this
  // answer.
  if (!run_.inputs.limiting_elements.empty() || curve_->FindPlane()) return false;
  if (run_.IsWarningModeOn()) {
    const auto warning = VekMakeRef<VekNoxDiagnosis>("TopOpInSweepInvalidCenterCurveWarning_ERR_7035");
    warning->SetLocation(run_.diagnostics.KeepBodyForDiagnosis(body_, "NonC1NonPlanarSpine"));
    // Held as pending instead of being issued here.
    run_.diagnostics.SetPendingCenterWarning(warning);
  }
  return true;
}

void Spine::ImplicitSpineComputation() {
  const std::vector<ProfileInput>& profiles = run_.inputs.profiles;
  if (profiles.empty()) return;
  const bool laid_by_clean = run_.preprocessing.LaysDownByClean();
  VekFrFImplicitSpine input;
  for (int i = 0; i < std::ssize(profiles); ++i) {
    // Entry i of either list belongs to input profile i, whose support is requested with the same
    // index.
    const VekBody& profile = *(laid_by_clean ? run_.cleaning.GetProfiles() : run_.preprocessing.GetProfiles())[i];
    const CurveRequest request = {.support = run_.preprocessing.GetProfileSupportBodyNotWire(i),
                                  .ignores_outside = laid_by_clean};
    input.sections.emplace_back(run_.curves.CreateCCV(profile, request));
  }
  for (const VekBody* guide : run_.preprocessing.GetGuides()) {
    // Guides that are not wires are left out and do not stop the computation.
    if (IsAWire(guide)) input.guides.push_back(run_.curves.CreateCCV(*guide));
  }
  const Options& options = run_.options;
  input.relimited = options.GetRelimitedEnds();
  if (profiles.size() > 1) {
    input.end_tangencies = {TangencyAt(profiles.front()), TangencyAt(profiles.back())};
  } else {
    // A lone profile constrains one end only: slot 1 when it relimits as the last profile,
    // otherwise slot 0. The other slot stays empty.
    const bool is_last =
        run_.levels.relimits_on_single_profile && options.relimitation == kVekSweepRelimitOnLastProfile;
    input.end_tangencies[is_last ? 1 : 0] = TangencyAt(profiles.front());
  }
  input.for_fill = options.twist.fill_for_implicit_spine;
  // A level set by the caller wins; 0 means that the level of the run applies.
  input.level = options.implicit_spine_level != 0 ? options.implicit_spine_level : run_.levels.level;

  const VekFrFCompositeCurveRef curve = CreateImplicitSpine(run_.factory, input);
  Replace(*run_.arena.Hold(run_.curves.ConvertCCVToWire(*curve), "ImplicitSpine"));
  run_.curves.TraceWireBodyAsCCV(body_, nullptr, "ccv from implicit spine wire");
  run_.reporting.GetReport().ReportOnImplicitSpine(body_);
  if (run_.sweep.env.method_traces)
    VekNoxOutput::GetOut() << "Implicit spine computed " << body_->GetPersistentTag() << '\n';
}

int Spine::SmoothAndG1SpineLevelForExtrapol() const {
  const LevelFlags& levels = run_.levels;
  // The result is 1 when all four conditions hold and 0 otherwise.
  return levels.g1_spine_for_extrapolation && !levels.smooth_v2 && run_.options.frame.smooth_option == 1 &&
         run_.options.assumes_relimited_spine;
}

}  // namespace korvex::sweep
