#pragma once

#include <vek/base/levels.h>

namespace korvex::silhouette {

/// The silhouette level that a kernel level gives: each step of the silhouette is one kernel level. The debug
/// environment's stitching switch raises it to at least 5.
constexpr int SilhouetteLevelOf(short kernel_level, bool stitching) {
  if (kernel_level >= VekNoxVersionLevel_Projection_GapOver100Resolution) return 8;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level7) return 7;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level6) return 6;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level5 || stitching) return 5;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level4) return 4;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level3) return 3;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level2) return 2;
  return 0;
}

/// The changes of the silhouette that the kernel level gates directly, outside the silhouette levels.
struct KernelLevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  /// The input bodies are split by the parting line, in place of their reflect lines.
  bool splits_by_parting_line = level >= VekNoxVersionLevel_Silhouette_UsePartingLine;
  /// The disconnection engine fails on a containment that it cannot decide, in place of answering no.
  bool fails_undecided_containment = level >= VekNoxVersionLevel_Silhouette_Level2;
  /// The test of a point against loops reads the strip test's flag for a point on a loop, and no longer the spans of
  /// the crossings.
  bool reads_on_loop_flag = level >= VekNoxVersionLevel_Silhouette_Level2;
  /// The oriented 3D wires of a run without a screen drop the pieces whose orientation contradicts their neighbours'.
  bool removes_oriented_wire_errors = level >= VekNoxVersionLevel_Silh_Remove3DOrientedErrors;
};

/// The changes of behaviour that a silhouette level (0 to 8, resolved from the kernel level by
/// `VekTopSilhouetteImpl::SilhouetteLevelFor`) has reached. Build it as `LevelFlags{level}`.
struct LevelFlags {
  int level = 8;

  // Level 1.
  /// The split of the input bodies no longer reports their internal edges.
  bool drops_internal_edges = level >= 1;
  /// The journal of the split is compacted once every input body is split.
  bool compacts_split_journal = level >= 1;
  /// The vertices where the shadow side flips are looked for once the sides are propagated.
  bool finds_side_inversions = level >= 1;

  // Level 2.
  /// A finite caller screen is never the working screen itself: a plane screen is made for the run.
  bool makes_own_finite_screen = level >= 2;
  /// The shadow is disconnected along the lines of sight, in place of the older simplification on the screen.
  bool disconnects_shadow = level >= 2;
  /// The selected wires are simplified on the screen.
  bool simplifies_screen_wires = level >= 2;
  /// A typed edge always takes its basic attribute from its 2D origin, even when no side was recorded.
  bool types_from_origin_always = level >= 2;
  /// The faces of an infinite screen are made from the shadow's wires.
  bool fills_infinite_screens = level >= 2;

  // Level 3.
  /// The samples of an edge are taken at its quarters, in place of its thirds and its end.
  bool samples_at_quarters = level >= 3;
  /// The conical view direction starts from the middle of the scene and keeps the widest sample's axis.
  bool centres_conical_axis = level >= 3;
  /// Ends are read on the edge's curve, both ends are tried, and an approach near a vertex lands on it.
  bool reads_ends_on_curves = level >= 3;
  /// A projected edge that matches its origins ambiguously is marked, and unsided edges take their side from a
  /// neighbour.
  bool sides_unsided_edges = level >= 3;
  /// An image of several silhouette edges keeps their origins.
  bool keeps_merged_origins = level >= 3;

  // Level 4.
  /// The reflect lines skip the curves that lie on edges.
  bool skips_curves_on_edges = level >= 4;

  // Level 5.
  /// The reflect lines orient their pieces by facing.
  bool orients_by_facing = level >= 5;
  /// Gaps between projected images are closed by stitching, in place of a merge within the projection tolerance.
  bool stitches_projections = level >= 5;
  /// A recorded side is trusted: side inversions on recorded sides neither fail nor make edges inner.
  bool trusts_recorded_sides = level >= 5;

  // Level 6.
  /// The projection tolerance is the factory's coarse length.
  bool coarse_projection_tolerance = level >= 6;
  /// Occluded origins are matched even when a side was already found.
  bool matches_occluded_always = level >= 6;
  /// A stretch of the silhouette left without a side asks the later steps for a selection.
  bool requests_missing_sides = level >= 6;
  /// Side inversions no longer make edges inner, and an edge without side keeps its neighbour's flag.
  bool keeps_side_inversions = level >= 6;
  /// Only the visible pieces of a split edge are kept.
  bool keeps_visible_pieces_only = level >= 6;
  /// The stitching takes the free points at the two ends of each wire of the projected body (its oriented-ends
  /// mode), in place of where its sided stretches begin and end.
  bool stitches_on_projected_body = level >= 6;

  // Level 7.
  /// A failed shadow disconnection is rescued.
  bool rescues_disconnection = level >= 7;
  /// The edges whose side flips are reported, and their side is turned.
  bool turns_flipped_edges = level >= 7;

  // Level 8.
  /// Vertex gaps widen the tests on end points; every side is recorded, and an origin's side is cleared once copied.
  bool measures_vertex_gaps = level >= 8;
};

/// What the "VekTopSilhouette_ProjectionModeExtendedToPoly" switch allows. Build it as `PolyModeFlags{mode}`.
struct PolyModeFlags {
  int mode = 0;

  /// Every selection of silhouette types is taken with polyhedral inputs.
  bool widens_selections = mode != 0;
  /// Polyhedral inputs are always taken, with a polyhedral screen body too, and a run without a usable screen makes
  /// one.
  bool takes_poly_always = mode >= 2;
};

/// What a debug level of the shadow's disconnection keeps for inspection. Build it as
/// `DisconnectionDebugFlags{level}`.
struct DisconnectionDebugFlags {
  int level = 0;

  /// A failed disconnection leaves its domains and free wire ends in the factory.
  bool keeps_failed = level != 0;
  /// Every disconnection does.
  bool keeps_every = level >= 2;
  /// The hanging wires stay in the engine.
  bool keeps_hanging_wires = level >= 3;
};

/// What the "SilhouetteDiscoWireDumpLevel" switch traces of the disconnection engine's answers. Build it as
/// `DiscoWireDumpFlags{level}`.
struct DiscoWireDumpFlags {
  int level = 0;

  /// The answers that failed.
  bool traces_failures = level == 1;
  /// Every answer.
  bool traces_every = level >= 2;
};

}  // namespace korvex::silhouette
