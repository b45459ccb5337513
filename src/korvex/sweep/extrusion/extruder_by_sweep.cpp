// The extruder's set-up, and how it keeps the geometric sweep in step with the bodies.

#include <korvex/services/debug_switches.h>
#include <korvex/sweep/extruder_by_sweep.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/geometry/curves/line.h>
#include <vek/geometry/curves/pline.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <optional>

#include "sweep/corners/level_flags.h"

namespace {

// Turns a null pointer into an internal error that names what is lacking, so that members can be
// bound to references in the initializer list.
template <class T>
T& Require(T* object, const char* what) {
  if (!object) VekThrow<VekTopOpIntError>("TopOpIntSweepInternalError_ERR_7500", VekText("the extruder has no ", what));
  return *object;
}

// The test for whether a new curve is worth handing to the geometric sweep. A curve that is alike
// leaves the sweep and its surfaces as they are.
bool AreAlike(const VekFrFCompositeCurve& a, const VekFrFCompositeCurve& b) {
  return a.IsSameAs(b, VekFrFCompositeCurve::Sameness::kLoose);
}

}  // namespace

// The factory, the top data and the geometric sweep are required, while the owner may be null. The
// top data is taken without its journal, so what the extruder builds with it is not reported
// there.
VekExtruderBySweep::VekExtruderBySweep(VekGeoFactory* factory, const VekTopData* top_data, VekExtruderOwner* owner,
                                       VekGeneralizedSweepSurface* geometric_sweep)
    : factory_(Require(factory, "factory")),
      top_data_(Require(top_data, "top data").WithoutJournal()),
      owner_(owner),
      geometric_sweep_(&Require(geometric_sweep, "geometric sweep")) {
  if (!top_data_.GetSoftwareConfiguration()) {
    VekThrow<VekTopOpInError>("TopOpInNull", "the extruder has no software configuration");
  }
}

VekExtruderBySweep::~VekExtruderBySweep() = default;

VekGeneralizedSweepSurface& VekExtruderBySweep::GeometricSweep() const {
  return Require(geometric_sweep_, "geometric sweep");
}

// The arc pairs and the status describe the former sweep, so they go with it. Null is accepted
// here: UpdateGeometricOperator then does nothing, and GeometricSweep throws.
void VekExtruderBySweep::SetGeomSweep(VekGeneralizedSweepSurface* geometric_sweep) {
  geometric_sweep_ = geometric_sweep;
  extruded_surfaces_.clear();
  status_ = {};
}

void VekExtruderBySweep::SetInitialCenterBody(const VekBody* center, bool unstable) {
  center_body_ = initial_center_body_ = center;
  // Only the first centre that yields a curve sets this one; later calls keep it. A failure is
  // swallowed and leaves it null, and CreateExtrapolatedCCVGuide skips a null candidate.
  if (center && !center_guide_curve_) VekCatch([&] { center_guide_curve_ = CreateCCV(*center); });
  // Once set, the flag stays: a later call with false does not clear it.
  unstable_center_ |= unstable;
  DumpInput(center, "initial center body");
}

void VekExtruderBySweep::SetInitialProfileBody(const VekBody* profile) {
  profile_body_ = profile;
  DumpInput(profile, "initial profile body");
}

// The mode is read digit by digit: a 1 in the units ignores the edge parts outside the support, a
// 1 in the tens sets the hybrid mode. So 1 sets the first, 10 the second, 11 both, and 20 neither.
// Flags set by an earlier call remain.
void VekExtruderBySweep::SetMasterGuideSupport(const VekGeometry* support, int mode) {
  master_guide_support_ = support;
  ignore_outside_edge_parts_ |= mode % 10 == 1;
  hybrid_mode_ |= mode / 10 % 10 == 1;
}

// Without detection CheckParallelSurfaces looks at no surface for twist or wrap. With it kept, a
// twist alone is passed over, but a wrapped surface is still sorted there.
void VekExtruderBySweep::InactiveTwistError(bool keep_detection) {
  twist_is_error_ = false;
  if (!keep_detection) detects_twist_ = false;
}

void VekExtruderBySweep::SetProfileBody(const VekBody* profile) {
  DumpInput(profile, "profile body");
  if (profile && save_) save_(*profile, "VekExtruderBySweep_ProfileBody");
  // Bodies are compared by address here. Whether the curve really differs is left to
  // ChangeMasterProfile, which runs at the next update.
  if (profile == profile_body_) return;
  profile_body_ = profile;
  profile_changed_ = true;
}

void VekExtruderBySweep::SetCenterBody(const VekBody* center) {
  DumpInput(center, "center body");
  if (center && save_) save_(*center, "VekExtruderBySweep_CenterBody");
  // The same body counts as changed again when the level keeps inconsistent centres and the
  // setting is negative or 1. With the setting at 0, only a new body can count.
  const bool is_inconsistent = korvex::sweep::ExtruderLevelFlags(top_data_.GetLevel()).keeps_inconsistent_center &&
                               (inconsistent_center_ < 0 || inconsistent_center_ == 1);
  const bool is_new = center != center_body_;
  if (unstable_center_ || (is_inconsistent && !is_new)) {
    center_changed_ = true;
  } else if (is_new) {
    // A new body with a like curve is no change. The |= keeps a change noted by an earlier call
    // that no update has consumed yet. The comparison needs the former body, so center_body_ is
    // assigned after it.
    center_changed_ |= !center || !center_body_ || !AreAlike(*CreateCCV(*center), *CreateCCV(*center_body_));
  }
  center_body_ = center;
}

void VekExtruderBySweep::Trace(std::string_view line) const {
  if (owner_) owner_->TraceExtruder(line);
}

void VekExtruderBySweep::DumpInput(const VekBody* body, std::string_view label) const {
  if (body && IsKorvexSwitchOn(VekKorvexSwitch::kTraceSweepWires))
    CreateCCV(*body)->Dump(VekNoxOutput::GetOut(), label);
}

VekFrFCompositeCurveRef VekExtruderBySweep::CreateCCV(const VekBody& body) const {
  return CreateKVXCompositeCurve(&top_data_, &body, true);
}

// Tries three curves in turn: the centre on its support, the previous guide extended by straight
// ends, and the centre's plain curves in space. The first is tried only when the support is a body
// or a face, and a failure in it is swallowed so that the next can take over.
VekFrFCompositeCurveRef VekExtruderBySweep::CreateCCVGuide(const VekBody& center) const {
  VekFrFCompositeCurveRef guide;
  if (master_guide_support_ && (master_guide_support_->As<VekBody>() || master_guide_support_->As<VekFace>())) {
    VekCatch([&] {
      guide = CreateKVXCompositeCurve(&factory_, &top_data_, &center, master_guide_support_, true,
                                      ignore_outside_edge_parts_, hybrid_mode_);
    });
    // A centre continued past the support by straight edges keeps its curve there.
    if (!guide && korvex::sweep::ExtruderLevelFlags(top_data_.GetLevel()).extrapolates_center_curve &&
        initial_master_guide_ && !imposed_extended_guide_) {
      guide = CreateExtrapolatedCCVGuide(initial_master_guide_.Get(), center_guide_curve_.Get(),
                                         inconsistent_center_ == 0 ? initial_center_body_.Get() : nullptr, center);
    }
  }
  // A centre that has left the support otherwise is still swept, on its curves in space.
  return guide ? guide : CreateCCV(center);
}

namespace {

/// Whether the arcs of `candidate` are, in order, on the curves of `guide` from `shift` on.
bool HasCurvesFrom(const VekFrFCompositeCurve& candidate, const VekFrFCompositeCurve& guide, int shift) {
  if (shift + candidate.GetNbCurves() > guide.GetNbCurves()) return false;
  for (int k = 0; k < candidate.GetNbCurves(); ++k) {
    if (candidate.GetArc(k).curve.Get() != guide.GetArc(shift + k).curve.Get()) return false;
  }
  return true;
}

}  // namespace

// Rebuilds the guide for a centre that is the previous guide plus one straight arc at either end
// or at both. The old arcs keep their support, and each added line is laid on the plane tangent to
// the support at the neighbouring end. The result is null when the centre does not fit this
// pattern or a step fails.
VekFrFCompositeCurveRef VekExtruderBySweep::CreateExtrapolatedCCVGuide(const VekFrFCompositeCurve* previous,
                                                                       const VekFrFCompositeCurve* other,
                                                                       const VekBody* other_body,
                                                                       const VekBody& guide_body) const {
  VekFrFCompositeCurveRef result;
  VekCatch([&] {
    const VekFrFCompositeCurveRef whole = CreateCCV(guide_body);
    if (!previous || !whole) return;
    const int old_count = previous->GetNbCurves();
    const int new_count = whole->GetNbCurves();
    // At most one arc can be added at each end: for 3 old arcs the centre must have 4 or 5.
    if (old_count >= new_count || new_count > old_count + 2) return;
    // The curves of the previous guide, or of one with the same curves, within those of the centre.
    const VekFrFCompositeCurveRef of_other_body = other_body ? CreateCCV(*other_body) : nullptr;
    std::optional<int> shift;
    for (const VekFrFCompositeCurve* candidate :
         std::initializer_list<const VekFrFCompositeCurve*>{previous, other, of_other_body.Get()}) {
      if (!candidate || candidate->GetNbCurves() != old_count) continue;
      // The shift is the number of arcs added in front, so only 0 and 1 are possible.
      for (const int tried : {0, 1}) {
        if (!shift && HasCurvesFrom(*candidate, *whole, tried)) shift = tried;
      }
      if (shift) break;
    }
    if (!shift) return;
    const bool adds_first = *shift == 1;
    const bool adds_last = *shift + old_count < new_count;
    // Every arc of the centre is either one of the previous guide's or one added at an end.
    if (*shift + old_count + (adds_last ? 1 : 0) != new_count) return;
    std::vector<VekFrFArc> arcs(new_count);
    for (int k = 0; k < old_count; ++k) {
      const VekFrFArc& arc = previous->GetArc(k);
      // An old arc without a support curve ends the attempt, as the rebuilt guide is to lie on the
      // support throughout.
      if (!arc.GetSupportCurve()) return;
      arcs[*shift + k] = arc;
    }
    const auto lay_on_tangent_plane = [&](int position, bool at_start) {
      const VekFrFArc& added = whole->GetArc(position);
      if (!added.curve->As<VekLine>()) return false;
      // The old arc that the added line touches: the first one for a line in front, the last one
      // for a line behind. Its support normal at that end gives the plane.
      const VekFrFArc& end = previous->GetArc(at_start ? 0 : old_count - 1);
      const VekCrvParam param = at_start ? end.GetStart() : end.GetEnd();
      const std::optional<VekMathVector> normal = end.EvalSupportNormal(param);
      if (!normal) return false;
      VekPlane* plane = factory_.CreatePlane(VekMathPlane(end.EvalPoint(param), *normal));
      if (!plane) return false;
      // Both ends of the line are projected onto the plane, and the curve laid there joins their
      // feet in the line's own direction. The orientation of the added arc therefore still holds
      // for it.
      const VekSurParam from = VekCreateDistanceMin(added.EvalPoint(added.limits.low), *plane).param;
      const VekSurParam to = VekCreateDistanceMin(added.EvalPoint(added.limits.high), *plane).param;
      VekPLine* line = factory_.CreatePLine(*plane, from, to);
      if (!line) return false;
      VekFrFArc& laid = arcs[position];
      laid = VekFrFArc::Of(*line, added.orientation);
      // The sign of the normal and the domain come from the neighbour, so that the added arc
      // continues the side and domain of the support it leaves.
      laid.normal_sign = end.normal_sign;
      laid.domain = end.domain;
      return true;
    };
    if (adds_first && !lay_on_tangent_plane(0, true)) return;
    if (adds_last && !lay_on_tangent_plane(new_count - 1, false)) return;
    result = CreateCompositeCurve(std::move(arcs), false);
  });
  return result;
}

bool VekExtruderBySweep::ChangeMasterGuide() {
  // The exchange comes first, so the change is consumed even when there is no centre body or the
  // curve proves alike.
  if (!std::exchange(center_changed_, false) || !center_body_) return false;
  const VekFrFCompositeCurveRef candidate = CreateCCVGuide(*center_body_);
  // Compares with the guide handed over last, else the initial one, else the one that the sweep
  // holds.
  const VekFrFCompositeCurve* reference = master_guide_ ? master_guide_.Get() : initial_master_guide_.Get();
  if (AreAlike(*candidate, reference ? *reference : GeometricSweep().GetMasterGuide())) return false;
  Trace("VekExtruderBySweep->ChangeMasterGuide() Work");
  HandMasterGuide(*candidate);
  // Recorded only after the hand-over, so that a guide whose hand-over throws does not become the
  // reference for the next comparison.
  master_guide_ = candidate;
  return true;
}

void VekExtruderBySweep::HandMasterGuide(const VekFrFCompositeCurve& guide) {
  VekGeneralizedSweepSurface& sweep = GeometricSweep();
  sweep.SetMasterGuide(guide);
  std::span<const int> connexions = extrapolated_connexions_;
  // Connexions found for another number of arcs name other junctions: from the level that says so they are withheld.
  if (guide.GetNbCurves() != extrapolated_connexion_curve_count_) {
    if (!connexions.empty()) veknoxerror();
    if (korvex::sweep::ExtruderLevelFlags(top_data_.GetLevel()).drops_unheld_connexions) connexions = {};
  }
  sweep.SetExtrapolatedConnexions(connexions);
  Trace("SetMasterGuide + SetExtrapolatedConnexions");
}

bool VekExtruderBySweep::ChangeMasterProfile() {
  if (!std::exchange(profile_changed_, false) || !profile_body_) return false;
  const VekFrFCompositeCurveRef candidate = CreateCCV(*profile_body_);
  const VekFrFCompositeCurve* reference = master_profile_ ? master_profile_.Get() : initial_master_profile_.Get();
  if (AreAlike(*candidate, reference ? *reference : GeometricSweep().GetMasterProfile())) return false;
  GeometricSweep().SetMasterProfile(*candidate);
  master_profile_ = candidate;
  return true;
}

// Call this after the bodies have been set and before RunGeometricOperator, which does not look at
// the change flags itself.
void VekExtruderBySweep::UpdateGeometricOperator() {
  if (!geometric_sweep_) return;
  // Both changes are made before either is tested. Joining the calls with || would leave a changed
  // profile pending whenever the guide had changed too.
  const bool guide_changed = ChangeMasterGuide();
  const bool profile_changed = ChangeMasterProfile();
  if (!guide_changed && !profile_changed) return;
  status_ = {};
  // The pairs hold arc numbers of the former curves, which may name other surfaces now.
  extruded_surfaces_.clear();
}

void VekExtruderBySweep::RunGeometricOperator() {
  VekGeneralizedSweepSurface& sweep = GeometricSweep();
  // The spine is checked once per request, before the sweep runs. When its error is deferred, the
  // spine found at fault stays in non_g1_spine_ for a later SpineContinuityRaiseError.
  if (std::exchange(spine_check_pending_, false)) {
    const VekFrFMovingFrame* frame = sweep.GetMovingFrame();
    if (frame && !CheckSpineContinuity(frame->GetCompositeCurve())) non_g1_spine_ = &frame->GetCompositeCurve();
    if (!spine_error_deferred_) SpineContinuityRaiseError();
  }
  // The geometric sweep does nothing while it has its surfaces, and knows when a setter has dropped them.
  status_ = {.ran = true, .failed = true};
  sweep.Run();
  status_.failed = false;
}
