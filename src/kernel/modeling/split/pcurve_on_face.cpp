#include "modeling/split/pcurve_on_face.h"

#include "occt/elementary_parameters.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <BSplCLib.hxx>
#include <ElSLib.hxx>
#include <Geom2dAPI_PointsToBSpline.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <gp_Vec2d.hxx>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace vek::split {
namespace {

// Points of the curve given to the approximation are doubled up to this many before cubic spans through them are
// tried; a span of these that strays is halved at most `kMostHalvings` times, and they are at most `kMostSpans`,
// before the curve counts as not followable by a p-curve.
constexpr int kMostFittedSamples = 64;
constexpr int kMostHalvings = 12;
constexpr int kMostSpans = 16384;

// A first derivative of the surface this many times shorter than the other moves no point.
constexpr double kStill = 1e-7;

// The cubic spline that passes through `uvs` at the parameters `at` with the derivatives `before` and `after` there, on
// either side of each point: C1 where they are the same.
Handle(Geom2d_BSplineCurve) HermiteSpans(const std::vector<double>& at, const std::vector<gp_Pnt2d>& uvs,
                                         const std::vector<gp_Vec2d>& before, const std::vector<gp_Vec2d>& after) {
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
    poles(3 * k + 2) = uvs[k].Translated(third * after[k]);
    poles(3 * k + 3) = uvs[k + 1].Translated(-third * before[k + 1]);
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
  /// Feet found from a point near by are kept when they lie within `tolerance` of their points.
  SurfaceParameters(const TopoDS_Face& face, double tolerance)
      : adaptor_(face, false), face_(face), tolerance_(tolerance) {
    BRepTools::UVBounds(face, u0_, u1_, v0_, v1_);
  }

  /// The parameters of a point of the surface: near `near`, or in the face's own period when there is none. Without
  /// `near`, a `seed` where the surface passes within `within` of the point saves the search over the whole surface.
  gp_Pnt2d At(const gp_Pnt& point, const std::optional<gp_Pnt2d>& near, const std::optional<gp_Pnt2d>& seed = {},
              double within = 0) {
    const gp_Pnt2d found = Found(point, near, seed, within);
    const double u = found.X(), v = found.Y();
    return {Wrap(u, near ? near->X() : 0, near.has_value(), true),
            Wrap(v, near ? near->Y() : 0, near.has_value(), false)};
  }

  // The parameters of a point of the surface, in any period.
  gp_Pnt2d Found(const gp_Pnt& point, const std::optional<gp_Pnt2d>& near, const std::optional<gp_Pnt2d>& seed,
                 double within) {
    if (const std::optional<gp_Pnt2d> uv = vek::occt::ElementaryParameters(adaptor_, point)) return *uv;
    // From a point near by, as along a curve, or from the nearest pole of a spline, the foot settles in a few steps;
    // the general search costs far more.
    const std::optional<gp_Pnt2d> foot = near   ? FootFrom(*near, point)
                                         : seed ? std::nullopt
                                                : FootFromNearestPole(point);
    if (foot && Point(*foot).Distance(point) <= tolerance_) return *foot;
    if (!general_) general_ = new ShapeAnalysis_Surface(BRep_Tool::Surface(face_));
    return near   ? general_->NextValueOfUV(*near, point, 1e-9)
           : seed ? general_->NextValueOfUV(*seed, point, 1e-9, within)
                  : general_->ValueOfUV(point, 1e-9);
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
  // The foot of the perpendicular from `point` to the surface by Newton's method from `start`; none where the surface
  // is not convex enough towards the point for the steps to settle.
  std::optional<gp_Pnt2d> FootFrom(const gp_Pnt2d& start, const gp_Pnt& point) const {
    double u = start.X(), v = start.Y();
    const double floor = 1e-14 * (1 + point.XYZ().Modulus());  // a step below the rounding of the coordinates
    double step_before = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 24; ++round) {
      gp_Pnt at;
      gp_Vec su, sv, suu, svv, suv;
      adaptor_.D2(u, v, at, su, sv, suu, svv, suv);
      const gp_Vec off(point, at);
      const double fu = off.Dot(su), fv = off.Dot(sv);
      const double a = su.Dot(su) + off.Dot(suu), b = su.Dot(sv) + off.Dot(suv), c = sv.Dot(sv) + off.Dot(svv);
      const double determinant = a * c - b * b;
      if (!(a > 0 && determinant > 1e-12 * a * c)) return std::nullopt;
      const double du = (c * fu - b * fv) / determinant, dv = (a * fv - b * fu) / determinant;
      const double step = (du * su + dv * sv).Magnitude();
      u = Within(u - du, true);
      v = Within(v - dv, false);
      if (step <= floor) return gp_Pnt2d(u, v);
      // Steps that no longer shrink have reached the rounding of the surface's points.
      if (step >= step_before && step <= 1e3 * floor) return gp_Pnt2d(u, v);
      step_before = step;
    }
    return std::nullopt;
  }
  // The foot of `point` searched for from the parameters of the pole of a spline surface nearest to it, which the
  // surface passes near; none on other surfaces or where the steps do not settle.
  std::optional<gp_Pnt2d> FootFromNearestPole(const gp_Pnt& point) {
    if (adaptor_.GetType() != GeomAbs_BSplineSurface) return std::nullopt;
    if (!spline_) {
      spline_ = adaptor_.BSpline();
      if (spline_->IsUPeriodic() || spline_->IsVPeriodic()) return std::nullopt;
      // The Greville abscissae: each pole's parameters, where its weight in the surface is largest.
      const auto abscissae = [](const TColStd_Array1OfReal& flat, int degree, int poles) {
        std::vector<double> at(poles);
        for (int i = 0; i < poles; ++i) {
          double sum = 0;
          for (int j = 1; j <= degree; ++j) sum += flat(flat.Lower() + i + j);
          at[i] = sum / degree;
        }
        return at;
      };
      TColStd_Array1OfReal u_flat(1, spline_->NbUPoles() + spline_->UDegree() + 1);
      TColStd_Array1OfReal v_flat(1, spline_->NbVPoles() + spline_->VDegree() + 1);
      spline_->UKnotSequence(u_flat);
      spline_->VKnotSequence(v_flat);
      greville_u_ = abscissae(u_flat, spline_->UDegree(), spline_->NbUPoles());
      greville_v_ = abscissae(v_flat, spline_->VDegree(), spline_->NbVPoles());
    }
    if (greville_u_.empty()) return std::nullopt;
    const TColgp_Array2OfPnt& poles = spline_->Poles();
    int nearest_i = poles.LowerRow(), nearest_j = poles.LowerCol();
    double nearest = std::numeric_limits<double>::infinity();
    for (int i = poles.LowerRow(); i <= poles.UpperRow(); ++i)
      for (int j = poles.LowerCol(); j <= poles.UpperCol(); ++j)
        if (const double d = poles(i, j).SquareDistance(point); d < nearest) {
          nearest = d;
          nearest_i = i;
          nearest_j = j;
        }
    return FootFrom(gp_Pnt2d(greville_u_[nearest_i - poles.LowerRow()], greville_v_[nearest_j - poles.LowerCol()]),
                    point);
  }

  // Onto the surface's domain along a parameter in which it is not periodic.
  double Within(double value, bool along_u) const {
    if (along_u ? adaptor_.IsUPeriodic() : adaptor_.IsVPeriodic()) return value;
    const double low = along_u ? adaptor_.FirstUParameter() : adaptor_.FirstVParameter();
    const double high = along_u ? adaptor_.LastUParameter() : adaptor_.LastVParameter();
    return std::clamp(value, low, high);
  }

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
  Handle(Geom_BSplineSurface) spline_;
  std::vector<double> greville_u_, greville_v_;  // the parameters of the spline's poles; empty when periodic
  double tolerance_;
  double u0_ = 0, u1_ = 0, v0_ = 0, v1_ = 0;
};

}  // namespace

Handle(Geom2d_Curve) PCurveOnFace(const Handle(Geom_Curve) & curve, double first, double last, const TopoDS_Face& face,
                                  double tolerance, double& gap, const std::optional<gp_Pnt2d>& start_near) {
  if (!(last > first)) return {};
  SurfaceParameters surface(face, tolerance);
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
  // them: a span halved makes its gap about sixteen times smaller. Only the spans that stray are halved. Spans end at
  // the curve's knots where its third derivative may jump, and where it turns at a knot, with its tangent on either
  // side.
  const Handle(Geom_BSplineCurve) spline_curve = [&] {
    Handle(Geom_Curve) basis = curve;
    while (const Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(basis))
      basis = trimmed->BasisCurve();
    return Handle(Geom_BSplineCurve)::DownCast(basis);
  }();
  std::vector<double> at = evenly(16, false);
  // The index of the curve's knot at a point where it turns; 0 elsewhere.
  std::vector<int> knot_of(at.size(), 0);
  const auto turns_at = [&](size_t k) {
    return knot_of[k] != 0 && spline_curve->Multiplicity(knot_of[k]) >= spline_curve->Degree();
  };
  if (spline_curve) {
    // Knots and points closer than the rounding of the parameters are one.
    const double apart = 64 * std::numeric_limits<double>::epsilon() * std::max(std::abs(first), std::abs(last));
    const auto turns = [&](int knot) { return spline_curve->Multiplicity(knot) >= spline_curve->Degree(); };
    for (int k = 2; k < spline_curve->NbKnots(); ++k) {
      // no more than two derivatives of the curve are continuous there
      const double knot = spline_curve->Knot(k);
      if (spline_curve->Multiplicity(k) < spline_curve->Degree() - 2 || !(knot > first + apart && knot < last - apart))
        continue;
      size_t index = std::lower_bound(at.begin(), at.end(), knot) - at.begin();
      if (index > 0 && !(std::abs(at[index] - knot) <= apart) && std::abs(at[index - 1] - knot) <= apart) --index;
      if (std::abs(at[index] - knot) <= apart) {
        if (index == 0 || index + 1 == at.size() || (knot_of[index] != 0 && turns(knot_of[index]))) continue;
        at[index] = knot;
        knot_of[index] = k;
      } else {
        at.insert(at.begin() + static_cast<std::ptrdiff_t>(index), knot);
        knot_of.insert(knot_of.begin() + static_cast<std::ptrdiff_t>(index), k);
      }
    }
  }
  // The derivative in space of the curve at a point, on the side before it or after it where it turns at a knot.
  const auto along = [&](size_t k, bool after) {
    gp_Pnt point;
    gp_Vec derivative;
    if (turns_at(k)) {
      const int knot = knot_of[k];
      spline_curve->LocalD1(at[k], after ? knot : knot - 1, after ? knot + 1 : knot, point, derivative);
    } else {
      curve->D1(at[k], point, derivative);
    }
    return derivative;
  };
  std::vector<bool> good(at.size() - 1, false);  // by span: known to keep within the tolerance
  std::vector<int> depth(at.size() - 1, 0);      // by span: how many times it was halved
  for (;;) {
    const std::vector<gp_Pnt2d> uvs = sample(at);
    if (off_surface) return {};
    const size_t spans = at.size() - 1;
    // The paces before and after each point.
    std::vector<gp_Vec2d> before(spans + 1), after(spans + 1);
    for (size_t k = 0; k <= spans; ++k) {
      for (const bool on_after : {false, true}) {
        if ((k == 0 && !on_after) || (k == spans && on_after)) continue;
        if (on_after && !turns_at(k) && k != 0) {
          after[k] = before[k];
          continue;
        }
        std::optional<gp_Vec2d> pace = surface.Pace(uvs[k], along(k, on_after));
        const int still = surface.StillParameter(uvs[k]);
        if (pace && still != 0) {
          // On a pole only an end may lie; the still parameter's pace there from the points beside it, to second
          // order.
          if (k != 0 && k != spans) return {};
          const size_t one = k == 0 ? 1 : spans - 1, two = k == 0 ? 2 : spans - 2;
          const double h1 = at[one] - at[k], h2 = at[two] - at[k];
          const gp_XY slope = -(h1 + h2) / (h1 * h2) * uvs[k].XY() + h2 / (h1 * (h2 - h1)) * uvs[one].XY() -
                              h1 / (h2 * (h2 - h1)) * uvs[two].XY();
          if (still == 1) pace->SetX(slope.X());
          if (still == 2) pace->SetY(slope.Y());
        }
        if (!pace) return {};
        (on_after ? after : before)[k] = *pace;
      }
      if (k == 0) before[k] = after[k];
      if (k == spans) after[k] = before[k];
    }
    // The spans at the ends follow the points beside them where an end lies on a pole: checked again every round.
    good.front() = good.front() && surface.StillParameter(uvs.front()) == 0;
    good.back() = good.back() && surface.StillParameter(uvs.back()) == 0;
    std::vector<double> next_at{at.front()};
    std::vector<int> next_knot_of{knot_of.front()};
    std::vector<bool> next_good;
    std::vector<int> next_depth;
    bool halved = false;
    for (size_t k = 0; k < spans; ++k) {
      if (!good[k]) {
        // The span as a cubic in Bézier form, checked at its quarters.
        const double third = (at[k + 1] - at[k]) / 3;
        const gp_XY p0 = uvs[k].XY(), p1 = p0 + third * after[k].XY(), p3 = uvs[k + 1].XY(),
                    p2 = p3 - third * before[k + 1].XY();
        good[k] = true;
        for (const double s : {0.25, 0.5, 0.75}) {
          const double r = 1 - s;
          const gp_XY uv = r * r * r * p0 + 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s * p3;
          if (!(surface.Point(gp_Pnt2d(uv)).Distance(curve->Value(at[k] + s * (at[k + 1] - at[k]))) <= tolerance)) {
            good[k] = false;
            break;
          }
        }
      }
      if (!good[k]) {
        if (depth[k] >= kMostHalvings) return {};
        next_at.push_back((at[k] + at[k + 1]) / 2);
        next_knot_of.push_back(0);
        next_good.insert(next_good.end(), {false, false});
        next_depth.insert(next_depth.end(), {depth[k] + 1, depth[k] + 1});
        halved = true;
      } else {
        next_good.push_back(true);
        next_depth.push_back(depth[k]);
      }
      next_at.push_back(at[k + 1]);
      next_knot_of.push_back(knot_of[k + 1]);
    }
    if (!halved) {
      const Handle(Geom2d_BSplineCurve) spline = HermiteSpans(at, uvs, before, after);
      std::vector<double> between;
      for (size_t k = 0; k < spans; ++k)
        for (const double fraction : {0.25, 0.5, 0.75}) between.push_back(at[k] + fraction * (at[k + 1] - at[k]));
      const double found = std::max(distance(*spline, between), distance(*spline, at));
      if (!(found <= tolerance)) return {};
      gap = found;
      return Handle(Geom2d_Curve)(spline.get());
    }
    if (next_at.size() - 1 > static_cast<size_t>(kMostSpans)) return {};
    at = std::move(next_at);
    knot_of = std::move(next_knot_of);
    good = std::move(next_good);
    depth = std::move(next_depth);
  }
}

}  // namespace vek::split
