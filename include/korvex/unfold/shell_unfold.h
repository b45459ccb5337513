#pragma once

#include <vek/base/list.h>
#include <vek/geometry/fwd.h>
#include <vek/math/plane.h>
#include <vek/math/transformation.h>
#include <vek/math/transformation2d.h>
#include <vek/topology/fwd.h>
#include <vek/topology/journal/journal_item.h>
#include <vek/topology/operator/top_operator.h>

/// How the faces are laid flat. Values 2 and 3 stand for 0 and 1; any other value is traced as an invalid option and
/// taken as 0.
enum VekShellUnfoldMethod : int {
  /// Each face by the isometric development of its ruled surface, rolled into the unfold plane: lengths, angles and
  /// areas are kept, and the side of the sheet that its faces' normals leave from faces the plane's normal.
  VekShellUnfoldIsometric = 0,
  /// The same pattern turned over: the mirror image of the isometric one, with the other side of the sheet facing
  /// the plane's normal, as a pattern is drawn when the sheet is marked from its inner side. It does not touch the
  /// folded shell at an initial location: a run with one throws "TopOpInTooComplexOperation_ERR_6139".
  VekShellUnfoldIsometricTurnedOver = 1,
};

/// Lays a shell of developable faces flat in a plane, torn along chosen edges.
///
/// The faces must be developable (ruled, with a tangent plane that stays along each ruling): the factory throws
/// "TopOpInSurfaceUnfoldImpossible_ERR_7664" for any other. An edge shared by two curved faces that is no ruling of
/// them must be torn; every closed chain of faces must be cut open by tearing one of its edges. The flat faces are
/// placed face after face, each against the face it hangs on, and the result is one shell in the unfold plane.
class KORVEX_API VekTopShellUnfold : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopShellUnfold, VekTopOperator);

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }

  /// The flat result lies in `plane`, with the image of the middle of the first face at `point` (at the plane's origin
  /// without one). A null point keeps an earlier one. Without a plane the first face touches its image there.
  virtual void SetUnfoldLocation(VekPlane* plane, VekPoint* point) = 0;

  /// Places the flat result so that it touches the folded shell at `vertex`: the vertex's image lies on the vertex, the
  /// image of `edge` leaves it along the edge, and the image of `face` faces as the face does in the shell. The vertex
  /// must bound the edge and the edge the face; without a face, the edge must bound a single face of the shell. Returns
  /// 0, or 1 for a location that does not hold, which then stores nothing. This placement takes over from the unfold
  /// location.
  virtual int SetInitialLocation(VekVertex* vertex, VekEdge* edge, VekFace* face) = 0;
  /// The same at the start of a wire that lies on the folded shell: the start's image lies on the start, and the
  /// carried wire leaves it along the wire, on a face turned as the folded one. Null drops it. Giving both kinds of
  /// initial location throws "TopOpInAmbiguousSituation_ERR_7663" at the run.
  virtual void SetInitialLocation(VekBody* wire) = 0;
  /// The same at the origin of a plane that touches the folded shell there, on `face` when one is given: the origin's
  /// image lies on the origin and the images of the plane's directions along them, so a face parallel to the plane does
  /// not move. Where several faces touch the plane at its origin, their frames are averaged. The run throws
  /// "TopOpInSurfaceUnfoldIniPlaneOffSkin_ERR_7666" when the origin is off the shell,
  /// "TopOpInSurfaceUnfoldIniPlaneSkinNotParallel_ERR_7667" when no face there is parallel to the plane (within half a
  /// degree), and "TopOpInSurfaceUnfoldIniPlaneHasMultiSupport_ERR_7668" when two such faces are torn apart there.
  /// Returns 0.
  virtual int SetInitialLocation(const VekMathPlane& plane, VekFace* face) = 0;
  /// With an initial location, the spot goes to the plane's origin instead: the tangent of the edge's image there,
  /// leading away from the edge, along the plane's first direction, and the face's normal along the plane's. Null
  /// drops the plane.
  virtual void SetTargetLocation(const VekMathPlane* plane) = 0;

  /// Proposes edges to tear. Edges that may not be torn go to `rejected` (which is not emptied), the must-tear edges
  /// are added, and the proposal is accepted (1) when the faces stay connected. `still_to_tear` is then the number of
  /// tears still missing and `tearable` the edges that could still be torn; a refused proposal (0) rejects the whole
  /// proposal and leaves no edge to tear.
  virtual unsigned char SetEdgesToTear(const VekListPtrVekEdge& edges, int& still_to_tear, VekListPtrVekEdge& tearable,
                                       VekListPtrVekEdge& rejected) = 0;
  /// The edges that cannot stay joined: shared by two curved faces and no ruling of them.
  virtual VekListPtrVekEdge GetEdgesMustToTear() = 0;
  /// Whether edges that two faces share along one smooth chain are torn together, as one tear (1, the default).
  virtual void TreatEdgesToTearAsCluster(int treat) = 0;

  /// After a run: the flat cells of a folded face, edge or vertex, or with `reverse` the folded cells of a flat one.
  /// A torn edge has two images. Returns 0 when there are images, else 1.
  virtual int GetCellImage(VekCell* cell, VekListPtrVekCell& images, unsigned char reverse) = 0;

  /// After a run: carries wires from the folded shell onto the flat result, or back with `reverse`, as
  /// VekTopShellUnfoldTransfer does. The folded body must be a single shell.
  virtual int RunTransfer(VekBody* wire, VekBody*& result, VekNoxJournalList* journal, unsigned char reverse) = 0;
  virtual int RunTransfer(const VekListPtrVekBody& wires, VekListPtrVekBody& results, VekNoxJournalList* journal,
                          unsigned char reverse) = 0;
  /// How far a wire may lie from its shell; see VekTopShellUnfoldTransfer::SetTransfertTolerance.
  virtual void SetTransfertTolerance(double tolerance) = 0;

  /// After a run: the folded faces in the order in which they were laid flat, and the flat face of each. Both lists
  /// are emptied first; before a run both stay empty.
  virtual void GetFacesInAssembleOrder(VekListPtrVekFace& folded, VekListPtrVekFace& flat) = 0;
  /// After a run: the map from the surface parameters of the face at `position` (from 1) of the assemble order to the
  /// parameters of its flat face's surface. The development keeps lengths, so the map is affine whenever the face's
  /// parameters run along its developed lengths at constant rates: planes, cylinders and cones' strips by angle and
  /// height, extrusions of curves parametrised by length. A face whose development is no affine map of its
  /// parameters (a free-form face in general) throws "TopOpInTooComplexOperation_ERR_6139". Answers false, and
  /// leaves `transformation` alone, for a position outside 1 to the number of faces, or before a run.
  virtual unsigned char GetFaceTransformation2D(const int& position, VekMathTransformation2D& transformation) = 0;
  /// After a run: the plane transformation of every face, one a face of the assemble order, as
  /// GetFaceTransformation2D gives them; null before a run or when some face's development is no affine map of its
  /// parameters. The table lives until the next run; a transfer service given it places each face's image by it.
  virtual const VekMathTransformation2D* GetTransformation2DTable() = 0;
  /// The same for a folded face: returns its flat face, or null (transformation untouched) for a face that was not
  /// laid flat. A null face is reported and answers null.
  virtual VekFace* GetTransformation2D(VekFace* face, VekMathTransformation2D& transformation) = 0;
  /// The rigid motion that took the flat result from where the development laid it onto the initial location; the
  /// identity without an initial location.
  virtual void GetApplied3DTransformation(VekMathTransformation& transformation) = 0;

  /// How the run journals the flat cells: each from its folded cell, with item `type` (a creation by default). The two
  /// flat copies of a torn edge are always created from it; with `differentiate_torn_edges` each also names the folded
  /// face on whose side it lies.
  virtual void SetJournalOptions(unsigned char differentiate_torn_edges, VekJournalItemType type) = 0;
  /// How the faces are laid flat; see VekShellUnfoldMethod.
  virtual void SetUnfoldMethod(VekShellUnfoldMethod method) = 0;
  /// Tool values: `data[0]` says what `data[1]` is, and 1, the only kind, makes it the factor by which each face of
  /// `faces` is laid stretched across its rulings, lengths along them kept: a bend is laid as long as the fibre that
  /// keeps its length when the sheet is bent, (r + offset) / r for a bend of radius r whose fibre lies at that offset.
  /// Every face starts at 1, the isometric development; a value that is not positive lays the face isometrically
  /// too. A null list or data, a kind that is not 1, or a call before the faces are ordered, is reported and changes
  /// nothing; so is a face that is not unfolded, and the others are set. Only faces ruled along one direction of
  /// their iso-curves can be stretched: the run throws "TopOpInTooComplexOperation_ERR_6139" for a planar face or one
  /// ruled across its iso-curves with a value other than 1. The output check then allows each edge of a stretched
  /// face a length between 1 and the value times its own. Wires are not carried over stretched faces: the transfers
  /// and the initial location along a wire throw "TopOpInTooComplexOperation_ERR_6139".
  virtual void SetToolData(const VekListPtrVekFace* faces, const double* data) = 0;

 protected:
  VekTopShellUnfold(VekGeoFactory* factory, const VekTopData* top_data) : VekTopOperator(factory, top_data) {}
};

/// The faces of `faces`, or all faces of the body when it is null or empty and the body has one domain.
KORVEX_API VekTopShellUnfold* VekCreateTopShellUnfold(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body,
                                                      VekListPtrVekFace* faces, VekListPtrVekEdge* edges_to_tear,
                                                      VekShellUnfoldMethod method = VekShellUnfoldIsometric);
/// The faces of `shell`, which belongs to the body.
KORVEX_API VekTopShellUnfold* VekCreateTopShellUnfold(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body,
                                                      VekShell* shell, VekListPtrVekEdge* edges_to_tear,
                                                      VekShellUnfoldMethod method = VekShellUnfoldIsometric);
