/*
 * Projects the edges of a body onto a plane, or onto a sphere about an eye point, and returns them
 * as a new body whose edges the journal traces to their sources. The edges are exported as OCCT
 * curves, split by ScreenArrangement into fragments between numbered nodes, and rebuilt as
 * p-curves on a given plane or sphere, or else through an OCCT compound that is imported. On each
 * route made edge k belongs to fragment k, and a fragment's origins index the list of source
 * edges.
 */
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/hidden_line/screen_projection.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <vek/geometry/curves.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>

#include <functional>

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomAPI.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pln.hxx>

#include "geometry/occt/guard.h"
#include "modeling/hidden_line/screen_arrangement.h"
#include "occt/shape_exporter.h"
#include "occt/shape_importer.h"

using namespace vek::hidden_line;

namespace {
VekMathPoint FromSpace(const gp_Pnt& point) { return {point.X(), point.Y(), point.Z()}; }
}  // namespace

namespace {

// The spline of a planar p-curve as the kernel's data.
VekPNurbsData PNurbsDataOf(const Geom2d_BSplineCurve& spline, const std::function<VekSurParam(const gp_Pnt2d&)>& uv) {
  // Only the poles pass through uv and the weights are copied as they are, which keeps a rational
  // curve exact only if uv is affine. A non-rational spline leaves the weights empty.
  VekPNurbsData data;
  std::vector<double> knots;
  std::vector<int> multiplicities;
  for (int k = 1; k <= spline.NbKnots(); ++k) {
    knots.push_back(spline.Knot(k));
    multiplicities.push_back(spline.Multiplicity(k));
  }
  data.knots.degree = spline.Degree();
  data.knots.knots = knots;
  data.knots.multiplicities = multiplicities;
  for (int k = 1; k <= spline.NbPoles(); ++k) {
    data.points.push_back(uv(spline.Pole(k)));
    if (spline.IsRational()) data.weights.push_back(spline.Weight(k));
  }
  return data;
}

// The body of the arrangement's edges made on the support, its edges in the journal as created from their origins.
VekBody* BodyOfArrangementEdges(VekGeoFactory& factory, const ScreenArrangement& arrangement,
                                const std::vector<VekEdge*>& made, const std::vector<VekEdge*>& sources,
                                VekNoxJournalList& journal) {
  VekBody* result = VekBody::Create(factory);
  VekCreateTopCreateDomains(*result, made);
  result->Complete();
  // Edge made[k] must stem from fragment k, so callers may not skip or reorder fragments.
  // Overlapping images share one: origins 0 and 3 report a single new edge as created from
  // sources[0] and sources[3].
  for (std::size_t k = 0; k < made.size(); ++k) {
    std::vector<const VekGeometry*> origins;
    for (int index : arrangement.Fragments()[k].origins) origins.push_back(sources[index]);
    journal.ReportCreation(origins, made[k]);
  }
  return result;
}

// The edges of the arrangement on a planar support, each on its curve in the support's parameters: lines stay lines,
// other curves become their exact B-spline form, moved by the affine map from screen to surface parameters.
VekBody* OnPlaneSupport(VekGeoFactory& factory, const ScreenArrangement& arrangement, const ScreenView& screen,
                        VekPlane& support, const std::vector<VekEdge*>& sources, VekNoxJournalList& journal) {
  // Three screen points fix the affine map, so the support's origin and axes may differ from the
  // screen's. If (0,0), (1,0), (0,1) map to (2,3), (2,4), (1,3), the point (5,1) gets u = 2 + 5*0
  // + 1*(-1) = 1 and v = 3 + 5*1 + 1*0 = 8.
  const VekSurParam origin = support.GetParam(FromSpace(screen.ToSpace(gp_Pnt2d(0, 0))));
  const VekSurParam along_x = support.GetParam(FromSpace(screen.ToSpace(gp_Pnt2d(1, 0))));
  const VekSurParam along_y = support.GetParam(FromSpace(screen.ToSpace(gp_Pnt2d(0, 1))));
  auto uv = [&](const gp_Pnt2d& p) {
    return VekSurParam{origin.u + p.X() * (along_x.u - origin.u) + p.Y() * (along_y.u - origin.u),
                       origin.v + p.X() * (along_x.v - origin.v) + p.Y() * (along_y.v - origin.v)};
  };
  std::vector<VekVertex*> vertices(arrangement.GetNodeCount(), nullptr);
  // Made on first use and kept by node number, so edges that meet at a node share one vertex.
  auto vertex_at = [&](int node) {
    if (!vertices[node]) vertices[node] = VekVertex::Create(factory, FromSpace(screen.ToSpace(arrangement.Node(node))));
    return vertices[node];
  };
  std::vector<VekEdge*> made;
  for (const ScreenFragment& fragment : arrangement.Fragments()) {
    VekVertex* start = vertex_at(fragment.start);
    VekVertex* end = vertex_at(fragment.end);
    // Looks through trimming for the type test alone, as a trimmed line would otherwise be turned
    // into a spline. Points are still taken from fragment.curve.
    Handle(Geom2d_Curve) basis = fragment.curve;
    while (auto trimmed = Handle(Geom2d_TrimmedCurve)::DownCast(basis)) basis = trimmed->BasisCurve();
    VekEdge* edge = nullptr;
    if (basis->IsKind(STANDARD_TYPE(Geom2d_Line))) {
      VekPLine* line = factory.CreatePLine(support, uv(fragment.curve->Value(fragment.first)),
                                           uv(fragment.curve->Value(fragment.last)));
      edge = VekEdge::Create(*line, line->GetLimits().low, line->GetLimits().high, start, end);
    } else {
      const Handle(Geom2d_BSplineCurve) spline = Geom2dConvert::CurveToBSplineCurve(
          new Geom2d_TrimmedCurve(fragment.curve, fragment.first, fragment.last), Convert_QuasiAngular);
      VekPNurbs* curve = factory.CreatePNurbs(support, PNurbsDataOf(*spline, uv));
      edge = VekEdge::Create(*curve, spline->FirstParameter(), spline->LastParameter(), start, end);
    }
    made.push_back(edge);
  }
  return BodyOfArrangementEdges(factory, arrangement, made, sources, journal);
}

// The edges of the arrangement on the sphere about the eye, each where the rays from the eye through its image meet
// the sphere, as a p-curve in the support's parameters fitted through samples of that track: the steps that follow
// work in the screen's parameters.
VekBody* OnSphereSupport(VekGeoFactory& factory, const ScreenArrangement& arrangement,
                         const std::function<gp_Pnt(const gp_Pnt2d&)>& lift, VekElementarySurface& support,
                         const std::vector<VekEdge*>& sources, VekNoxJournalList& journal, double tolerance) {
  std::vector<VekVertex*> vertices(arrangement.GetNodeCount(), nullptr);
  auto vertex_at = [&](int node) {
    if (!vertices[node]) vertices[node] = VekVertex::Create(factory, FromSpace(lift(arrangement.Node(node))));
    return vertices[node];
  };
  constexpr int kSamples = 32;
  std::vector<VekEdge*> made;
  for (const ScreenFragment& fragment : arrangement.Fragments()) {
    Handle(TColgp_HArray1OfPnt2d) points = new TColgp_HArray1OfPnt2d(1, kSamples + 1);
    Handle(TColStd_HArray1OfReal) params = new TColStd_HArray1OfReal(1, kSamples + 1);
    for (int k = 0; k <= kSamples; ++k) {
      // With first = 2 and last = 10, k = 0, 8 and 32 give t = 2, 4 and 10. The product is a
      // double before the division, so nothing truncates.
      const double t = fragment.first + (fragment.last - fragment.first) * k / kSamples;
      const VekSurParam uv = support.GetParam(FromSpace(lift(fragment.curve->Value(t))));
      points->SetValue(k + 1, gp_Pnt2d(uv.u, uv.v));
      params->SetValue(k + 1, t);
    }
    // Handing in the sample parameters makes the spline agree with the screen curve's track at
    // each sampled t. They must strictly increase, so first has to be below last. The False keeps
    // the spline non-periodic even for a closed image.
    Geom2dAPI_Interpolate interpolation(points, params, Standard_False, 0.1 * tolerance);
    interpolation.Perform();
    if (!interpolation.IsDone())
      VekThrow<VekTopOpIntError>("TopOpIntAlgorithmFailed", "an image on the screen sphere could not be fitted");
    const Handle(Geom2d_BSplineCurve) spline = interpolation.Curve();
    VekPNurbs* curve = factory.CreatePNurbs(support, PNurbsDataOf(*spline, [](const gp_Pnt2d& p) {
                                              return VekSurParam{p.X(), p.Y()};
                                            }));
    made.push_back(VekEdge::Create(*curve, spline->FirstParameter(), spline->LastParameter(), vertex_at(fragment.start),
                                   vertex_at(fragment.end)));
  }
  return BodyOfArrangementEdges(factory, arrangement, made, sources, journal);
}

}  // namespace

// Gives null, not an empty body, when no edge has a usable curve or the arrangement holds no
// fragment. The image lies on a sphere only for an eye point with a positive sphere_radius; with a
// null support the result is built through OCCT.
VekBody* VekCreateScreenArrangementProjection(VekGeoFactory& factory, const VekBody& edges, const VekMathPlane& screen,
                                              const VekReflectView& view, double gap, VekNoxJournalList& journal,
                                              VekSurface* support, double sphere_radius) {
  if (view.kind == VekReflectView::Kind::kVelocityField)
    VekThrow<VekTopOpInError>("TopOpInInvalidInput", "edges are projected along a direction or from an eye point");
  vek::occt::ShapeExporter exporter;
  std::vector<CurvePiece> pieces;
  std::vector<VekEdge*> sources;
  for (VekEdge* edge : edges.GetEdges()) {
    const TopoDS_Edge shape = TopoDS::Edge(exporter.ToShape(*edge));
    double first, last;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(shape, first, last);
    // Both lists are filled after this test, so they stay parallel. If the second of three edges
    // has no curve, the third gets index 1 in both, and an origin of 1 leads back to it.
    if (curve.IsNull() || BRep_Tool::Degenerated(shape)) continue;
    pieces.push_back({curve, first, last});
    sources.push_back(edge);
  }
  if (pieces.empty()) return nullptr;
  const VekMathPoint origin = screen.GetOrigin();
  const VekMathDirection normal = screen.GetNormal();
  const VekMathVector x = screen.GetFirstDirection();
  const gp_Ax3 frame(gp_Pnt(origin.x, origin.y, origin.z), gp_Dir(normal.x, normal.y, normal.z), gp_Dir(x.x, x.y, x.z));
  return vek::geometry::Guarded("project the edges on the screen", [&]() -> VekBody* {
    // The arrangement keeps a reference to this view, so it has to be a named local that outlives
    // it, not a temporary.
    const ScreenView screen_view(View(view), frame);
    ScreenArrangement arrangement(screen_view, pieces, gap);
    if (arrangement.Fragments().empty()) return nullptr;
    const gp_Pln plane(frame);
    // Points within the snap distance are one node, so a curve's end may lie slightly off its
    // vertex. The vertices and edges built below carry that distance as their tolerance.
    const double tolerance = arrangement.GetSnap();
    if (auto* on = dynamic_cast<VekPlane*>(support); on && sphere_radius <= 0)
      return OnPlaneSupport(factory, arrangement, screen_view, *on, sources, journal);
    const bool on_sphere = sphere_radius > 0 && view.kind == VekReflectView::Kind::kEyePoint;
    const gp_Pnt eye(view.eye.x, view.eye.y, view.eye.z);
    // Where the ray from the eye through a point of the plane meets the sphere.
    const std::function<gp_Pnt(const gp_Pnt2d&)> lift = [&](const gp_Pnt2d& point) {
      const gp_Pnt on_plane = screen_view.ToSpace(point);
      if (!on_sphere) return on_plane;
      // The ray is scaled to the sphere's radius. With the eye at (0,0,0), radius 10 and a plane
      // point (0,3,4), the ray's length is 5, the factor 2 and the result (0,6,8).
      const gp_Vec ray(eye, on_plane);
      return eye.Translated(sphere_radius / ray.Magnitude() * ray);
    };
    // The support has to be the sphere of sphere_radius about the eye, because lift places the
    // points there before their parameters are taken.
    if (auto* on = dynamic_cast<VekSphere*>(support); on && on_sphere)
      return OnSphereSupport(factory, arrangement, lift, *on, sources, journal, tolerance);
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    std::vector<TopoDS_Vertex> vertices(arrangement.GetNodeCount());
    auto vertex_at = [&](int node) -> const TopoDS_Vertex& {
      if (vertices[node].IsNull()) builder.MakeVertex(vertices[node], lift(arrangement.Node(node)), tolerance);
      return vertices[node];
    };
    constexpr int kSphereSamples = 32;
    auto curve_of = [&](const ScreenFragment& fragment) -> Handle(Geom_Curve) {
      // Both branches return a curve in the fragment's own parameters: To3d keeps them and the
      // interpolation is given them. The range set on the edge from fragment.first and last relies
      // on this.
      if (!on_sphere) return GeomAPI::To3d(fragment.curve, plane);
      Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, kSphereSamples + 1);
      Handle(TColStd_HArray1OfReal) params = new TColStd_HArray1OfReal(1, kSphereSamples + 1);
      for (int k = 0; k <= kSphereSamples; ++k) {
        const double t = fragment.first + (fragment.last - fragment.first) * k / kSphereSamples;
        points->SetValue(k + 1, lift(fragment.curve->Value(t)));
        params->SetValue(k + 1, t);
      }
      // The last argument tells neighbouring samples apart and is no fitting accuracy: the curve
      // passes through the 33 samples and approximates the track between them.
      GeomAPI_Interpolate interpolation(points, params, Standard_False, 0.1 * tolerance);
      interpolation.Perform();
      if (!interpolation.IsDone())
        VekThrow<VekTopOpIntError>("TopOpIntAlgorithmFailed", "an image on the screen sphere could not be fitted");
      return Handle(Geom_Curve)(interpolation.Curve());
    };
    std::vector<TopoDS_Edge> shapes;
    for (const ScreenFragment& fragment : arrangement.Fragments()) {
      TopoDS_Edge edge;
      builder.MakeEdge(edge, curve_of(fragment), tolerance);
      builder.Add(edge, vertex_at(fragment.start).Oriented(TopAbs_FORWARD));
      builder.Add(edge, vertex_at(fragment.end).Oriented(TopAbs_REVERSED));
      // Needed because the curve can run beyond the fragment, as an untrimmed line does.
      builder.Range(edge, fragment.first, fragment.last);
      builder.Add(compound, edge);
      shapes.push_back(edge);
    }
    const vek::occt::ImportedShape imported = vek::occt::ImportShape(factory, compound);
    std::vector<VekEdge*> made(shapes.size(), nullptr);
    // Sorts the imported edges back into fragment order, whatever order the sources come in.
    // IsSame ignores orientation, so a reversed edge still matches. A filled slot is not
    // overwritten: if a shape is listed with several edges, the first one counts.
    for (const vek::occt::ImportedShape::Source& source : imported.sources) {
      auto* edge = dynamic_cast<VekEdge*>(source.cell);
      if (!edge) continue;
      for (std::size_t k = 0; k < shapes.size(); ++k) {
        if (!made[k] && source.shape.IsSame(shapes[k])) {
          made[k] = edge;
          break;
        }
      }
    }
    VekBody* result = VekBody::Create(factory);
    std::vector<VekCell*> cells;
    for (std::size_t k = 0; k < made.size(); ++k) {
      if (!made[k]) {
        // Both bodies already exist in the factory, so they are removed before the throw;
        // otherwise a failed call would leave them behind.
        factory.Remove(result, VekRemoveMode::kAlone);
        factory.Remove(imported.body, VekRemoveMode::kWithDependants);
        VekThrow<VekTopOpIntError>("TopOpIntAlgorithmFailed", "an image on the screen was lost");
      }
      cells.push_back(made[k]);
    }
    VekCreateTopCreateDomains(*result, cells);
    result->Complete();
    // The edges are now in the result and the journal still needs them below, so the imported body
    // is removed alone, unlike in the failure branch.
    factory.Remove(imported.body, VekRemoveMode::kAlone);
    // Reported last, so a lost image throws before the journal has any entry from this route.
    for (std::size_t k = 0; k < made.size(); ++k) {
      std::vector<const VekGeometry*> origins;
      for (int index : arrangement.Fragments()[k].origins) origins.push_back(sources[index]);
      journal.ReportCreation(origins, made[k]);
    }
    return result;
  });
}
