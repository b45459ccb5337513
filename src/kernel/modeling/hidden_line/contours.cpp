#include "modeling/hidden_line/contours.h"
#include "modeling/hidden_line/closed_form_lines.h"
#include "modeling/hidden_line/turning_ruled_contours.h"
#include "modeling/hidden_line/zero_set_tracer.h"

#include "occt/elementary_parameters.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <BndLib_Add2dCurve.hxx>
#include <Bnd_Box.hxx>
#include <Bnd_Box2d.hxx>
#include <ElSLib.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2dInt_GInter.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>

namespace vek::hidden_line {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

gp_Vec ToVec(const VekMathVector& vector) { return {vector.x, vector.y, vector.z}; }

Bounds BoundsOf(const TopoDS_Face& face) {
  Bounds bounds{};
  BRepTools::UVBounds(face, bounds.u0, bounds.u1, bounds.v0, bounds.v1);
  return bounds;
}

// Closed forms; nothing when the face has none and must be traced.
std::optional<std::vector<CurvePiece>> QuadricContours(const BRepAdaptor_Surface& surface, const Bounds& bounds,
                                                       const View& view) {
  using Kind = VekReflectView::Kind;
  std::vector<CurvePiece> curves;
  switch (surface.GetType()) {
    case GeomAbs_Plane:
      return curves;  // grazed everywhere or nowhere
    case GeomAbs_Cylinder: {
      if (view.kind == Kind::kVelocityField) return TurningRuledContours(surface, bounds, view).Build();
      const gp_Cylinder cylinder = surface.Cylinder();
      const gp_Ax3& frame = cylinder.Position();
      if (view.kind == Kind::kDirection) {
        const gp_Vec& d = view.direction;
        AddRulings(surface, bounds,
                   SolveTrigonometric(d.Dot(gp_Vec(frame.XDirection())), d.Dot(gp_Vec(frame.YDirection())), 0), curves);
      } else {
        const gp_Vec e(frame.Location(), view.eye);
        AddRulings(
            surface, bounds,
            SolveTrigonometric(e.Dot(gp_Vec(frame.XDirection())), e.Dot(gp_Vec(frame.YDirection())), cylinder.Radius()),
            curves);
      }
      return curves;
    }
    case GeomAbs_Cone: {
      if (view.kind == Kind::kVelocityField) return TurningRuledContours(surface, bounds, view).Build();
      const gp_Cone cone = surface.Cone();
      const gp_Ax3& frame = cone.Position();
      // The normal is (cos a cos u, cos a sin u, -sin a); from an eye, the ruling through the apex lies in the tangent
      // plane, so the apex stands for every point.
      const gp_Vec w = view.kind == Kind::kDirection ? view.direction : gp_Vec(view.eye, cone.Apex());
      const double a = cone.SemiAngle();
      AddRulings(surface, bounds,
                 SolveTrigonometric(std::cos(a) * w.Dot(gp_Vec(frame.XDirection())),
                                    std::cos(a) * w.Dot(gp_Vec(frame.YDirection())),
                                    std::sin(a) * w.Dot(gp_Vec(frame.Direction()))),
                 curves);
      return curves;
    }
    case GeomAbs_Sphere: {
      const gp_Sphere sphere = surface.Sphere();
      const gp_Pnt centre = sphere.Location();
      const double radius = sphere.Radius();
      if (view.kind == Kind::kDirection) {
        AddCircle(gp_Ax2(centre, gp_Dir(view.direction)), radius, curves);
      } else if (view.kind == Kind::kEyePoint) {
        const gp_Vec to_eye(centre, view.eye);
        const double distance = to_eye.Magnitude();
        if (distance <= radius) return curves;  // seen from inside: no outline
        const double ratio = radius / distance;
        AddCircle(gp_Ax2(centre.Translated(ratio * ratio * to_eye), gp_Dir(to_eye)),
                  radius * std::sqrt(1 - ratio * ratio), curves);
      } else {
        return std::nullopt;
      }
      return curves;
    }
    case GeomAbs_Torus: {
      const gp_Torus torus = surface.Torus();
      const gp_Ax3& frame = torus.Position();
      const gp_Vec axis(frame.Direction());
      const double major = torus.MajorRadius(), minor = torus.MinorRadius();
      std::vector<double> angles;  // of the circles v = const, with R cos v - h sin v = -r
      if (view.kind == Kind::kDirection) {
        if (view.direction.Crossed(axis).Magnitude() > kParallel * view.direction.Magnitude()) return std::nullopt;
        angles = {0, kPi};
      } else if (view.kind == Kind::kEyePoint) {
        const gp_Vec e(frame.Location(), view.eye);
        if (e.Crossed(axis).Magnitude() > kParallel * std::max(1.0, e.Magnitude())) return std::nullopt;
        angles = SolveTrigonometric(major, -e.Dot(axis), -minor);
      } else {
        return std::nullopt;
      }
      for (double v : angles) {
        gp_Ax2 plane(frame.Location().Translated(minor * std::sin(v) * axis), frame.Direction(), frame.XDirection());
        AddCircle(plane, major + minor * std::cos(v), curves);
      }
      return curves;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

View::View(const VekReflectView& view)
    : kind(view.kind),
      direction(ToVec(view.direction)),
      eye(view.eye.x, view.eye.y, view.eye.z),
      linear(ToVec(view.linear)),
      angular(ToVec(view.angular)) {}

gp_Vec View::At(const gp_Pnt& point) const {
  switch (kind) {
    case VekReflectView::Kind::kDirection:
      return direction;
    case VekReflectView::Kind::kEyePoint:
      return gp_Vec(eye, point);
    case VekReflectView::Kind::kVelocityField:
      return linear + angular.Crossed(gp_Vec(point.XYZ()));
  }
  return direction;
}

namespace {

// The face's border in its (u, v), as chords of its p-curves.
std::vector<std::array<gp_Pnt2d, 2>> BorderChords(const TopoDS_Face& face) {
  constexpr int kChords = 32;  // an edge
  std::vector<std::array<gp_Pnt2d, 2>> chords;
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
    double first, last;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(TopoDS::Edge(edges.Current()), face, first, last);
    if (pcurve.IsNull()) continue;
    gp_Pnt2d previous = pcurve->Value(first);
    for (int k = 1; k <= kChords; ++k) {
      const gp_Pnt2d next = pcurve->Value(k == kChords ? last : first + (last - first) * k / kChords);
      chords.push_back({previous, next});
      previous = next;
    }
  }
  return chords;
}

// Where the segment ab crosses the segment cd, as a fraction of ab.
std::optional<double> Crossing(const gp_Pnt2d& a, const gp_Pnt2d& b, const gp_Pnt2d& c, const gp_Pnt2d& d) {
  const gp_XY r = b.XY() - a.XY(), q = d.XY() - c.XY(), w = c.XY() - a.XY();
  const double denominator = r.Crossed(q);
  if (!(std::abs(denominator) > 0)) return std::nullopt;
  const double s = w.Crossed(q) / denominator, t = w.Crossed(r) / denominator;
  if (s < 0 || s > 1 || t < 0 || t > 1) return std::nullopt;
  return s;
}

}  // namespace

FaceInside::FaceInside(const TopoDS_Face& face) : face_(face) {
  const Bounds bounds = BoundsOf(face);
  tolerance_ = 1e-9 * std::max(1.0, bounds.u1 - bounds.u0 + bounds.v1 - bounds.v0);
  polygons_ = BorderPolygons::Of(face, tolerance_);
}

FaceInside::~FaceInside() = default;

TopAbs_State FaceInside::Perform(const gp_Pnt2d& uv) const {
  if (polygons_) {
    if (const std::optional<TopAbs_State> state = polygons_->Classify(uv)) return *state;
  }
  if (!classifier_) classifier_.emplace(face_, tolerance_);
  return classifier_->Perform(uv);
}

std::vector<CurvePiece> ClipToFace(const CurvePiece& piece, const TopoDS_Face& face) {
  return ClipToFace(piece, face, FaceInside(face));
}

namespace {

// A curve of the face's border in its parameters, on its edge's range.
struct BorderCurve {
  Handle(Geom2d_Curve) curve;
  double first = 0, last = 0;
};

std::vector<BorderCurve> BorderCurves(const TopoDS_Face& face) {
  std::vector<BorderCurve> curves;
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
    BorderCurve border;
    border.curve = BRep_Tool::CurveOnSurface(TopoDS::Edge(edges.Current()), face, border.first, border.last);
    if (!border.curve.IsNull() && border.last > border.first) curves.push_back(border);
  }
  return curves;
}

// The parameter between t0 and t1 at which a curve in the plane crosses one of the border's curves, nearest to
// `near`; none where it crosses none there. A curve that leaves the face at a glancing angle crosses the border far
// from where the classifier's band ends: the whole stretch between the samples is looked at.
std::optional<double> CrossingOfTheBorder(const Handle(Geom2d_Curve) & curve, double t0, double t1, double near,
                                          const std::vector<BorderCurve>& border) {
  const double low = std::min(t0, t1), high = std::max(t0, t1);
  if (!(high > low)) return std::nullopt;
  const Handle(Geom2d_Curve) stretch = new Geom2d_TrimmedCurve(curve, low, high);
  const Geom2dAdaptor_Curve along(stretch);
  Bnd_Box2d reach;
  BndLib_Add2dCurve::Add(stretch, 0, reach);
  reach.Enlarge(1e-9);
  std::optional<double> best;
  double best_distance = kInfinity;
  for (const BorderCurve& side : border) {
    Bnd_Box2d box;
    BndLib_Add2dCurve::Add(side.curve, side.first, side.last, 0, box);
    if (box.IsOut(reach)) continue;
    const Handle(Geom2d_Curve) trimmed = new Geom2d_TrimmedCurve(side.curve, side.first, side.last);
    const Geom2dAdaptor_Curve other(trimmed);
    Geom2dInt_GInter crossings(along, other, 1e-12, 1e-12);
    if (!crossings.IsDone()) continue;
    for (int k = 1; k <= crossings.NbPoints(); ++k) {
      const double t = crossings.Point(k).ParamOnFirst();
      if (std::abs(t - near) < best_distance) {
        best = t;
        best_distance = std::abs(t - near);
      }
    }
  }
  return best;
}

// Where one coordinate of a curve in the plane turns between t0 and t1, when its derivative changes sign there.
std::optional<double> TurnBetween(const Geom2d_Curve& curve, int coordinate, double t0, double t1) {
  const auto slope = [&](double t) {
    gp_Pnt2d point;
    gp_Vec2d along;
    curve.D1(t, point, along);
    return along.Coord(coordinate);
  };
  double a = t0, b = t1;
  const double sa = slope(a), sb = slope(b);
  if (!(sa * sb < 0)) return std::nullopt;
  for (int k = 0; k < 60; ++k) {
    const double m = (a + b) / 2;
    ((slope(m) < 0) == (sa < 0) ? a : b) = m;
  }
  return (a + b) / 2;
}

}  // namespace

std::vector<CurvePiece> ClipToFace(const CurvePiece& piece, const TopoDS_Face& face, const FaceInside& classifier) {
  constexpr int kSamples = 48;
  const BRepAdaptor_Surface surface(face);
  const Bounds bounds = BoundsOf(face);
  auto parameters = [&](double t) {
    if (!piece.on_surface.IsNull()) return piece.on_surface->Value(t);
    const gp_Pnt point = piece.curve->Value(t);
    double u = 0, v = 0;
    if (const std::optional<gp_Pnt2d> uv = vek::occt::ElementaryParameters(surface, point)) {
      u = uv->X();
      v = uv->Y();
    } else {
      GeomAPI_ProjectPointOnSurf foot(point, BRep_Tool::Surface(face));
      if (foot.NbPoints() > 0) foot.LowerDistanceParameters(u, v);
    }
    // Into the face's own period.
    const auto recentre = [](double value, double low, bool periodic, double period) {
      if (!periodic) return value;
      const double slack = 1e-9 * period;
      while (value < low - slack) value += period;
      while (value >= low - slack + period) value -= period;
      return value;
    };
    return gp_Pnt2d(recentre(u, bounds.u0, surface.IsUPeriodic(), surface.IsUPeriodic() ? surface.UPeriod() : 0),
                    recentre(v, bounds.v0, surface.IsVPeriodic(), surface.IsVPeriodic() ? surface.VPeriod() : 0));
  };
  auto inside_at = [&](const gp_Pnt2d& uv) {
    const TopAbs_State state = classifier.Perform(uv);
    return state == TopAbs_IN || state == TopAbs_ON;
  };
  auto inside = [&](double t) { return inside_at(parameters(t)); };
  // A cut at `cut`, found from a point at `in` inside the face, whose parameters lie beyond the surface's own in a
  // direction that is not periodic is moved back along the curve onto that side of the surface: the border band of the
  // classifier reaches past the surface, where there is no point of it.
  double own_bounds[2][2] = {};
  BRep_Tool::Surface(face)->Bounds(own_bounds[0][0], own_bounds[0][1], own_bounds[1][0], own_bounds[1][1]);
  const bool own_periodic[2] = {surface.IsUPeriodic(), surface.IsVPeriodic()};
  const auto onto_own_parameters = [&](double in, double cut) {
    for (int i = 0; i < 2; ++i) {
      if (own_periodic[i]) continue;
      for (const int side : {0, 1}) {
        const double limit = own_bounds[i][side];
        const auto beyond = [&](double t) {
          const double value = parameters(t).Coord(i + 1);
          return side == 0 ? value < limit : value > limit;
        };
        if (!beyond(cut) || beyond(in)) continue;
        double a = in, b = cut;
        for (int k = 0; k < 60; ++k) {
          const double m = (a + b) / 2;
          (beyond(m) ? b : a) = m;
        }
        cut = a;
      }
    }
    return cut;
  };
  // The border's p-curves, for a traced curve's cuts, found at the first cut.
  std::optional<std::vector<BorderCurve>> border_curves;
  // The bisection stops once the two points lie within the classifier's tolerance of each other in (u, v): the
  // classifier places the border no closer than that.
  auto boundary = [&](double in, double out) {
    const double sample_in = in, sample_out = out;
    // The analyzer takes the class-specific delete[] of the foot search's arrays for a second free.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete)
    gp_Pnt2d uv_in = parameters(in), uv_out = parameters(out);
    for (int k = 0; k < 50 && uv_in.Distance(uv_out) > classifier.Tolerance(); ++k) {
      const double middle = (in + out) / 2;
      const gp_Pnt2d uv = parameters(middle);
      if (inside_at(uv)) {
        in = middle;
        uv_in = uv;
      } else {
        out = middle;
        uv_out = uv;
      }
    }
    double cut = (in + out) / 2;
    // The classifier counts points within its tolerance of the border as on it, so that the bisection ends up to that
    // far beyond the border, where a point of the curve can lie off the face. A traced curve's cut is brought onto the
    // border exactly: where its curve in the parameters crosses a border's curve, nearest to the bisection's end.
    if (!piece.on_surface.IsNull()) {
      if (!border_curves) border_curves = BorderCurves(face);
      if (const std::optional<double> crossing =
              CrossingOfTheBorder(piece.on_surface, sample_in, sample_out, cut, *border_curves))
        cut = *crossing;
    }
    return onto_own_parameters(in, cut);
  };
  const double first = piece.first, last = piece.last;
  std::vector<double> samples;
  for (int k = 0; k <= kSamples; ++k) samples.push_back(first + (last - first) * k / kSamples);
  // A stretch inside the face shorter than a step between samples, such as a line across a corner of the face, lies
  // between two crossings of the curve's track with the face's border in (u, v): the middle of each two crossings is
  // looked at too.
  {
    const std::vector<std::array<gp_Pnt2d, 2>> border = BorderChords(face);
    const double u_jump = surface.IsUPeriodic() ? surface.UPeriod() / 2 : kInfinity;
    const double v_jump = surface.IsVPeriodic() ? surface.VPeriod() / 2 : kInfinity;
    std::vector<double> crossings;
    gp_Pnt2d previous = parameters(samples.front());
    for (int k = 1; k <= kSamples; ++k) {
      const gp_Pnt2d next = parameters(samples[k]);
      // A track that wraps round a period is no chord.
      if (std::abs(next.X() - previous.X()) < u_jump && std::abs(next.Y() - previous.Y()) < v_jump) {
        for (const std::array<gp_Pnt2d, 2>& chord : border) {
          if (const std::optional<double> s = Crossing(previous, next, chord[0], chord[1]))
            crossings.push_back(samples[k - 1] + *s * (samples[k] - samples[k - 1]));
        }
      }
      previous = next;
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t k = 1; k < crossings.size(); ++k) samples.push_back((crossings[k - 1] + crossings[k]) / 2);
    std::sort(samples.begin(), samples.end());
    samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
  }
  // A traced curve's parameters can turn beyond a side of the face's box and back between two samples, both inside:
  // the point where each coordinate turns there is looked at too.
  if (!piece.on_surface.IsNull()) {
    std::vector<double> turns;
    for (std::size_t k = 1; k < samples.size(); ++k) {
      for (const int coordinate : {1, 2}) {
        if (const std::optional<double> turn = TurnBetween(*piece.on_surface, coordinate, samples[k - 1], samples[k])) {
          const double value = piece.on_surface->Value(*turn).Coord(coordinate);
          const double low = coordinate == 1 ? bounds.u0 : bounds.v0, high = coordinate == 1 ? bounds.u1 : bounds.v1;
          if (value < low || value > high) turns.push_back(*turn);
        }
      }
    }
    samples.insert(samples.end(), turns.begin(), turns.end());
    std::sort(samples.begin(), samples.end());
    samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
  }
  std::vector<CurvePiece> pieces;
  double previous = first, start = first;
  bool was_inside = inside(first);
  for (std::size_t k = 1; k < samples.size(); ++k) {
    const double t = samples[k];
    const bool now_inside = inside(t);
    if (now_inside != was_inside) {
      const double cut = was_inside ? boundary(previous, t) : boundary(t, previous);
      if (was_inside) pieces.push_back({piece.curve, start, cut, piece.on_surface});
      start = cut;
      was_inside = now_inside;
    }
    previous = t;
  }
  if (was_inside) pieces.push_back({piece.curve, start, last, piece.on_surface});
  std::erase_if(pieces, [](const CurvePiece& piece) { return !(piece.last > piece.first); });
  return pieces;
}

bool LiesOnItsBorderImage(const TopoDS_Face& face, const View& view, const std::vector<gp_Pnt>& inside,
                          double resolution) {
  if (view.kind != VekReflectView::Kind::kDirection || inside.empty()) return false;
  if (!(view.direction.Magnitude() > 0)) return false;
  const gp_Dir along(view.direction);
  const gp_Dir across = std::abs(along.X()) < 0.9 ? along.Crossed(gp::DX()) : along.Crossed(gp::DY());
  const gp_Dir up = along.Crossed(across);
  const auto image = [&](const gp_Pnt& point) {
    return gp_XY(gp_Vec(point.XYZ()).Dot(gp_Vec(across)), gp_Vec(point.XYZ()).Dot(gp_Vec(up)));
  };
  constexpr int kBorderSteps = 128;
  std::vector<std::vector<gp_XY>> border;
  for (TopExp_Explorer edge(face, TopAbs_EDGE); edge.More(); edge.Next()) {
    if (BRep_Tool::Degenerated(TopoDS::Edge(edge.Current()))) continue;
    double first = 0, last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(edge.Current()), first, last);
    if (curve.IsNull()) return false;
    std::vector<gp_XY>& polyline = border.emplace_back();
    for (int k = 0; k <= kBorderSteps; ++k)
      polyline.push_back(image(curve->Value(first + (last - first) * k / kBorderSteps)));
  }
  const auto to_border = [&](const gp_XY& point) {
    double nearest = kInfinity;
    for (const std::vector<gp_XY>& polyline : border) {
      for (size_t k = 1; k < polyline.size(); ++k) {
        const gp_XY a = polyline[k - 1], ab = polyline[k] - a;
        const double span = ab.SquareModulus();
        const double t = span > 0 ? std::clamp((point - a).Dot(ab) / span, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, (point - (a + t * ab)).Modulus());
      }
    }
    return nearest;
  };
  return std::all_of(inside.begin(), inside.end(), [&](const gp_Pnt& p) { return to_border(image(p)) <= resolution; });
}

bool IsSeenEdgeOn(const TopoDS_Face& face, const View& view, double resolution) {
  if (view.kind != VekReflectView::Kind::kDirection || !(view.direction.Magnitude() > 0)) return false;
  constexpr int kSamples = 7;
  constexpr double kLean = 1e-2;  // above this cosine the face is not looked at further
  const BRepAdaptor_Surface surface(face);
  const gp_Dir along(view.direction);
  // A plane's normal is the same everywhere: most faces are ruled out before their border is classified against.
  if (surface.GetType() == GeomAbs_Plane && std::abs(surface.Plane().Axis().Direction().Dot(along)) > kLean)
    return false;
  const Bounds bounds = BoundsOf(face);
  const FaceInside classifier(face);
  std::vector<gp_Pnt> inside;
  double lean = 0;  // the largest cosine between the normal and the view
  for (int i = 1; i <= kSamples; ++i) {
    for (int j = 1; j <= kSamples; ++j) {
      const double u = bounds.u0 + (bounds.u1 - bounds.u0) * i / (kSamples + 1);
      const double v = bounds.v0 + (bounds.v1 - bounds.v0) * j / (kSamples + 1);
      if (classifier.Perform(gp_Pnt2d(u, v)) != TopAbs_IN) continue;
      gp_Pnt point;
      gp_Vec du, dv;
      surface.D1(u, v, point, du, dv);
      inside.push_back(point);
      const gp_Vec normal = du.Crossed(dv);
      if (normal.Magnitude() <= gp::Resolution()) continue;  // a pole
      lean = std::max(lean, std::abs(normal.Normalized().Dot(gp_Vec(along))));
      if (lean > kLean) return false;
    }
  }
  if (inside.empty()) return false;
  // The image of a face whose normal leans by at most `lean` is no wider than its size times that.
  Bnd_Box box;
  BRepBndLib::Add(face, box, false);
  if (box.IsVoid() || lean * std::sqrt(box.SquareExtent()) > 10 * resolution) return false;
  return LiesOnItsBorderImage(face, view, inside, resolution);
}

std::vector<CurvePiece> FaceContours(const TopoDS_Face& face, const View& view, double resolution) {
  const BRepAdaptor_Surface surface(face);
  const Bounds bounds = BoundsOf(face);
  std::optional<std::vector<CurvePiece>> curves = QuadricContours(surface, bounds, view);
  if (!curves) curves = TraceZeroSet(surface, bounds, view, resolution);
  std::vector<CurvePiece> pieces;
  const FaceInside inside(face);
  for (const CurvePiece& curve : *curves) {
    for (const CurvePiece& piece : ClipToFace(curve, face, inside)) pieces.push_back(piece);
  }
  return pieces;
}

}  // namespace vek::hidden_line
