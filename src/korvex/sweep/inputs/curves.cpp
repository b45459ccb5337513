/*
 * Turns wires into composite curves, from their edges or on a support, and turns such curves back
 * into wires. Cloning uses these conversions while it prepares bodies; CreateCCVGuides and
 * CreateCCVProfiles then build the final lists from the homogenized bodies. Each list follows its
 * bodies index for index, with null for a guide that is not a wire, and is finished by a check
 * that the arc counts agree.
 */
#include "sweep/inputs/curves.h"

#include <korvex/services/debug_switches.h>
#include <korvex/wire/composite_curve_creator.h>
#include <korvex/wire/wire_conversion.h>
#include <vek/base/output.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"

namespace korvex::sweep {

// Without a support the settings ignores_outside, hybrid and must_be_on_border have no effect.
// Success takes both a zero return code and a curve; anything else throws, so callers can use the
// result without a null test.
VekFrFCompositeCurveRef Curves::CreateCCV(const VekBody& wire, const CurveRequest& request) const {
  VekAdvancedCompositeCurveCreator creator(&run_.factory, &run_.top_data, &wire);
  creator.SetNonConnexWireSupport(request.non_connex);
  if (request.support) {
    creator.SetSupport(request.support);
    creator.SetIgnoreOutsideEdgeParts(request.ignores_outside);
    creator.SetHybrid3D2DMode(request.hybrid);
    creator.SetWarningNotOnShellBoundary(request.must_be_on_border && run_.levels.warns_off_shell_boundary);
  } else {
    creator.PrivateForceRunNumber(VekAdvancedCompositeCurveCreator::kFromEdges);
  }
  if (request.warns) creator.SetTopOperator(&run_.sweep.owner);
  if (creator.Run() != 0 || !creator.GetCompositeCurve()) ThrowInternalError("a wire has no composite curve");
  return creator.GetCompositeCurve();
}

VekFrFCompositeCurveRef Curves::TryCreateCCV(const VekBody& wire, const CurveRequest& request) const {
  VekFrFCompositeCurveRef curve;
  // The assignment happens only if CreateCCV returns, so a caught error leaves the curve null.
  VekCatch([&] { curve = CreateCCV(wire, request); });
  return curve;
}

// Goes through TryCreateCCV so that the internal error thrown there is replaced by one that points
// to the wire and its support.
VekFrFCompositeCurveRef Curves::CreateCCVOnSupport(const VekBody& wire, const CurveRequest& request) const {
  VekFrFCompositeCurveRef curve = TryCreateCCV(wire, request);
  if (!curve)
    run_.diagnostics.LocatedError(kNotLyingOnKey, "a wire does not lie on its support", &wire, {request.support})
        ->Throw();
  return curve;
}

VekBody* Curves::ConvertCCVToWire(const VekFrFCompositeCurve& curve, const VekBody* pattern) const {
  VekFrFConvertCCVToWire converter(&run_.factory, &run_.top_data, &curve, VekBodyFreezeMode::kOff, -1, pattern);
  converter.Run();
  return converter.GetBody();
}

void Curves::TraceWireBodyAsCCV(const VekBody* wire, const VekBody* support, std::string_view label) const {
  if (!wire || !IsKorvexSwitchOn(VekKorvexSwitch::kTraceSweepWires)) return;
  // Warnings are off, so that tracing does not add any to the operator. If the support gives no
  // curve, the second attempt uses the edges alone.
  CurveRequest request = {support, true, true, true, /*warns=*/false};
  VekFrFCompositeCurveRef curve = TryCreateCCV(*wire, request);
  request.support = nullptr;
  if (!curve) curve = TryCreateCCV(*wire, request);
  if (curve) curve->Dump(VekNoxOutput::GetOut(), label);
}

// May turn from false to true once homogenization has split a guide, so calls before and after
// that step can differ.
bool Curves::AcceptsNonConnexGuides() const {
  return run_.options.allows_non_connex_wires || run_.homogenizing.HasSplitAGuide();
}

bool Curves::CaseOfNonConnexProfileSupport() const {
  return run_.inputs.IsAnUnspecCase() || run_.inputs.IsABiRailCase();
}

// The guide index starts at 0 while the continuities count from 1, hence the shift.
bool Curves::MustBeOnBorder(int guide) const {
  return run_.inputs.type == kVekSweepBlend &&
         run_.inputs.GetGuideContinuity(guide + 1).condition == kVekSweepCurvatureContinuity;
}

void Curves::CreateCCVGuides() {
  const Bodies& bodies = run_.homogenizing.guides;
  guides_.clear();
  for (int i = 0; i < std::ssize(bodies); ++i) {
    // A repeated guide shares one curve: for bodies A, B, A the third finds index 0, which is less
    // than 2, and takes guides_[0], already inverted if the master guide is reversed.
    const auto first_use = std::ranges::find(bodies, bodies[i]) - bodies.begin();
    guides_.push_back(first_use < i ? guides_[first_use] : CreateGuideCurve(i));
    if (i == 0 && guides_[0] && run_.homogenizing.IsMasterGuideReversed())
      guides_[0] = CreateCompositeCurve_InvertCcv(*guides_[0]);
  }
  RequireEqualArcCounts(guides_, bodies, kGuidesHomogenizationKey);
}

VekFrFCompositeCurveRef Curves::CreateGuideCurve(int index) {
  const VekBody& guide = *run_.homogenizing.guides[index];
  if (!IsAWire(&guide)) {
    if (const VekVertex* point = index == 1 ? GetLoneVertex(guide) : nullptr) {
      automatic_limit_plane_ = run_.factory.CreatePlane(VekMathPlane(point->GetPosition(), VekMathDirection(0, 0, 1)));
    }
    // The null keeps the place of this guide, so that later indices still match the bodies.
    return nullptr;
  }
  const Inputs& inputs = run_.inputs;
  const bool one_guide_section =
      (inputs.type == kVekSweepSegment || inputs.type == kVekSweepCircle) && inputs.guides.size() == 1;
  // A split guide consists of several pieces and is accepted for each type of sweep. The caller's
  // permission by itself counts only for the cases in the second half of the condition.
  const bool non_connex = run_.homogenizing.HasSplitAGuide() ||
                          (AcceptsNonConnexGuides() && (CaseOfNonConnexProfileSupport() || one_guide_section));
  const VekBody* support = run_.preprocessing.GetGuideSupportBodyNotWire(index);
  if (!support) return CreateCCV(guide, {.non_connex = non_connex});

  if (inputs.reference_element) guides_carry_reference_ = true;
  // Cloning has already computed this curve on a support and built the cloned guide from it, so
  // body and curve belong together.
  if (index == 0 && run_.cloning.GetMasterGuideCurve()) return run_.cloning.GetMasterGuideCurve();
  const bool cleaned = run_.cleaning.GuideHasBeenCleaned(index);
  return CreateCCVOnSupport(
      guide, {support, non_connex, cleaned, cleaned && run_.levels.hybrid_clean, true, MustBeOnBorder(index)});
}

void Curves::CreateCCVProfiles() {
  const Bodies& bodies = run_.homogenizing.profiles;
  const std::vector<int>& found = run_.homogenizing.GetProfileOrientations();
  profiles_.clear();
  for (int i = 0; i < std::ssize(bodies); ++i) {
    // The found list can be empty or short, for instance when homogenization was skipped; the
    // caller's orientation then decides, or 1 if there is none.
    const bool takes_found = run_.levels.orients_profiles_by_homogenization && i < std::ssize(found);
    const bool reversed = (takes_found ? found[i] : run_.inputs.profiles[i].orientation.value_or(1)) < 0;
    const VekFrFCompositeCurveRef curve = CreateProfileCurve(i);
    profiles_.push_back(reversed ? CreateCompositeCurve_InvertCcv(*curve) : curve);
  }
  RequireEqualArcCounts(profiles_, bodies, kProfilesHomogenizationKey);
}

VekFrFCompositeCurveRef Curves::CreateProfileCurve(int index) const {
  // Only the index that was cloned as master gives a curve here; the other profiles get null and
  // are computed below.
  if (const VekFrFCompositeCurveRef cloned = run_.cloning.GetMasterProfileCurve(index)) return cloned;
  const VekBody& profile = *run_.homogenizing.profiles[index];
  const VekBody* support = run_.preprocessing.GetProfileSupportBodyNotWire(index);
  if (!support) return CreateCCV(profile, {.non_connex = CaseOfNonConnexProfileSupport()});
  const bool cleaned = run_.cleaning.ProfileHasBeenCleaned(index);
  return CreateCCV(profile, {.support = support,
                             .ignores_outside = cleaned || run_.cloning.ClonesProfiles(),
                             .hybrid = cleaned && run_.levels.hybrid_clean});
}

// The first curve that exists sets the expected count, because value_or then compares its count
// with itself; nulls are skipped. Counts 4, null, 4, 3 fail at wire 4, and the error also refers
// to the three bodies before it.
void Curves::RequireEqualArcCounts(const CompositeCurves& curves, const Bodies& bodies, const char* key) const {
  std::optional<int> expected;
  for (int i = 0; i < std::ssize(curves); ++i) {
    if (!curves[i]) continue;
    const int count = curves[i]->GetNbCurves();
    if (count != expected.value_or(count)) {
      const std::string message =
          VekText("wire ", i + 1, " has ", count, " arcs where those before it have ", *expected);
      run_.diagnostics.LocatedError(key, message, bodies[i], {bodies.begin(), bodies.begin() + i})->Throw();
    }
    expected = count;
  }
}

}  // namespace korvex::sweep
