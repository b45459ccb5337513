#pragma once

#include <vek/base/levels.h>

namespace korvex::wire {

/// The changes of behaviour of the wire tools and the shell editing that a kernel level has reached.
struct LevelFlags {
  short level = 0;

  // Curves on a support.
  /// On a sharp edge of the support, the face is chosen by its normal.
  bool chooses_by_normal = level >= VekNoxVersionLevel_Sweep_NormalChoiceOnSharpEdgeV1;
  bool always_hands_normal_on = level >= VekNoxVersionLevel_Sweep_ReorderedInputSupportV1;

  // Developments.
  /// A normal near a point off the faces is taken at its nearest point, not at the middle of the face.
  bool locates_normal_off_faces = level >= VekNoxVersionLevel_DevDev_PreciseAndConvergence2;

  // Shell orientation.
  bool journals_orientation = level >= VekNoxVersionLevel_TopShellOrientation_Journal;
  bool inverts_canonic_surfaces = level >= VekNoxVersionLevel_TopShellOrientation_Canonic;
};

}  // namespace korvex::wire
