#pragma once

#include <vek/base/levels.h>

/// The changes of behaviour of the corners that a kernel level has reached.
struct VekCornerLevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  /// A bi-tangent corner on a plane is made by the kernel's corner, not by its own kind.
  bool runs_unified_algorithm = level >= VekNoxVersionLevel_Corner_Unified_Algorithm;
  /// A point input is taken with its orientation -1 instead of +1.
  bool fixes_point_orientation = level >= VekNoxVersionLevel_Corner_FixPtOrient;
  /// The bi-tangent corner's second attempt, through the kernel's corner, gets the circle mode; before, the direct one.
  bool second_attempt_circle_mode = level >= VekNoxVersionLevel_Corner_SecondAttempt_CircleMode;
  /// The bi-tangent corner's own search names, for each piece of an input laid on the support face, the input edge it
  /// comes from; before, the input edge at the piece's place in the wire.
  bool maps_laid_down_edges = level >= VekNoxVersionLevel_Corner_OnPlane_PartiallyLayDownAndRedondancy;
  /// An empty arc in the complementary mode is the whole circle.
  bool completes_empty_complementary = level >= VekNoxVersionLevel_Corner_ComplementaryMode_PtOnCrvRad;
  /// A tri-tangent corner is redundant when its circle and its three contacts are known.
  bool compares_three_contacts = level >= VekNoxVersionLevel_Corner_TriTgt_Redondancy3Inputs;
  /// Before that, it is redundant when its circle and the ends of its arc are known; earlier still, never.
  bool compares_arc_ends = level >= VekNoxVersionLevel_Corner_TriTangent_PosagePtContact;
};
