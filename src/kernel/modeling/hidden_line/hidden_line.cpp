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

namespace {

// Which way a face turns at a point of one of its edges: the sign of n.w, 0 when grazing.
int Facing(const TopoDS_Face& face, const TopoDS_Edge& edge, double t, const View& view) {
  double first, last;
  const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
  if (pcurve.IsNull()) return 0;
  const gp_Pnt2d uv = pcurve->Value(t);
  const BRepAdaptor_Surface surface(face);
  BRepLProp_SLProps props(surface, uv.X(), uv.Y(), 1, Precision::Confusion());
  if (!props.IsNormalDefined()) return 0;
  gp_Vec normal(props.Normal());
  if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
  const gp_Vec w = view.At(props.Value());
  const double dot = normal.Dot(w) / std::max(w.Magnitude(), 1e-300);
  return dot > 1e-9 ? 1 : dot < -1e-9 ? -1 : 0;
}

}  // namespace

SceneRays::SceneRays(const TopoDS_Shape& scene, const ScreenView& screen, double size)
    : screen_(screen), size_(size) {
  intersector_.Load(scene, 1e-9 * size);
  for (const TopAbs_ShapeEnum kind : {TopAbs_VERTEX, TopAbs_EDGE, TopAbs_FACE}) {
    for (TopExp_Explorer cells(scene, kind); cells.More(); cells.Next()) {
      const TopoDS_Shape& cell = cells.Current();
      const double tolerance = kind == TopAbs_VERTEX ? BRep_Tool::Tolerance(TopoDS::Vertex(cell))
                               : kind == TopAbs_EDGE ? BRep_Tool::Tolerance(TopoDS::Edge(cell))
                                                     : BRep_Tool::Tolerance(TopoDS::Face(cell));
      tolerance_ = std::max(tolerance_, tolerance);
    }
  }
}

bool SceneRays::Covers(const gp_Pnt2d& screen_point) {
  const gp_Pnt point = screen_.ToSpace(screen_point);
  const double far = 1e6 * size_;
  if (screen_.IsConical()) {
    const gp_Vec ray(screen_.GetView().eye, point);
    intersector_.Perform(gp_Lin(screen_.GetView().eye, gp_Dir(ray)), 0, far);
  } else {
    intersector_.Perform(gp_Lin(point, gp_Dir(screen_.GetView().direction)), -far, far);
  }
  return intersector_.IsDone() && intersector_.NbPnt() > 0;
}

Occlusion SceneRays::Sees(const gp_Pnt& point) {
  const double gap = 1e-6 * size_;
  if (screen_.IsConical()) {
    const gp_Vec ray(point, screen_.GetView().eye);
    intersector_.Perform(gp_Lin(point, gp_Dir(ray)), gap, ray.Magnitude());
  } else {
    intersector_.Perform(gp_Lin(point, gp_Dir(-screen_.GetView().direction)), gap, 1e6 * size_);
  }
  return intersector_.IsDone() && intersector_.NbPnt() > 0 ? Occlusion::kHidden : Occlusion::kVisible;
}

void TakeSides(ScreenArrangement& arrangement, SceneRays& rays) {
  for (ScreenFragment& fragment : arrangement.Fragments()) {
    const double middle = (fragment.first + fragment.last) / 2;
    gp_Pnt2d point;
    gp_Vec2d tangent;
    fragment.curve->D1(middle, point, tangent);
    const double chord =
        fragment.curve->Value(fragment.first).Distance(fragment.curve->Value(fragment.last));
    if (tangent.Magnitude() <= 0) continue;
    const gp_Vec2d left = gp_Vec2d(-tangent.Y(), tangent.X()).Normalized();
    // Beyond the tolerances of the scene's cells, which a line of sight would otherwise still meet.
    const double offset = std::min(std::max(1e-5 * arrangement.GetSize(), 3 * rays.GetTolerance()), 0.05 * chord);
    const bool on_left = rays.Covers(point.Translated(offset * left));
    const bool on_right = rays.Covers(point.Translated(-offset * left));
    fragment.side = on_left == on_right ? 0 : on_left ? 1 : -1;
  }
}

std::vector<CurvePiece> OutlineCandidates(const TopoDS_Shape& scene, const View& view, bool turning_edges_only) {
  std::vector<CurvePiece> curves;
  for (TopExp_Explorer faces(scene, TopAbs_FACE); faces.More(); faces.Next()) {
    for (const CurvePiece& piece : FaceContours(TopoDS::Face(faces.Current()), view)) curves.push_back(piece);
  }
  TopTools_IndexedDataMapOfShapeListOfShape faces_of_edge;
  TopExp::MapShapesAndAncestors(scene, TopAbs_EDGE, TopAbs_FACE, faces_of_edge);
  for (int index = 1; index <= faces_of_edge.Extent(); ++index) {
    const TopoDS_Edge& edge = TopoDS::Edge(faces_of_edge.FindKey(index));
    if (BRep_Tool::Degenerated(edge)) continue;
    double first, last;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) continue;
    if (turning_edges_only) {
      // An edge belongs to the outline where its faces turn different ways, or where it bounds one face only.
      const TopTools_ListOfShape& faces = faces_of_edge(index);
      if (faces.Extent() == 2) {
        constexpr int kSamples = 8;
        bool turns = false;
        for (int k = 0; k <= kSamples && !turns; ++k) {
          const double t = first + (last - first) * (k + 0.5) / (kSamples + 1);
          const int a = Facing(TopoDS::Face(faces.First()), edge, t, view);
          const int b = Facing(TopoDS::Face(faces.Last()), edge, t, view);
          turns = a != b || a == 0;
        }
        if (!turns) continue;
      }
    }
    curves.push_back({curve, first, last});  // already placed by the edge's location
  }
  return curves;
}

}  // namespace vek::hidden_line
