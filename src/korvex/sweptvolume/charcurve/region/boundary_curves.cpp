/*
 * Builds the closed ring of trimming curves around an envelope region in the surface's (u, v): two
 * sweep boundaries joined by characteristic pieces at the start time and at the end time.
 * NoxVswpCreateCompositeCharBoundary drives the work on a ring that holds just the two sweep
 * boundaries. It cuts them to a common end time, relaxes the joints between segments onto the
 * surface's first v row and links in one piece per segment on each side. A piece is the projected
 * segment curve on a plane and a straight (u, v) line on other surfaces. Records are changed and
 * linked in place, and their orientation decides which limit counts as the start. Numerical
 * failures leave through ThrowRegionFailure.
 */
#include "sweptvolume/charcurve/region/boundary_curves.h"

#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/freeform/motion/axisym_tool.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces.h>

#include <cmath>
#include <cstdio>

#include "sweptvolume/charcurve/region/char_segments.h"
#include "sweptvolume/charcurve/region/region_failure.h"
#include "sweptvolume/profile_loop.h"

namespace korvex::sweptvolume {

// Callers rely on this not returning: several of them go on to use a pointer or a divisor that the
// failed check has just ruled out.
void ThrowRegionFailure(const char* what) {
  VekNoxnull();
  VekThrow<VekTopOpIntError>(kVswpEnvelopeRegionFailed, VekText("envelope region: ", what));
}

namespace {

// Formats that use fewer than three values simply ignore the rest, and text beyond 255 characters
// is cut off.
std::string Format(const char* format, double a, double b, double c = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

/// A straight p-curve from `a` to `b` on the surface, over [0, 1], as a trimming record.
NoxVswpTrimBoundaryCurve* LineRecord(VekGeoFactory& factory, VekSurface& surface, const VekSurParam& a,
                                     const VekSurParam& b) {
  auto* record = new NoxVswpTrimBoundaryCurve();
  record->curve = factory.CreatePLine(surface, a, b);
  record->limits = record->curve->GetLimits();
  return record;
}

}  // namespace

// With `flag` set this is the parameter where the record starts when walked in its orientation,
// otherwise where it stops. For limits [2, 5] and orientation 1, true gives 2 and false gives 5;
// with orientation -1 they change places.
double NoxVswpTrimBoundaryCurve::GetEndParameter(bool flag) const {
  if (!curve) {
    VekNoxnull();
    return 0;
  }
  return flag == (orientation == 1) ? limits.low : limits.high;
}

VekSurParam NoxVswpTrimBoundaryCurve::GetEndSurfaceParam(bool flag) const {
  if (!curve) {
    VekNoxnull();
    return {};
  }
  return curve->EvalUV(GetEndParameter(flag));
}

// Accepts a closed ring as well as a chain ending in null. The successor is read before the record
// is deleted, and the walk stops on coming back to `first`.
void NoxVswpDeleteTrimBoundaryRing(NoxVswpTrimBoundaryCurve* first) {
  NoxVswpTrimBoundaryCurve* record = first;
  while (record) {
    NoxVswpTrimBoundaryCurve* next = record->next;
    delete record;
    record = next == first ? nullptr : next;
  }
}

// Several feet can exist on a curved surface; the nearest to `q` wins, and the earlier one on a
// tie. No foot at all is a failure, not a default parameter.
VekSurParam NoxVswpProjectPointOnSurface(const VekSurface& surface, const VekMathPoint& q, VekGeoFactory&) {
  const std::vector<VekSurfaceFoot> feet = VekCreateProjection(q, surface, surface.GetLimits());
  if (feet.empty()) ThrowRegionFailure("a point does not project onto the envelope surface");
  const VekSurfaceFoot* best = &feet.front();
  for (const VekSurfaceFoot& foot : feet) {
    if (foot.point.DistanceTo(q) < best->point.DistanceTo(q)) best = &foot;
  }
  return best->param;
}

// Newton in u along the first or last v row for f(u) = (S - q) · S_u = 0, the foot of `q` on that
// row. A step that increases the error is shortened towards the last accepted u. Convergence is
// judged along the tangent only, so the foot returned that way may still lie off `q`.
VekSurParam NoxVswpRelaxCharBoundaryPoint(const VekSurface& surface, bool low, const VekMathPoint& q, double start_u,
                                          const VekTolerance& tolerance) {
  if (VekCast<VekPlane>(&surface)) VekNoxnull();
  const double eps1 = tolerance.RelativeEpsilon();
  const double eps2 = tolerance.SmallLength();
  const double resolution = tolerance.Resolution();
  const VekSurLimits& limits = surface.GetLimits();
  const double v = low ? limits.v.low : limits.v.high;
  double u = start_u;
  double accepted_u = u;
  double accepted_error = 0;
  double initial = 0;
  double maximum = 0;
  double error = 0;
  VekMathPoint p;
  const auto ranges = [&] {
    VswpTrace(0, Format("\t\tU range [%lf %lf] par %lf\n", limits.u.low, limits.u.high, u));
    VswpTrace(0, Format("\t\tV range [%lf %lf] par %lf\n", limits.v.low, limits.v.high, v));
  };
  for (int k = 0;; ++k) {
    const VekSurEvalResult s = surface.Eval({u, v}, 2);
    p = s.point;
    const VekMathVector d = p - q;
    const double f = d.Dot(s.du);
    error = f * f;
    // Dividing f² by |S_u|² gives the squared tangential distance to the foot, so the tests
    // against n compare lengths. Where S_u nearly vanishes, 1 stands in and f itself is compared.
    double n = s.du.SquareNorm();
    if (n < eps2) n = 1;
    if (k == 0) initial = maximum = error;
    // Rejected trials count towards these 40 evaluations too.
    if (k == 39) break;
    // The trial was worse than the point it came from. Unless it is already within tolerance, nine
    // tenths of the step are taken back: from 2.0 a trial at 3.0 becomes 2.1, then 2.01.
    if (k >= 1 && error > accepted_error) {
      if (eps2 * eps2 * n > error) return {u, v};
      maximum = std::max(maximum, error);
      u = 0.9 * accepted_u + 0.1 * u;
      continue;
    }
    // The exact derivative of f, including the curvature term, which is why second derivatives are
    // evaluated.
    const double df = d.Dot(s.duu) + s.du.SquareNorm();
    // The Newton step would be longer than 1/eps2. Such a point is accepted only if it already
    // meets the coarser resolution.
    if (std::abs(f) * eps2 > std::abs(df)) {
      if (resolution * resolution * n > error) return {u, v};
      VswpTrace(0, "\t\tChar boundary relaxation step undefined.\n");
      ranges();
      ThrowRegionFailure("a characteristic boundary point does not relax");
    }
    const double step = -f / df;
    // A step this small against the u range makes no more progress, so the point either meets the
    // fine tolerance now or fails.
    if ((limits.u.high - limits.u.low) * eps1 > std::abs(step)) {
      if (eps2 * eps2 * n > error) return {u, v};
      VswpTrace(0, "\t\tChar boundary relaxation step too small.\n");
      ranges();
      ThrowRegionFailure("a characteristic boundary point does not relax");
    }
    // Saved only for points a Newton step leaves from, so that repeated shortening keeps the same
    // base.
    accepted_u = u;
    accepted_error = error;
    u += step;
  }
  // With the evaluations used up, the full distance to `q` decides, not just its tangential part.
  const double distance = p.DistanceTo(q);
  VswpTrace(0, distance <= resolution ? "\t\tFailed to converge completely to char boundary.\n"
                                      : "\t\tFailed to relax char boundary.\n");
  ranges();
  VswpTrace(0, Format("\t\tInitial error %lf, Final error %lf Maximum error %lf.", std::sqrt(initial), std::sqrt(error),
                      std::sqrt(maximum)) +
                   VswpRunSuffix());
  if (distance > resolution) ThrowRegionFailure("a characteristic boundary point does not relax");
  return {u, v};
}

// Finds by Newton the parameter at which the p-curve's v equals `target_v` and moves one limit of
// the record there; the curve itself is unchanged. `target_v` is also the first guess, which
// depends on the parameter running close to v.
void NoxVswpTrimSweepBoundaryEnd(NoxVswpTrimBoundaryCurve& record, double target_v, bool flag, double tolerance) {
  if (!record.curve) ThrowRegionFailure("a sweep boundary has no curve");
  const VekSurParam start = record.curve->EvalUV(record.limits.low);
  const VekSurParam end = record.curve->EvalUV(record.limits.high);
  // The p-curve's parameter follows v.
  double w = target_v;
  double initial = 0;
  double maximum = 0;
  double previous = 0;
  const auto fail = [&](double error) {
    VswpTrace(0, "\t\tFailed to relax to sweep boundary point.\n");
    VswpTrace(0, Format("\t\tTrim parameter %lf\n", target_v, 0));
    VswpTrace(0, Format("\t\tPcurve start [%lf %lf]", start.u, start.v));
    VswpTrace(0, Format("Pcurve end [%lf %lf] \n", end.u, end.v));
    VswpTrace(0, Format("\t\tInitial error %lf, Final error %lf ", initial, error));
    VswpTrace(0, Format("Maximum error %lf\n", maximum, 0));
    ThrowRegionFailure("a sweep boundary does not reach the time of the other");
  };
  for (int k = 0;; ++k) {
    const VekPCrvEvalResult e = record.curve->EvalUV(w, 1);
    const double gap = e.point.v - target_v;
    const double error = gap * gap;
    if (k == 0) initial = maximum = error;
    if (error < tolerance * tolerance) break;
    if (k > 0 && error > previous) maximum = std::max(maximum, error);
    if (k >= 19) fail(error);
    // The curve is almost level in v here, so the division below would throw w far off.
    if (std::abs(e.d1.v) < std::abs(gap) * tolerance) fail(previous);
    previous = error;
    w -= gap / e.d1.v;
  }
  if (maximum > initial + tolerance) VswpTrace(1, "\t\tError increased during convergence.\n");
  // The same rule as in GetEndParameter, so the limit replaced is the one GetEndParameter(flag)
  // returns. The cut has to stay more than `tolerance` away from the opposite limit, or the range
  // would be empty or reversed.
  if (flag == (record.orientation == 1)) {
    if (!(w + tolerance < record.limits.high)) VekNoxnull();
    record.limits.low = w;
  } else {
    if (!(record.limits.low < w - tolerance)) VekNoxnull();
    record.limits.high = w;
  }
}

// Makes the unlinked record of segment `i` at one end of the time interval; the caller sets
// `next`. On a plane the segment's curve gives the shape and `a` and `b` are not used. On other
// surfaces only `a` and `b` matter, and `motion` and `interval` do not.
NoxVswpTrimBoundaryCurve* NoxVswpCreateCharBoundaryCurve(const NoxVswpCharSegChain& chain, int i, VekSurface& surface,
                                                         short orientation, bool at_start, const VekSurParam& a,
                                                         const VekSurParam& b, const VekBodyMotionImpl& motion,
                                                         const VekMathInterval& interval, VekGeoFactory& factory,
                                                         double determinant_tolerance) {
  const VekPCurve* curve = chain.GetSegmentCurve(i);
  if (!curve) ThrowRegionFailure("a characteristic segment has no curve");
  double ta = 0;
  double tb = 0;
  chain.GetSegmentParameters(i, ta, tb);
  const bool forward = chain.IsSegmentForward(i);
  // Back to the curve's own order, since the limits below belong to the curve and not to the
  // segment's direction.
  if (!forward) std::swap(ta, tb);

  NoxVswpTrimBoundaryCurve* record = nullptr;
  if (auto* plane = VekCast<VekPlane>(&surface)) {
    if (!motion.IsUniformMotion()) VekNoxnull();
    const VekProjectedCurve projected = VekCreateProjection(factory, *curve, VekCrvLimits::Between(ta, tb), surface);
    if (!projected.curve) ThrowRegionFailure("a characteristic segment does not project onto its envelope plane");
    VekPCurve* piece = projected.curve;
    // The projection keeps the curve's parameter: the piece runs against the segment when the segment runs against
    // its curve.
    if (!forward) orientation = static_cast<short>(-orientation);
    VekCrvLimits limits = VekCrvLimits::Between(ta, tb);
    if (CurrVswpTraceLevel() >= 3) {
      const VekSurParam first = piece->EvalUV(orientation == 1 ? limits.low : limits.high);
      const VekSurParam other = piece->EvalUV(orientation == 1 ? limits.high : limits.low);
      VswpTrace(3, Format("\tPCurve low : %lf %lf ", first.u, first.v));
      VswpTrace(
          3, Format(orientation == 1 ? "\tPCurve high : %lf %lf\n " : "\tPCurve high : %lf %lf\n", other.u, other.v));
    }
    // The projection lies where the segment is at the start time. The end-time piece is the same
    // curve carried by the motion, expressed as a map of (u, v).
    if (!at_start) {
      VekSurParamMap map;
      const double dt = interval.high - interval.low;
      if (const std::optional<VekMathVector> velocity = motion.IsUniformTranslation()) {
        const VekMathVector shift = *velocity * dt;
        const VekSurEvalResult s = surface.Eval(piece->EvalUV(limits.low), 1);
        const double aa = s.du.SquareNorm();
        const double bb = s.du.Dot(s.dv);
        const double cc = s.dv.SquareNorm();
        const double p = s.du.Dot(shift);
        const double q = s.dv.Dot(shift);
        const double det = aa * cc - bb * bb;
        if (std::abs(det) < determinant_tolerance) {
          factory.Remove(piece);
          ThrowRegionFailure("the envelope plane's parameter directions are parallel");
        }
        // Solves x·S_u + y·S_v = shift through its normal equations, so S_u and S_v need be
        // neither unit nor perpendicular. With S_u = (1, 0, 0), S_v = (0, 2, 0) and shift (3, 4,
        // 0): aa = 1, bb = 0, cc = 4, p = 3, q = 8, det = 4, and the origin is (3, 2).
        map.origin = {(cc * p - bb * q) / det, (aa * q - bb * p) / det};
      } else {
        const std::optional<VekBodyMotionImpl::UniformRotation> rotation = motion.IsUniformRotation();
        if (!rotation) {
          factory.Remove(piece);
          ThrowRegionFailure("a uniform motion is neither a translation nor a rotation");
        }
        const VekMathPlane math_plane = plane->GetMathPlane();
        const VekMathVector normal(math_plane.GetNormal());
        double angle = rotation->angular_velocity.Norm() * dt;
        // The turn is measured about the plane's normal, so it changes sign when the angular
        // velocity points the other way.
        if (normal.Dot(rotation->angular_velocity) < 0) angle = -angle;
        const VekMathPoint origin = math_plane.GetOrigin();
        // Slides the axis point along the normal into the plane. That is the fixed point of the
        // turn when the axis is perpendicular to the plane.
        const VekMathPoint centre = rotation->point + normal * (origin - rotation->point).Dot(normal);
        const VekSurParam c = NoxVswpProjectPointOnSurface(surface, centre, factory);
        // The plane's parameters are lengths along an orthonormal frame: a turn of the plane is a turn of (u, v).
        const double cs = std::cos(angle);
        const double sn = std::sin(angle);
        map.u_image = {cs, sn};
        map.v_image = {-sn, cs};
        // Makes `c` map to itself. For a quarter turn about c = (1, 0), MapVector gives (0, 1),
        // the origin becomes (1, -1), and c lands on (1, 0) again.
        map.origin = c - map.MapVector(c);
      }
      // `limits` is reused for the copy, so the mapping must leave the curve's parameter alone.
      VekPCurve* moved = piece->CopyOnto(surface, map);
      factory.Remove(piece);
      if (!moved) ThrowRegionFailure("the characteristic boundary does not carry to the end time");
      piece = moved;
    }
    record = new NoxVswpTrimBoundaryCurve();
    record->curve = piece;
    record->limits = limits;
  } else {
    if (!VekCast<VekNurbsSurface>(&surface) && !VekCast<VekTabulatedCylinder>(&surface) &&
        !VekCast<VekRevolutionSurface>(&surface)) {
      VekNoxnull();
    }
    VekSurParam from = a;
    VekSurParam to = b;
    // Start pieces may not begin above the surface's first row: with v_low = 0 a v of 0.001 is
    // pulled down to 0, while -0.001 stays.
    if (at_start) {
      const double v_low = surface.GetLimits().v.low;
      from.v = std::min(from.v, v_low);
      to.v = std::min(to.v, v_low);
    }
    record = LineRecord(factory, surface, from, to);
  }
  record->kind = NoxVswpTrimBoundaryCurve::kCharBoundary;
  record->type = at_start ? NoxVswpTrimBoundaryCurve::kAtStartTime : NoxVswpTrimBoundaryCurve::kAtEndTime;
  // End pieces are walked against the start pieces, which lets the ring go out along one side and
  // back along the other.
  record->orientation = at_start ? orientation : static_cast<short>(-orientation);
  record->next = nullptr;
  return record;
}

// Expects a ring of exactly `a` and its successor b. For three segments the result is a, start
// pieces 0, 1, 2, b, end pieces 2, 1, 0, and back to `a`. The chain needs at least one segment,
// because the first one's parameters are read unconditionally.
NoxVswpTrimBoundaryCurve* NoxVswpCreateCompositeCharBoundary(const NoxVswpCharSegChain& chain, VekSurface& surface,
                                                             short orientation, NoxVswpTrimBoundaryCurve& a,
                                                             const VekBodyMotionImpl& motion,
                                                             const VekMathInterval& interval, VekGeoFactory& factory,
                                                             double determinant_tolerance) {
  NoxVswpTrimBoundaryCurve* b = a.next;
  if (!b || b->next != &a) VekNoxnull();
  if (!b) ThrowRegionFailure("the trimming ring lacks its second sweep boundary");
  const VekTolerance& tolerance = factory.GetTolerance();
  const int n = chain.GetNbSegments();
  const bool f = orientation == 1;
  // The ends at the start time and at the end time, chosen so that `a` meets segment 0 and b the
  // last segment for either orientation.
  VekSurParam a_start = a.GetEndSurfaceParam(!f);
  VekSurParam b_start = b->GetEndSurfaceParam(f);
  VekSurParam a_end = a.GetEndSurfaceParam(f);
  VekSurParam b_end = b->GetEndSurfaceParam(!f);
  // Boundaries under a non-uniform motion can stop at different times. If `a` ends at v = 0.8 and
  // b at 1.0, b is cut to 0.8, and its end is read again because the end pieces attach there.
  if (!motion.IsUniformMotion()) {
    const double ta = a.GetEndParameter(f);
    const double tb = b->GetEndParameter(!f);
    if (std::abs(ta - tb) > tolerance.SmallLength()) {
      // The sweep boundary that reaches further is cut back to the other's end.
      if (b_end.v <= a_end.v) {
        NoxVswpTrimSweepBoundaryEnd(a, b_end.v, f, tolerance.RelativeEpsilon());
        a_end = a.GetEndSurfaceParam(f);
      } else {
        NoxVswpTrimSweepBoundaryEnd(*b, a_end.v, !f, tolerance.RelativeEpsilon());
        b_end = b->GetEndSurfaceParam(!f);
      }
      if (std::abs(a_end.v - b_end.v) > tolerance.Resolution()) {
        VswpTrace(1, Format("\t\tHigh gap in sweep boundary : %lf\n", std::abs(a_end.v - b_end.v), 0));
      }
    }
  }

  VswpTrace(2, "\tGenerating composite char boundary curve at start.\n");
  const double sign = f ? 1 : -1;
  // Starting guesses for u at the end of each segment. Segment curves have unrelated parameters,
  // so lengths are accumulated from the first segment's end: for 0 to 2 and then 5 to 4, the
  // guesses are 2 and 3 with orientation 1, or 2 and 1 with -1.
  std::vector<double> u(n);
  {
    double ts = 0;
    double te = 0;
    chain.GetSegmentParameters(0, ts, te);
    double running = te;
    u[0] = running;
    for (int k = 1; k < n; ++k) {
      chain.GetSegmentParameters(k, ts, te);
      running += sign * std::abs(te - ts);
      u[k] = running;
    }
  }
  NoxVswpTrimBoundaryCurve* last = &a;
  VekSurParam previous = a_start;
  for (int i = 0; i < n; ++i) {
    if (i < n - 1 && !chain.IsSmoothEnd(false, i)) VekNoxnull();
    // The last piece ends exactly on b's start instead of on a relaxed point, so that it joins the
    // sweep boundary.
    VekSurParam p = b_start;
    if (i < n - 1) {
      VekMathPoint s;
      VekMathPoint e;
      chain.GetSegmentPoints(i, s, e);
      p = NoxVswpRelaxCharBoundaryPoint(surface, true, e, u[i], tolerance);
    }
    NoxVswpTrimBoundaryCurve* piece = NoxVswpCreateCharBoundaryCurve(chain, i, surface, orientation, true, previous, p,
                                                                     motion, interval, factory, determinant_tolerance);
    // Inserting behind `last` keeps the ring closed after each piece and leaves b as the successor
    // of the final one.
    piece->next = last->next;
    last->next = piece;
    last = piece;
    previous = p;
  }
  VswpTrace(2, "\tGenerating composite char boundary curve at end.\n");
  last = b;
  VekSurParam following = b_end;
  // Runs backwards because the ring returns from b to `a`; each new piece goes between `last` and
  // `a`.
  for (int i = n - 1; i >= 0; --i) {
    VekSurParam r = a_end;
    if (i > 0) {
      if (!chain.IsSmoothEnd(true, i)) VekNoxnull();
      VekMathPoint s;
      VekMathPoint e;
      chain.GetSegmentPoints(i, s, e);
      // The chain's points belong to the start time, so the joint is relaxed on the first row here
      // as well. Its u is then kept and only v is moved to the common end time. The guess is u[i -
      // 1] because segment i starts where the one before it ends.
      r = NoxVswpRelaxCharBoundaryPoint(surface, true, s, u[i - 1], tolerance);
      r.v = b_end.v;
    }
    NoxVswpTrimBoundaryCurve* piece = NoxVswpCreateCharBoundaryCurve(
        chain, i, surface, orientation, false, r, following, motion, interval, factory, determinant_tolerance);
    piece->next = last->next;
    last->next = piece;
    last = piece;
    following = r;
  }
  return &a;
}

}  // namespace korvex::sweptvolume
