#pragma once

// The surface of each side wall, from its two sides.

#include <Geom_BSplineCurve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Wire.hxx>
#include <array>
#include <gp_Circ.hxx>
#include <gp_Pnt.hxx>
#include <optional>

#include "modeling/thick/side_surf_rep.h"

namespace vek::thick {

/// The wall builder: a plane, a cylinder or an extruded curve when the two sides allow it, else a ruled surface.
class WallBuilder {
 public:
  explicit WallBuilder(double resolution) : resolution_(resolution) {}

  /// The side's curve, from its start vertex to its end vertex.
  static Handle(Geom_BSplineCurve) SideCurve(const VekSideSurfRep& rep, short side);

  /// The wall: first the one both sides allow, a plane through the corners, a cylinder or the bottom side swept
  /// straight; else a plane when the loop lies in one, else a cylinder when both sides are arcs of one, else the
  /// extrusion of the bottom side when the top is its translate, else the ruled surface between the sides. A plane
  /// is the previous wall's own when it is the same.
  Handle(Geom_Surface)
      ComputeSurface(const VekSideSurfRep& rep, const TopoDS_Wire& loop, const Handle(Geom_Surface) & previous) const;

  /// The plane through the bottom side's ends and the top side's start, or, where these are in line, through the
  /// bottom's start, its tangent there and the top's start; null when they do not span a plane.
  Handle(Geom_Plane) PlaneSurface(const VekSideSurfRep& rep) const;

  /// The wall rebuilt once as the ruled surface between the two sides, after its face could not lie on the first.
  /// False when it was rebuilt already.
  static bool RecomputeAsBlend(VekSideSurfRep& rep);

  /// The previous wall's plane when `plane` is that same plane, so that neighbours in one plane share it.
  Handle(Geom_Surface) NeighbourPlane(const Handle(Geom_Plane) & plane, const Handle(Geom_Surface) & previous) const;

  /// The side's curve, its canonical curve where it has one and it may be swept into a wall.
  static Handle(Geom_Curve) BestSideCurve(const VekSideSurfRep& rep, short side);

  /// The circle of edge `index` of the side: its own, or the canonical circle of a side that a cylinder may carry.
  static std::optional<gp_Circ> CircleOf(const VekSideSurfRep& rep, short side, int index);

  /// The corners of the wall: bottom start and end, top start and end.
  static std::array<gp_Pnt, 4> Corners(const VekSideSurfRep& rep);

  /// A band of one cylinder, when every edge of both sides is an arc of a circle with one axis and one radius and
  /// the two sides span the same angles; null otherwise.
  Handle(Geom_Surface) CylinderSurface(const VekSideSurfRep& rep) const;

  /// The bottom side swept straight onto the top side, when the top is the bottom's translate; null otherwise.
  Handle(Geom_Surface) TabulatedCylinder(const VekSideSurfRep& rep) const;

  /// The ruled surface from side 0 to side 1; a vertex side gives a ruled NURBS whose second row of poles has
  /// collapsed onto the apex.
  static Handle(Geom_Surface) RuledSurface(const VekSideSurfRep& rep);

 private:
  double resolution_;
};

}  // namespace vek::thick
