#include <vek/base/error.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/math/box.h>
#include <vek/modeling/hidden_line/reflect_lines.h>
#include <vek/topology/topology.h>

#include <Adaptor2d_Curve2d.hxx>
#include <Approx_CurveOnSurface.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomProjLib.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Pln.hxx>
#include <gp_Vec2d.hxx>
#include <numbers>
#include <optional>
#include <unordered_map>

#include "geometry/occt/from_occt.h"
#include "geometry/occt/guard.h"
#include "geometry/occt/to_occt.h"
#include "modeling/hidden_line/contours.h"
#include "occt/shape_exporter.h"
#include "occt/shape_importer.h"

namespace {

using namespace vek::hidden_line;

// Below this cosine between the normal and the view vector a face is grazed.
constexpr double kGrazing = 1e-9;
// Traced reflect lines keep to their surfaces within this share of the body's size, and within this share of the
// resolution: the split fits their p-curves within a thousandth of it, which no size of the body may loosen. Where
// the second cannot be reached, the first serves.
constexpr double kOnSurface = 1e-8;
constexpr double kOnSurfaceForTheSplit = 1e-4;
// How many times a traced piece is halved, at most, to bring each part onto its surface.
constexpr int kMostHalvings = 6;

double SizeOf(const VekBody& body) { return std::max(body.GetBoundingBox().Diagonal(), 1e-9); }

// Whether the view grazes the face at every one of a grid of points inside it, or leaves each of them within
// `resolution` of the image of the face's border.
bool IsGrazedEverywhere(const TopoDS_Face& face, const View& view, double resolution) {
  constexpr int kSamples = 7;
  const BRepAdaptor_Surface surface(face);
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  // On a plane or a quadric n.w is analytic over the whole surface: if it vanished all over the face it would vanish
  // everywhere, so one point of the surface where it does not rules the face out.
  const GeomAbs_SurfaceType type = surface.GetType();
  const bool analytic = type == GeomAbs_Plane || type == GeomAbs_Cylinder || type == GeomAbs_Cone ||
                        type == GeomAbs_Sphere || type == GeomAbs_Torus;
  if (analytic) {
    gp_Pnt point;
    gp_Vec du, dv;
    surface.D1((u0 + u1) / 2, (v0 + v1) / 2, point, du, dv);
    const gp_Vec normal = du.Crossed(dv), along = view.At(point);
    const double scale = normal.Magnitude() * along.Magnitude();
    // A quadric seen along itself within the resolution (a fillet's cylinder whose axis a model file wrote 1e-7 off
    // the view) is as grazed as one seen exactly so.
    if (scale > 0 && std::abs(normal.Dot(along)) > kGrazing * scale) return IsSeenEdgeOn(face, view, resolution);
  }
  const FaceInside classifier(face);  // with the same tolerance, 1e-9 of the parameter box
  std::vector<gp_Pnt> inside;
  int grazed = 0;  // of the points inside, those with a normal; -1 once one is not grazed
  for (int i = 1; i <= kSamples; ++i) {
    for (int j = 1; j <= kSamples; ++j) {
      const double u = u0 + (u1 - u0) * i / (kSamples + 1), v = v0 + (v1 - v0) * j / (kSamples + 1);
      if (classifier.Perform(gp_Pnt2d(u, v)) != TopAbs_IN) continue;
      gp_Pnt point;
      gp_Vec du, dv;
      surface.D1(u, v, point, du, dv);
      inside.push_back(point);
      const gp_Vec normal = du.Crossed(dv), along = view.At(point);
      const double scale = normal.Magnitude() * along.Magnitude();
      if (scale <= 0 || grazed < 0) continue;  // a pole, or a still point of the motion
      if (std::abs(normal.Dot(along)) <= kGrazing * scale) {
        ++grazed;
      } else if (analytic) {
        return IsSeenEdgeOn(face, view, resolution);
      } else {
        grazed = -1;
      }
    }
  }
  return grazed > 0 || (grazed < 0 && LiesOnItsBorderImage(face, view, inside, resolution));
}

// Whether the curve in space follows the surface's image of the piece's curve in its parameters within `tolerance`,
// with the same parameter, at `checks` points inside (first, last) spread evenly and away from its ends.
bool KeepsToItsSurface(const Geom_Curve& curve, const CurvePiece& piece, const Geom_Surface& surface, double tolerance,
                       int checks) {
  for (int k = 0; k <= checks; ++k) {
    const double t = piece.first + (piece.last - piece.first) * (k + 0.5) / (checks + 1);
    const gp_Pnt2d uv = piece.on_surface->Value(t);
    if (surface.Value(uv.X(), uv.Y()).Distance(curve.Value(t)) > tolerance) return false;
  }
  return true;
}

// The surface's image of the piece's curve in its parameters as a curve in space, within `tolerance`, with the same
// parameter; null when the approximation does not reach it.
Handle(Geom_Curve) ImageOnSurface(const CurvePiece& piece, const Handle(Geom_Surface) & surface, double tolerance) {
  constexpr int kChecks = 256;
  const Handle(Adaptor2d_Curve2d) in_parameters = new Geom2dAdaptor_Curve(piece.on_surface, piece.first, piece.last);
  const Handle(Adaptor3d_Surface) on = new GeomAdaptor_Surface(surface);
  Approx_CurveOnSurface approximation(in_parameters, on, piece.first, piece.last, tolerance);
  approximation.Perform(1000, 8, GeomAbs_C2, Standard_True);
  if (!approximation.IsDone() || !approximation.HasResult()) return nullptr;
  Handle(Geom_Curve) curve = approximation.Curve3d();
  if (!KeepsToItsSurface(*curve, piece, *surface, tolerance, kChecks)) return nullptr;
  // Those checks stay off the ends, which are checked as well: the parts of a halved piece meet there.
  for (const double t : {piece.first, piece.last}) {
    const gp_Pnt2d uv = piece.on_surface->Value(t);
    if (surface->Value(uv.X(), uv.Y()).Distance(curve->Value(t)) > tolerance) return nullptr;
  }
  return curve;
}

// A traced piece whose curve in space strays from the face's surface between the points it was traced through is put
// back onto the surface: the curve becomes the surface's image of the piece's curve in its parameters, within
// `tolerance`, with the same parameter, so that a p-curve can follow it on the face as closely as the split asks.
// Where one approximation does not reach that (a long piece across many spans of a free-form surface), the piece is
// cut in halves, and each is approximated in its turn, so that it comes back in parts that meet end to end. Pieces in
// closed form, and traced pieces that already keep to the surface, stay as they are. A piece with a part that no
// halving brings within `tolerance` is approximated whole within `fallback`, or else keeps its traced curve.
std::vector<CurvePiece> OnItsSurface(const CurvePiece& piece, const TopoDS_Face& face, double tolerance,
                                     double fallback) {
  if (piece.on_surface.IsNull()) return {piece};
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  constexpr int kChecks = 64;
  if (KeepsToItsSurface(*piece.curve, piece, *surface, tolerance, kChecks)) return {piece};
  std::vector<CurvePiece> parts;
  // Whether the stretch of the piece from `first` to `last` comes onto the surface in parts, halving it as needed.
  const auto place = [&](const auto& self, double first, double last, int depth) -> bool {
    const CurvePiece part{piece.curve, first, last, piece.on_surface};
    if (const Handle(Geom_Curve) curve = ImageOnSurface(part, surface, tolerance)) {
      parts.push_back({curve, first, last, piece.on_surface});
      return true;
    }
    if (depth == kMostHalvings) return false;
    const double middle = (first + last) / 2;
    return self(self, first, middle, depth + 1) && self(self, middle, last, depth + 1);
  };
  if (place(place, piece.first, piece.last, 0)) return parts;
  // The whole piece within the looser tolerance, or else as it was traced: the general split may still take it.
  if (KeepsToItsSurface(*piece.curve, piece, *surface, fallback, kChecks)) return {piece};
  if (const Handle(Geom_Curve) curve = ImageOnSurface(piece, surface, fallback))
    return {CurvePiece{curve, piece.first, piece.last, piece.on_surface}};
  return {piece};
}

// Whether the piece runs along the edges that bound its face: its inner points lie within `gap` of them. Its ends lie
// on the border anyway, where the piece was clipped to the face.
bool RunsAlongAnEdge(const CurvePiece& piece, const TopoDS_Face& face, double gap) {
  constexpr int kChecks = 16;
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(face, TopAbs_EDGE, edges);
  std::vector<Bnd_Box> boxes(edges.Extent());
  for (int i = 1; i <= edges.Extent(); ++i) {
    BRepBndLib::Add(edges(i), boxes[i - 1]);
    boxes[i - 1].Enlarge(gap);
  }
  for (int k = 1; k < kChecks; ++k) {
    const gp_Pnt point = piece.curve->Value(piece.first + (piece.last - piece.first) * k / kChecks);
    const TopoDS_Vertex probe = BRepBuilderAPI_MakeVertex(point);
    bool near = false;
    for (int i = 1; i <= edges.Extent() && !near; ++i) {
      if (boxes[i - 1].IsOut(point)) continue;
      BRepExtrema_DistShapeShape distance(probe, edges(i));
      near = distance.IsDone() && distance.Value() <= gap;
    }
    if (!near) return false;
  }
  return true;
}

// The foot on the surface of a point near the surface point at `seed`, by Newton's method on the distance; empty when
// it does not settle inside the surface's domain.
std::optional<gp_Pnt2d> FootNear(const Geom_Surface& surface, const gp_Pnt& point, const gp_Pnt2d& seed) {
  constexpr int kSteps = 16;
  double u0, u1, v0, v1;
  surface.Bounds(u0, u1, v0, v1);
  double u = seed.X(), v = seed.Y();
  for (int step = 0; step < kSteps; ++step) {
    gp_Pnt on;
    gp_Vec du, dv, duu, dvv, duv;
    surface.D2(u, v, on, du, dv, duu, dvv, duv);
    const gp_Vec gap(point, on);
    const double gu = gap.Dot(du), gv = gap.Dot(dv);
    const double a = du.Dot(du) + gap.Dot(duu), b = du.Dot(dv) + gap.Dot(duv), c = dv.Dot(dv) + gap.Dot(dvv);
    const double det = a * c - b * b;
    if (!(det > 0 && a > 0)) return std::nullopt;  // not a minimum of the distance here
    const double eu = (b * gv - c * gu) / det, ev = (b * gu - a * gv) / det;
    u += eu, v += ev;
    if (!(u >= u0 && u <= u1 && v >= v0 && v <= v1)) return std::nullopt;
    if (std::abs(eu) <= 1e-15 * std::max(1.0, std::abs(u)) && std::abs(ev) <= 1e-15 * std::max(1.0, std::abs(v)))
      return gp_Pnt2d(u, v);
  }
  return std::nullopt;
}

// Whether the side of the face toward the observer lies left of the piece at its middle, seen from outside the face.
// On a traced piece the feet of the points looked at are found from the middle's own parameters; elsewhere, or where
// that does not settle, `feet` projects them over the surface's whole domain, built at its first use.
bool FacesOnTheLeft(const CurvePiece& piece, const TopoDS_Face& face, const View& view, double step,
                    std::optional<GeomAPI_ProjectPointOnSurf>& feet) {
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  const double sign = face.Orientation() == TopAbs_REVERSED ? -1 : 1;
  const double middle_t = (piece.first + piece.last) / 2;
  std::optional<gp_Pnt2d> seed;
  if (!piece.on_surface.IsNull()) seed = piece.on_surface->Value(middle_t);
  // The cosine between the outward normal and the view vector at the foot of a point on the surface.
  const auto facing = [&](const gp_Pnt& point, gp_Vec* normal_out) {
    std::optional<gp_Pnt2d> foot;
    if (seed) foot = FootNear(*surface, point, *seed);
    if (!foot) {
      if (!feet) {
        double u0, u1, v0, v1;
        surface->Bounds(u0, u1, v0, v1);
        feet.emplace().Init(surface, u0, u1, v0, v1);
      }
      feet->Perform(point);
      if (!feet->IsDone() || feet->NbPoints() == 0) return 0.0;
      double u = 0, v = 0;
      feet->LowerDistanceParameters(u, v);
      foot = gp_Pnt2d(u, v);
    }
    gp_Pnt on;
    gp_Vec du, dv;
    surface->D1(foot->X(), foot->Y(), on, du, dv);
    const gp_Vec normal = sign * du.Crossed(dv), along = view.At(on);
    if (normal_out) *normal_out = normal;
    const double scale = normal.Magnitude() * along.Magnitude();
    return scale > 0 ? normal.Dot(along) / scale : 0.0;
  };
  gp_Pnt middle;
  gp_Vec tangent, normal;
  piece.curve->D1(middle_t, middle, tangent);
  facing(middle, &normal);
  const gp_Vec left = normal.Crossed(tangent);
  if (left.Magnitude() <= 0) return true;
  const gp_Vec offset = step * left.Normalized();
  return facing(middle.Translated(offset), nullptr) < facing(middle.Translated(-offset), nullptr);
}

// Whether a curve in the parameters of a surface runs on the piece's curve in space, with the same parameter, within
// `tolerance` at a dense set of samples.
bool Follows(const Handle(Geom2d_Curve) & image, const CurvePiece& piece, const Geom_Surface& surface,
             double tolerance) {
  constexpr int kSamples = 256;
  for (int k = 0; k <= kSamples; ++k) {
    const double t = piece.first + (piece.last - piece.first) * k / kSamples;
    const gp_Pnt2d uv = image->Value(t);
    if (surface.Value(uv.X(), uv.Y()).Distance(piece.curve->Value(t)) > tolerance) return false;
  }
  return true;
}

// A curve in the parameters of a surface, moved by whole periods in each periodic direction so that as little of it
// as can be lies outside `limits` (in the surface's parameters): where the limits straddle the surface's seam, a
// piece of the face's curve may come out a period away from them. A curve within them stays as it is.
Handle(Geom2d_Curve) IntoLimits(const Handle(Geom2d_Curve) & curve, double first, double last,
                                const Geom_Surface& surface, const VekSurLimits& limits) {
  constexpr int kSamples = 32;
  double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
  for (int k = 0; k <= kSamples; ++k) {
    const gp_Pnt2d uv = curve->Value(first + (last - first) * k / kSamples);
    for (int i = 0; i < 2; ++i) {
      low[i] = std::min(low[i], uv.Coord(i + 1));
      high[i] = std::max(high[i], uv.Coord(i + 1));
    }
  }
  const bool periodic[2] = {surface.IsUPeriodic(), surface.IsVPeriodic()};
  const double periods[2] = {periodic[0] ? surface.UPeriod() : 0, periodic[1] ? surface.VPeriod() : 0};
  const VekCrvLimits bounds[2] = {limits.u, limits.v};
  double shift[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    if (!periodic[i] || !(periods[i] > 0)) continue;
    const double period = periods[i];
    const auto outside = [&](double n) {
      return std::max(0.0, bounds[i].low - (low[i] + n * period)) +
             std::max(0.0, high[i] + n * period - bounds[i].high);
    };
    const double guess = (bounds[i].low + bounds[i].high - low[i] - high[i]) / 2 / period;
    double best = 0;
    for (const double n : {std::floor(guess), std::ceil(guess)}) {
      if (outside(n) < outside(best) - 1e-12 * period) best = n;
    }
    shift[i] = best * period;
  }
  if (shift[0] == 0 && shift[1] == 0) return curve;
  Handle(Geom2d_Curve) moved = Handle(Geom2d_Curve)::DownCast(curve->Copy());
  moved->Translate(gp_Vec2d(shift[0], shift[1]));
  return moved;
}

// The parameters strictly inside (first, last) at which a curve in the parameters of a surface crosses the low limit
// of a periodic direction, or a whole period away from it, in increasing order: a curve traced on a face that holds
// a whole period runs on across the seam there.
std::vector<double> SeamCrossings(const Handle(Geom2d_Curve) & curve, double first, double last,
                                  const Geom_Surface& surface, const VekSurLimits& limits) {
  constexpr int kSamples = 256;
  std::vector<double> crossings;
  const bool periodic[2] = {surface.IsUPeriodic(), surface.IsVPeriodic()};
  const double periods[2] = {periodic[0] ? surface.UPeriod() : 0, periodic[1] ? surface.VPeriod() : 0};
  const double lows[2] = {limits.u.low, limits.v.low};
  for (int i = 0; i < 2; ++i) {
    if (!periodic[i] || !(periods[i] > 0)) continue;
    const double period = periods[i];
    // The coordinate measured from the low limit, in periods, and the turn that a sample lies in; a sample within a
    // hair of a seam line (a curve that runs along the seam) belongs to no turn and changes none.
    const auto turns = [&](double t) { return (curve->Value(t).Coord(i + 1) - lows[i]) / period; };
    const auto turn_of = [&](double t) -> std::optional<double> {
      const double w = turns(t);
      const double nearest = std::round(w);
      if (std::abs(w - nearest) <= 1e-9) return std::nullopt;
      return std::floor(w);
    };
    std::optional<double> before;
    double previous = first;
    for (int k = 0; k <= kSamples; ++k) {
      const double t = first + (last - first) * k / kSamples;
      const std::optional<double> now = turn_of(t);
      if (!now) continue;
      if (before && *now != *before) {
        // The seam line between the two samples, found by bisection.
        const double seam = std::max(*now, *before);
        const bool rising = *now > *before;
        double a = previous, b = t;
        for (int step = 0; step < 60; ++step) {
          const double m = (a + b) / 2;
          ((turns(m) >= seam) == rising ? b : a) = m;
        }
        const double at = (a + b) / 2;
        if (at - first > 1e-9 * (last - first) && last - at > 1e-9 * (last - first)) crossings.push_back(at);
      }
      previous = t;
      before = now;
    }
  }
  std::sort(crossings.begin(), crossings.end());
  return crossings;
}

// The reflect lines of a face. A motion that does not turn is a fixed view, whose curves on quadrics have closed
// forms; a sphere in any motion turns along a great circle, and cylinders and cones have closed forms of their own. On
// a plane in a motion that turns, n.(L + W x P) = n.L + P.(n x W) changes linearly along the plane, so that it vanishes
// on one line across it, unless the rotation is about the plane's normal; a fixed view grazes a plane everywhere or
// nowhere, which the general contours say.
std::vector<CurvePiece> ReflectPieces(const TopoDS_Face& face, const View& view, double resolution) {
  const BRepAdaptor_Surface surface(face);
  if (view.kind != VekReflectView::Kind::kVelocityField) return FaceContours(face, view, resolution);
  if (view.angular.SquareMagnitude() == 0 && view.linear.SquareMagnitude() > 0) {
    return FaceContours(face, View(VekReflectView::Along({view.linear.X(), view.linear.Y(), view.linear.Z()})),
                        resolution);
  }
  if (surface.GetType() == GeomAbs_Sphere) {
    // With n = (P - C) / r, n.(L + W x P) = (P - C).(L + W x C): the great circle across the velocity of the centre.
    const gp_Sphere sphere = surface.Sphere();
    const gp_Vec centre_velocity = view.linear + view.angular.Crossed(gp_Vec(sphere.Location().XYZ()));
    if (centre_velocity.SquareMagnitude() == 0) return {};
    const CurvePiece circle{new Geom_Circle(gp_Ax2(sphere.Location(), gp_Dir(centre_velocity)), sphere.Radius()), 0,
                            2 * std::numbers::pi};
    return ClipToFace(circle, face);
  }
  if (surface.GetType() != GeomAbs_Plane) return FaceContours(face, view, resolution);
  const gp_Pln plane = surface.Plane();
  const gp_Vec normal(plane.Axis().Direction());
  const gp_Vec gradient = normal.Crossed(view.angular);
  if (gradient.Magnitude() <= kGrazing * std::max(view.angular.Magnitude(), view.linear.Magnitude())) return {};
  Bnd_Box box;
  BRepBndLib::Add(face, box);
  const gp_Pnt centre((box.CornerMin().XYZ() + box.CornerMax().XYZ()) / 2);
  const double reach = box.CornerMin().Distance(box.CornerMax());
  // The foot of the line nearest to the face's centre, in the plane.
  const gp_Pnt in_plane = centre.Translated(-gp_Vec(plane.Location(), centre).Dot(normal) * normal);
  const double value = normal.Dot(view.linear) + gradient.Dot(gp_Vec(in_plane.XYZ()));
  const gp_Pnt foot = in_plane.Translated(-value / gradient.SquareMagnitude() * gradient);
  if (foot.Distance(centre) > reach) return {};
  const CurvePiece line{new Geom_Line(foot, gp_Dir(normal.Crossed(gradient))), -2 * reach, 2 * reach};
  return ClipToFace(line, face);
}

}  // namespace

VekTopReflectLineCx::VekTopReflectLineCx(VekGeoFactory& factory, const VekBody& body, const VekReflectView& view)
    : factory_(factory), body_(body), view_(view) {}

VekBody* VekTopReflectLineCx::Run() {
  if (body_.IsPolyhedral())
    VekThrow<VekTopOpInError>("TopOpInSilhouetteOperator_ERR_8302", "a polyhedral body has no exact outline");
  vek::occt::ShapeExporter exporter;
  const TopoDS_Shape shape = exporter.BoundaryToShape(body_);
  source_faces_.clear();
  std::vector<TopoDS_Face> faces;
  std::vector<const VekFace*> cells;  // of `faces`
  if (faces_.empty()) {
    for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
      faces.push_back(TopoDS::Face(explorer.Current()));
      const vek::occt::ShapeExporter::Entry* entry = exporter.Find(explorer.Current());
      cells.push_back(entry ? entry->cell->As<VekFace>() : nullptr);
    }
  } else {
    for (const VekFace* face : faces_) faces.push_back(TopoDS::Face(exporter.ToShape(*face)));
    cells = faces_;
  }
  const double size = SizeOf(body_);
  const double gap = 1e-6 * size;
  const double on_surface = std::min(kOnSurface * size, kOnSurfaceForTheSplit * factory_.GetResolution());
  return vek::geometry::Guarded("find the reflect lines of a body", [&] {
    const View seen(view_);
    BRep_Builder builder;
    TopoDS_Compound result;
    builder.MakeCompound(result);
    std::vector<TopoDS_Vertex> vertices;
    auto vertex_at = [&](const gp_Pnt& point) {
      if (share_end_vertices_) {
        for (const TopoDS_Vertex& vertex : vertices) {
          if (BRep_Tool::Pnt(vertex).Distance(point) <= gap) return vertex;
        }
      }
      TopoDS_Vertex vertex;
      builder.MakeVertex(vertex, point, gap);
      vertices.push_back(vertex);
      return vertex;
    };
    bool any = false;
    TopTools_DataMapOfShapeInteger face_of_edge;  // the index in `faces` of the face that each edge was found on
    // Both faces of an edge that the reflect line runs along find the same piece there: it is kept once, as the first
    // face found it, so that the pieces still chain two at a vertex.
    struct Added {
      gp_Pnt start, middle, end;
    };
    std::vector<Added> added;
    auto already_added = [&](const Added& piece) {
      return std::any_of(added.begin(), added.end(), [&](const Added& other) {
        const bool same = other.start.Distance(piece.start) <= gap && other.end.Distance(piece.end) <= gap;
        const bool reversed = other.start.Distance(piece.end) <= gap && other.end.Distance(piece.start) <= gap;
        return (same || reversed) && other.middle.Distance(piece.middle) <= gap;
      });
    };
    auto add = [&](const Handle(Geom_Curve) & curve, double first, double last, int face) {
      const Added piece{curve->Value(first), curve->Value((first + last) / 2), curve->Value(last)};
      if (already_added(piece)) return;
      added.push_back(piece);
      TopoDS_Edge edge;
      builder.MakeEdge(edge, new Geom_TrimmedCurve(curve, first, last), gap);
      builder.Add(edge, vertex_at(curve->Value(first)).Oriented(TopAbs_FORWARD));
      builder.Add(edge, vertex_at(curve->Value(last)).Oriented(TopAbs_REVERSED));
      builder.Range(edge, first, last);
      builder.Add(result, edge);
      if (face >= 0) face_of_edge.Bind(edge, face);
      any = true;
    };
    TopTools_IndexedMapOfShape bounding;  // edges of the faces that are solutions as a whole, each once
    for (size_t index = 0; index < faces.size(); ++index) {
      const TopoDS_Face& face = faces[index];
      if (IsGrazedEverywhere(face, seen, factory_.GetResolution())) {
        if (surface_solutions_) TopExp::MapShapes(face, TopAbs_EDGE, bounding);
        continue;
      }
      // The projection of points on the surface, its search grid built once for the face, when it is needed.
      std::optional<GeomAPI_ProjectPointOnSurf> feet;
      for (const CurvePiece& traced : ReflectPieces(face, seen, factory_.GetResolution())) {
        for (const CurvePiece& piece : OnItsSurface(traced, face, on_surface, kOnSurface * size)) {
          const gp_Pnt start = piece.curve->Value(piece.first), end = piece.curve->Value(piece.last);
          if (start.Distance(end) <= gap && piece.curve->Value((piece.first + piece.last) / 2).Distance(start) <= gap)
            continue;  // a point
          if (skip_curves_on_edges_ && RunsAlongAnEdge(piece, face, factory_.GetResolution())) continue;
          if (orient_by_facing_ && !FacesOnTheLeft(piece, face, seen, 1e-3 * size, feet)) {
            const Handle(Geom_Curve) reversed = piece.curve->Reversed();
            add(reversed, piece.curve->ReversedParameter(piece.last), piece.curve->ReversedParameter(piece.first),
                static_cast<int>(index));
          } else {
            add(piece.curve, piece.first, piece.last, static_cast<int>(index));
          }
        }
      }
    }
    for (int i = 1; i <= bounding.Extent(); ++i) {
      const TopoDS_Edge& edge = TopoDS::Edge(bounding(i));
      if (BRep_Tool::Degenerated(edge)) continue;
      double first = 0, last = 0;
      const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
      if (curve.IsNull()) continue;
      add(curve, first, last, -1);
    }
    if (!any) VekThrow<VekTopOpIntError>("TopOpIntDraftInitialization", "the body has no reflect line in this view");
    const vek::occt::ImportedShape imported = vek::occt::ImportShape(factory_, result);
    // An edge comes from the edge that it is, or from a closed one that it is a half of.
    std::unordered_map<const VekCell*, const VekFace*> found_on;
    for (const vek::occt::ImportedShape::Source& source : imported.sources) {
      if (!source.cell->As<VekEdge>()) continue;
      const int* face = face_of_edge.Seek(source.shape);
      found_on[source.cell] = face ? cells[*face] : nullptr;
    }
    for (const VekEdge* edge : imported.body->GetEdges()) {
      const auto known = found_on.find(edge);
      source_faces_.push_back(known == found_on.end() ? nullptr : known->second);
    }
    return imported.body;
  });
}

VekBody* VekCreateTopReflectLine(VekGeoFactory& factory, const VekBody& body, const VekReflectView& view) {
  return VekCreateTopReflectLine(factory, body, view, {});
}

VekBody* VekCreateTopReflectLine(VekGeoFactory& factory, const VekBody& body, const VekReflectView& view,
                                 const std::vector<const VekFace*>& faces) {
  VekTopReflectLineCx engine(factory, body, view);
  engine.SetFaces(faces);
  engine.ShareEndVertices();
  return engine.Run();
}

std::vector<VekSweepCharacteristicPiece> VekCreateSweepCharacteristicCurve(VekGeoFactory& factory, VekSurface& surface,
                                                                           const VekMathVector& linear,
                                                                           const VekMathVector& angular,
                                                                           const std::vector<VekSurParam>& seeds) {
  const auto none = [](const char* why) { VekThrow<VekTopOpIntError>("TopOpIntVswpNoCharacteristicCurve", why); };
  if (seeds.empty()) none("a characteristic curve needs a seed point");
  const double resolution = factory.GetResolution();
  const vek::geometry::OcctSurface occt = vek::geometry::ToOcct(surface);
  return vek::geometry::Guarded("find the characteristic curve of a surface", [&] {
    const VekSurLimits limits = occt.map.ToOcct(surface.GetLimits());
    const TopoDS_Face face =
        BRepBuilderAPI_MakeFace(occt.handle, limits.u.low, limits.u.high, limits.v.low, limits.v.high, 1e-7);
    const View seen(VekReflectView::Moving(linear, angular));
    if (IsGrazedEverywhere(face, seen, resolution)) none("the motion grazes the surface everywhere");
    struct Found {
      CurvePiece piece;
      gp_Pnt start, end;
      bool kept = false;
    };
    std::vector<Found> found;
    for (const CurvePiece& piece : ReflectPieces(face, seen, resolution)) {
      const gp_Pnt start = piece.curve->Value(piece.first), end = piece.curve->Value(piece.last);
      if (start.Distance(end) <= resolution &&
          piece.curve->Value((piece.first + piece.last) / 2).Distance(start) <= resolution)
        continue;  // a point
      found.push_back({piece, start, end});
    }
    // The pieces that pass a seed, then those that meet a kept piece at an end, until no more join.
    for (const VekSurParam& seed : seeds) {
      const gp_Pnt2d uv = occt.map.ToOcct(seed);
      const gp_Pnt point = occt.handle->Value(uv.X(), uv.Y());
      bool on_one = false;
      for (Found& candidate : found) {
        GeomAPI_ProjectPointOnCurve foot(point, candidate.piece.curve, candidate.piece.first, candidate.piece.last);
        const bool near = (foot.NbPoints() > 0 && foot.LowerDistance() <= resolution) ||
                          point.Distance(candidate.start) <= resolution || point.Distance(candidate.end) <= resolution;
        if (near) candidate.kept = on_one = true;
      }
      if (!on_one) none("no characteristic curve passes through a seed point");
    }
    for (bool grew = true; grew;) {
      grew = false;
      for (Found& candidate : found) {
        if (candidate.kept) continue;
        for (const Found& kept : found) {
          if (!kept.kept) continue;
          const bool meets =
              std::min({candidate.start.Distance(kept.start), candidate.start.Distance(kept.end),
                        candidate.end.Distance(kept.start), candidate.end.Distance(kept.end)}) <= resolution;
          if (meets) {
            candidate.kept = grew = true;
            break;
          }
        }
      }
    }
    // A curve through a pole of the surface has no continuous image in its parameters: it is cut there.
    std::vector<CurvePiece> kept;
    const std::vector<VekSurPole> poles = surface.GetPoles(resolution);
    for (const Found& candidate : found) {
      if (!candidate.kept) continue;
      std::vector<double> cuts{candidate.piece.first, candidate.piece.last};
      for (const VekSurPole& pole : poles) {
        GeomAPI_ProjectPointOnCurve foot(gp_Pnt(pole.point.x, pole.point.y, pole.point.z), candidate.piece.curve,
                                         candidate.piece.first, candidate.piece.last);
        for (int i = 1; i <= foot.NbPoints(); ++i) {
          if (foot.Distance(i) <= resolution) cuts.push_back(foot.Parameter(i));
        }
      }
      std::sort(cuts.begin(), cuts.end());
      for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        if (cuts[i + 1] - cuts[i] <= 1e-9 * (candidate.piece.last - candidate.piece.first)) continue;
        kept.push_back({candidate.piece.curve, cuts[i], cuts[i + 1], candidate.piece.on_surface});
      }
    }
    std::vector<VekSweepCharacteristicPiece> result;
    for (const CurvePiece& whole : kept) {
      // The traced image in the parameters, unless it leaves the curve somewhere (a closed curve whose last point
      // was wrapped across the seam): then the curve's projection.
      Handle(Geom2d_Curve) traced = whole.on_surface;
      if (traced.IsNull() || !Follows(traced, whole, *occt.handle, resolution))
        traced = GeomProjLib::Curve2d(whole.curve, whole.first, whole.last, occt.handle);
      if (traced.IsNull()) none("a characteristic curve has no image in the surface's parameters");
      // A piece that runs across the seam of a periodic direction is cut there, so that each part keeps within the
      // limits, moved by whole periods.
      std::vector<double> ends = SeamCrossings(traced, whole.first, whole.last, *occt.handle, limits);
      ends.insert(ends.begin(), whole.first);
      ends.push_back(whole.last);
      for (size_t part = 0; part + 1 < ends.size(); ++part) {
        const CurvePiece piece{whole.curve, ends[part], ends[part + 1], traced};
        if (piece.last - piece.first <= 1e-9 * (whole.last - whole.first)) continue;
        const Handle(Geom2d_Curve) in_parameters = IntoLimits(traced, piece.first, piece.last, *occt.handle, limits);
        const vek::geometry::ImportedPCurve made =
            vek::geometry::FromOcct2d(surface, occt.map, in_parameters, {piece.first, piece.last});
        // The p-curve must follow the curve in space, with the same parameter.
        constexpr int kChecks = 32;
        for (int k = 0; k <= kChecks; ++k) {
          const double t = piece.first + (piece.last - piece.first) * k / kChecks;
          const gp_Pnt on = piece.curve->Value(t);
          const VekMathPoint image = made.curve->EvalPoint(made.map.FromOcct(t));
          if (on.Distance(gp_Pnt(image.x, image.y, image.z)) > resolution)
            none("a characteristic curve strays from its image in the surface's parameters");
        }
        // The side left behind lies left of the p-curve where n x T points against the velocity, T its tangent.
        const double middle = made.curve->GetLimits().At(0.5);
        const VekCrvEvalResult at = made.curve->Eval(middle, 1);
        const VekMathVector normal = surface.EvalNormal(made.curve->EvalUV(middle));
        const VekMathVector velocity = linear + angular.Cross(at.point - VekMathPoint());
        result.push_back({made.curve, normal.Cross(at.d1).Dot(velocity) < 0 ? short{1} : short{-1}});
      }
    }
    return result;
  });
}
