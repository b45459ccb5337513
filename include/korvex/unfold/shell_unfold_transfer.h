#pragma once

#include <vek/base/list.h>
#include <vek/math/transformation2d.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_operator.h>

/// Carries wires between a shell of developable faces and its flat image, both ways. Face i of the flat list is the
/// image of face i of the folded list; each flat face must be a planar face whose outline is the development of its
/// folded face's, placed by a rigid motion (as the unfold makes them).
///
/// A wire is laid down on its source shell, which cuts it at the face borders; each piece is carried onto the image of
/// its face, lengths and angles kept, and the pieces are joined again where their ends meet within the assembly
/// tolerance. A wire torn apart by the unfold comes out as several wires of one body. The result is cleaned by the
/// clean-curve operator unless asked not to.
class KORVEX_API VekTopShellUnfoldTransfer : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopShellUnfoldTransfer, VekTopOperator);

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }

  /// How far a wire may lie from its source shell; a negative value keeps the lay-down's own, the resolution.
  virtual void SetTransfertTolerance(double tolerance) = 0;
  /// Whether the carried wires are cleaned: 1 by default.
  virtual void SetClean(unsigned char clean) = 0;
  /// Pieces whose ends are closer are joined; a negative value stands for five times the resolution.
  virtual void SetAssemblyTolerance(double tolerance) = 0;
  /// For the flattener's sheets, whose flat body also holds bend strips that no folded face lists: with it, what a wire
  /// carried back has on such a face is left out instead of refused. Off by default.
  virtual void SetFlattenerMode(unsigned char on) = 0;
  /// The plane transformation of each face pair, one a face in the lists' order: entry i takes the surface parameters
  /// of folded face i to those of flat face i (as VekTopShellUnfold::GetTransformation2DTable gives them). The entries
  /// are copied; null drops them, and each face's placement is then found from its outline. A transfer through a face
  /// whose entry is no isometric placement of its development throws "TopOpIntInvalidInput".
  virtual void SetTransformation2DTable(const VekMathTransformation2D* table) = 0;

  /// Carries one wire body from the folded shell onto the flat one, or back with `reverse`. The result is claimed for
  /// the caller; `journal`, when given, leads from each input edge to the edges it became. Returns 0. A wire that is
  /// not on its source shell throws "TopOpInLayDownNotOnSkin_ERR_6450".
  virtual int RunTransfer(VekBody* wire, VekBody*& result, VekNoxJournalList* journal, unsigned char reverse) = 0;
  /// The same for each wire of a list, in order; `results` is emptied first.
  virtual int RunTransfer(const VekListPtrVekBody& wires, VekListPtrVekBody& results, VekNoxJournalList* journal,
                          unsigned char reverse) = 0;
  /// By the flat body's tracking attribute (VekUnfoldedShellTrackingAttribute): 1 when it names the folded body, 0
  /// when it names another, -1 without one.
  virtual int IsInputShellFlattenedInputBody() const = 0;

 protected:
  VekTopShellUnfoldTransfer(VekGeoFactory* factory, const VekTopData* top_data) : VekTopOperator(factory, top_data) {}
};

/// Empty face lists stand for all faces of each body's shell, in the shell's order. Each body must be a single shell,
/// else "TopOpInFrFSUInvalidSkin_ERR_7672"; lists that differ in size, or a null factory, body or top data, throw
/// "TopOpIntInvalidInput" and "TopOpInNull".
KORVEX_API VekTopShellUnfoldTransfer* VekCreateTopShellUnfoldTransfer(VekGeoFactory* factory,
                                                                      const VekTopData* top_data, VekBody* folded,
                                                                      VekBody* flattened,
                                                                      const VekListPtrVekFace& folded_faces,
                                                                      const VekListPtrVekFace& flattened_faces);
