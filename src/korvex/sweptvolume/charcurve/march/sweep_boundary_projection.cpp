/*
 * Turns the path of a tool face's boundary point through the motion into a curve in the parameters
 * of the envelope surface. ProjectSweepBndry leads: it integrates the path into time samples
 * unless the caller supplies them, finds each sample's foot by a guess and a relaxation, and
 * derives the parameter rates for a Hermite curve. The surface's v serves as time, so v is held
 * while u is solved. Samples are taken in time order because the u of one starts the search for
 * the next. A stop midway can still leave a curve up to an earlier break.
 */
#include "sweptvolume/charcurve/march/sweep_boundary_projection.h"

#include <vek/base/error.h>
#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/math/plane.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "sweptvolume/charcurve/base/bezier_segment.h"
#include "sweptvolume/charcurve/base/implicit_surface.h"
#include "sweptvolume/charcurve/base/motion_cvec.h"
#include "sweptvolume/charcurve/base/rk_stepper.h"
#include "sweptvolume/charcurve/march/boundary_system.h"
#include "sweptvolume/charcurve/march/march_trace.h"
#include "sweptvolume/charcurve/march/ode_marcher.h"
#include "sweptvolume/charcurve/sede/error_estimator.h"
#include "sweptvolume/charcurve/sede/sede_systems.h"

namespace korvex::sweptvolume {

namespace {

// The last pass takes no step but judges the point reached, so at most 39 steps are made.
constexpr int kRelaxIterations = 40;
using Status = NoxVswpSweepBndryStatus;

VekMathPoint AsPoint(const VekMathVector& v) { return VekMathPoint{} + v; }

/// Restores a surface's limits on every way out.
class LimitsGuard {
 public:
  explicit LimitsGuard(VekSurface& surface) : surface_(surface), limits_(surface.GetLimits()) {}
  ~LimitsGuard() { surface_.SetLimits(limits_); }
  LimitsGuard(const LimitsGuard&) = delete;
  LimitsGuard& operator=(const LimitsGuard&) = delete;

 private:
  VekSurface& surface_;
  VekSurLimits limits_;
};

/// Removes a geometry object from its factory on every way out.
struct FactoryRemover {
  VekGeoFactory* factory;
  void operator()(const VekGeometry* object) const { factory->Remove(object); }
};
// A failed creation needs no special care, since unique_ptr does not call its deleter on null. The
// factory must outlive the holder.
template <class T>
using Scratch = std::unique_ptr<T, FactoryRemover>;

void TraceRanges(const VekSurLimits& limits, const VekSurParam& uv) {
  VswpTracef(0, "\t\tU range [%lf %lf] par %lf\n", limits.u.low, limits.u.high, uv.u);
  VswpTracef(0, "\t\tV range [%lf %lf] par %lf\n", limits.v.low, limits.v.high, uv.v);
}

/// The integrated states of the boundary point over the interval; empty when the march did not reach its end.
NoxVswpBndrySamples IntegrateBoundary(const NoxVswpBndryEnd& end, const VekMathTransformation& placement,
                                      const VekMathTransformation& inverse, const VswpAxisymBodyDef& tool,
                                      const VekBodyMotionImpl& motion, const VekMathInterval& interval,
                                      const VekTolerance& tolerance, bool& failed) {
  // An empty result has two meanings: failed is set when the start could not be set up or a front
  // holds no point, while a march that stops early leaves it false and drops the partial fronts.
  failed = false;
  const double absolute = tolerance.SmallLength();
  const LimitsGuard restore(*end.progenitor);
  // The face is opened to its largest range for the march, and the implicit surface is built after
  // that. The guard has to come first, or it would save the widened limits.
  end.progenitor->SetLimits(end.progenitor->GetMaxLimits());
  const NoxVswpImplicitSurface implicit(tool.surface->GetAxis(), *end.progenitor, inverse, absolute);
  NoxVswpEnvelopeBndrySystem system(motion, tolerance);
  system.SetSurfaces(end.progenitor, &implicit, placement);
  system.SetBoundingCurve(end.bounding_curve, end.range);

  NoxVswpSolutionPtData start(0, interval.low, std::abs(interval.low - interval.high) < absolute);
  start.isolated = true;
  start.Order(NoxVswpOrder::kBase).value = end.point.AsVector();
  start.uv = {end.uv.u, end.uv.v};
  start.has_surface_params = true;
  start.w = end.w;
  start.has_curve_param = true;
  system.RelaxInitialPoint(start);  // a failure is traced there; the march may still bring the point on

  auto front = std::make_unique<NoxVswpSolutionFront>(interval.low);
  const std::vector<double> knots = motion.CreateKnotVector();
  if (!front->InsertPoint(start, tolerance.RelativeEpsilon()) || knots.empty()) {
    VekNoxnull();
    failed = true;
    return {};
  }
  NoxVswpRkStepper stepper(tolerance, &system, nullptr, nullptr);
  NoxVswpErrorEstimator estimator(tolerance, absolute, tolerance.RelativeEpsilon(), 1, 1);
  NoxVswpOdeMarcher marcher(estimator, stepper, tolerance, absolute);
  marcher.SetTimeInterval(interval, knots);
  NoxVswpBndrySamples samples;
  if (marcher.MarchFronts(front.get(), true)) {
    for (const NoxVswpSolutionFront* f = front.get(); f; f = f->Next()) {
      const NoxVswpSolutionPt* p = f->First();
      if (!p) {
        VekNoxnull();
        failed = true;
        return {};
      }
      const NoxVswpSolutionPtData& d = p->data;
      samples.push_back({f->time, d.w, {d.uv.x, d.uv.y}, AsPoint(d.X()), d.X_t(), d.X_tt()});
    }
  }
  return samples;
}

/// The projection's parameter rates at one sample; false when the system is singular.
struct Rates {
  VekSurParam first;
  VekSurParam second;
};

// sine_heading is itself used as a format and must hold one %lf. The determinant is called low
// when it is below the small length while both rates stay under 1 / absolute; other cases are
// traced as high.
void TraceDerivativeFailure(const char* heading, const char* sine_heading, double det, double n_u, double n_v,
                            const VekSurLimits& limits, const VekSurParam& uv, const VekSurEvalResult& s,
                            const VekMathVector& x_t, double absolute) {
  VswpTracef(0, "%s", heading);
  if (std::abs(det) < absolute && std::abs(det) > std::abs(n_u) * absolute &&
      std::abs(det) > std::abs(n_v) * absolute) {
    VswpTracef(0, "\t\tLow determinant %lf\n", det);
  } else {
    VswpTracef(0, "\t\tHigh determinant %lf\n", det);
  }
  TraceRanges(limits, uv);
  VswpTracef(0, "\t\tPu [%lf %lf %lf]\n", s.du.x, s.du.y, s.du.z);
  VswpTracef(0, "\t\tPv [%lf %lf %lf]\n", s.dv.x, s.dv.y, s.dv.z);
  VswpTracef(0, "\t\tCt [%lf %lf %lf]\n", x_t.x, x_t.y, x_t.z);
  VswpTracef(0, sine_heading, s.du.Cross(s.dv).Norm() / (s.du.Norm() * s.dv.Norm()));
  VswpTracef(0, "\t\tBoundary sine angle %lf.%s", x_t.Cross(s.dv).Norm() / (x_t.Norm() * s.dv.Norm()),
             VswpMarchSuffix().c_str());
}

/// Differentiates the projection conditions D.S_u = 0 and D.S_v = 0, D = S - X, once and twice in time.
std::optional<Rates> ProjectionRates(const VekSurface& envelope, const VekSurParam& uv,
                                     const NoxVswpBndrySample& sample, double relative, double absolute) {
  const VekSurEvalResult s = envelope.Eval(uv, 3);
  const VekMathVector d = s.point - sample.x;
  const VekMathVector& x_t = sample.x_t;
  // Differentiating D.S_u = 0 with D_t = S_u u_t + S_v v_t - X_t gives j11 u_t + j12 v_t = b1; the
  // S_v condition gives the second row. The terms with D vanish for a sample on the surface. With
  // orthonormal S_u and S_v and D = 0 the matrix is the identity, so X_t = 3 S_u + 4 S_v gives the
  // rates 3 and 4.
  const double j11 = s.du.Dot(s.du) + d.Dot(s.duu);
  const double j12 = s.du.Dot(s.dv) + d.Dot(s.duv);
  const double j22 = s.dv.Dot(s.dv) + d.Dot(s.dvv);
  const double det = j11 * j22 - j12 * j12;
  const double b1 = s.du.Dot(x_t);
  const double b2 = s.dv.Dot(x_t);
  const double n_u = b1 * j22 - b2 * j12;
  const double n_v = b2 * j11 - b1 * j12;
  const VekSurLimits& limits = envelope.GetLimits();
  // Besides a small determinant this rejects rates above 1 / absolute before dividing: with
  // absolute = 1e-6, a rate beyond a million counts as singular.
  if (std::abs(det) < relative || std::abs(det) < std::abs(n_u) * absolute ||
      std::abs(det) < std::abs(n_v) * absolute) {
    TraceDerivativeFailure("\t\tSweep boundary first derivative failure.\n", "\t\tParameterization sine angle %lf\n",
                           det, n_u, n_v, limits, uv, s, x_t, absolute);
    return std::nullopt;
  }
  const double u_t = n_u / det;
  const double v_t = n_v / det;
  // The time derivative of j11 = S_u.S_u + D.S_uu. Of the factor 3, 2 comes from the first product
  // and 1 from the S_u u_t part of D_t; the closing term is its -X_t part. j12_t and j22_t are
  // built the same way.
  const double j11_t = (3 * s.duu.Dot(s.du) + d.Dot(s.duuu)) * u_t +
                       (2 * s.duv.Dot(s.du) + s.duu.Dot(s.dv) + d.Dot(s.duuv)) * v_t - s.duu.Dot(x_t);
  const double j12_t = (2 * s.duv.Dot(s.du) + s.duu.Dot(s.dv) + d.Dot(s.duuv)) * u_t +
                       (2 * s.duv.Dot(s.dv) + s.du.Dot(s.dvv) + d.Dot(s.duvv)) * v_t - s.duv.Dot(x_t);
  const double j22_t = (2 * s.duv.Dot(s.dv) + s.du.Dot(s.dvv) + d.Dot(s.duvv)) * u_t +
                       (3 * s.dvv.Dot(s.dv) + d.Dot(s.dvvv)) * v_t - s.dvv.Dot(x_t);
  // The second rates satisfy the same matrix, with the time derivative of b1 and b2 less the
  // matrix derivative times the first rates on the right. det therefore serves again, and the size
  // of the new rates is what remains to be tested.
  const double r1 = s.du.Dot(sample.x_tt) + x_t.Dot(s.duu * u_t + s.duv * v_t) - j11_t * u_t - j12_t * v_t;
  const double r2 = s.dv.Dot(sample.x_tt) + x_t.Dot(s.duv * u_t + s.dvv * v_t) - j12_t * u_t - j22_t * v_t;
  const double m_u = r1 * j22 - r2 * j12;
  const double m_v = r2 * j11 - r1 * j12;
  if (std::abs(det) < std::abs(m_u) * absolute || std::abs(det) < std::abs(m_v) * absolute) {
    TraceDerivativeFailure("\t\tSweep boundary second derivative failure.\n", "\t\tParameterization sin angle %lf\n",
                           det, m_u, m_v, limits, uv, s, x_t, absolute);
    return std::nullopt;
  }
  return Rates{{u_t, v_t}, {m_u / det, m_v / det}};
}

/// Relaxes onto the quintic between two samples in sub-steps of nine and then ten tenths of what is left, shrinking
/// by tenths on failure. The parameters reached at the later sample, or none when a sub-step cannot be taken.
std::optional<VekSurParam> RefineBetween(const VekSurface& envelope, const NoxVswpBndrySample& previous,
                                         const NoxVswpBndrySample& sample, double previous_u,
                                         const VekTolerance& tolerance) {
  // A nearer target on the path gives the relaxation a closer starting u than the full step does.
  // Samples that coincide in time leave nothing to subdivide.
  VswpTracef(1, "\t\tRefining sweep boundary step.\n");
  const double relative = tolerance.RelativeEpsilon();
  const double h = sample.t - previous.t;
  if (std::abs(h) <= relative) return std::nullopt;
  const VekMathVector p0 = previous.x.AsVector();
  // Control points of a quintic that matches position, velocity and acceleration at both samples:
  // at the start the velocity is 5 (p1 - p0) / h and the acceleration 20 (p2 - 2 p1 + p0) / h^2.
  // With h = 1, p0 = 0, velocity 5 and acceleration 20, p1 is 1 and p2 is 3.
  const VekMathVector p1 = p0 + (h / 5) * previous.x_t;
  const VekMathVector p2 = 2 * p1 - p0 + (h * h / 20) * previous.x_tt;
  const VekMathVector p5 = sample.x.AsVector();
  const VekMathVector p4 = p5 - (h / 5) * sample.x_t;
  const VekMathVector p3 = 2 * p4 - p5 + (h * h / 20) * sample.x_tt;
  const NoxVswpBezierSegment<5> segment(previous.t, sample.t, {p0, p1, p2, p3, p4, p5}, relative);
  double tau = previous.t;
  VekSurParam reached{previous_u, previous.t};
  // From time 0 to 1 the first target is 0.9 and, if that fails, 0.8. Once 0.8 is reached, k = 10
  // aims at 1, and a failure there aims at 0.98. At k = 0 the target would be tau itself, so the
  // search is given up.
  for (int k = 9; tau < sample.t - relative;) {
    if (k == 0) {
      VswpTracef(0, "\t\tFailed to relax sweep boundary.%s", VswpMarchSuffix().c_str());
      VekNoxnull();
      return std::nullopt;
    }
    const double next = (1 - k / 10.0) * tau + (k / 10.0) * sample.t;
    bool failed = false;
    const VekSurParam uv =
        RelaxSweepBndryPoint(envelope, AsPoint(segment.Eval(next, 0).value), {reached.u, next}, failed, tolerance);
    if (failed) {
      --k;
      continue;
    }
    reached = uv;
    tau = next;
    k = 10;
  }
  return reached;
}

}  // namespace

// Takes the nearest point of the curve as the foot. The parameter is left alone when the distance
// is not finite, but it is overwritten when the foot is merely too far away, so it has a meaning
// after true alone.
bool FindPreviousBndryEnd(const VekCurve& curve, const VekMathPoint& point, double& parameter, VekGeoFactory& factory) {
  const VekCurveFoot foot = VekCreateDistanceMin(point, curve);
  if (!std::isfinite(foot.distance)) {
    VswpTracef(2, "\t\tFailed to find previous boundary end on ");
    VswpTracef(2, "characteristic curve\n");
    VswpTracef(2, "\t\tPrevious Point : [ %lf, %lf, %lf ]\n", point.x, point.y, point.z);
    return false;
  }
  parameter = foot.param;
  const double resolution = factory.GetResolution();
  if (foot.distance * foot.distance <= resolution * resolution) return true;
  VswpTracef(2, "\t\tUnexpected high previous boundary end ");
  VswpTracef(2, "projection error %lf.\n", foot.distance);
  return false;
}

// Newton's method on g(u) = D.S_u with v held fixed, D running from x to the surface point. u is
// not held to the surface's limits, which ProjectSweepBndry uses to recognise a boundary that has
// run out. The last uv is returned on failure as well.
VekSurParam RelaxSweepBndryPoint(const VekSurface& envelope, const VekMathPoint& x, VekSurParam start, bool& failed,
                                 const VekTolerance& tolerance) {
  failed = false;
  const double relative = tolerance.RelativeEpsilon();
  const double absolute = tolerance.SmallLength();
  const double resolution = tolerance.Resolution();
  const VekSurLimits& limits = envelope.GetLimits();
  VekSurParam uv = start;
  double e0 = -1;
  double largest = -1;
  double previous = -1;
  double e = 0;
  const auto trace_errors = [&](const char* tail) {
    TraceRanges(limits, uv);
    VswpTracef(0, "\t\tInitial error %lf, Final error %lf ", e0, e);
    VswpTracef(0, "Maximum error %lf.%s", largest, tail);
  };
  for (int k = 0; k < kRelaxIterations; ++k) {
    const VekSurEvalResult s = envelope.Eval(uv, 2);
    const VekMathVector d = s.point - x;
    const double g = d.Dot(s.du);
    e = g * g;
    // Scaling by the squared tangent length turns the length tolerance into one for g squared:
    // with absolute = 0.001 and a longest tangent of 10, the floor is 0.0001.
    const double scale = std::max(s.du.SquareNorm(), s.dv.SquareNorm());
    const double floor = absolute * absolute * scale;
    if (k == 0) e0 = largest = e;
    // Without convergence the distance decides: within the resolution the point is accepted with a
    // trace, beyond it the relaxation has failed.
    if (k == kRelaxIterations - 1) {
      failed = d.Norm() > resolution;
      VswpTracef(0, failed ? "\t\tFailed to relax sweep boundary.\n"
                           : "\t\tFailed to converge completely from sweep boundary to envelope.\n");
      trace_errors(VswpMarchSuffix().c_str());
      break;
    }
    // A rising error ends the iteration without undoing the last step. Below the floor it is taken
    // as noise and the point is accepted; otherwise the relaxation fails.
    if (k >= 1 && e > previous) {
      if (e >= floor) {
        failed = true;
        largest = std::max(largest, e);
      }
      break;
    }
    previous = e;
    // The derivative of g by u. For S = (2u, v, 0) and x = (3, v, 0), starting at u = 0, g is -6
    // and the slope 4, so the step of -1.5 takes u to 1.5, exactly onto x.
    const double slope = d.Dot(s.duu) + s.du.SquareNorm();
    if (std::abs(slope) < absolute) {
      if (e >= floor) {
        VswpTracef(0, "\t\tSweep boundary relaxation step undefined.\n");
        trace_errors(VswpMarchSuffix().c_str());
        failed = true;
      }
      break;
    }
    const double step = g / slope;
    if (std::abs(step) < relative) {
      failed = e > floor;
      break;
    }
    uv.u -= step;
  }
  if (e0 < largest) {
    VswpTracef(1, "\t\tUnexpected increase in sweep boundary ");
    VswpTracef(1, "convergence error.\n");
    VswpTracef(1, "\t\tU range [%lf %lf] par %lf\n", limits.u.low, limits.u.high, uv.u);
    VswpTracef(1, "\t\tV range [%lf %lf] par %lf\n", limits.v.low, limits.v.high, uv.v);
    VswpTracef(1, "\t\tInitial error %lf, Final error %lf ", std::sqrt(e0), std::sqrt(e));
    VswpTracef(1, "Maximum error %lf\n", std::sqrt(largest));
  }
  return uv;
}

// Improves the u of the guess and keeps its v. The sample is moved to the characteristic curve at
// its time and followed back to an earlier v knot, where the nearest point on the envelope's row
// supplies u. When a stage fails, the caller's guess comes back unchanged.
VekSurParam GuessSweepBndryParam(const VekSurface& progenitor, const VekMathTransformation& placement,
                                 const VswpAxisymBodyDef& tool, const VekBodyMotionImpl& motion,
                                 const VekMathInterval& interval, VekSurface& envelope, bool formulation,
                                 const VekMathPoint& x, const VekMathVector& x_t, const VekSurParam& uv,
                                 VekSurParam guess, VekGeoFactory& factory) {
  const VekTolerance& tolerance = factory.GetTolerance();
  const double relative = tolerance.RelativeEpsilon();
  const double absolute = tolerance.SmallLength();
  const double resolution = tolerance.Resolution();
  const std::optional<VekMathTransformation> inverse = placement.ComputeInverse();
  if (!inverse || !tool.surface) {
    VekNoxnull();
    return guess;
  }
  const double t = guess.v;
  const NoxVswpImplicitSurface implicit(tool.surface->GetAxis(), progenitor, *inverse, absolute);
  NoxVswpSedeSystem system(motion, &factory, nullptr, formulation);
  system.SetSurfaces(&progenitor, &implicit, placement);

  // The characteristic point in the plane through X normal to X_t.
  NoxVswpMotionCvec state(&motion);
  // At the end of the interval the motion is taken from the left, elsewhere from the right, so the
  // state there does not come from beyond the interval.
  state.SetTime(t, std::abs(t - interval.high) < absolute ? VekMotionSide::kLeft : VekMotionSide::kRight);
  state.Compute(2, 1);
  VekMathPoint on_curve;
  VekMathPoint2D on_curve_uv;
  // A resting point gives the plane no normal, so the guess is kept.
  if (x_t.SquareNorm() == 0 ||
      !system.TakeNearPointStep(state, VekMathPlane(x, x_t), {uv.u, uv.v}, on_curve, on_curve_uv)) {
    return guess;
  }
  if (on_curve.DistanceTo(x) > resolution)
    VswpTracef(0, "\t\tHigh sweep boundary error %lf.\n", on_curve.DistanceTo(x));

  // Back to the last v knot of the envelope surface before t, where its rows are parameterised.
  double t_s = interval.low;
  // The knot must lie strictly before t. With an interval from 0 and knots 0, 1 and 2, t = 2 goes
  // back to 1, and t = 0.5 goes back to the interval's start.
  for (const double knot : envelope.GetKnots(VekSurDirection::kV)) {
    if (knot > interval.low && knot < t - relative) t_s = std::max(t_s, knot);
  }
  NoxVswpSolutionPtData point(0, t, std::abs(t - interval.high) < absolute);
  point.isolated = true;
  point.Order(NoxVswpOrder::kBase).value = on_curve.AsVector();
  point.uv = on_curve_uv;
  point.has_surface_params = true;
  auto front = std::make_unique<NoxVswpSolutionFront>(t);
  if (!front->InsertPoint(point, relative)) {
    VekNoxnull();
    return guess;
  }
  VekMathPoint at_knot = on_curve;
  // At the start of the interval there is nothing to march, and the characteristic point itself is
  // looked up on the row.
  if (t_s + relative < t) {
    NoxVswpRkStepper stepper(tolerance, &system, nullptr, nullptr);
    NoxVswpErrorEstimator estimator(tolerance, absolute, relative, 1, 1);
    // The marcher gets a tenth of the resolution, which leaves room for FindPreviousBndryEnd,
    // where the point must lie within the full resolution of the row.
    NoxVswpOdeMarcher marcher(estimator, stepper, tolerance, resolution / 10);
    marcher.SetTimeInterval({t_s, t}, motion.CreateKnotVector());
    if (!marcher.MarchFronts(front.get(), false)) return guess;
    const NoxVswpSolutionFront* last = front.get();
    while (last->Next()) last = last->Next();
    at_knot = AsPoint(last->First()->data.X());
  }
  const Scratch<VekCurve> row(factory.CreateIsoCurve(envelope, VekSurDirection::kV, t_s), FactoryRemover{&factory});
  // A separate variable, because the search may write a parameter and still report failure.
  double u = guess.u;
  if (row && FindPreviousBndryEnd(*row, at_knot, u, factory)) guess.u = u;
  return guess;
}

// Turns samples into Hermite nodes and builds the parameter curve through them. A stop midway, on
// leaving the envelope or at a singular projection, keeps its status even when a shortened curve
// is returned, so status and curve have to be read together.
NoxVswpSweepBndryResult ProjectSweepBndry(const NoxVswpBndryEnd& end, VekSurface& envelope, bool formulation,
                                          const VswpAxisymBodyDef& tool, const VekBodyMotionImpl& motion,
                                          const VekMathInterval& interval, NoxVswpBndrySamples& samples,
                                          VekGeoFactory& factory, const std::vector<double>& front_breaks) {
  NoxVswpSweepBndryResult result;
  if (!end.progenitor || !end.bounding_curve || !tool.surface) {
    VekNoxnull();
    result.status = Status::kFailure;
    return result;
  }
  const VekTolerance& tolerance = factory.GetTolerance();
  const double relative = tolerance.RelativeEpsilon();
  const double absolute = tolerance.SmallLength();
  const double r = factory.GetResolution();
  const VekSurLimits limits = envelope.GetLimits();
  const VekMathTransformation placement = motion.EvaluateTransformationFromOIJK(interval.low, VekMotionSide::kRight);
  const std::optional<VekMathTransformation> inverse = placement.ComputeInverse();
  if (!inverse) {
    VekNoxnull();
    result.status = Status::kFailure;
    return result;
  }

  // The samples stay with the caller, so a further call can reuse the path without integrating it
  // again.
  if (samples.empty()) {
    bool failed = false;
    samples = IntegrateBoundary(end, placement, *inverse, tool, motion, interval, tolerance, failed);
    if (failed) {
      result.status = Status::kFailure;
      return result;
    }
  }
  if (samples.size() < 2) {
    VswpTracef(2, "\t\tFailed to create sweep boundary curve.%s", VswpMarchSuffix().c_str());
    VekNoxnull();
    result.status = Status::kFailure;
    return result;
  }

  VswpTracef(2, "\t\tProjecting sweep boundary on envelope surface.\n");
  // Samples from before the interval are passed over. Two must remain, as a single node spans no
  // curve.
  size_t first = 0;
  while (first < samples.size() && !(samples[first].t > interval.low - absolute)) ++first;
  if (samples.size() - first < 2) {
    VekNoxnull();
    return result;
  }
  // In a closed direction a parameter beyond the range comes round to the same surface, so the
  // range tests below are waived there.
  const bool closed_u = envelope.IsClosed(VekSurDirection::kU, r);
  const bool closed_v = envelope.IsClosed(VekSurDirection::kV, r);
  std::vector<VekPHermiteNode> nodes;
  double initial_error = 0;
  bool stopped = false;
  double u_guess = end.u;
  for (size_t i = first; i < samples.size(); ++i) {
    const NoxVswpBndrySample& sample = samples[i];
    const VekSurParam guess =
        GuessSweepBndryParam(*end.progenitor, placement, tool, motion, interval, envelope, formulation, sample.x,
                             sample.x_t, sample.uv, {u_guess, sample.t}, factory);
    bool failed = false;
    VekSurParam uv = RelaxSweepBndryPoint(envelope, sample.x, guess, failed, tolerance);
    // A boundary that has run past an end of the fronts has no point on the surface to relax onto: the relaxation
    // leaves the u range after it, and the boundary is outside the envelope there, not lost.
    const bool run_out = failed && i > first && !closed_u && !limits.u.Contains(uv.u, r);
    // A failed first sample has no predecessor to refine from and ends the call. For a later one,
    // u_guess still holds the u of the sample before, which is where the refinement starts.
    if (failed && !run_out) {
      if (i == first) {
        VekNoxnull();
        result.status = Status::kFailure;
        return result;
      }
      const std::optional<VekSurParam> refined = RefineBetween(envelope, samples[i - 1], sample, u_guess, tolerance);
      if (!refined) return result;
      uv = *refined;
    }
    u_guess = uv.u;
    initial_error = std::max(initial_error, envelope.Eval(uv, 0).point.DistanceTo(sample.x));
    const bool u_outside = !closed_u && !limits.u.Contains(uv.u, r);
    // The loop does not stop yet, so that leaving in v is traced as well when both happen.
    if (u_outside) {
      result.status = Status::kOutsideEnvelope;
      VswpTracef(0, "\t\tSweep boundary outside envelope in U.\n");
      TraceRanges(limits, uv);
      if (uv.v < limits.v.low + r) VswpTracef(0, "\t\tSweep surface insufficient at start.\n");
    }
    if (!closed_v && !limits.v.Contains(uv.v, r)) {
      result.status = Status::kOutsideEnvelope;
      VswpTracef(0, "\t\tSweep boundary outside envelope in V.\n");
      TraceRanges(limits, uv);
      stopped = true;
      break;
    }
    if (u_outside) {
      stopped = true;
      break;
    }
    // A boundary that runs along an end of the fronts comes out on either side of it by far less than the
    // resolution; it is held on the surface, so that no trim leaves the surface's parameters, and it does not head
    // further out there.
    const double outside = closed_u ? 0 : uv.u < limits.u.low ? -1 : uv.u > limits.u.high ? 1 : 0;
    // For limits 0 to 1, a u of -1e-9 gives outside = -1 and is set to 0. A rate of -0.2 there has
    // a positive product with outside and is zeroed below, while a rate of 0.2 leads back inside
    // and is kept.
    if (outside != 0) uv.u = outside < 0 ? limits.u.low : limits.u.high;
    std::optional<Rates> rates = ProjectionRates(envelope, uv, sample, relative, absolute);
    if (rates && outside != 0) {
      if (rates->first.u * outside > 0) rates->first.u = 0;
      if (rates->second.u * outside > 0) rates->second.u = 0;
    }
    // This sample gets no node, but the nodes before it can still give a curve.
    if (!rates) {
      result.status = Status::kSingularProjection;
      stopped = true;
      break;
    }
    if (i == first) VswpTracef(3, "\t\tSweep boundary to pcurve map.\n");
    VswpTracef(3, "\t\tParam %lf\n", uv.v);
    VswpTracef(3, "\t\tP [%lf %lf %lf] ", sample.x.x, sample.x.y, sample.x.z);
    VswpTracef(3, "\t\tPt [%lf %lf %lf] ", sample.x_t.x, sample.x_t.y, sample.x_t.z);
    VswpTracef(3, "\t\tPtt [%lf %lf %lf]\n", sample.x_tt.x, sample.x_tt.y, sample.x_tt.z);
    VswpTracef(3, "\t\tUV [%lf %lf] ", uv.u, uv.v);
    VswpTracef(3, "\t\tUVt [%lf %lf] ", rates->first.u, rates->first.v);
    VswpTracef(3, "\t\tUVtt [%lf %lf]\n", rates->second.u, rates->second.v);
    // The node's parameter is v, the sample's time, so the curve's parameter and the surface's v
    // agree at the nodes.
    nodes.push_back({uv.v, uv, rates->first, rates->second});
  }
  if (initial_error > 10 * r) {
    VswpTracef(1, "\t\tUnexpected sweep boundary high initial ");
    VswpTracef(1, "relaxation error : %lf.\n", initial_error);
  }

  if (stopped) {
    // Keep the boundary up to the last break before the failure: the fronts were placed at every one of them.
    std::vector<double> knots = motion.CreateKnotVector();
    if (knots.empty()) {
      VekNoxnull();
      return result;
    }
    knots.insert(knots.end(), front_breaks.begin(), front_breaks.end());
    std::sort(knots.begin(), knots.end());
    int m = static_cast<int>(nodes.size()) - 1;
    if (m >= 1) {
      // Finds the last break at or before the last node; the nodes beyond it are then dropped.
      // With breaks 0, 1, 2 and 3 and a last node at 2.4, the curve ends at the node at 2. The
      // relative tolerance lets a node that sits on a break count as having reached it.
      double knot = knots.front();
      for (size_t j = 0; j + 1 < knots.size(); ++j) {
        if (knots[j] < nodes[m].param + relative && nodes[m].param + relative < knots[j + 1]) knot = knots[j];
      }
      while (m >= 1 && nodes[m].param - knot >= relative) --m;
    }
    // Fewer than two nodes span no time, so the status set at the stop gives way to the one for a
    // surface that is too short.
    if (m < 1) {
      VswpTracef(0, "\t\tSweep surface insufficient within first ");
      VswpTracef(0, "time span.%s", VswpMarchSuffix().c_str());
      result.status = Status::kSurfaceTooShort;
      return result;
    }
    nodes.resize(m + 1);
  }

  VekPNurbs* curve = VekCreateHermitePCurve(factory, envelope, nodes);
  if (!curve) {
    VekNoxnull();
    return result;
  }
  // Between nodes inside the limits the curve can still bulge out, so its whole box is tested, and
  // a curve that fails is taken back out of the factory.
  const VekSurLimits box = curve->GetUVBox();
  if (!closed_u && !(box.u.low >= limits.u.low - r && box.u.high <= limits.u.high + r)) {
    VswpTracef(0, "\t\tSweep boundary outside envelope in U.\n");
    VswpTracef(0, "\t\tU range [%lf %lf] PCurve range [%lf %lf]\n", limits.u.low, limits.u.high, box.u.low, box.u.high);
    factory.Remove(curve);
    result.status = Status::kOutsideEnvelope;
    return result;
  }
  result.curve = curve;
  result.limits = curve->GetLimits();
  return result;
}

}  // namespace korvex::sweptvolume
