#include "modeling/split/pcurve_on_face.h"

#include "occt/elementary_parameters.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <BSplCLib.hxx>
#include <ElSLib.hxx>
#include <Geom2dAPI_PointsToBSpline.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <gp_Vec2d.hxx>
#include <map>
#include <optional>
#include <vector>

namespace vek::split {
namespace {

// Points of the curve given to the approximation are doubled up to this many before cubic spans through them are
// tried; these are doubled up to `kMostSpans` before the curve counts as not followable by a p-curve.
constexpr int kMostFittedSamples = 64;
constexpr int kMostSpans = 4096;

// A first derivative of the surface this many times shorter than the other moves no point.
constexpr double kStill = 1e-7;

// The C1 cubic spline that passes through `uvs` at the parameters `at` with the derivatives `paces` there.
Handle(Geom2d_BSplineCurve)
    HermiteSpans(const std::vector<double>& at, const std::vector<gp_Pnt2d>& uvs, const std::vector<gp_Vec2d>& paces) {
  const int spans = static_cast<int>(at.size()) - 1;
  TColgp_Array1OfPnt2d poles(1, 3 * spans + 1);
  TColStd_Array1OfReal knots(1, spans + 1);
  TColStd_Array1OfInteger multiplicities(1, spans + 1);
  for (int k = 0; k <= spans; ++k) {
    knots(k + 1) = at[k];
    multiplicities(k + 1) = k == 0 || k == spans ? 4 : 3;
    poles(3 * k + 1) = uvs[k];
    if (k == spans) break;
    const double third = (at[k + 1] - at[k]) / 3;
    poles(3 * k + 2) = uvs[k].Translated(third * paces[k]);
    poles(3 * k + 3) = uvs[k + 1].Translated(-third * paces[k + 1]);
  }
  const Handle(Geom2d_BSplineCurve) spline = new Geom2d_BSplineCurve(poles, knots, multiplicities, 3);
  // The spans meet with one derivative: one knot of each triple can go with no change to the curve.
  double reach = 0;
  for (int k = 1; k <= poles.Length(); ++k) reach = std::max(reach, poles(k).XY().Modulus());
  for (int k = spans; k >= 2; --k) spline->RemoveKnot(k, 2, 1e-12 * std::max(1.0, reach));
  return spline;
}

// Parameters of points on a face's surface, each near the one before, so that a p-curve does not jump by a period.
class SurfaceParameters {
 public:
  explicit SurfaceParameters(const TopoDS_Face& face) : adaptor_(face, false), face_(face) {
    BRepTools::UVBounds(face, u0_, u1_, v0_, v1_);
  }

  /// The parameters of a point of the surface: near `near`, or in the face's own period when there is none. Without
  /// `near`, a `seed` where the surface passes within `within` of the point saves the search over the whole surface.
  gp_Pnt2d At(const gp_Pnt& point, const std::optional<gp_Pnt2d>& near, const std::optional<gp_Pnt2d>& seed = {},
              double within = 0) {
    double u = 0, v = 0;
    if (const std::optional<gp_Pnt2d> uv = vek::occt::ElementaryParameters(adaptor_, point)) {
      u = uv->X();
      v = uv->Y();
    } else {
      if (!general_) general_ = new ShapeAnalysis_Surface(BRep_Tool::Surface(face_));
      const gp_Pnt2d found = near   ? general_->NextValueOfUV(*near, point, 1e-9)
                             : seed ? general_->NextValueOfUV(*seed, point, 1e-9, within)
                                    : general_->ValueOfUV(point, 1e-9);
      u = found.X();
      v = found.Y();
    }
    return {Wrap(u, near ? near->X() : 0, near.has_value(), true),
            Wrap(v, near ? near->Y() : 0, near.has_value(), false)};
  }

  /// The same point of the surface in the periods nearest to `reference`.
  gp_Pnt2d IntoPeriodNear(const gp_Pnt2d& uv, const gp_Pnt2d& reference) const {
    return {Wrap(uv.X(), reference.X(), true, true), Wrap(uv.Y(), reference.Y(), true, false)};
  }
  /// The same point of the surface in the face's own period.
  gp_Pnt2d IntoFacePeriod(const gp_Pnt2d& uv) const {
    return {Wrap(uv.X(), 0, false, true), Wrap(uv.Y(), 0, false, false)};
  }
  gp_Pnt Point(const gp_Pnt2d& uv) const { return adaptor_.Value(uv.X(), uv.Y()); }
  /// Which parameter moves no point of the surface at `uv`, as u at a pole of a surface of revolution: 1 for u, 2 for
  /// v, 0 for neither.
  int StillParameter(const gp_Pnt2d& uv) const {
    gp_Pnt point;
    gp_Vec du, dv;
    adaptor_.D1(uv.X(), uv.Y(), point, du, dv);
    const double su = du.Magnitude(), sv = dv.Magnitude();
    if (su <= kStill * sv) return 1;
    if (sv <= kStill * su) return 2;
    return 0;
  }
  /// The derivative in the parameters of a curve on the surface at `uv` whose derivative in space is `along`. Where
  /// one parameter moves nothing its derivative is not known, and is left 0; none where the surface has no tangent
  /// plane otherwise.
  std::optional<gp_Vec2d> Pace(const gp_Pnt2d& uv, const gp_Vec& along) const {
    gp_Pnt point;
    gp_Vec du, dv;
    adaptor_.D1(uv.X(), uv.Y(), point, du, dv);
    const double e = du.Dot(du), f = du.Dot(dv), g = dv.Dot(dv);
    const double a = along.Dot(du), b = along.Dot(dv);
    switch (StillParameter(uv)) {
      case 1:
        return g > 0 ? std::optional<gp_Vec2d>(gp_Vec2d(0, b / g)) : std::nullopt;
      case 2:
        return e > 0 ? std::optional<gp_Vec2d>(gp_Vec2d(a / e, 0)) : std::nullopt;
      default:
        break;
    }
    const double determinant = e * g - f * f;
    if (!(determinant > 1e-12 * e * g)) return std::nullopt;
    return gp_Vec2d((g * a - f * b) / determinant, (e * b - f * a) / determinant);
  }
  /// The larger of the two first derivatives' lengths.
  double Speed(const gp_Pnt2d& uv) const {
    gp_Pnt point;
    gp_Vec du, dv;
    adaptor_.D1(uv.X(), uv.Y(), point, du, dv);
    return std::max(du.Magnitude(), dv.Magnitude());
  }

 private:
  // Into the period nearest to `reference`, or for the first point into the face's own period.
  double Wrap(double value, double reference, bool has_reference, bool along_u) const {
    const bool periodic = along_u ? adaptor_.IsUPeriodic() : adaptor_.IsVPeriodic();
    if (!periodic) return value;
    const double period = along_u ? adaptor_.UPeriod() : adaptor_.VPeriod();
    if (has_reference) return value + period * std::round((reference - value) / period);
    const double low = along_u ? u0_ : v0_;
    const double slack = 1e-9 * period;
    while (value < low - slack) value += period;
    while (value >= low - slack + period) value -= period;
    return value;
  }

  BRepAdaptor_Surface adaptor_;
  TopoDS_Face face_;
  Handle(ShapeAnalysis_Surface) general_;
  double u0_ = 0, u1_ = 0, v0_ = 0, v1_ = 0;
};

}  // namespace

Handle(Geom2d_Curve) PCurveOnFace(const Handle(Geom_Curve) & curve, double first, double last, const TopoDS_Face& face,
                                  double tolerance, double& gap, const std::optional<gp_Pnt2d>& start_near) {
  if (!(last > first)) return {};
  SurfaceParameters surface(face);
  // The largest distance in space between the p-curve and the curve at the given parameters; above `tolerance` at once.
  const auto distance = [&](const Geom2d_Curve& pcurve, const std::vector<double>& at) {
    double largest = 0;
    for (const double t : at) {
      largest = std::max(largest, surface.Point(pcurve.Value(t)).Distance(curve->Value(t)));
      if (largest > tolerance) break;
    }
    return largest;
  };
  const auto evenly = [&](int spans, bool middles) {
    std::vector<double> at;
    for (int k = 0; k <= spans; ++k) {
      if (middles && k == spans) break;
      at.push_back(first + (last - first) * (k + (middles ? 0.5 : 0.0)) / spans);
    }
    return at;
  };
  // The points of the curve in the surface's parameters, every one near the one before. At an end on a pole, where the
  // parameter along the pole is anything, it goes on from the points beside it. Each round takes the points of the
  // rounds before it again: each is found once, and only the first by a search over the whole surface, which on a
  // surface of many spans costs far more than the others.
  std::map<double, gp_Pnt2d> found;
  bool off_surface = false;
  const auto sample = [&](const std::vector<double>& at) {
    std::vector<gp_Pnt2d> uvs;
    std::optional<gp_Pnt2d> previous;
    for (const double t : at) {
      // A round's parameters are first + (last - first) k / n with n 8 times a power of 2: each is the same double in
      // every finer round.
      const auto known = found.find(t);
      if (known != found.end()) {
        previous = known->second;
      } else {
        const gp_Pnt point = curve->Value(t);
        const std::optional<gp_Pnt2d> before = previous;
        previous = surface.At(point, before, start_near, tolerance);
        if (!(surface.Point(*previous).Distance(point) <= tolerance)) {
          // The search from the point before can settle in another hollow of a wavy surface, far from the point. The
          // search over the whole surface then finds the true foot, which goes on from the point before by whole
          // periods. A point of the curve farther than the tolerance from the surface even by that search is farther
          // from any p-curve's point there: no p-curve can follow the curve.
          const gp_Pnt2d foot = surface.At(point, std::nullopt);
          if (surface.Point(foot).Distance(point) <= tolerance) {
            previous = before ? surface.IntoPeriodNear(foot, *before) : foot;
          } else {
            off_surface = true;
          }
        }
        found.emplace(t, *previous);
        if (off_surface) break;
      }
      uvs.push_back(*previous);
    }
    const size_t n = uvs.size();
    if (n < 3) return uvs;
    for (const auto& [end, next, after] :
         {std::array<size_t, 3>{0, 1, 2}, std::array<size_t, 3>{n - 1, n - 2, n - 3}}) {
      const int still = surface.StillParameter(uvs[end]);
      if (still == 0 || surface.StillParameter(uvs[next]) != 0) continue;
      const gp_XY on = 2 * uvs[next].XY() - uvs[after].XY();
      if (still == 1) uvs[end].SetX(on.X());
      if (still == 2) uvs[end].SetY(on.Y());
      if (end == 0) {
        // the points after the pole followed its arbitrary parameter: into the face's period by the first of them
        const gp_Vec2d shift(uvs[1], surface.IntoFacePeriod(uvs[1]));
        for (gp_Pnt2d& uv : uvs) uv.Translate(shift);
      }
    }
    return uvs;
  };

  {
    // A line in the parameters at the curve's own pace: a spline of one span from end to end.
    const std::vector<gp_Pnt2d> ends = sample(evenly(8, false));  // unwrapped on the way
    if (off_surface) return {};
    if (ends.front().Distance(ends.back()) > 0) {
      TColgp_Array1OfPnt2d poles(1, 2);
      poles(1) = ends.front();
      poles(2) = ends.back();
      TColStd_Array1OfReal knots(1, 2);
      knots(1) = first;
      knots(2) = last;
      TColStd_Array1OfInteger multiplicities(1, 2);
      multiplicities.Init(2);
      const Handle(Geom2d_BSplineCurve) line = new Geom2d_BSplineCurve(poles, knots, multiplicities, 1);
      const double found = distance(*line, evenly(16, false));
      if (found <= tolerance) {
        gap = found;
        return Handle(Geom2d_Curve)(line.get());
      }
    }
  }
  // Otherwise a spline of the lowest degree and fewest spans that the approximation finds within a share of the
  // tolerance in the parameters, made from more points each round until it keeps within the tolerance in space.
  for (int samples = 16; samples <= kMostFittedSamples; samples *= 2) {
    const std::vector<double> at = evenly(samples, false);
    const std::vector<gp_Pnt2d> uvs = sample(at);
    if (off_surface) return {};
    TColgp_Array1OfPnt2d points(1, samples + 1);
    TColStd_Array1OfReal parameters(1, samples + 1);
    double speed = 0;  // the most that a step in the parameters moves on the surface
    for (int k = 0; k <= samples; ++k) {
      points(k + 1) = uvs[k];
      parameters(k + 1) = at[k];
      speed = std::max(speed, surface.Speed(uvs[k]));
    }
    if (!(speed > 0)) return {};
    const Geom2dAPI_PointsToBSpline fit(points, parameters, 3, 8, GeomAbs_C2, 0.5 * tolerance / speed);
    if (!fit.IsDone()) continue;
    // The fit runs from 0 to 1 at the pace of the parameters it was given: back to them.
    const Handle(Geom2d_BSplineCurve) spline = fit.Curve();
    TColStd_Array1OfReal knots = spline->Knots();
    BSplCLib::Reparametrize(first, last, knots);
    spline->SetKnots(knots);
    const double found = std::max(distance(*spline, evenly(2 * samples, true)), distance(*spline, at));
    if (found <= tolerance) {
      gap = found;
      return Handle(Geom2d_Curve)(spline.get());
    }
  }
  // Otherwise cubic spans each through two points of the curve with its tangents there, which cannot swing between
  // them: twice the spans make the gap about sixteen times smaller.
  for (int spans = 16; spans <= kMostSpans; spans *= 2) {
    const std::vector<double> at = evenly(spans, false);
    const std::vector<gp_Pnt2d> uvs = sample(at);
    if (off_surface) return {};
    std::vector<gp_Vec2d> paces;
    for (int k = 0; k <= spans; ++k) {
      gp_Pnt point;
      gp_Vec along;
      curve->D1(at[k], point, along);
      std::optional<gp_Vec2d> pace = surface.Pace(uvs[k], along);
      const int still = surface.StillParameter(uvs[k]);
      if (pace && still != 0) {
        // On a pole only an end may lie; the still parameter's pace there from the points beside it, to second order.
        if (k != 0 && k != spans) return {};
        const int step = k == 0 ? 1 : -1;
        const gp_XY slope =
            (-3 * uvs[k].XY() + 4 * uvs[k + step].XY() - uvs[k + 2 * step].XY()) / (at[k + 2 * step] - at[k]);
        if (still == 1) pace->SetX(slope.X());
        if (still == 2) pace->SetY(slope.Y());
      }
      if (!pace) return {};
      paces.push_back(*pace);
    }
    const Handle(Geom2d_BSplineCurve) spline = HermiteSpans(at, uvs, paces);
    const std::vector<double> between = [&] {
      std::vector<double> inner;
      for (int k = 0; k < spans; ++k)
        for (const double fraction : {0.25, 0.5, 0.75}) inner.push_back(at[k] + fraction * (at[k + 1] - at[k]));
      return inner;
    }();
    const double found = std::max(distance(*spline, between), distance(*spline, at));
    if (found <= tolerance) {
      gap = found;
      return Handle(Geom2d_Curve)(spline.get());
    }
  }
  return {};
}

}  // namespace vek::split
