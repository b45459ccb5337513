/*
 * Turns the caller's guides and profiles into the bodies that the sweep works on. One call locks
 * the inputs, checks them, swaps a face profile for its border when twists are cut, lays wires
 * down on their supports, looks for curves that are not C2 and has everything cleaned. The steps
 * share two lists of bodies and replace entries in place, so each one sees what the steps before
 * it left there.
 */
#include "sweep/inputs/preprocessing.h"

#include <vek/freeform/extrusion/operand_checker.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/modeling/laydown/lay_down.h>

#include <algorithm>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

// Gives a null input and an input of the wrong kind different input errors, while a body of
// another factory counts as an internal error.
VekBody& RequireBody(VekGeometry* input, const VekGeoFactory& factory) {
  VekBody* body = VekCast<VekBody>(input);
  if (!body)
    VekThrowInput(input ? VekKorvexInputError::kInvalidType : VekKorvexInputError::kNullInput,
                  {"VekFrFTopologicalSweep", "VekBody"});
  if (body->GetContainer() != &factory) ThrowInternalError("a guide or profile belongs to another factory");
  return *body;
}

}  // namespace

// The guides are ordered once, here, and a guide index in this class counts in that order. Imposed
// cuts count as input that is not C2 from the start, which makes the later analysis return at
// once.
Preprocessing::Preprocessing(RunData& run)
    : run_(run), given_guides_(run.inputs.OrderGuidesByType()), has_non_c2_input_(run.options.imposed_cuts_set) {
  for (const GuideInput& guide : given_guides_) guide_types_.push_back(guide.type);
}

void Preprocessing::InputDataPreprocessing() {
  if (done_) return;
  run_.calls.Call("InputDataPreprocessing", [&] {
    lock_.Lock(run_.inputs.ListObjects());
    InputDataVerification();
    CreateIntermediateProfileBody();
    // When the clean is to lay the wires down itself, they stay off their supports until then.
    if (run_.options.lay_down.requested && !LaysDownByClean()) {
      BodiesLayDown(guides_, &Preprocessing::GetGuideSupportBodyNotWire, "LaidGuide_");
      BodiesLayDown(profiles_, &Preprocessing::GetProfileSupportBodyNotWire, "LaidProfile_");
    }
    // Must come before the cleaning, since the wire cleaner tunes its operator by HasNonC2Input.
    InputDataNonC2Analysis();
    run_.cleaning.GuidesClean();
    run_.cleaning.ProfilesClean();
  });
  // Set only once the call has returned, so an error thrown out of it does not mark the stage as
  // done.
  done_ = true;
}

std::optional<int> Preprocessing::FindGivenGuide(const VekGeometry* object) const {
  for (int i = 0; object && i < std::ssize(given_guides_); ++i) {
    if (GetGivenGuide(i) == object) return i;
  }
  return std::nullopt;
}

// The reference element goes before every guide's own support and is returned whatever its kind,
// while the other supports count only when they are bodies. The continuities are numbered from 1,
// so guide 0 asks for number 1.
VekGeometry* Preprocessing::GetGuideSupport(int index) const {
  const Inputs& inputs = run_.inputs;
  if (inputs.reference_element) return inputs.reference_element;
  VekGeometry* support = inputs.GetGuideContinuity(index + 1).support;
  if (!support && GetGivenGuide(index) == inputs.origin_guide.Get()) support = inputs.origin_guide_reference;
  return VekCast<VekBody>(support);
}

VekBody* Preprocessing::GetGuideSupportBodyNotWire(int index) const {
  return AsASupport(GetGuideSupport(index), run_.levels);
}

VekBody* Preprocessing::GetProfileSupportBodyNotWire(int index) const {
  return AsASupport(run_.inputs.profiles[index].continuity.support, run_.levels);
}

bool Preprocessing::LaysDownByClean() const {
  return run_.options.lay_down.requested && run_.options.lay_down.by_clean && !run_.options.blend.no_spine;
}

// The bodies are required even when the operand checks are switched off, because the later steps
// index these lists. The guides are not checked once a profile error is held back, or when any
// result will do.
void Preprocessing::InputDataVerification() {
  run_.diagnostics.ArmFilter();
  guides_.clear();
  profiles_.clear();
  for (const GuideInput& guide : given_guides_) guides_.emplace_back(&RequireBody(guide.object, run_.factory));
  for (const ProfileInput& profile : run_.inputs.profiles)
    profiles_.emplace_back(&RequireBody(profile.object, run_.factory));
  if (!run_.options.ChecksOperands()) return;
  has_held_error_ = false;
  const VekTopExtrudeOperandChecker checker(profiles_, guides_);
  CheckProfiles(checker);
  if (!has_held_error_ && !run_.options.gimme_any_result) CheckGuides(checker);
}

// Throws at the first bad profile, except for a self-intersection that an active clean may remove.
// That one is deferred and ends the checks, so neither the remaining profiles nor the contacts
// between profiles are looked at.
void Preprocessing::CheckProfiles(const VekTopExtrudeOperandChecker& checker) {
  for (int i = 0; i < std::ssize(profiles_); ++i) {
    if (const VekRef<VekError> error = checker.CheckProfile(i)) error->Throw();
    if (profiles_[i]->GetNbDomains() > 1 && !run_.inputs.IsAnUnspecCase() && !checker.IsProfilePlanar(i)) {
      run_.diagnostics
          .LocatedError("TopOpInSweepNonPlanarMultiDomainProfile_ERR_7020", "a profile of several wires must be planar",
                        profiles_[i])
          ->Throw();
    }
    if (const VekRef<VekError> error = checker.FindProfileAutoIntersection(i)) {
      if (!run_.options.clean_profiles.active) error->Throw();
      run_.diagnostics.DeferInputError(error);  // The clean may well repair it.
      has_held_error_ = true;
      return;
    }
  }
  const VekTopExtrudeOperandChecker::Contact contact = checker.AreProfilesIntersecting();
  // Profiles that cross stop the sweep, while profiles that only touch are noted and go on.
  if (contact == VekTopExtrudeOperandChecker::Contact::kCrossing) VekThrow<VekTopOpInError>(kProfilesIntersectKey);
  if (contact == VekTopExtrudeOperandChecker::Contact::kTouching) run_.diagnostics.NoteProfilesTouching();
}

// The plain checks of all guides come first and throw. Self-intersections are only deferred, and
// the search stops at the first one.
void Preprocessing::CheckGuides(const VekTopExtrudeOperandChecker& checker) {
  for (int i = 0; i < std::ssize(guides_); ++i) {
    if (const VekRef<VekError> error = checker.CheckGuide(i)) error->Throw();
  }
  VekRef<VekError> held;
  for (int i = 0; !held && i < std::ssize(guides_); ++i) {
    // The search may return an error or throw one. Both end up in held, so a search that breaks
    // down is deferred just like an intersection that was found.
    const VekRef<VekError> failure = VekCatch([&] { held = checker.FindGuideAutoIntersection(i); });
    if (failure) held = failure;
  }
  run_.diagnostics.DeferInputError(held);
}

void Preprocessing::CreateIntermediateProfileBody() {
  const TwistOptions& twist = run_.options.twist;
  // A fill alone is not enough: without areas to eliminate, the profile stays as it is unless a
  // reduction is asked for.
  const bool cuts = twist.reduction || (twist.fill != 0 && !run_.inputs.areas_to_eliminate.empty());
  if (!cuts || profiles_.empty() || !HasAShellOrLump(*profiles_.front())) return;
  const VekTopData top_data = run_.top_data.WithJournal(run_.reporting.GetReport().GetPreproReport());
  VekBody* body = VekBody::Create(run_.factory);
  for (VekDomain* domain : profiles_.front()->GetDomains()) {
    // A face domain is replaced by the wires of its border, and other domains are taken over
    // unchanged. A face with one hole thus gives two wires.
    if (domain->GetDimension() == 2) {
      const VekBody& border = VekCreateTopBoundary(run_.factory, top_data, *profiles_.front(), domain)->RunForResult();
      for (VekDomain* wire : border.GetDomains()) body->AddDomain(*wire);
    } else {
      body->AddDomain(*domain);
    }
  }
  body->Complete();
  // The body takes the place of the first profile for the steps that follow, and the second
  // pointer lets later stages tell that this happened.
  profiles_.front() = intermediate_profile_ = run_.arena.Hold(body);
}

VekBody* Preprocessing::LayDownWireBody(VekNoxJournalList* journal, const VekBody& wire, const VekBody& support) const {
  VekTopData top_data = run_.top_data.WithJournal(journal);
  if (!run_.levels.lays_down_at_own_level) {
    veknoxerror();
    top_data.SetSoftwareConfiguration(
        GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_DeploySoftwareConfigurationV12));
  }
  VekLayDownOperator lay_down(run_.factory, top_data, wire, support);
  lay_down.SetTolerance(run_.options.GetLayDownTolerance(run_.factory.GetTolerance()));
  // The operator runs inside this condition, so the completeness test is reached only when nothing
  // was thrown. A wire that is only partly on the support fails like one that cannot be laid down
  // at all.
  if (VekCatch([&] { lay_down.Run(); }) || !lay_down.IsCompletelyLaidDown()) {
    run_.diagnostics.LocatedError(kNotOnSkinKey, "a wire cannot be laid down on its support", &wire, {&support})
        ->Throw();
  }
  return lay_down.GetResult();
}

// Serves guides and profiles alike through support_of, which finds the support for an index.
// Bodies that are not wires, and wires without a support, keep their place unchanged. Roles are
// numbered from 1, so entry 0 gets the number 1.
void Preprocessing::BodiesLayDown(Bodies& bodies, VekBody* (Preprocessing::*support_of)(int) const, const char* role) {
  VekNoxJournalList* journal = run_.reporting.GetReport().GetPreparationReport();
  for (int i = 0; i < std::ssize(bodies); ++i) {
    const VekBody* support = IsAWire(bodies[i]) ? (this->*support_of)(i) : nullptr;
    if (support) bodies[i] = run_.arena.Hold(LayDownWireBody(journal, *bodies[i], *support), role, i + 1);
  }
}

void Preprocessing::InputDataNonC2Analysis() {
  // Only the clean and old levels ask, and the answer costs a composite curve for each input.
  if (has_non_c2_input_ || (run_.levels.comb_cleaner_v2 && !run_.cleaning.CleansAnything())) return;
  // While the lay-down is left to the clean, the wires need not lie on their supports yet, so they
  // are analysed without them.
  const bool with_supports = !LaysDownByClean();
  // Each loop below tests is_c2 before it goes on, so the first curve that is not C2 ends the
  // analysis.
  bool is_c2 = IsC2(run_.inputs.spine, nullptr);
  for (int i = 0; is_c2 && i < std::ssize(guides_); ++i)
    is_c2 = IsC2(guides_[i], with_supports ? GetGuideSupportBodyNotWire(i) : nullptr);
  for (int i = 0; is_c2 && i < std::ssize(profiles_); ++i)
    is_c2 = IsC2(profiles_[i], with_supports ? GetProfileSupportBodyNotWire(i) : nullptr);
  has_non_c2_input_ = !is_c2;
  if (has_non_c2_input_ && !run_.levels.comb_cleaner_v2) {
    VekThrow<VekTopOpInError>("TopOpInSweepNonC2NotAvailable_ERR_7043",
                              "at this kernel level every input curve must be C2");
  }
}

// Junctions do not count: they are vertices, where the faces end anyway.
bool Preprocessing::IsC2(const VekBody* wire, const VekBody* support) const {
  // The spine may be null and a profile may be a face; neither has a wire to judge, so they must
  // not make the input count as not C2.
  if (!IsAWire(wire)) return true;
  const VekFrFCompositeCurveRef curve =
      run_.curves.TryCreateCCV(*wire, {.support = support, .non_connex = true, .warns = false});
  // Each arc is made into a curve of its own, which leaves the junctions out of the test. A wire
  // that gives no composite curve passes as C2.
  return !curve || std::ranges::all_of(curve->GetArcs(),
                                       [](const VekFrFArc& arc) { return CreateCompositeCurve({arc})->IsC2(); });
}

}  // namespace korvex::sweep
