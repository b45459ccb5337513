#pragma once

// The face of each side wall, bounded by its loop on the wall surface.

#include <Geom2d_Curve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>

#include "modeling/thick/side_surf_rep.h"

namespace vek::thick {

/// The face builder: the loop of bottom edges, vertical edge 2, top edges backwards and vertical edge 1, on the wall.
class FaceBuilder {
 public:
  explicit FaceBuilder(double resolution) : resolution_(resolution) {}

  /// The loop, with the degenerate edges of vertex sides where a curved wall needs them.
  static TopoDS_Wire Loop(const VekSideSurfRep& rep, const TopoDS_Edge* collapsed = nullptr);

  /// The surface the face lies on: a bounded wall's own surface, without its bounds.
  static Handle(Geom_Surface) Support(const VekSideSurfRep& rep);

  /// What `ComputeFace` asks of its caller.
  static constexpr int kBuilt = 0;
  static constexpr int kRetryOnBlend = 99;  ///< the wall cannot carry the side edges: rebuild it as a blend

  /// The face on the wall, into `rep.face`: `kBuilt`, or `kRetryOnBlend` when a side edge does not lie on a wall
  /// that is neither a spline surface nor rebuilt already. A face that cannot be built throws.
  int ComputeFace(VekSideSurfRep& rep, const TopoDS_Wire& loop) const;

  /// Whether every edge of both sides lies on the wall, at samples, within the resolution and the side's
  /// approximation tolerance.
  bool CarriesSides(const VekSideSurfRep& rep) const;

  /// On a plane the edges' curves are projected onto it.
  TopoDS_Face PlanarFace(const VekSideSurfRep& rep, const TopoDS_Wire& loop) const;

  /// Whether every edge of the face is a line with the SameParameter and SameRange flags whose p-curves, each on a
  /// plane and of constant velocity on the line's own range, stray from it by at most the confusion.
  static bool IsOnItsParameter(const TopoDS_Face& face);

  /// The orthogonal projection of an edge's curve onto the plane, at the edge's own parameter; null where the edge
  /// has no curve or projects to a point.
  static Handle(Geom2d_Curve) CurveOnWall(const TopoDS_Edge& edge, const Geom_Plane& plane);

  /// On a ruled wall every side edge runs along the wall's iso-line of its side and every vertical edge along an
  /// iso-line across: each is given that line as its curve on the wall, then brought to the edge's own parameter.
  TopoDS_Face CurvedFace(const VekSideSurfRep& rep) const;

  /// The face when its loop closes, its edges have the wall's parameter and end at their vertices on it, and it runs
  /// round the wall the right way; else the same loop the other way round when that was its one fault.
  TopoDS_Face Checked(const VekSideSurfRep& rep, TopoDS_Face face, const TopoDS_Wire& loop) const;

  /// Whether each edge of the loop, as the loop runs it, starts where the one before it ends, the first where the
  /// last ends.
  static bool IsChained(const TopoDS_Wire& loop);

  /// Whether the edge's curve on the face, on `wall`, ends within each vertex's tolerance of it.
  static bool EndsAtItsVertices(const TopoDS_Edge& edge, const TopoDS_Face& face, const Geom_Surface& wall);

  /// Whether the face's loops leave the point at infinity of its parameters inside: they run the wrong way round.
  static bool LeavesInfinityInside(const TopoDS_Face& face);

 private:
  double resolution_;
};

}  // namespace vek::thick
