#pragma once

#include <vek/base/levels.h>

namespace korvex::sweep {

/// The behaviours of the corner computation that came with later kernel levels; each flag is on from its level.
struct VekExtruderBySweepComputeExtrapolationTuning : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  /// The test for parallel paths is scaled with the model.
  bool scaleParallelTest = level >= VekNoxVersionLevel_Sweep_XScaleFirst;
  /// A point that travels further than the guide shortens its length in proportion.
  bool chordRatio = level >= VekNoxVersionLevel_Sweep_ExtrapolationTuning;
  /// The single curve of a closed profile is sampled more densely.
  bool closedProfileSampling = level >= VekNoxVersionLevel_Sweep_NoForcedCloningForClosedProfileV2;
  /// Profiles of circles on a support are placed by the sweep, not moved.
  bool pCircleProfile = level >= VekNoxVersionLevel_Sweep_SpecialC0ComputationForPCircleProfile;
  /// A computed closed profile counts as closed for the sampling.
  bool closedCanonicProfile = level >= VekNoxVersionLevel_Sweep_SpecialC0ComputationWithCurvature;
  /// A curved side bounds the length by its circle of curvature.
  bool curvatureMode = level >= VekNoxVersionLevel_Sweep_SpecialC0ComputationWithCurvature;
  /// That circle's normal is first made square to the tangent.
  bool curvatureModeV2 = level >= VekNoxVersionLevel_Sweep_SpecialC0ComputationWithCurvatureV2;
  /// A one-sided solution keeps the positive length of the first one.
  bool mixedNegative = level >= VekNoxVersionLevel_Sweep_SpecialC0ComputationMixedNegative;
  /// Parallel paths share their distance out between the two sides.
  bool parallelFallback = level >= VekNoxVersionLevel_Sweep_SecuritySecond;
  /// The sections of a segment sweep count as straight.
  bool segmentSectionsStraight = level >= VekNoxVersionLevel_Sweep_SecuritySecond;
  /// A path square to the guide is replaced by the guide's tangent.
  bool perpendicularFallback = level >= VekNoxVersionLevel_Sweep_SecuritySecond;
};

/// The behaviours of the extruder by sweep, across its corners and its centre, that came with later kernel levels.
struct ExtruderLevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  // The centre.
  /// A centre found inconsistent is not set again unless it changes.
  bool keeps_inconsistent_center = level >= VekNoxVersionLevel_Sweep_FillTwistV2;
  /// A centre continued past the support by straight edges keeps its curve there.
  bool extrapolates_center_curve = level >= VekNoxVersionLevel_Sweep_ExtrapolationDes3Becs;
  /// Connexions that the extended guide does not hold are dropped.
  bool drops_unheld_connexions = level >= VekNoxVersionLevel_Sweep_SecurityFirst;
  bool only_planes_wrap = level >= VekNoxVersionLevel_Sweep_TopologicalHealer;

  // The corners.
  /// The arc after one carried on past a corner starts a wire of its own.
  bool splits_wires_at_carried_arcs = level >= VekNoxVersionLevel_Sweep_FillTwistV5;
  bool treats_explicit_spine_corners = level >= VekNoxVersionLevel_Sweep_C0TreatmentForExplicitSpine;
  bool treats_explicit_spine_corners_strictly = level >= VekNoxVersionLevel_Sweep_C0TreatmentForExplicitSpineV2;
  /// Only an edge that carries a curve of the guide takes a share of the extrapolation.
  bool extrapolates_guide_edges_only = level >= VekNoxVersionLevel_ExtruderBySweepExtrapolation;
  bool limits_open_wire_extrapolation = level >= VekNoxVersionLevel_Sweep_Discontinuity_Limit_Extrapol;
  bool limits_closed_wire_extrapolation = level >= VekNoxVersionLevel_Sweep_Discontinuity_Limit_Extrapol_V2Closed;
  bool shunts_with_recoil = level >= VekNoxVersionLevel_Sweep_Discontinuity_ShuntNeighbourhoodWithRecoil;
  /// The test for tangents parallel at both ends of a wire's extrapolation is scaled with the model.
  bool scales_parallel_test = level >= VekNoxVersionLevel_Sweep_XScaleFirst;
};

}  // namespace korvex::sweep
