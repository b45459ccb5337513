#include "sweep/core/env_settings.h"

#include <vek/base/environment.h>
#include <vek/base/output.h>

namespace korvex::sweep {
namespace {

constexpr const char* kHelp = R"(!---------------------------------------------------
! Help for sweep software; activated by      export SweepHelp
!---------------------------------------------------
! other useful definitions:
! export NOXDUMPTAG=TRUE             : dump sweep operands tags, level1 calls, and operator summary
! export SweepTracesLevel1=TRUE      : same as NOXDUMPTAG
! export NOXDUMPJOURNAL=TRUE         : dump sweep report
! export NOXSWEEPERRORTRACE=TRUE     : dump errors
! export SweepForceDiscontinuity=TRUE: force Sweep2 algorithm for C0 non C1 vertices
! export SweepForceCusp=TRUE         : force cusp treatment
! export NOXSWEEPDEFAULTREPORTLEVEL = integer value
! export NOXSWEEPREPORTLEVEL = integer value
! export SweepNoRun=TRUE             : operator exit without run
! export SweepLevel1DummyRun=TRUE    : operator dummy run (for NoxReplay) for level1 call
! export SweepTraces=TRUE            : traces for topological sweep object
! export SweepAnalysis=TRUE          : analysis traces for topological sweep object
! export SweepTracesCutters=TRUE     : traces for topological sweep cutters management
! export SweepAssemblyMode=TRUE      : default assembly mode for topology generation
! export SweepSmoothAngle=real value : force default value for smooth angle
! export SweepCleanGuides=TRUE       : force clean guides
! export SweepApproximationTolerance=real value
! export SweepCleanGuidesMaxDeformation=real value
! export SweepCleanGuidesSmallCurvesMaxLength=real value
! export SweepCleanGuidesCurvatureThreshold=real value
! export SweepCleanProfiles=TRUE     : force clean guides
! export SweepCleanProfilesMaxDeformation=real value
! export SweepCleanProfilesSmallCurvesMaxLength=real value
! export SweepCleanProfilesCurvatureThreshold=real value
! export SweepCleanInScale1Factory=1 : force clean body in standard scale (1.0) factory
! export SweepKeepEveryBody=TRUE     : force keep every intermediate body
! export VekNoxSweepApprox=1         : C1 fitting (instead of quintic interpolation)
! export VekNoxSweepApprox=2         : C2 fitting (instead of quintic interpolation)
! export VekSweepToNurbsInterpolation=3: degree 3 interpolation (instead of quintic interpolation)
! export SweepNoxForceCanonicSurfacesDetection=TRUE: detection a posteriori des surfaces canoniques
! export SweepForceGenericNamingPourLesNULs=1,2,3: GenericNaming pour les nuls (parent unique au clean)
! export NoxSweepIllegalReplayQHT=TRUE: declare les qhts illegaux de type NoxReplay
! export SweepForCurvatureContinuity=1: Force G2 continuity when tangency is defined
! export SweepForceFillTwistAndAutomaticRecoil=TRUE: Force untwist/filltwist and automatic recoil
! export SweepForceBlendInSweepSegmentCtr_FillAreaTest=1 : test FillArea for Blend with Spine under ZYDSweepSegment UI
! export SweepForceBlendInSweepSegmentCtr_FillAreaTest=2 : test FillArea for Blend no Spine under ZYDSweepSegment UI
! export SweepForceRidge=TRUE        : force Ridge option for segment profile Sweep with one guide and reference element
!---------------------------------------------------
)";

std::optional<double> ReadPositive(const std::string& name) {
  const double value = VekMathDebug::GetDouble(name.c_str());
  return value > 0 ? std::optional(value) : std::nullopt;
}

CleanOptions ReadCleanOptions(const std::string& name) {
  return {VekMathDebug::IsSet(name.c_str()), ReadPositive(name + "MaxDeformation"),
          ReadPositive(name + "SmallCurvesMaxLength"), ReadPositive(name + "CurvatureThreshold")};
}

std::optional<int> ReadInt(const char* name, int unreadable) {
  return VekMathDebug::IsSet(name) ? std::optional(VekMathDebug::GetInt(name, unreadable)) : std::nullopt;
}

}  // namespace

VekFrFTopologicalSweepEnvSettings::VekFrFTopologicalSweepEnvSettings()
    : help(VekMathDebug::IsSet("SweepHelp")),
      news(VekMathDebug::IsSet("SweepNews")),
      level1_traces(VekMathDebug::IsSet("SweepTracesLevel1") || VekMathDebug::IsSet("NOXDUMPTAG") ||
                    VekMathDebug::IsSet("NoxDUMPTAG")),
      method_traces(VekMathDebug::IsSet("SweepTraces")),
      analysis_traces(VekMathDebug::IsSet("SweepAnalysis")),
      cutter_traces(VekMathDebug::IsSet("SweepTracesCutters")),
      error_traces(VekMathDebug::IsSet("NOXSWEEPERRORTRACE")),
      no_run(VekMathDebug::IsSet("SweepNoRun")),
      level1_dummy_run(VekMathDebug::IsSet("SweepLevel1DummyRun")),
      assembly_mode(VekMathDebug::IsSet("SweepAssemblyMode")),
      keep_every_body(VekMathDebug::IsSet("SweepKeepEveryBody")),
      clean_in_scale1_factory(VekMathDebug::GetInt("SweepCleanInScale1Factory") != 0),
      force_discontinuity_treatment(VekMathDebug::IsSet("SweepForceDiscontinuity")),
      force_cusp_treatment(VekMathDebug::IsSet("SweepForceCusp")),
      force_canonic_detection(VekMathDebug::IsSet("SweepNoxForceCanonicSurfacesDetection")),
      force_curvature_continuity(VekMathDebug::GetInt("SweepForCurvatureContinuity") == 1),
      force_fill_twist(VekMathDebug::IsSet("SweepForceFillTwistAndAutomaticRecoil")),
      force_ridge(VekMathDebug::IsSet("SweepForceRidge")),
      illegal_replay(VekMathDebug::IsSet("NoxSweepIllegalReplayQHT")),
      validates_open_configurations(VekMathDebug::GetInt("SweepQHTCheckUnlicensedOpenConfigAtHDX") != 0),
      validates_unsecured_catches(VekMathDebug::GetInt("SweepQHTCheckUnSecuredCatch") != 0),
      control_top_data_access(VekMathDebug::GetInt("SweepControlTopDataAccessWhenLocal") != 0),
      generic_naming(ReadInt("SweepForceGenericNamingPourLesNULs", 1).value_or(0)),
      default_report_level(ReadInt("NOXSWEEPDEFAULTREPORTLEVEL", -1)),
      smooth_angle(ReadPositive("SweepSmoothAngle")),
      approximation_tolerance(ReadPositive("SweepApproximationTolerance")),
      clean_guides(ReadCleanOptions("SweepCleanGuides")),
      clean_profiles(ReadCleanOptions("SweepCleanProfiles")) {}

void VekFrFTopologicalSweepEnvSettings::PrintSweepHelp() {
  if (help.exchange(false)) VekNoxOutput::GetOut() << kHelp;
}

void VekFrFTopologicalSweepEnvSettings::PrintSweepNews() {
  if (!news.exchange(false)) return;
  VekNoxOutput::GetOut() << std::string(21, '-') << "\nWhat is new in the sweep\n"
                         << " Restore level 1 calls replay recording with id FrFTopologicalSweepLevel1Call\n"
                         << " new replay recording mode with id FrFTopologicalSweepEvents: events recording\n";
}

VekFrFTopologicalSweepEnvSettings& GetFrFTopologicalSweepEnvSettings() {
  static VekFrFTopologicalSweepEnvSettings settings;
  return settings;
}

}  // namespace korvex::sweep
