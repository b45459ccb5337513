#pragma once

#include <vek/base/levels.h>

namespace korvex::wire {

/// The changes of behaviour of the wire tools and the shell editing that a kernel level has reached.
struct LevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  // Curves on a support.
  /// On a sharp edge of the support, the face is chosen by its normal.
  bool chooses_by_normal = level >= VekNoxVersionLevel_Sweep_NormalChoiceOnSharpEdgeV1;
  bool always_hands_normal_on = level >= VekNoxVersionLevel_Sweep_ReorderedInputSupportV1;

  // Edges lying on the edges of a shell.
  /// An edge is compared with the edge that carries it; before it, it is taken to run its way.
  bool orients_lying_edges = level >= VekNoxVersionLevel_LayDown_AdmissibleWire;
  /// By their shared curve or their tangents; before it, by the nearer end of the carrier.
  bool orients_lying_edges_by_tangent = level >= VekNoxVersionLevel_Extrapol_OrientationOfLyingOnEdge;

  // Developments.
  /// A normal near a point off the faces is taken at its nearest point, not at the middle of the face.
  bool locates_normal_off_faces = level >= VekNoxVersionLevel_DevDev_PreciseAndConvergence2;

  // Shell orientation.
  bool journals_orientation = level >= VekNoxVersionLevel_TopShellOrientation_Journal;
  bool inverts_canonic_surfaces = level >= VekNoxVersionLevel_TopShellOrientation_Canonic;
};

}  // namespace korvex::wire
