#include "modeling/hidden_line/hidden_line.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRep_Tool.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>

namespace vek::hidden_line {

double LargestTolerance(const TopoDS_Shape& shape) {
  double largest = 0;
  for (const TopAbs_ShapeEnum kind : {TopAbs_VERTEX, TopAbs_EDGE, TopAbs_FACE}) {
    for (TopExp_Explorer cells(shape, kind); cells.More(); cells.Next()) {
      const TopoDS_Shape& cell = cells.Current();
      const double tolerance = kind == TopAbs_VERTEX ? BRep_Tool::Tolerance(TopoDS::Vertex(cell))
                               : kind == TopAbs_EDGE ? BRep_Tool::Tolerance(TopoDS::Edge(cell))
                                                     : BRep_Tool::Tolerance(TopoDS::Face(cell));
      largest = std::max(largest, tolerance);
    }
  }
  return largest;
}

namespace {

// The outward normal of a face at a point of one of its edges; null where it is not defined.
gp_Vec NormalAt(const TopoDS_Face& face, const TopoDS_Edge& edge, double t) {
  double first, last;
  const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
  if (pcurve.IsNull()) return {};
  const gp_Pnt2d uv = pcurve->Value(t);
  const BRepAdaptor_Surface surface(face);
  BRepLProp_SLProps props(surface, uv.X(), uv.Y(), 1, Precision::Confusion());
  if (!props.IsNormalDefined()) return {};
  gp_Vec normal(props.Normal());
  if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
  return normal;
}

// Whether the faces meet at an angle anywhere along the edge. Only there can the edge bound the outline over a
// length: along a smooth edge both faces turn alike, and their reflect lines cross it at points.
bool IsSharp(const TopoDS_Face& one, const TopoDS_Face& other, const TopoDS_Edge& edge, double first, double last) {
  constexpr int kSamples = 8;
  constexpr double kSmooth = 1e-3;  // radians
  for (int k = 0; k < kSamples; ++k) {
    const double t = first + (last - first) * (k + 0.5) / kSamples;  // inside: the ends may be poles
    const gp_Vec a = NormalAt(one, edge, t), b = NormalAt(other, edge, t);
    if (a.Magnitude() > 0 && b.Magnitude() > 0 && a.Angle(b) > kSmooth) return true;
  }
  return false;
}

}  // namespace

std::vector<CurvePiece> OutlineCandidates(const TopoDS_Shape& scene, const View& view, bool sharp_edges_only,
                                          double resolution) {
  std::vector<CurvePiece> curves;
  for (TopExp_Explorer faces(scene, TopAbs_FACE); faces.More(); faces.Next()) {
    for (const CurvePiece& piece : FaceContours(TopoDS::Face(faces.Current()), view, resolution))
      curves.push_back(piece);
  }
  TopTools_IndexedDataMapOfShapeListOfShape faces_of_edge;
  TopExp::MapShapesAndAncestors(scene, TopAbs_EDGE, TopAbs_FACE, faces_of_edge);
  for (int index = 1; index <= faces_of_edge.Extent(); ++index) {
    const TopoDS_Edge& edge = TopoDS::Edge(faces_of_edge.FindKey(index));
    if (BRep_Tool::Degenerated(edge)) continue;
    double first, last;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) continue;
    if (sharp_edges_only) {
      const TopTools_ListOfShape& faces = faces_of_edge(index);
      if (faces.Extent() == 2 && !IsSharp(TopoDS::Face(faces.First()), TopoDS::Face(faces.Last()), edge, first, last))
        continue;
    }
    curves.push_back({curve, first, last});  // already placed by the edge's location
  }
  return curves;
}

}  // namespace vek::hidden_line
