#include <vek/base/error.h>
#include <vek/math/box.h>
#include <vek/modeling/hidden_line/shadow.h>
#include <vek/topology/topology.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAPI.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>

#include "geometry/occt/guard.h"
#include "modeling/hidden_line/hidden_line.h"
#include "modeling/hidden_line/shadow_loops.h"
#include "occt/shape_exporter.h"
#include "occt/shape_importer.h"

namespace {

using namespace vek::hidden_line;

constexpr double kGrazing = 1e-9;

TopoDS_Shape SceneOf(vek::occt::ShapeExporter& exporter, const std::vector<const VekBody*>& bodies) {
  BRep_Builder builder;
  TopoDS_Compound scene;
  builder.MakeCompound(scene);
  for (const VekBody* body : bodies) {
    if (body->IsPolyhedral())
      VekThrow<VekTopOpInError>("TopOpInSilhouetteOperator_ERR_8302", "a polyhedral body has no exact outline");
    builder.Add(scene, exporter.BoundaryToShape(*body));
  }
  return scene;
}

double SceneSize(const std::vector<const VekBody*>& bodies) {
  VekMathBox box;
  for (const VekBody* body : bodies) box.AddInside(body->GetBoundingBox());
  return std::max(box.Diagonal(), 1e-9);
}

// The frame of the screen whose main direction points to the observer.
gp_Ax3 ObserverFrame(const VekShadowScreen& screen) {
  const VekMathPlane& plane = screen.plane;
  const gp_Pnt origin(plane.GetOrigin().x, plane.GetOrigin().y, plane.GetOrigin().z);
  const VekMathDirection normal = plane.GetNormal();
  const gp_Dir x(plane.GetFirstDirection().x, plane.GetFirstDirection().y, plane.GetFirstDirection().z);
  gp_Dir toward(normal.x, normal.y, normal.z);
  if (!screen.observer_on_normal_side) toward.Reverse();
  return gp_Ax3(origin, toward, x);
}

TopoDS_Face RegionFace(const ScreenArrangement& arrangement, const ScreenView& screen, const ShadowRegion& region,
                       std::vector<TopoDS_Vertex>& vertices) {
  BRep_Builder builder;
  const gp_Pln plane(screen.GetFrame());
  Handle(Geom_Plane) surface = new Geom_Plane(plane);
  const double tolerance = arrangement.GetSnap();
  auto vertex_at = [&](int node) -> const TopoDS_Vertex& {
    if (vertices[node].IsNull()) builder.MakeVertex(vertices[node], screen.ToSpace(arrangement.Node(node)), tolerance);
    return vertices[node];
  };
  TopoDS_Face face;
  builder.MakeFace(face, surface, tolerance);
  for (const std::vector<LoopStep>& loop : region.loops) {
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    for (const LoopStep& step : loop) {
      const ScreenFragment& fragment = arrangement.Fragments()[step.fragment];
      TopoDS_Edge edge;
      builder.MakeEdge(edge, GeomAPI::To3d(fragment.curve, plane), tolerance);
      builder.UpdateEdge(edge, fragment.curve, surface, TopLoc_Location(), tolerance);
      builder.Add(edge, vertex_at(fragment.start).Oriented(TopAbs_FORWARD));
      builder.Add(edge, vertex_at(fragment.end).Oriented(TopAbs_REVERSED));
      builder.Range(edge, fragment.first, fragment.last);
      builder.Add(wire, step.reversed ? edge.Reversed() : edge);
    }
    wire.Closed(true);
    builder.Add(face, wire);
  }
  return face;
}

// A 3D curve's stretches that the observer sees, cut where visibility changes.
void AddVisibleStretches(const CurvePiece& piece, SceneRays& rays, std::vector<CurvePiece>& visible) {
  constexpr int kSamples = 32;
  auto seen = [&](double t) { return rays.Sees(piece.curve->Value(t)) == Occlusion::kVisible; };
  auto change = [&](double a, double b, bool at_a) {
    for (int k = 0; k < 40; ++k) {
      const double middle = (a + b) / 2;
      (seen(middle) == at_a ? a : b) = middle;
    }
    return (a + b) / 2;
  };
  const double step = (piece.last - piece.first) / kSamples;
  double start = piece.first;
  bool was_seen = seen(piece.first + 0.5 * step);
  for (int k = 1; k < kSamples; ++k) {
    const double t = piece.first + (k + 0.5) * step;
    const bool now_seen = seen(t);
    if (now_seen == was_seen) continue;
    const double cut = change(t - step, t, was_seen);
    if (was_seen) visible.push_back({piece.curve, start, cut});
    start = cut;
    was_seen = now_seen;
  }
  if (was_seen) visible.push_back({piece.curve, start, piece.last});
}

// Leaves out a stretch that runs along one kept before, such as a reflect line on an edge.
bool Repeats(const CurvePiece& piece, const std::vector<CurvePiece>& kept, double tolerance) {
  const gp_Pnt middle = piece.curve->Value((piece.first + piece.last) / 2);
  return std::any_of(kept.begin(), kept.end(), [&](const CurvePiece& other) {
    if (other.curve->Value(other.first).Distance(middle) + other.curve->Value(other.last).Distance(middle) >
        1.5 * GCPnts_AbscissaPoint::Length(GeomAdaptor_Curve(other.curve, other.first, other.last)) + tolerance)
      return false;
    GeomAPI_ProjectPointOnCurve foot(middle, other.curve, other.first, other.last);
    return foot.NbPoints() > 0 && foot.LowerDistance() <= tolerance;
  });
}

void CheckView(const VekReflectView& view) {
  if (view.kind == VekReflectView::Kind::kVelocityField)
    VekThrow<VekTopOpInError>("TopOpInInvalidInput", "a shadow is cast along a direction or from an eye point");
  if (view.kind == VekReflectView::Kind::kDirection && !(view.direction.Norm() > 0))
    VekThrow<VekTopOpInError>("TopOpInSilhouetteOperator_ERR_8301", "the view direction is null");
}

}  // namespace

VekBody* VekCreateExactShadow(VekGeoFactory& factory, const std::vector<const VekBody*>& bodies,
                              const VekReflectView& view, const VekShadowScreen& screen) {
  CheckView(view);
  const gp_Ax3 frame = ObserverFrame(screen);
  const gp_Vec toward(frame.Direction());
  if (view.kind == VekReflectView::Kind::kDirection &&
      std::abs(View(view).direction.Normalized().Dot(toward)) < kGrazing)
    VekThrow<VekTopOpInError>("TopOpInSilhouetteOperator_ERR_8305", "the view runs parallel to the screen");
  vek::occt::ShapeExporter exporter;
  const TopoDS_Shape scene = SceneOf(exporter, bodies);
  const double size = SceneSize(bodies);
  return vek::geometry::Guarded("cast the shadow of the bodies", [&] {
    const ScreenView screen_view(View(view), frame);
    const std::vector<CurvePiece> candidates = OutlineCandidates(scene, screen_view.GetView(), true);
    SceneRays rays(scene, screen_view, size);
    ScreenArrangement arrangement(screen_view, candidates, 2 * rays.GetTolerance());
    const std::vector<ShadowRegion> regions = ShadowRegions(
        arrangement, [&](const gp_Pnt2d& point) { return rays.Covers(point); }, screen.external_only);
    if (regions.empty())
      VekThrow<VekTopOpInError>("TopOpInSilhouetteOperator_ERR_8302", "the bodies cast no shadow on the screen");
    BRep_Builder builder;
    TopoDS_Compound faces;
    builder.MakeCompound(faces);
    std::vector<TopoDS_Vertex> vertices(arrangement.GetNodeCount());
    for (const ShadowRegion& region : regions)
      builder.Add(faces, RegionFace(arrangement, screen_view, region, vertices));
    return vek::occt::ImportShape(factory, faces).body;
  });
}

VekBody* VekCreateVisibleSilhouette(VekGeoFactory& factory, const std::vector<const VekBody*>& bodies,
                                    const VekReflectView& view) {
  CheckView(view);
  vek::occt::ShapeExporter exporter;
  const TopoDS_Shape scene = SceneOf(exporter, bodies);
  const double size = SceneSize(bodies);
  return vek::geometry::Guarded("find the visible outline of the bodies", [&] {
    const View seen(view);
    // Any screen serves the rays: one normal to the view, through the eye or the origin.
    const gp_Vec normal = view.kind == VekReflectView::Kind::kDirection ? -seen.direction : gp_Vec(0, 0, 1);
    const ScreenView screen_view(
        seen, gp_Ax3(view.kind == VekReflectView::Kind::kDirection ? gp::Origin() : seen.eye, gp_Dir(normal)));
    SceneRays rays(scene, screen_view, size);
    std::vector<CurvePiece> visible;
    for (const CurvePiece& piece : OutlineCandidates(scene, seen, true)) {
      std::vector<CurvePiece> stretches;
      AddVisibleStretches(piece, rays, stretches);
      for (const CurvePiece& stretch : stretches) {
        if (!Repeats(stretch, visible, 1e-6 * size)) visible.push_back(stretch);
      }
    }
    if (visible.empty())
      VekThrow<VekTopOpIntError>("TopOpIntDraftInitialization", "the bodies show no outline in this view");
    BRep_Builder builder;
    TopoDS_Compound edges;
    builder.MakeCompound(edges);
    for (const CurvePiece& piece : visible) {
      TopoDS_Edge edge;
      builder.MakeEdge(edge, new Geom_TrimmedCurve(piece.curve, piece.first, piece.last), 1e-7 * size);
      TopoDS_Vertex a, b;
      builder.MakeVertex(a, piece.curve->Value(piece.first), 1e-6 * size);
      builder.MakeVertex(b, piece.curve->Value(piece.last), 1e-6 * size);
      builder.Add(edge, a.Oriented(TopAbs_FORWARD));
      builder.Add(edge, b.Oriented(TopAbs_REVERSED));
      builder.Range(edge, piece.first, piece.last);
      builder.Add(edges, edge);
    }
    return vek::occt::ImportShape(factory, edges).body;
  });
}
