#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/math/box.h>
#include <vek/modeling/hidden_line/hlr_silhouette_computer.h>
#include <vek/topology/topology.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "geometry/occt/convert.h"
#include "geometry/occt/guard.h"
#include "modeling/hidden_line/edge_stretches.h"
#include "modeling/hidden_line/hidden_line.h"
#include "modeling/hidden_line/outline_visibility.h"
#include "modeling/hidden_line/sight_lines.h"
#include "occt/shape_exporter.h"

namespace {

using namespace vek::hidden_line;

constexpr double kSideOffset = 1e-4;  // of the scene's size: how far beside an image its side is looked for
constexpr double kSamePoint = 1e-6;   // of the scene's size: at least this close, two points are one
constexpr int kEndOnSamples = 32;     // along an edge, to tell whether its image is one point

// Whether the image of the curve over [first, last] lies within `tolerance` of one point: the edge runs along a line
// of sight (a ruling of a surface along the view, a short edge across the screen). Its image has no sides, and every
// line of sight cast beside it grazes the faces round it. The probe tells the same of each point, as the edge runs
// there, at the scene's own size of a point alone: there the question is whether the image's direction is rounding
// noise, which the tolerances of the model do not change. Where fitted curves make those tolerances large, the images
// of short folds lie within them, and still turn as the folds do. (A caller that orients outlines may call an edge seen
// end on at its own resolution, the size below which its user cannot tell an image from a point; this one is the size
// below which an image's direction is rounding noise.)
bool SeenEndOn(const Handle(Geom_Curve) & curve, double first, double last, const ScreenView& screen,
               double tolerance) {
  const gp_Pnt2d start = screen.Project(curve->Value(first));
  for (int k = 1; k <= kEndOnSamples; ++k) {
    const double t = first + (last - first) * k / kEndOnSamples;
    if (!(screen.Project(curve->Value(t)).Distance(start) <= tolerance)) return false;
  }
  return true;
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
  error_ = nullptr;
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
      std::vector<TopoDS_Shape> occluder_shapes;
      for (const VekRef<const VekBody>& body : occluders_) {
        occluder_shapes.push_back(exporter.BoundaryToShape(*body));
        builder.Add(scene, occluder_shapes.back());
      }
      const gp_Ax3 frame(vek::geometry::ToOcct(*reference_), vek::geometry::ToOcctDir(toward));
      const ScreenView screen(View(view), frame);
      SightLines rays(scene, screen, size);
      PreparedFaces prepared(rays, screen.GetView(), bodies_.front()->GetFactory().GetResolution());
      // Points of the scene closer than this are one point, on the screen or in depth.
      const double tolerance = std::min(std::max(kSamePoint * size, 2 * rays.GetTolerance()), 1e-3 * size);
      TopTools_IndexedDataMapOfShapeListOfShape faces_at;
      TopExp::MapShapesAndAncestors(scene, TopAbs_VERTEX, TopAbs_FACE, faces_at);
      OutlineVisibility visibility(screen, rays, size, tolerance, faces_at);
      // The stretches of every edge of the walked bodies, and for each the number of its outline or -1.
      struct WalkedEdge {
        VekEdge* cell;
        std::vector<Stretch> stretches;
        std::vector<int> outlines;
      };
      std::vector<std::vector<WalkedEdge>> walked;
      const auto each_edge = [&](const TopoDS_Shape& shape, const std::vector<char>* body, auto&& take) {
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
        for (int index = 1; index <= edges.Extent(); ++index) {
          const TopoDS_Edge& edge = TopoDS::Edge(edges(index));
          if (BRep_Tool::Degenerated(edge)) continue;
          double first, last;
          const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
          if (curve.IsNull()) continue;
          EdgeProbe probe(uses[index - 1], screen, prepared, &rays, body, kSideOffset * size, kSamePoint * size);
          take(edge, curve, probe, Stretches(probe, first, last, SeenEndOn(curve, first, last, screen, tolerance)));
        }
      };
      for (const TopoDS_Shape& shape : shapes) {
        const std::vector<char> body = rays.MembersOf(shape);
        std::vector<WalkedEdge>& edges = walked.emplace_back();
        each_edge(shape, &body,
                  [&](const TopoDS_Edge& edge, const Handle(Geom_Curve) & curve, const EdgeProbe& probe,
                      std::vector<Stretch> stretches) {
                    const vek::occt::ShapeExporter::Entry* entry = exporter.Find(edge);
                    VekEdge* cell = entry ? dynamic_cast<VekEdge*>(entry->cell) : nullptr;
                    if (!cell) return;
                    WalkedEdge walked_edge{cell, std::move(stretches), {}};
                    TopoDS_Vertex at_first, at_last;  // at the curve's first and last parameters
                    TopExp::Vertices(TopoDS::Edge(edge.Oriented(TopAbs_FORWARD)), at_first, at_last);
                    const std::vector<Stretch>& all = walked_edge.stretches;
                    for (std::size_t k = 0; k < all.size(); ++k) {
                      walked_edge.outlines.push_back(
                          all[k].state.silhouette ? visibility.Add(curve, all[k].first, all[k].last, probe.Faces(),
                                                                   k == 0 ? at_first : TopoDS_Vertex(),
                                                                   k + 1 == all.size() ? at_last : TopoDS_Vertex())
                                                  : -1);
                    }
                    edges.push_back(std::move(walked_edge));
                  });
      }
      // The outlines of the occluders hide too.
      for (const TopoDS_Shape& shape : occluder_shapes) {
        each_edge(shape, nullptr,
                  [&](const TopoDS_Edge&, const Handle(Geom_Curve) & curve, const EdgeProbe&,
                      const std::vector<Stretch>& stretches) {
                    for (const Stretch& stretch : stretches) {
                      if (stretch.state.silhouette) visibility.Add(curve, stretch.first, stretch.last, {});
                    }
                  });
      }
      visibility.Classify();
      for (std::size_t b = 0; b < walked.size(); ++b) {
        std::vector<SilhouetteEdge>& object = objects_.emplace_back();
        for (const WalkedEdge& edge : walked[b]) {
          const std::vector<Stretch> coded = WithCodes(edge.stretches, edge.outlines, visibility);
          std::vector<Segment> segments = SegmentsOf(coded, exporter.MapOf(*edge.cell), *edge.cell);
          if (!segments.empty()) object.push_back({edge.cell, std::move(segments)});
        }
      }
      const gp_Dir x = frame.XDirection(), y = frame.YDirection();
      screen_ = VekMathPlane(*reference_, VekMathVector(x.X(), x.Y(), x.Z()), VekMathVector(y.X(), y.Y(), y.Z()));
    });
  } catch (const VekException& caught) {
    objects_.clear();
    screen_.reset();
    error_ = &caught.Error();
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
