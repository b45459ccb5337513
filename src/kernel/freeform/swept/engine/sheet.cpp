/*
 * Makes the surface of one profile arc along a strip, the curves on it and the answers about its
 * twists. A chart ties a pair of profile and guide parameters to a point of the surface; it is
 * either given or built from the strip's fit. The curves on the surface are traced through that
 * chart and written in the simplest form that follows the trace. Twists are searched for on first
 * need and then kept, since several answers rest on them.
 */
#include "freeform/swept/engine/sheet.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>

#include "freeform/swept/engine/folds.h"

namespace vek::freeform {
namespace {

/// The longest of a few polygons of poles in one direction.
double MeasurePolygons(const VekNurbsSurfaceData& data, VekSurDirection direction) {
  // Poles are stored with v running fastest. For 4 by 3 poles, a line along u starts at pole 0, 1
  // or 2 and steps by 3, while a line along v starts at pole 0, 3 or 9 and steps by 1.
  const int u_count = data.u_knots.GetControlPointCount(), v_count = data.v_knots.GetControlPointCount();
  const bool along_u = direction == VekSurDirection::kU;
  const int count = along_u ? u_count : v_count, stride = along_u ? v_count : 1;
  const int last_line = (along_u ? v_count : u_count) - 1;
  double longest = 0;
  for (int line : {0, last_line / 2, last_line}) {
    const VekMathPoint* pole = &data.points[along_u ? line : line * v_count];
    double length = 0;
    for (int i = 1; i < count; ++i) length += pole[(i - 1) * stride].DistanceTo(pole[i * stride]);
    longest = std::max(longest, length);
  }
  return longest;
}

VekNurbsSurface* CreateFittedSurface(const Strip& strip, VekNurbsSurfaceData data) {
  VekGeoFactory& factory = strip.GetContext().factory;
  const auto range = [&](VekSurDirection direction) {
    // Parameters thus advance roughly as lengths do. The resolution is the least range, because a
    // direction whose poles coincide would otherwise get an empty one.
    return VekCrvLimits{0, std::max(MeasurePolygons(data, direction), factory.GetResolution())};
  };
  data.u_knots = data.u_knots.Rescaled(range(VekSurDirection::kU));
  data.v_knots = data.v_knots.Rescaled(range(VekSurDirection::kV));
  return factory.CreateNurbsSurface(data);
}

SheetChart MakeFittedChart(const Strip& strip, int profile_arc) {
  VekNurbsSurfaceData data = strip.MakeSurfaceData(profile_arc, strip.GetFit());
  // Read before `data` is moved away and its knots are rescaled: the map needs the limits in the
  // section's own parameters.
  const VekCrvLimits on_section = data.u_knots.GetLimits();
  VekSurface* surface = CreateFittedSurface(strip, std::move(data));
  const auto map = [&strip, profile_arc, on_section, limits = surface->GetLimits()](double p, double t) {
    // Rescaling the knots is linear, so fractions carry over: section parameter 0.25 on [0, 1]
    // becomes u = 10 on a surface that runs from 0 to 40. The map refers to the strip at each call
    // and must not outlive it.
    return limits.At(on_section.FractionOf(strip.ToSectionParam({profile_arc, p})), strip.GetLimits().FractionOf(t));
  };
  return {surface, map, {true, false, strip.GetContext().profile.GetArc(profile_arc).orientation, 1}};
}

/// Makes the p-curve of a rail or a section on the parameter of the curve that it follows, as simple as it can be.
class TraceMaker {
 public:
  using Trace = std::function<VekSurParam(double)>;

  TraceMaker(VekSurface& surface, Trace trace, const VekCurve& followed, const VekCrvLimits& limits)
      : surface_(surface), trace_(std::move(trace)), followed_(followed), limits_(limits) {
    for (std::size_t i = 0; i < kFractions.size(); ++i) samples_[i] = trace_(limits.At(kFractions[i]));
  }

  // Forms are tried from the simplest to the most general, and the approximation is reached only
  // when neither a line nor a conic fits. The result is null when the trace is a single point in
  // space.
  VekPCurve* Run() const {
    if (StandsStill()) return nullptr;
    if (VekPCurve* line = TryLine()) return line;
    if (VekPCurve* conic = TryConic()) return conic;
    const VekSplineApproximation options{.tolerance = Factory().GetResolution() / 50,
                                         .breaks = followed_.GetKnots(limits_, 2),
                                         .seeds = followed_.GetKnots(limits_)};
    return VekApproximatePCurve(Factory(), surface_, trace_, limits_, options).geometry;
  }

 private:
  static constexpr std::array kFractions{0.0, 0.09, 0.23, 0.38, 0.5, 0.61, 0.79, 0.93, 1.0};

  VekGeoFactory& Factory() const { return surface_.GetFactory(); }

  bool StandsStill() const {
    // Measured in space and not in parameters, since a trace may cross a whole side of the surface
    // that is collapsed to a point.
    const VekMathPoint start = surface_.EvalPoint(samples_.front());
    return std::ranges::all_of(samples_, [&](const VekSurParam& sample) {
      return surface_.EvalPoint(sample).DistanceTo(start) <= Factory().GetResolution();
    });
  }

  bool Follows(const Trace& candidate) const {
    for (std::size_t i = 0; i < kFractions.size(); ++i) {
      const double distance = candidate(limits_.At(kFractions[i])).DistanceTo(samples_[i]);
      // Compares places at equal parameters, so a candidate with the right shape but another pace
      // is refused. A NaN fails as well.
      if (!(distance <= Factory().GetTolerance().SmallLength())) return false;
    }
    return true;
  }

  VekPCurve* TryLine() const {
    const VekSurParam velocity = (samples_.back() - samples_.front()) / limits_.Span();
    // The origin is the place at parameter 0, not at the start. On [2, 6] with u going from 10 to
    // 18, the velocity is 2 and the origin 6, so x = 6 gives 18 again.
    const VekSurParam origin = samples_.front() - limits_.low * velocity;
    if (!Follows([&](double x) { return origin + x * velocity; })) return nullptr;
    return Factory().CreatePLine(surface_, origin, velocity, limits_);
  }

  /// The conic through three points at equal steps of the followed curve's angle.
  VekPCurve* TryConic() const {
    const auto ellipse = followed_.AsEllipse();
    if (!ellipse || !surface_.As<VekPlane>()) return nullptr;
    const double step = limits_.Span() / 3, scale = ellipse->scale, middle = limits_.Middle();
    const VekSurParam before = trace_(middle - step), at = trace_(middle), after = trace_(middle + step);
    // With the angle counted from the middle, the place is center + cos * radial + sin *
    // tangential. The mean of the outer two places is center + cos(step) * radial, which isolates
    // `radial`; their difference isolates `tangential`. At a quarter turn per step, these are `at`
    // less that mean, and half the difference.
    const VekSurParam radial = (at - (before + after) / 2) / (1 - std::cos(step / scale));
    const VekSurParam tangential = (after - before) / (2 * std::sin(step / scale));
    const double cosine = std::cos(middle / scale), sine = std::sin(middle / scale);
    // Turns the two axes back by the middle angle, so that the conic takes the followed curve's
    // own parameter and not one counted from the middle.
    const VekPConic::Shape shape{at - radial, cosine * radial - sine * tangential, sine * radial + cosine * tangential,
                                 scale};
    const auto conic = [&](double x) {
      return shape.center + std::cos(x / scale) * shape.first + std::sin(x / scale) * shape.second;
    };
    // When the two axes are parallel, or one vanishes, the conic collapses onto a line and has no
    // valid shape.
    const bool is_flat = std::abs(radial.Cross(tangential)) <= VekMathLooseEpsilon * radial.Dot(radial);
    return !is_flat && Follows(conic) ? VekPConic::Create(surface_, shape, limits_) : nullptr;
  }

  VekSurface& surface_;
  Trace trace_;
  const VekCurve& followed_;
  VekCrvLimits limits_;
  std::array<VekSurParam, kFractions.size()> samples_;
};

}  // namespace

Sheet::Sheet(const Strip& strip, int profile_arc, std::optional<SheetChart> chart)
    : strip_(strip),
      profile_arc_(profile_arc),
      chart_(chart ? std::move(*chart) : MakeFittedChart(strip, profile_arc)) {}

VekPCurve* Sheet::CreateParallelPCurve(VekCrvParam on_profile, const VekCrvLimits& on_guide) const {
  const auto trace = [&](double t) { return chart_.map(on_profile, t); };
  // The guide's curve is the one followed, so the result shares its parameter. The lambda holds
  // references to local values, which is enough because Run ends within this statement.
  return TraceMaker(*chart_.surface, trace, *strip_.GetStretch().arc.curve, on_guide).Run();
}

VekPCurve* Sheet::CreateMeridianPCurve(const VekCrvLimits& on_profile, VekCrvParam on_guide) const {
  const auto trace = [&](double p) { return chart_.map(p, on_guide); };
  return TraceMaker(*chart_.surface, trace, strip_.GetContext().profile.GetCurve(profile_arc_), on_profile).Run();
}

const std::vector<VekCrvLimits>& Sheet::GetTwists() const {
  // Without a spine the list is empty and no search is made.
  if (!twists_)
    twists_ = strip_.GetContext().has_spine ? FindTwists(strip_, profile_arc_) : std::vector<VekCrvLimits>();
  return *twists_;
}

std::vector<VekMathInterval> Sheet::GetTwistedAreas() const {
  const auto to_w = [&](VekCrvParam t) { return strip_.GetContext().path.ToW(strip_.GetPlace(t)); };
  std::vector<VekMathInterval> areas;
  for (const VekCrvLimits& twist : GetTwists()) {
    // `w` may fall while `t` rises, so the two ends are put in order here; for the same reason the
    // areas are sorted afterwards.
    const VekCrvLimits area = VekCrvLimits::Between(to_w(twist.low), to_w(twist.high));
    areas.push_back({area.low, area.high});
  }
  std::ranges::sort(areas, {}, &VekMathInterval::low);
  return areas;
}

VekExtrudedSweepSurface::Twist Sheet::IsTwisted() const {
  const VekSweepSettings& settings = strip_.GetContext().settings;
  if (!settings.detects_twist && !settings.untwist) return {};
  if (!is_wrapped_) {
    // With wrap detection off, the short circuit skips the test. The result is kept, so later
    // calls only rebuild the areas.
    is_wrapped_ = settings.wrap_detection != VekWrapDetection::kOff && IsWrapped(strip_, profile_arc_, GetTwists());
  }
  return {!GetTwists().empty(), *is_wrapped_, GetTwistedAreas()};
}

std::vector<VekSurface*> Sheet::CreateTwistedPieces() const {
  std::vector<VekSurface*> pieces;
  for (const VekCrvLimits& twist : GetTwists()) {
    // Pieces are cut from the strip's fit even when the sheet was given another chart, and each
    // gets parameter ranges measured on its own poles.
    const VekSpline part = strip_.GetFit().Segment(twist.low, twist.high);
    pieces.push_back(CreateFittedSurface(strip_, strip_.MakeSurfaceData(profile_arc_, part)));
  }
  return pieces;
}

// A sheet with twists is not reported as too sharp, and the twists are looked up only once
// sharpness is found.
bool Sheet::IsTooSharp() const { return IsSharp(strip_, profile_arc_) && GetTwists().empty(); }

}  // namespace vek::freeform
