/*
 * Picks the surface of a wall spanned between two sides of a rep, side 0 the bottom and side 1 the
 * top. ComputeSurface tries plane, cylinder and extrusion in turn, where a null handle means that
 * kind does not fit and the next one is tried, and it ends with a ruled surface. RecomputeAsBlend
 * goes straight to the ruled surface and is the one step here that writes to the rep. The fitters
 * work from the four corner points and from side curves directed along the contour, and share
 * resolution_ as their distance tolerance.
 */
#include "modeling/thick/wall_builder.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_CompCurveToBSplineCurve.hxx>
#include <GeomFill.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <algorithm>
#include <cmath>
#include <gp.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Lin.hxx>
#include <numbers>
#include <optional>

namespace vek::thick {

Handle(Geom_BSplineCurve) WallBuilder::SideCurve(const VekSideSurfRep& rep, short side) {
  GeomConvert_CompCurveToBSplineCurve chain;
  for (int i = 0; i < rep.GetNbEdges(side); ++i) {
    const TopoDS_Edge edge = rep.Along(side, i);
    double first = 0, last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) FailSideFace(50108, "a side edge has no curve");
    // The trimmed curve holds its own copy of the basis, so reversing the piece leaves the edge's
    // curve alone.
    Handle(Geom_Curve) piece = new Geom_TrimmedCurve(curve, first, last);
    if (edge.Orientation() == TopAbs_REVERSED) piece->Reverse();
    // The last argument settles a piece that would fit at both ends of the chain, such as one
    // closing a loop: it goes on at the end, which keeps the contour order.
    if (!chain.Add(GeomConvert::CurveToBSplineCurve(piece), 1e-4, Standard_True)) {
      FailSideFace(50108, "the edges of a side do not chain");
    }
  }
  return chain.BSplineCurve();
}

Handle(Geom_Surface) WallBuilder::ComputeSurface(const VekSideSurfRep& rep, const TopoDS_Wire& loop,
                                                 const Handle(Geom_Surface) & previous) const {
  // First the wall that both sides allow.
  const SideApproximation &bottom = rep.sides[0], &top = rep.sides[1];
  // The flags must hold on both sides; a flat bottom under a curved top skips this branch. A null
  // result falls through to the tests below.
  if (bottom.is_plane && top.is_plane) {
    if (const Handle(Geom_Plane) plane = PlaneSurface(rep); !plane.IsNull()) return NeighbourPlane(plane, previous);
  }
  if (bottom.is_cylinder && top.is_cylinder) {
    if (Handle(Geom_Surface) cylinder = CylinderSurface(rep); !cylinder.IsNull()) return cylinder;
  }
  if (bottom.is_tab_cylinder && top.is_tab_cylinder) {
    if (Handle(Geom_Surface) tabulated = TabulatedCylinder(rep); !tabulated.IsNull()) return tabulated;
  }
  // Else the simplest surface the loop lies on.
  BRepLib_FindSurface plane(loop, resolution_, Standard_True);
  if (plane.Found()) {
    const Handle(Geom_Plane) found = Handle(Geom_Plane)::DownCast(plane.Surface());
    return found.IsNull() ? plane.Surface() : NeighbourPlane(found, previous);
  }
  // Both fitters check the geometry themselves, so they can run here without the side flags being
  // set.
  if (Handle(Geom_Surface) cylinder = CylinderSurface(rep); !cylinder.IsNull()) return cylinder;
  if (Handle(Geom_Surface) tabulated = TabulatedCylinder(rep); !tabulated.IsNull()) return tabulated;
  return RuledSurface(rep);
}

Handle(Geom_Plane) WallBuilder::PlaneSurface(const VekSideSurfRep& rep) const {
  const std::array<gp_Pnt, 4> corners = Corners(rep);
  // The tangent of the bottom side at its start, along the contour.
  const TopoDS_Edge first = rep.Along(0, 0);
  const BRepAdaptor_Curve curve(first);
  const bool reversed = first.Orientation() == TopAbs_REVERSED;
  gp_Pnt at;
  gp_Vec tangent;
  // Along the contour a reversed edge starts at its last parameter, and the derivative there
  // points backwards, hence the flip.
  curve.D1(reversed ? curve.LastParameter() : curve.FirstParameter(), at, tangent);
  if (reversed) tangent.Reverse();
  const gp_Pnt &start = corners[0], &end = corners[1], &other = corners[2];
  // Three points in line give no normal, so the tangent replaces the chord. For a half ring with
  // start (0,0,0), end (10,0,0), other (-2,0,0) and tangent (0,1,0), the second point becomes
  // (0,1,0) and the normal (0,0,2). The length test comes first because gp_Dir cannot be built
  // from a zero vector.
  const bool along_chord =
      start.Distance(end) <= resolution_ || gp_Lin(start, gp_Dir(gp_Vec(start, end))).Distance(other) <= resolution_;
  const gp_Pnt second = along_chord ? start.Translated(tangent) : end;
  const gp_Vec normal = gp_Vec(start, second).Crossed(gp_Vec(start, other));
  if (tangent.Magnitude() <= gp::Resolution() || normal.Magnitude() <= gp::Resolution()) return {};
  return new Geom_Plane(start, gp_Dir(normal));
}

// Allows one attempt per rep: retried is set before the build, so a second call returns false and
// leaves the surface as it is.
bool WallBuilder::RecomputeAsBlend(VekSideSurfRep& rep) {
  if (rep.retried) return false;
  rep.surface.Nullify();
  rep.retried = true;
  rep.surface = RuledSurface(rep);
  return !rep.surface.IsNull();
}

// Returns the previous wall's own handle when both planes coincide, so neighbouring coplanar walls
// share one surface object. IsParallel also accepts opposite directions, so the shared plane's
// normal may point against that of the plane passed in.
Handle(Geom_Surface) WallBuilder::NeighbourPlane(const Handle(Geom_Plane) & plane,
                                                 const Handle(Geom_Surface) & previous) const {
  const Handle(Geom_Plane) other = Handle(Geom_Plane)::DownCast(previous);
  if (other.IsNull()) return Handle(Geom_Surface)(plane);
  const gp_Pln a = plane->Pln(), b = other->Pln();
  const bool same = a.Axis().Direction().IsParallel(b.Axis().Direction(), Precision::Angular()) &&
                    b.Distance(a.Location()) <= resolution_;
  return same ? Handle(Geom_Surface)(other) : Handle(Geom_Surface)(plane);
}

// Order is bottom start, bottom end, top start, top end; the fitters index into it by these
// positions.
std::array<gp_Pnt, 4> WallBuilder::Corners(const VekSideSurfRep& rep) {
  TopoDS_Vertex v[4];
  rep.GetSideVertices(0, v[0], v[1]);
  rep.GetSideVertices(1, v[2], v[3]);
  return {BRep_Tool::Pnt(v[0]), BRep_Tool::Pnt(v[1]), BRep_Tool::Pnt(v[2]), BRep_Tool::Pnt(v[3])};
}

std::optional<gp_Circ> WallBuilder::CircleOf(const VekSideSurfRep& rep, short side, int index) {
  const BRepAdaptor_Curve curve(rep.GetEdge(side, index));
  if (curve.GetType() == GeomAbs_Circle) return curve.Circle();
  // An arc given as another kind of curve, recognised as one.
  const SideApproximation& approximation = rep.sides[side];
  const Handle(Geom_Circle) best = Handle(Geom_Circle)::DownCast(approximation.best_curve);
  if (!approximation.is_cylinder || best.IsNull()) return std::nullopt;
  return best->Circ();
}

Handle(Geom_Curve) WallBuilder::BestSideCurve(const VekSideSurfRep& rep, short side) {
  const SideApproximation& approximation = rep.sides[side];
  if (!approximation.is_tab_cylinder || approximation.best_curve.IsNull()) return SideCurve(rep, side);
  // The trim copies the approximation's curve, so the reversal below does not reach the rep. With
  // orientation 1 and edge orientation -1 the product is -1 and the curve is turned.
  Handle(Geom_Curve) curve =
      new Geom_TrimmedCurve(approximation.best_curve, approximation.best_first, approximation.best_last);
  // The best curve runs with the edge curve, the side along the contour.
  if (approximation.orientation * rep.GetEdgeOrientation(side, 0) < 0) curve->Reverse();
  return curve;
}

Handle(Geom_Surface) WallBuilder::CylinderSurface(const VekSideSurfRep& rep) const {
  if (rep.GetNbEdges(0) == 0 || rep.GetNbEdges(1) == 0) return {};
  std::optional<gp_Circ> reference;
  for (short side = 0; side < 2; ++side) {
    for (int i = 0; i < rep.GetNbEdges(side); ++i) {
      const std::optional<gp_Circ> arc = CircleOf(rep, side, i);
      if (!arc) return {};
      const gp_Circ circle = *arc;
      if (!reference) {
        reference = circle;
        continue;
      }
      // Each later arc of either side is held against the first one. The centre is measured to the
      // axis line, not to the other centre, because top and bottom circles sit at different
      // heights.
      if (std::abs(circle.Radius() - reference->Radius()) > resolution_ ||
          !circle.Axis().Direction().IsParallel(reference->Axis().Direction(), Precision::Angular()) ||
          gp_Lin(reference->Axis()).Distance(circle.Location()) > resolution_)
        return {};
    }
  }
  const gp_Cylinder cylinder(gp_Ax3(reference->Position()), reference->Radius());
  const std::array<gp_Pnt, 4> corners = Corners(rep);
  double u[4], v[4];
  for (int i = 0; i < 4; ++i) ElSLib::Parameters(cylinder, corners[i], u[i], v[i]);
  // An inner point of the bottom side tells which of the two arcs between its ends it runs along.
  const BRepAdaptor_Curve first(rep.GetEdge(0, 0));
  double u_inner = 0, v_inner = 0;
  ElSLib::Parameters(cylinder, first.Value((first.FirstParameter() + first.LastParameter()) / 2), u_inner, v_inner);
  const double period = 2 * std::numbers::pi;
  // Shifts an angle by whole turns into the turn that starts at low. The second fmod handles
  // negative differences: above(0.5, 6.0) goes from -5.5 to 0.78 and returns 6.78.
  const auto above = [&](double value, double low) {
    return low + std::fmod(std::fmod(value - low, period) + period, period);
  };
  double low = u[0], high = above(u[1], low);
  // Ends at the same angle leave no arc to choose, so a full circle is refused here too.
  if (high - low <= Precision::Angular()) return {};
  // With ends at 0 and 1.57 and the inner point at 4, the point lies outside the first arc, so the
  // range becomes 1.57 to 6.28.
  if (above(u_inner, low) > high) {
    low = u[1];
    high = above(u[0], low);
  }
  // The top must span the same angles, at one height apart from the bottom's.
  const double angular = resolution_ / reference->Radius();
  const auto same_angle = [&](double a, double b) {
    const double gap = std::fmod(std::abs(a - b), period);
    // Measures the short way round, so 0.001 and 6.283 count as about 0.001 apart and not 6.282.
    return std::min(gap, period - gap) <= angular;
  };
  if (!same_angle(u[2], u[0]) || !same_angle(u[3], u[1])) return {};
  if (std::abs(v[0] - v[1]) > resolution_ || std::abs(v[2] - v[3]) > resolution_) return {};
  if (std::abs(v[2] - v[0]) <= resolution_) return {};
  return new Geom_RectangularTrimmedSurface(new Geom_CylindricalSurface(cylinder), low, high, std::min(v[0], v[2]),
                                            std::max(v[0], v[2]));
}

// Fits when one translation carries the bottom onto the top. The shift is taken between the two
// starts and must also bring the bottom end to the top end.
Handle(Geom_Surface) WallBuilder::TabulatedCylinder(const VekSideSurfRep& rep) const {
  if (rep.GetNbEdges(0) == 0 || rep.GetNbEdges(1) == 0) return {};
  const std::array<gp_Pnt, 4> corners = Corners(rep);
  const gp_Vec shift(corners[0], corners[2]);
  const double height = shift.Magnitude();
  if (height <= resolution_ || corners[1].Translated(shift).Distance(corners[3]) > resolution_) return {};
  const Handle(Geom_Curve) base = BestSideCurve(rep, 0), top = BestSideCurve(rep, 1);
  // Each side's samples, moved by the shift, lie on the other side.
  constexpr int kSamples = 16;
  const auto lies_on = [&](const Handle(Geom_Curve) & from, const Handle(Geom_Curve) & onto, const gp_Vec& by) {
    // The ends are already matched through the corners, so only the 15 inner samples are tested; a
    // range of 0 to 8 gives 0.5 to 7.5.
    for (int i = 1; i < kSamples; ++i) {
      const double t = from->FirstParameter() + (from->LastParameter() - from->FirstParameter()) * i / kSamples;
      GeomAPI_ProjectPointOnCurve projection(from->Value(t).Translated(by), onto);
      if (projection.NbPoints() == 0 || projection.LowerDistance() > resolution_) return false;
    }
    return true;
  };
  // Both directions are needed: a bottom that matches just a part of a longer top would pass the
  // first test alone.
  if (!lies_on(base, top, shift) || !lies_on(top, base, shift.Reversed())) return {};
  // The direction has unit length, so V measures distance and trimming at height ends the wall at
  // the top side.
  return new Geom_RectangularTrimmedSurface(new Geom_SurfaceOfLinearExtrusion(base, gp_Dir(shift)),
                                            base->FirstParameter(), base->LastParameter(), 0, height);
}

// Needs an edge on at least one side. A side without edges is a single vertex, and the wall then
// narrows to that point.
Handle(Geom_Surface) WallBuilder::RuledSurface(const VekSideSurfRep& rep) {
  const short curved = rep.GetNbEdges(0) > 0 ? 0 : 1;
  const Handle(Geom_BSplineCurve) base = SideCurve(rep, curved);
  Handle(Geom_BSplineCurve) other;
  if (rep.GetNbEdges(1 - curved) > 0) {
    other = SideCurve(rep, static_cast<short>(1 - curved));
  } else {
    // Moving all poles of a copy to the apex gives a curve that stays at one point yet keeps the
    // degree, knots and pole count of the base.
    other = Handle(Geom_BSplineCurve)::DownCast(base->Copy());
    const gp_Pnt apex = BRep_Tool::Pnt(rep.GetVertex(static_cast<short>(1 - curved)));
    for (int i = 1; i <= other->NbPoles(); ++i) other->SetPole(i, apex);
  }
  // The bottom curve goes first in either case, so the surface runs from bottom to top whichever
  // side has collapsed.
  Handle(Geom_Surface) wall = curved == 0 ? GeomFill::Surface(base, other) : GeomFill::Surface(other, base);
  if (wall.IsNull()) FailSideFace(50112, "no wall surface between the two sides");
  return wall;
}

}  // namespace vek::thick
