#include "sweep/report/result_checks.h"

#include <korvex/services/debug_switches.h>
#include <vek/freeform/swept/sweep_checker.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/tools/top_tools.h>

#include <algorithm>
#include <cmath>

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

constexpr const char* kUnsoundResultKey = "TopOpIntSweepInternalError_ERR_7500";

// A copy of the cell, as a body of its own, when it is an edge; the whole result otherwise.
VekNoxDiagnosis::Bodies LocateCell(const RunData& run, const VekBody& result, const VekCell* cell, const char* name) {
  if (const VekEdge* edge = cell ? cell->As<VekEdge>() : nullptr) {
    VekRef<VekBody> wire(VekTopTools::CreateBodyMonoWireMonoEdge(const_cast<VekEdge&>(*edge)));
    run.factory.Remove(wire.Get());
    return run.diagnostics.KeepBodyForDiagnosis(wire.Get(), name);
  }
  if (const VekFace* face = cell ? cell->As<VekFace>() : nullptr) {
    VekRef<VekBody> alone(VekBody::Create(const_cast<VekFace&>(*face)));
    alone->Freeze();
    run.factory.Remove(alone.Get());
    return run.diagnostics.KeepBodyForDiagnosis(alone.Get(), name);
  }
  return run.diagnostics.KeepBodyForDiagnosis(&result, name);
}

[[noreturn]] void ThrowLocated(VekRef<VekError> error, VekNoxDiagnosis::Bodies location, const RunData& run,
                               const VekBody& result) {
  error->Locate(std::move(location), run.diagnostics.KeepBodyForDiagnosis(&result, "RefusedResult"));
  error->Throw();
}

// What the sweep checker measures. A measure that throws fails the run with the checker's error, located on the
// result: a result that could not be checked is not let through as one that passed.
template <class Measure>
auto MeasureOrFail(const RunData& run, const VekBody& result, Measure measure) {
  decltype(measure()) measured;
  if (const VekRef<VekError> failure = VekCatch([&] { measured = measure(); })) {
    ThrowLocated(failure, run.diagnostics.KeepBodyForDiagnosis(&result, "UncheckedResult"), run, result);
  }
  return measured;
}

// Gaps are allowed up to the resolution, as everywhere in the sweep.
void RequireSoundBody(const RunData& run, const VekBody& result) {
  const std::vector<VekBodyFault> faults = VekCheckBody(result, run.factory.GetResolution());
  if (faults.empty()) return;
  const VekBodyFault& fault = faults.front();
  const std::string more = faults.size() > 1 ? VekText(", and ", faults.size() - 1, " more faults") : std::string();
  ThrowLocated(
      VekMakeRef<VekTopOpIntError>(kUnsoundResultKey, VekText("the swept body is not sound: ", fault.message, more)),
      LocateCell(run, result, fault.cell, "UnsoundCell"), run, result);
}

// Where the surfaces run backwards, as a tube does whose radius is above that of a bend of its guide, they fold over
// themselves, right where two faces may meet.
void RequireNoFold(RunData& run, const VekBody& result) {
  const std::vector<VekMathInterval> folds =
      MeasureOrFail(run, result, [&] { return run.geometry.GetSweepChecker().GetTwistedAreas(); });
  if (folds.empty()) return;
  ThrowLocated(VekMakeRef<VekTopOpInError>(kTwistKey, VekText("the swept surfaces fold over themselves from w = ",
                                                              folds.front().low, " to ", folds.front().high)),
               run.diagnostics.KeepBodyForDiagnosis(&result, "FoldedResult"), run, result);
}

// Faces that pass through each other or lie on each other, within the resolution, away from what they share.
void RequireNoSelfCrossing(const RunData& run, const VekBody& result) {
  const std::vector<VekBodyFault> crossings = VekFindSelfCrossings(result, run.factory.GetResolution());
  if (crossings.empty()) return;
  ThrowLocated(VekMakeRef<VekTopOpInError>(kTwistKey,
                                           VekText("the swept body runs through itself: ", crossings.front().message)),
               LocateCell(run, result, crossings.front().cell, "SelfCrossingFace"), run, result);
}

// A box that holds an edge. A spline lies within the box of its poles, weighted positively, all along its knots: that
// box is quicker to make than the least one and, as every point that it lets through is measured, decides the same.
VekMathBox BoxHolding(const VekEdge& edge, const VekCurveSpan& span) {
  if (const auto* spline = span.curve->As<VekNurbsCurve>()) {
    const VekNurbsCurveData data = spline->GetData();
    if (data.knots.GetLimits().Contains(span.GetLimits()) &&
        std::ranges::all_of(data.weights, [](double weight) { return weight > 0; })) {
      VekMathBox box;
      for (const VekMathPoint& pole : data.points) box.AddInside(pole);
      return box;
    }
  }
  return edge.GetBoundingBox();
}

// Two edges that run along each other without being one, as where a tube whose radius is that of the bend of its
// guide meets itself: the shell only touches itself there, which a tessellation cannot see. Near a vertex that the
// edges share they may well be close.
const VekEdge* FindTouchingEdge(const VekShell& shell, double resolution) {
  constexpr int kSamples = 16;
  struct Sampled {
    const VekEdge* edge;
    VekMathBox box;
    std::vector<VekMathPoint> points;  // Inside the edge.
    VekDistanceMinPtCrv distance;
  };
  std::vector<Sampled> edges;
  for (VekCell* cell : shell.GetCells(1)) {
    const VekEdge& edge = *cell->As<VekEdge>();
    const VekCurveSpan span = edge.GetRefSpan();
    std::vector<VekMathPoint> points;
    for (int k = 1; k < kSamples; ++k) points.push_back(span.curve->EvalPoint(span.At(double(k) / kSamples)));
    // The polygon through the samples is no longer than the edge: only an edge whose polygon is short is measured.
    double chords = 0;
    VekMathPoint previous = span.curve->EvalPoint(span.At(0));
    for (const VekMathPoint& point : points) chords += previous.DistanceTo(point), previous = point;
    chords += previous.DistanceTo(span.curve->EvalPoint(span.At(1)));
    if (chords <= resolution && edge.GetLength() <= resolution) continue;
    edges.push_back(
        {&edge, BoxHolding(edge, span), std::move(points), VekDistanceMinPtCrv(*span.curve, span.GetLimits())});
  }
  const auto near_shared_vertex = [&](const VekEdge& a, const VekEdge& b, const VekMathPoint& point) {
    return std::ranges::any_of(a.GetVertices(), [&](const VekVertex* vertex) {
      return std::abs(b.GetSideOf(*vertex)) == 1 && vertex->GetPosition().DistanceTo(point) <= 100 * resolution;
    });
  };
  for (const Sampled& a : edges) {
    for (const Sampled& b : edges) {
      if (a.edge == b.edge || a.box.DistanceTo(b.box) > resolution) continue;
      const auto touches = [&](const VekMathPoint& point) {
        return !near_shared_vertex(*a.edge, *b.edge, point) && b.box.DistanceTo(point) <= resolution &&
               b.distance.Nearest(point).distance <= resolution;
      };
      if (std::ranges::count_if(a.points, touches) >= 2) return a.edge;
    }
  }
  return nullptr;
}

void RequireNoTouching(const RunData& run, const VekBody& result) {
  for (const VekShell* shell : result.GetShells()) {
    const VekEdge* edge = FindTouchingEdge(*shell, run.factory.GetResolution());
    if (!edge) continue;
    ThrowLocated(VekMakeRef<VekTopOpInError>(kTwistKey, "the swept body touches itself along an edge"),
                 LocateCell(run, result, edge, "TouchingEdge"), run, result);
  }
}

// The guides and profiles that the kind of sweep holds, and the tangencies asked along them, as the sweep checker
// measures them on the surfaces.
void RequireHeldInputs(RunData& run, const VekBody& result) {
  const std::vector<VekFrFSweepChecker::Finding> findings =
      MeasureOrFail(run, result, [&] { return run.geometry.GetSweepChecker().FindExternalDeviations(); });
  if (findings.empty()) return;
  const VekFrFSweepChecker::Finding& finding = findings.front();
  const bool on_guide = finding.code == VekSweepFindingCode::kGapToGuide ||
                        finding.code == VekSweepFindingCode::kTangencyGapToGuideSupport;
  const bool is_tangency = finding.code == VekSweepFindingCode::kTangencyGapToGuideSupport ||
                           finding.code == VekSweepFindingCode::kTangencyGapToProfileSupport;
  const FindingText text = Describe(finding.code);
  Bodies location;
  for (const VekFrFSweepChecker::Finding& each : findings) {
    for (const VekRef<VekCurve>& curve : each.curves) {
      if (!curve) continue;
      VekRef<VekBody> wire(VekCreateWire(run.factory, run.top_data, {VekSpanOf(*curve)}));
      run.factory.Remove(wire.Get());
      std::ranges::copy(
          run.diagnostics.KeepBodyForDiagnosis(wire.Get(), VekText("SweepChecker_", Describe(each.code).name, "Curve")),
          std::back_inserter(location));
    }
  }
  const std::string message =
      VekText("the surfaces leave ", is_tangency ? "the tangency asked along " : "", on_guide ? "a guide" : "a profile",
              " that they must hold, beyond the ", is_tangency ? "angular resolution" : "resolution");
  ThrowLocated(VekMakeRef<VekTopOpInError>(text.key, message), std::move(location), run, result);
}

}  // namespace

// A checker that fails part way still tells what it found.
void WarnOfCheckerFindings(RunData& run, const VekBody& result) {
  std::vector<VekFrFSweepChecker::Finding> findings;
  const VekRef<VekError> failure = VekCatch([&] {
    VekFrFSweepChecker& checker = run.geometry.GetSweepChecker();
    findings = checker.FindInternalDeviations();
    if (IsKorvexSwitchOn(VekKorvexSwitch::kCheckExternalDeviations))
      std::ranges::copy(checker.FindExternalDeviations(), std::back_inserter(findings));
  });
  if (!findings.empty()) {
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
  if (failure) run.diagnostics.WarnOfError(*failure, run.diagnostics.KeepBodyForDiagnosis(&result, "UncheckedResult"));
}

void CheckResult(RunData& run, const VekBody& result) {
  if (run.options.twist.keep_only_twist) return;  // Which hands over the stretches that run through themselves.
  RequireSoundBody(run, result);
  // Where stretches of the guide are cut out, the pieces on either side may overlap, and the profiles and guides
  // along the stretches go with them. A refill of such a stretch is one of the attempts that its pass weighs.
  const TwistOptions& twist = run.options.twist;
  if (twist.reduction || twist.fill != 0 || !run.inputs.areas_to_eliminate.empty()) return;
  // A Boolean reduction unites what ran through itself, and is judged by the Boolean operator's own check.
  if (twist.local_boolean_reduction || run.sweep.GetSolidOptions().twist_reduction) return;
  if (run.calls.context == CallingContext::kSubSweep) return;
  RequireNoFold(run, result);
  RequireNoTouching(run, result);
  RequireNoSelfCrossing(run, result);
  RequireHeldInputs(run, result);
}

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
  WarnOfCheckerFindings(run, result);
  WarnOfLoftProfiles(run);
  if (run.options.twist.fill != 0 && !run.levels.multiple_viewing_directions) run.diagnostics.Warn(kLevelTooLowKey);
  if (run.topology.HasIgnoredSpecification()) run.diagnostics.Warn("TopOpInSweepIgnoredSpec_WNG_7071");
}

}  // namespace korvex::sweep
