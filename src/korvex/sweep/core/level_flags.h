#pragma once

#include <vek/base/levels.h>

namespace korvex::sweep {

/// The behaviours that the caller's kernel level has reached.
struct LevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;
  bool comb_cleaner_v2 = level >= VekNoxVersionLevel_Sweep_2DCombCleanerV2;
  bool clean_parameters_v2 = level >= VekNoxVersionLevel_Sweep_CleanGuidesParametersV2;
  bool clean_parameters_v3 = level >= VekNoxVersionLevel_Sweep_CleanGuidesParametersV3;
  bool clean_parameters_v4 = level >= VekNoxVersionLevel_Sweep_CleanGuidesParametersV4;
  bool clean_parameters_v5 = level >= VekNoxVersionLevel_Sweep_CleanGuidesParametersV5;
  bool clean_parameters_v6 = level >= VekNoxVersionLevel_Sweep_CleanGuidesParametersV6;
  bool clean_parameters_v7 = level >= VekNoxVersionLevel_Sweep_CleanGuidesParametersV7;
  bool clean_parameters_v8 = level >= VekNoxVersionLevel_Sweep_CleanGuidesParametersV8;
  bool clean_parameters_v9 = level >= VekNoxVersionLevel_Sweep_CleanGuidesParametersV9;
  bool hybrid_clean = level >= VekNoxVersionLevel_Sweep_HybridClean2D3D;
  bool local_optimization_3 = level >= VekNoxVersionLevel_Sweep_CleanCurve_LocalOpti3;
  bool accepts_laid_body_without_analysis = level >= VekNoxVersionLevel_Sweep_AcceptLaidBodyWithoutAnalysis;
  bool profile_approximation_tolerance_v2 = level >= VekNoxVersionLevel_Sweep_ProfileApproximationToleranceV2;
  bool automatic_spine = level >= VekNoxVersionLevel_Sweep_AutomaticSpine;
  bool automatic_spine_follows_guides = level >= VekNoxVersionLevel_Sweep_AutomaticSpineForGuideRedefinition;
  bool c0_treatment_for_explicit_spine_v2 = level >= VekNoxVersionLevel_Sweep_C0TreatmentForExplicitSpineV2;
  bool keeps_spine_with_limits = level >= VekNoxVersionLevel_Sweep_SpineDeformationWithExtrapolationV2;
  bool relimits_on_single_profile = level >= VekNoxVersionLevel_Loft_FirstOrLastRelimitationOnSingleProfile;
  bool keeps_coupled_blend_vertices = level >= VekNoxVersionLevel_Blend_NoCellReductionInVertexCouplingCase;
  bool twisted_areas_in_c0_case = level >= VekNoxVersionLevel_Sweep_TwistedAreasInC0Case;
  bool multiple_viewing_directions = level >= VekNoxVersionLevel_Sweep_MultipleViewingDirMovingFrame;
  bool stabilizes_cutters = level >= VekNoxVersionLevel_SweepDraft_StabilizeCutters;
  bool homogenizes_with_laws = level >= VekNoxVersionLevel_Sweep_GuidesHomogenizationWithLaws;
  bool snaps_two_profiles = level >= VekNoxVersionLevel_Loft_SnappingOn2Profiles;
  bool recovers_homogenization = level >= VekNoxVersionLevel_Sweep_RattrapHomogenizationProblemV1;
  bool couples_g0_imposed_points = level >= VekNoxVersionLevel_Loft_ProfilesHomogenizationWithG0ImposedPointsCoupling;
  bool trusts_implicit_spine_orientation = level >= VekNoxVersionLevel_Loft_TrustImplicitSpineOrientation;
  bool relimits_solver_laws = level >= VekNoxVersionLevel_Sweep_Road_RelimitSolverLaws;
  bool clones_cleaned_profiles = level >= VekNoxVersionLevel_Sweep_ProfileCleanAndClone;
  bool clones_single_loft_profile = level >= VekNoxVersionLevel_Sweep_Security_R23SP3;
  bool orients_without_homogenization = level >= VekNoxVersionLevel_ComputeAdaptativeSweepOrientation;
  bool orients_profiles_by_homogenization = level >= VekNoxVersionLevel_Loft_CorrectOrientationManagement;
  bool keeps_first_profile_orientation = level >= VekNoxVersionLevel_Loft_CorrectOrientationManagementBis;
  bool spares_closed_profile = level >= VekNoxVersionLevel_Sweep_NoForcedCloningForClosedProfile;
  bool clones_profile_across_period = level >= VekNoxVersionLevel_Sweep_NoForcedCloningForClosedProfileV3;
  bool compares_profile_edge_curves = level >= VekNoxVersionLevel_Sweep_ForcedCloningOnProfileCurvesShareByEdgeCurves;
  bool clones_thin_circle = level >= VekNoxVersionLevel_Sweep_ForcedCloningOnPCircleShareIfThickness;
  bool clones_merged_curves = level >= VekNoxVersionLevel_Sweep_CloneMasterWithMergedCurves;
  bool clones_master_on_guide_support = level >= VekNoxVersionLevel_Sweep_DebugLyingOnKaR5;
  bool support_needs_shell = level >= VekNoxVersionLevel_Sweep_ReorderedInputSupportV1;
  bool warns_off_shell_boundary = level >= VekNoxVersionLevel_Blend_TopoSweepInfra6;
  bool lays_down_at_own_level = level >= VekNoxVersionLevel_Sweep_DeploySoftwareConfigurationV12;

  // The refill of twisted stretches.
  /// Before it, a guide similar to the master piece was kept on a side whose piece breaks its tangency.
  bool drops_broken_similar_guides = level >= VekNoxVersionLevel_Sweep_FillTwistV3;
  /// Each wire of a profile of several is filled on its own; before it, one fill took all their borders.
  bool fill_twist_v4 = level >= VekNoxVersionLevel_Sweep_FillTwistV4;
  /// A partly filled stretch is left open, and a stretch may wrap across the closure of a closed guide.
  bool fill_twist_v5 = level >= VekNoxVersionLevel_Sweep_FillTwistV5;
  /// The spine of a fill may come from similar guides round a corner, and the fill is meshed no finer than the rest.
  bool fill_twist_v6 = level >= VekNoxVersionLevel_Sweep_FillTwistV6;
  /// Pseudo guides shape the spine, the fill's spine needs no relimiting, and retries know more errors.
  bool fill_twist_v7 = level >= VekNoxVersionLevel_Sweep_FillTwistV7;
  bool fill_twist_v8 = level >= VekNoxVersionLevel_Sweep_FillTwistV8;
  /// Sweeps along the master piece may fill, and a fill's cells keep the information it gave them.
  bool fill_twist_v9 = level >= VekNoxVersionLevel_Sweep_FillTwistV9;
  /// Fills report into a pass journal of their own, and their borders as sections of the profile.
  bool fill_twist_report_v2 = level >= VekNoxVersionLevel_Sweep_FillTwistReportV2;
  /// Where no guide of the sweep leads a fill, its spine is reported from the master piece.
  bool reports_spine_from_master = level >= VekNoxVersionLevel_Sweep_FillTwistReportV3;
  bool controls_similar_cusps = level >= VekNoxVersionLevel_Sweep_FillTwistSimilarCuspControl;
  /// An error in computing a fill's spine is no error of the pass, as the first stretch may wrap across the closure.
  bool tolerates_spine_error_at_closure = level >= VekNoxVersionLevel_Sweep_FillTwistReductionAtClosure;
  /// The fill's threshold is measured in the factory's scale.
  bool scales_fill_threshold = level >= VekNoxVersionLevel_Sweep_XScaleSecond;

  // Corners.
  bool corrects_closed_corners = level >= VekNoxVersionLevel_Sweep_Discontinuity_Correction;
  bool splits_planar_circle_guides = level >= VekNoxVersionLevel_Sweep_CircleGuideCenter_Degen;
  bool signs_implicit_profile = level >= VekNoxVersionLevel_Sweep_ImplicitProfileBodyInfoSign;
  bool ignores_old_journal = level >= VekNoxVersionLevel_Sweep_IgnoreOldJournal;
  bool curvature_continuous_loft = level >= VekNoxVersionLevel_Sweep_SmoothV2;
  bool smooth_v2 = level >= VekNoxVersionLevel_Sweep_SmoothV2;
  bool g1_spine_for_extrapolation = level >= VekNoxVersionLevel_Extrapol_ShellG1_G1Spine;
  bool limits_cloned_curves = level >= VekNoxVersionLevel_Sweep_Security_R23SP2;
};

}  // namespace korvex::sweep
