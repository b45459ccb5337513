/*
 * Builds the sheets for time intervals in which the contact set is not a full pair of curves over
 * the profile. An evaluator is set up for the case at hand, wrapped in a surface over a time
 * interval and a second range, and registered with the face's definition, whose skin then supplies
 * the face for the output. The cases differ in the evaluator: marching for a partial set, a branch
 * pair joined at one end for a torus, and one fixed parallel or meridian for a face that slides in
 * itself. A failed status means that the call appended nothing.
 */
#include "sweptvolume/envelope/cells/partial_envelopes.h"

#include <vek/base/error.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/math/solvers.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "sweptvolume/envelope/cells/bifurcation_functions.h"
#include "sweptvolume/envelope/cells/bifurcation_tracker.h"
#include "sweptvolume/envelope/cells/envelope_def.h"
#include "sweptvolume/envelope/cells/surface.h"
#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/functions/pqr_functions.h"
#include "sweptvolume/envelope/surfaces/generic_envelope.h"
#include "sweptvolume/envelope/surfaces/marching_surface_evaluator.h"

namespace korvex::sweptvolume {

namespace {

constexpr double kPi = VekPI;

/// The widest range of the face's profile parameter: the surface's maximal limits along its meridian, in the natural
/// unit of the envelope function (an angle on a sphere or torus, a length elsewhere).
VekMathInterval MaximalProfileRange(const VekSurface& surface, const VekMathInterval& fallback) {
  const auto* elementary = surface.As<VekElementarySurface>();
  if (!elementary || surface.IsATypeOf(VekGeometricType::kPlane)) return fallback;
  const VekSurLimits widest = surface.GetMaxLimits();
  const double scale = elementary->GetScale(VekSurDirection::kV);
  // Limits of -3 to 3 with a scale of 2 become -1.5 to 1.5.
  return {widest.v.low / scale, widest.v.high / scale};
}

/// Restores a surface's limits on every way out.
class SavedLimits {
 public:
  // The limits are read at construction, so the guard must be created before the surface is
  // changed.
  explicit SavedLimits(VekSurface& surface) : surface_(surface), limits_(surface.GetLimits()) {}
  ~SavedLimits() { surface_.SetLimits(limits_); }
  // A copy would put the limits back a second time, at the end of its own life, and could undo a
  // later change.
  SavedLimits(const SavedLimits&) = delete;
  SavedLimits& operator=(const SavedLimits&) = delete;

 private:
  VekSurface& surface_;
  VekSurLimits limits_;
};

}  // namespace

VekStatus VekVswpPartialEnvelopes::ComputePartialEnvelope(const VekMathInterval& profile,
                                                          const VekMathInterval& interval,
                                                          VekListPtrVekBody& output) const {
  VekSurface& surface = *pass_.definition.GetSurface();
  // The limits are widened for the marching and for building the skin. The guard lives to the end
  // of the function, so they are still wide when the face is made, and an exception restores them
  // too.
  const SavedLimits saved(surface);
  surface.SetLimits(surface.GetMaxLimits());
  const VekMathInterval widest = MaximalProfileRange(surface, profile);

  const VekSoftwareConfiguration* configuration = pass_.top_data.GetSoftwareConfiguration();
  VekVswpMarchingSurfaceEvaluator at_time(configuration, pass_.function, pass_.factory, 2, {-2 * kPi, 2 * kPi}, profile,
                                          0, true);
  VekVswpMarchingSurfaceEvaluator at_angle(configuration, pass_.function, pass_.factory, 0, profile, interval, 0, true);
  // Both evaluators are built on the face's own profile and then widened in that one variable,
  // which is the second of the first evaluator and the first of the other. The surface below still
  // gets the narrow profile.
  at_time.SetDomain(1, widest);
  at_angle.SetDomain(0, widest);
  VekVswpMarchingSurfaceEvaluator2D marched(at_time, at_angle, pass_.Tolerance(), true);
  VekVswpSurface* skin = pass_.definition.RegisterSkin(
      std::make_unique<VekVswpSurface>(&pass_.factory, &pass_.function, &marched, interval, profile, true,
                                       pass_.definition.GetHalfResolution()),
      pass_.top_data);
  return skin && AppendFace(skin->GetFace(), output) ? kVekOk : kVekFail;
}

VekStatus VekVswpPartialEnvelopes::ComputeTorusPartialEnvelope(const VekMathInterval& profile,
                                                               const VekMathInterval& interval,
                                                               VekListPtrVekBody& output, int derivative_mode) const {
  VekVswpSurface* skin = MakeTorusSkin(profile, interval, derivative_mode);
  if (!skin) return kVekFail;
  bool taken = false;
  if (pass_.Levels().bifurcation_step_1) {
    // For an interval of 0.2 to 0.6, a zone of 0.5 to 0.7 takes the skin with true, as its low end
    // lies inside, and a zone of 0.1 to 0.3 takes it with false. A zone wholly inside matches the
    // first test and gets it once. Several zones may share the one skin.
    for (const auto& zone : pass_.definition.GetBifurcationZones()) {
      const VekMathInterval span = zone->GetInterval();
      if (interval.Contains(span.low)) {
        zone->SetSkin(skin, true);
        taken = true;
      } else if (interval.Contains(span.high)) {
        zone->SetSkin(skin, false);
        taken = true;
      }
    }
  }
  // Here the failed status does not mean that no skin exists: it was made, stays registered and is
  // held by the zones. Appending it as well would put the untrimmed face in the output.
  if (taken) return kVekFail;  // the face reaches the output through the zones' trimming
  output.Append(skin->GetFace());
  return kVekOk;
}

VekVswpSurface* VekVswpPartialEnvelopes::MakeTorusSkin(const VekMathInterval& profile, const VekMathInterval& interval,
                                                       int derivative_mode) const {
  // The sheet is built outwards from the end where its two branches meet, so without such an end
  // there is nothing to start from.
  const std::optional<VekVswpJoinedEnd> joined = pass_.function.GetJoinedEnd();
  if (!joined) return nullptr;
  VekVswpGenericEnvelopeXY evaluator(pass_.function, pass_.Tolerance(), 0, true, derivative_mode);
  VekVswpSurface* skin = pass_.definition.RegisterSkin(
      std::make_unique<VekVswpSurface>(&pass_.factory, &pass_.function, &evaluator, interval, profile,
                                       joined->first_is_low, pass_.definition.GetHalfResolution()),
      pass_.top_data);
  // A skin without a face counts as not made, which lets both callers append the face without
  // testing it.
  return skin && skin->GetFace() ? skin : nullptr;
}

VekStatus VekVswpPartialEnvelopes::ComputeTorusZoneSheet(const VekMathInterval& profile,
                                                         const VekMathInterval& interval,
                                                         VekListPtrVekBody& output) const {
  // The zones are deliberately not consulted here: the interval is a zone's own, and its sheet
  // goes straight to the output.
  VekVswpSurface* skin = MakeTorusSkin(profile, interval, 0);
  if (!skin) return kVekFail;
  output.Append(skin->GetFace());
  return kVekOk;
}

VekStatus VekVswpPartialEnvelopes::ComputeDegenerateEnvelope(const VekMathInterval& profile,
                                                             const VekMathInterval& interval,
                                                             VekListPtrVekBody& output) const {
  const VekMathAxis& frame = pass_.function.GetToolFrame();
  // The motion is sampled at the start alone, so the interval must already be known to be
  // degenerate throughout.
  const VekVswpMotionState& motion = pass_.function.EvalMotion(interval.low);
  const VekMathVector d1 = frame.GetFirstDirection();
  const VekMathVector d2 = frame.GetSecondDirection();
  const VekMathVector d3 = frame.GetThirdDirection();
  const VekMathVector& omega = motion.omega;
  const VekMathVector& velocity = motion.velocity;
  const auto mostly_axial = [&](const VekMathVector& w) {
    // The comparison is strict, so a zero vector is not axial and a body at rest in one part of
    // the motion is judged by the other. With components 1, 1, 2 the vector is axial; with 2, 0, 2
    // it is not.
    return std::fabs(w.Dot(d3)) > std::max(std::fabs(w.Dot(d1)), std::fabs(w.Dot(d2)));
  };
  // The face slides in itself along a screw about its axis: a rotation about the axis, a translation along it, or
  // both. Either one makes a whole parallel sweep the sheet.
  if (mostly_axial(omega) || mostly_axial(velocity)) {
    const double along = velocity.Dot(d3);
    // The slide along the axis gives the direction; a pure rotation has none, and the sense of the
    // rotation about the axis is used instead.
    const bool upward = along != 0 ? along >= 0 : omega.Dot(d3) >= 0;
    const bool turning = omega.SquareNorm() >= pass_.Tolerance().SquareResolution();
    return SweepParallel(profile, interval, upward, turning, output);
  }
  return SweepMeridians(profile, interval, output);
}

VekStatus VekVswpPartialEnvelopes::SweepParallel(const VekMathInterval& profile, const VekMathInterval& interval,
                                                 bool upward, bool turning, VekListPtrVekBody& output) const {
  const double e = pass_.E();
  const double tau = e * e * e * e;
  const VekVswpPQRFixedLambdaX discriminant(pass_.function, pass_.Tolerance(), interval.low, 1);
  const VekMathExtrema minima = VekMinimize(VekFunctionXRef(discriminant), profile, VekMathSearch{tau});
  double u_star = 0;
  VekMathInterval times = interval;
  // If the discriminant varies along the profile, its first root is the parallel that sweeps. If
  // it is constant, no parallel stands out and an end of the profile is taken.
  if (minima.diagnostic != VekMathDiagnostic::kConstant) {
    const VekMathRoots roots = SolveFunctionX(VekFunctionXRef(discriminant), profile, VekMathSearch{tau});
    if (roots.roots.empty()) return kVekFail;
    u_star = roots.roots.front();
  } else {
    const auto height = [&](double v) { return pass_.function.EvalProfile(v).h[0]; };
    // The profile parameter may run downwards, so the ends are told apart by height. With height 5
    // at parameter 0 and 2 at parameter 1, an upward motion picks 0 as leading and 1 as trailing.
    const bool low_is_lower = height(profile.low) < height(profile.high);
    const double lower = low_is_lower ? profile.low : profile.high;
    const double upper = low_is_lower ? profile.high : profile.low;
    u_star = upward ? upper : lower;
    const double u_other = upward ? lower : upper;
    if (!turning) {
      // A plain slide along the axis: the sheet runs from the leading parallel at the start to where the trailing
      // parallel is at the end, which is the stretch that neither placed tool covers.
      const VekVswpDeltaZero trailing(pass_.function, pass_.Tolerance(), u_other, false);
      const VekMathPoint target = trailing.GetPoint(interval.high, 0);
      const VekVswpDeltaZero leading(pass_.function, pass_.Tolerance(), u_star, false);
      const VswpDistanceToPoint distance(pass_.Tolerance(), interval, pass_.top_data.GetSoftwareConfiguration(), target,
                                         leading, 0, true);
      // A tool of height 2 that slides up by 10 at constant speed over the times 0 to 1 has its
      // trailing parallel at 10 in the end. The leading one, at 2 + 10t, gets there at 0.8, so the
      // sheet covers 0 to 0.8. A slide of 1 leaves the trailing parallel below where the leading
      // one starts, they never meet, and there is no sheet to make.
      const VekMathRoots meets =
          SolveFunctionX(VekFunctionXRef(distance), interval, VekMathSearch{pass_.Tolerance().Resolution()});
      if (meets.roots.size() != 1) return kVekFail;
      times.high = meets.roots.front();
      if (times.high <= times.low) return kVekFail;
    }
  }
  // The parallel is swept over a full turn, and over the shortened time when the slide was plain.
  VekVswpDeltaZero parallel(pass_.function, pass_.Tolerance(), u_star, false);
  VekVswpSurface* skin = pass_.definition.RegisterSkin(
      std::make_unique<VekVswpSurface>(&pass_.factory, &pass_.function, &parallel, times, VekMathInterval{-kPi, kPi},
                                       pass_.definition.GetHalfResolution()),
      pass_.top_data);
  return skin && AppendFace(skin->GetFace(), output) ? kVekOk : kVekFail;
}

VekStatus VekVswpPartialEnvelopes::SweepMeridians(const VekMathInterval& profile, const VekMathInterval& interval,
                                                  VekListPtrVekBody& output) const {
  const double e = pass_.E();
  const VekVswpPQRFixedLambdaX pair(pass_.function, pass_.Tolerance(), interval.low, 2);
  std::vector<double> roots = SolveFunctionX(VekFunctionXRef(pair), {-kPi, kPi}, VekMathSearch{e * e}).roots;
  // The test below takes the first and last root as the smallest and largest angle, which needs
  // this order.
  std::sort(roots.begin(), roots.end());
  if (roots.size() >= 2) {
    // The circle is searched from -pi to pi, so a meridian on the seam can be found at both ends.
    // Roots of -pi and pi have a gap of 0 across the seam, and the second is dropped; otherwise
    // the same sheet would be made twice.
    const double gap =
        std::remainder(std::min(roots.front() + 2 * kPi - roots.back(), roots.back() - roots.front()), 2 * kPi);
    const double reduced = gap < 0 ? gap + 2 * kPi : gap;
    if (reduced < pass_.Tolerance().AngularResolution()) roots.pop_back();
  }
  if (roots.empty()) return kVekFail;
  bool made = false;
  for (const double theta : roots) {
    VekVswpDeltaZero meridian(pass_.function, pass_.Tolerance(), theta, true);
    VekVswpSurface* skin = pass_.definition.RegisterSkin(
        std::make_unique<VekVswpSurface>(&pass_.factory, &pass_.function, &meridian, interval, profile,
                                         pass_.definition.GetHalfResolution()),
        pass_.top_data);
    if (skin && AppendFace(skin->GetFace(), output)) made = true;
  }
  // One sheet is enough for success; a meridian whose skin or face fails is passed over.
  return made ? kVekOk : kVekFail;
}

}  // namespace korvex::sweptvolume
