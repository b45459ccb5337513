#include "sweep/core/run_driver.h"

#include <korvex/services/debug_switches.h>
#include <vek/base/output.h>
#include <vek/modeling/sewing/close_operator.h>

#include <algorithm>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/core/settings_dump.h"
#include "sweep/extrusion/assembly.h"
#include "sweep/report/debug_saves.h"
#include "sweep/report/result_checks.h"
#include "sweep/twist/fill_twist.h"
#include "sweep/twist/twist_reduction.h"
#include "sweep/twist/untwisting_passes.h"

namespace korvex::sweep {
namespace {

// A second run starts afresh, since the caller may have edited a law or a body in place. So does a run whose data a
// query prepared under another warning mode, since warning mode is no setter of the definition.
RunData& InitRun(Sweep& sweep) {
  const RunData* prepared = sweep.PeekRunData();
  if (prepared && (prepared->has_run || prepared->warning_mode != sweep.owner.GetWarningMode())) sweep.PartialClear();
  RunData& run = sweep.GetRunData();
  run.has_run = true;
  if (sweep.env.level1_traces || IsKorvexSwitchOn(VekKorvexSwitch::kDumpSweep))
    DumpInternal(sweep, VekNoxOutput::GetOut());
  return run;
}

const char* KindName(const RunData& run) {
  const Inputs& inputs = run.inputs;
  if (inputs.IsALoftCase()) return "Loft";
  switch (inputs.type) {
    case kVekSweepSegment:
      return "SweepSegment";
    case kVekSweepCircle:
      return "SweepCircle";
    case kVekSweepConic:
      return "SweepConic";
    case kVekSweepInterpolation:
      return "SweepInterpolation";
    case kVekSweepBlend:
      if (run.options.blend.develop != 0) return "BlendDevelop";
      return run.options.blend.no_spine ? "BlendNoSpine" : "BlendSpine";
    default:
      return inputs.IsABiRailCase() ? "SweepBirail" : "SweepUnspec";
  }
}

// A face profile that was swept as its border is a solid again once capped.
VekBody& Close(RunData& run, VekBody& swept) {
  const bool wants_solid =
      run.options.closure || (run.preprocessing.GetIntermediateProfile() && run.levels.fill_twist_v4);
  if (!wants_solid || swept.GetDimension() == 3) return swept;
  return VekCreateCloseOperator(run.factory, run.sweep.owner.GetTopData(), swept)->RunForResult();
}

VekBody* RunPasses(RunData& run) {
  if (run.options.runs_in_spine_mode) return run.spine.GetSpine();
  run.geometry.Get();
  run.sweep.SetProgress(Sweep::kProgressGeometry);
  run.topology.TopologicalSweepObjectPreparation();
  if (run.options.debug.geometry_only) {
    run.topology.RunGeometricOperator();
    run.topology.VisuSurfaces();
    return nullptr;
  }
  VekBody& swept = run.options.debug.assembly_mode ? RunAssembly(run, AssemblyMode::kResult) : RunUntwistingPasses(run);
  run.sweep.SetProgress(Sweep::kProgressSwept);
  if (run.IsWarningModeOn()) {
    run.diagnostics.RaiseWarningFromCallBacks();
    ComputeAndRaiseWarning(run, swept);
  }
  run.reporting.RunAndCheckReport(swept);
  VekBody& filled = run.options.twist.fill != 0 ? run.fill.FillTwistPass(swept) : swept;
  VekBody& closed = Close(run, filled);
  if (IsKorvexSwitchOn(VekKorvexSwitch::kRemoveTwistedSurfaces)) RemoveTwistedSurfaces(run, closed);
  const bool reduces = run.options.twist.local_boolean_reduction && !run.options.debug.assembly_mode;
  VekBody& result = reduces ? LocalBooleanTwistReduction(run, closed) : closed;
  if (!run.options.debug.assembly_mode && !IsKorvexSwitchOn(VekKorvexSwitch::kRemoveTwistedSurfaces))
    CheckResult(run, result);
  if (run.IsWarningModeOn()) run.diagnostics.WarnOfHeldError();
  VekBodyPutName(&result, VekText(KindName(run), "_Result_NoxLevel=", run.levels.level));
  run.sweep.saves.SaveOutput(&result);
  run.sweep.saves.SaveDiagnosisAid(nullptr, &result);
  run.sweep.SetProgress(1);
  return &result;
}

// Shows, with an input error, the surfaces as far as they could be made.
void ErrorFillWithAssemblyBody(RunData& run, VekError& error) {
  if (!IsInputError(error) || !run.topology.HasSurfaces()) return;
  if (!run.diagnostics.IsAssemblyForDiagnosis() && !IsSweepAndLoftDebugActive()) return;
  VekCatch([&] {
    VekBody& assembly = RunAssembly(run, AssemblyMode::kDiagnosis);
    Diagnostics::ErrorFillWithDiagnosisBody(error, assembly, IsKorvexSwitchOn(VekKorvexSwitch::kAssemblyAsLocation));
  });
}

}  // namespace

VekBody* RunRun(Sweep& sweep) {
  RunData& run = InitRun(sweep);
  try {
    const CallFrame::AnalysisBlock block(run.calls, "RunRun");
    VekBody* result = RunPasses(run);
    if (run.reporting.ReleasesRunDataAfterRun()) sweep.PartialClear();
    return result;
  } catch (const VekException& caught) {
    const VekRef<VekError> error = run.diagnostics.ErrorFilterWithWarningFromCallBacks(caught.Error());
    ErrorFillWithAssemblyBody(run, *error);
    sweep.PartialClear();  // A failed run leaves nothing in the factory but the bodies that its error shows.
    sweep.diagnostics.DisarmFilter();
    error->Throw();
  }
}

}  // namespace korvex::sweep
