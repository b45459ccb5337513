/*
 * Builds NURBS curves, parameter-space curves and surfaces by interpolating points, by Hermite
 * nodes, or by approximating functions and existing geometry. The numerical work is done on
 * splines over flat rows of numbers: the functions here flatten their input, call the spline
 * routines and wrap the resulting knots and poles in factory objects. Fits also return their
 * deviation, which is 0 where a line or polynomial NURBS is taken over directly. In parameter
 * space, chords and, by default, fitting errors are measured on the surface rather than in u and
 * v.
 */
#include <vek/geometry/operators/fitting.h>

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces/surface.h>

#include "geometry/operators/fitting/coordinates.h"
#include "geometry/operators/fitting/spline_basis.h"
#include "geometry/operators/operator_errors.h"
#include "geometry/operators/sampling.h"

using namespace vek::geometry;

namespace {

void RequireDimension(int dimension, int wanted) {
  if (dimension != wanted) ThrowInvalidInput("The spline does not have the number of coordinates of the geometry.");
}

// The size must be a multiple of 3. Each subspan runs to the end of the row, and PointOf takes its
// first three numbers.
std::vector<VekMathPoint> PointsOf(std::span<const double> coefficients) {
  std::vector<VekMathPoint> points;
  for (size_t i = 0; i < coefficients.size(); i += 3) points.push_back(PointOf(coefficients.subspan(i)));
  return points;
}

// Derivatives that were not given stay empty lists, which is what IsPeriodicBasis tests for.
template <class Vector>
VekSplineInterpolation InCoordinates(const VekInterpolationOf<Vector>& options) {
  return {options.parameters, Flattened(options.start_derivatives), Flattened(options.end_derivatives),
          options.periodic, options.degree};
}

// The nodes must either all have a second derivative or all lack it, because the first node
// decides how the flat list is read. In space a node takes 9 numbers with it and 6 without.
template <class Node>
VekSpline HermiteThrough(std::span<const Node> nodes, int dimension) {
  std::vector<double> params, jets;
  for (const Node& node : nodes) {
    params.push_back(node.param);
    Push(jets, node.point);
    Push(jets, node.first);
    if (node.second) Push(jets, *node.second);
  }
  return VekHermiteSpline(params, jets, dimension, !nodes.empty() && nodes.front().second ? 2 : 1);
}

template <class Point>
VekFittedSpline Approximate(const std::function<Point(double)>& function, int dimension, const VekCrvLimits& limits,
                            const VekSplineApproximation& options) {
  return VekApproximateSpline([&](double t, std::span<double> value) { Store(value, function(t)); }, dimension,
                              limits.low, limits.high, options);
}

// Makes the tolerance of a fit in u and v a distance in space: where u is an angle on a cylinder
// of radius 10, an error of 0.01 in u counts as about 0.1. A distance set by the caller takes
// precedence. The closure refers to the surface, which must outlive the returned options.
VekSplineApproximation MeasuredOn(const VekSurface& surface, VekSplineApproximation options) {
  if (!options.distance) {
    options.distance = [&surface](std::span<const double> exact, std::span<const double> fitted) {
      return surface.EvalPoint(ParamOf(exact)).DistanceTo(surface.EvalPoint(ParamOf(fitted)));
    };
  }
  return options;
}

VekKnotSide SideOf(bool from_left) { return from_left ? VekKnotSide::kBefore : VekKnotSide::kAfter; }

/// The part of a NURBS that is a polynomial spline already.
template <class Data>
std::optional<VekFittedSpline> ExactSpline(const Data& data, int dimension, const VekCrvLimits& limits) {
  // Weights make the curve rational, and periodic knots lack the clamped ends that VekSpline
  // demands, so both cases are left to approximation.
  if (!data.weights.empty() || data.knots.periodic) return std::nullopt;
  const VekSpline whole(data.knots.degree, dimension, data.knots.GetSequence(), Flattened(data.points));
  // Cutting a segment solves for new poles, so it is skipped when the limits are already those of
  // the whole spline.
  return VekFittedSpline{limits == data.knots.GetLimits() ? whole : whole.Segment(limits.low, limits.high), 0};
}

// A spline of degree 1 with the two ends as poles. Its parameter runs evenly from low to high, so
// it matches a source line of constant velocity at every parameter and has no deviation.
template <class Point>
VekFittedSpline Segment(const Point& start, const Point& end, int dimension, const VekCrvLimits& limits) {
  return {{1, dimension, {limits.low, limits.low, limits.high, limits.high}, Flattened(std::array{start, end})}, 0};
}

/// The mean chord lengths along one direction of a grid.
std::vector<double> MeanChords(const std::vector<VekMathPoint>& points, int count, int step, int lines, int line_step) {
  // `step` is the index distance between neighbours along the direction, and `line_step` the one
  // between parallel lines. Averaging gives all lines one shared parameter list: chords of 1 and 3
  // between the same two stations advance the parameter by 2.
  std::vector<double> params{0};
  for (int i = 1; i < count; ++i) {
    double sum = 0;
    for (int j = 0; j < lines; ++j)
      sum += points[i * step + j * line_step].DistanceTo(points[(i - 1) * step + j * line_step]);
    params.push_back(params.back() + sum / lines);
  }
  return params;
}

// A closure with no derivatives given is smooth to the degree's last one, and the curve is then periodic.
bool IsPeriodicBasis(const VekSplineInterpolation& options) {
  return options.periodic && options.start_derivatives.empty() && options.end_derivatives.empty();
}

// Each knot of the smooth periodic basis is simple, hence the multiplicities of 1.
VekKnotVector PeriodicKnots(const PeriodicSpline& spline) {
  return {spline.degree, spline.knots, std::vector<int>(spline.knots.size(), 1), true};
}

// Derivatives given at the closure make the closed interpolation as smooth there as they say: it is the open spline
// through the closed list with them at both ends, joined into a periodic one. The ends meet with a knot of multiplicity
// degree - 1, which their equal first derivatives allow: the pole on the closure point then lies on the segment
// between its neighbours and drops out. A periodic basis starts two knots before a first knot of that multiplicity,
// so the pole before the closure comes first.
std::vector<double> JoinedPoles(const VekSpline& open) {
  const int dimension = open.GetDimension();
  const std::span<const double> all = open.GetCoefficients();
  // With 7 poles P0 to P6 the result is P5, P1, P2, P3, P4. P0 and P6 are the closure point and
  // both disappear, so two poles fewer remain.
  std::vector<double> poles(all.end() - 2 * dimension, all.end() - dimension);
  poles.insert(poles.end(), all.begin() + dimension, all.end() - 2 * dimension);
  return poles;
}

// The first and last knot are the same place on the closed curve, so their multiplicities must
// change together. Degree 3 with three simple inner knots has 7 poles when open. Joined, it counts
// 2 + 3 = 5, which matches JoinedPoles.
VekKnotVector JoinedKnots(const VekSpline& open) {
  VekKnotVector knots{open.GetDegree(), open.GetDistinctKnots(), open.GetMultiplicities(), true};
  knots.multiplicities.front() = knots.multiplicities.back() = open.GetDegree() - 1;
  return knots;
}

}  // namespace

VekNurbsCurve* VekCreateNurbsCurve(VekGeoFactory& factory, const VekSpline& spline) {
  RequireDimension(spline.GetDimension(), 3);
  return factory.CreateNurbsCurve(
      {VekKnotVector::FromSequence(spline.GetDegree(), spline.GetKnots()), PointsOf(spline.GetCoefficients())});
}

VekPNurbs* VekCreatePNurbs(VekGeoFactory& factory, VekSurface& surface, const VekSpline& spline) {
  RequireDimension(spline.GetDimension(), 2);
  VekPNurbsData data{VekKnotVector::FromSequence(spline.GetDegree(), spline.GetKnots()), {}};
  for (int i = 0; i < spline.GetPoleCount(); ++i) data.points.push_back(ParamOf(spline.GetPole(i)));
  return factory.CreatePNurbs(surface, data);
}

VekNurbsSurface* VekCreateNurbsSurface(VekGeoFactory& factory, const VekSplineSurface& spline) {
  RequireDimension(spline.dimension, 3);
  return factory.CreateNurbsSurface({VekKnotVector::FromSequence(spline.u_degree, spline.u_knots),
                                     VekKnotVector::FromSequence(spline.v_degree, spline.v_knots),
                                     PointsOf(spline.coefficients)});
}

// Takes one of three routes: a closure without derivatives uses the smooth periodic basis, a
// closure with derivatives joins the ends of an open spline, and everything else stays an open
// spline.
VekNurbsCurve* VekInterpolateCurve(VekGeoFactory& factory, std::span<const VekMathPoint> points,
                                   const VekCurveInterpolation& options) {
  if (const VekSplineInterpolation plain = InCoordinates(options); IsPeriodicBasis(plain)) {
    const PeriodicSpline spline = InterpolatePeriodicSpline(Flattened(points), 3, plain);
    return factory.CreateNurbsCurve({PeriodicKnots(spline), PointsOf(spline.poles)});
  }
  const VekSpline spline = VekInterpolateSpline(Flattened(points), 3, InCoordinates(options));
  if (options.periodic) return factory.CreateNurbsCurve({JoinedKnots(spline), PointsOf(JoinedPoles(spline))});
  return VekCreateNurbsCurve(factory, spline);
}

VekPNurbs* VekInterpolatePCurve(VekGeoFactory& factory, VekSurface& surface, std::span<const VekSurParam> points,
                                const VekPCurveInterpolation& options) {
  VekSplineInterpolation plain = InCoordinates(options);
  if (plain.parameters.empty() && !points.empty()) {
    // Parameters not given by the caller are accumulated chord lengths between the points on the
    // surface, so uneven stretching of u and v does not distort the speed of the curve.
    plain.parameters = {0};
    // A periodic curve needs one more parameter for the chord back to the start, and the modulo
    // wraps the index to it. Four points give 5 parameters when periodic and 4 when open.
    for (size_t i = 1; i < points.size() + options.periodic; ++i) {
      const double chord = surface.EvalPoint(points[i - 1]).DistanceTo(surface.EvalPoint(points[i % points.size()]));
      plain.parameters.push_back(plain.parameters.back() + chord);
    }
  }
  if (IsPeriodicBasis(plain)) {
    const PeriodicSpline spline = InterpolatePeriodicSpline(Flattened(points), 2, plain);
    VekPNurbsData data{PeriodicKnots(spline), {}};
    for (size_t i = 0; i < spline.poles.size(); i += 2)
      data.points.push_back(ParamOf(std::span(spline.poles).subspan(i)));
    return factory.CreatePNurbs(surface, data);
  }
  const VekSpline spline = VekInterpolateSpline(Flattened(points), 2, plain);
  if (!options.periodic) return VekCreatePNurbs(factory, surface, spline);
  // The closure has derivatives here, so the open spline is joined in the same way as in
  // VekInterpolateCurve, only with two coordinates per pole.
  VekPNurbsData data{JoinedKnots(spline), {}};
  const std::vector<double> poles = JoinedPoles(spline);
  for (size_t i = 0; i < poles.size(); i += 2) data.points.push_back(ParamOf(std::span(poles).subspan(i)));
  return factory.CreatePNurbs(surface, data);
}

VekNurbsCurve* VekCreateHermiteCurve(VekGeoFactory& factory, std::span<const VekHermiteNode> nodes) {
  return VekCreateNurbsCurve(factory, HermiteThrough(nodes, 3));
}

VekPNurbs* VekCreateHermitePCurve(VekGeoFactory& factory, VekSurface& surface, std::span<const VekPHermiteNode> nodes) {
  return VekCreatePNurbs(factory, surface, HermiteThrough(nodes, 2));
}

VekFitted<VekNurbsCurve> VekApproximateCurve(VekGeoFactory& factory,
                                             const std::function<VekMathPoint(double)>& function,
                                             const VekCrvLimits& limits, const VekSplineApproximation& options) {
  const VekFittedSpline fit = Approximate(function, 3, limits, options);
  return {VekCreateNurbsCurve(factory, fit.spline), fit.deviation};
}

VekFitted<VekPNurbs> VekApproximatePCurve(VekGeoFactory& factory, VekSurface& surface,
                                          const std::function<VekSurParam(double)>& function,
                                          const VekCrvLimits& limits, const VekSplineApproximation& options) {
  // The fit runs on u and v, but unless the options bring their own distance its error is measured
  // between points on the surface.
  const VekFittedSpline fit = Approximate(function, 2, limits, MeasuredOn(surface, options));
  return {VekCreatePNurbs(factory, surface, fit.spline), fit.deviation};
}

VekNurbsSurface* VekInterpolateSurface(VekGeoFactory& factory, const VekSurfaceGrid& grid) {
  // Testing v_count first also keeps the remainder from dividing by zero.
  if (grid.v_count < 2 || grid.points.size() % grid.v_count != 0)
    ThrowInvalidInput("The rows of a grid must be whole.");
  const int v_count = grid.v_count, u_count = static_cast<int>(grid.points.size()) / v_count;
  // Points are stored with v running fastest, so point (i, j) is at i * v_count + j. With v_count
  // 4, neighbours in u are 4 apart and neighbours in v 1 apart, which is why the step arguments
  // swap between the two calls.
  const auto us = grid.u_parameters.empty() ? MeanChords(grid.points, u_count, v_count, v_count, 1) : grid.u_parameters;
  const auto vs = grid.v_parameters.empty() ? MeanChords(grid.points, v_count, 1, u_count, v_count) : grid.v_parameters;
  return VekCreateNurbsSurface(
      factory, VekInterpolateSplineSurface(Flattened(grid.points), 3, us, vs, grid.u_degree, grid.v_degree));
}

VekFitted<VekNurbsSurface> VekApproximateSurface(VekGeoFactory& factory,
                                                 const std::function<VekMathPoint(const VekSurParam&)>& function,
                                                 const VekSplineDirection& u, const VekSplineDirection& v,
                                                 double tolerance) {
  const auto coordinates = [&](double x, double y, std::span<double> value) { Store(value, function({x, y})); };
  const VekFittedSplineSurface fit = VekApproximateSplineSurface(coordinates, 3, u, v, tolerance);
  return {VekCreateNurbsSurface(factory, fit.spline), fit.deviation};
}

// Tries the exact forms first, a line and then a polynomial NURBS, and approximates only when
// neither applies. The result keeps the curve's parameters, so equal parameters correspond on
// both.
VekFittedSpline VekSplineOfCurve(const VekCurve& curve, const VekCrvLimits& limits, double tolerance) {
  RequireInterval(limits.low, limits.high);
  if (curve.AsLine()) return Segment(curve.EvalPoint(limits.low), curve.EvalPoint(limits.high), 3, limits);
  if (const auto* nurbs = LeafOf(curve).As<VekNurbsCurve>()) {
    if (auto exact = ExactSpline(nurbs->GetData(), 3, limits)) return std::move(*exact);
  }
  // The row holds the first derivative followed by the second, six numbers in all. The side
  // matters at breaks, where the derivatives from left and right may differ.
  const auto derivatives = [&](double t, bool from_left) {
    const VekCrvEvalResult jet = curve.Eval(t, 2, SideOf(from_left));
    return Flattened(std::array{jet.d1, jet.d2});
  };
  return Approximate<VekMathPoint>([&](double t) { return curve.EvalPoint(t); }, 3, limits,
                                   {.tolerance = tolerance,
                                    .breaks = curve.GetKnots(limits, 2),
                                    .seeds = curve.GetKnots(limits),
                                    .derivatives = derivatives});
}

VekFittedSpline VekSplineOfPCurve(const VekPCurve& curve, const VekCrvLimits& limits, double tolerance) {
  RequireInterval(limits.low, limits.high);
  if (curve.As<VekPLine>()) return Segment(curve.EvalUV(limits.low), curve.EvalUV(limits.high), 2, limits);
  if (const auto* nurbs = curve.As<VekPNurbs>()) {
    if (auto exact = ExactSpline(nurbs->GetData(), 2, limits)) return std::move(*exact);
  }
  VekSplineApproximation options{.tolerance = tolerance};
  // Below continuity 2 the second derivative may jump at the knot, which a smooth piece could not
  // follow, so the knot becomes a break. Smoother knots are passed on only as seeds.
  for (const VekKnot& knot : curve.GetInnerUVKnots(limits)) {
    (knot.continuity < 2 ? options.breaks : options.seeds).push_back(knot.param);
  }
  options.derivatives = [&](double t, bool from_left) {
    const VekPCrvEvalResult jet = curve.EvalUV(t, 2, SideOf(from_left));
    return Flattened(std::array{jet.d1, jet.d2});
  };
  // The exact and fitted parameters are compared on the curve's own surface, so `tolerance` is a
  // length in space here as well.
  return Approximate<VekSurParam>([&](double t) { return curve.EvalUV(t); }, 2, limits,
                                  MeasuredOn(curve.GetSurface(), options));
}

VekFitted<VekNurbsCurve> VekCreateCrvFittingToNurbsCrv(VekGeoFactory& factory, const VekCurve& curve,
                                                       const VekCrvLimits& limits, double tolerance) {
  const VekFittedSpline fit = VekSplineOfCurve(curve, limits, tolerance);
  return {VekCreateNurbsCurve(factory, fit.spline), fit.deviation};
}

VekFitted<VekNurbsSurface> VekCreateSurFittingToNurbsSur(VekGeoFactory& factory, const VekSurface& surface,
                                                         const VekSurLimits& limits, double tolerance) {
  // Describes one parameter direction for the fit: its range, the knots requested with order 2,
  // all knots, and a final 1 where the iso shape is a line, since a linear piece reproduces that
  // exactly, or 5 otherwise.
  const auto direction = [&](VekSurDirection d) {
    return VekSplineDirection{limits[d].low, limits[d].high, surface.GetKnots(d, limits[d], 2),
                              surface.GetKnots(d, limits[d]), surface.GetIsoShape(d) == VekIsoShape::kLine ? 1 : 5};
  };
  return VekApproximateSurface(
      factory, [&](const VekSurParam& param) { return surface.EvalPoint(param); }, direction(VekSurDirection::kU),
      direction(VekSurDirection::kV), tolerance);
}
