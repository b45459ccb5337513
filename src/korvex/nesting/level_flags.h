#pragma once

#include <vek/base/configuration.h>
#include <vek/base/levels.h>

/// The behaviours of the nesting, and of the print set-up's contours and patterns, that came with later kernel levels;
/// each flag is on from its level, as the configuration gives it for "Nox_Versionning".
struct VekNestingLevelFlags {
  explicit VekNestingLevelFlags(short kernel_level) : level(kernel_level) {}
  static VekNestingLevelFlags Of(const VekSoftwareConfiguration* configuration) {
    return VekNestingLevelFlags(GetNoxLevel(configuration, "Nox_Versionning"));
  }

  short level;

  bool accurate_union = level >= VekNoxVersionLevel_Nesting_AccurateUnion;
  /// Polygon sets are kept loop by loop, not merged into their first polygon.
  bool polygon_sets = level >= VekNoxVersionLevel_Nesting_PolygonSet;
  bool boundary_booleans = level >= VekNoxVersionLevel_Nesting_BoundaryBooleanOper;
  bool tolerant_booleans = level >= VekNoxVersionLevel_Nesting_ActivateBooleanOpWithTolerance;
  bool optimizes_full_nfp = level >= VekNoxVersionLevel_Nesting_OptimizeFullNFP;
  /// A pattern short of copies is refused: the tray is too small.
  bool refuses_short_patterns = level >= VekNoxVersionLevel_Nesting_SmallTrayError;
  /// A piecewise polynomial is valued on its last piece up to its last break.
  bool evaluates_last_piece = level >= VekNoxVersionLevel_Nesting_FixPiecewiseEval;
};
