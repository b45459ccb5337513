#pragma once

#include <vek/base/levels.h>

namespace korvex::homogenization {

/// The changes of behaviour that a kernel level has reached.
struct LevelFlags {
  static constexpr short kAngularResolutionLevel = 13;

  short level = 0;

  // Sections.
  bool corners_by_angular_resolution = level >= kAngularResolutionLevel;
  bool snaps_crossings = level >= VekNoxVersionLevel_Sweep_CleanGuidesParametersV5;
  bool ranks_guides_by_base_orientation = level >= VekNoxVersionLevel_Sweep_GuideOrderingCorrectionByProfileOrientation;
  bool shifts_crossings_at_closure = level >= VekNoxVersionLevel_Sweep_HomogenizationWithShiftOnStickingClosure;
  bool makes_coupling_laws = level >= VekNoxVersionLevel_Blend_CouplingLaw_TopoToGeo;
  /// Before it, imposed lines measured w by the older composite-curve mapping, in proportion to each arc's parameter.
  bool maps_curves_precisely = level >= VekNoxVersionLevel_Sweep_PreciseCCVMapping;

  // Closures and cuts.
  bool aligns_closures_first = level >= VekNoxVersionLevel_Sweep_AlignClosurePointsBeforeStart;
  bool aligns_closures_for_limits = level >= VekNoxVersionLevel_Sweep_AlignClosurePointsBeforeStartV2;
  bool keeps_closed_wires_whole = level >= VekNoxVersionLevel_Sweep_NoTrimBeforeClosureShift;
  bool snaps_cutting_vertices = level >= VekNoxVersionLevel_Sweep_ShiftCuttingVertices;
  bool projects_cuts_by_best_point = level >= VekNoxVersionLevel_Sweep_OptimProjectBestPointOnCurrentDomain;
  bool scales_laws = level >= VekNoxVersionLevel_Sweep_HomogenizationWithLawScaling;
  bool scales_laws_on_request = level >= VekNoxVersionLevel_Sweep_HomogenizationWithLawScaling2;

  // Limits.
  bool positions_profiles = level >= VekNoxVersionLevel_Loft_RelimitationUsingProfilePositioning;
  bool drops_unpositioned_profiles = level >= VekNoxVersionLevel_Loft_ProfilePositionWithoutGuideV3;
  bool positions_on_master_guide = level >= VekNoxVersionLevel_Loft_ProfilePositionUsingMasterGuide;
  bool limits_by_single_wire = level >= VekNoxVersionLevel_Loft_FirstOrLastRelimitationOnSingleProfile;
  bool probes_direction = level >= VekNoxVersionLevel_Sweep_RelimitationUsingTangencyTestAtShiftedPoint;
  bool probes_both_ends = level >= VekNoxVersionLevel_Sweep_RelimitationUsingTangencyTestAtShiftedPointV2;
  bool trusts_parallel_planes = level >= VekNoxVersionLevel_Sweep_ParallelToPlaneMF_V1;
  /// Before it, a limit on the closure of a closed wire was taken as the closure's start-side place on both sides.
  bool swaps_closure_by_side = level >= VekNoxVersionLevel_Sweep_Homogenization_ClosureSwap;

  // The comparison of two values of w.
  bool unscales_w_tolerance = level >= VekNoxVersionLevel_Sweep_XScaleR18SP1;
  bool trusts_w_epsilon = level >= VekNoxVersionLevel_General_Perfo_R22SP1;
};

}  // namespace korvex::homogenization
