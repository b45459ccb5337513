/*
 * Extends a curve past one end of the given limits until the added part has the requested length,
 * and returns a new curve over the limits and the extension together. CreateExtrapolation guesses
 * a parameter span from the speed at the end, lets CopyReaching build the longer curve, measures
 * the added part and retries with a larger span if it is too short. CopyReaching keeps the curve's
 * own geometry where its domain or period suffices. Otherwise Continued takes or fits NURBS data,
 * and AddParabola appends one polynomial piece to it. A periodic curve stops growing at one full
 * period, whatever length that gives.
 */
#include <vek/geometry/operators/extrapolation.h>

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/length.h>

#include "geometry/operators/operator_errors.h"
#include "geometry/operators/sampling.h"

using namespace vek::geometry;

namespace {

VekMathVector Lifted(const VekSurParam& v) { return {v.u, v.v, 0}; }

/// Adds a parabola that leaves one end of a NURBS with its velocity and curvature, and so never slows down.
/// `moved(point, vector)` displaces a control point; the derivatives are by the parameter.
template <class Data, class Move>
void AddParabola(Data& data, bool at_high_end, double span, VekMathVector d1, const VekMathVector& d2,
                 const Move& moved) {
  VekKnotVector& basis = data.knots;
  const int degree = basis.degree;
  // Only the part of the second derivative across the velocity is kept. It alone determines the
  // curvature, and being perpendicular to d1 it can only add to the speed along the new piece.
  const VekMathVector bend = d2.Rejection(d1.Normalized()) * (span * span / 2);
  d1 *= at_high_end ? span : -span;
  // Taken by value, because the insertions below change which point is the last or first one.
  const auto end = at_high_end ? data.points.back() : data.points.front();
  for (int i = 1; i <= degree; ++i) {
    // With s running from 0 to 1 over the new piece, the Bezier coefficients of s are i/degree and
    // those of s squared are i(i-1)/(degree(degree-1)). Degree 3 gives 1/3, 2/3, 1 and 0, 1/3, 1.
    // Degree 1 cannot hold the square, so the piece is then a straight line.
    const double square_share = degree > 1 ? double(i * (i - 1)) / (degree * (degree - 1)) : 0;
    const auto point = moved(end, d1 * (double(i) / degree) + bend * square_share);
    // At the low end each point goes in front of the previous one, so the farthest ends up first.
    data.points.insert(at_high_end ? data.points.end() : data.points.begin(), point);
  }
  if (!data.weights.empty()) {
    // Repeating the end weight for all new points makes the weights cancel within the added piece,
    // which leaves it the plain polynomial computed above.
    const double weight = at_high_end ? data.weights.back() : data.weights.front();
    data.weights.insert(at_high_end ? data.weights.end() : data.weights.begin(), degree, weight);
  }
  // The old end must be a clamped knot of multiplicity degree + 1. It drops to degree, because the
  // end point is now shared by both pieces, and the new end gets degree + 1. The multiplicities
  // thus grow by degree in total, as many as the points added.
  const double knot = at_high_end ? basis.knots.back() + span : basis.knots.front() - span;
  (at_high_end ? basis.multiplicities.back() : basis.multiplicities.front()) = degree;
  basis.knots.insert(at_high_end ? basis.knots.end() : basis.knots.begin(), knot);
  basis.multiplicities.insert(at_high_end ? basis.multiplicities.end() : basis.multiplicities.begin(), degree + 1);
}

/// A new curve that continues a free-form one by `span` past an end of its maximal limits.
VekCurve* Continued(VekGeoFactory& factory, const VekCurve& curve, bool at_high_end, double span) {
  const VekCrvLimits domain = curve.GetMaxLimits();
  const double end = at_high_end ? domain.high : domain.low, tolerance = factory.GetTolerance().SmallLength();
  // Derivatives are taken from inside the domain, since there is nothing on the other side of its
  // end.
  const VekKnotSide side = at_high_end ? VekKnotSide::kBefore : VekKnotSide::kAfter;
  if (const VekPCurve* pcurve = curve.As<VekPCurve>()) {
    const VekPNurbs* nurbs = curve.As<VekPNurbs>();
    if (!nurbs)
      nurbs = VekCreatePNurbs(factory, pcurve->GetSurface(), VekSplineOfPCurve(*pcurve, domain, tolerance).spline);
    VekPNurbsData data = nurbs->GetData();
    // The jet comes from the curve itself even when the poles come from a fit, so the continuation
    // follows the exact end derivatives.
    const VekPCrvEvalResult jet = pcurve->EvalUV(end, 2, side);
    AddParabola(data, at_high_end, span, Lifted(jet.d1), Lifted(jet.d2),
                [](const VekSurParam& point, const VekMathVector& step) {
                  return point + VekSurParam{step.x, step.y};
                });
    return factory.CreatePNurbs(pcurve->GetSurface(), data);
  }
  const VekNurbsCurve* nurbs = curve.As<VekNurbsCurve>();
  if (!nurbs) nurbs = VekCreateCrvFittingToNurbsCrv(factory, curve, domain, tolerance).geometry;
  VekNurbsCurveData data = nurbs->GetData();
  const VekCrvEvalResult jet = curve.Eval(end, 2, side);
  // The speed is judged by the distance it would cover over the whole domain. If that is within
  // tolerance, the derivatives give no usable direction, and the curve goes on straight along its
  // tangent.
  const bool is_stalled = jet.d1.Norm() * domain.Span() <= tolerance;
  AddParabola(data, at_high_end, span, is_stalled ? curve.EvalTangent(end, side) : jet.d1,
              is_stalled ? VekMathVector() : jet.d2, std::plus());
  return factory.CreateNurbsCurve(data);
}

// Returns a curve whose limits are exactly `wanted`. Only the end chosen by at_high_end is checked
// against the domain, so the other end of `wanted` must already lie inside it.
VekCurve* CopyReaching(VekGeoFactory& factory, const VekCurve& curve, const VekCrvLimits& wanted, bool at_high_end) {
  if (const VekPLine* line = curve.As<VekPLine>()) {
    // A line in parameter space is defined by origin and velocity alone, so wider limits are all
    // it needs.
    return factory.CreatePLine(line->GetSurface(), line->GetOrigin(), line->GetVelocity(), wanted);
  }
  const VekCrvLimits domain = curve.GetMaxLimits();
  const double missing = at_high_end ? wanted.high - domain.high : domain.low - wanted.low;
  // The small surplus keeps the wanted end inside the new domain despite rounding, and SetLimits
  // then trims it off. For a domain 0 to 1 and wanted limits 0 to 1.5, the piece added is
  // 0.5000015 long.
  VekCurve* copy = curve.GetPeriod() || missing <= 0
                       ? VekCloneManager(factory, VekCloneManager::Depth::kShareGeometry).ComputeImage(&curve)
                       : Continued(factory, curve, at_high_end, missing + 1e-6 * wanted.Span());
  copy->SetLimits(wanted);
  return copy;
}

}  // namespace

VekCurve* CreateExtrapolation(VekGeoFactory& factory, const VekCurve& curve, const VekCrvLimits& limits,
                              VekOrientation side, double length) {
  RequireInterval(limits.low, limits.high);
  RequirePositive(length, "The length of an extrapolation");
  if (side != kVekPositive && side != kVekNegative) ThrowInvalidInput("The side of an extrapolation must be +1 or -1.");
  const VekCurve& leaf = LeafOf(curve);
  const bool at_high_end = side == kVekPositive;
  const double end = at_high_end ? limits.high : limits.low;
  const double end_speed = leaf.Eval(end, 1, at_high_end ? VekKnotSide::kBefore : VekKnotSide::kAfter).d1.Norm();
  // An end that stands still would make length / speed blow up, so it counts as having speed 1.
  const double speed = end_speed * limits.Span() > factory.GetTolerance().SmallLength() ? end_speed : 1;
  // More than one period would make the curve overlap itself. With period 10 and limits spanning
  // 7, the extension gets at most 3.
  const double room = leaf.GetPeriod() ? std::max(*leaf.GetPeriod() - limits.Span(), 0.0) : VekMathInfinite;

  // Callers take parameters for lengths, so where the two are alike the extension covers both.
  double span = std::max(length / speed, std::min(length, 4 * length / speed));
  // For length 10 the first span is 20 at speed 0.5, 10 at speed 2, and 5 at speed 8, where the
  // factor 4 caps it. Retries serve curves that slow down beyond the limits. The twelfth span is
  // about 86 times the first, unless the room caps it.
  for (int attempt = 0; attempt < 12; ++attempt, span *= 1.5) {
    span = std::min(span, room);
    const VekCrvLimits added = VekCrvLimits::Between(end, end + side * span);
    VekFactoryScope scope(factory);
    VekCurve* result = CopyReaching(factory, leaf, limits.Union(added), at_high_end);
    // Once the span fills the room, a longer one is impossible, so the result is accepted even if
    // it is short. The comparison is exact because std::min returns room itself.
    if (span == room || VekCrvLength(*result, added) >= length * (1 - 1e-9)) return scope.Keep(result);
  }
  ThrowNotComputed("The curve cannot be extended by that length.");
}
