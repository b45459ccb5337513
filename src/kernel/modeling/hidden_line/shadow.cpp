/*
 * Casts the shadow of a set of bodies on a plane and returns it as a body made of planar faces.
 * The view is checked first, then the bodies are gathered into one compound, whose candidate
 * outlines are cut into fragments on the screen. Rays through the scene tell which side of a
 * fragment is covered, and the fragments between covered and uncovered ground are chained into
 * loops. Each region of loops becomes one face, built by hand from the fragments' 2D curves, and
 * the compound of these faces is imported through the factory.
 */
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

// Bound on the cosine between the unit view direction and the screen's normal, so in effect the
// angle in radians between the view and the screen plane.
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

// Length scale handed to the rays; the floor keeps it above zero where the bodies' common box has
// no extent.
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
  // Only the main direction turns; gp_Ax3 derives Y as main direction cross X, so the frame stays
  // right-handed. With normal (0,0,1) and X (1,0,0), reversing turns Y from (0,1,0) to (0,-1,0),
  // and counterclockwise then means as the observer sees it.
  if (!screen.observer_on_normal_side) toward.Reverse();
  return gp_Ax3(origin, toward, x);
}

// Builds the face of one region. `vertices` needs a slot for each node of the arrangement and is
// carried from region to region, so that loops touching at a node share its vertex. Edges need no
// such table: a fragment has shadow on one side only and so occurs in a single loop.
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
      // The 3D curve was made from this same 2D curve, so both have one parametrisation and a
      // single range fits them. Range comes after both are attached because it sets the bounds on
      // the curves the edge already holds.
      builder.UpdateEdge(edge, fragment.curve, surface, TopLoc_Location(), tolerance);
      builder.Add(edge, vertex_at(fragment.start).Oriented(TopAbs_FORWARD));
      builder.Add(edge, vertex_at(fragment.end).Oriented(TopAbs_REVERSED));
      builder.Range(edge, fragment.first, fragment.last);
      // The edge itself follows its fragment and only its orientation carries the step's sense: a
      // reversed step on a fragment from node 3 to node 5 is walked from 5 to 3.
      builder.Add(wire, step.reversed ? edge.Reversed() : edge);
    }
    // The builder does not work this flag out; it holds because ShadowRegions throws on a loop
    // that does not close.
    wire.Closed(true);
    builder.Add(face, wire);
  }
  return face;
}

void CheckView(const VekReflectView& view) {
  if (view.kind == VekReflectView::Kind::kVelocityField)
    VekThrow<VekTopOpInError>("TopOpInInvalidInput", "a shadow is cast along a direction or from an eye point");
  // Written as a negation so that a NaN length is refused too.
  if (view.kind == VekReflectView::Kind::kDirection && !(view.direction.Norm() > 0))
    VekThrow<VekTopOpInError>("TopOpInSilhouetteOperator_ERR_8301", "the view direction is null");
}

}  // namespace

VekBody* VekCreateExactShadow(VekGeoFactory& factory, const std::vector<const VekBody*>& bodies,
                              const VekReflectView& view, const VekShadowScreen& screen) {
  CheckView(view);
  const gp_Ax3 frame = ObserverFrame(screen);
  const gp_Vec toward(frame.Direction());
  // Normalizing makes the bound independent of the vector's length, and relies on CheckView having
  // refused a null one. An eye point has no single direction to test.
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
    // The loops refer to fragments by index, so the arrangement must stay as it is until the faces
    // are built.
    const std::vector<ShadowRegion> regions = ShadowRegions(
        arrangement, [&](const gp_Pnt2d& point) { return rays.Covers(point); }, screen.external_only);
    // Also reached when every loop encloses no more than the square of the snap distance, since
    // such loops are dropped.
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
