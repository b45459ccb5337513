/*
 * Makes one edge from the borders that neighbouring faces have in common. A leading border, a line
 * or circle where there is one, gives the edge its curve and puts its own p-curve on first. The
 * other borders follow through AttachPCurve, which measures their gap to the finished edge and
 * chooses the way of pairing by it. HaveSameTrace stands apart and works in the parameter plane
 * alone.
 */
#include "freeform/extrusion/shared_edge.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>

namespace vek::freeform {
namespace {

/// Uneven, so that they do not fall in step with knots or with the turns of a helix.
constexpr double kSampleFractions[] = {0,     0.043, 0.117, 0.209, 0.283, 0.371, 0.449, 0.5,
                                       0.587, 0.661, 0.757, 0.829, 0.911, 0.973, 1};

bool IsExact(const VekPCurveSpan& border) { return border.curve->AsLine() || border.curve->AsCircle(); }

/// The simplest curve with the points of a border, on a parameter that runs in step with the border's.
VekCurveSpan MakeReference(const VekPCurveSpan& border) {
  VekPCurve& pcurve = *border.curve;
  VekGeoFactory& factory = pcurve.GetFactory();
  const auto on = [&](VekCurve* curve) { return VekCurveSpan{curve, border.start, border.end, border.orientation}; };
  if (const auto line = pcurve.AsLine()) return on(factory.Make<VekLine>(*line, border.GetLimits()));
  if (const auto circle = pcurve.AsCircle()) {
    const VekConic::Shape shape{circle->center, circle->first, circle->second, circle->scale};
    return on(factory.Make<VekCircle>(shape, border.GetLimits()));
  }
  VekSurface& surface = pcurve.GetSurface();
  const auto* pline = pcurve.As<VekPLine>();
  const std::optional<VekSurDirection> constant = pline ? pline->GetConstantDirection() : std::nullopt;
  // Only a p-curve along a constant parameter of a NURBS surface gives way to an iso-curve; other
  // free-form borders serve as the curve themselves.
  if (!constant || !surface.As<VekNurbsSurface>()) return on(&pcurve);
  const VekSurParam start = pcurve.EvalUV(border.start);
  const VekSurParam end = pcurve.EvalUV(border.end);
  const VekSurLimits& limits = surface.GetLimits();
  if (!limits.Contains(VekSurLimits::Between(start, end), factory.GetTolerance().LengthEpsilon())) return on(&pcurve);
  const VekSurDirection running = VekOtherDirection(*constant);
  // The limits are now the surface's running parameter, not the border's: a border going from v =
  // 5 to v = 2 gives start 5, end 2 and a negative orientation. Clamping takes off an overshoot
  // that the check above let through.
  return {factory.CreateIsoCurve(surface, *constant, limits.Clamp(start)[*constant]), limits.Clamp(start)[running],
          limits.Clamp(end)[running], start[running] < end[running] ? kVekPositive : kVekNegative};
}

}  // namespace

VekEdge& MakeSharedEdge(std::span<const VekPCurveSpan> borders, VekVertex& start, VekVertex& end) {
  const auto exact = std::ranges::find_if(borders, IsExact);
  // Needs at least one border, or front() has nothing to return.
  const VekPCurveSpan& leading = exact != borders.end() ? *exact : borders.front();
  const VekCurveSpan reference = MakeReference(leading);
  VekEdge& edge = *VekEdge::Create(*reference.curve, reference.start, reference.end, &start, &end);
  // Done ahead of the loop, which then passes over the leading border because its surface already
  // has a p-curve.
  edge.GetCurve()->AddCurve(*leading.curve,
                            VekParamMap::Through({reference.start, leading.start}, {reference.end, leading.end}));
  for (const VekPCurveSpan& border : borders) {
    if (!edge.GetCurve()->GetPCurve(border.curve->GetSurface())) AttachPCurve(edge, border);
  }
  return edge;
}

void AttachPCurve(VekEdge& edge, const VekPCurveSpan& border) {
  const auto span = edge.GetSpan();
  double gap = 0;
  for (const double fraction : kSampleFractions) {
    // Points at equal fractions are compared, so two curves of one shape still show a gap if they
    // move along it at different rates.
    gap = std::max(gap, edge.GetPoint(span.At(fraction)).DistanceTo(border.curve->EvalPoint(border.At(fraction))));
  }
  // Neighbouring surfaces mostly run in step along their border, which saves pairing the two by projection.
  if (gap <= edge.GetFactory().GetResolution()) {
    span.curve->AddCurve(*border.curve, VekParamMap::Through({span.start, border.start}, {span.end, border.end}), gap);
  } else {
    span.curve->AddFacingCurve(*border.curve, span.GetLimits(), span.orientation * border.orientation);
  }
}

bool HaveSameTrace(const VekPCurveSpan& a, const VekPCurveSpan& b) {
  return std::ranges::all_of(std::array{0.0, 1.0}, [&](double end) {
    const VekSurParam uv = a.curve->EvalUV(a.At(end));
    // With a period of 2π in u, ends at 0.1 and 0.1 + 2π count as equal, since b's end is first
    // moved next to a's.
    const VekSurParam other = a.curve->GetSurface().NearestPeriodic(b.curve->EvalUV(b.At(end)), uv);
    return uv.DistanceTo(other) <= a.curve->GetFactory().GetResolution();
  });
}

}  // namespace vek::freeform
