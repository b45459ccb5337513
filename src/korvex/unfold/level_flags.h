#pragma once

#include <vek/base/configuration.h>
#include <vek/base/levels.h>

namespace korvex::unfold {

/// The changes of behaviour of the unfold that a kernel level has reached.
struct LevelFlags {
  short level = 0;

  /// Before it, an edge shared by the only two faces, and by them alone, had to be torn when it was no ruling.
  bool spares_single_shared_edge = level >= VekNoxVersionLevel_CheckEdgeLinearityFix;
  /// Edges that two faces share along one tangent chain are torn together; before it, one by one.
  bool clusters_edges_to_tear = level >= VekNoxVersionLevel_Unfold_ClusterEdgesToTear;
  /// The first analysis runs as a selection of no edge; before it, by counting what must be torn.
  bool analyses_by_selection = level >= VekNoxVersionLevel_Unfold_LocateNonUnfoldableInput;
  /// A must-tear edge that would split the faces throws; before it, it was kept and the selection refused later.
  bool throws_on_impossible_must_tear = level >= VekNoxVersionLevel_Unfold_ThrowOnImpossMustTearEdge;
  /// An initial location by vertex, edge and face is checked, and a missing face found from the edge; before it, the
  /// three were stored as given and placed the result only when all three were there.
  bool checks_initial_location = level >= VekNoxVersionLevel_Unfold_PositioningDirection;
  /// Wires are carried by the transfer service; before it, the unfold carried each laid edge itself through the plane
  /// transformation of its face, which only faces whose development is affine in their parameters have.
  bool transfers_by_service = level >= VekNoxVersionLevel_UnfoldTransfer_EdgeOnTear;

  static LevelFlags Of(const VekSoftwareConfiguration* configuration) {
    return {GetNoxLevel(configuration, "VekTopShellUnfoldImpl")};
  }
};

/// The changes of behaviour of the wire transfer that a kernel level has reached.
struct TransferLevelFlags {
  short level = 0;

  /// A one-wire input whose pieces run along edges of the folded shell is laid on the flat images of those edges; at
  /// older levels (outside a few service windows) every piece is carried as a curve of its face.
  bool carries_along_shell_edges = level >= VekNoxVersionLevel_ShellUnfoldWireTransfer_ZELK_IR210117 ||
                                   InWindow(VekNoxVersionLevel_NoxR20SP6HF1, VekNoxVersionLevel_NoxR20SP6HF10) ||
                                   InWindow(VekNoxVersionLevel_NoxR21SP5HF1, VekNoxVersionLevel_NoxR21SP5HF10) ||
                                   InWindow(VekNoxVersionLevel_NoxR22SP5HF1, VekNoxVersionLevel_NoxR22SP5HF10) ||
                                   InWindow(VekNoxVersionLevel_NoxR214FD00HF1, VekNoxVersionLevel_NoxR214FD00HF10);

  constexpr bool InWindow(short low, short high) const { return level >= low && level <= high; }

  static TransferLevelFlags Of(const VekSoftwareConfiguration* configuration) {
    return {GetNoxLevel(configuration, "VekTopShellUnfoldTransferImpl")};
  }
};

}  // namespace korvex::unfold
