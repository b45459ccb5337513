#include "sweptvolume/charcurve/region/traced_char_curve.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "sweptvolume/charcurve/region/char_segments.h"
#include "sweptvolume/charcurve/region/region_failure.h"

namespace korvex::sweptvolume {

namespace {

/// A rigid velocity field, L + W x P about the origin.
struct VelocityField {
  VekMathVector linear;
  VekMathVector angular;

  VekMathVector At(const VekMathPoint& p) const { return linear + angular.Cross(p - VekMathPoint()); }
};

/// The grazing function of a surface at a parameter, with its partial derivatives there.
struct GrazingValue {
  double g = 0;
  double gu = 0;
  double gv = 0;
  VekSurEvalResult at;
  VekMathVector normal;
};

GrazingValue EvalGrazing(const VekSurface& surface, const VekSurParam& uv, const VelocityField& field) {
  GrazingValue value;
  value.at = surface.Eval(uv, 1);
  const VekSurNormal normal = surface.EvalNormal(uv, 1);
  const VekMathVector velocity = field.At(value.at.point);
  value.normal = normal.normal;
  value.g = normal.normal.Dot(velocity);
  // d/du (n . v) = n_u . v + n . (W x S_u), and the same along v.
  value.gu = normal.du.Dot(velocity) + normal.normal.Dot(field.angular.Cross(value.at.du));
  value.gv = normal.dv.Dot(velocity) + normal.normal.Dot(field.angular.Cross(value.at.dv));
  return value;
}

/// The parameter step along which the point moves by `length` in space square to the gradient, or null where the
/// gradient or the surface's metric vanishes.
std::optional<VekSurParam> LevelTangent(const GrazingValue& value) {
  const VekSurParam d{-value.gv, value.gu};
  const double speed = (value.at.du * d.u + value.at.dv * d.v).Norm();
  if (!(speed > 0)) return std::nullopt;
  return VekSurParam{d.u / speed, d.v / speed};
}

/// The distance from the parameter's point to g = 0 to the first order, |g| over the gradient's length in space.
double LevelDistance(const VekSurface& surface, const VekSurParam& uv, const VelocityField& field) {
  const GrazingValue value = EvalGrazing(surface, uv, field);
  const double e = value.at.du.Dot(value.at.du);
  const double f = value.at.du.Dot(value.at.dv);
  const double g = value.at.dv.Dot(value.at.dv);
  const double det = e * g - f * f;
  const double squared = (g * value.gu * value.gu - 2 * f * value.gu * value.gv + e * value.gv * value.gv) / det;
  if (!(det > 0) || !(squared > 0)) return VekMathInfinite;
  return std::abs(value.g) / std::sqrt(squared);
}

/// Newton's iteration onto g = 0 along the gradient in space; null when it does not converge.
std::optional<VekSurParam> CorrectOntoLevel(const VekSurface& surface, VekSurParam uv, const VelocityField& field,
                                            double scale) {
  for (int k = 0; k < 12; ++k) {
    const GrazingValue value = EvalGrazing(surface, uv, field);
    // The first fundamental form, and the gradient in space expressed in the parameters: G^-1 (gu, gv).
    const double e = value.at.du.Dot(value.at.du);
    const double f = value.at.du.Dot(value.at.dv);
    const double g = value.at.dv.Dot(value.at.dv);
    const double det = e * g - f * f;
    if (!(det > 0)) return std::nullopt;
    const double pu = (g * value.gu - f * value.gv) / det;
    const double pv = (e * value.gv - f * value.gu) / det;
    const double squared = value.gu * pu + value.gv * pv;  // |grad g|^2 in space
    if (!(squared > 0)) return std::nullopt;
    if (std::abs(value.g) <= 1e-13 * scale * std::sqrt(squared)) return uv;
    uv = {uv.u - value.g * pu / squared, uv.v - value.g * pv / squared};
  }
  const GrazingValue value = EvalGrazing(surface, uv, field);
  const double slope = std::hypot(value.gu / value.at.du.Norm(), value.gv / value.at.dv.Norm());
  if (std::abs(value.g) <= 1e-10 * scale * slope) return uv;
  return std::nullopt;
}

/// A traced node of a characteristic curve: its parameter, its unit tangent (in space, carried to the parameters)
/// and its arc length from the trace's start.
struct TraceNode {
  VekSurParam uv;
  VekSurParam tangent;
  VekMathPoint point;
  double length = 0;
};

/// How a trace along g = 0 ended.
enum class TraceEnd { kTarget, kLimits, kLength, kStuck };

/// Follows g = 0 on the surface from `start` along `sense` times its level tangent, with steps that keep the turn of
/// the tangent and the corrector's move small, so that the trace follows the curve's tightest bends (the roundings of
/// crossings that have just opened) as closely as its straight parts. Stops at `target` when given and met, when the
/// next point would leave the surface's limits, or after `max_length`. The nodes go into `nodes`, the first included.
TraceEnd TraceLevel(const VekSurface& surface, const VelocityField& field, const VekSurParam& start, double sense,
                    const VekMathPoint* target, double max_length, double resolution, double scale,
                    std::vector<TraceNode>& nodes) {
  constexpr double kMaxTurn = 0.03;  // radians per step
  constexpr int kMaxSteps = 200000;
  const VekSurLimits limits = surface.GetLimits();
  const double max_step = 0.05 * scale;
  const double min_step = 1e-6 * resolution;
  const auto tangent_at = [&](const VekSurParam& uv, const VekSurParam* align) -> std::optional<VekSurParam> {
    std::optional<VekSurParam> d = LevelTangent(EvalGrazing(surface, uv, field));
    if (!d) return std::nullopt;
    if (align ? d->u * align->u + d->v * align->v < 0 : sense < 0) *d = {-d->u, -d->v};
    return d;
  };
  const std::optional<VekSurParam> first = tangent_at(start, nullptr);
  if (!first) return TraceEnd::kStuck;
  nodes.push_back({start, *first, surface.EvalPoint(start), 0});
  double h = 1e-3 * scale;
  for (int step = 0; step < kMaxSteps; ++step) {
    const TraceNode& last = nodes.back();
    if (last.length >= max_length - min_step) return TraceEnd::kLength;
    if (h < min_step) return TraceEnd::kStuck;
    // The last step ends at the length asked for, not beyond it.
    h = std::min(h, max_length - last.length);
    // The midpoint rule on the tangent field, then back onto the curve.
    const VekSurParam mid{last.uv.u + h / 2 * last.tangent.u, last.uv.v + h / 2 * last.tangent.v};
    const std::optional<VekSurParam> k2 = tangent_at(mid, &last.tangent);
    std::optional<VekSurParam> next;
    if (k2) next = CorrectOntoLevel(surface, {last.uv.u + h * k2->u, last.uv.v + h * k2->v}, field, scale);
    std::optional<VekSurParam> tangent;
    if (next) tangent = tangent_at(*next, &last.tangent);
    if (!tangent) {
      h /= 2;
      continue;
    }
    const VekSurEvalResult at = surface.Eval(last.uv, 1);
    const VekMathVector t0 = at.du * last.tangent.u + at.dv * last.tangent.v;
    const VekSurEvalResult there = surface.Eval(*next, 1);
    const VekMathVector t1 = there.du * tangent->u + there.dv * tangent->v;
    const double turn = std::acos(std::clamp(t0.Dot(t1) / (t0.Norm() * t1.Norm()), -1.0, 1.0));
    const VekMathPoint predicted = surface.EvalPoint({last.uv.u + h * k2->u, last.uv.v + h * k2->v});
    const double correction = predicted.DistanceTo(there.point);
    const double chord = last.point.DistanceTo(there.point);
    // The cubic through both points with their tangents, as the p-curve will be, must stay on the curve between.
    const VekSurParam middle{(last.uv.u + next->u) / 2 + chord / 8 * (last.tangent.u - tangent->u),
                             (last.uv.v + next->v) / 2 + chord / 8 * (last.tangent.v - tangent->v)};
    if (turn > kMaxTurn || correction > 0.1 * h || chord < 0.5 * h ||
        LevelDistance(surface, middle, field) > 1e-3 * resolution) {
      h /= 2;
      continue;
    }
    if (!limits.Contains(*next)) return TraceEnd::kLimits;
    if (target) {
      // The target is met when it lies within the step's sagitta of the chord.
      const VekMathVector along = there.point - last.point;
      const double lambda = (*target - last.point).Dot(along) / along.Dot(along);
      const VekMathPoint foot = last.point + along * std::clamp(lambda, 0.0, 1.0);
      if (lambda > -1e-9 && lambda < 1 + 1e-9 && foot.DistanceTo(*target) <= chord * turn / 4 + resolution * 1e-3) {
        return TraceEnd::kTarget;
      }
    }
    nodes.push_back({*next, *tangent, there.point, last.length + chord});
    if (turn < kMaxTurn / 3) h = std::min(1.5 * h, max_step);
  }
  return TraceEnd::kStuck;
}

/// How far from g = 0, in resolutions, a piece of the interpolated curve may pass over the nodes that it drops, and
/// how far its tangent may turn along it: a hundredth of what the trace allows between its own nodes, and a tenth
/// of a radian, so that the fronts still have leaves all round each bend.
constexpr double kThinnedDistance = 1e-5;
constexpr double kThinnedTurn = 0.1;

/// The point at `param` of the cubic Hermite piece between two nodes, as the interpolation makes it.
VekSurParam HermiteAt(const VekPHermiteNode& a, const VekPHermiteNode& b, double param) {
  const double h = b.param - a.param;
  const double x = (param - a.param) / h;
  const double x2 = x * x, x3 = x2 * x;
  const double h00 = 2 * x3 - 3 * x2 + 1, h10 = x3 - 2 * x2 + x, h01 = -2 * x3 + 3 * x2, h11 = x3 - x2;
  return {h00 * a.point.u + h10 * h * a.first.u + h01 * b.point.u + h11 * h * b.first.u,
          h00 * a.point.v + h10 * h * a.first.v + h01 * b.point.v + h11 * h * b.first.v};
}

/// The nodes that the interpolation needs of those the trace made. The trace steps finely enough to follow the
/// tightest bends without jumping across to another branch, far more finely than a cubic through fewer of its nodes
/// needs to stay on the curve; every node becomes a leaf of the envelope's fronts, whose march costs as many. From each
/// kept node the next is the farthest one such that the tangent turns by at most `max_turn` between them and the
/// cubic piece between the two stays within `bound` of g = 0 and inside the surface's limits at every node passed over
/// and halfway between each pair. The nodes at `fixed` indices are kept.
std::vector<VekPHermiteNode> ThinNodes(const VekSurface& surface, const VelocityField& field,
                                       const std::vector<VekPHermiteNode>& nodes, const std::vector<size_t>& fixed,
                                       double bound, double max_turn) {
  constexpr size_t kLongestPiece = 64;  // nodes passed over at most, which bounds the cost of the checks
  if (nodes.size() < 3) return nodes;
  const VekSurLimits limits = surface.GetLimits();
  std::vector<VekMathVector> tangents;
  for (const VekPHermiteNode& node : nodes) {
    const VekSurEvalResult at = surface.Eval(node.point, 1);
    tangents.push_back(at.du * node.first.u + at.dv * node.first.v);
  }
  const auto near_curve = [&](const VekSurParam& uv) {
    return limits.Contains(uv) && LevelDistance(surface, uv, field) <= bound;
  };
  const auto fits = [&](size_t i, size_t j) {
    const VekMathVector& ti = tangents[i];
    const VekMathVector& tj = tangents[j];
    if (std::acos(std::clamp(ti.Dot(tj) / (ti.Norm() * tj.Norm()), -1.0, 1.0)) > max_turn) return false;
    for (size_t k = i; k < j; ++k) {
      if (k > i && !near_curve(HermiteAt(nodes[i], nodes[j], nodes[k].param))) return false;
      if (!near_curve(HermiteAt(nodes[i], nodes[j], (nodes[k].param + nodes[k + 1].param) / 2))) return false;
    }
    return true;
  };
  const auto is_fixed = [&](size_t k) { return std::find(fixed.begin(), fixed.end(), k) != fixed.end(); };
  std::vector<VekPHermiteNode> kept{nodes.front()};
  for (size_t i = 0; i + 1 < nodes.size();) {
    size_t j = i + 1;
    while (j + 1 < nodes.size() && !is_fixed(j) && j - i < kLongestPiece && fits(i, j + 1)) ++j;
    kept.push_back(nodes[j]);
    i = j;
  }
  return kept;
}

}  // namespace

NoxVswpCharSeg* NoxVswpTraceSeededCharCurve(VekSurface& surface, short orientation, const VekMathVector& linear,
                                            const VekMathVector& angular, NoxVswpCharSegPoint* p1,
                                            NoxVswpCharSegPoint* p2, VekGeoFactory& factory, double scale,
                                            double run_on, std::vector<const VekGeometry*>& temporary) {
  const VelocityField field{linear, angular};
  std::unique_ptr<NoxVswpCharSegPoint> from(p1);
  std::unique_ptr<NoxVswpCharSegPoint> to(p2);
  const double resolution = factory.GetResolution();
  const VekSurParam start{p1->u, p1->v};
  std::vector<TraceNode> main;
  double sense = 1;
  for (const double s : {1.0, -1.0}) {
    if (TraceLevel(surface, field, start, s, &p2->position, 2 * std::numbers::pi * scale, resolution, scale, main) ==
        TraceEnd::kTarget) {
      sense = s;
      break;
    }
    main.clear();
  }
  if (main.empty()) ThrowRegionFailure("no characteristic curve leads from the first end to the second");
  {
    const TraceNode& last = main.back();
    const VekSurParam uv = surface.NearestPeriodic({p2->u, p2->v}, last.uv);
    std::optional<VekSurParam> d = LevelTangent(EvalGrazing(surface, uv, field));
    if (!d) ThrowRegionFailure("the characteristic curve has no tangent at its second end");
    if (d->u * last.tangent.u + d->v * last.tangent.v < 0) *d = {-d->u, -d->v};
    const VekMathPoint point = surface.EvalPoint(uv);
    main.push_back({uv, *d, point, last.length + last.point.DistanceTo(point)});
  }
  const double length = main.back().length;
  const double beyond = std::min(run_on, length);
  std::vector<TraceNode> before;
  std::vector<TraceNode> after;
  if (beyond > 0) {
    TraceLevel(surface, field, start, -sense, nullptr, beyond, resolution, scale, before);
    TraceLevel(surface, field, main.back().uv, sense, nullptr, beyond, resolution, scale, after);
  }

  // Arc length from the first node before p1.
  const double offset = before.empty() ? 0 : before.back().length;
  std::vector<VekPHermiteNode> nodes;
  for (auto it = before.rbegin(); it != before.rend() && std::next(it) != before.rend(); ++it) {
    nodes.push_back({offset - it->length, it->uv, {-it->tangent.u, -it->tangent.v}});
  }
  for (const TraceNode& node : main) nodes.push_back({offset + node.length, node.uv, node.tangent});
  for (size_t k = 1; k < after.size(); ++k) {
    nodes.push_back({offset + length + after[k].length, after[k].uv, after[k].tangent});
  }
  // The ends stay nodes: the segment's range is cut there.
  const size_t first_end = before.empty() ? 0 : before.size() - 1;
  nodes = ThinNodes(surface, field, nodes, {first_end, first_end + main.size() - 1}, kThinnedDistance * resolution,
                    kThinnedTurn);
  VekPNurbs* curve = nullptr;
  const VekRef<VekError> error = VekCatch([&] { curve = VekCreateHermitePCurve(factory, surface, nodes); });
  if (error || !curve) ThrowRegionFailure("the traced characteristic curve cannot be interpolated");
  temporary.push_back(curve);
  // Between its nodes the interpolant must stay on the curve too.
  for (size_t k = 0; k + 1 < nodes.size(); ++k) {
    const VekSurParam uv = curve->EvalUV((nodes[k].param + nodes[k + 1].param) / 2);
    if (!(LevelDistance(surface, uv, field) <= 1e-2 * resolution)) {
      ThrowRegionFailure("the traced characteristic curve leaves the grazing set between its samples");
    }
  }
  // The side that the motion leaves behind, n . v < 0, is on the left of a piece of orientation 1 seen from where
  // the normal points; the chain runs with that side on its right when its own orientation is 1.
  const GrazingValue at = EvalGrazing(surface, start, field);
  const VekSurParam& d = main.front().tangent;
  const VekMathVector left = at.normal.Cross(at.at.du * d.u + at.at.dv * d.v);
  const double e = at.at.du.Dot(at.at.du);
  const double f = at.at.du.Dot(at.at.dv);
  const double g = at.at.dv.Dot(at.at.dv);
  const double bu = at.at.du.Dot(left);
  const double bv = at.at.dv.Dot(left);
  const double det = e * g - f * f;
  const double rise = at.gu * (g * bu - f * bv) / det + at.gv * (e * bv - f * bu) / det;
  const short piece = rise < 0 ? 1 : -1;
  if ((orientation == 1) == (piece == 1)) {
    ThrowRegionFailure("the ends come in the wrong order along the traced characteristic curve");
  }
  from->t = offset;
  to->t = offset + length;
  return new NoxVswpCharSeg(curve, curve->GetLimits(), 1, from.release(), to.release());
}

}  // namespace korvex::sweptvolume
