#pragma once

#include <vek/base/levels.h>

namespace korvex::curve {

/// The behaviours of the curve operators that the caller's kernel level has reached.
struct LevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  // The loop cleaner of a face.
  bool localizes_loops_geometrically = level >= VekNoxVersionLevel_TopCleanLoop_GeometricLocalizer;
  bool reduces_loops_to_merged_degree = level >= VekNoxVersionLevel_TopCleanLoop_CleanVers;

  // The most continuous wire.
  bool reduces_on_one_shell = level >= VekNoxVersionLevel_MostContinuous_RealTreatment_2;
  bool recovers_int_curves = level >= VekNoxVersionLevel_MostContinuous_BestIntCurveRecovery;
  /// A closed wire of one intersection curve has two edges.
  bool handles_closed_int_curves = level >= VekNoxVersionLevel_MostContinuous_ClosedWireWithOneIntCurve;
  /// An edge of the wire that runs along a border of the shell is classified by the geometry it shares with the loop.
  bool runs_along_borders = level >= VekNoxVersionLevel_MostContinuous_SameGeoThanLoop;

  // The localizer of points of a shell on its faces.
  /// The faces' limits: supports listed once, a face chosen within its box of limits, candidates put to a vote.
  bool uses_max_limits = level >= VekNoxVersionLevel_CleanCurve_UseMaxLimits;
  /// A single candidate is taken as it is.
  bool takes_single_candidate = level >= VekNoxVersionLevel_TopCleanCurve_LocalizerOpti;
  bool tries_every_pcurve = level >= VekNoxVersionLevel_Localizer_ChoiceSurparam;

  // The geodesic projection.
  bool stops_short_of_edge_ends = level >= VekNoxVersionLevel_GeodesicProjection_SolveInterval;
  bool counts_crossed_gaps = level >= VekNoxVersionLevel_Fillet_R19SP1;

  // The similar curve.
  bool journals_points = level >= VekNoxVersionLevel_SimilarCurve_Journal;
  bool has_high_continuity = level >= VekNoxVersionLevel_SimilarCurve_G2G3Continuity;
  bool takes_nearest_cut = level >= VekNoxVersionLevel_SimilarCurve_Topo_NearestStarPoint;
  bool orients_in_wire = level >= VekNoxVersionLevel_SimilarCurve_OrientTgtInWire2;
  bool has_fixed_least_speed = level >= VekNoxVersionLevel_Sweep_XScaleR25SP3;
  bool copies_points = level >= VekNoxVersionLevel_SimilarCurve_BuildPoints;

  // The simplification of parallels.
  bool measures_gaps_on_support = level >= VekNoxVersionLevel_Parallel_Hermetisation;
};

}  // namespace korvex::curve
