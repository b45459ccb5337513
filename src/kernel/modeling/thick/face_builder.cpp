#include "modeling/thick/face_builder.h"

#include "occt/trim_curve.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepLib.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Builder.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box2d.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Line.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace vek::thick {

TopoDS_Wire FaceBuilder::Loop(const VekSideSurfRep& rep, const TopoDS_Edge* collapsed) {
  TopoDS_Wire wire;
  BRep_Builder builder;
  builder.MakeWire(wire);
  if (collapsed && !collapsed[0].IsNull()) builder.Add(wire, collapsed[0]);
  for (int i = 0; i < rep.GetNbEdges(0); ++i) builder.Add(wire, rep.Along(0, i));
  builder.Add(wire, rep.vertical2);
  if (collapsed && !collapsed[1].IsNull()) builder.Add(wire, collapsed[1]);
  for (int i = rep.GetNbEdges(1) - 1; i >= 0; --i) builder.Add(wire, rep.Along(1, i).Reversed());
  builder.Add(wire, rep.vertical1.Reversed());
  wire.Closed(Standard_True);
  return wire;
}

Handle(Geom_Surface) FaceBuilder::Support(const VekSideSurfRep& rep) {
  const Handle(Geom_RectangularTrimmedSurface) trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(rep.surface);
  return trimmed.IsNull() ? rep.surface : trimmed->BasisSurface();
}

int FaceBuilder::ComputeFace(VekSideSurfRep& rep, const TopoDS_Wire& loop) const {
  if (rep.surface.IsNull()) FailSideFace(50112, "no wall surface");
  // A spline wall is made from the sides' own curves, and one rebuilt already has no second chance: the face's own
  // checks judge those.
  const bool may_retry = !rep.retried && !Support(rep)->IsKind(STANDARD_TYPE(Geom_BSplineSurface));
  if (may_retry && !CarriesSides(rep)) return kRetryOnBlend;
  rep.face = rep.surface->IsKind(STANDARD_TYPE(Geom_Plane)) ? PlanarFace(rep, loop) : CurvedFace(rep);
  return kBuilt;
}

bool FaceBuilder::CarriesSides(const VekSideSurfRep& rep) const {
  constexpr int kSamples = 16;
  const Handle(Geom_Surface) support = Support(rep);
  // A plane's gap is the distance along its normal; another surface is projected onto.
  const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(support);
  const Handle(ShapeAnalysis_Surface) surface = plane.IsNull() ? new ShapeAnalysis_Surface(support) : nullptr;
  const auto gap = [&](const gp_Pnt& point) {
    if (!plane.IsNull()) return plane->Pln().Distance(point);
    surface->ValueOfUV(point, resolution_);
    return surface->Gap();
  };
  for (short side = 0; side < 2; ++side) {
    const double tolerance = resolution_ + rep.sides[side].tolerance;
    for (int i = 0; i < rep.GetNbEdges(side); ++i) {
      const BRepAdaptor_Curve curve(rep.GetEdge(side, i));
      for (int k = 0; k <= kSamples; ++k) {
        const gp_Pnt point =
            curve.Value(curve.FirstParameter() + (curve.LastParameter() - curve.FirstParameter()) * k / kSamples);
        if (gap(point) > tolerance) return false;
      }
    }
  }
  return true;
}

TopoDS_Face FaceBuilder::PlanarFace(const VekSideSurfRep& rep, const TopoDS_Wire& loop) const {
  const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(rep.surface);
  BRep_Builder builder;
  TopoDS_Face face;
  builder.MakeFace(face, plane, Precision::Confusion());
  // Each edge is given its curve on the wall once, so that no later reader projects it again.
  for (TopExp_Explorer edges(loop, TopAbs_EDGE); edges.More(); edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
    const Handle(Geom2d_Curve) pcurve = CurveOnWall(edge, *plane);
    if (pcurve.IsNull()) FailSideFace(50120, "an edge of a side face has no curve on its wall");
    builder.UpdateEdge(edge, pcurve, face, BRep_Tool::Tolerance(edge));
  }
  builder.Add(face, loop);
  // Forcing the edges to their curves' parameter re-approximates every p-curve of every edge, those on the skins too,
  // and sets each edge's tolerance to the gap it then finds, but not below the confusion. Where each edge is a line
  // whose p-curves are lines on planes on its own parameter, their gaps are exact at the ends; where they are all
  // within the confusion, the forced call would change no curve and no flag, and leave every edge at the confusion:
  // that is done here, and the vertices are brought up to their edges as the forced call brings them.
  if (IsOnItsParameter(face)) {
    for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
      const Handle(BRep_TEdge) cell = Handle(BRep_TEdge)::DownCast(edges.Current().TShape());
      cell->Tolerance(Precision::Confusion());
      cell->Modified(Standard_True);
    }
    BRepLib::UpdateTolerances(face);
  } else {
    BRepLib::SameParameter(face, resolution_, Standard_True);
  }
  return Checked(rep, face, loop);
}

namespace {

Handle(Geom_Curve) Untrimmed(Handle(Geom_Curve) curve) {
  while (const auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve)) curve = trimmed->BasisCurve();
  return curve;
}

// Whether the p-curve moves at a constant velocity in (u, v) over [first, last]: a line, or a segment of one degree.
bool IsAffine(const Handle(Geom2d_Curve) & pcurve, double first, double last) {
  if (pcurve->DynamicType() == STANDARD_TYPE(Geom2d_Line)) return true;
  const Handle(Geom2d_BSplineCurve) segment = Handle(Geom2d_BSplineCurve)::DownCast(pcurve);
  return !segment.IsNull() && segment->Degree() == 1 && segment->NbPoles() == 2 && !segment->IsRational() &&
         segment->FirstParameter() == first && segment->LastParameter() == last;
}

}  // namespace

bool FaceBuilder::IsOnItsParameter(const TopoDS_Face& face) {
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
    if (BRep_Tool::Degenerated(edge) || !BRep_Tool::SameParameter(edge) || !BRep_Tool::SameRange(edge)) return false;
    const Handle(BRep_TEdge) cell = Handle(BRep_TEdge)::DownCast(edge.TShape());
    Handle(Geom_Line) line;
    double first = 0, last = 0;
    for (BRep_ListIteratorOfListOfCurveRepresentation it(cell->Curves()); it.More(); it.Next()) {
      const Handle(BRep_GCurve) curve = Handle(BRep_GCurve)::DownCast(it.Value());
      if (curve.IsNull() || !curve->Location().IsIdentity()) return false;
      if (curve->IsCurve3D()) {
        if (!line.IsNull()) return false;  // one curve in space
        line = Handle(Geom_Line)::DownCast(Untrimmed(curve->Curve3D()));
        if (line.IsNull()) return false;
        curve->Range(first, last);
      }
    }
    if (line.IsNull()) return false;
    for (BRep_ListIteratorOfListOfCurveRepresentation it(cell->Curves()); it.More(); it.Next()) {
      const Handle(BRep_GCurve) curve = Handle(BRep_GCurve)::DownCast(it.Value());
      if (curve->IsCurve3D()) continue;
      if (!curve->IsCurveOnSurface() || curve->IsCurveOnClosedSurface()) return false;
      const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(curve->Surface());
      double from = 0, to = 0;
      curve->Range(from, to);
      if (plane.IsNull() || from != first || to != last || !IsAffine(curve->PCurve(), first, last)) return false;
      // The line, the p-curve and the plane's parameters are all affine: the gap is greatest at an end.
      for (const double t : {first, last}) {
        const gp_Pnt2d uv = curve->PCurve()->Value(t);
        if (plane->Value(uv.X(), uv.Y()).Distance(line->Value(t)) > Precision::Confusion()) return false;
      }
    }
  }
  return true;
}

Handle(Geom2d_Curve) FaceBuilder::CurveOnWall(const TopoDS_Edge& edge, const Geom_Plane& plane) {
  double first = 0, last = 0;
  TopLoc_Location location;
  Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, location, first, last);
  if (curve.IsNull()) return {};
  if (!location.IsIdentity()) curve = Handle(Geom_Curve)::DownCast(curve->Transformed(location.Transformation()));
  return occt::ProjectedOnPlane(curve, first, last, plane);
}

TopoDS_Face FaceBuilder::CurvedFace(const VekSideSurfRep& rep) const {
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  rep.surface->Bounds(u0, u1, v0, v1);
  if (Precision::IsInfinite(u0) || Precision::IsInfinite(u1) || Precision::IsInfinite(v0) || Precision::IsInfinite(v1))
    FailSideFace(50112, "a wall surface without bounds");
  TopoDS_Vertex start_vertex, unused;
  rep.GetSideVertices(0, start_vertex, unused);
  const gp_Pnt start = BRep_Tool::Pnt(start_vertex);
  double v_of[2] = {v0, v1};
  if (rep.surface->Value(u0, v0).Distance(start) + rep.surface->Value(u1, v0).Distance(start) >
      rep.surface->Value(u0, v1).Distance(start) + rep.surface->Value(u1, v1).Distance(start))
    std::swap(v_of[0], v_of[1]);
  double u_start = u0, u_end = u1;
  if (rep.surface->Value(u0, v_of[0]).Distance(start) > rep.surface->Value(u1, v_of[0]).Distance(start))
    std::swap(u_start, u_end);
  BRep_Builder builder;
  TopoDS_Face face;
  builder.MakeFace(face, Support(rep), resolution_);
  const auto segment = [](gp_Pnt2d a, gp_Pnt2d b, double first, double last) {
    TColgp_Array1OfPnt2d poles(1, 2);
    poles(1) = a, poles(2) = b;
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = first, knots(2) = last;
    TColStd_Array1OfInteger multiplicities(1, 2);
    multiplicities.Init(2);
    return Handle(Geom2d_Curve)(new Geom2d_BSplineCurve(poles, knots, multiplicities, 1));
  };
  const auto put = [&](const TopoDS_Edge& edge, gp_Pnt2d a, gp_Pnt2d b) {
    double first = 0, last = 0;
    BRep_Tool::Range(edge, first, last);
    builder.UpdateEdge(edge, segment(a, b, first, last), face, std::max(BRep_Tool::Tolerance(edge), resolution_));
    builder.SameParameter(edge, Standard_False);
  };
  for (short side = 0; side < 2; ++side) {
    const Handle(Geom_Curve) iso = rep.surface->VIso(v_of[side]);
    const auto u_at = [&](const TopoDS_Vertex& vertex) {
      const gp_Pnt point = BRep_Tool::Pnt(vertex);
      GeomAPI_ProjectPointOnCurve projection(point, iso, std::min(u0, u1), std::max(u0, u1));
      if (projection.NbPoints() > 0 && projection.LowerDistance() <= 10 * resolution_) {
        return projection.LowerDistanceParameter();
      }
      // A vertex at an end of the wall, where the foot may lie just beyond the iso-line's range.
      for (const double end : {u0, u1}) {
        if (iso->Value(end).Distance(point) <= 10 * resolution_) return end;
      }
      FailSideFace(50122, "a side edge's vertex does not lie on its wall");
    };
    for (int i = 0; i < rep.GetNbEdges(side); ++i) {
      const TopoDS_Edge edge = rep.GetEdge(side, i);
      TopoDS_Vertex first, last;
      TopExp::Vertices(TopoDS::Edge(edge.Oriented(TopAbs_FORWARD)), first, last, Standard_True);
      put(edge, {u_at(first), v_of[side]}, {u_at(last), v_of[side]});
    }
  }
  put(rep.vertical1, {u_start, v_of[0]}, {u_start, v_of[1]});
  put(rep.vertical2, {u_end, v_of[0]}, {u_end, v_of[1]});
  // A vertex side is the wall's collapsed iso-line, run the way the loop goes there.
  TopoDS_Edge collapsed[2];
  for (short side = 0; side < 2; ++side) {
    if (rep.GetNbEdges(side) > 0) continue;
    const TopoDS_Vertex apex = rep.GetVertex(side);
    TopoDS_Edge& edge = collapsed[side];
    builder.MakeEdge(edge);
    const gp_Pnt2d a(side == 0 ? u_start : u_end, v_of[side]), b(side == 0 ? u_end : u_start, v_of[side]);
    builder.UpdateEdge(edge, segment(a, b, 0, 1), face, resolution_);
    builder.Range(edge, 0, 1);
    builder.Degenerated(edge, Standard_True);
    builder.Add(edge, apex.Oriented(TopAbs_FORWARD));
    builder.Add(edge, apex.Oriented(TopAbs_REVERSED));
  }
  const TopoDS_Wire loop = Loop(rep, collapsed);
  builder.Add(face, loop);
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
    if (!BRep_Tool::Degenerated(edge)) BRepLib::SameParameter(edge, resolution_);
  }
  return Checked(rep, face, loop);
}

TopoDS_Face FaceBuilder::Checked(const VekSideSurfRep& rep, TopoDS_Face face, const TopoDS_Wire& loop) const {
  // Each edge was brought to the wall's parameter just now, its tolerance widened to what its curves stray apart. How
  // far they stray, and whether the loop crosses itself, the solid's own check measures once every face is in it: here
  // the loop must close, every edge must have taken the wall's parameter and end at its vertices there, and the face
  // must run round its wall the right way.
  if (!IsChained(loop)) FailSideFace(50126, "the edges of a side face do not close into a loop");
  const Handle(Geom_Surface) wall = BRep_Tool::Surface(face);
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
    if (BRep_Tool::Degenerated(edge)) continue;
    if (!BRep_Tool::SameParameter(edge))
      FailSideFace(50126, "a side edge cannot be given the parameter of its curve on the wall");
    if (!EndsAtItsVertices(edge, face, *wall))
      FailSideFace(50126, "a side edge's curve on the wall does not end at its vertices");
  }
  if (!LeavesInfinityInside(face)) return face;
  // The loop runs the wrong way round on the wall: the same edges, the other way.
  BRep_Builder builder;
  TopoDS_Face turned;
  builder.MakeFace(turned, Support(rep), BRep_Tool::Tolerance(face));
  builder.Add(turned, loop.Reversed());
  if (!LeavesInfinityInside(turned)) return turned;
  FailSideFace(50126, "a side face does not lie on its wall within the resolution");
}

bool FaceBuilder::IsChained(const TopoDS_Wire& loop) {
  TopoDS_Vertex first, previous_end;
  for (TopoDS_Iterator edges(loop); edges.More(); edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Value());
    TopoDS_Vertex start, end;
    TopExp::Vertices(edge, start, end, Standard_True);
    if (start.IsNull() || end.IsNull()) return false;
    if (first.IsNull()) {
      first = start;
    } else if (!start.IsSame(previous_end)) {
      return false;
    }
    previous_end = end;
  }
  return !first.IsNull() && first.IsSame(previous_end);
}

bool FaceBuilder::EndsAtItsVertices(const TopoDS_Edge& edge, const TopoDS_Face& face, const Geom_Surface& wall) {
  double first = 0, last = 0;
  const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
  if (pcurve.IsNull()) return false;
  TopoDS_Vertex start, end;
  TopExp::Vertices(edge, start, end);
  for (const auto& [vertex, param] : {std::pair(start, first), std::pair(end, last)}) {
    const gp_Pnt2d uv = pcurve->Value(param);
    if (wall.Value(uv.X(), uv.Y()).Distance(BRep_Tool::Pnt(vertex)) > BRep_Tool::Tolerance(vertex)) return false;
  }
  return true;
}

namespace {

// The signed area in (u, v) within the face's one loop, where each of its edges runs straight there and each starts
// where the one before it ends: the polygon through the ends of the p-curves is then the loop itself, and the sign
// of its area tells which way it turns. Nothing where that does not hold, or where the area is too small a share of
// the loop's extent for its sign to be sure.
std::optional<double> StraightLoopArea(const TopoDS_Face& face) {
  constexpr double kClosing = 1e-12;  // of the extent, for the gap between one edge's end and the next one's start
  constexpr double kFlat = 1e-3;      // of the box, for an area whose sign is sure
  if (face.Orientation() != TopAbs_FORWARD) return std::nullopt;
  TopoDS_Iterator wires(face);
  if (!wires.More() || wires.Value().ShapeType() != TopAbs_WIRE) return std::nullopt;
  const TopoDS_Shape wire = wires.Value();
  wires.Next();
  if (wires.More()) return std::nullopt;
  std::vector<std::pair<gp_Pnt2d, gp_Pnt2d>> segments;
  for (TopoDS_Iterator edges(wire); edges.More(); edges.Next()) {
    if (edges.Value().ShapeType() != TopAbs_EDGE) return std::nullopt;
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Value());
    const TopAbs_Orientation orientation = edge.Orientation();
    if ((orientation != TopAbs_FORWARD && orientation != TopAbs_REVERSED) || BRep_Tool::IsClosed(edge, face))
      return std::nullopt;
    double first = 0, last = 0;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (pcurve.IsNull() || !IsAffine(pcurve, first, last)) return std::nullopt;
    const gp_Pnt2d start = pcurve->Value(first), end = pcurve->Value(last);
    segments.emplace_back(orientation == TopAbs_FORWARD ? start : end, orientation == TopAbs_FORWARD ? end : start);
  }
  if (segments.size() < 2) return std::nullopt;
  Bnd_Box2d box;
  for (const auto& [start, end] : segments) box.Add(start), box.Add(end);
  double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  box.Get(u0, v0, u1, v1);
  const double allowed = kClosing * std::hypot(u1 - u0, v1 - v0);
  // A wire given reversed runs its edges in the other order.
  const auto chained = [&](bool forward) {
    for (size_t i = 0; i < segments.size(); ++i) {
      const auto& [one, next] = std::pair(segments[i], segments[(i + 1) % segments.size()]);
      if ((forward ? one.second.Distance(next.first) : next.second.Distance(one.first)) > allowed) return false;
    }
    return true;
  };
  if (!chained(true) && !chained(false)) return std::nullopt;
  double area = 0;
  for (const auto& [start, end] : segments) area += start.XY().Crossed(end.XY()) / 2;
  if (!(std::abs(area) >= kFlat * (u1 - u0) * (v1 - v0))) return std::nullopt;
  return area;
}

}  // namespace

bool FaceBuilder::LeavesInfinityInside(const TopoDS_Face& face) {
  // A loop of straight edges turns clockwise exactly where the point at infinity lies inside it.
  if (const std::optional<double> area = StraightLoopArea(face)) return *area < 0;
  return BRepTopAdaptor_FClass2d(face, 0.0).PerformInfinitePoint() == TopAbs_IN;
}

}  // namespace vek::thick
