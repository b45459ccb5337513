/*
 * Turns one kernel level into named switches, so that the steps of a run can test a switch instead
 * of comparing levels themselves. Each switch is on from its own threshold upwards, and a run at a
 * lower level takes the other branch wherever the switch is read. The switches are fixed when the
 * record is built.
 */
#pragma once

#include <vek/base/levels.h>

namespace korvex::wire {

/// What the kernel level decides.
struct DirectionLevels : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;
  // The base class holds the level and is built first, so the inherited constructors have set it
  // before these initialisers read it.
  bool closed_wires_in_every_mode = level >= VekNoxVersionLevel_Blend_DirLaw_ClosedDomain;
  bool corners_drop_shell_edges = level >= VekNoxVersionLevel_Blend_TopoSweepInfra;
  bool maps_by_w_alone = level >= VekNoxVersionLevel_Sweep_MappingSubEvalForced;
  bool walks_smooth_edges = level >= VekNoxVersionLevel_Extrapol_Blend_IterateOnSmoothEdgesForTangentMode;
  bool checks_walked_edges = level >= VekNoxVersionLevel_Extrapol_Blend_IterateOnSmoothEdgesForTangentMode3;
  bool checks_iso = level >= VekNoxVersionLevel_Extrapol_CheckAngleBetweenSpinePlanes;
  bool wide_tangent_threshold = level >= VekNoxVersionLevel_Extrapol_G1_DiscontinuityThreshold;
  bool weighs_iso_directions = level >= VekNoxVersionLevel_Extrapol_G1_Mix_ISOandG0_Directions;
  bool middle_follows_neighbours = level >= VekNoxVersionLevel_Extrapolation_EvoForMiddlePlane;
  bool middle_of_half_cylinders = level >= VekNoxVersionLevel_Extrapol_GoodMiddlePlaneForHalfCylinders;
  bool checks_identical_planes = level >= VekNoxVersionLevel_Extrapol_ShellG1_CheckIdenticalPlane;
  bool g1_spine = level >= VekNoxVersionLevel_Extrapol_ShellG1_G1Spine;
  bool measures_crossings_in_space = level >= VekNoxVersionLevel_Extrapol_ShellG1_G1Spine_V2;
  bool scales_missing_crossings = level >= VekNoxVersionLevel_Sweep_XScaleR25SP2;
  bool closure_on_edge_is_smooth = level >= VekNoxVersionLevel_Extrapol_UseSweepForUntilPlane;
  bool chooses_start_of_closed = level >= VekNoxVersionLevel_Extrapolation_ChooseSpineStartForClosedGuides;
};

}  // namespace korvex::wire
