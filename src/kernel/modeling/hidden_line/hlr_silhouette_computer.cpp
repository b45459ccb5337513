#include <vek/base/error.h>
#include <vek/math/box.h>
#include <vek/modeling/hidden_line/hlr_silhouette_computer.h>
#include <vek/topology/topology.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cmath>

#include "geometry/occt/convert.h"
#include "geometry/occt/guard.h"
#include "modeling/hidden_line/hidden_line.h"
#include "occt/shape_exporter.h"

namespace {

using namespace vek::hidden_line;
using Computer = VekHLRSilhouetteComputer;

constexpr int kSamples = 24;          // per edge, before the changes are located
constexpr int kBisections = 40;       // to locate a change along an edge
constexpr double kEdgeOn = 1e-10;     // |n.w| below this: the face is seen edge-on
constexpr double kSideOffset = 1e-4;  // of the scene's size: how far beside an image its side is looked for

// One use of an edge by a face: the face as it lies in its shell, and the edge as the face runs it.
struct EdgeUse {
  TopoDS_Face face;
  TopoDS_Edge edge;
};

// What the observer sees at one point of an edge.
struct PointState {
  bool silhouette = false;
  int side = 0;
  int code = 1;
  bool operator==(const PointState&) const = default;
};

class EdgeProbe {
 public:
  /// `body_rays` see the edge's own body alone; the side is looked for `offset` away from the image on the screen.
  EdgeProbe(const std::vector<EdgeUse>& uses, const ScreenView& screen, SceneRays& rays, SceneRays& body_rays,
            double offset)
      : uses_(uses), screen_(screen), rays_(rays), body_rays_(body_rays), offset_(offset) {}

  PointState At(double t) {
    const TopoDS_Edge& edge = uses_.front().edge;
    double first, last;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    const double h = 1e-4 * (last - first);
    const gp_Pnt point = curve->Value(t);
    const gp_Pnt2d image = screen_.Project(point);
    // The image's direction as the edge's parameter rises.
    const gp_Vec2d along(screen_.Project(curve->Value(std::max(first, t - h))),
                         screen_.Project(curve->Value(std::min(last, t + h))));
    std::vector<int> facings, sides;
    for (const EdgeUse& use : uses_) {
      gp_Pnt inside;
      const int facing = FacingNear(use, t, inside);
      facings.push_back(facing);
      if (facing == 0) continue;
      const gp_Vec2d toward(image, screen_.Project(inside));
      const double cross = along.Crossed(toward);
      sides.push_back(cross > 0 ? 1 : cross < 0 ? -1 : 0);
    }
    PointState state;
    if (facings.size() == 1) {
      state.silhouette = true;  // a free border
    } else {
      state.silhouette = std::any_of(facings.begin(), facings.end(), [&](int f) { return f != facings.front(); });
    }
    if (!state.silhouette) return state;
    if (own_.empty()) {
      for (const EdgeUse& use : uses_) own_.push_back(use.face);
    }
    state.code = static_cast<int>(rays_.Sees(point, &own_));
    // The side where the body's matter lies on the screen, just beside the image, when it lies on one side only;
    // otherwise (the image lies over the body, or beside nothing) the side on which the faces of the edge lie.
    const double length = std::hypot(along.X(), along.Y());
    // Where the image runs close beside another stretch of the outline (the narrow tip of a see-through region), the
    // body covers both sides at the first offset, and a sliver of matter may cover neither: look closer before
    // falling back on the faces.
    double offset = offset_;
    for (int step = 0; length > 0 && state.side == 0 && step < 5; ++step, offset /= 10) {
      const gp_XY left = offset / length * gp_XY(-along.Y(), along.X());
      const bool on_left = body_rays_.Covers(gp_Pnt2d(image.XY() + left));
      const bool on_right = body_rays_.Covers(gp_Pnt2d(image.XY() - left));
      if (on_left != on_right) state.side = on_left ? 1 : -1;
    }
    if (state.side == 0 && !sides.empty() &&
        std::all_of(sides.begin(), sides.end(), [&](int s) { return s == sides.front(); }))
      state.side = sides.front();
    return state;
  }

 private:
  // Whether the face turns toward the observer (+1), away (-1) or is seen edge-on (0) just inside it from the edge's
  // point at t; `inside` is that point.
  int FacingNear(const EdgeUse& use, double t, gp_Pnt& inside) const {
    const TopoDS_Face forward = TopoDS::Face(use.face.Oriented(TopAbs_FORWARD));
    TopoDS_Edge edge = use.edge;
    if (use.face.Orientation() == TopAbs_REVERSED) edge.Reverse();  // as the forward face runs it
    double first, last;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, forward, first, last);
    if (pcurve.IsNull()) return 0;
    gp_Pnt2d uv;
    gp_Vec2d d;
    pcurve->D1(t, uv, d);
    if (edge.Orientation() == TopAbs_REVERSED) d.Reverse();
    if (d.Magnitude() <= gp::Resolution()) return 0;
    // The face lies on the left of its edges in (u, v).
    gp_Vec2d left(-d.Y(), d.X());
    left.Normalize();
    double u0, u1, v0, v1;
    BRepTools::UVBounds(forward, u0, u1, v0, v1);
    const double step = 1e-4 * std::hypot(u1 - u0, v1 - v0);
    const gp_Pnt2d near = uv.Translated(step * left);
    const BRepAdaptor_Surface surface(forward);
    BRepLProp_SLProps props(surface, near.X(), near.Y(), 1, Precision::Confusion());
    inside = props.Value();
    if (!props.IsNormalDefined()) return 0;
    gp_Vec normal(props.Normal());
    if (use.face.Orientation() == TopAbs_REVERSED) normal.Reverse();
    const gp_Vec view = screen_.GetView().At(inside);
    if (view.Magnitude() <= gp::Resolution()) return 0;
    const double cosine = normal.Dot(view.Normalized());
    return cosine < -kEdgeOn ? 1 : cosine > kEdgeOn ? -1 : 0;
  }

  const std::vector<EdgeUse>& uses_;
  const ScreenView& screen_;
  SceneRays& rays_;
  SceneRays& body_rays_;
  double offset_;
  std::vector<TopoDS_Face> own_;
};

// The stretches of an edge with one state each, between parameters of its Open CASCADE curve in rising order.
struct Stretch {
  double first, last;
  PointState state;
};

std::vector<Stretch> Stretches(EdgeProbe& probe, double first, double last) {
  const double step = (last - first) / kSamples;
  std::vector<Stretch> stretches;
  PointState current = probe.At(first + 0.5 * step);
  double start = first;
  for (int k = 1; k < kSamples; ++k) {
    const double t = first + (k + 0.5) * step;
    const PointState now = probe.At(t);
    if (now == current) continue;
    double a = t - step, b = t;
    for (int i = 0; i < kBisections; ++i) {
      const double middle = (a + b) / 2;
      (probe.At(middle) == current ? a : b) = middle;
    }
    const double cut = (a + b) / 2;
    stretches.push_back({start, cut, current});
    start = cut;
    current = now;
  }
  stretches.push_back({start, last, current});
  return stretches;
}

// The segments of one edge, in the direction of the Vek edge, in its edge curve's parameters.
std::vector<Computer::Segment> SegmentsOf(const std::vector<Stretch>& rising, const vek::geometry::CurveParamMap& map,
                                          const VekEdge& edge) {
  const bool reversed = map.ToOcct(edge.GetStartParam()) > map.ToOcct(edge.GetEndParam());
  std::vector<Stretch> along = rising;
  if (reversed) {
    std::reverse(along.begin(), along.end());
    for (Stretch& stretch : along) std::swap(stretch.first, stretch.last);
  }
  std::vector<Computer::Segment> segments;
  int index = 0;
  const Stretch* previous = nullptr;
  for (size_t k = 0; k < along.size(); ++k) {
    const Stretch& stretch = along[k];
    const bool continues = previous && previous->state.silhouette == stretch.state.silhouette &&
                           (!stretch.state.silhouette || previous->state.side == stretch.state.side);
    if (!continues) {
      ++index;
      if (stretch.state.silhouette) segments.push_back({index, stretch.state.side, {}});
    }
    previous = &stretch;
    if (!stretch.state.silhouette) continue;
    Computer::PointPair pair;
    pair.params[0] = k == 0 ? edge.GetStartParam() : map.FromOcct(stretch.first);
    pair.params[1] = k + 1 == along.size() ? edge.GetEndParam() : map.FromOcct(stretch.last);
    pair.flags[0] = k == 0 ? -1 : 0;
    pair.flags[1] = k + 1 == along.size() ? 1 : 0;
    pair.code = stretch.state.code;
    segments.back().pairs.push_back(pair);
  }
  return segments;
}

}  // namespace

std::unique_ptr<VekHLRSilhouetteComputer> VekHLRSilhouetteComputer::CreateHLRSilhouetteComputer(
    const VekSoftwareConfiguration*, int) {
  return std::unique_ptr<VekHLRSilhouetteComputer>(new VekHLRSilhouetteComputer());
}

VekHLRSilhouetteComputer::~VekHLRSilhouetteComputer() = default;

VekStatus VekHLRSilhouetteComputer::AddBody(const VekBody* body, const void* reserved1, const void* reserved2) {
  if (!body || reserved1 || reserved2) return kVekFail;
  if (body->IsPolyhedral()) return kVekFail;
  bodies_.emplace_back(body);
  return kVekOk;
}

VekStatus VekHLRSilhouetteComputer::AddOccluder(const VekBody* body) {
  if (!body || body->IsPolyhedral()) return kVekFail;
  occluders_.emplace_back(body);
  return kVekOk;
}

void VekHLRSilhouetteComputer::SetReferencePoint(const VekMathPoint& point) { reference_ = point; }

void VekHLRSilhouetteComputer::SetEyePoint(const VekMathPoint& point, int mode) {
  if (mode != 1) VekThrow<VekTopOpInError>("TopOpInInvalidInput", "the eye point of a view takes mode 1");
  eye_ = point;
  direction_.reset();
}

void VekHLRSilhouetteComputer::SetViewDirection(const VekMathVector& direction) {
  direction_ = direction;
  eye_.reset();
}

VekStatus VekHLRSilhouetteComputer::Compute() {
  objects_.clear();
  screen_.reset();
  object_ = edge_ = segment_ = pair_ = -1;
  if (bodies_.empty() || !reference_ || (!eye_ && !direction_)) return kVekFail;
  if (direction_ && !(direction_->Norm() > 0)) return kVekFail;
  // The screen's normal points to the observer.
  const VekMathVector toward = direction_ ? -*direction_ : *eye_ - *reference_;
  if (!(toward.Norm() > 0)) return kVekFail;
  VekReflectView view = direction_ ? VekReflectView::Along(*direction_) : VekReflectView::From(*eye_);
  VekMathBox box;
  for (const VekRef<const VekBody>& body : bodies_) box.AddInside(body->GetBoundingBox());
  for (const VekRef<const VekBody>& body : occluders_) box.AddInside(body->GetBoundingBox());
  const double size = std::max(box.Diagonal(), 1e-9);
  try {
    vek::geometry::Guarded("find the silhouette edges of the bodies", [&] {
      vek::occt::ShapeExporter exporter;
      BRep_Builder builder;
      TopoDS_Compound scene;
      builder.MakeCompound(scene);
      std::vector<TopoDS_Shape> shapes;
      for (const VekRef<const VekBody>& body : bodies_) {
        shapes.push_back(exporter.BoundaryToShape(*body));
        builder.Add(scene, shapes.back());
      }
      for (const VekRef<const VekBody>& body : occluders_) builder.Add(scene, exporter.BoundaryToShape(*body));
      const gp_Ax3 frame(vek::geometry::ToOcct(*reference_), vek::geometry::ToOcctDir(toward));
      const ScreenView screen(View(view), frame);
      SceneRays rays(scene, screen, size);
      for (const TopoDS_Shape& shape : shapes) {
        SceneRays body_rays(shape, screen, size);
        // The uses of every edge, in the order the faces run them.
        TopTools_IndexedMapOfShape edges;
        std::vector<std::vector<EdgeUse>> uses;
        for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
          const TopoDS_Face& face = TopoDS::Face(faces.Current());
          for (TopExp_Explorer runs(face, TopAbs_EDGE); runs.More(); runs.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(runs.Current());
            const int index = edges.Add(edge);
            if (index > static_cast<int>(uses.size())) uses.resize(index);
            uses[index - 1].push_back({face, edge});
          }
        }
        std::vector<SilhouetteEdge>& object = objects_.emplace_back();
        for (int index = 1; index <= edges.Extent(); ++index) {
          const TopoDS_Edge& edge = TopoDS::Edge(edges(index));
          if (BRep_Tool::Degenerated(edge)) continue;
          const vek::occt::ShapeExporter::Entry* entry = exporter.Find(edge);
          if (!entry) continue;
          VekEdge* cell = dynamic_cast<VekEdge*>(entry->cell);
          if (!cell) continue;
          double first, last;
          if (BRep_Tool::Curve(edge, first, last).IsNull()) continue;
          EdgeProbe probe(uses[index - 1], screen, rays, body_rays, kSideOffset * size);
          const std::vector<Stretch> stretches = Stretches(probe, first, last);
          std::vector<Segment> segments = SegmentsOf(stretches, exporter.MapOf(*cell), *cell);
          if (!segments.empty()) object.push_back({cell, std::move(segments)});
        }
      }
      const gp_Dir x = frame.XDirection(), y = frame.YDirection();
      screen_ = VekMathPlane(*reference_, VekMathVector(x.X(), x.Y(), x.Z()), VekMathVector(y.X(), y.Y(), y.Z()));
    });
  } catch (const VekException&) {
    objects_.clear();
    screen_.reset();
    return kVekFail;
  }
  return kVekOk;
}

VekStatus VekHLRSilhouetteComputer::GetScreenPlane(VekMathPlane& plane) const {
  if (!screen_) return kVekFail;
  plane = *screen_;
  return kVekOk;
}

VekStatus VekHLRSilhouetteComputer::NextObject(int& object) {
  if (object_ + 1 >= static_cast<int>(objects_.size())) return kVekFalse;
  object = ++object_;
  edge_ = segment_ = pair_ = -1;
  return kVekOk;
}

VekStatus VekHLRSilhouetteComputer::NextSilhouetteEdge(VekCell*& edge, int& value) {
  if (object_ < 0 || object_ >= static_cast<int>(objects_.size())) return kVekFalse;
  const std::vector<SilhouetteEdge>& edges = objects_[object_];
  if (edge_ + 1 >= static_cast<int>(edges.size())) return kVekFalse;
  ++edge_;
  segment_ = pair_ = -1;
  edge = edges[edge_].edge;
  value = edge_;
  return kVekOk;
}

VekStatus VekHLRSilhouetteComputer::NextSegment(int& value, int& index, int& side, int& pairs) {
  if (object_ < 0 || edge_ < 0) return kVekFalse;
  const std::vector<Segment>& segments = objects_[object_][edge_].segments;
  if (segment_ + 1 >= static_cast<int>(segments.size())) return kVekFalse;
  const Segment& segment = segments[++segment_];
  pair_ = -1;
  value = segment_;
  index = segment.index;
  side = segment.side;
  pairs = static_cast<int>(segment.pairs.size());
  return kVekOk;
}

VekStatus VekHLRSilhouetteComputer::NextPointPair(VekCrvParam (&params)[2], int (&flags)[2], int& pair, int& code) {
  if (object_ < 0 || edge_ < 0 || segment_ < 0) return kVekFalse;
  const std::vector<PointPair>& pairs = objects_[object_][edge_].segments[segment_].pairs;
  if (pair_ + 1 >= static_cast<int>(pairs.size())) return kVekFalse;
  const PointPair& current = pairs[++pair_];
  params[0] = current.params[0];
  params[1] = current.params[1];
  flags[0] = current.flags[0];
  flags[1] = current.flags[1];
  pair = pair_;
  code = current.code;
  return kVekOk;
}
