#pragma once

#include <vek/base/levels.h>

namespace korvex::clean {

/// The behaviours of the curve cleaner that the caller's kernel level has reached.
struct LevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  // Roles of the edges.
  bool finds_fill_edges_by_faces = level >= VekNoxVersionLevel_CleanCurve_FillEdges;
  /// An edge is confused with one neighbour only, and never across the closure.
  bool confuses_one_neighbour = level >= VekNoxVersionLevel_CleanCurve_ConfusionEdges;
  /// An edge that plugs a gap is a fill edge even when it is no junction.
  bool fills_every_plugging_edge = level >= VekNoxVersionLevel_MostContinuous_RealTreatment_2;
  bool knows_functional_junctions = level >= VekNoxVersionLevel_Junction_Edges;
  bool keeps_functional_edges = level >= VekNoxVersionLevel_CleanCurve_KeepFunctionalEdges;
  /// The hole that fill edges leave counts the gaps at their vertices.
  bool counts_gaps_in_holes = level >= VekNoxVersionLevel_CleanCurve_FillEdgesHole;
  bool joins_consecutive_fill_edges = level >= VekNoxVersionLevel_TopCleanCurve_ConsecutiveFillEdges;

  // Extraction and merging.
  bool snaps_extracted_limits = level >= VekNoxVersionLevel_CleanCurve_InteriorEdgeExtract;
  bool merges_by_iso_parameters_first = level >= VekNoxVersionLevel_TopClean_BuildMergeCurveWithIsoParamFirst;
  bool localizes_on_one_face = level >= VekNoxVersionLevel_TopCleanCurve_LocalizerOpti;

  // The improvement.
  bool caps_reduction_degree = level >= VekNoxVersionLevel_CleanCurve_OptimLocGlob;
  bool scales_c3_threshold = level >= VekNoxVersionLevel_Sweep_XScaleR25SP3;
  /// A closed wire whose closure is a defect starts its clean there.
  bool safe_closure = level >= VekNoxVersionLevel_TopCleanCurve_SafeClosure;
  bool checks_g0 = level >= VekNoxVersionLevel_TopCleanCurve_G0Check;

  // Laying down and the journal.
  bool lays_down_at_tolerance = level >= VekNoxVersionLevel_TopCleanCurve_ToleranceAtLayDown;
  bool lays_down_at_resolution_first = level >= VekNoxVersionLevel_TopCleanCurve_ToleranceAtLayDown2;
  bool refuses_incomplete_lay_down = level >= VekNoxVersionLevel_TopCleanCurve_IncompleteLayDown;
  bool reports_deletions = level >= VekNoxVersionLevel_TopCleanCurve_JournalDeletionAndTass;
  bool numbers_ends = level >= VekNoxVersionLevel_CleanCurve_JournalInfos;
  bool checks_edge_descendance = level >= VekNoxVersionLevel_TopCleanCurve_CheckDescendance;
};

}  // namespace korvex::clean
