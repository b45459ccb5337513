#include "modeling/hidden_line/hidden_line.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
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

// Relative to the size of the scene: how near the start of a line of sight a sliver of the faces that it starts from
// may lie for the line to be only grazing them.
constexpr double kNearSight = 1e-3;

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

SceneRays::SceneRays(const TopoDS_Shape& scene, const ScreenView& screen, double size) : screen_(screen), size_(size) {
  for (TopExp_Explorer faces(scene, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    Bnd_Box box;
    BRepBndLib::Add(face, box);
    box.Enlarge(1e-9 * size + BRep_Tool::Tolerance(face));
    faces_.push_back(face);
    boxes_.push_back(box);
  }
  intersectors_.resize(faces_.size());
  tolerance_ = LargestTolerance(scene);
}

std::vector<SceneRays::Hit> SceneRays::Cast(const gp_Lin& line, double low, double high, bool first_only) {
  std::vector<Hit> hits;
  for (std::size_t k = 0; k < faces_.size(); ++k) {
    if (boxes_[k].IsOut(line)) continue;
    std::unique_ptr<IntCurvesFace_Intersector>& intersector = intersectors_[k];
    // A line that passes within an edge's tolerance of a face's border does not meet the face: a line of sight from a
    // point where faces meet would otherwise graze every face round it and be hidden by them.
    if (!intersector) intersector = std::make_unique<IntCurvesFace_Intersector>(faces_[k], 1e-9 * size_, true, false);
    intersector->Perform(line, low, high);
    if (!intersector->IsDone()) continue;
    for (int i = 1; i <= intersector->NbPnt(); ++i) {
      hits.push_back({intersector->WParameter(i), &faces_[k]});
      if (first_only) return hits;
    }
  }
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.w < b.w; });
  return hits;
}

bool SceneRays::Covers(const gp_Pnt2d& screen_point) {
  const gp_Pnt point = screen_.ToSpace(screen_point);
  const double far = 1e6 * size_;
  if (screen_.IsConical()) {
    const gp_Vec ray(screen_.GetView().eye, point);
    return !Cast(gp_Lin(screen_.GetView().eye, gp_Dir(ray)), 0, far, true).empty();
  }
  return !Cast(gp_Lin(point, gp_Dir(screen_.GetView().direction)), -far, far, true).empty();
}

Occlusion SceneRays::Sees(const gp_Pnt& point, const std::vector<TopoDS_Face>* own) {
  const double gap = 1e-6 * size_;
  std::vector<Hit> hits;
  if (screen_.IsConical()) {
    const gp_Vec ray(point, screen_.GetView().eye);
    hits = Cast(gp_Lin(point, gp_Dir(ray)), gap, ray.Magnitude(), !own);
  } else {
    hits = Cast(gp_Lin(point, gp_Dir(-screen_.GetView().direction)), gap, 1e6 * size_, !own);
  }
  if (hits.empty()) return Occlusion::kVisible;
  if (!own) return Occlusion::kHidden;
  // Near a silhouette point the line of sight grazes the faces that the point lies on: where they are only
  // approximated, the line may pass through a sliver of them close by. Such a sliver hides nothing; other matter, or
  // the same faces farther on, do.
  for (const Hit& hit : hits) {
    if (hit.w > kNearSight * size_) return Occlusion::kHidden;
    if (std::none_of(own->begin(), own->end(), [&](const TopoDS_Face& mine) { return mine.IsSame(*hit.face); }))
      return Occlusion::kHidden;
  }
  return Occlusion::kVisible;
}

std::vector<CurvePiece> OutlineCandidates(const TopoDS_Shape& scene, const View& view, bool sharp_edges_only) {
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
