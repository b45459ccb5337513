#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/unfold/ruled_development.h>

#include <algorithm>
#include <cmath>
#include <numbers>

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

/// A surface whose iso-curves are no rulings: planar when all its tangent planes are one plane, ruled across its
/// iso-curves when its Gaussian curvature vanishes within the tolerance, else not developable. The curvature is
/// measured by the angle defect it makes over the patch, |K| D^2, times the patch's size D: the distance by which a
/// development of it would miss.
VekRulingDirection RecognizeAcross(const VekSurface& surface, const VekSurLimits& limits, double tolerance) {
  constexpr int kSamples = 9;
  const double angular = 1e-4;
  bool flat = true;
  VekMathVector plane_normal;
  VekMathPoint plane_origin;
  VekMathPoint low(1e300, 1e300, 1e300), high(-1e300, -1e300, -1e300);
  double worst_curvature = 0;
  for (int i = 0; i < kSamples; ++i) {
    for (int j = 0; j < kSamples; ++j) {
      const VekSurParam param{limits.u.At(i / (kSamples - 1.0)), limits.v.At(j / (kSamples - 1.0))};
      const VekSurEvalResult at = surface.Eval(param, 2);
      for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::min(low[axis], at.point[axis]);
        high[axis] = std::max(high[axis], at.point[axis]);
      }
      const VekMathVector cross = at.du.Cross(at.dv);
      const double area = cross.Norm();
      if (area <= 1e-12 * at.du.Norm() * at.dv.Norm() || area == 0) continue;  // a singular point: an apex
      const VekMathVector normal = cross / area;
      if (plane_normal.SquareNorm() == 0) {
        plane_normal = normal;
        plane_origin = at.point;
      } else if (plane_normal.Cross(normal).Norm() > angular || plane_normal.Dot(normal) < 0 ||
                 std::abs((at.point - plane_origin).Dot(plane_normal)) > tolerance) {
        flat = false;
      }
      const double l = at.duu.Dot(normal), m = at.duv.Dot(normal), n = at.dvv.Dot(normal);
      worst_curvature = std::max(worst_curvature, std::abs(l * n - m * m) / (area * area));
    }
  }
  if (plane_normal.SquareNorm() == 0) return VekRulingDirection::kNone;
  if (flat) return VekRulingDirection::kPlanar;
  const double size = (high - low).Norm();
  return worst_curvature * size * size * size <= tolerance ? VekRulingDirection::kSkew : VekRulingDirection::kNone;
}

struct Recognition {
  VekRulingDirection direction = VekRulingDirection::kNone;
  bool by_iso_curves = false;  // the rulings were found among the iso-curves
};

Recognition Recognize(const VekSurface& surface, const VekSurLimits& limits, double tolerance) {
  const RulingCheck u_constant = CheckRulings(surface, limits, VekSurDirection::kU, tolerance);
  const RulingCheck v_constant = CheckRulings(surface, limits, VekSurDirection::kV, tolerance);
  // Both families straight and both keeping the tangent plane: flat. A narrow strip of a curved surface can look
  // straight across within the tolerance too; then its tangent plane tells the rulings.
  if (u_constant.straight && v_constant.straight && u_constant.developable && v_constant.developable) {
    return {VekRulingDirection::kPlanar, true};
  }
  if (u_constant.straight && u_constant.developable) return {VekRulingDirection::kConstantU, true};
  if (v_constant.straight && v_constant.developable) return {VekRulingDirection::kConstantV, true};
  return {RecognizeAcross(surface, limits, tolerance), false};
}

}  // namespace

VekRulingDirection VekRecognizeDevelopable(const VekSurface& surface, const VekSurLimits& limits, double tolerance) {
  return Recognize(surface, limits, tolerance).direction;
}

VekRuledSurfaceDevelopment::VekRuledSurfaceDevelopment(const VekSurface& surface, const VekSurLimits& limits,
                                                       double tolerance, double stretch)
    : surface_(surface), limits_(limits), stretch_(stretch) {
  if (!(stretch > 0)) VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "a development's stretch must be positive");
  const Recognition recognition = Recognize(surface, limits, tolerance);
  direction_ = recognition.direction;
  if (direction_ == VekRulingDirection::kNone)
    ThrowNotDevelopable("the surface is not ruled by straight lines along which its tangent plane stays");
  if (stretch_ != 1 && (!recognition.by_iso_curves || direction_ == VekRulingDirection::kPlanar)) {
    VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139",
                              "only a face ruled along one direction of its iso-curves is stretched across them");
  }
  if (!recognition.by_iso_curves) {
    metric_ = true;
    BuildMetricGrid();
    return;
  }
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
  // Stretched across the rulings, the directrix moves and the rulings turn faster by the same factor.
  return {stretch_ * e_rate.Dot(f), speed.Dot(e), stretch_ * speed.Dot(f)};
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
  if (band_) return DevelopBand(param);
  if (metric_) return DevelopMetric(param).image;
  const double s = param[spread_];
  const Node node = Interpolate(s);
  const double along = Along(s, param[VekOtherDirection(spread_)]);
  return VekMathPoint2D(node.origin.AsVector() + along * VekMathVector2D(std::cos(node.angle), std::sin(node.angle)));
}

// A torus bend laid as a band. In the band's own coordinates the laid edge runs along x from the origin, bending
// towards +y with the band's curvature c, and a point at length s along it and t across it lies at
// ((1/c - t) sin(cs), 1/c - (1/c - t) cos(cs)), or (s, t) when c is 0.
VekRuledSurfaceDevelopment::VekRuledSurfaceDevelopment(const VekSurface& surface, const VekSurLimits& limits,
                                                       const VekTorusBand& band)
    : surface_(surface), limits_(limits), band_(band) {
  if (!surface.As<VekTorus>()) ThrowNotDevelopable("only a torus face is laid flat as a band");
  const VekSurDirection across = VekOtherDirection(band.along);
  for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
    const std::optional<double> period = surface.GetPeriod(direction);
    if (period && limits[direction].Span() >= *period * (1 - 1e-9)) {
      ThrowNotDevelopable("a torus face that closes into a ring is no bend between two faces");
    }
  }
  if (!(band.width > 0) || !std::isfinite(band.width)) {
    ThrowNotDevelopable("a torus bend is laid flat with a positive, finite width");
  }
  if (!std::isfinite(band.curvature)) {
    ThrowNotDevelopable("the edge a torus bend is laid along turns with a finite curvature");
  }
  if (band.curvature * band.width >= 1) {
    ThrowNotDevelopable("a torus bend is wider than the radius of the edge it is laid along, and would fold over");
  }
  direction_ = band.along == VekSurDirection::kU ? VekRulingDirection::kConstantU : VekRulingDirection::kConstantV;
  spread_ = band.along;
  VekSurParam on_edge;
  on_edge[band.along] = limits[band.along].Middle();
  on_edge[across] = band.laid_at_high ? limits[across].high : limits[across].low;
  const VekSurEvalResult eval = surface.Eval(on_edge, 1);
  band_speed_ = (band.along == VekSurDirection::kU ? eval.du : eval.dv).Norm();
  if (!(band_speed_ > 0)) ThrowNotDevelopable("the edge a torus bend is laid along has no length");
  // The image keeps the side of Su x Sv up: the images of the two parameter directions turn counter-clockwise.
  const VekSurParam middle{limits.u.Middle(), limits.v.Middle()};
  const double du = 1e-4 * limits.u.Span(), dv = 1e-4 * limits.v.Span();
  const VekMathVector2D ju = DevelopBand({middle.u + du, middle.v}) - DevelopBand({middle.u - du, middle.v});
  const VekMathVector2D jv = DevelopBand({middle.u, middle.v + dv}) - DevelopBand({middle.u, middle.v - dv});
  if (ju.Cross(jv) < 0) band_side_ = -1;
}

double VekRuledSurfaceDevelopment::BandAlong(const VekSurParam& param) const {
  return band_speed_ * (param[band_->along] - limits_[band_->along].low);
}

double VekRuledSurfaceDevelopment::BandAcross(const VekSurParam& param) const {
  const VekCrvLimits& across = limits_[VekOtherDirection(band_->along)];
  const double from_edge = band_->laid_at_high ? across.high - param[VekOtherDirection(band_->along)]
                                               : param[VekOtherDirection(band_->along)] - across.low;
  return band_->width * from_edge / across.Span();
}

VekMathPoint2D VekRuledSurfaceDevelopment::DevelopBand(const VekSurParam& param) const {
  const double s = BandAlong(param), t = BandAcross(param), c = band_->curvature;
  if (c == 0) return {s, band_side_ * t};
  const double radius = 1 / c - t, angle = c * s;
  const double half = std::sin(angle / 2);
  // 1/c - (1/c - t) cos = (2 sin^2(angle/2)) / c + t cos, which stays exact as c goes to 0.
  return {radius * std::sin(angle), band_side_ * (2 * half * half / c + t * std::cos(angle))};
}

std::optional<VekSurParam> VekRuledSurfaceDevelopment::WrapBand(const VekMathPoint2D& image) const {
  const double c = band_->curvature, x = image.x, y = band_side_ * image.y;
  double s = x, t = y;
  if (c != 0) {
    // The point lies at distance |1/c - t| from the centre (0, 1/c), on the side of the laid edge's turn.
    const double sign = c > 0 ? 1 : -1, qx = x, qy = y - 1 / c;
    const double radius = sign * std::hypot(qx, qy);
    t = 1 / c - radius;
    // The turn lies in (-pi, pi]; the band's turns run from 0 to c times the laid edge's length, which may pass pi:
    // take the turn of the same direction nearest the band's middle.
    const double middle = c * band_speed_ * limits_[band_->along].Span() / 2;
    double angle = std::atan2(sign * qx, -sign * qy);
    angle += 2 * std::numbers::pi * std::round((middle - angle) / (2 * std::numbers::pi));
    s = angle / c;
  }
  const VekSurDirection across = VekOtherDirection(band_->along);
  VekSurParam param;
  param[band_->along] = limits_[band_->along].low + s / band_speed_;
  const double from_edge = t / band_->width * limits_[across].Span();
  param[across] = band_->laid_at_high ? limits_[across].high - from_edge : limits_[across].low + from_edge;
  const double excess = std::max(
      {0.0, limits_.u.low - param.u, param.u - limits_.u.high, limits_.v.low - param.v, param.v - limits_.v.high});
  const double slack = 0.05 * std::max(limits_.u.Span(), limits_.v.Span());
  if (excess > slack) return std::nullopt;
  return param;
}

double VekRuledSurfaceDevelopment::BandLength(const VekSurParam& from, const VekSurParam& to) const {
  if (!band_) VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "only a band measures its iso-curves");
  const double along = std::abs(BandAlong(to) - BandAlong(from));
  const double across = std::abs(BandAcross(to) - BandAcross(from));
  if (along > 0 && across > 0) {
    VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "the two points of a band share no parameter");
  }
  // Across: a straight segment. Along: an arc of the laid edge's image moved t towards its centre.
  return across > 0 ? across : along * std::abs(1 - band_->curvature * BandAcross(from));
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
  if (band_) return WrapBand(image);
  if (metric_) return WrapMetric(image);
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

// The metric development. Let a1 = Su / |Su| and a2 = N x a1, and let a frame be carried parallel over the surface.
// Su's image turns against that frame at the rate a2 . dSu / |Su| (the connection form), and a tangent T has the image
// (T . a1, T . a2) turned by that angle. Over a developable surface the form is closed, so the image of a point does
// not depend on the path along which it is integrated.

VekRuledSurfaceDevelopment::Metric VekRuledSurfaceDevelopment::MeasureMetric(const VekSurParam& param) const {
  const VekSurEvalResult at = surface_.Eval(param, 2);
  const VekMathVector cross = at.du.Cross(at.dv);
  const double area = cross.Norm(), length = at.du.Norm();
  if (area == 0 || length == 0) return {};
  const VekMathVector a1 = at.du / length;
  const VekMathVector a2 = (cross / area).Cross(a1);
  return {a2.Dot(at.duu) / length, a2.Dot(at.duv) / length, {length, 0}, {at.dv.Dot(a1), at.dv.Dot(a2)}};
}

VekRuledSurfaceDevelopment::GridNode VekRuledSurfaceDevelopment::Carry(const GridNode& start, const VekSurParam& from,
                                                                       const VekSurParam& to, int steps) const {
  const VekSurParam delta = to - from;
  struct State {
    double angle, x, y;
  };
  const auto rate = [&](double tau, const State& state) {
    const Metric metric = MeasureMetric(from + delta * tau);
    const VekMathVector2D w = metric.image_u * delta.u + metric.image_v * delta.v;
    const double c = std::cos(state.angle), n = std::sin(state.angle);
    return State{metric.angle_u * delta.u + metric.angle_v * delta.v, w.x * c - w.y * n, w.x * n + w.y * c};
  };
  const auto axpy = [](const State& a, double f, const State& b) {
    return State{a.angle + f * b.angle, a.x + f * b.x, a.y + f * b.y};
  };
  State state{start.angle, start.image.x, start.image.y};
  const double h = 1.0 / steps;
  for (int i = 0; i < steps; ++i) {
    const double tau = i * h;
    const State k1 = rate(tau, state);
    const State k2 = rate(tau + h / 2, axpy(state, h / 2, k1));
    const State k3 = rate(tau + h / 2, axpy(state, h / 2, k2));
    const State k4 = rate(tau + h, axpy(state, h, k3));
    state = {state.angle + h / 6 * (k1.angle + 2 * k2.angle + 2 * k3.angle + k4.angle),
             state.x + h / 6 * (k1.x + 2 * k2.x + 2 * k3.x + k4.x),
             state.y + h / 6 * (k1.y + 2 * k2.y + 2 * k3.y + k4.y)};
  }
  return {state.angle, {state.x, state.y}};
}

void VekRuledSurfaceDevelopment::BuildMetricGrid() {
  constexpr int kSubSteps = 4;
  // The grid runs a little beyond the limits, as the ruled table does, and has a node at their middle.
  const auto range = [&](VekSurDirection direction, VekCrvLimits& grid, int& cells) {
    const VekCrvLimits limits = limits_[direction];
    const double margin = 0.05 * limits.Span();
    grid = {limits.low - margin, limits.high + margin};
    const int spans = std::max(1, static_cast<int>(surface_.GetKnots(direction, limits).size()) - 1);
    cells = 2 * std::clamp(8 * spans, 16, 32);
  };
  range(VekSurDirection::kU, grid_u_, cells_u_);
  range(VekSurDirection::kV, grid_v_, cells_v_);
  const auto param = [&](int i, int j) {
    return VekSurParam{grid_u_.At(static_cast<double>(i) / cells_u_), grid_v_.At(static_cast<double>(j) / cells_v_)};
  };
  const auto node = [&](int i, int j) -> GridNode& { return grid_[i * (cells_v_ + 1) + j]; };
  grid_.assign(static_cast<std::size_t>(cells_u_ + 1) * (cells_v_ + 1), {});
  const int i0 = cells_u_ / 2, j0 = cells_v_ / 2;
  // Su's image starts along x at the middle; the middle row first, then each column from it.
  node(i0, j0) = {0, {0, 0}};
  for (int i = i0 + 1; i <= cells_u_; ++i)
    node(i, j0) = Carry(node(i - 1, j0), param(i - 1, j0), param(i, j0), kSubSteps);
  for (int i = i0 - 1; i >= 0; --i) node(i, j0) = Carry(node(i + 1, j0), param(i + 1, j0), param(i, j0), kSubSteps);
  for (int i = 0; i <= cells_u_; ++i) {
    for (int j = j0 + 1; j <= cells_v_; ++j)
      node(i, j) = Carry(node(i, j - 1), param(i, j - 1), param(i, j), kSubSteps);
    for (int j = j0 - 1; j >= 0; --j) node(i, j) = Carry(node(i, j + 1), param(i, j + 1), param(i, j), kSubSteps);
  }
}

VekRuledSurfaceDevelopment::GridNode VekRuledSurfaceDevelopment::DevelopMetric(const VekSurParam& param) const {
  const auto nearest = [](const VekCrvLimits& grid, int cells, double value) {
    return std::clamp(static_cast<int>(std::lround(grid.FractionOf(value) * cells)), 0, cells);
  };
  const int i = nearest(grid_u_, cells_u_, param.u), j = nearest(grid_v_, cells_v_, param.v);
  const VekSurParam from{grid_u_.At(static_cast<double>(i) / cells_u_), grid_v_.At(static_cast<double>(j) / cells_v_)};
  // Within half a cell two steps suffice; a point farther off the grid takes more.
  const double cells_away = std::max(std::abs(param.u - from.u) * cells_u_ / grid_u_.Span(),
                                     std::abs(param.v - from.v) * cells_v_ / grid_v_.Span());
  const int steps = 2 + 2 * static_cast<int>(std::ceil(std::max(0.0, cells_away - 0.5)));
  return Carry(grid_[i * (cells_v_ + 1) + j], from, param, steps);
}

std::optional<VekSurParam> VekRuledSurfaceDevelopment::WrapMetric(const VekMathPoint2D& image) const {
  // Newton's method from the node whose image is nearest; the Jacobian is the image of (Su, Sv).
  std::size_t seed = 0;
  for (std::size_t k = 1; k < grid_.size(); ++k)
    if (grid_[k].image.SquareDistanceTo(image) < grid_[seed].image.SquareDistanceTo(image)) seed = k;
  const int row = static_cast<int>(seed) / (cells_v_ + 1), column = static_cast<int>(seed) % (cells_v_ + 1);
  VekSurParam uv{grid_u_.At(static_cast<double>(row) / cells_u_), grid_v_.At(static_cast<double>(column) / cells_v_)};
  const double scale = 1 + image.AsVector().Norm();
  bool converged = false;
  for (int iteration = 0; iteration < 50; ++iteration) {
    const GridNode at = DevelopMetric(uv);
    const VekMathVector2D residual = image - at.image;
    if (residual.Norm() <= 1e-12 * scale) {
      converged = true;
      break;
    }
    const Metric metric = MeasureMetric(uv);
    const double c = std::cos(at.angle), n = std::sin(at.angle);
    const auto turn = [&](const VekMathVector2D& w) { return VekMathVector2D(w.x * c - w.y * n, w.x * n + w.y * c); };
    const VekMathVector2D ju = turn(metric.image_u), jv = turn(metric.image_v);
    const double det = ju.Cross(jv);
    if (det == 0) return std::nullopt;
    uv = {std::clamp(uv.u + residual.Cross(jv) / det, grid_u_.low, grid_u_.high),
          std::clamp(uv.v + ju.Cross(residual) / det, grid_v_.low, grid_v_.high)};
  }
  if (!converged && DevelopMetric(uv).image.DistanceTo(image) > 1e-9 * scale) return std::nullopt;
  const double excess =
      std::max({0.0, limits_.u.low - uv.u, uv.u - limits_.u.high, limits_.v.low - uv.v, uv.v - limits_.v.high});
  const double slack = 0.05 * std::max(limits_.u.Span(), limits_.v.Span());
  if (excess > slack) return std::nullopt;
  return uv;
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
