#include "modeling/analysis/face_integrals.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vek::modeling {
namespace {

FaceMass operator*(double factor, const FaceMass& mass) { return {factor * mass.surface, factor * mass.cone}; }

FaceMass& operator+=(FaceMass& sum, const FaceMass& term) {
  sum.surface += term.surface;
  sum.cone += term.cone;
  return sum;
}

// Bounds on the errors of the area and of the cone's volume, summed through the nested integrals.
struct ErrorBound {
  double area = 0;
  double cone = 0;
};

ErrorBound operator*(double factor, const ErrorBound& bound) { return {factor * bound.area, factor * bound.cone}; }

ErrorBound& operator+=(ErrorBound& sum, const ErrorBound& term) {
  sum.area += term.area;
  sum.cone += term.cone;
  return sum;
}

// A value of an integrand, or an integral, with the bound on its error.
struct Term {
  FaceMass value;
  ErrorBound error;
};

Term& operator+=(Term& sum, const Term& term) {
  sum.value += term.value;
  sum.error += term.error;
  return sum;
}

// A Kronrod rule on [-1, 1], with the weights of the Gauss rule within it; the nodes are given for x >= 0.
struct KronrodNode {
  double x, weight, gauss_weight;
};

struct QuadratureRule {
  std::span<const KronrodNode> nodes;
  double
      tolerance;  // on the Gauss rule's error, relative; that of the Kronrod rule, which is the one summed, is smaller
  /// At most this many spans between the breaks at which the rule starts, where the second derivative is continuous
  /// across the knots: the refinement divides further where the error asks for it.
  int spans_per_piece;
};

// 15 points with the 7-point Gauss rule: for measures.
constexpr std::array<KronrodNode, 8> kKronrod15 = {{{0.0, 0.20948214108472783, 0.41795918367346939},
                                                    {0.20778495500789847, 0.20443294007529889, 0},
                                                    {0.40584515137739717, 0.19035057806478541, 0.38183005050511894},
                                                    {0.58608723546769113, 0.16900472663926790, 0},
                                                    {0.74153118559939444, 0.14065325971552592, 0.27970539148927667},
                                                    {0.86486442335976907, 0.10479001032225018, 0},
                                                    {0.94910791234275852, 0.06309209262997855, 0.12948496616886969},
                                                    {0.99145537112081264, 0.02293532201052922, 0}}};
// 7 points with the 3-point Gauss rule: a fifth of the evaluations on a patch, for a sign or a comparison.
constexpr std::array<KronrodNode, 4> kKronrod7 = {{{0.0, 0.45091653865847414, 0.88888888888888889},
                                                   {0.43424374934680256, 0.40139741477596222, 0},
                                                   {0.77459666924148338, 0.26848808986833344, 0.55555555555555556},
                                                   {0.96049126870802028, 0.10465622602646727, 0}}};
constexpr QuadratureRule kMeasureRule{kKronrod15, 1e-7, 1};
constexpr QuadratureRule kEstimateRule{kKronrod7, 1e-4, 1};
constexpr QuadratureRule kCoarseEstimateRule{kKronrod7, 1e-4, 4};
constexpr int kMaxDepth = 10;

struct Estimate {
  FaceMass value;
  double error = 0;
  double magnitude = 0;
  ErrorBound bound;  // the Gauss rule's difference, and the errors of the values summed
};

// Lengths are divided by `reach` to make the moments comparable with the amounts.
double Size(const FaceMass& mass, double reach) {
  return std::abs(mass.surface.amount) + (mass.surface.moment.Norm() + std::abs(mass.cone.amount)) / reach;
}

Estimate ApplyRule(const auto& integrand, const VekCrvLimits& range, double reach, const QuadratureRule& rule) {
  Estimate estimate;
  FaceMass difference;
  const double half = range.Span() / 2;
  for (const KronrodNode& node : rule.nodes) {
    Term term = integrand(range.Middle() + half * node.x);
    if (node.x != 0) term += integrand(range.Middle() - half * node.x);
    estimate.value += half * node.weight * term.value;
    difference += half * (node.weight - node.gauss_weight) * term.value;
    estimate.magnitude += half * node.weight * Size(term.value, reach);
    estimate.bound += half * node.weight * term.error;
  }
  estimate.error = Size(difference, reach);
  estimate.bound += ErrorBound{std::abs(difference.surface.amount), std::abs(difference.cone.amount)};
  return estimate;
}

Term Refine(const auto& integrand, const VekCrvLimits& range, double reach, const QuadratureRule& rule,
            const Estimate& estimate, double floor, int depth) {
  if (estimate.error <= rule.tolerance * estimate.magnitude + floor || depth == kMaxDepth)
    return {estimate.value, estimate.bound};
  Term sum;
  for (const VekCrvLimits& half : {VekCrvLimits{range.low, range.Middle()}, VekCrvLimits{range.Middle(), range.high}}) {
    sum += Refine(integrand, half, reach, rule, ApplyRule(integrand, half, reach, rule), floor, depth + 1);
  }
  return sum;
}

// The integral from the first break to the last, of a function that is smooth between breaks. An error below `floor`
// is not pursued.
Term Integrate(const auto& integrand, std::span<const double> breaks, double reach, const QuadratureRule& rule,
               double floor) {
  Term sum;
  for (size_t i = 1; i < breaks.size(); ++i) {
    const VekCrvLimits range{breaks[i - 1], breaks[i]};
    if (range.Span() > 0)
      sum += Refine(integrand, range, reach, rule, ApplyRule(integrand, range, reach, rule), floor, 0);
  }
  return sum;
}

// The knots at which the rule starts: every one across which the second derivative may jump, and as many of the others
// as keep the pieces within the rule's count of spans, so that it still samples each polynomial. `knots(order)` gives
// the ends and the knots across which the derivative of that order may jump.
std::vector<double> StartingBreaks(const auto& knots, const QuadratureRule& rule) {
  std::vector<double> all = knots(kVekAllKnots);
  if (rule.spans_per_piece <= 1 || all.size() <= 2) return all;
  const std::vector<double> kinks = knots(2);
  std::vector<double> breaks{all.front()};
  for (std::size_t i = 1, spans = 1; i < all.size(); ++i, ++spans) {
    if (i + 1 == all.size() || std::ranges::binary_search(kinks, all[i]) ||
        std::cmp_equal(spans, rule.spans_per_piece)) {
      breaks.push_back(all[i]);
      spans = 0;
    }
  }
  return breaks;
}

// By Green's theorem, the integral of f over the face is that of F dv round its outline, where F is the integral of f
// along u from the left of the face.
class FaceIntegrator {
 public:
  FaceIntegrator(const VekFace& face, const VekMathPoint& origin, const QuadratureRule& rule)
      : face_(face),
        surface_(*face.GetSurface()),
        origin_(origin),
        rule_(rule),
        box_(face.Get2DBoundingBox()),
        u_knots_(
            StartingBreaks([&](int order) { return surface_.GetKnots(VekSurDirection::kU, box_.u, order); }, rule)) {
    for (const double at : {0.1, 0.5, 0.9}) {
      const VekSurEvalResult local = surface_.Eval(box_.At(at, at));
      reach_ = std::max(reach_, local.point.DistanceTo(origin));
      floor_ = std::max(floor_, 1e-12 * local.du.Cross(local.dv).Norm() * box_.u.Span() * box_.v.Span());
      if (at == 0.5 && surface_.As<VekPlane>()) plane_ = Plane{box_.At(at, at), local};
    }
  }

  Term Run() const {
    Term sum;
    for (const VekTrimLoop& loop : face_.GetTrimLoops()) {
      for (size_t i = 0; i < loop.size(); ++i) {
        sum += AlongTrim(loop[i]);
        sum += AlongSegment(loop[i].GetEndUV(), loop[(i + 1) % loop.size()].GetStartUV());
      }
    }
    return {{face_.GetSense() * sum.value.surface, sum.value.cone}, sum.error};
  }

 private:
  Term Density(const VekSurParam& uv) const {
    const VekSurEvalResult local = surface_.Eval(uv);
    const VekMathVector arm = local.point - origin_, normal = local.du.Cross(local.dv);
    const double area = normal.Norm(), flux = arm.Dot(normal);
    return {{{area, area * arm}, {flux / 3, flux / 4 * arm}}, {}};
  }

  // A plane is affine in its parameters: the area density and the flux are constant on it, and the moments' densities
  // are polynomials of degree 2 at most along u, so F has a closed form, equal to what the rule gives.
  struct Plane {
    VekSurParam middle;
    VekSurEvalResult local;  // at `middle`
  };

  Term PlanarStrip(const Plane& plane, const VekSurParam& uv) const {
    // As the rule sums it: from the first break to the point, nothing where the point lies before it.
    const double start = u_knots_.front();
    if (!(uv.u > start)) return {};
    const VekSurEvalResult& local = plane.local;
    const VekMathVector normal = local.du.Cross(local.dv);
    const double area = normal.Norm();
    // The arm is base + t du with t = u - middle.u, for t from t0 to t1.
    const VekMathVector base = local.point - origin_ + (uv.v - plane.middle.v) * local.dv;
    const double t0 = start - plane.middle.u, t1 = uv.u - plane.middle.u;
    const double length = t1 - t0, first = (t1 * t1 - t0 * t0) / 2, second = (t1 * t1 * t1 - t0 * t0 * t0) / 3;
    const double base_flux = base.Dot(normal), du_flux = local.du.Dot(normal);
    const VekMathVector arm = length * base + first * local.du;
    const VekMathVector flux_arm = (base_flux * length) * base + (base_flux * first) * local.du +
                                   (du_flux * first) * base + (du_flux * second) * local.du;
    return {{{area * length, area * arm}, {(base_flux * length + du_flux * first) / 3, flux_arm / 4}}, {}};
  }

  // F at a point of the outline, times the rate at which v changes there.
  Term Strip(const VekSurParam& uv, double v_rate) const {
    if (v_rate == 0) return {};
    if (plane_) return {v_rate * PlanarStrip(*plane_, uv).value, {}};
    // One buffer serves every point of the outline: the integral along u does not come back here.
    std::vector<double>& breaks = strip_breaks_;
    breaks.assign(u_knots_.begin(), std::lower_bound(u_knots_.begin(), u_knots_.end(), uv.u));
    breaks.push_back(uv.u);
    const Term strip = Integrate(
        [&](double u) {
          return Density({u, uv.v});
        },
        breaks, reach_, rule_, floor_ / box_.v.Span());
    return {v_rate * strip.value, std::abs(v_rate) * strip.error};
  }

  Term AlongTrim(const VekTrim& trim) const {
    const VekPCurve& curve = *trim.span.curve;
    const auto integrand = [&](double t) {
      const VekPCrvEvalResult local = curve.EvalUV(t, 1);
      return Strip(local.point + trim.shift, local.d1.v);
    };
    const std::vector<double> breaks =
        StartingBreaks([&](int order) { return curve.GetKnots(trim.span.GetLimits(), order); }, rule_);
    const Term along = Integrate(integrand, breaks, reach_, rule_, floor_);
    return {trim.span.orientation * along.value, along.error};
  }

  Term AlongSegment(const VekSurParam& from, const VekSurParam& to) const {
    const VekSurParam step = to - from;
    if (std::abs(step.v) <= VekMathEpsilon * box_.v.Span()) return {};
    const auto integrand = [&](double v) { return Strip(from + step * ((v - from.v) / step.v), step.v > 0 ? 1 : -1); };
    const VekCrvLimits span = VekCrvLimits::Between(from.v, to.v);
    const std::vector<double> breaks =
        StartingBreaks([&](int order) { return surface_.GetKnots(VekSurDirection::kV, span, order); }, rule_);
    return Integrate(integrand, breaks, reach_, rule_, floor_);
  }

  const VekFace& face_;
  const VekSurface& surface_;
  VekMathPoint origin_;
  const QuadratureRule& rule_;
  VekSurLimits box_;
  std::vector<double> u_knots_;
  mutable std::vector<double> strip_breaks_;
  double reach_ = VekMathEpsilon;
  double floor_ = 0;
  std::optional<Plane> plane_;
};

}  // namespace

Mass IntegrateEdge(const VekEdge& edge, const VekMathPoint& origin) {
  const VekCurve& curve = *edge.GetSpan().curve;
  const auto integrand = [&](double t) {
    const VekCrvEvalResult local = curve.Eval(t);
    const double speed = local.d1.Norm();
    return Term{{{speed, speed * (local.point - origin)}, {}}, {}};
  };
  const double reach = edge.GetStartPoint().DistanceTo(origin) + edge.GetMidPoint().DistanceTo(origin) + VekMathEpsilon;
  return Integrate(integrand, curve.GetKnots(edge.GetLimits()), reach, kMeasureRule, 0).value.surface;
}

FaceMass IntegrateFace(const VekFace& face, const VekMathPoint& origin) {
  return FaceIntegrator(face, origin, kMeasureRule).Run().value;
}

Enclosure EstimateEnclosure(const VekShell& shell, const VekMathPoint& origin, EstimateStart start) {
  const QuadratureRule& rule = start == EstimateStart::kEverySpan ? kEstimateRule : kCoarseEstimateRule;
  Enclosure sum;
  for (const auto [face, side] : shell.GetOrientedFaces()) {
    const Term term = FaceIntegrator(*face, origin, rule).Run();
    sum.volume += side * term.value.cone.amount;
    sum.volume_error += term.error.cone;
    sum.area += term.value.surface.amount;
    sum.area_error += term.error.area;
  }
  return sum;
}

}  // namespace vek::modeling
