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
#include <cmath>
#include <optional>
#include <vector>

namespace vek::split {
namespace {

// Points of the curve are doubled up to this many before it counts as not followable by a p-curve.
constexpr int kMostSamples = 512;

// Parameters of points on a face's surface, each near the one before, so that a p-curve does not jump by a period.
class SurfaceParameters {
 public:
  explicit SurfaceParameters(const TopoDS_Face& face) : adaptor_(face, false), face_(face) {
    BRepTools::UVBounds(face, u0_, u1_, v0_, v1_);
  }

  gp_Pnt2d At(const gp_Pnt& point, const std::optional<gp_Pnt2d>& near) {
    double u = 0, v = 0;
    if (const std::optional<gp_Pnt2d> uv = vek::occt::ElementaryParameters(adaptor_, point)) {
      u = uv->X();
      v = uv->Y();
    } else {
      if (!general_) general_ = new ShapeAnalysis_Surface(BRep_Tool::Surface(face_));
      const gp_Pnt2d found = near ? general_->NextValueOfUV(*near, point, 1e-9) : general_->ValueOfUV(point, 1e-9);
      u = found.X();
      v = found.Y();
    }
    return {Wrap(u, near ? near->X() : 0, near.has_value(), true),
            Wrap(v, near ? near->Y() : 0, near.has_value(), false)};
  }

  gp_Pnt Point(const gp_Pnt2d& uv) const { return adaptor_.Value(uv.X(), uv.Y()); }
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
                                  double tolerance, double& gap) {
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
  // The points of the curve in the surface's parameters, every one near the one before.
  const auto sample = [&](const std::vector<double>& at) {
    std::vector<gp_Pnt2d> uvs;
    std::optional<gp_Pnt2d> previous;
    for (const double t : at) {
      previous = surface.At(curve->Value(t), previous);
      uvs.push_back(*previous);
    }
    return uvs;
  };

  {
    // A line in the parameters at the curve's own pace: a spline of one span from end to end.
    const std::vector<gp_Pnt2d> ends = sample(evenly(8, false));  // unwrapped on the way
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
  for (int samples = 16; samples <= kMostSamples; samples *= 2) {
    const std::vector<double> at = evenly(samples, false);
    const std::vector<gp_Pnt2d> uvs = sample(at);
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
  return {};
}

}  // namespace vek::split
