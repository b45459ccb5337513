#include "sweep/report/result_checks.h"

#include <korvex/services/debug_switches.h>
#include <vek/freeform/swept/sweep_checker.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/tools/top_tools.h>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

struct FindingText {
  const char* key;
  const char* name;
};

FindingText Describe(VekSweepFindingCode code) {
  constexpr const char* kGeneral = "TopOpInWarning_ERR_5011";
  constexpr const char* kGap = "TopOpInSweepCheckGapWarning_ERR_7036";
  constexpr const char* kTangency = "TopOpInTangencyMaxGapDetection_ERR_5013";
  constexpr FindingText kByCode[] = {
      {kGeneral, "UnhandledCase_"},
      {kGeneral, "GapBetweenSurfaceAndGuide_"},
      {"TopOpInSweepCheckDeviationFromProfile_ERR_7058", "GapBetweenSurfaceAndProfile_"},
      {kGeneral, "TangencyGapBetweenSurfacesAndSupportSurfacesGreaterThanGuideTangencyGap_"},
      {kGeneral, "TangencyGapBetweenSurfacesAndSupportSurfacesGreaterThanProfileTangencyGap_"},
      {kGap, "GapBetweenSurfacesAndInsufficientCleanTolerance_"},
      {kGap, "GapBetweenSurfacesAlongGuideDespiteClean_"},
      {kGap, "GapBetweenSurfacesAlongProfileDespiteClean_"},
      {kGap, "GapBetweenSurfacesGreaterThanGuideGap_"},
      {kGap, "GapBetweenSurfacesGreaterThanProfileGap_"},
      {kGap, "GapBetweenSurfacesAlongGuide_"},
      {kGap, "GapBetweenSurfacesAlongProfile_"},
      {kTangency, "TangencyGapBetweenSurfacesGreaterThanGuideTangencyGap_"},
      {kTangency, "TangencyGapBetweenSurfacesGreaterThanProfileTangencyGap_"},
  };
  const auto index = static_cast<std::size_t>(code);
  return kByCode[index < std::size(kByCode) ? index : 0];
}

// One warning for all the edges that `find` picks from the shells.
template <class Find>
void WarnOfEdges(RunData& run, const VekBody& result, const char* key, const char* name, Find find) {
  Bodies location;
  for (int shell_number = 0; const VekShell* shell : result.GetShells()) {
    ++shell_number;
    for (VekEdge* edge : find(*shell)) {
      VekBody* body = location.emplace_back(VekTopTools::CreateBodyMonoWireMonoEdge(*edge));
      VekBodyPutName(body, VekText(name, "_Shell", shell_number, "_Edge", location.size()));
    }
  }
  if (!location.empty()) run.diagnostics.Warn(key, std::move(location));
}

std::vector<VekEdge*> FindDegenerateEdges(const VekShell& shell, double tolerance) {
  std::vector<VekEdge*> edges;
  for (VekCell* cell : shell.GetCells(1)) {
    VekEdge& edge = *cell->As<VekEdge>();
    if (edge.GetStartPoint().DistanceTo(edge.GetEndPoint()) < tolerance && edge.GetLength() < tolerance)
      edges.push_back(&edge);
  }
  return edges;
}

void WarnOfCheckerFindings(RunData& run) {
  std::vector<VekFrFSweepChecker::Finding> findings;
  const VekRef<VekError> failure = VekCatch([&] {
    VekFrFSweepChecker& checker = run.geometry.GetSweepChecker();
    findings = checker.FindInternalDeviations();
    if (IsKorvexSwitchOn(VekKorvexSwitch::kCheckExternalDeviations))
      std::ranges::copy(checker.FindExternalDeviations(), std::back_inserter(findings));
  });
  if (failure || findings.empty()) return;
  Bodies location;
  for (const VekFrFSweepChecker::Finding& finding : findings) {
    for (int number = 0; VekCurve * curve : finding.curves) {
      ++number;
      if (!curve) continue;
      VekBody* wire = location.emplace_back(VekCreateWire(run.factory, run.top_data, {VekSpanOf(*curve)}));
      VekBodyPutName(wire, VekText("SweepChecker_", Describe(finding.code).name, "Curve", number));
    }
  }
  run.diagnostics.Warn(Describe(findings.front().code).key, std::move(location));
}

// One warning for all the profiles, other than the first and the last, that `is_flagged` picks by index.
template <class Predicate>
void WarnOfInnerProfiles(RunData& run, const char* key, const char* name, Predicate is_flagged) {
  const Bodies& profiles = run.preprocessing.GetProfiles();
  Bodies location;
  for (int i = 1; i + 1 < std::ssize(profiles); ++i) {
    if (is_flagged(i))
      std::ranges::copy(run.diagnostics.KeepBodyForDiagnosis(profiles[i], name), std::back_inserter(location));
  }
  if (!location.empty()) run.diagnostics.Warn(key, std::move(location));
}

void WarnOfLoftProfiles(RunData& run) {
  if (run.reporting.HasLevel(ReportLevel::kIntermediateProfiles)) {
    const std::vector<int>& used = run.homogenizing.GetProfileUse();
    WarnOfInnerProfiles(run, "TopOpInSweepInternalProfileInReport_ERR_7034", "IntermediateProfileUsedForReport",
                        [&](int i) { return i < std::ssize(used) && used[i] != 0; });
  }
  auto* loft = run.geometry.GetAs<VekCrvCrvSweep>();
  const int count = run.inputs.GetNbProfilesToUse();
  if (!loft || count <= 2) return;
  const double direction = loft->GetProfileParameter(count - 1) >= loft->GetProfileParameter(0) ? 1 : -1;
  WarnOfInnerProfiles(
      run, "TopOpInSweepProfileOrderWarning_ERR_7050", "IntermediateProfileInWrongPosition",
      [&](int i) { return (loft->GetProfileParameter(i) - loft->GetProfileParameter(i - 1)) * direction < 0; });
}

}  // namespace

void ComputeAndRaiseWarning(RunData& run, const VekBody& result) {
  if (const VekRef<VekNoxDiagnosis> pending = run.diagnostics.TakePendingCenterWarning()) {
    run.diagnostics.AppendWarningDiagnosis(pending);
  } else {
    run.topology.FinalRaiseWarning();
  }
  WarnOfEdges(run, result, "TopOpInMaxGapDetection_ERR_5012", "IllegalGap",
              [](const VekShell& shell) { return VekTopTools::ComputeMaxGapOnBody(shell).edges; });
  WarnOfEdges(run, result, "TopOpInSweepSmallEdge_ERR_7031", "DegenerateEdge",
              [&](const VekShell& shell) { return FindDegenerateEdges(shell, 100 * run.factory.GetResolution()); });
  WarnOfCheckerFindings(run);
  WarnOfLoftProfiles(run);
  if (run.options.twist.fill != 0 && !run.levels.multiple_viewing_directions) run.diagnostics.Warn(kLevelTooLowKey);
  if (run.topology.HasIgnoredSpecification()) run.diagnostics.Warn("TopOpInSweepIgnoredSpec_WNG_7071");
}

}  // namespace korvex::sweep
