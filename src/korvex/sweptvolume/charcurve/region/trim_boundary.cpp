/*
 * Builds the closed rings of parameter curves that trim an envelope surface, either for one
 * segment or for a whole chain. Each ring starts as two sweep boundaries, one for each end of the
 * covered stretch, linked to each other; characteristic boundaries are then inserted between them.
 * Under uniform motion the sweep boundaries are lines or arcs computed directly, otherwise they
 * are iso-u lines or projected integration results. Status codes tell a hard failure (5) from a
 * surface that must be regenerated, while a null record is what stops the ring from being built.
 * Records are raw allocations, so the ring builders free partial results before returning null or
 * rethrowing.
 */
#include "sweptvolume/charcurve/region/trim_boundary.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>

#include <cmath>
#include <cstdio>

#include "sweptvolume/charcurve/region/boundary_curves.h"
#include "sweptvolume/charcurve/region/char_segments.h"
#include "sweptvolume/charcurve/region/region_failure.h"
#include "sweptvolume/profile_loop.h"

namespace korvex::sweptvolume {

int NoxVswpCreateCanonicalSweepBoundary(const NoxVswpCharSegChain& chain, int i, VekSurface& surface, bool forward,
                                        bool at_start, const VekBodyMotionImpl& motion, const VekMathInterval& interval,
                                        VekGeoFactory& factory, NoxVswpTrimBoundaryCurve*& record) {
  // Clearing the output first means every early return leaves it null, and the ring builders test
  // the record rather than the status.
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
  // The two ends of a segment get opposite senses, so the ring runs along one sweep boundary and
  // back along the other. With forward true, the start gets -1 and the end gets 1; with forward
  // false they swap.
  short sense = (at_start != forward) ? 1 : -1;
  const bool planar = VekCast<VekPlane>(&surface) != nullptr;
  VekPCurve* curve = nullptr;
  if (const std::optional<VekMathVector> t = motion.IsUniformTranslation()) {
    if (planar) {
      // On a plane v need not be time, so the far end is found by moving the point and projecting
      // it again. A velocity of (2, 0, 0) over dt = 0.5 shifts p by (1, 0, 0).
      const VekSurParam uv_b = NoxVswpProjectPointOnSurface(surface, p + *t * dt, factory);
      curve = factory.CreatePLine(surface, uv_a, uv_b);
    } else {
      // The iso-u line below is valid only if v measures the distance travelled: speed 2 over dt =
      // 3 needs a v span of 6.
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
      // h is the foot of the perpendicular from p to the rotation axis, hence the arc's centre.
      // For the z axis through the origin and p = (3, 4, 5), h is (0, 0, 5) and the radius is 5.
      const VekMathPoint h = rotation->point + axis * (p - rotation->point).Dot(axis);
      // A point on the axis stays where it is, so there is no arc to draw and no defined start
      // angle.
      if ((p - h).SquareNorm() < r * r) {
        VekNoxnull();
        return 5;
      }
      const VekSurParam uv_h = NoxVswpProjectPointOnSurface(surface, h, factory);
      // Radius and angle are both measured in the parameter plane, so the arc passes through uv_a
      // itself at angle theta.
      const double rho = uv_h.DistanceTo(uv_a);
      const double theta = std::atan2(uv_a.v - uv_h.v, uv_a.u - uv_h.u);
      const VekMathVector n(VekCast<VekPlane>(&surface)->GetMathPlane().GetNormal());
      double from = theta;
      double to = theta + alpha;
      // The arc's angle must increase, but a rotation against the plane normal lowers it. The
      // limits are therefore swapped and the sense is flipped to keep the ring's direction. With
      // theta = 1 and alpha = 0.5 the arc runs from 0.5 to 1, and the moving point starts at its
      // upper limit.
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

// Tries the cheapest construction first: closed form for uniform motion, an iso-u line for a
// smooth end, and projection of the integrated boundary for the rest. Only the last one uses
// samples, formulation and definition.
int NoxVswpCreateSweepBoundaryCurve(const NoxVswpCharSegChain& chain, int i, VekSurface& surface, bool forward,
                                    bool formulation, bool at_start, const VswpAxisymBodyDef& definition,
                                    const VekBodyMotionImpl& motion, const VekMathInterval& interval,
                                    NoxVswpBndrySamples& samples, VekGeoFactory& factory,
                                    NoxVswpTrimBoundaryCurve*& record) {
  record = nullptr;
  if (motion.IsUniformMotion()) {
    return NoxVswpCreateCanonicalSweepBoundary(chain, i, surface, forward, at_start, motion, interval, factory, record);
  }
  // The accumulation below takes its step sign from forward but its first values from segment 0,
  // so the two directions must agree.
  if (chain.IsSegmentForward(0) != forward) VekNoxnull();
  VekMathPoint start;
  VekMathPoint end;
  chain.GetSegmentPoints(i, start, end);
  const VekMathPoint p = at_start ? start : end;
  // The chained parameter of the end on the envelope surface's first row.
  double u_start = 0;
  double u_end = 0;
  for (int k = 0; k <= i; ++k) {
    double ts = 0;
    double te = 0;
    chain.GetSegmentParameters(k, ts, te);
    if (k == 0) {
      u_start = ts;
      u_end = te;
    } else {
      // Later segments keep only their length, laid end to end after the first. Going forward,
      // segments (0, 1) and (5, 7) give the second one the range 1 to 3.
      u_start = u_end;
      u_end = u_start + (forward ? 1 : -1) * std::abs(te - ts);
    }
  }
  const double u_p = at_start ? u_start : u_end;
  const char* where = at_start ? "at ingress start.\n" : "at ingress end.\n";
  const short sense = (at_start != forward) ? 1 : -1;
  // Limits are passed separately because a projected boundary brings its own, while the iso-u line
  // uses those of its curve.
  const auto make_record = [&](VekPCurve* curve, const VekCrvLimits& limits) {
    record = new NoxVswpTrimBoundaryCurve();
    record->kind = NoxVswpTrimBoundaryCurve::kSweepBoundary;
    record->orientation = sense;
    record->limits = limits;
    record->curve = curve;
    record->type = at_start ? NoxVswpTrimBoundaryCurve::kFromChainStart : NoxVswpTrimBoundaryCurve::kFromChainEnd;
  };
  if (chain.IsSmoothEnd(at_start, i)) {
    VswpTrace(2, std::string("\tGenerating sweep boundary curve for redudnant vertex ") + where);
    const VekSurParam uv_a = NoxVswpRelaxCharBoundaryPoint(surface, true, p, u_p, factory.GetTolerance());
    VekPCurve* curve = factory.CreatePLine(surface, uv_a, {uv_a.u, surface.GetLimits().v.high});
    if (!curve) {
      VekNoxnull();
      return 5;
    }
    make_record(curve, curve->GetLimits());
    return 0;
  }
  VswpTrace(2, std::string("\tGenerating sweep boundary curve ") + where);
  NoxVswpBndryEnd bndry;
  bndry.progenitor = chain.surface;
  VekCrvLimits range;
  // This call fills both range and bndry.w, so it must come before the range is copied.
  bndry.bounding_curve = chain.GetEndNeighbour(at_start, i, range, bndry.w);
  bndry.range = {range.low, range.high};
  bndry.u = u_p;
  bndry.point = p;
  VekSurParam uv_start;
  VekSurParam uv_end;
  chain.GetSegmentSurfaceParams(i, uv_start, uv_end);
  bndry.uv = at_start ? uv_start : uv_end;
  const NoxVswpSweepBndryResult result =
      ProjectSweepBndry(bndry, surface, formulation, definition, motion, interval, samples, factory,
                        chain.GradedBreakTimes(interval.low, interval.high, factory.GetTolerance().SmallLength()));
  // Without a curve the record stays null and the status alone tells the caller why.
  if (result.curve) make_record(result.curve, result.limits);
  return static_cast<int>(result.status);
}

NoxVswpTrimBoundaryCurve* NoxVswpCreateCompositeTrimBoundary(
    const NoxVswpCharSegChain& chain, VekSurface& surface, short orientation, bool formulation,
    const VswpAxisymBodyDef& definition, const VekBodyMotionImpl& motion, const VekMathInterval& interval,
    NoxVswpBndrySamples& start_samples, int& start_status, NoxVswpBndrySamples& end_samples, int& end_status,
    VekGeoFactory& factory) {
  const int n = chain.GetNbSegments();
  char text[96];
  std::snprintf(text, sizeof text, "\tCreating composite envelope trimming boundary with %d components.\n", n);
  VswpTrace(2, text);
  const bool s = orientation == 1;
  NoxVswpTrimBoundaryCurve* a = nullptr;
  NoxVswpTrimBoundaryCurve* b = nullptr;
  // Both pointers live outside the guarded block so that whatever was built before a throw can
  // still be freed.
  const VekRef<VekError> error = VekCatch([&] {
    start_status = NoxVswpCreateSweepBoundaryCurve(chain, 0, surface, s, formulation, true, definition, motion,
                                                   interval, start_samples, factory, a);
    end_status = NoxVswpCreateSweepBoundaryCurve(chain, n - 1, surface, s, formulation, false, definition, motion,
                                                 interval, end_samples, factory, b);
    if (a && b) {
      // The two-element ring is closed before the characteristic boundaries are added, so from
      // here on cleanup must go through the ring.
      a->next = b;
      b->next = a;
      NoxVswpCreateCompositeCharBoundary(chain, surface, orientation, *a, motion, interval, factory,
                                         factory.GetTolerance().SmallLength());
    }
  });
  if (error) {
    // A set link means a and b already belong to one ring, and deleting them singly would miss any
    // records inserted between them. Unlinked records are freed one by one, and a null pointer is
    // harmless there.
    if (a && a->next) {
      NoxVswpDeleteTrimBoundaryRing(a);
    } else {
      delete a;
      delete b;
    }
    error->Throw();
  }
  // The caller takes ownership of the whole ring through this one pointer.
  if (a && b) return a;
  delete a;
  delete b;
  if (start_status == 5 || end_status == 5) {
    VekNoxnull();
  } else {
    VswpTrace(2, "\tNeed to regenerate envelope surface.\n");
  }
  return nullptr;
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
  // One sweep boundary cannot close a ring, so a lone survivor is freed.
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
  // p1 and p2 bound the characteristic curve at the start time, p3 and p4 the one at the end time.
  // The flags for a and b are opposite because the two records have opposite senses, and s swaps
  // them with the orientation.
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
    // Each curve is spliced in as soon as it exists: a, c1, b first, then c2 after b. If making c2
    // throws, c1 is already in the ring and is freed with it.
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
