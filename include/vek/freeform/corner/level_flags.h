#pragma once

#include <vek/base/levels.h>

/// The changes of behaviour of the corners that a kernel level has reached.
struct VekCornerLevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  /// A bi-tangent corner on a plane is made by the kernel's corner, not by its own kind.
  bool runs_unified_algorithm = level >= VekNoxVersionLevel_Corner_Unified_Algorithm;
  /// A corner's journal reports its arc as made from the input cells that it touches and the support face, and the
  /// point-on-curve and tri-tangent corners' journals carry what laying their inputs on the support did; before, the
  /// arc comes from no source.
  bool names_journal_sources = level >= VekNoxVersionLevel_Corner_Journal;
  /// A tri-tangent corner's input that lies wholly on the support face is its own lay-down, which its journal no
  /// longer reports deleted.
  bool keeps_laid_tri_tangent_inputs = level >= VekNoxVersionLevel_Corner_TriTgt_RedondancyAndNumCell;
  /// A point input is taken with its orientation -1 instead of +1.
  bool fixes_point_orientation = level >= VekNoxVersionLevel_Corner_FixPtOrient;
  /// The bi-tangent corner's second attempt, through the kernel's corner, gets the circle mode; before, the direct one.
  bool second_attempt_circle_mode = level >= VekNoxVersionLevel_Corner_SecondAttempt_CircleMode;
  /// The bi-tangent corner's own search names, for each piece of an input laid on the support face, the input edge it
  /// comes from; before, the input edge at the piece's place in the wire.
  bool maps_laid_down_edges = level >= VekNoxVersionLevel_Corner_OnPlane_PartiallyLayDownAndRedondancy;
  /// An empty arc in the complementary mode is the whole circle.
  bool completes_empty_complementary = level >= VekNoxVersionLevel_Corner_ComplementaryMode_PtOnCrvRad;
  /// A bi-tangent corner's support is planar when it is one planar face in one shell; before, when its first domain
  /// holds one cell on a plane.
  bool tests_whole_support = level >= VekNoxVersionLevel_Corner_OnPlane_NewTestSupportIsPlane;
  /// The point of a point-on-curve corner goes to its nearest foot on the curve; before, to its first along the curve
  /// when the first input is a curve.
  bool projects_to_nearest_foot = level >= VekNoxVersionLevel_Corner_PtOnWireMultiProject;
  /// The side of the point-on-curve corner's first input is taken about the support's oriented normal; before, about
  /// the normal of the support's surface.
  bool orients_first_side_by_face = level >= VekNoxVersionLevel_Corner_CrvPoc_ReorderCurvatureOrient;
  /// The sides of a tri-tangent corner's three curves are taken along each input's direction about the support's
  /// oriented normal; before, along each curve's own parameter about the normal of the support's surface.
  bool orients_tri_tangent_curves_by_run = level >= VekNoxVersionLevel_TriTangent_Orientation;
  /// A tri-tangent corner is redundant when its circle and its three contacts are known.
  bool compares_three_contacts = level >= VekNoxVersionLevel_Corner_TriTgt_Redondancy3Inputs;
  /// Before that, it is redundant when its circle and the ends of its arc are known; earlier still, never.
  bool compares_arc_ends = level >= VekNoxVersionLevel_Corner_TriTangent_PosagePtContact;
};
