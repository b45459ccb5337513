/*
 * Converts NURBS data to Open CASCADE B-splines and back. ToOcct checks the knots and the net
 * before it builds anything, while ToData copies what the B-spline holds and, if an end is not
 * clamped, does so again from a segmented copy. Both directions store the points of a surface row
 * by row, with v running fastest.
 */
#include <TColgp_Array2OfPnt.hxx>

#include "geometry/checks.h"
#include "geometry/occt/from_occt.h"
#include "geometry/occt/guard.h"

namespace vek::geometry {
namespace {

/// A 1-based view of `values`.
template <class T>
NCollection_Array1<T> View(const std::vector<T>& values) {
  // The array refers to the vector's own storage, so the vector must not be empty and must outlive
  // the view.
  return {values.front(), 1, static_cast<int>(values.size())};
}

void CheckNet(const std::vector<VekMathPoint>& points, const std::vector<double>& weights, std::size_t count) {
  // This must hold before the poles are filled, as the surface loop indexes the points by rows x
  // columns alone.
  if (points.size() != count) ThrowInvalid("The number of control points", "does not suit the knots");
  // No weights at all is valid and means a non-rational spline.
  if (!weights.empty() && weights.size() != count)
    ThrowInvalid("The number of weights", "is not that of the control points");
  for (const VekMathPoint& point : points) RequireFinite(point, "A control point");
  for (const double weight : weights) RequirePositive(weight, "A weight");
}

VekKnotVector ToKnotVector(int degree, const TColStd_Array1OfReal& knots, const TColStd_Array1OfInteger& multiplicities,
                           bool periodic) {
  return {degree, {knots.begin(), knots.end()}, {multiplicities.begin(), multiplicities.end()}, periodic};
}

bool IsClamped(const VekKnotVector& knots) {
  // A clamped end repeats its knot degree + 1 times: for a cubic 4 passes and 3 does not. Periodic
  // knots have no ends to clamp and pass as they are.
  return knots.periodic || std::min(knots.multiplicities.front(), knots.multiplicities.back()) > knots.degree;
}

VekNurbsCurveData AsItStands(const Geom_BSplineCurve& curve) {
  VekNurbsCurveData data{ToKnotVector(curve.Degree(), curve.Knots(), curve.Multiplicities(), curve.IsPeriodic()), {}};
  for (int i = 1; i <= curve.NbPoles(); ++i) {
    data.points.push_back(FromOcct(curve.Pole(i)));
    // A non-rational curve leaves the weights empty, so that ToOcct picks the constructor without
    // weights.
    if (curve.IsRational()) data.weights.push_back(curve.Weight(i));
  }
  return data;
}

VekNurbsSurfaceData AsItStands(const Geom_BSplineSurface& surface) {
  VekNurbsSurfaceData data{
      ToKnotVector(surface.UDegree(), surface.UKnots(), surface.UMultiplicities(), surface.IsUPeriodic()),
      ToKnotVector(surface.VDegree(), surface.VKnots(), surface.VMultiplicities(), surface.IsVPeriodic()),
      {}};
  for (int i = 1; i <= surface.NbUPoles(); ++i) {
    // Poles count from 1 and v runs inside u: with 3 poles along v, Pole(2, 1) is stored at index
    // 3.
    for (int j = 1; j <= surface.NbVPoles(); ++j) {
      data.points.push_back(FromOcct(surface.Pole(i, j)));
      // The weights belong to the whole net, so being rational in one direction is enough to store
      // one for each pole.
      if (surface.IsURational() || surface.IsVRational()) data.weights.push_back(surface.Weight(i, j));
    }
  }
  return data;
}

}  // namespace

VekNurbsCurveData ToData(const Geom_BSplineCurve& curve) {
  VekNurbsCurveData data = AsItStands(curve);
  if (IsClamped(data.knots)) return data;
  return Guarded("clamp a B-spline curve", [&] {
    // Segment changes the curve in place, so a copy is cut and the caller's curve stays untouched.
    // Cutting at the curve's own ends raises their multiplicities and keeps shape and parameters.
    const auto copy = Handle(Geom_BSplineCurve)::DownCast(curve.Copy());
    copy->Segment(curve.FirstParameter(), curve.LastParameter());
    return AsItStands(*copy);
  });
}

VekNurbsSurfaceData ToData(const Geom_BSplineSurface& surface) {
  VekNurbsSurfaceData data = AsItStands(surface);
  if (IsClamped(data.u_knots) && IsClamped(data.v_knots)) return data;
  return Guarded("clamp a B-spline surface", [&] {
    const auto copy = Handle(Geom_BSplineSurface)::DownCast(surface.Copy());
    VekSurLimits bounds;
    surface.Bounds(bounds.u.low, bounds.u.high, bounds.v.low, bounds.v.high);
    copy->Segment(bounds.u.low, bounds.u.high, bounds.v.low, bounds.v.high);
    return AsItStands(*copy);
  });
}

Handle(Geom_BSplineCurve) ToOcct(const VekNurbsCurveData& data) {
  const VekKnotVector& basis = data.knots;
  // The knots are checked first because the number of control points is worked out from them.
  basis.Check();
  CheckNet(data.points, data.weights, basis.GetControlPointCount());
  return Guarded("make a B-spline curve", [&]() -> Handle(Geom_BSplineCurve) {
    // The B-spline copies its arrays, so these poles and the views need to last only until it is
    // made.
    std::vector<gp_Pnt> poles;
    for (const VekMathPoint& point : data.points) poles.push_back(ToOcct(point));
    const auto knots = View(basis.knots);
    const auto multiplicities = View(basis.multiplicities);
    if (data.weights.empty())
      return new Geom_BSplineCurve(View(poles), knots, multiplicities, basis.degree, basis.periodic);
    return new Geom_BSplineCurve(View(poles), View(data.weights), knots, multiplicities, basis.degree, basis.periodic);
  });
}

Handle(Geom_BSplineSurface) ToOcct(const VekNurbsSurfaceData& data) {
  const VekKnotVector& u = data.u_knots;
  const VekKnotVector& v = data.v_knots;
  u.Check();
  v.Check();
  const int rows = u.GetControlPointCount();
  const int columns = v.GetControlPointCount();
  CheckNet(data.points, data.weights, static_cast<std::size_t>(rows) * columns);
  return Guarded("make a B-spline surface", [&]() -> Handle(Geom_BSplineSurface) {
    TColgp_Array2OfPnt poles(1, rows, 1, columns);
    // With 4 columns, k = 5 goes to row 5 / 4 + 1 = 2 and column 5 % 4 + 1 = 2, the reverse of the
    // order in which AsItStands stores the poles.
    for (int k = 0; k < rows * columns; ++k) poles(k / columns + 1, k % columns + 1) = ToOcct(data.points[k]);
    if (data.weights.empty()) {
      return new Geom_BSplineSurface(poles, View(u.knots), View(v.knots), View(u.multiplicities),
                                     View(v.multiplicities), u.degree, v.degree, u.periodic, v.periodic);
    }
    // This views the vector without a copy, which works because the array also lays out its rows
    // one after another.
    const TColStd_Array2OfReal weights(data.weights.front(), 1, rows, 1, columns);
    return new Geom_BSplineSurface(poles, weights, View(u.knots), View(v.knots), View(u.multiplicities),
                                   View(v.multiplicities), u.degree, v.degree, u.periodic, v.periodic);
  });
}

}  // namespace vek::geometry
