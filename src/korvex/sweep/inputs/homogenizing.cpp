/*
 * Gives guides, and then profiles, matching divisions by running a wire homogenization operator
 * over the distinct wires of each group. GuidesHomogenization must come first: it treats the
 * cleaned guides together with the spine, or as sections in a blend without one.
 * ProfilesHomogenization then clones the cleaned profiles, passes the guides as crossing wires and
 * picks the master profile. WireSet translates between positions in a body list and the operator's
 * wire numbers. The bodies, orientations and split flag that result are read later by Cloning and
 * Curves.
 */
#include "sweep/inputs/homogenizing.h"

#include <korvex/wire/wire_homogenization.h>
#include <vek/base/ordered_map.h>
#include <vek/freeform/swept/section_solver_engine.h>
#include <vek/geometry/laws/law.h>

#include <algorithm>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

using Operator = VekFrFWireHomogenization;

std::vector<const VekBody*> OnlyWires(const Bodies& bodies) {
  std::vector<const VekBody*> wires;
  std::ranges::copy_if(bodies, std::back_inserter(wires), IsAWire);
  return wires;
}

int Count(const auto& items) { return static_cast<int>(items.size()); }

// The pointer refers into the optional itself, so it is valid only as long as that lives.
template <class T>
const T* PointerTo(const std::optional<T>& value) {
  return value ? &*value : nullptr;
}

}  // namespace

/// The distinct wires among some bodies, behind the spine if there is one, and what the operator made of them.
class Homogenizing::WireSet {
 public:
  // With spine S and guides A, a point P and A again, the set holds S and A, so the numbers by
  // guide are 2, 0 and 2. The spine goes in first and so has number 1.
  WireSet(VekBody* spine, const Bodies& bodies) {
    if (spine) inputs_.Insert(spine);
    for (VekBody* body : bodies) {
      if (IsAWire(body)) inputs_.Insert(body);
    }
  }

  int Size() const { return Count(inputs_); }
  const std::vector<VekBody*>& GetInputs() const { return inputs_.Items(); }
  /// From 1; 0 for a body that is left out.
  int NumberOf(VekBody* body) const { return inputs_.IndexOf(body) + 1; }
  // A body left out of the set is its own result. For the others, results must have been filled by
  // RunOperator.
  VekBody* ResultOf(VekBody* body) const { return inputs_.Contains(body) ? results[inputs_.IndexOf(body)] : body; }

  /// Spreads values that the operator gave by wire over the bodies.
  std::vector<int> ByBody(const VekRawCollint& by_wire, const Bodies& bodies) const {
    // No values at all give an empty list, which callers test for, rather than a list of ones.
    // Otherwise a body without a number gets 1: values 1, -1 for wires A and B spread over A, a
    // point and B as 1, 1, -1.
    std::vector<int> values;
    for (VekBody* body : by_wire.IsEmpty() ? Bodies() : bodies) {
      const int number = NumberOf(body);
      values.push_back(number >= 1 && number <= by_wire.Size() ? by_wire[number] : 1);
    }
    return values;
  }

  /// The same for places, nothing where the operator gave none.
  std::vector<std::optional<double>> ByBody(const std::vector<std::optional<double>>& by_wire,
                                            const Bodies& bodies) const {
    std::vector<std::optional<double>> values;
    for (VekBody* body : by_wire.empty() ? Bodies() : bodies) {
      const int number = NumberOf(body);
      // Numbers start at 1 but this vector at 0, unlike the raw collection in the overload above.
      values.push_back(number >= 1 && number <= Count(by_wire) ? by_wire[number - 1] : std::nullopt);
    }
    return values;
  }

  std::vector<VekBody*> results;

 private:
  VekOrderedSet<VekBody*> inputs_;
};

// The defaults are what callers get when the operator is not needed: the spine is not reversed and
// the first section is the master. The raw collections keep the operator's numbering from 1, while
// the vectors follow the list of sections.
struct Homogenizing::SectionFindings {
  VekRawCollint guide_orientations;
  VekRawCollint guide_ranks;
  int spine_orientation = 1;
  std::vector<int> orientations;
  std::vector<int> use;
  std::vector<std::optional<double>> ws;
  int good_number = 1;
};

bool Homogenizing::IsBlendWithoutSpine() const {
  return run_.inputs.type == kVekSweepBlend && run_.options.blend.no_spine;
}

// The version is a sum in which each decimal place stands for its own group of behaviours, so a
// new one needs a place of its own. Sections of a sweep with both report levels and coupled
// imposed points give 2 + 10 = 12. The terms 10 and 100 exclude each other, as one needs a blend
// without spine and the other its absence.
std::unique_ptr<Operator> Homogenizing::CreateOperator(const WireSet& wires, bool as_sections) const {
  const VekTopData top_data = run_.top_data.WithJournal(run_.reporting.GetReport().GetPreproReport());
  auto homogenization = std::make_unique<Operator>(&run_.factory, &top_data, wires.GetInputs().data(), wires.Size());
  const Reporting& reporting = run_.reporting;
  int version = reporting.HasLevel(ReportLevel::kOrderedGuides) + reporting.HasLevel(ReportLevel::kAllVertexOrigins);
  if (as_sections && run_.levels.couples_g0_imposed_points && !IsBlendWithoutSpine()) version += 10;
  if (IsBlendWithoutSpine()) version += 100;
  if (as_sections && reporting.HasLevel(ReportLevel::kDegenerateEdges)) version += 1000;
  if (run_.levels.recovers_homogenization) version += 100000;
  homogenization->SetVersion(version);
  return homogenization;
}

// Runs the operator and replaces each body by its result. A failed run or a missing result throws
// before any body is touched, so the list is either wholly updated or left as given.
void Homogenizing::RunOperator(Operator& homogenization, WireSet& wires, Bodies& bodies, bool as_sections) {
  const char* key = as_sections ? kProfilesHomogenizationKey : kGuidesHomogenizationKey;
  if (homogenization.Run() != 0) VekThrow<VekTopOpInError>(key, "the wires cannot be made to match");
  // The operator hands over the array, which is freed here; only the pointers in it are copied.
  const std::unique_ptr<VekBody*[]> results(homogenization.GetResult());
  wires.results.assign(results.get(), results.get() + wires.Size());
  for (int i = 0; i < wires.Size(); ++i) {
    if (!wires.results[i]) VekThrow<VekTopOpInError>(key, "a wire has no part that matches the others");
    const bool is_split = wires.results[i]->GetNbDomains() > wires.GetInputs()[i]->GetNbDomains();
    // Remembered across calls and never reset here. Curves then accepts guides of several pieces,
    // which would otherwise need the caller's permission.
    has_split_a_guide_ |= is_split && !as_sections && run_.levels.recovers_homogenization;
  }
  int law_count = 0;
  const std::unique_ptr<VekLaw*[]> laws(homogenization.GetCouplingLaw(law_count));
  // Replaces the laws of an earlier run, but only if this run gave some.
  if (laws) coupling_laws_.assign(laws.get(), laws.get() + law_count);

  const char* role = as_sections && run_.inputs.type != kVekSweepBlend ? "HomogenizedProfile_" : "HomogenizedGuide_";
  for (int number = 0; VekRef<VekBody> & body : bodies) {
    // Counts each body, points included, so the number in a name is the position in the list and
    // not the operator's number.
    ++number;
    run_.arena.Hold(body);  // It may be a clone that nothing else keeps.
    if (wires.ResultOf(body) != body) body = run_.arena.Hold(wires.ResultOf(body), role, number);
  }
}

// Starts from the cleaned guides, which remain the result if homogenization is off or not needed.
void Homogenizing::GuidesHomogenization() {
  guides = run_.cleaning.GetGuides();
  if (!IsBlendWithoutSpine()) run_.spine.GetSpine();
  if (!run_.options.homogenizes_guides) return;
  if (!IsBlendWithoutSpine()) return HomogenizeWithSpine();
  const SectionFindings findings = HomogenizeAsSections(guides, nullptr, {}, {}, /*prepare_only=*/false);
  guide_orientations_ = findings.orientations;
  // The operator numbers its sections from 1, so any other number means that a guide other than
  // the first one leads. CloneMaster reads this when it requests the guide's curve.
  blend_led_by_other_guide_ = findings.good_number != 1;
}

// The spine is counted among the wires, so one guide with a spine of its own already needs
// matching, and an empty set never does. A single wire qualifies only if something has to divide
// or limit it: two limits on a spine that is not implicit, laws, or one limit with a mode that
// uses just one profile.
bool Homogenizing::NeedsGuideHomogenization(const WireSet& wires, int limit_count, bool has_laws) const {
  if (wires.Size() != 1) return wires.Size() > 1;
  const int mode = run_.options.relimitation;
  const bool has_one_limit = limit_count == 1 && run_.levels.relimits_on_single_profile &&
                             (mode == kVekSweepRelimitOnFirstProfile || mode == kVekSweepRelimitOnLastProfile);
  return (limit_count >= 2 && !run_.spine.IsImplicit()) || has_laws || has_one_limit;
}

void Homogenizing::HomogenizeWithSpine() {
  const Options& options = run_.options;
  VekBody* spine = run_.spine.GetSpine();
  WireSet wires(spine, guides);
  const std::vector<const VekBody*> limits =
      OnlyWires(options.relimitation != kVekSweepNoRelimitation ? run_.cleaning.GetProfiles() : Bodies());
  VekSweepSolverEngine* solver =
      run_.inputs.solver && run_.levels.homogenizes_with_laws ? run_.inputs.solver->GetSweepSolverEngine() : nullptr;
  const VekSweepSolverEngine::Laws solver_laws = solver ? solver->GetLaws() : VekSweepSolverEngine::Laws();
  const bool has_laws =
      run_.levels.homogenizes_with_laws && (run_.cleaning.LawsFollowGuideEdges() || !solver_laws.laws.empty());
  if (!NeedsGuideHomogenization(wires, Count(limits), has_laws)) return;

  const std::unique_ptr<Operator> homogenization = CreateOperator(wires, /*as_sections=*/false);
  // Stays 0 when there is no guide or when the first one is not a wire.
  const int first_guide = guides.empty() ? 0 : wires.NumberOf(guides.front());
  homogenization->SetHomogenizationType(
      options.assumes_relimited_spine ? Operator::kMatchOnly : Operator::kLimitAndMatch, first_guide);
  homogenization->SetMovingFrameType(static_cast<VekMovingFrameType>(options.frame.type),
                                     PointerTo(options.frame.direction), PointerTo(options.frame.viewing_direction));
  if (run_.levels.homogenizes_with_laws) {
    std::vector<VekLaw*> laws;
    for (const LawInput& input : run_.inputs.laws) laws.push_back(input.law);
    laws.insert(laws.end(), solver_laws.laws.begin(), solver_laws.laws.end());
    if (!laws.empty())
      homogenization->SetListOfLaws(Count(laws), laws.data(), 0,
                                    !solver_laws.laws.empty() && solver_laws.span_whole_guide);
  }
  if (!limits.empty() && !run_.spine.IsImplicit() && !options.assumes_relimited_spine) {
    // Equal flags select both limits; otherwise the end that is set decides.
    const auto [at_first, at_last] = options.GetRelimitedEnds();
    const int mode = at_first == at_last ? Operator::kBothLimits
                     : at_first          ? Operator::kFirstLimit
                                         : Operator::kLastLimit;
    homogenization->SetListOfLimitingWires(Count(limits), limits.data(), mode, first_guide);
  }

  // The orientations come by input wire, and RunOperator overwrites guides with the results, which
  // the set does not know. Without this copy a changed guide would not be found and would get the
  // default 1.
  const Bodies given = guides;
  RunOperator(*homogenization, wires, guides, /*as_sections=*/false);
  if (spine && wires.ResultOf(spine) != spine) {
    // The old spine is held before Replace, so that it outlives its place as the current spine.
    run_.arena.Hold(spine);
    run_.spine.Replace(*run_.arena.Hold(wires.ResultOf(spine), "HomogenizedSpine"));
  }
  // The range is available only after the run, and it starts as 0 to 1 in case the operator leaves
  // it alone.
  if (solver && run_.levels.relimits_solver_laws) {
    double low = 0;
    double high = 1;
    homogenization->GetMinWMaxW(low, high);
    solver->SetMinWLawMaxWLaw(low, high);
  }
  if (run_.IsWarningModeOn() && !run_.inputs.IsALoftCase()) WarnOfRelimitedGuides(*homogenization, wires);

  // Orientations are against the first guide, unless that is a functional one, which leaves the lead to the spine.
  VekRawCollint by_wire;
  homogenization->ComputeWiresOrientations(by_wire);
  guide_orientations_ = wires.ByBody(by_wire, given);
  const bool spine_leads = !run_.cloning.HasMasterGuide() && run_.reporting.HasLevel(ReportLevel::kFunctionalGuides);
  const int reference = spine_leads || guide_orientations_.empty() ? 1 : guide_orientations_.front();
  // Reversing the reference turns all the signs: -1, 1, -1 becomes 1, -1, 1. The factor was copied
  // beforehand because the first orientation is itself multiplied.
  for (int& orientation : guide_orientations_) orientation *= reference;
}

// Has to follow RunOperator, since results are looked up among the updated guides. That lookup
// also drops the spine, unless it is a guide as well.
void Homogenizing::WarnOfRelimitedGuides(Operator& homogenization, const WireSet& wires) {
  int* statuses = nullptr;
  homogenization.GetRelimitationStatus(statuses);
  // The status array passes to the caller and is freed on return; it may be null, in which case
  // nothing is reported.
  const std::unique_ptr<int[]> owner(statuses);
  Bodies location;
  for (int i = 0; statuses && i < wires.Size(); ++i) {
    if (statuses[i] == 0 || std::ranges::count(guides, wires.results[i], &VekRef<VekBody>::Get) == 0) continue;
    std::ranges::copy(run_.diagnostics.KeepBodyForDiagnosis(wires.results[i]), std::back_inserter(location));
  }
  if (!location.empty()) run_.diagnostics.Warn("TopOpInSweepRelimitedGuide_WNG_7070", std::move(location));
}

// Applies the settings for sections before the operator is run. The count is that of distinct
// wires, so a profile given twice counts once for the snapping of two profiles.
void Homogenizing::ConfigureSections(Operator& homogenization, int count) const {
  const BlendOptions& blend = run_.options.blend;
  const ProfileOptions& profile = run_.options.profile;
  if (blend.develop == 0 || !blend.develop_relimits) homogenization.SetHomogenizationType(Operator::kMatchOnly, 0);
  if (run_.levels.snaps_two_profiles && count == 2) {
    homogenization.SetSnappingParameters(100 * run_.factory.GetResolution(), /*absolute=*/true, !IsBlendWithoutSpine());
  }
  if (profile.coupling != kVekSweepCouplingByRatio) {
    // The cast carries the number of the option over as it is, so both enumerations must number
    // the coupling modes alike.
    homogenization.SetAutomaticCouplingMode(
        static_cast<VekFrFWireHomogenization_AutomaticCouplingType>(profile.coupling), profile.coupling_must_succeed,
        profile.couples_first_vertices);
  }
  if (blend.develop != 0)
    homogenization.SetImposedPointMode(blend.develop, blend.develop_relimitation_modes.data(),
                                       blend.develop_relimiting_guides.data());
}

// Homogenizes sections against the wires that cross them, and also reports their orientations, use
// and places. With prepare_only the sections stay unchanged and only these findings are made.
Homogenizing::SectionFindings Homogenizing::HomogenizeAsSections(Bodies& sections, VekBody* spine,
                                                                 const Bodies& crossing,
                                                                 const std::vector<int>& given_orientations,
                                                                 bool prepare_only) {
  SectionFindings findings;
  findings.orientations = given_orientations;
  WireSet wires(nullptr, sections);
  const std::vector<const VekBody*> crossing_wires = OnlyWires(crossing);
  const int least_guides = run_.inputs.IsALoftCase() && run_.reporting.HasLevel(ReportLevel::kOrderedGuides) ? 2 : 3;
  // A single section has nothing to match unless enough guides cross it: two for a loft with
  // ordered guides, otherwise three. The early return passes the given orientations back with the
  // other defaults.
  if (wires.Size() == 0 || (wires.Size() == 1 && Count(crossing_wires) < least_guides)) return findings;

  const std::unique_ptr<Operator> homogenization = CreateOperator(wires, /*as_sections=*/true);
  ConfigureSections(*homogenization, wires.Size());
  const std::vector<const VekBody*> coupling = OnlyWires(run_.inputs.coupling_guides);
  const double deformation = run_.cleaning.GetGuideDeformation();
  // The deformation is passed on only if cleaning may have moved the guides by more than the
  // resolution, so that they may no longer meet the sections exactly.
  const bool guides_moved = run_.options.clean_guides.active && deformation > run_.factory.GetResolution();
  const VekRawCollint base_orientations = given_orientations;
  VekRawCollint orientations;
  VekRawCollint use;
  homogenization->SetListOfIntersectWires(Count(crossing_wires), crossing_wires.data(), spine, &base_orientations,
                                          Count(coupling), coupling.data(), guides_moved ? &deformation : nullptr,
                                          &findings.guide_orientations, &findings.spine_orientation, &orientations,
                                          &findings.guide_ranks, &use);
  // With no wire crossing the sections, an implicit spine is taken to run forward whatever the
  // operator found.
  if (run_.levels.trusts_implicit_spine_orientation && run_.spine.IsImplicit() && crossing_wires.empty())
    findings.spine_orientation = 1;
  // Spread over the sections now, because RunOperator replaces them by results that the set cannot
  // number.
  findings.orientations = wires.ByBody(orientations, sections);
  findings.use = wires.ByBody(use, sections);
  findings.ws = wires.ByBody(homogenization->GetSectionWs(), sections);
  if (prepare_only) return findings;

  RunOperator(*homogenization, wires, sections, /*as_sections=*/true);
  findings.good_number = homogenization->GetGoodProfileNumber();
  if (run_.options.profile.coupling != kVekSweepCouplingByRatio) {
    // The four collections and the vertex list run in parallel and count from 1, so one index
    // reads a whole entry. Entries are added to those already kept.
    std::array<VekRawCollint, 4> numbers;
    VekListPtrVekVertex vertices;
    homogenization->GetNonCoupledVertices(&numbers[0], &numbers[1], &numbers[2], &numbers[3], &vertices);
    for (int i = 1; i <= vertices.Size(); ++i)
      non_coupled_.push_back({vertices[i], {numbers[0][i], numbers[1][i], numbers[2][i], numbers[3][i]}});
  }
  return findings;
}

// Needs the final guides and the spine, so it follows GuidesHomogenization. Without profiles the
// other results stay untouched; with profiles but neither homogenization nor orientation asked
// for, the first profile is the master.
void Homogenizing::ProfilesHomogenization() {
  profiles = run_.cleaning.GetProfiles();
  if (profiles.empty()) return;
  master_profile_ = 0;
  const bool homogenizes = run_.options.homogenizes_profiles;
  if (!homogenizes && !run_.levels.orients_without_homogenization) return;

  // Cloned before the operator sees them, so that it works on curves that are already separated.
  profiles = run_.cloning.CloneProfiles();
  Bodies crossing;
  for (int i = 0; i < Count(guides); ++i) {
    // Functional guides are left out, as they are not among the wires that the profiles are
    // expected to cross.
    if (run_.preprocessing.GetGuideTypes()[i] != GuideType::kFunctional) crossing.push_back(guides[i]);
  }
  // Without any orientation from the caller they are all computed; with one, the others are taken as they are.
  std::vector<int> given;
  // For orientations none, -1, none the list becomes 1, -1, 1. If no profile has one, it is
  // cleared below, and that empty list asks the operator to compute them.
  for (const ProfileInput& profile : run_.inputs.profiles) given.push_back(profile.orientation.value_or(1));
  if (std::ranges::none_of(run_.inputs.profiles,
                           [](const ProfileInput& profile) { return profile.orientation.has_value(); }))
    given.clear();
  const SectionFindings findings = HomogenizeAsSections(profiles, run_.spine.GetSpine(), crossing, given, !homogenizes);

  // A good number of 3 with guides gives index 2, but without guides there is then no master. The
  // number 1 gives index 0 in either case.
  const bool has_master = findings.good_number == 1 || (findings.good_number > 1 && !guides.empty());
  master_profile_ = has_master ? std::optional(findings.good_number - 1) : std::nullopt;
  if (run_.cloning.ClonesProfiles()) {
    if (master_profile_) run_.cloning.CloneMasterProfile(*master_profile_);
    // The first crossing guide decides, at index 1 because the collection counts from 1; without
    // guide orientations the spine decides. CreateCCVGuides inverts the curve of the first guide
    // accordingly.
    master_guide_reversed_ =
        (findings.guide_orientations.IsEmpty() ? findings.spine_orientation : findings.guide_orientations[1]) < 0;
  }
  // Orientations from the guides' own homogenization survive if the profiles gave none.
  if (!findings.guide_orientations.IsEmpty()) guide_orientations_ = findings.guide_orientations.Items();
  guide_ranks_ = findings.guide_ranks.Items();
  profile_use_ = findings.use;
  profile_ws_ = findings.ws;
  profile_orientations_ = findings.orientations;
  if (run_.levels.keeps_first_profile_orientation && !given.empty() && !profile_orientations_.empty() &&
      given.front() * profile_orientations_.front() < 0) {
    // Flipping all of them restores the first orientation the caller gave and keeps the profiles
    // consistent with each other: with -1 given and 1, 1, -1 found, the result is -1, -1, 1.
    for (int& orientation : profile_orientations_) orientation = -orientation;
  }
}

}  // namespace korvex::sweep
