/*
 * Turns the borders of a patch at a corner into data that can slide, and turns the results back
 * into borders. Side::Of reads the rails into lines or conics on the guide's parameter;
 * SlideToMitre, Meeting and ReachOf then run Newton iterations on steps along those rails.
 * FitBorder, TrimRail and RunRailOn build new parameter curves without touching the patch, and
 * only Apply writes to it. A Side points at its patch but copies the rail lines and end
 * parameters, so it no longer matches the patch once Apply has replaced the borders. Failure to
 * converge or leaving a surface's largest limits is reported as an empty result.
 */
#include "freeform/extrusion/corner_side.h"

#include "geometry/operators/operator_errors.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/math/matrix.h>
#include <vek/math/solvers.h>

#include <algorithm>
#include <cmath>

namespace vek::freeform::corner {
namespace {

// A curve that is not a line by type still counts as one if its chord, run at even speed, stays
// within the resolution of it in space at three inner parameters. Points are compared at equal
// parameters, so a straight but unevenly parametrised rail fails too: callers rely on the line
// giving the same point as the rail at each guide parameter.
std::optional<RailLine> AsLine(const VekPCurveSpan& rail, double resolution) {
  const VekPCurve& curve = *rail.curve;
  if (const auto* line = curve.As<VekPLine>()) return RailLine{line->GetOrigin(), line->GetVelocity()};
  const VekSurParam first = curve.EvalUV(rail.start), last = curve.EvalUV(rail.end);
  if (rail.end == rail.start) return std::nullopt;
  // The origin is carried back to parameter 0. A rail from u = 1 at parameter 2 to u = 9 at
  // parameter 6 has velocity 2 and origin 1 - 2 * 2 = -3, so that At(2) is 1 again.
  const RailLine line{first - rail.start * (last - first) / (rail.end - rail.start),
                      (last - first) / (rail.end - rail.start)};
  const VekSurface& surface = curve.GetSurface();
  for (const double fraction : {0.25, 0.5, 0.75}) {
    const double t = rail.At(fraction);
    if (surface.EvalPoint(line.At(t)).DistanceTo(curve.EvalPoint(t)) > resolution) return std::nullopt;
  }
  return line;
}

}  // namespace

bool TurnsTooFar(const Corner& corner) {
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN and
  // the comparison would be false whatever the turn; hence the clamp.
  return std::acos(std::clamp(corner.arriving.Dot(corner.leaving), -1.0, 1.0)) > kLargestTurn;
}

// Newton on the signed distance to the mitre. The step is in units of `direction`, hence of the
// guide's parameter when a rail's velocity is passed, and may be negative.
std::optional<double> SlideToMitre(const VekSurface& surface, const VekSurParam& start, const VekSurParam& direction,
                                   const Mitre& mitre, double resolution) {
  const VekSurLimits room = surface.GetMaxLimits();
  double step = 0;
  for (int iteration = 0; iteration < 60; ++iteration) {
    const VekSurParam place = start + step * direction;
    // Leaving the surface's largest limits ends the search rather than being clamped back; the
    // clamp below only absorbs the rounding that this tolerance lets through.
    if (!room.Contains(place, 1e-9 * (1 + std::abs(step)))) return std::nullopt;
    const VekSurEvalResult jet = surface.Eval(room.Clamp(place), 1);
    const double side = mitre.Side(jet.point);
    if (std::abs(side) <= 1e-3 * resolution) return step;
    const double slope = (jet.du * direction.u + jet.dv * direction.v).Dot(mitre.normal);
    // The path runs parallel to the mitre here, and dividing by the slope would throw the step far
    // away.
    if (std::abs(slope) <= 1e-12) return std::nullopt;
    step -= side / slope;
  }
  return std::nullopt;
}

std::optional<Side> Side::Of(const Patch& patch, bool at_end, double resolution, bool curved) {
  Side side{patch, at_end};
  for (const Patch::Side rail : {Patch::kStartRail, Patch::kEndRail}) {
    if (!patch.HasBorder(rail)) continue;
    const int k = rail - Patch::kStartRail;
    const VekPCurveSpan& border = patch.borders[rail];
    // Steps are counted from this parameter, so step 0 is the section as it stands now.
    side.ends_[k] = at_end ? border.end : border.start;
    std::optional<RailLine> line = AsLine(border, resolution);
    if (!line && curved) {
      if (const auto* conic = border.curve->As<VekPConic>()) {
        side.conics_[k] = conic;
        const VekPCrvEvalResult jet = conic->EvalUV(side.ends_[k], 1);
        // Shifted so that the tangent line, too, runs on the rail's own parameter: At(ends_[k])
        // gives the conic's point.
        line = RailLine{jet.point - side.ends_[k] * jet.d1, jet.d1};  // Its tangent at the corner.
      }
    }
    if (!line || line->velocity == VekSurParam{}) return std::nullopt;
    side.rails_[k] = *line;
  }
  if (!side.rails_[0] && !side.rails_[1]) return std::nullopt;
  // A patch with a single rail slides its whole section by that rail's velocity, so both ends of
  // the blend get the same direction.
  if (!side.rails_[0]) side.slide_[0] = side.rails_[1]->velocity;
  if (!side.rails_[1]) side.slide_[1] = side.rails_[0]->velocity;
  for (int k = 0; k < 2; ++k) {
    if (side.rails_[k]) side.slide_[k] = side.rails_[k]->velocity;
  }
  return side;
}

std::optional<MeetingPoint> Meeting::Solve(double fraction, const MeetingPoint* near) const {
  std::array<double, 3> at{0, 0, fraction};
  if (near) {
    // The unknowns are the arriving step, the leaving step and the leaving fraction. At fractions
    // 0 and 1 the last is pinned, even when starting from a neighbour whose fraction had drifted.
    const bool floats = floats_ && fraction > 0 && fraction < 1;  // Rails meet rails.
    at = {near->steps[0], near->steps[1], floats ? near->fraction_after : fraction};
  } else {
    // A side that curves away may only reach the others' surface off that plane.
    at[0] =
        SlideToMitre(before_.GetSurface(), before_.GetStart(fraction), before_.GetSlide(fraction), mitre_, resolution_)
            .value_or(0);
    at[1] = SlideToMitre(after_.GetSurface(), after_.GetStart(fraction), after_.GetSlide(fraction), mitre_, resolution_)
                .value_or(0);
  }
  std::optional<double> gap = GapAt(fraction, at);
  if (!gap) return std::nullopt;
  // The two steps are solved first with the leaving fraction held. It is released only if a gap
  // remains, so sections that meet at equal fractions are not left to drift along each other.
  Descend(fraction, at, *gap, false);
  const bool is_inner = fraction > 0 && fraction < 1;
  if (floats_ && *gap > 1e-4 * resolution_ && is_inner) Descend(fraction, at, *gap, true);
  // Convergence is judged by the gap alone: the least squares may settle where the two points are
  // merely closest, which is no meeting.
  if (*gap > resolution_ / 10) return std::nullopt;
  return MeetingPoint{{at[0], at[1]}, at[2]};
}

void Meeting::Descend(double fraction, std::array<double, 3>& at, double& gap, bool floats) const {
  const std::size_t unknowns = floats ? 3 : 2;
  const auto step = [&](const std::array<double, 3>& from, double) {
    const VekMathVector difference = PointBefore(fraction, from[0]) - PointAfter(from[2], from[1]);
    std::array<VekMathVector, 3> jacobian;
    const VekSurEvalResult p = before_.GetSurface().Eval(before_.At(fraction, from[0]), 1);
    const VekSurEvalResult q = after_.GetSurface().Eval(after_.At(from[2], from[1]), 1);
    const VekSurParam da = before_.GetSlide(fraction), db = after_.GetSlide(from[2]);
    jacobian[0] = p.du * da.u + p.dv * da.v;
    // Negative because the difference is arriving minus leaving; the same holds for the column of
    // the fraction.
    jacobian[1] = -(q.du * db.u + q.dv * db.v);
    if (floats) {
      const double h = 1e-6;
      // The interval is cut off at the section's ends and divided by its true width, so at
      // fraction 0 or 1 this becomes a one-sided difference.
      const double low = std::max(0.0, from[2] - h), high = std::min(1.0, from[2] + h);
      jacobian[2] = -(PointAfter(high, from[1]) - PointAfter(low, from[1])) / (high - low);
    }
    // Least squares: the points may only come close where the sides do not share a plane.
    std::array<std::array<double, 3>, 3> normal{};
    std::array<double, 3> right{};
    for (std::size_t i = 0; i < unknowns; ++i) {
      right[i] = -jacobian[i].Dot(difference);
      for (std::size_t j = 0; j < unknowns; ++j) normal[i][j] = jacobian[i].Dot(jacobian[j]);
    }
    return VekMathSolveLinear(normal, right, unknowns, 1e-14);
  };
  VekMathSolveDamped(
      at, gap, [&](const std::array<double, 3>& trial) { return GapAt(fraction, trial); },
      [](double distance) { return distance; }, step,
      {.iterations = 40, .halvings = 30, .tolerance = 1e-4 * resolution_});
}

std::optional<double> ReachOf(const Side& side, double fraction) {
  const Patch& patch = side.GetPatch();
  const VekPCurveSpan& far = patch.borders[side.IsAtEnd() ? Patch::kStartSection : Patch::kEndSection];
  std::array<double, 2> reach{};
  for (int k = 0; k < 2; ++k) {
    const VekPCurveSpan& rail = patch.borders[Patch::kStartRail + k];
    // Signed, from the corner towards the far end: an arriving rail from 0 to 10 has reach -10, a
    // leaving one from 0 to 10 has +10.
    if (rail.curve) reach[k] = side.IsAtEnd() ? rail.start - rail.end : rail.end - rail.start;
  }
  if (!far.curve) return (1 - fraction) * reach[0] + fraction * reach[1];
  // Newton on the step and the fraction along the far section, from the rails' reach at the same fraction.
  double step = (1 - fraction) * reach[0] + fraction * reach[1];
  double along = fraction;
  constexpr double h = 1e-6;
  for (int iteration = 0; iteration < 30; ++iteration) {
    // `along` may overshoot the far section during the search, up to half its length, but the
    // section is evaluated only within its ends. A solution must therefore lie on the section
    // itself.
    const double g = std::clamp(along, 0.0, 1.0);
    const VekSurParam on = far.curve->EvalUV(far.At(g));
    const VekSurParam offset = side.At(fraction, step) - on;
    if (std::hypot(offset.u, offset.v) <= 1e-12 * (1 + std::abs(step))) return step;
    // Differenced rather than taken from GetSlide, since along a conic rail the direction changes
    // with the step.
    const VekSurParam slide = (side.At(fraction, step + h) - side.At(fraction, step - h)) / (2 * h);
    const double low = std::max(0.0, g - h), high = std::min(1.0, g + h);
    const VekSurParam tangent = (far.curve->EvalUV(far.At(high)) - far.curve->EvalUV(far.At(low))) / (high - low);
    // Solves slide dstep - tangent dalong = -offset.
    const double determinant = tangent.u * slide.v - slide.u * tangent.v;
    if (std::abs(determinant) <= 1e-14) return std::nullopt;
    // Cramer's rule. With slide (1, 0), tangent (0, 1) and offset (3, -0.1) the determinant is -1,
    // so the step drops by 3 and `along` by 0.1, which cancels the offset.
    step += (offset.u * tangent.v - offset.v * tangent.u) / determinant;
    along += (slide.u * offset.v - slide.v * offset.u) / -determinant;
    if (along < -0.5 || along > 1.5) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<VekPCurveSpan> FitBorder(VekSurface& surface, const std::function<std::optional<VekSurParam>(double)>& at,
                                       double start, double end) {
  constexpr int kMostSamples = 4096;
  VekGeoFactory& factory = surface.GetFactory();
  int samples = 0;
  const auto function = [&](double t) {
    // Throwing is the way out of the fitter from inside its callback; VekCatch below turns it into
    // an empty result.
    if (++samples > kMostSamples) geometry::ThrowNotComputed("the cut takes too many samples to fit");
    const std::optional<VekSurParam> place = at(t);
    if (!place) geometry::ThrowNotComputed("the cut has no point there");
    return *place;
  };
  VekSplineApproximation options;
  options.tolerance = factory.GetResolution() / 10;
  VekFitted<VekPNurbs> fitted;
  if (VekCatch([&] { fitted = VekApproximatePCurve(factory, surface, function, {start, end}, options); }))
    return std::nullopt;
  // The fit aims at a tenth of the resolution, but a result that deviates by up to half of it is
  // still taken.
  if (!fitted.geometry || fitted.deviation > factory.GetResolution() / 2) return std::nullopt;
  return VekPCurveSpan{fitted.geometry, start, end, kVekPositive};
}

void Apply(Patch& patch, bool at_end, const TrimmedSide& trimmed) {
  patch.borders[at_end ? Patch::kEndSection : Patch::kStartSection] = trimmed.section;
  for (int k = 0; k < 2; ++k) {
    // A rail without a trimmed version keeps its present border.
    if (trimmed.rails[k]) patch.borders[Patch::kStartRail + k] = *trimmed.rails[k];
  }
  // Starts from the present limits, so they grow to take in borders run past the old section but
  // do not shrink back to a shortened patch. Each border is sampled at 17 points, both ends
  // included.
  VekSurLimits reach = patch.surface->GetLimits();
  for (const VekPCurveSpan& border : patch.borders) {
    if (!border.curve) continue;
    for (int i = 0; i <= kSamples; ++i) reach = reach.Union(border.curve->EvalUV(border.At(double(i) / kSamples)));
  }
  patch.surface->SetLimits(patch.surface->GetMaxLimits().Intersection(reach));
}

std::optional<double> RailParameterAt(const Side& side, int rail, const VekMathPoint& point, double near,
                                      double resolution) {
  const VekSurface& surface = side.GetSurface();
  const VekSurLimits room = surface.GetMaxLimits();
  double t = near;
  for (int iteration = 0; iteration < 40; ++iteration) {
    const VekSurParam place = side.RailAt(rail, t), slide = side.RailVelocity(rail, t);
    if (!room.Contains(place, 1e-9)) return std::nullopt;
    const VekSurEvalResult jet = surface.Eval(room.Clamp(place), 1);
    const VekMathVector velocity = jet.du * slide.u + jet.dv * slide.v;
    const VekMathVector offset = jet.point - point;
    // A vanishing velocity would divide by zero; the loop stops there and the test after it
    // decides whether the point was reached.
    if (offset.Norm() <= 1e-5 * resolution || velocity.Dot(velocity) == 0) break;
    // Moves to the foot of the perpendicular on the tangent: with a velocity of length 2 and an
    // offset of 6 along it, t drops by 12 / 4 = 3.
    t -= offset.Dot(velocity) / velocity.Dot(velocity);
  }
  // Checked afresh, since the last iteration moves t without testing where it lands, and with a
  // wider tolerance than the loop aims for.
  const VekSurParam place = side.RailAt(rail, t);
  if (!room.Contains(place, 1e-9) || surface.EvalPoint(room.Clamp(place)).DistanceTo(point) > resolution / 10)
    return std::nullopt;
  return t;
}

/// The rail of a side, trimmed at its parameter `at` on the corner's end; nothing where that turns it round.
std::optional<VekPCurveSpan> TrimRail(const Side& side, int rail, double at) {
  const VekPCurveSpan& border = side.GetPatch().borders[Patch::kStartRail + rail];
  const double start = side.IsAtEnd() ? border.start : at;
  const double end = side.IsAtEnd() ? at : border.end;
  // For an arriving rail from 0 to 10 with positive orientation, a cut at 12 lengthens it and one
  // at 7 shortens it, while one at 0 or below leaves nothing.
  if ((end - start) * border.orientation <= 0) return std::nullopt;
  VekSurface& surface = *side.GetPatch().surface;
  const VekCrvLimits limits = VekCrvLimits::Between(start, end);
  if (const VekPConic* conic = side.GetConic(rail)) {
    // An arc of a full period or more would overlap itself.
    if (const std::optional<double> period = conic->GetPeriod(); period && limits.Span() >= *period)
      return std::nullopt;
    return VekPCurveSpan{VekPConic::Create(surface, conic->GetShape(), limits), start, end, border.orientation};
  }
  const RailLine& line = *side.GetRail(rail);
  VekPLine* trimmed = surface.GetFactory().CreatePLine(surface, line.origin, line.velocity, limits);
  return VekPCurveSpan{trimmed, start, end, border.orientation};
}

/// A straight rail of a side that a cut ends at its parameter `at` past its far end, onto the surface run on there.
/// It runs backwards until the corner that trims that end cuts it; nothing for a curved rail or one shrunk to a point.
std::optional<VekPCurveSpan> RunRailOn(const Side& side, int rail, double at) {
  const VekPCurveSpan& border = side.GetPatch().borders[Patch::kStartRail + rail];
  const double start = side.IsAtEnd() ? border.start : at;
  const double end = side.IsAtEnd() ? at : border.end;
  if (end == start || side.GetConic(rail)) return std::nullopt;
  VekSurface& surface = *side.GetPatch().surface;
  const RailLine& line = *side.GetRail(rail);
  // The limits are put in ascending order while the span keeps its own: an arriving rail from 0 to
  // 10 cut at -2 gets limits -2 to 0 but still runs from 0 to -2.
  VekPLine* run_on =
      surface.GetFactory().CreatePLine(surface, line.origin, line.velocity, VekCrvLimits::Between(start, end));
  return VekPCurveSpan{run_on, start, end, border.orientation};
}

}  // namespace vek::freeform::corner
