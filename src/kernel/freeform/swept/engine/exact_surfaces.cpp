/*
 * Looks for a simple surface that carries one arc of the profile along a strip of the guide. The
 * constructor samples the guide once, and Find crosses these samples with some of the profile arc
 * to get a grid of points. Elementary surfaces are fitted to the grid first; an extrusion or a
 * revolution is the last resort. The answer is a SheetChart: the surface with its limits set, a
 * map from profile and guide parameters to (u, v), and a description of that map.
 */
#include "freeform/swept/engine/exact_surfaces.h"

#include <vek/geometry/factory.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces.h>

namespace vek::freeform {
namespace {

// The charts step from the middle row and column to their neighbours on both sides, so a grid must
// have at least three of each.
constexpr int kLeastSamples = 9;
constexpr std::array kDirections{VekSurDirection::kU, VekSurDirection::kV};

bool IsStraightOrCircular(const VekFrFArc& arc, double tolerance) {
  constexpr std::size_t kMaxKnots = 8;
  if (arc.curve->AsLine() || arc.curve->AsCircle()) return true;
  // The knot count is tested first, so a curve with more than eight inner knots is refused without
  // running the recognition, even if it is straight.
  return arc.curve->GetInnerKnots(arc.limits).size() <= kMaxKnots &&
         (VekRecognizeLine(*arc.curve, arc.limits, tolerance) || VekRecognizeCircle(*arc.curve, arc.limits, tolerance));
}

template <class PointAt>
bool Matches(const PointGrid& grid, double tolerance, PointAt point_at) {
  for (int row = 0; row < grid.GetRowCount(); ++row) {
    for (int column = 0; column < grid.GetColumnCount(); ++column) {
      // Written as a negation so that a distance that is not a number counts as a miss.
      if (!(grid.At(row, column).DistanceTo(point_at(row, column)) <= tolerance)) return false;
    }
  }
  return true;
}

/// False when the surface does not reach that far.
bool Limit(VekSurface& surface, VekSurLimits limits, double tolerance) {
  const VekSurLimits domain = surface.GetMaxLimits();
  for (VekSurDirection direction : kDirections) {
    VekCrvLimits& range = limits[direction];
    // A periodic range may start anywhere, but may exceed one turn only by the tolerance and is
    // then cut to exactly one. With period 6.283 and tolerance 0.001, the range from 1 to 7.2835
    // ends at 7.283.
    if (const auto period = surface.GetPeriod(direction)) {
      if (range.Span() > *period + tolerance) return false;
      range.high = std::min(range.high, range.low + *period);
    } else {
      if (!domain[direction].Contains(range, tolerance)) return false;
      range = range.Intersection(domain[direction]);
    }
  }
  // The surface is changed only after both directions have passed, so a refusal leaves its limits
  // as they were.
  if (!limits.IsValid()) return false;
  surface.SetLimits(limits);
  return true;
}

/// From the derivatives of (u, v) by the parameters of the profile and of the guide.
VekExtrudedSweepSurface::Parametrization Describe(const VekSurParam& across, const VekSurParam& along, bool is_affine) {
  // The comparison is relative, so it does not depend on the scale of the parameters.
  const auto is_along_u = [](const VekSurParam& vector) { return std::abs(vector.v) <= 1e-9 * std::abs(vector.u); };
  const auto is_along_v = [](const VekSurParam& vector) { return std::abs(vector.u) <= 1e-9 * std::abs(vector.v); };
  const auto sign = [](double value) { return value < 0 ? -1 : 1; };
  // For across = (2, 0) and along = (0, -3) the result is {true, false, 1, -1}. The second flag is
  // set when the profile runs along v instead.
  if (is_affine && is_along_u(across) && is_along_v(along)) return {true, false, sign(across.u), sign(along.v)};
  if (is_affine && is_along_v(across) && is_along_u(along)) return {true, true, sign(across.v), sign(along.u)};
  // For a skewed or curved map only the orientation remains, as the sign of the cross product.
  return {false, false, sign(across.Cross(along)), 1};
}

/// The map that the middle of the grid suggests. It also holds at poles, and for a tube that crosses its axis.
std::optional<SheetChart> MakeAffineChart(VekElementarySurface& surface, const PointGrid& grid, double tolerance) {
  const int row = grid.GetRowCount() / 2, column = grid.GetColumnCount() / 2;
  const VekSurParam center = surface.GetParam(grid.At(row, column));
  // Taken in the period nearest to the centre. Across a seam, u = 0.1 seen from 6.2 gives about
  // 0.18, not -6.1.
  const auto offset = [&](int i, int j) {
    return surface.NearestPeriodic(surface.GetParam(grid.At(i, j)), center) - center;
  };
  VekSurParamMap map;
  // For an affine map a difference quotient is exact at any step, so the two neighbours of the
  // middle suffice.
  map.u_image =
      (offset(row + 1, column) - offset(row - 1, column)) / (grid.on_profile[row + 1] - grid.on_profile[row - 1]);
  map.v_image =
      (offset(row, column + 1) - offset(row, column - 1)) / (grid.on_guide[column + 1] - grid.on_guide[column - 1]);
  for (VekSurParam* image : {&map.u_image, &map.v_image}) {
    for (VekSurDirection direction : kDirections) {
      // A component this small is rounding noise. Setting it to zero makes the image run exactly
      // along an iso-line.
      if (std::abs((*image)[direction]) < 1e-9 * image->Norm()) (*image)[direction] = 0;
    }
  }
  // Chosen so that the middle of the grid maps to `center`.
  map.origin = center - map.MapVector({grid.on_profile[row], grid.on_guide[column]});
  const auto mapped = [&](int i, int j) { return surface.EvalPoint(map.Map({grid.on_profile[i], grid.on_guide[j]})); };
  const VekSurLimits swept{{grid.on_profile.front(), grid.on_profile.back()},
                           {grid.on_guide.front(), grid.on_guide.back()}};
  // The match is made in space, so parameters that are ambiguous do not matter. A candidate that
  // fails here keeps its limits and can still be tried with a projected chart.
  if (!Matches(grid, tolerance, mapped) || !Limit(surface, map.MapLimits(swept), tolerance)) return std::nullopt;
  // The chart outlives this call, so it holds its own copy of the map.
  return SheetChart{&surface,
                    [map](double p, double t) {
                      return map.Map({p, t});
                    },
                    Describe(map.u_image, map.v_image, true)};
}

bool IsPole(const VekSurface& surface, const VekSurParam& param) {
  // Where u can change without moving the point, the derivative by u vanishes.
  return surface.Eval(param).du.Norm() < 10 * VekMathLooseEpsilon;
}

/// The box of the grid's parameters, followed continuously from its middle; nothing when they jump or come near to a
/// whole turn, since a point would then not tell its parameters.
std::optional<VekSurLimits> FindParamBox(const VekElementarySurface& surface, const PointGrid& grid) {
  const VekSurParam center = surface.GetParam(grid.At(grid.GetRowCount() / 2, grid.GetColumnCount() / 2));
  VekSurLimits box = VekSurLimits::Between(center, center);
  bool jumps = false;
  const auto follow = [&](int row, int column, const VekSurParam& from) {
    VekSurParam param = surface.NearestPeriodic(surface.GetParam(grid.At(row, column)), from);
    // Projection gives an arbitrary u at a pole. Keeping the neighbour's stops it from stretching
    // the box or passing for a jump.
    if (IsPole(surface, param)) param.u = from.u;
    for (VekSurDirection direction : kDirections) {
      const auto period = surface.GetPeriod(direction);
      // A step of more than a third of a turn could nearly as well have gone the other way round,
      // so the path is no longer certain.
      jumps |= period && std::abs(param[direction] - from[direction]) > *period / 3;
    }
    box = box.Union(param);
    return param;
  };
  // The walk goes from the middle up and down the middle column, and from each point there to both
  // sides. Each step thus compares with a neighbour that is already unwound.
  for (int row_step : {-1, 1}) {
    VekSurParam on_column = center;
    for (int row = grid.GetRowCount() / 2; row >= 0 && row < grid.GetRowCount(); row += row_step) {
      on_column = follow(row, grid.GetColumnCount() / 2, on_column);
      for (int step : {-1, 1}) {
        VekSurParam param = on_column;
        for (int column = grid.GetColumnCount() / 2 + step; column >= 0 && column < grid.GetColumnCount();
             column += step) {
          param = follow(row, column, param);
        }
      }
    }
  }
  const VekSurLimits domain = surface.GetMaxLimits();
  for (VekSurDirection direction : kDirections) {
    // The borders may bulge between the samples.
    box[direction] = box[direction].Inflated(0.03 * box[direction].Span());
    const auto period = surface.GetPeriod(direction);
    if (!period) box[direction] = box[direction].Intersection(domain[direction]);
    // The margin counts as well: samples that span 350 of 360 degrees reach 360.5 with 3 percent
    // more and are refused.
    jumps |= period && box[direction].Span() >= *period;
  }
  if (jumps) return std::nullopt;
  return box;
}

/// Each true point is projected onto the surface.
std::optional<SheetChart> MakeProjectedChart(VekElementarySurface& surface, const Strip& strip, int profile_arc,
                                             const PointGrid& grid) {
  const auto box = FindParamBox(surface, grid);
  // The box has already been cut to the domain, so no tolerance is needed.
  if (!box || !Limit(surface, *box, 0)) return std::nullopt;
  const VekSurParam middle{grid.on_profile[grid.GetRowCount() / 2], grid.on_guide[grid.GetColumnCount() / 2]};
  // Surface and strip are captured by reference and must live as long as the chart.
  const auto map = [&surface, &strip, profile_arc, middle](double p, double t) {
    const auto project = [&](const VekSurParam& place) {
      // The probe fixes the point on the profile and the controls fix the section, so together
      // they give the true swept point.
      return surface.GetParam(strip.MakeProbe({profile_arc, place.u}, 0).EvalPoint(strip.EvalControls(place.v)));
    };
    const VekSurParam place{p, t};
    VekSurParam param = project(place);
    // At a pole, u comes from a point 1e-4 of the way towards the middle of the grid, while v
    // stays that of the pole.
    if (IsPole(surface, param)) param.u = project(place + 1e-4 * (middle - place)).u;
    return param;
  };
  // Both differences step towards higher parameters. Describe uses only the sign of their cross
  // product here, so they need not be divided by the step.
  const VekSurParam center = map(middle.u, middle.v);
  const VekSurParam across = map(std::lerp(middle.u, grid.on_profile.back(), 1e-3), middle.v) - center;
  const VekSurParam along = map(middle.u, std::lerp(middle.v, grid.on_guide.back(), 1e-3)) - center;
  return SheetChart{&surface, map, Describe(across, along, false)};
}

}  // namespace

SimpleSurfaceFinder::SimpleSurfaceFinder(const Strip& strip)
    : strip_(strip), exact_tolerance_(10 * strip.GetContext().path.GetTolerance().SmallLength()) {
  const SweepContext& context = strip.GetContext();
  may_be_exact_ =
      context.sections.WantsExactSurfaces() && IsStraightOrCircular(strip.GetStretch().arc, exact_tolerance_);
  // Leaving `on_guide_` empty is what tells Find that there is nothing to look for.
  if (!may_be_exact_ && !context.settings.detects_planes && !context.settings.detects_canonic_surfaces) return;
  // The controls depend on the guide alone, so they are evaluated once and reused for each profile
  // arc.
  on_guide_ = strip.SampleGuide(strip.GetLimits(), kLeastSamples, 2);
  for (VekCrvParam t : on_guide_) controls_.push_back(strip.EvalControls(t));
}

std::optional<SheetChart> SimpleSurfaceFinder::Find(int profile_arc) const {
  if (on_guide_.empty()) return std::nullopt;
  const SweepContext& context = strip_.GetContext();
  const PointGrid grid = Sample(profile_arc);
  std::optional<SheetChart> chart;
  // The exact pass ignores the detection settings and looks for all kinds, but at the tight
  // tolerance.
  if (may_be_exact_) chart = FindElementary(profile_arc, grid, exact_tolerance_, true, true);
  if (!chart) {
    // The second pass may fit more loosely, yet looks only for the kinds that the settings ask
    // for.
    chart = FindElementary(profile_arc, grid, context.path.GetTolerance().Resolution() / 2,
                           context.settings.detects_planes, context.settings.detects_canonic_surfaces);
  }
  // Reads as (chart || !may_be_exact_) ? chart : FindRigid(...), so a rigid surface is tried only
  // when both passes found nothing and an exact one is possible.
  return chart || !may_be_exact_ ? chart : FindRigid(profile_arc, grid);
}

PointGrid SimpleSurfaceFinder::Sample(int profile_arc) const {
  PointGrid grid{strip_.SampleProfile(profile_arc, kLeastSamples, 2), on_guide_, {}};
  grid.points.reserve(grid.on_profile.size() * on_guide_.size());
  // The profile runs in the outer loop and the guide in the inner one, the order in which
  // PointGrid::At reads the points.
  for (VekCrvParam param : grid.on_profile) {
    const Probe probe = strip_.MakeProbe({profile_arc, param}, 0);
    for (const std::vector<double>& controls : controls_) grid.points.push_back(probe.EvalPoint(controls));
  }
  return grid;
}

std::optional<SheetChart> SimpleSurfaceFinder::FindElementary(int profile_arc, const PointGrid& grid, double tolerance,
                                                              bool planes, bool others) const {
  VekGeoFactory& factory = strip_.GetContext().factory;
  std::vector<VekElementarySurface*> candidates;
  // Once a plane fits, the other kinds are not fitted, even if neither chart can then be made on
  // it.
  if (VekElementarySurface* plane = planes ? FitPlane(factory, grid, tolerance) : nullptr) {
    candidates = {plane};
  } else if (others) {
    candidates = FitCanonicSurfaces(factory, grid, tolerance);
  }
  // All candidates get their chance at an affine map before any is projected, as it needs no
  // projection at each evaluation. It must meet the exact tolerance even in the looser pass.
  for (VekElementarySurface* surface : candidates) {
    if (auto chart = MakeAffineChart(*surface, grid, exact_tolerance_)) return chart;
  }
  for (VekElementarySurface* surface : candidates) {
    if (auto chart = MakeProjectedChart(*surface, strip_, profile_arc, grid)) return chart;
  }
  return std::nullopt;
}

/// The extrusion or the revolution of the first section, where the sections move as the guide does.
std::optional<SheetChart> SimpleSurfaceFinder::FindRigid(int profile_arc, const PointGrid& grid) const {
  const VekCurve& guide = *strip_.GetStretch().arc.curve;
  const VekCrvLimits& limits = strip_.GetLimits();
  const auto circle = guide.AsCircle();
  // Travel per unit of the guide parameter, read off the first row; it is used only when the guide
  // is not a circle.
  const VekMathVector velocity = (grid.At(0, grid.GetColumnCount() - 1) - grid.At(0, 0)) / limits.Span();
  const auto moved = [&](int row, int column) {
    const double travel = grid.on_guide[column] - limits.low;
    if (!circle) return grid.At(row, 0) + travel * velocity;
    // Dividing by the scale turns travel into an angle: 10 along a circle of scale 5 is a turn of
    // 2 radians.
    return circle->center +
           (grid.At(row, 0) - circle->center).Rotated(circle->GetPlane().GetNormal(), travel / circle->scale);
  };
  // Tested before the section curve and the surface are created, so a mismatch creates neither.
  if (!Matches(grid, exact_tolerance_, moved)) return std::nullopt;

  const SweepContext& context = strip_.GetContext();
  // Taken at the low limit, from which the travel is counted, so v starts at 0 there.
  VekCurve& section = *strip_.CreateSectionCurve(profile_arc, limits.low);
  VekSurface* surface = nullptr;
  if (circle) {
    surface = context.factory.CreateRevolutionSurface(section, circle->center, circle->GetPlane().GetNormal(),
                                                      {0, limits.Span() / circle->scale});
  } else {
    // Here v is a length: a span of 4 at speed 0.5 gives limits from 0 to 2. For the revolution it
    // is an angle.
    surface = context.factory.CreateTabulatedCylinder(section, velocity, {0, velocity.Norm() * limits.Span()});
  }
  // The strip is captured by reference instead of `this`, so the chart depends on the strip but
  // not on the finder. Both kinds of v grow evenly with t, so the same fraction of the range
  // serves for either.
  const auto map = [&strip = strip_, profile_arc, v = surface->GetLimits().v](double p, double t) {
    return VekSurParam{strip.IsCarried() ? p : strip.ToSectionParam({profile_arc, p}),
                       v.At(strip.GetLimits().FractionOf(t))};
  };
  // The profile runs along u and the guide upwards along v. Only u can be reversed, when the
  // section is not carried and its arc is oriented backwards.
  return SheetChart{
      surface, map, {true, false, strip_.IsCarried() ? 1 : context.profile.GetArc(profile_arc).orientation, 1}};
}

}  // namespace vek::freeform
