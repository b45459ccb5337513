#pragma once

#include <vek/base/levels.h>

namespace korvex::sweptvolume {

/// The changes of behaviour of the swept volume that a kernel level has reached.
struct LevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  // The operator and its pieces.
  bool inits_target_planes = level >= VekNoxVersionLevel_Vswp_TargetPlaneInit;
  bool uses_previous_snapshot = level >= VekNoxVersionLevel_Vswp_UsePreviousRevolProfile;
  /// A volume is closed on each sub-piece of a motion that is only C1.
  bool closes_volume_sub_pieces = level >= VekNoxVersionLevel_Vswp_VolumeOnC1Motion;

  // The closing of the envelopes.
  /// From it the envelopes are spread into volumes instead of sewn.
  bool spreads_volumes = level >= VekNoxVersionLevel_VolSweep_through_VolSpread;
  /// A failed expansion is retried on the relimited envelope.
  bool retries_relimited = level >= VekNoxVersionLevel_VolSweep_RelimitAndRetry_VolSpread;
  bool avoids_planar_sweep_on_small_motion = level >= VekNoxVersionLevel_Vswp_AvoidPlanarSweepOnSmallMotion;

  // The envelope cells.
  bool detects_planes = level >= VekNoxVersionLevel_Vswp_PlaneDetection;
  bool keeps_non_manifold_plane_envelope = level >= VekNoxVersionLevel_Vswp_NonManifoldPlaneEnvelope;
  bool fixes_solution_choice = level >= VekNoxVersionLevel_Vswp_FixSolutionChoice;
  bool v_param_delta_neg = level >= VekNoxVersionLevel_Vswp_VParamDeltaNeg;
  bool fixes_envelope_connection = level >= VekNoxVersionLevel_Vswp_EnvelopeConnectionFix;
  bool keeps_partial_results = level >= VekNoxVersionLevel_Vswp_PartialResult;
  bool new_delta_zero_threshold = level >= VekNoxVersionLevel_Vswp_NewDeltaZeroThreshold;
  bool concave_torus_delta_zero = level >= VekNoxVersionLevel_Vswp_ConcaveTorusDeltaZero;

  // The envelope functions.
  bool small_domain_function = level >= VekNoxVersionLevel_Vswp_SmallDomainFunction;
  bool full_sphere_profile = level >= VekNoxVersionLevel_Vswp_FullSphereProfile;
  bool fixes_canonic_cylinder_param = level >= VekNoxVersionLevel_Vswp_CanonicCylinderParamFix;
  bool bifurcation_step_1 = level >= VekNoxVersionLevel_Vswp_Bifurcation_Step_1;
  bool moving_bifurcation = level >= VekNoxVersionLevel_Vswp_MovingBifurcation;
  bool fixes_chain_rule = level >= VekNoxVersionLevel_Vswp_FixChainRule;
};

}  // namespace korvex::sweptvolume
