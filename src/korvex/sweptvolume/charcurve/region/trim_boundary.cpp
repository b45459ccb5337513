#include "sweptvolume/charcurve/region/trim_boundary.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>

#include <cmath>

#include "sweptvolume/charcurve/region/boundary_curves.h"
#include "sweptvolume/charcurve/region/char_segments.h"
#include "sweptvolume/charcurve/region/region_failure.h"
#include "sweptvolume/profile_loop.h"

namespace korvex::sweptvolume {

int NoxVswpCreateCanonicalSweepBoundary(const NoxVswpCharSegChain& chain, int i, VekSurface& surface, bool forward,
                                        bool at_start, const VekBodyMotionImpl& motion, const VekMathInterval& interval,
                                        VekGeoFactory& factory, NoxVswpTrimBoundaryCurve*& record) {
  record = nullptr;
  const double r = factory.GetResolution();
  const double eps = factory.GetTolerance().SmallLength();
  VekMathPoint start;
  VekMathPoint end;
  chain.GetSegmentPoints(i, start, end);
  const VekMathPoint p = at_start ? start : end;
  VswpTrace(2, std::string("\tGenerating canonical sweep boundary curve ") +
                   (at_start ? "at ingress start.\n" : "at ingress end.\n"));
  const VekSurParam uv_a = NoxVswpProjectPointOnSurface(surface, p, factory);
  const double dt = interval.high - interval.low;
  short sense = (at_start != forward) ? 1 : -1;
  const bool planar = VekCast<VekPlane>(&surface) != nullptr;
  VekPCurve* curve = nullptr;
  if (const std::optional<VekMathVector> t = motion.IsUniformTranslation()) {
    if (planar) {
      const VekSurParam uv_b = NoxVswpProjectPointOnSurface(surface, p + *t * dt, factory);
      curve = factory.CreatePLine(surface, uv_a, uv_b);
    } else {
      if (std::abs(surface.GetLimits().v.Span() - t->Norm() * dt) >= eps) VekNoxnull();
      curve = factory.CreatePLine(surface, uv_a, {uv_a.u, surface.GetLimits().v.high});
    }
  } else {
    const std::optional<VekBodyMotionImpl::UniformRotation> rotation = motion.IsUniformRotation();
    if (!rotation) {
      VekNoxnull();
      return 5;
    }
    const VekMathVector& w = rotation->angular_velocity;
    const double alpha = w.Norm() * dt;
    if (!planar) {
      curve = factory.CreatePLine(surface, uv_a, {uv_a.u, surface.GetLimits().v.high});
    } else {
      const VekMathVector axis = w / w.Norm();
      const VekMathPoint h = rotation->point + axis * (p - rotation->point).Dot(axis);
      if ((p - h).SquareNorm() < r * r) {
        VekNoxnull();
        return 5;
      }
      const VekSurParam uv_h = NoxVswpProjectPointOnSurface(surface, h, factory);
      const double rho = uv_h.DistanceTo(uv_a);
      const double theta = std::atan2(uv_a.v - uv_h.v, uv_a.u - uv_h.u);
      const VekMathVector n(VekCast<VekPlane>(&surface)->GetMathPlane().GetNormal());
      double from = theta;
      double to = theta + alpha;
      if (n.Dot(w) <= w.Norm() * eps) {
        from = theta - alpha;
        to = theta;
        sense = static_cast<short>(-sense);
      }
      curve = factory.CreatePCircle(surface, uv_h, rho, from, to);
    }
  }
  if (!curve) {
    VekNoxnull();
    return 5;
  }
  record = new NoxVswpTrimBoundaryCurve();
  record->kind = NoxVswpTrimBoundaryCurve::kSweepBoundary;
  record->orientation = sense;
  record->limits = curve->GetLimits();
  record->curve = curve;
  record->type = at_start ? NoxVswpTrimBoundaryCurve::kFromChainStart : NoxVswpTrimBoundaryCurve::kFromChainEnd;
  return 0;
}

NoxVswpTrimBoundaryCurve* NoxVswpCreateTrimBoundary(const NoxVswpCharSegChain& chain, int i, VekSurface& surface,
                                                    short orientation, const VekBodyMotionImpl& motion,
                                                    const VekMathInterval& interval, int& start_status, int& end_status,
                                                    VekGeoFactory& factory) {
  VswpTrace(2, "\tCreating envelope surface trimming boundary.\n");
  if (!motion.IsUniformMotion()) VekNoxnull();
  const bool s = orientation == 1;
  NoxVswpTrimBoundaryCurve* a = nullptr;
  NoxVswpTrimBoundaryCurve* b = nullptr;
  start_status = NoxVswpCreateCanonicalSweepBoundary(chain, i, surface, s, true, motion, interval, factory, a);
  end_status = NoxVswpCreateCanonicalSweepBoundary(chain, i, surface, s, false, motion, interval, factory, b);
  if (!a || !b) {
    delete a;
    delete b;
    if (start_status != 5 && end_status != 5) {
      VswpTrace(2, "\tNeed to regenerate envelope surface.\n");
      return nullptr;
    }
    VekNoxnull();
    return nullptr;
  }
  a->next = b;
  b->next = a;
  const VekSurParam p1 = a->GetEndSurfaceParam(!s);
  const VekSurParam p2 = b->GetEndSurfaceParam(s);
  const VekSurParam p3 = a->GetEndSurfaceParam(s);
  const VekSurParam p4 = b->GetEndSurfaceParam(!s);
  const double delta = factory.GetTolerance().SmallLength();
  NoxVswpTrimBoundaryCurve* c1 = nullptr;
  NoxVswpTrimBoundaryCurve* c2 = nullptr;
  const VekRef<VekError> error = VekCatch([&] {
    VswpTrace(2, "\tGenerating char boundary curve at start.\n");
    c1 = NoxVswpCreateCharBoundaryCurve(chain, i, surface, orientation, true, p1, p2, motion, interval, factory, delta);
    c1->next = a->next;
    a->next = c1;
    c2 =
        NoxVswpCreateCharBoundaryCurve(chain, i, surface, orientation, false, p3, p4, motion, interval, factory, delta);
    c2->next = b->next;
    b->next = c2;
  });
  if (error) {
    NoxVswpDeleteTrimBoundaryRing(a);
    error->Throw();
  }
  return a;
}

}  // namespace korvex::sweptvolume
