#pragma once

#include <vek/base/levels.h>

namespace korvex::sweep {

/// The behaviours that the caller's kernel level has reached.
struct LevelFlags {
  explicit LevelFlags(short kernel_level) : level(kernel_level) {}

  bool Reaches(VekNoxVersionLevel change) const { return level >= change; }

  short level;
  bool comb_cleaner_v2 = Reaches(VekNoxVersionLevel_Sweep_2DCombCleanerV2);
  bool clean_parameters_v2 = Reaches(VekNoxVersionLevel_Sweep_CleanGuidesParametersV2);
  bool clean_parameters_v3 = Reaches(VekNoxVersionLevel_Sweep_CleanGuidesParametersV3);
  bool clean_parameters_v4 = Reaches(VekNoxVersionLevel_Sweep_CleanGuidesParametersV4);
  bool clean_parameters_v5 = Reaches(VekNoxVersionLevel_Sweep_CleanGuidesParametersV5);
  bool clean_parameters_v6 = Reaches(VekNoxVersionLevel_Sweep_CleanGuidesParametersV6);
  bool clean_parameters_v7 = Reaches(VekNoxVersionLevel_Sweep_CleanGuidesParametersV7);
  bool clean_parameters_v9 = Reaches(VekNoxVersionLevel_Sweep_CleanGuidesParametersV9);
  bool hybrid_clean = Reaches(VekNoxVersionLevel_Sweep_HybridClean2D3D);
  bool local_optimization_3 = Reaches(VekNoxVersionLevel_Sweep_CleanCurve_LocalOpti3);
  bool accepts_laid_body_without_analysis = Reaches(VekNoxVersionLevel_Sweep_AcceptLaidBodyWithoutAnalysis);
  bool profile_approximation_tolerance_v2 = Reaches(VekNoxVersionLevel_Sweep_ProfileApproximationToleranceV2);
  bool automatic_spine = Reaches(VekNoxVersionLevel_Sweep_AutomaticSpine);
  bool automatic_spine_follows_guides = Reaches(VekNoxVersionLevel_Sweep_AutomaticSpineForGuideRedefinition);
  bool c0_treatment_for_explicit_spine_v2 = Reaches(VekNoxVersionLevel_Sweep_C0TreatmentForExplicitSpineV2);
  bool keeps_spine_with_limits = Reaches(VekNoxVersionLevel_Sweep_SpineDeformationWithExtrapolationV2);
  bool relimits_on_single_profile = Reaches(VekNoxVersionLevel_Loft_FirstOrLastRelimitationOnSingleProfile);
  bool keeps_coupled_blend_vertices = Reaches(VekNoxVersionLevel_Blend_NoCellReductionInVertexCouplingCase);
  bool twisted_areas_in_c0_case = Reaches(VekNoxVersionLevel_Sweep_TwistedAreasInC0Case);
  bool multiple_viewing_directions = Reaches(VekNoxVersionLevel_Sweep_MultipleViewingDirMovingFrame);
  bool stabilizes_cutters = Reaches(VekNoxVersionLevel_SweepDraft_StabilizeCutters);
  bool homogenizes_with_laws = Reaches(VekNoxVersionLevel_Sweep_GuidesHomogenizationWithLaws);
  bool snaps_two_profiles = Reaches(VekNoxVersionLevel_Loft_SnappingOn2Profiles);
  bool recovers_homogenization = Reaches(VekNoxVersionLevel_Sweep_RattrapHomogenizationProblemV1);
  bool couples_g0_imposed_points = Reaches(VekNoxVersionLevel_Loft_ProfilesHomogenizationWithG0ImposedPointsCoupling);
  bool trusts_implicit_spine_orientation = Reaches(VekNoxVersionLevel_Loft_TrustImplicitSpineOrientation);
  bool relimits_solver_laws = Reaches(VekNoxVersionLevel_Sweep_Road_RelimitSolverLaws);
  bool clones_cleaned_profiles = Reaches(VekNoxVersionLevel_Sweep_ProfileCleanAndClone);
  bool clones_single_loft_profile = Reaches(VekNoxVersionLevel_Sweep_Security_R23SP3);
  bool orients_without_homogenization = Reaches(VekNoxVersionLevel_ComputeAdaptativeSweepOrientation);
  bool orients_profiles_by_homogenization = Reaches(VekNoxVersionLevel_Loft_CorrectOrientationManagement);
  bool keeps_first_profile_orientation = Reaches(VekNoxVersionLevel_Loft_CorrectOrientationManagementBis);
  bool spares_closed_profile = Reaches(VekNoxVersionLevel_Sweep_NoForcedCloningForClosedProfile);
  bool clones_profile_across_period = Reaches(VekNoxVersionLevel_Sweep_NoForcedCloningForClosedProfileV3);
  bool compares_profile_edge_curves = Reaches(VekNoxVersionLevel_Sweep_ForcedCloningOnProfileCurvesShareByEdgeCurves);
  bool clones_thin_circle = Reaches(VekNoxVersionLevel_Sweep_ForcedCloningOnPCircleShareIfThickness);
  bool clones_merged_curves = Reaches(VekNoxVersionLevel_Sweep_CloneMasterWithMergedCurves);
  bool clones_master_on_guide_support = Reaches(VekNoxVersionLevel_Sweep_DebugLyingOnKaR5);
  bool support_needs_shell = Reaches(VekNoxVersionLevel_Sweep_ReorderedInputSupportV1);
  bool warns_off_shell_boundary = Reaches(VekNoxVersionLevel_Blend_TopoSweepInfra6);
  bool lays_down_at_own_level = Reaches(VekNoxVersionLevel_Sweep_DeploySoftwareConfigurationV12);
  bool fill_twist_v4 = Reaches(VekNoxVersionLevel_Sweep_FillTwistV4);
  bool fill_twist_report_v2 = Reaches(VekNoxVersionLevel_Sweep_FillTwistReportV2);
  bool signs_implicit_profile = Reaches(VekNoxVersionLevel_Sweep_ImplicitProfileBodyInfoSign);
  bool ignores_old_journal = Reaches(VekNoxVersionLevel_Sweep_IgnoreOldJournal);
  bool curvature_continuous_loft = Reaches(VekNoxVersionLevel_Sweep_SmoothV2);
  bool smooth_v2 = Reaches(VekNoxVersionLevel_Sweep_SmoothV2);
  bool g1_spine_for_extrapolation = Reaches(VekNoxVersionLevel_Extrapol_ShellG1_G1Spine);
  bool limits_cloned_curves = Reaches(VekNoxVersionLevel_Sweep_Security_R23SP2);
};

}  // namespace korvex::sweep
