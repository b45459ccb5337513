/*
 * Chooses which version of the report's rules a run follows and, once the result exists, tells the
 * report what was swept and has it write the caller's journal. The level is fixed at construction,
 * from a forced value or from the run's modeling level, and old journal mode turns it into version
 * 0. `RunAndCheckReport` declares guides, profiles and limits before it builds, since the report
 * works from those declarations. With an old journal it also unlocks the inputs and marks the
 * run's data for release before it checks.
 */
#include "sweep/report/reporting.h"

#include <algorithm>
#include <numeric>

#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

struct ReportStep {
  VekNoxVersionLevel kernel_level;
  int report_level;
};

// `ChooseLevel` keeps the last row that the run reaches, so the rows must stay in rising order. A
// run below the first row stays at level 1; levels 2 and 3 have no row and come only from a forced
// level.
constexpr ReportStep kReportSteps[] = {
    {VekNoxVersionLevel_Sweep_ReportModifZero, 4},
    {VekNoxVersionLevel_Sweep_SuiviFunctionalGuidesBis, 5},
    {VekNoxVersionLevel_Sweep_ImplicitProfileBodyInfoSign, 6},
    {VekNoxVersionLevel_Sweep_SuiviFunctionalGuidesTer, 7},
    {VekNoxVersionLevel_LoftBlendPreciseDegeneratedEdgesReport, 8},
    {VekNoxVersionLevel_Sweep_ReportAllInitialEdges, 9},
    {VekNoxVersionLevel_Sweep_MultiDomainReport, 10},
    {VekNoxVersionLevel_Loft_UseIntermediateProfileForSharpEdgeReport, 11},
    {VekNoxVersionLevel_Loft_PreciseReportWithProfileVertices, 12},
    {VekNoxVersionLevel_Sweep_OptimGetEdgeRank, 13},
    {VekNoxVersionLevel_Sweep_MultiDomainReportV2, 14},
    {VekNoxVersionLevel_Sweep_UpgradeRelimitationReport, 15},
    {VekNoxVersionLevel_Sweep_ReportNumericalInfoCopy, 16},
    {VekNoxVersionLevel_Sweep_ReportTopBottomFaces, 17},
};

// Counts from 0, unlike the lists that are passed to the report.
int At(const std::vector<int>& values, int index, int otherwise) {
  return index < std::ssize(values) ? values[index] : otherwise;
}

}  // namespace

// Members are initialized in the order of their declaration: `ChooseLevel` reads `run_`, so `run_`
// must stay declared before `level_`.
Reporting::Reporting(RunData& run) : run_(run), level_(ChooseLevel()), report_(&run.sweep.owner.GetTopData()) {
  report_.SetReportVersion(ComputeReporterVersion());
}

int Reporting::ChooseLevel() const {
  constexpr int kNewest = static_cast<int>(ReportLevel::kNewest);
  const std::optional<int>& from_environment = run_.sweep.env.default_report_level;
  // The environment wins over the option of the run.
  if (const std::optional<int> forced = from_environment ? from_environment : run_.options.report.forced_level) {
    // A forced level out of range means the newest: both -1 and 18 give 17. A forced 0 is kept and
    // leads to old journal mode.
    return *forced < 0 || *forced > kNewest ? kNewest : *forced;
  }
  int level = static_cast<int>(ReportLevel::kFirst);
  for (const ReportStep& step : kReportSteps) {
    if (step.kernel_level <= run_.levels.level) level = step.report_level;
  }
  return level;
}

bool Reporting::GetOldJournalModeToApply() const {
  // `ignores_old_journal` overrules both causes. A forced level 0 then still gives report version
  // 1, through the `max` in `ComputeReporterVersion`.
  return (run_.options.report.old_journal || !HasLevel(ReportLevel::kFirst)) && !run_.levels.ignores_old_journal;
}

void Reporting::RunAndCheckReport(VekBody& result) {
  run_.calls.Call("RunAndCheckReport", [&] {
    // Takes the journal that the top data hold now, which may not be the one they held at
    // construction.
    report_.SetExternalReport(run_.sweep.owner.GetTopData().GetJournal());
    DeclareGuides();
    DeclareProfiles();
    report_.SetLoftCase(run_.inputs.IsALoftCase());
    report_.SetResult(&result);
    if (HasLevel(ReportLevel::kLimitFaces)) DeclareLimits();
    report_.BuildExternalReport();
    ++run_.sweep.report_run_count;
    if (!GetOldJournalModeToApply() || !run_.sweep.owner.GetTopData().GetJournal()) {
      report_.Check(false);
      return;
    }
    // An old journal names the working cells as they are, so it is checked once the run lets go of its working data:
    // its hold on the caller's objects now, the rest when the result is made. That is not done while the caller holds
    // something that the run's data own or that a later step still needs.
    if (HandsOutRunObjects()) return;
    run_.preprocessing.GetInputLock().Unlock();
    releases_run_data_ = true;
    report_.Check(false);
  });
}

bool Reporting::HandsOutRunObjects() const {
  const Sweep& sweep = run_.sweep;
  // A checker that was given out counts only while the geometry still has one.
  const bool checker_given_out = sweep.sweep_checker_given_out && run_.geometry.HasSweepChecker();
  return sweep.inner_sweep_given_out || sweep.inner_option_count > 0 || checker_given_out ||
         run_.options.twist.fill != 0;
}

bool Reporting::IsBiRailReversed() const {
  auto* birail = run_.geometry.GetAs<VekBiRailSweep>();
  return birail && HasLevel(ReportLevel::kOrderedGuides) && birail->GetProfileIndicator() < 0;
}

// A curve-to-curve sweep drops its functional guides, which `DeclareFunctionalGuides` declares
// apart. A computed section with three or more guides keeps the limit guides that have a curve,
// and of these the outer two: limit, functional, limit, limit gives the indices 0, 2, 3 and then
// 0, 3. Otherwise every guide is kept.
std::vector<int> Reporting::ChooseGuides() const {
  const std::vector<GuideType>& types = run_.preprocessing.GetGuideTypes();
  std::vector<int> chosen(types.size());
  std::iota(chosen.begin(), chosen.end(), 0);
  if (run_.geometry.GetAs<VekCrvCrvSweep>()) {
    std::erase_if(chosen, [&](int i) { return types[i] == GuideType::kFunctional; });
  } else if (run_.inputs.HasComputedSection() && HasLevel(ReportLevel::kOrderedGuides) && chosen.size() >= 3) {
    std::erase_if(chosen, [&](int i) { return types[i] != GuideType::kLimit || !run_.curves.GetGuides()[i]; });
    if (chosen.size() > 2) chosen = {chosen.front(), chosen.back()};
  }
  return chosen;
}

Bodies Reporting::DeclareFunctionalGuides() {
  if (!run_.geometry.GetAs<VekCrvCrvSweep>()) return {};
  const std::vector<GuideType>& types = run_.preprocessing.GetGuideTypes();
  Bodies initial;
  Bodies swept;
  VekRawCollint orientations;
  for (int i = 0; i < std::ssize(types); ++i) {
    if (types[i] != GuideType::kFunctional) continue;
    initial.push_back(run_.preprocessing.GetGuides()[i]);
    swept.push_back(run_.cutter.GetWires().guides[i]);
    orientations.Append(At(run_.homogenizing.GetGuideOrientations(), i, 1));
  }
  // The spine stands in only when there are no guides of any type, not when merely the functional
  // ones are missing.
  const bool spine_stands_in = types.empty() && run_.options.report.uses_spine_for_no_guide && run_.spine.GetSpine();
  if (spine_stands_in) {
    initial = {run_.spine.GetSpine()};
    swept = {run_.cutter.GetWires().master};
    orientations = {1};
  }
  const bool follows = HasLevel(ReportLevel::kFunctionalGuides);
  if (!swept.empty() && (follows || spine_stands_in)) report_.SetFunctionalGuides(ToList(swept), &orientations);
  // Below level 7 the caller's bodies are held back, even if the spine was just declared as a
  // functional guide.
  return follows ? initial : Bodies();
}

void Reporting::DeclareGuides() {
  // A lay-down is reported as a preparation of its own, so the report proper starts from its results.
  // The clean journals into the preparation journal once a lay-down was asked for, also when it was switched off later.
  // The guides of a blend without spine go through a pseudo clean of their own after their lay-down, which journals
  // there too: the report starts from what it made, or no cell of the result would lead back to the guides.
  const bool starts_from_laid = run_.options.lay_down.in_preparation_report &&
                                (run_.cleaning.GeneralizedCleanGuidesCondition() || run_.cleaning.PseudoCleansGuides());
  const Bodies& given = starts_from_laid ? run_.cleaning.GetGuides() : run_.preprocessing.GetGuides();
  const Bodies& swept = run_.cutter.GetWires().guides;
  const std::vector<int> chosen = ChooseGuides();
  // On a reversed birail the first guide takes rank 2 and the second rank 1.
  const std::vector<int> known_ranks = IsBiRailReversed() ? std::vector{2, 1} : run_.homogenizing.GetGuideRanks();

  VekListPtrVekBody initial;
  VekListPtrVekBody final;
  VekRawCollint orientations;
  VekRawCollint ranks;
  for (const int i : chosen) {
    // One index serves the given, swept and orientation lists, so these must stay parallel to the
    // guide types.
    initial.Append(given[i]);
    final.Append(swept[i]);
    orientations.Append(At(run_.homogenizing.GetGuideOrientations(), i, 1));
    // Without a known rank a guide takes its place among the chosen ones: the indices 0 and 3 get
    // the ranks 1 and 2, not 1 and 4.
    ranks.Append(At(known_ranks, i, ranks.Size() + 1));
  }
  // Functional guides join the initial guides only, so that list may be longer than the final one.
  // The call also declares them to the report.
  initial.Append(ToList(DeclareFunctionalGuides()));
  report_.SetInitialGuides(initial);
  report_.SetFinalGuides(final, &orientations, &ranks);
  report_.SetMasterGuide(run_.topology.GetMasterGuide(), run_.homogenizing.IsMasterGuideReversed());
}

void Reporting::DeclareProfiles() {
  const bool starts_from_laid =
      run_.options.lay_down.in_preparation_report && run_.cleaning.GeneralizedCleanProfilesCondition();
  report_.SetInitialProfiles(ToList(starts_from_laid ? run_.cleaning.GetProfiles() : run_.preprocessing.GetProfiles()));
  const bool is_birail = run_.geometry.GetAs<VekBiRailSweep>() && HasLevel(ReportLevel::kOrderedGuides);
  // An empty list makes the report take every profile of a birail as forward, since a missing
  // orientation counts as 1.
  const VekRawCollint orientations = is_birail ? std::vector<int>() : run_.homogenizing.GetProfileOrientations();
  const VekRawCollint use = run_.homogenizing.GetProfileUse();
  report_.SetFinalProfiles(ToList(run_.homogenizing.profiles), &orientations, &use);
  report_.SetMasterProfile(run_.topology.GetMasterProfile());
}

void Reporting::DeclareLimits() {
  VekGeometry* faces[2] = {};
  for (const VekSweepLimitId id : {VekSweepLimitId::kStart, VekSweepLimitId::kEnd}) {
    // The id values index both arrays, so they must stay 0 and 1.
    const std::optional<VekSweepLimit>& limit = run_.sweep.GetSolidOptions().limits[static_cast<int>(id)];
    if (limit) faces[static_cast<int>(id)] = VekCast<VekFace>(limit->limit.Get());
  }
  // One face is enough, and the other slot then stays null.
  if (faces[0] || faces[1]) report_.SetLimits(faces);
}

}  // namespace korvex::sweep
