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

  static LevelFlags Of(const VekSoftwareConfiguration* configuration) {
    return {GetNoxLevel(configuration, "VekTopShellUnfoldImpl")};
  }
};

}  // namespace korvex::unfold
