/*
 * Evaluates a moving surface at one parameter pair: its position, normal and velocity, the
 * envelope function g = n . V and the tangent of the level curve of g. Data runs from the
 * progenitor's own coordinates through `inverse_` into the body frame, then through the motion
 * state into space, and each later quantity is built from the earlier ones. Results are computed
 * on first request and kept until a setter clears them, so surface, motion and parameter must be
 * set before the getters are called. In the other direction, RelaxToProgenitor finds the
 * parameters of a body-frame point without touching the stored parameter or the caches.
 */
#include "sweptvolume/charcurve/sede/swept_surface.h"

#include "sweptvolume/charcurve/sede/tolerance_roles.h"
#include "sweptvolume/charcurve/sede/traces.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>
#include <cmath>

namespace korvex::sweptvolume {

namespace {

// The shift is constant in u and v, so it enters the point alone; the derivatives take just the
// linear part. This lets GetVelocity reuse the function with a rate matrix in place of a rotation.
VekSurEvalResult Map(const VekSurEvalResult& s, const VekMath3x3Matrix& m, const VekMathVector& shift) {
  VekSurEvalResult r;
  r.point = VekMathPoint(m * s.point.AsVector() + shift);
  r.du = m * s.du;
  r.dv = m * s.dv;
  r.duu = m * s.duu;
  r.duv = m * s.duv;
  r.dvv = m * s.dvv;
  r.duuu = m * s.duuu;
  r.duuv = m * s.duuv;
  r.duvv = m * s.duvv;
  r.dvvv = m * s.dvvv;
  return r;
}

// A normal is a direction, so no shift is applied. Multiplying by m keeps it perpendicular to the
// mapped surface when m is a rotation, not for a general matrix.
VekSurNormal Map(const VekSurNormal& n, const VekMath3x3Matrix& m) {
  return {m * n.normal, m * n.du, m * n.dv, m * n.duu, m * n.duv, m * n.dvv};
}

bool IsProjectedSurface(const VekSurface& surface) {
  return surface.IsATypeOf(VekGeometricType::kPlane) || surface.IsATypeOf(VekGeometricType::kElementarySurface);
}

/// The reach of a surface that is projected on: every point nearer to it than this has one nearest point on it, and
/// no other foot of the distance that near. 0 where none is known.
double ReachOf(const VekSurface& surface) {
  if (VekCast<VekPlane>(&surface)) return VekMathInfinite;
  if (const auto* sphere = VekCast<VekSphere>(&surface)) return sphere->GetRadius();
  if (const auto* cylinder = VekCast<VekCylinder>(&surface)) return cylinder->GetRadius();
  if (const auto* torus = VekCast<VekTorus>(&surface)) {
    const double major = torus->GetMajorRadius();
    const double minor = torus->GetMinorRadius();
    // Radii 5 and 3 give min(3, 2) = 2, the hole being tighter than the tube. With major <= minor
    // the result is 0, which makes NearestFootFrom decline.
    return major > minor ? std::min(minor, major - minor) : 0;
  }
  return 0;
}

/// Newton's iteration on (S_u . d, S_v . d) = 0, d = q - S, from `uv`: true when it settles within the surface's
/// limits on a foot less than half the surface's reach from q, which is then the nearest point of the surface, the
/// one that the projection gives; the local iteration spares building the projection's search for every point.
bool NearestFootFrom(const VekSurface& surface, VekMathPoint2D& uv, const VekMathPoint& q, double eps1) {
  const double reach = ReachOf(surface);
  if (!(reach > 0)) return false;
  VekMathPoint2D at = uv;
  for (int k = 0; k < 12; ++k) {
    const VekSurEvalResult s = surface.Eval({at.x, at.y}, 2);
    const VekMathVector d = q - s.point;
    const double fu = s.du.Dot(d);
    const double fv = s.dv.Dot(d);
    const double juu = s.duu.Dot(d) - s.du.SquareNorm();
    const double juv = s.duv.Dot(d) - s.du.Dot(s.dv);
    const double jvv = s.dvv.Dot(d) - s.dv.SquareNorm();
    const double det = juu * jvv - juv * juv;
    // Written as a negation so that a NaN determinant is refused along with zero.
    if (!(std::abs(det) > 0)) return false;
    const double du = -(fu * jvv - fv * juv) / det;
    const double dv = -(juu * fv - juv * fu) / det;
    at = {at.x + du, at.y + dv};
    if (std::abs(du) < eps1 && std::abs(dv) < eps1) {
      // A foot one period away fails here even if it is the right point, and the caller then falls
      // back on the full projection. `uv` is written only on success.
      if (!surface.GetLimits().Contains(VekSurParam{at.x, at.y})) return false;
      // Newton can settle on a far foot too. On a sphere of radius 10 the opposite foot is at
      // least 10 from q, so the limit of 5 rejects it.
      if (!(q.DistanceTo(surface.EvalPoint({at.x, at.y})) < reach / 2)) return false;
      uv = at;
      return true;
    }
  }
  return false;
}

}  // namespace

// `tolerance_` points into the factory when there is one, so the factory must outlive this object.
NoxVswpSweptSurface::NoxVswpSweptSurface(VekGeoFactory* factory, const VekSoftwareConfiguration* configuration)
    : factory_(factory),
      configuration_(configuration),
      tolerance_(factory != nullptr ? &factory->GetTolerance() : &VekGetDefaultTolerance()) {}

// The getters return references into these caches, so a reference taken before a setter clears
// them must not be used afterwards.
void NoxVswpSweptSurface::ClearCaches() {
  local_.reset();
  point_.reset();
  local_normal_.reset();
  normal_.reset();
  velocity_.reset();
  envelope_.reset();
  tangent_.reset();
}

// `placement` takes body coordinates to the progenitor's and `inverse` takes them back; the two
// must match, or evaluation and RelaxToProgenitor disagree. The progenitor is held by pointer and
// must stay alive while in use.
void NoxVswpSweptSurface::SetSurface(const VekSurface* progenitor, const VekMathTransformation& placement,
                                     const VekMathTransformation& inverse) {
  progenitor_ = progenitor;
  placement_ = placement;
  inverse_ = inverse;
  ClearCaches();
}

void NoxVswpSweptSurface::SetMotionState(const VekMathPoint& c, const VekMathVector& c_dot, const VekMath3x3Matrix& r,
                                         const VekMath3x3Matrix& r_t, const VekMath3x3Matrix& r_dot) {
  c_ = c;
  c_dot_ = c_dot;
  r_ = r;
  r_t_ = r_t;
  r_dot_ = r_dot;
  motion_set_ = true;
  ClearCaches();
}

void NoxVswpSweptSurface::SetParameter(const VekMathPoint2D& uv, bool force) {
  const double epsilon = VswpRelativeEpsilon(*tolerance_);
  // The distance is measured from the stored parameter, not the last one requested, so small moves
  // cannot add up unnoticed: two steps of 0.6 epsilon in one direction skip the first and take the
  // second.
  if (!force && parameter_set_ && uv.SquareDistanceTo(uv_) < epsilon * epsilon) return;
  uv_ = uv;
  parameter_set_ = true;
  ClearCaches();
}

const VekSurEvalResult& NoxVswpSweptSurface::EvalLocal() {
  if (!local_) {
    if (progenitor_ == nullptr) {
      VekNoxnull();
      // Caching the default result keeps the null report from repeating until the caches are
      // cleared.
      local_.emplace();
    } else {
      local_ = Map(progenitor_->Eval({uv_.x, uv_.y}, 3), inverse_.GetMatrix(), inverse_.GetVector());
    }
  }
  return *local_;
}

const VekSurEvalResult& NoxVswpSweptSurface::GetPoint() {
  if (!point_) point_ = Map(EvalLocal(), r_, c_.AsVector());
  return *point_;
}

VekSurNormal NoxVswpSweptSurface::EvalNormal() {
  if (!local_normal_) {
    if (progenitor_ == nullptr) {
      VekNoxnull();
      local_normal_.emplace();
    } else {
      VekSurNormal n = Map(progenitor_->EvalNormal({uv_.x, uv_.y}, 2), inverse_.GetMatrix());
      n.normal = n.normal.Normalized();
      local_normal_ = n;
    }
  }
  return *local_normal_;
}

const VekSurNormal& NoxVswpSweptSurface::GetNormal() {
  if (!normal_) normal_ = Map(EvalNormal(), r_);
  return *normal_;
}

const VekSurEvalResult& NoxVswpSweptSurface::GetVelocity() {
  if (!velocity_) {
    // V = R' R^T (P - c) + c' = R' q + c' with q the body-frame point; its partials follow q's.
    velocity_ = Map(EvalLocal(), r_dot_, c_dot_);
  }
  return *velocity_;
}

const NoxVswpEnvelopeValue& NoxVswpSweptSurface::GetEnvelopeValue() {
  if (!envelope_) {
    const VekSurNormal& n = GetNormal();
    const VekSurEvalResult& v = GetVelocity();
    const VekMathVector velocity = v.point.AsVector();
    // g vanishes where the velocity lies in the tangent plane. The partials are the product rule
    // on n . V, which is why second derivatives of both factors are needed.
    NoxVswpEnvelopeValue e;
    e.g = n.normal.Dot(velocity);
    e.g_u = n.du.Dot(velocity) + n.normal.Dot(v.du);
    e.g_v = n.dv.Dot(velocity) + n.normal.Dot(v.dv);
    e.g_uu = n.duu.Dot(velocity) + 2 * n.du.Dot(v.du) + n.normal.Dot(v.duu);
    e.g_uv = n.duv.Dot(velocity) + n.du.Dot(v.dv) + n.dv.Dot(v.du) + n.normal.Dot(v.duv);
    e.g_vv = n.dvv.Dot(velocity) + 2 * n.dv.Dot(v.dv) + n.normal.Dot(v.dvv);
    envelope_ = e;
  }
  return *envelope_;
}

const NoxVswpCharTangent& NoxVswpSweptSurface::GetCharTangent() {
  if (!tangent_) {
    const NoxVswpEnvelopeValue& g = GetEnvelopeValue();
    const VekSurEvalResult& p = GetPoint();
    // This is the parameter direction (-g_v, g_u) carried to space; along it g changes by -g_u g_v
    // + g_v g_u = 0.
    const VekMathVector t = g.g_u * p.dv - g.g_v * p.du;
    const VekMathVector t_u = g.g_uu * p.dv + g.g_u * p.duv - g.g_uv * p.du - g.g_v * p.duu;
    const VekMathVector t_v = g.g_uv * p.dv + g.g_u * p.dvv - g.g_vv * p.du - g.g_v * p.duv;
    const double length = t.Norm();
    NoxVswpCharTangent r;
    // Where both partials of g vanish there is no direction, and the default value is kept instead
    // of dividing by zero.
    if (length > 0) {
      r.t = t / length;
      // Derivative of a normalized vector: the part of t_u along the tangent changes only the
      // length and is removed.
      r.t_u = (t_u - r.t.Dot(t_u) * r.t) / length;
      r.t_v = (t_v - r.t.Dot(t_v) * r.t) / length;
    }
    tangent_ = r;
  }
  return *tangent_;
}

bool NoxVswpSweptSurface::ProjectOnProgenitor(VekMathPoint2D& uv, const VekMathPoint& q,
                                              const std::optional<VekMathPoint2D>& guess) const {
  if (guess) {
    VekMathPoint2D near = *guess;
    if (NearestFootFrom(*progenitor_, near, q, VswpRelativeEpsilon(*tolerance_))) {
      uv = near;
      return true;
    }
  }
  const std::vector<VekSurfaceFoot> feet = VekCreateProjection(q, *progenitor_, progenitor_->GetLimits());
  if (feet.empty()) {
    VekNoxnull();
    return false;
  }
  uv = {feet.front().param.u, feet.front().param.v};
  return true;
}

bool NoxVswpSweptSurface::RelaxToProgenitor(VekMathPoint2D& uv, const VekMathPoint& body_point,
                                            const std::optional<VekMathPoint2D>& guess) {
  if (progenitor_ == nullptr) {
    VekNoxnull();
    return false;
  }
  const VekMathPoint q = placement_ * body_point;
  if (!guess || IsProjectedSurface(*progenitor_)) return ProjectOnProgenitor(uv, q, guess);

  const double eps1 = VswpRelativeEpsilon(*tolerance_);
  const double eps2 = VswpAbsoluteEpsilon(*tolerance_);
  const int level = CurrVswpTraceLevel();
  // From here `uv` is the working iterate, so a failed call leaves it changed.
  uv = *guess;
  VekMathPoint2D previous = uv;
  double previous_e = -1;
  for (int k = 0; k < 40; ++k) {
    const VekSurEvalResult s = progenitor_->Eval({uv.x, uv.y}, 2);
    const VekMathVector d = q - s.point;
    const double fu = s.du.Dot(d), fv = s.dv.Dot(d);
    const double e = fu * fu + fv * fv;
    // Scaling by the larger squared derivative turns the test into one on length: with |S_u| = 10,
    // |S_v| = 1 and an offset of 0.001 along u, e = 0.0001 and m = 100, so it passes when eps2
    // exceeds 0.001.
    const double m = std::max(s.du.SquareNorm(), s.dv.SquareNorm());
    if (k >= 1 && e > previous_e) {
      // A rise after convergence is rounding noise, so the better iterate is restored. Any other
      // rise is merely traced and the iteration goes on.
      if (previous_e < eps2 * eps2 * m) {
        uv = previous;
        break;
      }
      if (level >= 1) {
        std::printf("\t\tIncrease in relax to progenitor error.\n");
        VswpPrintRanges(*progenitor_, uv);
        std::printf("\t\tPrevious error %lf, New error %lf\n", previous_e, e);
      }
    }
    // Newton on (S_u . d, S_v . d) = 0.
    const double juu = s.duu.Dot(d) - s.du.SquareNorm(), juv = s.duv.Dot(d) - s.du.Dot(s.dv);
    const double jvv = s.dvv.Dot(d) - s.dv.SquareNorm();
    const double det = juu * jvv - juv * juv;
    // The last pass or a near-singular matrix permits no further step; the current point is
    // accepted only if its error is already within tolerance.
    if (k == 39 || std::abs(det) < eps2 * eps2) {
      if (e < eps2 * eps2 * m) break;
      if (level >= 0) {
        std::printf("\t\tFailed to relax to progenitor surface.\n");
        VswpPrintRanges(*progenitor_, uv);
        VswpFlushTrace();
      }
      VekNoxnull();
      return false;
    }
    const double du = -(fu * jvv - fv * juv) / det;
    const double dv = -(juu * fv - juv * fu) / det;
    // A negligible step ends the search without being applied, and a stall with a large error
    // counts as failure.
    if (std::abs(du) < eps1 && std::abs(dv) < eps1) {
      if (e < eps2 * eps2 * m) break;
      VekNoxnull();
      return false;
    }
    previous = uv;
    previous_e = e;
    uv = {uv.x + du, uv.y + dv};
  }
  // Leaving the limits is traced but does not fail the call.
  if (level >= 1) {
    if (NoxVswpOutsideOpenLimits(*progenitor_, uv, VekSurDirection::kU, eps2) ||
        NoxVswpOutsideOpenLimits(*progenitor_, uv, VekSurDirection::kV, eps2)) {
      std::printf("\t\tPoint projected outside progenitor surface.\n");
      VswpPrintRanges(*progenitor_, uv);
    }
    VswpFlushTrace();
  }
  return true;
}

bool NoxVswpOutsideOpenLimits(const VekSurface& surface, const VekMathPoint2D& uv, VekSurDirection direction,
                              double eps) {
  // A closed direction wraps around, so no value lies outside it. Otherwise, with range 0 to 1 and
  // eps 0.01, 1.005 is inside and 1.02 outside.
  if (surface.IsClosed(direction, eps)) return false;
  const VekSurLimits& limits = surface.GetLimits();
  const bool in_u = direction == VekSurDirection::kU;
  const VekCrvLimits& range = in_u ? limits.u : limits.v;
  const double value = in_u ? uv.x : uv.y;
  return value < range.low - eps || value > range.high + eps;
}

}  // namespace korvex::sweptvolume
