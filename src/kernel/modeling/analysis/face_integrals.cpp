#include "modeling/analysis/face_integrals.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace vek::modeling {
namespace {

FaceMass operator*(double factor, const FaceMass& mass) { return {factor * mass.surface, factor * mass.cone}; }

FaceMass& operator+=(FaceMass& sum, const FaceMass& term) {
  sum.surface += term.surface;
  sum.cone += term.cone;
  return sum;
}

// The 15-point Kronrod rule on [-1, 1], with the weights of the 7-point Gauss rule within it.
struct KronrodNode {
  double x, weight, gauss_weight;
};
constexpr std::array<KronrodNode, 8> kKronrod = {{{0.0, 0.20948214108472783, 0.41795918367346939},
                                                  {0.20778495500789847, 0.20443294007529889, 0},
                                                  {0.40584515137739717, 0.19035057806478541, 0.38183005050511894},
                                                  {0.58608723546769113, 0.16900472663926790, 0},
                                                  {0.74153118559939444, 0.14065325971552592, 0.27970539148927667},
                                                  {0.86486442335976907, 0.10479001032225018, 0},
                                                  {0.94910791234275852, 0.06309209262997855, 0.12948496616886969},
                                                  {0.99145537112081264, 0.02293532201052922, 0}}};

// The Gauss rule's error; that of the Kronrod rule, which is the one summed, is several orders smaller.
constexpr double kTolerance = 1e-7;
constexpr int kMaxDepth = 10;

struct Estimate {
  FaceMass value;
  double error = 0;
  double magnitude = 0;
};

// Lengths are divided by `reach` to make the moments comparable with the amounts.
double Size(const FaceMass& mass, double reach) {
  return std::abs(mass.surface.amount) + (mass.surface.moment.Norm() + std::abs(mass.cone.amount)) / reach;
}

Estimate ApplyRule(const auto& integrand, const VekCrvLimits& range, double reach) {
  Estimate estimate;
  FaceMass difference;
  const double half = range.Span() / 2;
  for (const KronrodNode& node : kKronrod) {
    FaceMass value = integrand(range.Middle() + half * node.x);
    if (node.x != 0) value += integrand(range.Middle() - half * node.x);
    estimate.value += half * node.weight * value;
    difference += half * (node.weight - node.gauss_weight) * value;
    estimate.magnitude += half * node.weight * Size(value, reach);
  }
  estimate.error = Size(difference, reach);
  return estimate;
}

FaceMass Refine(const auto& integrand, const VekCrvLimits& range, double reach, const Estimate& estimate, double floor,
                int depth) {
  if (estimate.error <= kTolerance * estimate.magnitude + floor || depth == kMaxDepth) return estimate.value;
  FaceMass sum;
  for (const VekCrvLimits& half : {VekCrvLimits{range.low, range.Middle()}, VekCrvLimits{range.Middle(), range.high}}) {
    sum += Refine(integrand, half, reach, ApplyRule(integrand, half, reach), floor, depth + 1);
  }
  return sum;
}

// The integral from the first break to the last, of a function that is smooth between breaks. An error below `floor`
// is not pursued.
FaceMass Integrate(const auto& integrand, std::span<const double> breaks, double reach, double floor) {
  FaceMass sum;
  for (size_t i = 1; i < breaks.size(); ++i) {
    const VekCrvLimits range{breaks[i - 1], breaks[i]};
    if (range.Span() > 0) sum += Refine(integrand, range, reach, ApplyRule(integrand, range, reach), floor, 0);
  }
  return sum;
}

// By Green's theorem, the integral of f over the face is that of F dv round its outline, where F is the integral of f
// along u from the left of the face.
class FaceIntegrator {
 public:
  FaceIntegrator(const VekFace& face, const VekMathPoint& origin)
      : face_(face),
        surface_(*face.GetSurface()),
        origin_(origin),
        box_(face.Get2DBoundingBox()),
        u_knots_(surface_.GetKnots(VekSurDirection::kU, box_.u)) {
    for (const double at : {0.1, 0.5, 0.9}) {
      const VekSurEvalResult local = surface_.Eval(box_.At(at, at));
      reach_ = std::max(reach_, local.point.DistanceTo(origin));
      floor_ = std::max(floor_, 1e-12 * local.du.Cross(local.dv).Norm() * box_.u.Span() * box_.v.Span());
    }
  }

  FaceMass Run() const {
    FaceMass sum;
    for (const VekTrimLoop& loop : face_.GetTrimLoops()) {
      for (size_t i = 0; i < loop.size(); ++i) {
        sum += AlongTrim(loop[i]);
        sum += AlongSegment(loop[i].GetEndUV(), loop[(i + 1) % loop.size()].GetStartUV());
      }
    }
    return {face_.GetSense() * sum.surface, sum.cone};
  }

 private:
  FaceMass Density(const VekSurParam& uv) const {
    const VekSurEvalResult local = surface_.Eval(uv);
    const VekMathVector arm = local.point - origin_, normal = local.du.Cross(local.dv);
    const double area = normal.Norm(), flux = arm.Dot(normal);
    return {{area, area * arm}, {flux / 3, flux / 4 * arm}};
  }

  // F at a point of the outline, times the rate at which v changes there.
  FaceMass Strip(const VekSurParam& uv, double v_rate) const {
    if (v_rate == 0) return {};
    std::vector<double> breaks(u_knots_.begin(), std::lower_bound(u_knots_.begin(), u_knots_.end(), uv.u));
    breaks.push_back(uv.u);
    return v_rate * Integrate([&](double u) { return Density({u, uv.v}); }, breaks, reach_, floor_ / box_.v.Span());
  }

  FaceMass AlongTrim(const VekTrim& trim) const {
    const VekPCurve& curve = *trim.span.curve;
    const auto integrand = [&](double t) {
      const VekPCrvEvalResult local = curve.EvalUV(t, 1);
      return Strip(local.point + trim.shift, local.d1.v);
    };
    return trim.span.orientation * Integrate(integrand, curve.GetKnots(trim.span.GetLimits()), reach_, floor_);
  }

  FaceMass AlongSegment(const VekSurParam& from, const VekSurParam& to) const {
    const VekSurParam step = to - from;
    if (std::abs(step.v) <= VekMathEpsilon * box_.v.Span()) return {};
    const auto integrand = [&](double v) { return Strip(from + step * ((v - from.v) / step.v), step.v > 0 ? 1 : -1); };
    return Integrate(integrand, surface_.GetKnots(VekSurDirection::kV, VekCrvLimits::Between(from.v, to.v)), reach_,
                     floor_);
  }

  const VekFace& face_;
  const VekSurface& surface_;
  VekMathPoint origin_;
  VekSurLimits box_;
  std::vector<double> u_knots_;
  double reach_ = VekMathEpsilon;
  double floor_ = 0;
};

}  // namespace

Mass IntegrateEdge(const VekEdge& edge, const VekMathPoint& origin) {
  const VekCurve& curve = *edge.GetSpan().curve;
  const auto integrand = [&](double t) {
    const VekCrvEvalResult local = curve.Eval(t);
    const double speed = local.d1.Norm();
    return FaceMass{{speed, speed * (local.point - origin)}, {}};
  };
  const double reach = edge.GetStartPoint().DistanceTo(origin) + edge.GetMidPoint().DistanceTo(origin) + VekMathEpsilon;
  return Integrate(integrand, curve.GetKnots(edge.GetLimits()), reach, 0).surface;
}

FaceMass IntegrateFace(const VekFace& face, const VekMathPoint& origin) { return FaceIntegrator(face, origin).Run(); }

}  // namespace vek::modeling
