#pragma once

#include <vek/base/levels.h>

namespace korvex::sweep {

/// The behaviours of the corner computation that came with later kernel levels; each flag is on from its level.
struct VekExtruderBySweepComputeExtrapolationTuning {
  explicit VekExtruderBySweepComputeExtrapolationTuning(short kernel_level) : level(kernel_level) {}

  short level;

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

}  // namespace korvex::sweep
