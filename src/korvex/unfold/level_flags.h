#pragma once

#include <vek/base/configuration.h>
#include <vek/base/levels.h>

namespace korvex::unfold {

/// The changes of behaviour of the unfold that a kernel level has reached.
struct LevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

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
  /// Faces whose tangent plane turns along a ruling by more than the angular resolution are reported by a warning
  /// "TopOpInSurfaceUnfoldRuledNonCstTgtPlaneOnRule_ERR_7669" on their worst ruling when warnings are on; before it,
  /// silently laid.
  bool warns_of_twisted_rulings = level >= VekNoxVersionLevel_Unfold_RuledSurface_NonDevelopWarning;
  /// An initial plane whose origin lies on several faces parallel to it places the result by the mean of their flat
  /// frames; before it, a second such face throws "TopOpInSurfaceUnfoldIniPlaneHasMultiSupport_ERR_7668".
  bool averages_plane_supports = level >= VekNoxVersionLevel_Unfold_AveragePositioningOnMulitFaces;
  /// The flat shell turned so that its first face has the orientation that its folded face has in the folded shell;
  /// before it, the flat faces lie outward along their developed normals whatever the folded shell's orientation.
  bool orients_first_flat_face = level >= VekNoxVersionLevel_Unfold_ShellOrientation;
  /// The faces of the flat shell in the order of their folded faces in the folded body; before it, in the order in
  /// which they were laid.
  bool orders_flat_faces = level >= VekNoxVersionLevel_ShellUnfold_FaceOrdering;
  /// Along an edge between two faces, the older transfer takes the face by its orientation in the shell; before it,
  /// the face in which the edge runs forwards. Only the older transfer reads it, below the transfer service's level,
  /// so the older choice is the one made. Either gives way to the face of the piece before, which keeps a wire that
  /// runs on along a tear on one flat copy, where the choice alone would cut it apart.
  bool picks_torn_side_by_orientation = level >= VekNoxVersionLevel_Unfold_TearEdgeTransfer;

  // The levels below change nothing that this unfold computes: each comment says why.

  /// The plane transformation of a cylinder scaled by its radius. The transformations are found from the development
  /// of each face at every level; the older computation from the parameter box, the only one that reads it, is not
  /// built.
  bool scales_cylinder_into_plane = level >= VekNoxVersionLevel_RuledShellUnfold_CylinderIntoPlane;
  /// The developed initial p-curve taken at the position where the boundary met it, not the first one equal to it.
  /// The image of the initial edge is found cell by cell from the layout, so no position is looked up.
  bool takes_initial_pcurve_where_met = level >= VekNoxVersionLevel_Unfold_CommonPCurveProb;
  /// A planar face's plane transformation from its surface's parameter maps, and the image of the initial vertex
  /// projected within the flat edge's limits. The transformations come from the development, and the vertex's image
  /// is its own flat vertex, which lies on the flat edge at every level.
  bool maps_planar_parameters = level >= VekNoxVersionLevel_Unfold_Problems1;
  /// The limits of a laid edge read on its p-curve in the older transfer; before it, on the edge's own curve. Only
  /// the older transfer reads it, below the transfer service's level, where it is false; the limits are read on the
  /// p-curve all the same, since limits on another curve's parameter would cut the wrong piece wherever the two
  /// parameters differ (the kernel's laid edges share them, so nothing tells the two apart).
  bool reads_limits_on_pcurve = level >= VekNoxVersionLevel_Unfold_ImproveCrvTransfer;
  /// The local journal cleaned against the input and copied into the caller's; before it, handed over. The layout
  /// reports into the caller's journal once, from input cells only, so there is nothing to clean.
  bool cleans_local_journal = level >= VekNoxVersionLevel_Unfold_CleanedJournal;
  /// Every moved cell reported after the move onto the initial location; before it, the cells the kernel expects.
  /// The layout is built again at the initial location rather than moved, and reports every cell at every level.
  bool reports_every_moved_cell = level >= VekNoxVersionLevel_Unfold_EnhancedReport;
  /// The flat surfaces moved with the result onto the initial location. They are built there at every level.
  bool moves_flat_surfaces = level >= VekNoxVersionLevel_Unfold_IsoParamTransfer;
  /// A connecting edge whose image was left a border is journalled as torn; before it, not at all. The layout
  /// shares the image of every connecting edge between its two faces, so none is ever left a border.
  bool journals_unjoined_links = level >= VekNoxVersionLevel_Unfold_Problems2;
  /// The newer assembling operator, and a check that every connecting edge was joined ("TopOpInNonManifold"). One
  /// assembler serves every level, and the layout joins every connecting edge by construction.
  bool assembles_with_check = level >= VekNoxVersionLevel_RuledUnfold_NewAssembleOpe;
  /// The parameters of a connecting edge's ends made again on its carried p-curve. The placement takes each end
  /// from the developed point of the face's own trim, so no parameter is carried.
  bool realigns_link_parameters = level >= VekNoxVersionLevel_UnfoldRuled_FlatFacesAlignment;

  static LevelFlags Of(const VekSoftwareConfiguration* configuration) {
    return {GetNoxLevel(configuration, "VekTopShellUnfoldImpl")};
  }
};

/// The changes of behaviour of the wire transfer that a kernel level has reached.
struct TransferLevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  /// A one-wire input carried onto the pattern of an untorn shell, all of whose pieces run along edges of the folded
  /// shell, is laid on the flat images of those edges, each found by its place in its face's boundary; at older levels
  /// (outside a few service windows) every piece is carried as a curve of its face.
  bool carries_along_shell_edges = level >= VekNoxVersionLevel_ShellUnfoldWireTransfer_ZELK_IR210117 ||
                                   InWindow(VekNoxVersionLevel_NoxR20SP6HF1, VekNoxVersionLevel_NoxR20SP6HF10) ||
                                   InWindow(VekNoxVersionLevel_NoxR21SP5HF1, VekNoxVersionLevel_NoxR21SP5HF10) ||
                                   InWindow(VekNoxVersionLevel_NoxR22SP5HF1, VekNoxVersionLevel_NoxR22SP5HF10) ||
                                   InWindow(VekNoxVersionLevel_NoxR214FD00HF1, VekNoxVersionLevel_NoxR214FD00HF10);

  /// A piece along a border of the shell is put on the image edge at the mirrored place of the flat face's boundary
  /// when the flat face is turned over in its shell; before, at the same place. Whichever edge the place gives, a
  /// stretch that does not land where the face's development takes the piece is not used: the wire goes face by face.
  bool mirrors_turned_over_faces = level >= VekNoxVersionLevel_ShellUnfold_WireTransfer_OrientationFix;

  // How each carried edge is journalled. The journal leads from the input edge to the edge it became, together with
  // the faces it was carried between; these four levels changed which faces, and how.

  /// The carried edge is created from its input edge and its face in one report; before it, the input edge was
  /// reported as replaced by the carried edge, and the face as the carried edge's origin in a report of its own.
  bool creates_from_input_edge = level >= VekNoxVersionLevel_LayDown_JournalModification;
  /// The journal keeps the reference to the face an edge was carried onto (a service window of two patches, then for
  /// good): it names that face in place of the face the edge was carried from.
  bool references_target_face = level >= VekNoxVersionLevel_IncompleteJournalReferenceFix ||
                                InWindow(VekNoxVersionLevel_NoxR25SP4HF2, VekNoxVersionLevel_NoxR25SP4HF10) ||
                                InWindow(VekNoxVersionLevel_NoxR23SP5HF2, VekNoxVersionLevel_NoxR216FD00HF10);
  /// Where the target face is referenced, the face the edge was carried from is named beside it; and a closed wire
  /// that the carrying opened journals its new extremities from edges. Before it, a face alone, and the extremities
  /// of the input, which a closed wire has not, so nothing.
  bool names_both_faces = level >= VekNoxVersionLevel_UnfoldTransfer_NonConnexFix;
  /// The new extremities of an opened closed wire are journalled from the input edge that the end edge comes from;
  /// before it, from the end edge of the result itself.
  bool journals_extremities_from_input = level >= VekNoxVersionLevel_UnfoldTransferWireExtremitiesJournal;
  /// Before it, where the target face was referenced, the face named was whichever an earlier edge had left behind (at
  /// first none): a journal naming the wrong cell. The target face is named at every level.
  bool corrects_referenced_face = level >= VekNoxVersionLevel_UnfoldTransfer_JournalCorrection;

  /// A wire of several domains is cleaned like a wire of one from this level on (and in a service window); before it,
  /// its pieces were left as carried.
  bool cleans_several_wires = level >= VekNoxVersionLevel_UnfoldTransfer_MultiDomainCleanCurve ||
                              InWindow(VekNoxVersionLevel_NoxR27SP5HF1, VekNoxVersionLevel_NoxR27SP6HF10);

  /// Before it, the pieces of a carried wire were merged end to start however far apart they lay, so a wire that the
  /// carrying tore apart came out as one wire bridging the gap, reported as a success. Pieces are joined only within
  /// the assembly tolerance, and a torn wire refused, at every level.
  bool refuses_torn_wires = level >= VekNoxVersionLevel_UnfoldTransfer_IncorrectMerge;

  // The levels from here on change how the plane transformation between a face and its image is computed, and one
  // of them names the loop in which a hole's edge is matched; every level the transfer knows is resolved here.

  /// An edge of a hole was matched with its image by its place in the first loop of the face; from it, in the loop
  /// of the same number. The carrying along shell edges matches in the edge's own loop at every level: in the first
  /// loop the place would name an edge of the outer boundary, and the wire would land on the wrong edge.
  bool matches_edges_in_their_own_loop = level >= VekNoxVersionLevel_UnfoldTransfer_MultiDomainFace;
  // The older computation of the plane transformation between a face and its image, from the two surfaces and their
  // parameter boxes, which the debug switch "UnfoldTransfer_TransfoRefactoring" at 0 selects for a service that was
  // given neither a table nor placements. What it gives is checked against the face's development at every level.

  /// Every pair of faces is computed; from it, only the pairs of a curved face and a plane named below (outside the
  /// service windows of the carrying along shell edges, where it stays so).
  bool computes_older_transformations =
      level < VekNoxVersionLevel_UnfoldTransfer_RuledUnfoldSpecificFix &&
      !InWindow(VekNoxVersionLevel_NoxR20SP6HF1, VekNoxVersionLevel_NoxR20SP6HF10) &&
      !InWindow(VekNoxVersionLevel_NoxR21SP5HF1, VekNoxVersionLevel_NoxR21SP5HF10) &&
      !InWindow(VekNoxVersionLevel_NoxR22SP5HF1, VekNoxVersionLevel_NoxR22SP5HF10) &&
      !InWindow(VekNoxVersionLevel_NoxR214FD00HF1, VekNoxVersionLevel_NoxR214FD00HF10);
  /// A cylinder laid into a plane is mapped by its radius and the lower corner of its box.
  bool maps_cylinders_into_planes = level >= VekNoxVersionLevel_RuledShellUnfold_CylinderIntoPlane;
  /// A tabulated cylinder laid into a plane is mapped by the lower corner of its box.
  bool maps_tabulated_cylinders_into_planes = level >= VekNoxVersionLevel_RuledShellUnfold_TabulatedCylinderIntoPlane;
  /// Onto a plane, any other face is mapped by its surface's parameter scales; before it, by the identity.
  bool maps_planes_by_parameters = level >= VekNoxVersionLevel_Unfold_Problems1;
  /// Before it, nothing was computed: every face had the identity, which is no development of a face unless its
  /// image happens to share its parameters. Such a transformation is refused, not carried through.
  bool computes_any_transformation = level >= VekNoxVersionLevel_UnfoldTransfer_NonConnexFix;
  /// The options given to the clean-curve operator were set in two steps at these levels, to the same values at
  /// every level: the support shell, the priority, local optimisation, the largest gap and the deformation.
  bool replugs_clean_options = level >= VekNoxVersionLevel_RePlugCleanOptions_UnfoldTransfer;
  /// The carried edges of a wire to clean are declared lying on the faces they were carried onto, along their
  /// p-curves there; before it, the clean-curve operator laid the wire down on that shell itself.
  bool deconstrains_clean = level >= VekNoxVersionLevel_Replug_LyingOnLinks_DeconstrainCleanOpe;
  /// How a point was found on the source face for a wire vertex that lies on a shell edge or vertex: the point is the
  /// same either way.
  bool finds_vertex_by_support = level >= VekNoxVersionLevel_ShellUnfold_VertexTransferFix;
  bool finds_vertex_on_neighbour_edge = level >= VekNoxVersionLevel_Unfold_VertexTransferFix;
  /// A carried isolated vertex is journalled as replacing its input vertex alone; before it, as created from it and
  /// its face (and before the lay-down's journal change, as replacing it, and created from its face).
  bool replaces_vertices = level >= VekNoxVersionLevel_VertexTransfer_JournalModification;
  /// The local journal of a transfer is made on the software configuration; the journal here has none to take.
  bool journals_on_configuration = level >= VekNoxVersionLevel_AllNox_DeploySoftwareConfigurationV2;

  constexpr bool InWindow(short low, short high) const { return level >= low && level <= high; }

  static TransferLevelFlags Of(const VekSoftwareConfiguration* configuration) {
    return {GetNoxLevel(configuration, "VekTopShellUnfoldTransferImpl")};
  }
};

/// The changes of behaviour of the unfold utilities that a kernel level has reached.
struct UtilitiesLevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  /// The projection of a curve on a surface is given the caller's configuration; before it, none. The kernel's
  /// projection takes no configuration, so both project alike.
  bool projects_with_configuration = level >= VekNoxVersionLevel_AllNox_DeploySoftwareConfigurationV1;

  static UtilitiesLevelFlags Of(const VekSoftwareConfiguration* configuration) {
    return {GetNoxLevel(configuration, "VekTopShellUnfoldUtilities::ProjectCurveOnSurface")};
  }
};

}  // namespace korvex::unfold
