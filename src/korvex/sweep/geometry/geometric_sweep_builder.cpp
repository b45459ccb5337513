/*
 * Builds the kernel's sweep surface in stages and keeps it for later callers. Preparation takes
 * the inputs to composite curves, Construct turns them into one of several kinds of sweep, and Get
 * adds the settings, the spine check and the moving frame. A flag or a kept pointer guards each
 * stage, so callers may ask in any order and a finished stage is not repeated. The sweep checker
 * comes last, since it is made from the parameterised surface.
 */
#include "sweep/geometry/geometric_sweep_builder.h"

#include <vek/freeform/swept/section_solver_engine.h>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/geometry/sweep_inputs.h"

namespace korvex::sweep {

void GeometricSweepBuilder::GeometricalSweepObjectPreparation() {
  if (prepared_) return;
  run_.sweep.saves.SaveInput();
  run_.calls.Call("GeometricalSweepObjectPreparation", [&] {
    run_.preprocessing.InputDataPreprocessing();
    run_.homogenizing.GuidesHomogenization();
    run_.homogenizing.ProfilesHomogenization();
    run_.cloning.CloneMaster();
    run_.curves.CreateCCVGuides();
    run_.curves.CreateCCVProfiles();
  });
  // Set only once every step has returned, so a step that throws leaves the whole preparation to
  // be run again on the next call.
  prepared_ = true;
}

void GeometricSweepBuilder::Construct() {
  if (surface_) return;
  GeometricalSweepObjectPreparation();
  surface_ =
      run_.calls.Call("GeometricalSweepObjectConstruction", [&] { return GeometricalSweepObjectConstruction(); });
  // A new surface has neither settings nor frame yet; clearing the flag makes the next Get supply
  // both.
  parameterised_ = false;
}

VekGeneralizedSweepSurface& GeometricSweepBuilder::Get() {
  Construct();
  if (!parameterised_) {
    run_.calls.Call("GeometricalSweepObjectParameterization",
                    [&] { GeometricalSweepObjectParameterization(*surface_); });
    // Raised after the call, so when CheckSpine throws, the next Get parameterises the same
    // surface again without rebuilding it.
    parameterised_ = true;
  }
  return *surface_;
}

VekFrFSweepChecker& GeometricSweepBuilder::GetSweepChecker() {
  if (!checker_) checker_ = Get().CreateChecker();
  return *checker_;
}

std::unique_ptr<VekGeneralizedSweepSurface> GeometricSweepBuilder::GeometricalSweepObjectConstruction() {
  const Inputs& inputs = run_.inputs;
  // The order of the tests decides the kind: a computed section wins over two rails, and both
  // return before the solver engine is given its guides.
  if (inputs.HasComputedSection()) return CreateCanonicProfileSweep(run_.factory, MakeCanonicProfileInput(run_));
  if (inputs.IsABiRailCase()) return CreateBiRailSweep(run_.factory, MakeBiRailInput(run_));
  ActiveSolverEngine();
  if (inputs.IsALoftCase()) {
    std::unique_ptr<VekGeneralizedSweepSurface> loft = CreateCrvCrvSweep(run_.factory, MakeCrvCrvInput(run_));
    // A loft looks for wraps unasked, unless the caller switched that off once it had.
    TwistOptions& twist = run_.sweep.options.twist;
    // With both flags false, a loft raises both. If the caller then clears wrap_detection alone,
    // implicit_wrap_detection still stands, the test fails and detection stays off.
    if (!twist.wrap_detection && !twist.implicit_wrap_detection)
      twist.wrap_detection = twist.implicit_wrap_detection = true;
    return loft;
  }
  const auto create = run_.options.debug.no_canonic ? CreateCrvUnspecSweep : CreateCanonicCrvUnspecSweep;
  return create(run_.factory, MakeCrvUnspecInput(run_));
}

void GeometricSweepBuilder::GeometricalSweepObjectParameterization(VekGeneralizedSweepSurface& surface) {
  surface.SetSettings(MakeSettings());
  // May throw, and so comes before the frame is computed and handed over.
  CheckSpine();
  if (const VekFrFMovingFrameRef frame = run_.frames.ComputeMovingFrame()) surface.SetMovingFrame(*frame);
}

VekWrapDetection GeometricSweepBuilder::GetWrapDetection() const {
  const TwistOptions& twist = run_.options.twist;
  if (!twist.wrap_detection) return VekWrapDetection::kOff;
  return twist.implicit_wrap_detection ? VekWrapDetection::kImplicit : VekWrapDetection::kAsked;
}

VekSweepSettings GeometricSweepBuilder::MakeSettings() const {
  const Options& options = run_.options;
  VekSweepSettings settings;
  settings.configuration = run_.top_data.GetSoftwareConfiguration();
  // The callback holds call_backs by reference, so that object must outlive every use of these
  // settings.
  settings.warn = [&call_backs = run_.call_backs](VekRef<VekNoxDiagnosis> warning) { call_backs.AddWarning(warning); };
  settings.detects_planes = options.detects_planes;
  settings.detects_canonic_surfaces = options.detects_canonic_surfaces;
  settings.wrap_detection = GetWrapDetection();
  // Wrap detection needs twist detection: a loft with detection false but wraps at kImplicit still
  // gets true here.
  settings.detects_twist = options.twist.detection || settings.wrap_detection != VekWrapDetection::kOff;
  settings.untwist = options.twist.untwist == UntwistState::kActive;
  settings.smooth_angle = run_.frames.GetSmoothAngle();
  settings.multiple_viewing_directions =
      run_.levels.multiple_viewing_directions || options.frame.forced_multiple_viewing_directions;
  // Either cleaning sets both tolerances, even when only guides or only profiles are cleaned.
  if (options.clean_guides.active || options.clean_profiles.active) {
    settings.guide_clean_tolerance = run_.cleaning.GetGuideDeformation();
    settings.profile_clean_tolerance = run_.cleaning.GetProfileDeformation();
  }
  settings.approximation_tolerance = run_.cleaning.GetApproximationTolerance();
  if (run_.levels.profile_approximation_tolerance_v2) settings.profile_tolerance = run_.cleaning.GetProfileTolerance();
  return settings;
}

void GeometricSweepBuilder::ActiveSolverEngine() const {
  VekSweepSolverEngine* engine = run_.inputs.solver ? run_.inputs.solver->GetSweepSolverEngine() : nullptr;
  const Bodies& prepared = run_.homogenizing.guides;
  if (!engine || prepared.empty()) return;
  std::vector<VekBody*> given;
  // The two lists run in parallel: entry i of given is the caller's body for prepared guide i.
  for (int i = 0; i < std::ssize(prepared); ++i) given.push_back(run_.preprocessing.GetGivenGuide(i)->As<VekBody>());
  engine->SetNewGuides(given, ToList(prepared).Items());
}

void GeometricSweepBuilder::CheckSpine() {
  const VekFrFCompositeCurveRef spine = run_.spine.GetOwnCurve();
  if (!spine) return;
  const CompositeCurves& guides = run_.curves.GetGuides();
  // Arcs of the first guide and the spine must pair up in number; 3 against 4 throws. A null first
  // guide skips the test.
  if (!run_.options.blend.no_spine && !guides.empty() && guides.front() &&
      guides.front()->GetNbCurves() != spine->GetNbCurves()) {
    const std::string message =
        VekText("the first guide has ", guides.front()->GetNbCurves(), " arcs and the spine ", spine->GetNbCurves());
    run_.diagnostics
        .LocatedError(kGuidesHomogenizationKey, message, run_.homogenizing.guides.front(), {run_.spine.GetSpine()})
        ->Throw();
  }
  if (run_.options.ChecksOperands() && run_.inputs.IsALoftCase() && spine->IsClosed())
    run_.diagnostics.ClosedWireError(*run_.spine.GetSpine())->Throw();
}

}  // namespace korvex::sweep
