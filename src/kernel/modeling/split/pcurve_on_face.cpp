#include "modeling/split/pcurve_on_face.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace vek::split {
namespace {

// Spans of the spline are doubled up to this many before the curve counts as not followable.
constexpr int kMostSpans = 256;

// Parameters of points on a face's surface, each near the one before, so that a p-curve does not jump by a period.
class SurfaceParameters {
 public:
  explicit SurfaceParameters(const TopoDS_Face& face) : adaptor_(face, false), face_(face) {
    BRepTools::UVBounds(face, u0_, u1_, v0_, v1_);
  }

  gp_Pnt2d At(const gp_Pnt& point, const std::optional<gp_Pnt2d>& near) {
    double u = 0, v = 0;
    switch (adaptor_.GetType()) {
      case GeomAbs_Plane:
        ElSLib::Parameters(adaptor_.Plane(), point, u, v);
        break;
      case GeomAbs_Cylinder:
        ElSLib::Parameters(adaptor_.Cylinder(), point, u, v);
        break;
      case GeomAbs_Cone:
        ElSLib::Parameters(adaptor_.Cone(), point, u, v);
        break;
      case GeomAbs_Sphere:
        ElSLib::Parameters(adaptor_.Sphere(), point, u, v);
        break;
      case GeomAbs_Torus:
        ElSLib::Parameters(adaptor_.Torus(), point, u, v);
        break;
      default: {
        if (!general_) general_ = new ShapeAnalysis_Surface(BRep_Tool::Surface(face_));
        const gp_Pnt2d uv = near ? general_->NextValueOfUV(*near, point, 1e-9) : general_->ValueOfUV(point, 1e-9);
        u = uv.X();
        v = uv.Y();
      }
    }
    return {Wrap(u, near ? near->X() : 0, near.has_value(), true),
            Wrap(v, near ? near->Y() : 0, near.has_value(), false)};
  }

  gp_Pnt Point(const gp_Pnt2d& uv) const { return adaptor_.Value(uv.X(), uv.Y()); }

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
  for (int spans = 8; spans <= kMostSpans; spans *= 2) {
    const std::vector<double> at = evenly(spans, false);
    const std::vector<gp_Pnt2d> uvs = sample(at);
    Handle(TColgp_HArray1OfPnt2d) points = new TColgp_HArray1OfPnt2d(1, spans + 1);
    Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, spans + 1);
    for (int k = 0; k <= spans; ++k) {
      points->SetValue(k + 1, uvs[k]);
      parameters->SetValue(k + 1, at[k]);
    }
    Geom2dAPI_Interpolate interpolation(points, parameters, false, 1e-12);
    interpolation.Perform();
    if (!interpolation.IsDone()) return {};
    const Handle(Geom2d_BSplineCurve) spline = interpolation.Curve();
    const double found = distance(*spline, evenly(spans, true));
    if (found <= tolerance) {
      gap = std::max(found, distance(*spline, at));
      return Handle(Geom2d_Curve)(spline.get());
    }
  }
  return {};
}

}  // namespace vek::split
