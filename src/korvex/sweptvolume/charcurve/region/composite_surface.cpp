// The composite envelope surface of a chain under a general motion: its characteristic curve integrated over the
// motion piece, and the fronts of the integration turned into a NURBS surface.

#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/geometry/surfaces/nurbs_surface.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sweptvolume/charcurve/base/implicit_surface.h"
#include "sweptvolume/charcurve/base/rk_stepper.h"
#include "sweptvolume/charcurve/base/solution_front.h"
#include "sweptvolume/charcurve/march/parameterizer.h"
#include "sweptvolume/charcurve/march/seed_chain.h"
#include "sweptvolume/charcurve/region/char_segments.h"
#include "sweptvolume/charcurve/region/envelope_surfaces.h"
#include "sweptvolume/charcurve/region/front_drawing.h"
#include "sweptvolume/charcurve/region/region_failure.h"
#include "sweptvolume/charcurve/sede/error_estimator.h"
#include "sweptvolume/charcurve/sede/procedural_envelope.h"
#include "sweptvolume/charcurve/sede/sede_systems.h"
#include "sweptvolume/envelope_sweep.h"
#include "sweptvolume/profile_loop.h"

namespace korvex::sweptvolume {

namespace {

// Takes doubles only, since all four arguments go through the variadic call: a format may use up
// to four floating conversions and no `%d` or `%s`. Surplus arguments are ignored, which is why
// `c` and `d` can default to 0. Text beyond 255 characters is cut off.
std::string Format(const char* format, double a, double b, double c = 0, double d = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

/// A circle of the surface's u direction: a p-circle on a plane, or a parallel (constant v) of a cylinder or cone.
bool IsCircleOfProgenitor(const VekPCurve& curve, const VekSurface& surface) {
  if (VekCast<VekPCircle>(&curve) && VekCast<VekPlane>(&surface)) return true;
  const auto* line = VekCast<VekPLine>(&curve);
  if (!line || line->GetConstantDirection() != VekSurDirection::kV) return false;
  // Parallels of other surfaces, a sphere or torus for instance, give false, so EdgeRecords does
  // not extend them past their curve's own range.
  return VekCast<VekCylinder>(&surface) || VekCast<VekCone>(&surface);
}

/// The characteristic edge records of the chain's segments; null after a trace and a null report on invalid ranges.
std::unique_ptr<NoxVswpCharSegmentChain> EdgeRecords(const NoxVswpCharSegChain& chain, double k, double eps1,
                                                     double eps2) {
  // For each segment, [a, b] is the edge's own range and [c, d] the wider range of its curve that
  // the march may use. Both are in rising curve parameter whatever the chain's direction; the
  // direction survives only in `sense`.
  auto records = std::make_unique<NoxVswpCharSegmentChain>(eps1);
  const int n = chain.GetNbSegments();
  for (int i = 0; i < n; ++i) {
    const NoxVswpCharSeg& segment = chain.GetSegment(i);
    const bool forward = chain.IsSegmentForward(i);
    double ts = 0;
    double te = 0;
    chain.GetSegmentParameters(i, ts, te);
    double a = forward ? ts : te;
    double b = forward ? te : ts;
    double c = segment.low;
    double d = segment.high;
    // Ends that are out of order by less than `eps2` are one point in practice. The edge is
    // widened to a tenth of the curve range on each side, clamped to it: with a curve on [0, 10]
    // and both ends near 5, [a, b] becomes about [4, 6]. A larger inversion is left to the
    // validity check below.
    if (a > b && std::abs(a - b) < eps2) {
      const double x = ts;
      a = std::max(c, x - 0.1 * (d - c));
      b = std::min(d, x + 0.1 * (d - c));
    }
    // An edge sticking out of its curve's range by `eps2` or more is not fatal: the edge range is
    // taken as the curve range, leaving no room to extend unless the curve is a circle. Written as
    // a negation, the test also catches NaN.
    if (!(a + eps2 > c && d > b - eps2)) {
      VswpTrace(1, "\t\tChar edge param range not within curve param range.\n");
      VswpTrace(1, Format("\t\tEdge param range : %lf, %lf. Curve param range : %lf, %lf.\n", a, b, c, d));
      c = a;
      d = b;
    }
    // A circle closes on itself, so its range may run past the stored curve limits. The margin
    // here is `k` edge lengths, or half a length when `k` is not positive; for `k` equal to 0 the
    // clamp below takes that half length away again.
    if (IsCircleOfProgenitor(*segment.curve, *chain.surface)) {
      const double e = k > 0 ? k * (b - a) : 0.5 * (b - a);
      c = a - e;
      d = b + e;
    }
    // No extension at a smooth end. `a` is the segment's start in chain order when it runs forward
    // and its end when reversed, so the flag passed for `a` is `forward` and the one for `b` its
    // opposite.
    if (chain.IsSmoothEnd(forward, i)) c = a;
    if (chain.IsSmoothEnd(!forward, i)) d = b;
    // A negative `k` means no limit on the extension. Otherwise it is held to `k` edge lengths: a
    // curve on [0, 10], an edge on [2, 4] and `k` of 0.1 give [1.8, 4.2].
    if (k >= 0) {
      c = std::max(c, a - k * (b - a));
      d = std::min(d, b + k * (b - a));
    }
    if (a > b || c > d) {
      VswpTrace(0, Format("\t\tChar edge or curve param range invalid.\n\t\t[%lf %lf] [%lf %lf]", a, b, c, d) +
                       VswpRunSuffix());
      VekNoxnull();
      return nullptr;
    }
    auto record = std::make_unique<NoxVswpCharEdgeRange>();
    record->curve = segment.curve;
    record->sense = forward ? 1 : -1;
    record->a = a;
    record->b = b;
    record->c = c;
    record->d = d;
    records->Append(std::move(record));
  }
  return records;
}

/// The exact envelope behind the integrated surface, approximated on its parameters and knots within the resolution;
/// null when it cannot be, the integrated surface then staying the result.
VekSurface* ApproximateProcedural(const VekSurface& progenitor, const VekMathTransformation& placement,
                                  const VekMathTransformation& inverse, const VekBodyMotionImpl& motion,
                                  const VekSurface& integrated, VekGeoFactory& factory, int degree) {
  NoxVswpSweptSurface swept(&factory, nullptr);
  swept.SetSurface(&progenitor, placement, inverse);
  NoxVswpProceduralEnvelope envelope(motion, swept, integrated, &factory);
  const VekSweepEnvelopeSurfaceXY x(envelope, 0, &factory);
  const VekSweepEnvelopeSurfaceXY y(envelope, 1, &factory);
  const VekSweepEnvelopeSurfaceXY z(envelope, 2, &factory);
  const auto function = [&](const VekSurParam& uv) {
    // A point of the exact envelope that cannot be found is no point to fit.
    VekMathPoint2D solution;
    // `solution` is only a probe for existence; the coordinates come from the three evaluators
    // below. The throw ends the whole fit, and the VekCatch around it turns that into a null
    // result.
    if (!NoxVswpNearPointStep(envelope, {uv.u, uv.v}, solution)) {
      VekThrow<VekTopOpIntError>(kVswpEnvelopeRegionFailed, "the procedural envelope has no point there");
    }
    return VekMathPoint(x.Eval(uv.u, uv.v), y.Eval(uv.u, uv.v), z.Eval(uv.u, uv.v));
  };
  const VekSurLimits& limits = integrated.GetLimits();
  const auto direction = [&](VekSurDirection d) {
    VekSplineDirection spline;
    spline.low = limits[d].low;
    spline.high = limits[d].high;
    for (const double knot : integrated.GetKnots(d)) {
      // Knots at the limits are left out because `low` and `high` already stand for them; only
      // interior knots become breaks.
      if (knot > spline.low && knot < spline.high) spline.breaks.push_back(knot);
    }
    spline.degree = degree;
    return spline;
  };
  VekFitted<VekNurbsSurface> fitted;
  const VekRef<VekError> error = VekCatch([&] {
    fitted = VekApproximateSurface(factory, function, direction(VekSurDirection::kU), direction(VekSurDirection::kV),
                                   factory.GetResolution());
  });
  if (error || !fitted.geometry) {
    VswpTrace(2, "\tFailed to approximate procedural envelope surface.\n");
    return nullptr;
  }
  VswpTrace(2, Format("\tFinal approximation tolerance %lf.\n", fitted.deviation, 0));
  return fitted.geometry;
}

}  // namespace

VekNurbsSurface* NoxVswpCreateSurfaceFromFronts(const VekTolerance&,
                                                const std::vector<const NoxVswpSolutionFront*>& fronts,
                                                VekGeoFactory& factory, bool quintic_along_fronts,
                                                bool quintic_in_time) {
  if (fronts.size() < 2) {
    VekNoxnull();
    return nullptr;
  }
  const int p = quintic_along_fronts ? 5 : 3;
  const int q = quintic_in_time ? 5 : 3;
  // Fronts may come in falling time. Their times are then negated so that the v knots still rise:
  // 3, 2, 1 become -3, -2, -1. The sign is read from the first two fronts, and the check on
  // `t_knots` rejects a sequence that later turns back.
  const double time_sign = fronts[1]->time > fronts[0]->time ? 1 : -1;
  // The valid points of every front, and their parameters along the first.
  std::vector<std::vector<const NoxVswpSolutionPt*>> points(fronts.size());
  for (std::size_t j = 0; j < fronts.size(); ++j) {
    for (const NoxVswpSolutionPt* point = fronts[j]->First(); point; point = point->Next()) {
      // Midpoints only measure the error between leaves: the surface runs through the leaves.
      if (!point->data.inactive && !point->midpoint) points[j].push_back(point);
    }
    // The i-th leaf of each front becomes one line of constant s, so the counts must agree. The s
    // values are read from the first front alone; the caller must supply fronts whose i-th leaves
    // belong to the same s.
    if (points[j].size() != points[0].size()) {
      VekNoxnull();
      return nullptr;
    }
  }
  const int ns = static_cast<int>(points[0].size());
  const int nt = static_cast<int>(fronts.size());
  if (ns < 2) {
    VekNoxnull();
    return nullptr;
  }
  std::vector<double> s_knots(ns);
  for (int i = 0; i < ns; ++i) s_knots[i] = points[0][i]->data.s;
  std::vector<double> t_knots(nt);
  for (int j = 0; j < nt; ++j) t_knots[j] = time_sign * fronts[j]->time;
  for (int i = 1; i < ns; ++i) {
    // Strictly rising knots keep each span's length positive. The negated comparison also rejects
    // NaN, and the same holds for the times below.
    if (!(s_knots[i] > s_knots[i - 1])) {
      VekNoxnull();
      return nullptr;
    }
  }
  for (int j = 1; j < nt; ++j) {
    if (!(t_knots[j] > t_knots[j - 1])) {
      VekNoxnull();
      return nullptr;
    }
  }

  // Neighbouring Bezier patches share their border control points, so four leaves at degree 3 give
  // 3 * 3 + 1 = 10 rows, with leaf i on row i * p.
  const int rows = (ns - 1) * p + 1;
  const int columns = (nt - 1) * q + 1;
  std::vector<VekMathPoint> grid(static_cast<std::size_t>(rows) * columns);
  // c(alpha, m; h, degree) of the Hermite-to-Bezier rule.
  const auto coefficient = [](int alpha, int m, double h, int degree) {
    const int sign = alpha < 0 ? -1 : 1;
    const int size = std::abs(alpha);
    if (m == 0) return 1.0;
    if (m == 1) return sign * size * h / degree;
    return h * h / (degree * (degree - 1.0));
  };
  for (int j = 0; j < nt; ++j) {
    for (int i = 0; i < ns; ++i) {
      const NoxVswpSolutionPtData& data = points[j][i]->data;
      // d[m][n]: the derivative of order m in s and n in t, odd time orders turned with the time.
      VekMathVector d[3][3];
      for (int m = 0; m < 3; ++m) {
        d[m][0] = data.orders[m].value;
        // Reversing time flips the first time derivative and leaves the second unchanged, to agree
        // with the negated knots.
        d[m][1] = data.orders[m].rate * time_sign;
        d[m][2] = data.orders[m].second_rate;
      }
      // Each end of a span supplies half of its control points: three of six at degree 5, two of
      // four at degree 3. The reaches of neighbouring nodes therefore meet without gap or overlap:
      // at degree 5, node 0 fills rows 0 to 2 and node 1 starts at row 3.
      const int alpha_reach = p == 5 ? 2 : 1;
      const int beta_reach = q == 5 ? 2 : 1;
      for (int alpha = -alpha_reach; alpha <= alpha_reach; ++alpha) {
        // There is no span beyond the first or last leaf. The skip also keeps the knot differences
        // below within the array.
        if ((alpha < 0 && i == 0) || (alpha > 0 && i == ns - 1)) continue;
        const double h = alpha > 0 ? s_knots[i + 1] - s_knots[i] : (alpha < 0 ? s_knots[i] - s_knots[i - 1] : 0);
        for (int beta = -beta_reach; beta <= beta_reach; ++beta) {
          if ((beta < 0 && j == 0) || (beta > 0 && j == nt - 1)) continue;
          const double kk = beta > 0 ? t_knots[j + 1] - t_knots[j] : (beta < 0 ? t_knots[j] - t_knots[j - 1] : 0);
          VekMathVector sum(0, 0, 0);
          for (int m = 0; m <= std::abs(alpha); ++m) {
            for (int n = 0; n <= std::abs(beta); ++n) {
              // Tensor product of the one-dimensional rule, mixed derivatives included. One step
              // in each direction at degree 3 gives P + h/3 Ps + kk/3 Pt + h kk/9 Pst.
              sum += d[m][n] * (coefficient(alpha, m, h, p) * coefficient(beta, n, kk, q));
            }
          }
          const int row = i * p + alpha;
          const int column = j * q + beta;
          // Time runs fastest in the grid. With 11 columns, row 2 and column 7 land at index 29.
          grid[static_cast<std::size_t>(row) * columns + column] = VekMathPoint(sum.x, sum.y, sum.z);
        }
      }
    }
  }
  VekNurbsSurfaceData data;
  // Interior knots have multiplicity equal to the degree, matching the Bezier rows: four s knots
  // at degree 3 make 2 * 4 + 2 * 3 = 14 knots, which is 10 rows plus degree plus 1.
  data.u_knots = VekKnotVector::Clamped(p, s_knots, p);
  data.v_knots = VekKnotVector::Clamped(q, t_knots, q);
  data.points = std::move(grid);
  return factory.CreateNurbsSurface(data);
}

// Marches from time `t` towards both ends of `piece`, starting both times from the same edge
// records, then joins the fronts into one surface with s along u and time along v. Null reports a
// failed march or unusable input, while errors raised during the march are thrown on.
// `orientation` is written once the records exist, so it may be set even when the result is null.
// The chain needs at least one segment.
VekSurface* NoxVswpCreateCompositeEnvelopeSurface(const NoxVswpCharSegChain& chain, const VswpAxisymBodyDef& definition,
                                                  const VekBodyMotionImpl& motion, const VekMathInterval& piece,
                                                  double t, double k, bool system_flag, VekGeoFactory& factory,
                                                  short& orientation) {
  char text[128];
  std::snprintf(text, sizeof text, "\tCreating composite generic envelope surface with %d components.\n",
                chain.GetNbSegments());
  VswpTrace(2, text);
  if (!chain.surface || !definition.surface) {
    VekNoxnull();
    return nullptr;
  }
  const VekTolerance& tolerance = factory.GetTolerance();
  const double eps1 = tolerance.RelativeEpsilon();
  const double eps2 = tolerance.SmallLength();
  const VekMathTransformation placement = motion.EvaluateTransformationFromOIJK(t);
  const std::optional<VekMathTransformation> inverse = placement.ComputeInverse();
  if (!inverse) {
    VekNoxnull();
    return nullptr;
  }
  VekSurface& progenitor = *chain.surface;
  std::unique_ptr<NoxVswpCharSegmentChain> records = EdgeRecords(chain, k, eps1, eps2);
  if (!records) return nullptr;
  orientation = records->First()->sense == 1 ? 1 : -1;

  const VekSurLimits saved = progenitor.GetLimits();
  // The progenitor belongs to the chain and is changed in place, so that the march can leave its
  // present limits. The VekCatch below holds back errors until the saved limits are restored.
  progenitor.SetLimits(progenitor.GetMaxLimits());
  const bool quintic = VswpQuinticSurface();
  VekSurface* surface = nullptr;
  const VekRef<VekError> error = VekCatch([&] {
    const NoxVswpImplicitSurface implicit(definition.surface->GetAxis(), progenitor, *inverse, eps2);
    NoxVswpSedeSystem base(motion, &factory, nullptr, system_flag);
    NoxVswpVariationSedeSystem first(motion, &factory, nullptr, system_flag);
    NoxVswpSecondVariationSedeSystem second(motion, &factory, nullptr, system_flag);
    for (NoxVswpOdeSystem* system : {static_cast<NoxVswpOdeSystem*>(&base), static_cast<NoxVswpOdeSystem*>(&first),
                                     static_cast<NoxVswpOdeSystem*>(&second)}) {
      system->SetSurfaces(&progenitor, &implicit, placement);
    }
    // Second derivatives along s enter only the quintic control points, so the second variation is
    // integrated for those alone.
    NoxVswpRkStepper stepper(tolerance, &base, &first, quintic ? &second : nullptr);
    NoxVswpErrorEstimator estimator(tolerance, eps2, eps1, 1.0, 1.0);
    NoxVswpParameterizer marcher(estimator, stepper, tolerance, 0.1 * factory.GetResolution());
    std::vector<double> knots = motion.CreateKnotVector();
    if (knots.empty()) {
      VekNoxnull();
      // Leaves only the lambda; `surface` is still null, which the code after the catch reports as
      // failure.
      return;
    }
    const std::vector<double> graded = chain.GradedBreakTimes(t, piece.high, eps2);
    knots.insert(knots.end(), graded.begin(), graded.end());
    std::unique_ptr<NoxVswpSolutionFront> forward;
    std::unique_ptr<NoxVswpSolutionFront> backward;
    bool failed = false;
    // When `t` lies within `eps2` of an end of the piece, there is nothing to march on that side
    // and a single chain covers the piece.
    if (piece.high - eps2 > t) {
      marcher.SetTimeInterval({t, piece.high}, knots);
      forward = NoxVswpReachedFronts(marcher.Propagate(*records, true));
      if (!forward) failed = true;
    }
    if (!failed && t > piece.low + eps2) {
      marcher.SetTimeInterval({piece.low, t}, knots);
      backward = NoxVswpReachedFronts(marcher.Propagate(*records, false));
      if (!backward) {
        VekNoxnull();
        failed = true;
      }
    }
    marcher.ReleaseBreakTimes();
    if (failed) return;
    // The fronts in time order: the backward ones from lo up to t, then the forward ones from t; the backward front
    // at t itself is left out when a forward chain starts there.
    std::vector<const NoxVswpSolutionFront*> fronts;
    if (backward) {
      for (const NoxVswpSolutionFront* front = backward.get(); front; front = front->Next()) fronts.push_back(front);
      std::reverse(fronts.begin(), fronts.end());
      // Both chains hold a front at `t`, and two equal times would fail the strict knot check. For
      // a piece [0, 2] with `t` = 1, the backward times 1, 0.5, 0 become 0, 0.5 and the forward 1,
      // 1.5, 2 follow.
      if (forward) fronts.pop_back();
    }
    for (const NoxVswpSolutionFront* front = forward.get(); front; front = front->Next()) fronts.push_back(front);
    NoxVswpDrawFronts(fronts, *inverse, factory.GetResolution());
    // The fronts must span the whole piece to within `eps2`; a partial surface is not returned.
    // Testing for empty first protects `back()` and `front()`.
    if (fronts.empty() || !(fronts.back()->time > piece.high - eps2) || !(fronts.front()->time < piece.low + eps2)) {
      return;
    }
    // `fronts` holds plain pointers into the two chains, so the surface must be built before they
    // are deleted.
    surface = NoxVswpCreateSurfaceFromFronts(tolerance, fronts, factory, quintic, true);
    if (forward) NoxVswpSolutionFront::DeleteChain(std::move(forward));
    if (backward) NoxVswpSolutionFront::DeleteChain(std::move(backward));
  });
  // Restored before the rethrow, so the caller gets its surface back with the old limits on
  // failure too.
  progenitor.SetLimits(saved);
  if (error) error->Throw();
  if (!surface) {
    VswpTrace(2, "\tFailed to generate envelope surface." + VswpRunSuffix());
    return nullptr;
  }
  const VekSurLimits& limits = surface->GetLimits();
  VswpTrace(2, Format("\tEnvelope surface low : %lf %lf high : %lf %lf\n", limits.u.low, limits.v.low, limits.u.high,
                      limits.v.high));
  const std::optional<std::string> procedural = VekGetEnv("VSWP_PROCEDURAL_SURFACE");
  // Off unless the variable starts with a nonzero integer: unset, "0" and text without a number
  // all leave the integrated surface as the result. Spherical progenitors skip this step.
  if (procedural && std::atoi(procedural->c_str()) != 0 && !VekCast<VekSphere>(&progenitor)) {
    if (VekSurface* approximation =
            ApproximateProcedural(progenitor, placement, *inverse, motion, *surface, factory, quintic ? 5 : 3)) {
      // The fit reads the limits and knots of the integrated surface, so that one is removed only
      // after a replacement exists.
      factory.Remove(surface);
      return approximation;
    }
  }
  return surface;
}

// Takes over the propagation's chain and gives it back only if the march reached its end and no
// remarch failed; otherwise the chain is deleted and the result is null.
std::unique_ptr<NoxVswpSolutionFront> NoxVswpReachedFronts(NoxVswpPropagation propagation) {
  if (!propagation.first) return nullptr;
  // Fronts after the last one reached are cut off first, so that they do not enter the surface.
  if (propagation.last_reached) NoxVswpDropFrontsAfter(*propagation.last_reached);
  if (!propagation.reached_end || propagation.remarch_failed) {
    NoxVswpSolutionFront::DeleteChain(std::move(propagation.first));
    return nullptr;
  }
  // The explicit move is needed because a member of a parameter is not moved implicitly on return.
  return std::move(propagation.first);
}

}  // namespace korvex::sweptvolume
