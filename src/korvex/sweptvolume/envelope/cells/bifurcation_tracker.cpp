#include "sweptvolume/envelope/cells/bifurcation_tracker.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/math/solvers.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "sweptvolume/envelope/cells/bifurcation_functions.h"
#include "sweptvolume/envelope/cells/skin_operations.h"
#include "sweptvolume/envelope/cells/surface.h"
#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/functions/pqr_functions.h"
#include "sweptvolume/envelope/functions/scalar_adapters.h"
#include "sweptvolume/envelope/surfaces/double_point_curve.h"
#include "sweptvolume/envelope/surfaces/generic_envelope.h"
#include "sweptvolume/envelope/surfaces/utilities.h"

namespace korvex::sweptvolume {

namespace {

constexpr double kPi = VekPI;

/// The angle moved by whole turns into [low, low + 2 pi).
double Reduce(double angle, double low) {
  const double turns = std::floor((angle - low) / (2 * kPi));
  return angle - turns * 2 * kPi;
}

double DistanceTo(double x, const VekMathInterval& interval) {
  return x < interval.low ? interval.low - x : x > interval.high ? x - interval.high : 0;
}

/// The three coordinates of a point function, for the surface approximation.
struct Components {
  explicit Components(const VekVswpPointFunctionXY& function)
      : x(function, 0, false), y(function, 1, false), z(function, 2, false) {}
  VekVswpComponentFunctionXY x;
  VekVswpComponentFunctionXY y;
  VekVswpComponentFunctionXY z;
};

/// Puts the edge on the curve over the span, run from the edge's start vertex to its end vertex, and gives it its
/// p-curve on the face's surface back.
void ShareEdgeCurve(VekEdge& edge, VekCurve& curve, const VekMathInterval& span, VekPCurve& pcurve) {
  const VekMathPoint start = edge.GetStartPoint();
  const VekMathPoint end = edge.GetEndPoint();
  const VekMathPoint low = curve.EvalPoint(span.low);
  const VekMathPoint high = curve.EvalPoint(span.high);
  const bool forward = start.DistanceTo(low) + end.DistanceTo(high) <= start.DistanceTo(high) + end.DistanceTo(low);
  const VekCrvLimits own = pcurve.GetLimits();
  const bool pcurve_forward =
      start.DistanceTo(pcurve.EvalPoint(own.low)) + end.DistanceTo(pcurve.EvalPoint(own.high)) <=
      start.DistanceTo(pcurve.EvalPoint(own.high)) + end.DistanceTo(pcurve.EvalPoint(own.low));
  if (forward) {
    edge.SetCurve(curve, span.low, span.high);
  } else {
    edge.SetCurve(curve, span.high, span.low);
  }
  edge.AddPCurve(pcurve, pcurve_forward ? 1 : -1);
}

}  // namespace

VekVswpBifurcationTracker::VekVswpBifurcationTracker(VekGeoFactory& factory, const VekTopData& top_data,
                                                     VekVswpEnvelopeFunction& function, double bifurcation_time,
                                                     unsigned mask, const VekMathInterval& interval,
                                                     const VekMathInterval& tube_range, double far,
                                                     const VekMathInterval& window)
    : interval_(interval),
      sides_{{interval.low, bifurcation_time}, {bifurcation_time, interval.high}},
      window_(window),
      tube_range_(tube_range),
      mask_(mask),
      function_(&function),
      top_data_(&top_data),
      factory_(&factory),
      march_tolerance_(0.1 * factory.GetResolution()),
      far_(far),
      bifurcation_time_(bifurcation_time) {
  // The sign of the discriminant's least value over the tube range at each end, where the end is not the
  // bifurcation time itself.
  const VekVswpDeltaFunctionXY delta(function, factory.GetTolerance(), interval, tube_range, true);
  const double ends[2] = {interval.low, interval.high};
  for (int i = 0; i < 2; ++i) {
    const bool apart = i == 0 ? interval.low < bifurcation_time : bifurcation_time < interval.high;
    if (!apart) continue;
    const auto along = [&](double v) { return delta.Eval(ends[i], v); };
    const VekMathExtrema minima = VekMinimize(VekFunctionXRef(along), tube_range);
    if (!minima.extrema.empty()) signs_[i] = along(minima.extrema.front().x) < 0 ? -1 : 1;
  }
  // The solution of the torus generic evaluator at each end, from the grazing angle on the middle parallel.
  VekVswpGenericEnvelopeXY generic(function, factory.GetTolerance(), 0, true, 0);
  generic.SetDomainX(interval);
  generic.SetDomainY({-kPi, kPi});
  double theta = 0;
  for (int i = 0; i < 2; ++i) {
    const VekVswpImplicitFunction implicit(function, factory.GetTolerance(), ends[i], tube_range.Middle(), 0);
    double root = theta;
    if (VekSucceeded(implicit.ComputeRoot({-kPi, kPi}, 0, root))) theta = root;
    choices_[i] = static_cast<short>(generic.ComputeChoiceOfSolution(ends[i], theta, tube_range.low, tube_range.high));
  }
}

VekVswpBifurcationTracker::~VekVswpBifurcationTracker() { ResetZone(); }

VekStatus VekVswpBifurcationTracker::Track() {
  if (!function_ || !top_data_ || !factory_) {
    VekNoxnull();
    return kVekFail;
  }
  bool failed = false;
  point_on_face_ = false;
  const VekMathInterval& tube = tube_range_;
  for (int b = 0; b < 2; ++b) {
    if ((mask_ & (b == 0 ? 1U : 2U)) == 0) continue;
    double theta = function_->GetTorusAxisAngle(bifurcation_time_, b);
    double v = Reduce(function_->GetTorusTubeAngle(bifurcation_time_, theta, theta, 0).Radians(), tube.low);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (DistanceTo(v, tube) < factory_->GetResolution()) {
        point_on_face_ = true;
        theta_p_ = theta;
        v_p_ = v;
        t_p_ = bifurcation_time_;
        {
          double_points_ = std::make_unique<VekVswpDoublePointCurve>(
              *function_, std::array<double, 3>{theta_p_, v_p_, t_p_}, tube, interval_, *factory_, *top_data_);
          if (VekSucceeded(double_points_->ComputeDoublePointCurve(window_)) && !trim_wire_)
            trim_wire_ = double_points_->GetWire();
        }
        if (VekFailed(BuildZoneFaces())) failed = true;
      }
      if (attempt == 0) {
        v = Reduce(function_->GetTorusTubeAngle(bifurcation_time_, theta + 2 * kPi, theta, 0).Radians(), tube.low);
        theta += 2 * kPi;
      }
    }
  }
  double_points_.reset();
  const double resolution = factory_->GetResolution();
  for (int i = 0; i < 2; ++i) {
    end_bodies_[i] =
        lists_[i].empty() ? nullptr : VekVswpUtilities::AssembleBodies(*factory_, *top_data_, lists_[i], resolution);
  }
  if (!end_bodies_[0] && !end_bodies_[1]) return kVekFail;
  return failed ? kVekFail : kVekOk;
}

VekBody* VekVswpBifurcationTracker::MakePCurveWire(const VekMathFunctionX& u, const VekMathFunctionX& v,
                                                   VekSurface& surface, const VekMathInterval& interval) {
  if (!(interval.high > interval.low)) return nullptr;
  VekBody* wire = nullptr;
  VekCatch([&] {
    double deviation = 0;
    VekPCurve* pcurve =
        VekVswpUtilities::CreateApproxPCurve(*factory_, u, v, surface, interval, march_tolerance_, deviation);
    if (pcurve) wire = VekVswpUtilities::CreateWireFromCurve(*factory_, *top_data_, *pcurve, 1);
  });
  return wire;
}

double VekVswpBifurcationTracker::NearestOnMeridian(const VekMathPoint& point, double v_t) const {
  const auto gap = [&](double v) {
    return point.DistanceTo(VekMathPoint(function_->EvalSurfacePoint(theta_p_, v, bifurcation_time_, 0, 0)));
  };
  // A scan of the meridian's piece and a golden-section refinement about its best sample.
  const double low = std::min(v_p_, v_t);
  const double high = std::max(v_p_, v_t);
  constexpr int kSamples = 64;
  double best = low;
  for (int k = 1; k <= kSamples; ++k) {
    const double v = low + (high - low) * k / kSamples;
    if (gap(v) < gap(best)) best = v;
  }
  const double step = (high - low) / kSamples;
  const VekMathInterval left =
      VekNarrowToMaximum([&](double v, int) -> std::optional<double> { return -gap(v); },
                         {std::max(low, best - step), std::min(high, best + step)}, {.steps = 60});
  return (left.low + left.high) / 2;
}

VekStatus VekVswpBifurcationTracker::BuildZoneFaces() {
  if (!function_ || !top_data_ || !factory_ || !double_points_) {
    VekNoxnull();
    return kVekFail;
  }
  if (signs_[0] * signs_[1] < 0) return kVekFail;
  VekGeoFactory& factory = *factory_;
  const VekTolerance& tolerance = factory.GetTolerance();
  const bool both_negative = signs_[0] == -1 && signs_[1] == -1;
  const double theta_ref = Reduce(theta_p_, -kPi);

  // The sheet swept by the meridian through the bifurcation point: at the bifurcation time the whole meridian grazes.
  const VekVswpDeltaZero meridian(*function_, tolerance, theta_p_, true);
  const Components meridian_components(meridian);
  VekSurface* meridian_surface =
      VekVswpUtilities::CreateSurface(factory, meridian_components.x, meridian_components.y, meridian_components.z,
                                      interval_, tube_range_, march_tolerance_);
  // Its skin holds the surface while the meridian's wires on it come and go.
  VekBody* meridian_skin = nullptr;
  if (meridian_surface)
    VekCatch([&] { meridian_skin = VekVswpUtilities::CreateSkin(factory, *top_data_, *meridian_surface); });
  const double v_t = far_ == v_p_ ? v_p_ : v_p_ + (far_ > v_p_ ? 1 : -1) * kPi / 16;

  VekStatus status = kVekOk;
  const double ends[2] = {interval_.low, interval_.high};
  for (int i = 0; i < 2 && status == kVekOk; ++i) {
    const double t_i = ends[i];
    const EndSkin end = MakeEndSkin(t_i, sides_[i], v_t);
    if (end.body) lists_[end.branch].push_back(end.body);
    if (signs_[i] >= 0) continue;

    VekVswpGenericEnvelopeXY generic(*function_, tolerance, 0, true, 0);
    generic.SetBranch(choices_[i]);
    const double theta_i = ChooseStartAngle(t_i, choices_[i]);
    // Only a side whose start angle the double points reach is built: there the branch sheet runs from the start
    // angle to the double points and to the end skin's edge.
    const double c = std::cos(theta_i);
    const bool bridged = both_negative && ((i == 0 && c > 0) || (i == 1 && c < 0));
    if (!bridged || !double_points_->GetAngleFunction(0) || !double_points_->GetCurve() || !end.surface ||
        !meridian_skin) {
      VekVswpUtilities::RemoveBody(meridian_skin, factory_);
      VekThrow<VekInternalError>("VswpBifurcationTrackingNotBuilt",
                                 "the tracking of a torus bifurcation zone is built only where both ends of the zone "
                                 "hold parallels that do not graze and the double points reach the start angle");
    }
    const VekMathInterval range = double_points_->GetParameterRange();
    const double t1_middle = double_points_->GetTimeFunction(0)->Eval(range.Middle());
    const int q = ((i == 0 && t1_middle > bifurcation_time_) || (i == 1 && t1_middle < bifurcation_time_)) ? 1 : 0;
    const VekMathFunctionX& theta_q = *double_points_->GetAngleFunction(q);
    const VekMathFunctionX& t_q = *double_points_->GetTimeFunction(q);
    const VekMathFunctionX& phi_q = *double_points_->GetTubeFunction(q);
    const double low = VekComputeImage(VekFunctionXRef(theta_q), range).low;
    const double target = Reduce(theta_i, low);
    const std::vector<double> hits =
        SolveFunctionX(VekFunctionXRef([&](double s) { return theta_q.Eval(s) - target; }), range).roots;
    const auto nearness = [&](double s) {
      return VekVswpUtilities::PeriodicAngleDistance(theta_q.Eval(s) - theta_ref);
    };
    if (hits.empty() || !sides_[i].Contains(t_q.Eval(hits.front()))) {
      VekVswpUtilities::RemoveBody(meridian_skin, factory_);
      VekThrow<VekInternalError>("VswpBifurcationTrackingNotBuilt",
                                 "the tracking of a torus bifurcation zone whose double points leave the zone's side "
                                 "before they reach the start angle is not built");
    }
    const double s_star = hits.front();
    // The end of the double points at the meridian through the bifurcation point.
    const double s_meridian = nearness(range.low) >= nearness(range.high) ? range.high : range.low;
    ChartCut cut;
    VekBody* patch = MakeChartPatch(i, theta_i, t_q, theta_q, s_star, s_meridian, end, v_t, generic, cut);
    VekBody* sliver = patch ? MakeMeridianSliver(cut, s_meridian, end, v_t, t_q, phi_q, *meridian_surface) : nullptr;
    if (patch && !sliver) sliver = MakeMeridianFill(cut, s_meridian, end, v_t, *meridian_surface);
    if (!patch || !sliver) {
      VekVswpUtilities::RemoveBody(patch, factory_);
      status = kVekFail;
      break;
    }
    lists_[0].push_back(patch);
    lists_[0].push_back(sliver);
  }
  VekVswpUtilities::RemoveBody(meridian_skin, factory_);
  return status;
}

double VekVswpBifurcationTracker::EndSkinAngle(int branch, double time, double v_t, double near) const {
  return Reduce(function_->SolveCharacteristicAngle(branch, function_->GetPQR(v_t, time)).Radians(), near - kPi);
}

VekBody* VekVswpBifurcationTracker::MakeChartPatch(int side, double theta_i, const VekMathFunctionX& t_q,
                                                   const VekMathFunctionX& theta_q, double s_star, double s_meridian,
                                                   const EndSkin& end, double v_t,
                                                   const VekVswpPointFunctionXY& generic, ChartCut& cut) {
  // The branch sheet in its chart (t, theta) is regular but at the bifurcation point, which it blows up into the
  // meridian: the patch stops a sixteenth of the side's time span short of the bifurcation time.
  const double t_i = side == 0 ? interval_.low : interval_.high;
  const double t_b = bifurcation_time_;
  const double t_cut = t_b + (t_i - t_b) / 16;
  const auto time_gap = [&](double s) { return t_q.Eval(s) - t_cut; };
  if (!(time_gap(s_star) * time_gap(s_meridian) <= 0)) return nullptr;
  const std::vector<double> cuts =
      SolveFunctionX(VekFunctionXRef(time_gap), {std::min(s_star, s_meridian), std::max(s_star, s_meridian)}).roots;
  if (cuts.empty()) return nullptr;
  const double s_cut = cuts.front();
  // The double points' angles, on the turn of the start angle.
  const double shift = std::round((theta_q.Eval(s_star) - theta_i) / (2 * kPi)) * 2 * kPi;
  const auto alpha = [&](double t) { return EndSkinAngle(end.branch, t, v_t, theta_i); };
  const VekMathInterval times{std::min(t_i, t_cut), std::max(t_i, t_cut)};
  double theta_low = theta_i;
  double theta_high = theta_i;
  constexpr int kSamples = 200;
  for (int k = 0; k <= kSamples; ++k) {
    const double a = alpha(times.low + (times.high - times.low) * k / kSamples);
    const double g = theta_q.Eval(s_star + (s_cut - s_star) * k / kSamples) - shift;
    theta_low = std::min({theta_low, a, g});
    theta_high = std::max({theta_high, a, g});
  }
  const double resolution = factory_->GetResolution();
  const Components components(generic);
  VekSurface* surface =
      VekVswpUtilities::CreateSurface(*factory_, components.x, components.y, components.z, times,
                                      {theta_low - resolution, theta_high + resolution}, march_tolerance_);
  if (!surface) return nullptr;
  VekBody* patch = nullptr;
  VekCatch([&] {
    const double t_star = t_q.Eval(s_star);
    const double alpha_i = alpha(t_i);
    const double alpha_cut = alpha(t_cut);
    const double theta_cut = theta_q.Eval(s_cut) - shift;
    const VekMathLambdaX identity([](double x) { return x; });
    const VekMathLambdaX at_start([t_i](double) { return t_i; });
    const VekMathLambdaX at_cut([t_cut](double) { return t_cut; });
    const VekMathLambdaX at_theta([theta_i](double) { return theta_i; });
    const VekMathLambdaX along_end(alpha);
    const VekMathLambdaX double_time([&](double s) { return t_q.Eval(s); });
    const VekMathLambdaX double_angle([&](double s) { return theta_q.Eval(s) - shift; });
    const auto span = [](double a, double b) { return VekMathInterval{std::min(a, b), std::max(a, b)}; };
    double deviation = 0;
    const auto pcurve = [&](const VekMathFunctionX& u, const VekMathFunctionX& v, const VekMathInterval& over) {
      return VekVswpUtilities::CreateApproxPCurve(*factory_, u, v, *surface, over, march_tolerance_, deviation);
    };
    // The neighbour skin's edge at the zone's end, the end skin's edge at v_T, the cut, the double points and the
    // start angle (none when the double points reach the start angle at the zone's end).
    std::vector<VekPCurve*> loop = {
        pcurve(at_start, identity, span(theta_i, alpha_i)), pcurve(identity, along_end, times),
        pcurve(at_cut, identity, span(alpha_cut, theta_cut)), pcurve(double_time, double_angle, span(s_star, s_cut))};
    if (std::fabs(t_star - t_i) > resolution) loop.push_back(pcurve(identity, at_theta, span(t_i, t_star)));
    if (std::ranges::any_of(loop, [](const VekPCurve* p) { return p == nullptr; })) return;
    const std::vector<const VekPCurve*> chain(loop.begin(), loop.end());
    const std::vector<short> orientations = VekVswpUtilities::ComputeChainOrientations(chain);
    std::vector<VekCrvLimits> limits;
    limits.reserve(loop.size());
    for (const VekPCurve* p : loop) limits.push_back(p->GetLimits());
    patch = VekVswpUtilities::CreateSkin(*factory_, *top_data_, *surface, loop, limits, orientations);
  });
  cut = {t_cut, s_cut, alpha(t_cut), theta_q.Eval(s_cut) - shift, surface};
  return patch;
}

VekBody* VekVswpBifurcationTracker::MakeMeridianSliver(const ChartCut& cut, double s_meridian, const EndSkin& end,
                                                       double v_t, const VekMathFunctionX& t_q,
                                                       const VekMathFunctionX& phi_q, VekSurface& meridian_surface) {
  if (!cut.surface || !end.surface || !double_points_ || !double_points_->GetCurve()) return nullptr;
  const double t_b = bifurcation_time_;
  const double t_cut = cut.time;
  // The double points from the cut on, up to where they first reach the bifurcation time.
  const VekMathInterval along{std::min(cut.parameter, s_meridian), std::max(cut.parameter, s_meridian)};
  const std::vector<double> arrivals =
      SolveFunctionX(VekFunctionXRef([&](double s) { return t_q.Eval(s) - t_b; }), along).roots;
  const auto from_cut = [&](double s) { return std::fabs(s - cut.parameter); };
  double s_end = s_meridian;
  for (const double s : arrivals) {
    if (from_cut(s) > 0 && from_cut(s) < from_cut(s_end)) s_end = s;
  }
  if (!(std::fabs(s_end - cut.parameter) > 0)) return nullptr;
  // The double points' tube angles, on the turn of the bifurcation point's.
  const double turn = std::round((phi_q.Eval(s_meridian) - v_p_) / (2 * kPi)) * 2 * kPi;
  const auto phi = [&](double s) { return phi_q.Eval(s) - turn; };

  // The sliver lies on the end skin's branch, whose chart (t, v) stays regular at the bifurcation time, where the
  // whole meridian grazes: a surface of it over the sliver's times and tube angles.
  const VekMathInterval times{std::min(t_cut, t_b), std::max(t_cut, t_b)};
  double v_low = v_t;
  double v_high = v_t;
  constexpr int kSamples = 200;
  for (int k = 0; k <= kSamples; ++k) {
    const double v = phi(cut.parameter + (s_end - cut.parameter) * k / kSamples);
    v_low = std::min(v_low, v);
    v_high = std::max(v_high, v);
  }
  const double resolution = factory_->GetResolution();
  const VekVswpGenericEnvelopeXY generic(*function_, factory_->GetTolerance(), end.branch, false, 0);
  const Components components(generic);
  VekSurface* surface = VekVswpUtilities::CreateSurface(*factory_, components.x, components.y, components.z, times,
                                                        {v_low - resolution, v_high + resolution}, march_tolerance_);
  if (!surface) return nullptr;

  VekBody* sliver = nullptr;
  // What the attempt makes, so that a failed one leaves the factory as it found it: the surface first.
  std::vector<const VekGeometry*> made{surface};
  const auto error = VekCatch([&] {
    const VekMathLambdaX identity([](double x) { return x; });
    const VekMathLambdaX at_cut([t_cut](double) { return t_cut; });
    const VekMathLambdaX at_tb([t_b](double) { return t_b; });
    const VekMathLambdaX at_v([v_t](double) { return v_t; });
    // The double points' time runs into the bifurcation time as the square root of the distance along the curve, which
    // the interpolated time function does not follow there. Seeded from it, the foot of a point near that end can
    // settle on the meridian, where the chart folds and the distance hardly changes with the time, rather than on the
    // sliver's own sheet, and the foot then jumps between the two. The seed takes the square root law instead, exact
    // at both ends of the sliver's double points.
    const double s_cut = cut.parameter;
    const VekMathLambdaX double_time([&](double s) {
      const double ratio = std::clamp((s - s_end) / (s_cut - s_end), 0.0, 1.0);
      return t_b + (t_cut - t_b) * std::sqrt(ratio);
    });
    const VekMathLambdaX double_tube(phi);
    const auto span = [](double a, double b) { return VekMathInterval{std::min(a, b), std::max(a, b)}; };
    double deviation = 0;
    const auto pcurve = [&](const VekMathFunctionX& u, const VekMathFunctionX& v, VekSurface& on,
                            const VekMathInterval& over) {
      VekPCurve* made_pcurve =
          VekVswpUtilities::CreateApproxPCurve(*factory_, u, v, on, over, march_tolerance_, deviation);
      made.push_back(made_pcurve);
      return made_pcurve;
    };
    const double v_cut = phi(cut.parameter);
    const double v_end = phi(s_end);
    // The double points' p-curve is the shared curve's foot on the surface, fitted well within the small length, so
    // that the curve and the p-curve correspond by their parameters: the kernel then pairs them straight, where a
    // pairing point by point would leave a trim that no fit can follow.
    VekCurve& double_points = *double_points_->GetCurve();
    const VekDistanceMinPtSur feet(*surface);
    const auto foot = [&](double s) {
      return feet.Follow(double_points.EvalPoint(s), {double_time.Eval(s), double_tube.Eval(s)}).param;
    };
    const VekMathInterval along_double_points = span(cut.parameter, s_end);
    VekPCurve* on_double_points =
        VekApproximatePCurve(*factory_, *surface, foot, {along_double_points.low, along_double_points.high},
                             {.tolerance = factory_->GetTolerance().SmallLength()})
            .geometry;
    made.push_back(on_double_points);
    // The cut, the double points, the meridian at the bifurcation time and the end skin's edge at v_T.
    const std::vector<VekPCurve*> loop = {pcurve(at_cut, identity, *surface, span(v_t, v_cut)), on_double_points,
                                          pcurve(at_tb, identity, *surface, span(v_end, v_t)),
                                          pcurve(identity, at_v, *surface, times)};
    if (std::ranges::any_of(loop, [](const VekPCurve* p) { return p == nullptr; })) return;
    // The curves that the faces across the sliver's edges have there: the chart patch's cut, the one double-point
    // curve of the zone (shared with the other side's sliver), the meridian on its own sheet and the end skin's edge.
    // The sliver's edges are put on them, so that the sewing finds each pair to be one curve.
    const std::vector<std::pair<VekCurve*, VekMathInterval>> shared = {
        {pcurve(at_cut, identity, *cut.surface, span(cut.alpha, cut.theta)), span(cut.alpha, cut.theta)},
        {&double_points, along_double_points},
        {pcurve(at_tb, identity, meridian_surface, span(v_end, v_t)), span(v_end, v_t)},
        {pcurve(identity, at_v, *end.surface, times), times}};
    if (std::ranges::any_of(shared, [](const auto& curve) { return curve.first == nullptr; })) return;
    const std::vector<const VekPCurve*> chain(loop.begin(), loop.end());
    const std::vector<short> orientations = VekVswpUtilities::ComputeChainOrientations(chain);
    std::vector<VekCrvLimits> limits;
    limits.reserve(loop.size());
    for (const VekPCurve* p : loop) limits.push_back(p->GetLimits());
    sliver = VekVswpUtilities::CreateSkin(*factory_, *top_data_, *surface, loop, limits, orientations);
    if (!sliver) return;
    const bool frozen = sliver->IsFrozen();
    sliver->Unfreeze();
    for (std::size_t k = 0; k < loop.size(); ++k) {
      for (VekEdge* edge : sliver->GetEdges()) {
        if (edge->GetCurve()->Contains(*loop[k])) ShareEdgeCurve(*edge, *shared[k].first, shared[k].second, *loop[k]);
      }
    }
    if (frozen) sliver->Freeze();
  });
  if (error || !sliver) {
    VekVswpUtilities::RemoveBody(sliver, factory_);
    // The newest first: a p-curve goes before the surface that it lies on.
    for (auto it = made.rbegin(); it != made.rend(); ++it) factory_->Remove(*it);
    return nullptr;
  }
  return sliver;
}

VekBody* VekVswpBifurcationTracker::MakeMeridianFill(const ChartCut& cut, double s_meridian, const EndSkin& end,
                                                     double v_t, VekSurface& meridian_surface) {
  if (!cut.surface || !end.surface || !double_points_ || !double_points_->GetCurve()) return nullptr;
  const double meridian_end = NearestOnMeridian(double_points_->GetCurve()->EvalPoint(s_meridian), v_t);
  const double t_b = bifurcation_time_;
  std::vector<VekBody*> wires;
  const VekMathLambdaX identity([](double x) { return x; });
  const double t_cut = cut.time;
  const VekMathLambdaX at_cut([t_cut](double) { return t_cut; });
  const VekMathLambdaX at_tb([t_b](double) { return t_b; });
  const VekMathLambdaX at_v([v_t](double) { return v_t; });
  const auto span = [](double a, double b) { return VekMathInterval{std::min(a, b), std::max(a, b)}; };
  wires.push_back(MakePCurveWire(at_cut, identity, *cut.surface, span(cut.alpha, cut.theta)));
  VekCatch([&] {
    wires.push_back(
        VekCreateWire(*factory_, *top_data_,
                      {VekSpanOf(*double_points_->GetCurve(), VekCrvLimits::Between(cut.parameter, s_meridian), 1)}));
  });
  wires.push_back(MakePCurveWire(at_tb, identity, meridian_surface, span(meridian_end, v_t)));
  wires.push_back(MakePCurveWire(identity, at_v, *end.surface, span(t_cut, t_b)));
  VekBody* sliver = nullptr;
  if (std::ranges::none_of(wires, [](const VekBody* w) { return w == nullptr; })) {
    sliver = VekVswpSkinOperations::CreateFill(*factory_, *top_data_, wires, 3, {}, false);
  }
  VekVswpUtilities::RemoveBodies(wires, factory_);
  return sliver;
}

VekVswpBifurcationTracker::EndSkin VekVswpBifurcationTracker::MakeEndSkin(double time, const VekMathInterval& side,
                                                                          double v_t) {
  EndSkin end;
  const VekVswpPQR pqr = function_->GetPQR(v_t, time);
  const double alpha[2] = {function_->SolveCharacteristicAngle(0, pqr).Radians(),
                           function_->SolveCharacteristicAngle(1, pqr).Radians()};
  const double theta_ref = Reduce(theta_p_, -kPi);
  end.branch = VekVswpUtilities::PeriodicAngleDistance(alpha[1] - theta_ref) <
                       VekVswpUtilities::PeriodicAngleDistance(alpha[0] - theta_ref)
                   ? 1
                   : 0;
  end.angle = alpha[end.branch];
  if (!(side.high > side.low) || far_ == v_t) return end;
  const VekVswpGenericEnvelopeXY generic(*function_, factory_->GetTolerance(), end.branch, false, 0);
  const Components components(generic);
  end.surface = VekVswpUtilities::CreateSurface(*factory_, components.x, components.y, components.z, side,
                                                {std::min(far_, v_t), std::max(far_, v_t)}, march_tolerance_);
  if (end.surface) VekCatch([&] { end.body = VekVswpUtilities::CreateSkin(*factory_, *top_data_, *end.surface); });
  return end;
}

double VekVswpBifurcationTracker::ChooseStartAngle(double time, int choice) const {
  const bool both_negative = signs_[0] == -1 && signs_[1] == -1;
  const double trial = both_negative
                           ? (function_->GetTorusAxisAngle(t_p_, 0) + function_->GetTorusAxisAngle(t_p_, 1)) / 2
                           : theta_p_ + kPi / 8;
  const VekVswpGrazingPair pair = function_->GetTorusGrazingPair(trial, time);
  const double tube = Reduce(function_->SolveHomogeneousAngle(pair.a, pair.b, choice).Radians(), tube_range_.low - kPi);
  if (tube_range_.Contains(tube)) return trial;
  return both_negative ? trial - kPi : theta_p_ - kPi / 8;
}

VekBody* VekVswpBifurcationTracker::Trim(VekBody* body, double parameter, bool along_u) {
  if (!body || !trim_wire_ || !factory_ || !top_data_) return body;
  std::vector<VekBody*> pieces;
  if (VekFailed(VekVswpSkinOperations::SplitShell(*factory_, *top_data_, *trim_wire_, *body, pieces))) return body;
  if (pieces.size() <= 1) return pieces.empty() ? body : pieces.front();
  VekBody* kept = nullptr;
  for (VekBody* piece : pieces) {
    const std::vector<VekFace*> faces = piece->GetFaces();
    if (kept || faces.empty()) continue;
    const VekSurLimits limits = faces.front()->Get2DBoundingBox();
    const VekCrvLimits range = along_u ? limits.u : limits.v;
    if (parameter >= range.low && parameter <= range.high) kept = piece;
  }
  for (VekBody* piece : pieces) {
    if (piece != kept && piece != body) VekVswpUtilities::RemoveBody(piece, factory_);
  }
  return kept;
}

void VekVswpBifurcationTracker::ResetZone() {
  if (factory_) {
    for (auto& list : lists_) {
      VekVswpUtilities::RemoveBodies(list, factory_);
      list.clear();
    }
    VekVswpUtilities::RemoveBody(trim_wire_, factory_);
  }
  trim_wire_ = nullptr;
  double_points_.reset();
  end_bodies_[0] = end_bodies_[1] = nullptr;
  skins_[0] = skins_[1] = nullptr;
  function_ = nullptr;
  top_data_ = nullptr;
  factory_ = nullptr;
}

}  // namespace korvex::sweptvolume
