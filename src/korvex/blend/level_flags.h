#pragma once

#include <vek/base/levels.h>

namespace korvex::blend {

/// The kernel levels that change the wire blend, resolved once at construction.
struct WireBlendLevels : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  /// The blend sweep is the default engine; no merged curve by default.
  bool tolerant_blend = level >= VekNoxVersionLevel_Blend_TopoSweepInfraActivation;
  /// `ActivateTolerantBlend` may switch it on.
  bool tolerant_allowed = level >= VekNoxVersionLevel_RelimSkinSmartSharedCells;
  bool exchanges_start_and_end = level >= VekNoxVersionLevel_Blend_TopoSweepInfra5;
  /// Orientations without the topological blend; the sweep may run alone.
  bool orients_by_itself = level >= VekNoxVersionLevel_Blend_TopoSweepInfra6;
  bool spine_coupling = level >= VekNoxVersionLevel_Healing_Level13;
  bool develop_without_twist = level >= VekNoxVersionLevel_Blend_CouplingLaw_TopoToGeo;
  bool avoid_twist_refuses_tangency = level >= VekNoxVersionLevel_Blend_AvoidTwist_Tangency_Forbidden;
  bool avoid_twist_warns_on_box = level >= VekNoxVersionLevel_Blend_AvoidTwist_WarningOnBox;
  bool guide_clean_within_resolution = level >= VekNoxVersionLevel_Blend_GuideCleanWithinResolution;
  bool clean_refused_by_deformation = level >= VekNoxVersionLevel_Sweep_XScaleR25SP3;
  /// A run reports into a journal of its own, nested in the caller's, whose items it moves into the caller's at its
  /// end.
  bool uses_local_journal = level >= VekNoxVersionLevel_TopOperator_UseLocalJournalInMasterJournal;
};

/// The kernel levels that change the topological blend, resolved when its run starts.
struct TopologicalBlendLevels : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  /// A side asked to be tangent to its support refuses a corner of its wire.
  bool detects_twist = level >= VekNoxVersionLevel_Blend_TwistDetection;
  /// The four bodies blended without topology take the directions of their sections from how the wire lies on its
  /// support; below, from the support edges that leave the wire's vertices.
  bool directions_from_shell = level >= VekNoxVersionLevel_Blend_Smooth;
  /// The four bodies blended without topology refuse coupling lines that turn one wire against its orientation.
  bool checks_lines_orientations = level >= VekNoxVersionLevel_Blend_CouplingLine_CheckHomoOrient;
  /// A side's matter orientation continues its support as the support's border says; below, as the first support
  /// edge under the wire says, on a wire that runs along the support's edges only.
  bool orients_by_boundary = level >= VekNoxVersionLevel_Extrapol_FS_OrientationImprovement;
};

}  // namespace korvex::blend
