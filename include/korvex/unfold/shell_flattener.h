#pragma once

#include <vek/base/list.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_operator.h>

/// Lays a bent sheet flat from a reference face. The reference face stays where it is when it is planar; otherwise it
/// is developed onto its tangent plane at the middle of the reference edge. Every other face is developed onto the same
/// plane, one after the other, each against the face through which it was first reached (the faces are reached in
/// breadth-first order from the reference face); an edge that closes a chain of faces is torn. A bend of zero radius
/// becomes a flat strip between its two faces, as wide as its arc length times its stretch factor.
///
/// The faces of the flat result are outer loops only: holes are left out of the pattern. The journal leads from every
/// folded face to its flat face, from every folded edge and vertex to their images, and from each bend edge to its
/// strip.
class KORVEX_API VekTopShellFlattener : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopShellFlattener, VekTopOperator);

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }

  /// Bends of zero radius: inner, straight edges of the shell, each with its arc length, and either one stretch factor
  /// for all or one for each. A bend on the border of the shell throws "TopOpInInvalidGeometry" at the run.
  virtual void SetZeroBendRadiusEdges(const VekListPtrVekEdge& edges, const VekRawColldouble& arc_lengths,
                                      const VekRawColldouble& stretch_factors) = 0;
  /// Faces of the sheet that are bends, with their stretch factors. A bend face is laid flat like any other face; a
  /// factor that is not positive throws "TopOpInNull" at the run.
  virtual void SetBendFaces(const VekListPtrVekFace& faces, const VekRawColldouble& stretch_factors) = 0;

  /// After a run: carries a wire from the folded body onto the flat result, or back with `reverse`, through the
  /// journal of the run, which tells where each flat face comes from. Without a journal nothing can be told: the
  /// result stays null and 1 is returned. Otherwise `result` is the carried wire, claimed, and 0 is returned.
  virtual int TransferWire(VekBody* wire, VekBody*& result, VekNoxJournalList* journal, unsigned char reverse) = 0;

 protected:
  VekTopShellFlattener(VekGeoFactory* factory, const VekTopData* top_data) : VekTopOperator(factory, top_data) {}
};

/// The shell, the reference face and the reference edge may be null: the shell is then the body's, and the reference
/// face the first face of the reference edge. Null for a null factory or top data.
KORVEX_API VekTopShellFlattener* VekCreateTopShellFlattener(VekGeoFactory* factory, const VekTopData* top_data,
                                                            VekBody* body, VekShell* shell, VekEdge* reference_edge,
                                                            VekFace* reference_face);

/// Carries a wire between a folded sheet and the flattener's result. Flat face i of `result_faces` comes from folded
/// face i of `input_faces`, and flat face i of `bend_faces` is the strip of bend edge i of `bend_edges`. A wire carried
/// onto the flat sheet is joined straight across the strips that it crosses, and is not cleaned; one carried back drops
/// what lies on the strips. The journal leads from each input edge to its image, and from the two edges around each
/// strip crossing to the edge that crosses it.
class KORVEX_API VekTopShellFlattenerWireTransfer : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopShellFlattenerWireTransfer, VekTopOperator);

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }

 protected:
  VekTopShellFlattenerWireTransfer(VekGeoFactory* factory, const VekTopData* top_data)
      : VekTopOperator(factory, top_data) {}
};

/// Null for a null input or empty face lists, and for a wire body of several domains. A body whose domain is a shell or
/// a volume throws "TopOpInInvalidBodySize".
KORVEX_API VekTopShellFlattenerWireTransfer* VekCreateTopShellFlattenerWireTransfer(
    VekGeoFactory* factory, const VekTopData* top_data, VekBody* folded, VekBody* flat, VekBody* wire,
    const VekListPtrVekFace& input_faces, const VekListPtrVekFace& result_faces, const VekListPtrVekEdge& bend_edges,
    const VekListPtrVekFace& bend_faces, unsigned char reverse);
