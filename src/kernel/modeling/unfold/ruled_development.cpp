#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/unfold/ruled_development.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRulingSamples = 9;  // directrix stations at which a recognition looks
constexpr int kMaxFitPoints = 1025;

VekSurParam ParamOf(VekSurDirection spread, double s, double t) {
  return spread == VekSurDirection::kU ? VekSurParam{s, t} : VekSurParam{t, s};
}

/// Whether the iso-curves on which `spread` is constant are straight, and whether the tangent plane stays along them.
struct RulingCheck {
  bool straight = true;
  bool developable = true;
};

RulingCheck CheckRulings(const VekSurface& surface, const VekSurLimits& limits, VekSurDirection spread,
                         double tolerance) {
  RulingCheck check;
  const VekSurDirection running = VekOtherDirection(spread);
  const double angular = 1e-4;
  for (int i = 0; i < kRulingSamples; ++i) {
    const double s = limits[spread].At((i + 0.5) / kRulingSamples);
    const VekMathPoint start = surface.EvalPoint(ParamOf(spread, s, limits[running].low));
    const VekMathPoint end = surface.EvalPoint(ParamOf(spread, s, limits[running].high));
    const VekMathVector chord = end - start;
    if (chord.Norm() <= tolerance) return {false, false};
    const VekMathVector along = chord.Normalized();
    VekMathVector first_normal;
    for (int k = 0; k <= 8; ++k) {
      const double t = limits[running].At(k / 8.0);
      const VekMathPoint point = surface.EvalPoint(ParamOf(spread, s, t));
      const VekMathVector offset = point - start;
      if ((offset - offset.Dot(along) * along).Norm() > tolerance) check.straight = false;
      const VekMathVector normal = surface.EvalNormal(ParamOf(spread, s, t));
      if (normal.SquareNorm() == 0) continue;  // an apex
      if (first_normal.SquareNorm() == 0) {
        first_normal = normal;
      } else if (first_normal.Cross(normal).Norm() > angular || first_normal.Dot(normal) < 0) {
        check.developable = false;
      }
    }
    if (!check.straight) return check;
  }
  return check;
}

[[noreturn]] void ThrowNotDevelopable(const char* why) {
  VekThrow<VekTopOpInError>("TopOpInSurfaceUnfoldImpossible_ERR_7664", why);
}

VekMathPoint ToSpace(const VekMathAxis& frame, const VekMathPoint2D& image) {
  return frame.GetOrigin() + image.x * frame.GetFirstDirection() + image.y * frame.GetSecondDirection();
}

VekMathPoint2D ToPlane(const VekMathAxis& frame, const VekMathPoint& point) {
  const VekMathVector offset = point - frame.GetOrigin();
  return {offset.Dot(frame.GetFirstDirection()), offset.Dot(frame.GetSecondDirection())};
}

/// Parameters at which `limits` is cut into `count` equal pieces.
std::vector<double> Stations(const VekCrvLimits& limits, int count) {
  std::vector<double> params(count + 1);
  for (int i = 0; i <= count; ++i) params[i] = limits.At(static_cast<double>(i) / count);
  return params;
}

}  // namespace

VekRulingDirection VekRecognizeDevelopable(const VekSurface& surface, const VekSurLimits& limits, double tolerance) {
  const RulingCheck u_constant = CheckRulings(surface, limits, VekSurDirection::kU, tolerance);
  const RulingCheck v_constant = CheckRulings(surface, limits, VekSurDirection::kV, tolerance);
  // Both families straight and both keeping the tangent plane: flat. A narrow strip of a curved surface can look
  // straight across within the tolerance too; then its tangent plane tells the rulings.
  if (u_constant.straight && v_constant.straight && u_constant.developable && v_constant.developable) {
    return VekRulingDirection::kPlanar;
  }
  if (u_constant.straight && u_constant.developable) return VekRulingDirection::kConstantU;
  if (v_constant.straight && v_constant.developable) return VekRulingDirection::kConstantV;
  return VekRulingDirection::kNone;
}

VekRuledSurfaceDevelopment::VekRuledSurfaceDevelopment(const VekSurface& surface, const VekSurLimits& limits,
                                                       double tolerance)
    : surface_(surface), limits_(limits) {
  direction_ = VekRecognizeDevelopable(surface, limits, tolerance);
  if (direction_ == VekRulingDirection::kNone)
    ThrowNotDevelopable("the surface is not ruled by straight lines along which its tangent plane stays");
  spread_ = direction_ == VekRulingDirection::kConstantV ? VekSurDirection::kV : VekSurDirection::kU;

  // The table runs a little beyond the limits so that points near the border, and curves that end there, wrap.
  const VekCrvLimits range = limits_[spread_];
  const double margin = 0.05 * range.Span();
  const VekCrvLimits table{range.low - margin, range.high + margin};
  const std::vector<double> knots = surface.GetKnots(spread_, range);
  const int steps = std::clamp(64 * static_cast<int>(knots.size()), 512, 4096);
  const double h = table.Span() / steps;

  // Runge-Kutta on (angle, x, y): the ruling's image turns as the ruling turns in the tangent plane, and the
  // directrix's image moves with the directrix's components along and across the ruling.
  struct State {
    double angle, x, y;
  };
  const auto rate = [&](double s, const State& state) {
    const Local local = Measure(s);
    const double c = std::cos(state.angle), n = std::sin(state.angle);
    return State{local.turn, local.along * c - local.across * n, local.along * n + local.across * c};
  };
  const auto axpy = [](const State& a, double f, const State& b) {
    return State{a.angle + f * b.angle, a.x + f * b.x, a.y + f * b.y};
  };
  // Start at the middle of the limits, with the ruling's image along x, and go both ways.
  const double start = range.Middle();
  const auto march = [&](double from, double to) {
    std::vector<Node> run;
    State state{0, 0, 0};
    const int count = std::max(1, static_cast<int>(std::ceil(std::abs(to - from) / h)));
    const double step = (to - from) / count;
    double s = from;
    for (int i = 0; i <= count; ++i) {
      const Local local = Measure(s);
      const double c = std::cos(state.angle), n = std::sin(state.angle);
      run.push_back({s,
                     state.angle,
                     local.turn,
                     {state.x, state.y},
                     {local.along * c - local.across * n, local.along * n + local.across * c}});
      if (i == count) break;
      const State k1 = rate(s, state);
      const State k2 = rate(s + step / 2, axpy(state, step / 2, k1));
      const State k3 = rate(s + step / 2, axpy(state, step / 2, k2));
      const State k4 = rate(s + step, axpy(state, step, k3));
      state = {state.angle + step / 6 * (k1.angle + 2 * k2.angle + 2 * k3.angle + k4.angle),
               state.x + step / 6 * (k1.x + 2 * k2.x + 2 * k3.x + k4.x),
               state.y + step / 6 * (k1.y + 2 * k2.y + 2 * k3.y + k4.y)};
      s = i + 1 == count ? to : from + (i + 1) * step;
    }
    return run;
  };
  std::vector<Node> down = march(start, table.low);
  std::vector<Node> up = march(start, table.high);
  nodes_.assign(down.rbegin(), down.rend());
  nodes_.insert(nodes_.end(), up.begin() + 1, up.end());
}

VekSurParam VekRuledSurfaceDevelopment::Param(double s, double t) const { return ParamOf(spread_, s, t); }

VekRuledSurfaceDevelopment::Local VekRuledSurfaceDevelopment::Measure(double s) const {
  const VekSurDirection running = VekOtherDirection(spread_);
  const VekCrvLimits ruling = limits_[running];
  const VekSurEvalResult low = surface_.Eval(Param(s, ruling.low), 1);
  const VekSurEvalResult high = surface_.Eval(Param(s, ruling.high), 1);
  const VekSurEvalResult middle = surface_.Eval(Param(s, ruling.Middle()), 1);
  const auto along_s = [&](const VekSurEvalResult& at) { return spread_ == VekSurDirection::kU ? at.du : at.dv; };

  const VekMathVector chord = high.point - low.point;
  const double length = chord.Norm();
  const VekMathVector e = chord / length;
  const VekMathVector chord_rate = along_s(high) - along_s(low);
  const VekMathVector e_rate = (chord_rate - e.Dot(chord_rate) * e) / length;
  const VekMathVector normal = middle.du.Cross(middle.dv).Normalized();
  const VekMathVector f = normal.Cross(e);
  const VekMathVector speed = along_s(middle);
  return {e_rate.Dot(f), speed.Dot(e), speed.Dot(f)};
}

VekRuledSurfaceDevelopment::Node VekRuledSurfaceDevelopment::Interpolate(double s) const {
  const auto after = std::upper_bound(nodes_.begin(), nodes_.end(), s, [](double x, const Node& n) { return x < n.s; });
  const std::size_t i = std::clamp<std::size_t>(after - nodes_.begin(), 1, nodes_.size() - 1);
  const Node& a = nodes_[i - 1];
  const Node& b = nodes_[i];
  const double h = b.s - a.s;
  const double x = (s - a.s) / h;
  // Cubic Hermite on values and derivatives, which the march gives both.
  const double h00 = (1 + 2 * x) * (1 - x) * (1 - x), h10 = x * (1 - x) * (1 - x);
  const double h01 = x * x * (3 - 2 * x), h11 = x * x * (x - 1);
  const double d00 = 6 * x * x - 6 * x, d10 = 3 * x * x - 4 * x + 1, d01 = 6 * x - 6 * x * x, d11 = 3 * x * x - 2 * x;
  Node node;
  node.s = s;
  node.angle = h00 * a.angle + h10 * h * a.turn + h01 * b.angle + h11 * h * b.turn;
  node.turn = (d00 * a.angle + d01 * b.angle) / h + d10 * a.turn + d11 * b.turn;
  node.origin =
      VekMathPoint2D(h00 * a.origin.AsVector() + h10 * h * a.speed + h01 * b.origin.AsVector() + h11 * h * b.speed);
  node.speed = (d00 * a.origin.AsVector() + d01 * b.origin.AsVector()) / h + d10 * a.speed + d11 * b.speed;
  return node;
}

double VekRuledSurfaceDevelopment::Along(double s, double t) const {
  const VekSurDirection running = VekOtherDirection(spread_);
  const VekCrvLimits ruling = limits_[running];
  const VekMathPoint low = surface_.EvalPoint(Param(s, ruling.low));
  const VekMathPoint high = surface_.EvalPoint(Param(s, ruling.high));
  const VekMathPoint middle = surface_.EvalPoint(Param(s, ruling.Middle()));
  const VekMathVector e = (high - low).Normalized();
  return (surface_.EvalPoint(Param(s, t)) - middle).Dot(e);
}

VekMathPoint2D VekRuledSurfaceDevelopment::Develop(const VekSurParam& param) const {
  const double s = param[spread_];
  const Node node = Interpolate(s);
  const double along = Along(s, param[VekOtherDirection(spread_)]);
  return VekMathPoint2D(node.origin.AsVector() + along * VekMathVector2D(std::cos(node.angle), std::sin(node.angle)));
}

double VekRuledSurfaceDevelopment::RulingParamAt(double s, double length) const {
  // Along is monotonic on a ruling; secant steps from the two ends converge fast, Along being affine for most surfaces.
  const VekCrvLimits ruling = limits_[VekOtherDirection(spread_)];
  double t0 = ruling.low, t1 = ruling.high;
  double f0 = Along(s, t0) - length, f1 = Along(s, t1) - length;
  for (int i = 0; i < 60 && std::abs(f1) > 1e-12 * (1 + std::abs(length)); ++i) {
    if (f1 == f0) break;
    const double t2 = t1 - f1 * (t1 - t0) / (f1 - f0);
    t0 = t1;
    f0 = f1;
    t1 = t2;
    f1 = Along(s, t1) - length;
  }
  return t1;
}

std::optional<VekSurParam> VekRuledSurfaceDevelopment::Wrap(const VekMathPoint2D& image) const {
  // The image lies on the ruling's image at s where the offset from the directrix's image has no part across it.
  const auto across = [&](const Node& node) {
    const VekMathVector2D offset = image.AsVector() - node.origin.AsVector();
    return VekMathVector2D(std::cos(node.angle), std::sin(node.angle)).Cross(offset);
  };
  const VekCrvLimits ruling = limits_[VekOtherDirection(spread_)];
  std::optional<VekSurParam> best;
  double best_excess = 0;
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    double fa = across(nodes_[i - 1]), fb = across(nodes_[i]);
    if (fa * fb > 0) continue;
    double a = nodes_[i - 1].s, b = nodes_[i].s;
    for (int k = 0; k < 60 && b - a > 1e-14 * (1 + std::abs(b)); ++k) {
      const double m = fa == fb ? (a + b) / 2 : std::clamp(b - fb * (b - a) / (fb - fa), a, b);
      const double mid = (m == a || m == b) ? (a + b) / 2 : m;
      const double fm = across(Interpolate(mid));
      if (fm == 0) {
        a = b = mid;
        break;
      }
      if (fa * fm < 0) {
        b = mid;
        fb = fm;
      } else {
        a = mid;
        fa = fm;
      }
    }
    const double s = (a + b) / 2;
    const Node node = Interpolate(s);
    const double length =
        (image.AsVector() - node.origin.AsVector()).Dot(VekMathVector2D(std::cos(node.angle), std::sin(node.angle)));
    const double t = RulingParamAt(s, length);
    // Of several rulings through the point, the one on which it lies within the limits wins.
    const double excess =
        std::max({0.0, ruling.low - t, t - ruling.high, limits_[spread_].low - s, s - limits_[spread_].high});
    if (!best || excess < best_excess) {
      best = Param(s, t);
      best_excess = excess;
    }
  }
  if (!best) return std::nullopt;
  const double slack = 0.05 * std::max(limits_.u.Span(), limits_.v.Span());
  if (best_excess > slack) return std::nullopt;
  return best;
}

VekCurve* VekDevelopPCurve(VekGeoFactory& factory, const VekRuledSurfaceDevelopment& development,
                           const VekPCurve& curve, const VekCrvLimits& limits, const VekMathAxis& frame,
                           const VekSurParam& shift) {
  const double tolerance = factory.GetResolution() / 10;
  const auto image = [&](double param) { return ToSpace(frame, development.Develop(curve.EvalUV(param) + shift)); };
  const VekMathPoint start = image(limits.low), end = image(limits.high);
  bool straight = start.DistanceTo(end) > factory.GetResolution();
  for (int k = 1; straight && k < 32; ++k) {
    const VekMathPoint p = image(limits.At(k / 32.0));
    const VekMathVector chord = (end - start).Normalized();
    if (((p - start) - (p - start).Dot(chord) * chord).Norm() > tolerance) straight = false;
  }
  if (straight) return factory.CreateLine(start, end);

  const int pieces = static_cast<int>(curve.GetInnerKnots(limits).size()) + 1;
  for (int count = std::max(16, 4 * pieces);; count *= 2) {
    std::vector<double> params = Stations(limits, count);
    std::vector<VekMathPoint> points;
    points.reserve(params.size());
    for (double p : params) points.push_back(image(p));
    VekNurbsCurve* fitted = VekInterpolateCurve(factory, points, {.parameters = params});
    double worst = 0;
    for (int i = 0; i < count; ++i) {
      const double middle = (params[i] + params[i + 1]) / 2;
      worst = std::max(worst, fitted->EvalPoint(middle).DistanceTo(image(middle)));
    }
    if (worst <= tolerance || 2 * count + 1 > kMaxFitPoints) {
      if (worst > factory.GetResolution()) {
        factory.Remove(fitted);
        VekThrow<VekTopOpIntError>("TopOpIntInternalError", "the image of a curve in the plane could not be fitted");
      }
      return fitted;
    }
    factory.Remove(fitted);
  }
}

VekPCurve* VekWrapCurve(VekGeoFactory& factory, const VekRuledSurfaceDevelopment& development, VekSurface& surface,
                        const VekCurve& curve, const VekCrvLimits& limits, const VekMathAxis& frame) {
  const double resolution = factory.GetResolution();
  const auto wrap = [&](double param) {
    const VekMathPoint point = curve.EvalPoint(param);
    const VekMathPoint2D flat = ToPlane(frame, point);
    const VekMathPoint back = ToSpace(frame, flat);
    const std::optional<VekSurParam> uv = development.Wrap(flat);
    if (!uv || back.DistanceTo(point) > resolution || development.Develop(*uv).DistanceTo(flat) > resolution) {
      VekThrow<VekTopOpInError>("TopOpInLayDownNotOnSkin_ERR_6450", "a point of the curve is off the flat surface");
    }
    return *uv;
  };
  const int pieces = static_cast<int>(curve.GetInnerKnots(limits).size()) + 1;
  for (int count = std::max(16, 4 * pieces);; count *= 2) {
    std::vector<double> params = Stations(limits, count);
    std::vector<VekSurParam> uvs;
    uvs.reserve(params.size());
    for (double p : params) uvs.push_back(wrap(p));
    VekPNurbs* fitted = VekInterpolatePCurve(factory, surface, uvs, {.parameters = params});
    double worst = 0;
    for (int i = 0; i < count; ++i) {
      const double middle = (params[i] + params[i + 1]) / 2;
      worst = std::max(worst, fitted->EvalPoint(middle).DistanceTo(surface.EvalPoint(wrap(middle))));
    }
    if (worst <= resolution / 10 || 2 * count + 1 > kMaxFitPoints) {
      if (worst > resolution) {
        factory.Remove(fitted);
        VekThrow<VekTopOpIntError>("TopOpIntInternalError", "the image of a curve on the surface could not be fitted");
      }
      return fitted;
    }
    factory.Remove(fitted);
  }
}
