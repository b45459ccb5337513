/*
 * Turns the instants and angles at which a meridian of a torus grazes into envelope sheets, fill
 * bodies and time zones. Counting comes first: it fills the list of points and, when the angles
 * move, one angle function per branch, and the sheet builders read both, so the two containers
 * have to outlive those calls. The builders wrap a range of angles in a skin, register it with the
 * pass's definition and append its face to the output. Splitting time into zones is a separate
 * path that starts from given root times and hands trackers to the same definition. A sheet that
 * fails is reported in the status while the others are still built.
 */
#include "sweptvolume/envelope/cells/torus_bifurcation.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/math/constants.h>
#include <vek/math/solvers.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "sweptvolume/envelope/cells/bifurcation_functions.h"
#include "sweptvolume/envelope/cells/bifurcation_tracker.h"
#include "sweptvolume/envelope/cells/envelope_def.h"
#include "sweptvolume/envelope/cells/skin_operations.h"
#include "sweptvolume/envelope/cells/surface.h"
#include "sweptvolume/envelope/cells/twist_zones.h"
#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/functions/pqr_functions.h"
#include "sweptvolume/envelope/functions/scalar_adapters.h"
#include "sweptvolume/envelope/surfaces/generic_envelope.h"
#include "sweptvolume/envelope/surfaces/utilities.h"

namespace korvex::sweptvolume {

namespace {

constexpr double kPi = VekPI;

// Zero inside the interval, both ends included, so a test for `> 0` below reads as "outside the
// range".
double DistanceTo(const VekMathInterval& interval, double value) {
  if (value < interval.low) return interval.low - value;
  if (value > interval.high) return value - interval.high;
  return 0;
}

/// The characteristic angle of a branch on a parallel, in radians.
double CharacteristicAngle(const VekVswpEnvelopeFunction& function, double v, double t, int branch) {
  return function.SolveCharacteristicAngle(branch, function.GetPQR(v, t)).Radians();
}

/// The gap between the first and the last of sorted angles across the period, reduced into [0, 2 pi).
double GapAcrossPeriod(double first, double last) {
  // The smaller of the direct gap and the gap through the seam, so angles near -pi and pi count as
  // close: for -3.1 and 3.1 the direct gap is 6.2, the one through the seam about 0.083, and 0.083
  // is returned. `fmod` keeps the sign of its argument, hence the extra turn for negative values.
  const double gap = std::fmod(std::min(first + 2 * kPi - last, last - first), 2 * kPi);
  return gap < 0 ? gap + 2 * kPi : gap;
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares the class
// held by the `unique_ptr`s, and deleting through them needs the complete type.
VekVswpBifurcationFunctions::VekVswpBifurcationFunctions() = default;
VekVswpBifurcationFunctions::~VekVswpBifurcationFunctions() = default;

// A missing neighbour counts like a planar one, so a face with a free side never passes as having
// two curved neighbours.
bool VekVswpTorusBifurcation::HasFlatOrMissingNeighbour() const {
  for (int side = 0; side < 2; ++side) {
    const VekVswpEnvelopeDef* neighbour = pass_.definition.GetNeighbour(side);
    if (!neighbour || neighbour->IsPlane()) return true;
  }
  return false;
}

bool VekVswpTorusBifurcation::HasTwoCurvedNeighbours() const { return !HasFlatOrMissingNeighbour(); }

// Appends to `points` and returns how many were added. The layout depends on the level: one angle
// per point when bifurcations do not move, four values when they do. The caller has to create
// `points` with the matching dimension, 1 or 4, because `AngleOf` picks its coordinate by it.
int VekVswpTorusBifurcation::CountBifurcationPoints(const VekMathInterval& interval, VekVswpBifurcationPoints& points,
                                                    VekVswpBifurcationFunctions& functions) const {
  const VekVswpEnvelopeFunction& function = pass_.function;
  const VekTolerance& tolerance = pass_.Tolerance();
  const double e = pass_.E();
  const double e2 = e * e;
  const VekVswpPQRFixedLambdaX pair(function, tolerance, interval.low, 2);
  const VekMathInterval turn{-kPi, kPi};

  // Without moving bifurcations the angles are solved once, at the start of the interval, and
  // stand for its whole length; `functions` stays untouched.
  if (!pass_.Levels().moving_bifurcation) {
    std::vector<double> angles = SolveFunctionX(VekFunctionXRef(pair), turn, VekMathSearch{e2}).roots;
    // A function that comes down close to zero without a root being found still marks a
    // bifurcation, so minima below the squared tolerance are taken instead.
    if (angles.empty()) {
      for (const VekMathExtremum& minimum : VekMinimize(VekFunctionXRef(pair), turn, VekMathSearch{e2}).extrema) {
        if (minimum.value < e2) angles.push_back(minimum.x);
      }
    }
    std::sort(angles.begin(), angles.end());
    // The turn is closed at both ends, so one bifurcation at the seam can show up as both -pi and
    // pi. Of such a pair the angle with the smaller residual stays; on a tie the last one does.
    if (angles.size() >= 2 && GapAcrossPeriod(angles.front(), angles.back()) < tolerance.AngularResolution()) {
      if (pair.Eval(angles.back()) > pair.Eval(angles.front())) {
        angles.pop_back();
      } else {
        angles.erase(angles.begin());
      }
    }
    for (const double angle : angles) points.points.push_back({angle, 0, 0, 0});
    return static_cast<int>(angles.size());
  }

  // Vertical motion gives no bifurcation points here: the count is zero, and neither container is
  // changed.
  const VekVswpIsVerticalMotionX vertical(pass_.function, interval, tolerance);
  if (vertical.HasVerticalMotion()) return 0;
  const std::size_t before = points.points.size();
  // Both branches share one window of a full turn, starting a quarter turn below the smaller axis
  // angle. Their angles are therefore unwrapped alike and can be compared and sorted. With a
  // reference of 0 the window is [-pi/2, 3 pi/2].
  const double reference =
      std::min(function.GetTorusAxisAngle(interval.low, 1), function.GetTorusAxisAngle(interval.low, 0));
  const VekMathInterval window{reference - kPi / 2, reference + 3 * kPi / 2};
  for (int branch = 0; branch < 2; ++branch) {
    functions.branches[branch] =
        std::make_unique<VekVswpUBifurcationParamTorusX>(function, interval, tolerance, branch, window);
    const VekVswpUBifurcationParamTorusX& angle = *functions.branches[branch];
    bool constant = false;
    const VekMathExtrema minima = VekMinimize(VekFunctionXRef(angle), interval);
    if (minima.diagnostic != VekMathDiagnostic::kConstant && !minima.extrema.empty()) {
      const VekMathExtrema maxima = VekMaximize(VekFunctionXRef(angle), interval);
      const double low = angle.Eval(minima.extrema.front().x);
      const double high = angle.Eval(maxima.extrema.front().x);
      // The least and greatest angle over the interval decide the kind. A spread of at least the
      // angular resolution makes the point a moving one, stored with both extremes; anything
      // smaller is treated as constant.
      if (std::fabs(low - high) >= tolerance.AngularResolution()) {
        points.points.push_back({static_cast<double>(branch), -1, low, high});
      } else {
        constant = true;
      }
    } else {
      constant = true;
    }
    if (constant) {
      const double fixed = angle.Eval(interval.low);
      // A constant angle counts only if the meridian there really grazes at the start of the
      // interval, within the squared tolerance. Its angle is stored twice, as a range of zero
      // width.
      if (pair.Eval(fixed) <= e2) points.points.push_back({static_cast<double>(branch), 1, fixed, fixed});
    }
  }
  // Only the points added by this call are sorted, by their first angle. The sheets between two
  // fixed points rely on this order for a range that runs upwards.
  std::sort(points.points.begin() + static_cast<std::ptrdiff_t>(before), points.points.end(),
            [](const auto& a, const auto& b) { return a[2] < b[2]; });
  return static_cast<int>(points.points.size() - before);
}

VekStatus VekVswpTorusBifurcation::ComputeBifurcationPointSkins(const VekMathInterval& interval,
                                                                const VekMathInterval& profile,
                                                                const VekVswpBifurcationPoints& points,
                                                                const VekVswpBifurcationFunctions& functions,
                                                                VekListPtrVekBody& output) const {
  VekStatus status = kVekOk;
  for (std::size_t i = 0; i < points.points.size(); ++i) {
    // The skin keeps a pointer to this local meridian, so registering it must finish all work that
    // evaluates the meridian before the iteration ends.
    VekVswpDeltaZero meridian(pass_.function, pass_.factory.GetTolerance(), points.AngleOf(i), true);
    // A moving point hands its branch's angle function to the meridian, by plain pointer. If that
    // function is absent, the meridian stays at the point's first angle.
    if (points.dimension == 4 && points.points[i][1] < 0) {
      const auto& moving = functions.branches[points.points[i][0] > 0 ? 1 : 0];
      if (moving) meridian.SetAngleFunction(moving.get());
    }
    VekVswpSurface* skin = pass_.definition.RegisterSkin(
        std::make_unique<VekVswpSurface>(&pass_.factory, &pass_.function, &meridian, interval, profile,
                                         pass_.definition.GetHalfResolution()),
        pass_.top_data);
    if (!skin || !AppendFace(skin->GetFace(), output)) status = kVekFail;
  }
  return status;
}

VekStatus VekVswpTorusBifurcation::ComputeSingleBifurcationEnvelope(const VekMathInterval& interval,
                                                                    VekMathInterval& profile,
                                                                    const VekVswpBifurcationPoints& points,
                                                                    VekListPtrVekBody& output,
                                                                    VekListPtrVekBody& fills) const {
  const VekVswpEnvelopeFunction& function = pass_.function;
  const std::optional<VekVswpJoinedEnd> joined = function.GetJoinedEnd();
  if (!joined) return kVekFail;
  if (points.points.empty()) return kVekOk;
  const double t_m = interval.Middle();
  // The angles that bound the sheets are judged at the middle of the interval and then used for
  // its full length.
  double theta0 = points.AngleOf(0);
  std::vector<double> references;
  for (std::size_t i = 0; i < points.points.size(); ++i) references.push_back(points.AngleOf(i));
  VekVswpBifurcationTorusXY torus(pass_.factory.GetTolerance(), 0, function, references);
  const double half = pass_.definition.GetHalfResolution();
  VekStatus status = kVekOk;
  const auto make_skin = [&](const VekMathInterval& angles) {
    VekVswpSurface* skin = pass_.definition.RegisterSkin(
        std::make_unique<VekVswpSurface>(&pass_.factory, &pass_.function, &torus, interval, angles, half),
        pass_.top_data);
    if (!skin || !AppendFace(skin->GetFace(), output)) status = kVekFail;
  };

  // With curved neighbours on both sides and the tube angle at the bifurcation outside the
  // profile, a single sheet spans the characteristic angles of the two profile ends. This path
  // returns early and leaves `profile` as it was.
  if (pass_.Levels().concave_torus_delta_zero && HasTwoCurvedNeighbours() &&
      DistanceTo(profile, torus.GetTubeAngle(t_m, theta0)) > 0) {
    const double a0 = CharacteristicAngle(function, profile.low, t_m, 0);
    const double a1 = CharacteristicAngle(function, profile.low, t_m, 1);
    // Of the two branches at the low end, the one farther from the bifurcation angle round the
    // circle starts the sheet; on a tie branch 0 does.
    const double start =
        VekVswpUtilities::PeriodicAngleDistance(a1 - theta0) > VekVswpUtilities::PeriodicAngleDistance(a0 - theta0)
            ? a1
            : a0;
    const double end = CharacteristicAngle(function, profile.high, t_m, 1);
    VekMathInterval angles{std::min(start, end), std::max(start, end)};
    // The tube angle on this torus need not repeat after one turn, so a range whose middle falls
    // outside the profile is moved on by 2 pi to reach the other tube position.
    if (DistanceTo(profile, torus.GetTubeAngle(t_m, angles.Middle())) > 0) {
      angles = {angles.low + 2 * kPi, angles.high + 2 * kPi};
    }
    make_skin(angles);
    return status;
  }

  const double a = joined->first;
  const double phi = CharacteristicAngle(function, a, t_m, 0);
  // These bounds use the bifurcation angle before it may move by a turn just below; the windows
  // further down are built from the moved one.
  const double lo = std::min(theta0, phi);
  const double hi = std::max(theta0, phi);
  double v = torus.GetTubeAngle(t_m, theta0);
  if (DistanceTo(profile, v) > 0) {
    theta0 += 2 * kPi;
    v = torus.GetTubeAngle(t_m, theta0);
  }
  // Narrows the caller's profile to the stretch between the joined end and the tube angle at the
  // bifurcation.
  profile = {std::min(v, a), std::max(v, a)};
  const double x_lo = torus.ShiftedAngle(lo);
  const double x_hi = torus.ShiftedAngle(hi);
  const double w = VekVswpEnvelopeFunction::GetHalfPi();
  // The four windows cover two turns, 4 pi, without gaps, starting at `theta0 - w`. The first is
  // centred on the bifurcation angle and the third on the same angle one turn later. With theta0 =
  // 0 and w = pi/2 the cuts fall at -pi/2, pi/2, 3 pi/2, 5 pi/2 and 7 pi/2.
  const VekMathInterval windows[4] = {{theta0 - w, theta0 + w},
                                      {theta0 + w, theta0 - w + 2 * kPi},
                                      {theta0 - w + 2 * kPi, theta0 + w + 2 * kPi},
                                      {theta0 + w + 2 * kPi, theta0 - w + 4 * kPi}};
  std::vector<VekMathInterval> candidates;
  // When the shifted bounds come out in reverse order, the range runs over the end of the two
  // turns and is split there. With theta0 = 0, w = pi/2, x_lo = 3 pi and x_hi = 0 the pieces are
  // [-pi/2, 0] and [3 pi, 7 pi/2].
  if (x_hi > x_lo) {
    candidates.push_back({x_lo, x_hi});
  } else {
    candidates.push_back({theta0 - w, x_hi});
    candidates.push_back({x_lo, theta0 - w + 4 * kPi});
  }
  for (const VekMathInterval& candidate : candidates) {
    for (const VekMathInterval& window : windows) {
      // A candidate that fits in one window is searched for twists: twisted parts become fills,
      // regular parts become sheets. One that crosses a window border is cut there and each piece
      // is made directly; the strict comparison drops windows that it merely touches.
      if (candidate.low >= window.low && candidate.high <= window.high) {
        VekVswpTwistZones twist(torus, interval, candidate, 0, pass_.factory, pass_.top_data, half);
        twist.GetFillBodies(fills);
        std::vector<VekMathInterval> regular;
        twist.GetRegularZones(regular);
        for (const VekMathInterval& zone : regular) make_skin(zone);
      } else {
        const VekMathInterval common{std::max(candidate.low, window.low), std::min(candidate.high, window.high)};
        if (common.low < common.high) make_skin(common);
      }
    }
  }
  return status;
}

VekStatus VekVswpTorusBifurcation::ComputeMultipleBifurcationEnvelope(
    const VekMathInterval& interval, const VekMathInterval&, const VekVswpBifurcationPoints& points,
    const VekVswpBifurcationFunctions& functions, VekListPtrVekBody& output, VekListPtrVekBody& fills) const {
  const VekVswpEnvelopeFunction& function = pass_.function;
  const std::optional<VekVswpJoinedEnd> joined = function.GetJoinedEnd();
  if (!joined) return kVekFail;
  if (points.points.size() < 2) return kVekFail;
  const double free_end = joined->second;
  const VekTolerance& tolerance = pass_.factory.GetTolerance();

  // A face with a planar or missing neighbour may sweep a flat patch. That holds if the
  // translation test vanishes over the whole interval, not just at single times. The patch's
  // corners are the two bifurcation angles at both end times, taken at the free end of the
  // profile. If no patch can be made, the general construction below takes over.
  if (pass_.Levels().detects_planes && HasFlatOrMissingNeighbour()) {
    const VekVswpIsPureTranslation translation(pass_.function, interval, tolerance);
    const VekMathRoots still =
        SolveFunctionX(VekFunctionXRef(translation), interval, VekMathSearch{pass_.definition.GetConfusionTolerance()});
    if (still.diagnostic == VekMathDiagnostic::kIdenticallyZero) {
      const double theta_a = points.AngleOf(0);
      const double theta_b = points.AngleOf(1);
      const auto at = [&](double theta, double t) {
        return VekMathPoint(function.EvalSurfacePoint(theta, free_end, t, 0, 0));
      };
      if (VekBody* plane = VekVswpUtilities::CreatePlanarQuadSkin(
              pass_.factory, pass_.top_data, at(theta_a, interval.low), at(theta_b, interval.low),
              at(theta_a, interval.high), at(theta_b, interval.high))) {
        output.Append(plane);
        return kVekOk;
      }
    }
  }

  const bool moving_level = pass_.Levels().moving_bifurcation;
  // Only the first two points bound the sheets. For moving points this range is replaced below by
  // the part that neither meridian sweeps.
  VekMathInterval range{points.AngleOf(0), points.AngleOf(1)};
  short kinds[2] = {1, 1};
  VekMathInterval branch_intervals[2] = {VekMathInterval{}, VekMathInterval{}};
  if (moving_level) {
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& point = points.points[i];
      const int branch = point[0] > 0 ? 1 : 0;
      branch_intervals[branch] = {point[2], point[3]};
      kinds[branch] = point[1] > 0 ? 1 : -1;
    }
    const bool both_fixed = kinds[0] > 0 && kinds[1] > 0;
    // Two fixed points bound the range directly. Otherwise it is the gap between the angles swept
    // by the two branches: with [0.1, 0.3] and [2.0, 2.4] it is [0.3, 2.0]. The swept strips
    // themselves are closed by fills. Branches that meet or overlap leave no gap, and the call
    // fails.
    if (both_fixed) {
      range = {points.points[0][2], points.points[1][2]};
    } else if (branch_intervals[0].Middle() < branch_intervals[1].Middle()) {
      range = {branch_intervals[0].high, branch_intervals[1].low};
    } else {
      range = {branch_intervals[1].high, branch_intervals[0].low};
    }
    if (!(range.low < range.high)) return kVekFail;
  }

  // Between two curved neighbours no sheet is added here, and that is a success. The range was
  // checked before, so an empty one fails even in this case.
  if (HasTwoCurvedNeighbours()) return kVekOk;
  const VekVswpEnvelopeDef* upper = pass_.definition.GetNeighbour(0);
  std::vector<double> references;
  for (std::size_t i = 0; i < points.points.size(); ++i) references.push_back(points.AngleOf(i));
  VekVswpBifurcationTorusXY torus(tolerance, upper && !upper->IsPlane() ? 0 : 1, function, references);
  const double half = pass_.definition.GetHalfResolution();
  VekVswpTwistZones twist(torus, interval, range, 0, pass_.factory, pass_.top_data, half);
  std::vector<VekMathInterval> regular;
  twist.GetRegularZones(regular);
  VekStatus status = kVekOk;

  const bool moving = kinds[0] < 0 || kinds[1] < 0;
  if (moving) {
    std::vector<VekMathInterval> twisted;
    twist.GetTwistedZones(twisted);
    const double resolution = pass_.factory.GetResolution();
    for (int j = 0; j < 2; ++j) {
      if (!functions.branches[j]) {
        VekNoxnull();
        status = kVekFail;
        continue;
      }
      VekMathInterval span = branch_intervals[j];
      // With exactly two twisted zones, the one nearer to the branch's middle joins its strip, so
      // that one fill covers both. A strip [0.1, 0.3] with zones [0.3, 0.5] and [1.8, 2.0] becomes
      // [0.1, 0.5].
      if (twisted.size() == 2) {
        const double middle = span.Middle();
        const VekMathInterval& nearer =
            DistanceTo(twisted[1], middle) < DistanceTo(twisted[0], middle) ? twisted[1] : twisted[0];
        span = {std::min(span.low, nearer.low), std::max(span.high, nearer.high)};
      }
      // The straight side of the fill lies at the strip's end nearer to the range of the regular
      // sheets; on a tie it is the low end.
      const double e_end = DistanceTo(range, span.high) < DistanceTo(range, span.low) ? span.high : span.low;
      torus.SetDomainX(interval);
      torus.SetDomainY(span);
      const VekVswpUBifurcationParamTorusX& angle = *functions.branches[j];
      const VekVswpUBifurcationTorusX curve(angle, torus, tolerance, function.GetSoftwareConfiguration());
      std::vector<VekBody*> wires;
      for (int i = 0; i < 2; ++i) {
        const double t = i == 0 ? interval.low : interval.high;
        const double a = angle.Eval(t);
        const VekMathInterval segment{std::min(a, e_end), std::max(a, e_end)};
        // At a time when the moving angle already stands at the straight side, the arc shrinks to
        // a point and is left out of the boundary.
        if (torus.GetPoint(t, segment.low).DistanceTo(torus.GetPoint(t, segment.high)) <= resolution) continue;
        // The arc at the start time runs from the moving angle to the straight side, the one at
        // the end time back again. As the curves are made with rising angle, the sign depends on
        // which of the two angles is larger.
        const short orientation = i == 0 ? (e_end >= a ? 1 : -1) : (e_end < a ? 1 : -1);
        if (VekCurve* iso = VekVswpUtilities::CreateApproxIsoparCurve(pass_.factory, torus, 1, t, half, segment)) {
          if (VekBody* wire = VekVswpUtilities::CreateWireFromCurve(pass_.factory, pass_.top_data, *iso, orientation)) {
            wires.push_back(wire);
          }
        }
      }
      // Without an arc at either end time the strip has no fill, and the branch is skipped without
      // changing the status.
      if (wires.empty()) continue;
      if (VekCurve* side = VekVswpUtilities::CreateApproxIsoparCurve(pass_.factory, torus, 0, e_end, half, interval)) {
        if (VekBody* wire = VekVswpUtilities::CreateWireFromCurve(pass_.factory, pass_.top_data, *side, 1)) {
          wires.push_back(wire);
        }
      }
      if (VekCurve* path = VekVswpUtilities::CreateApproxCurve(pass_.factory, curve, interval, half)) {
        if (VekBody* wire = VekVswpUtilities::CreateWireFromCurve(pass_.factory, pass_.top_data, *path, 1)) {
          wires.push_back(wire);
        }
      }
      VekBody* fill = VekVswpSkinOperations::CreateFill(pass_.factory, pass_.top_data, wires, 2, {}, false);
      // The wires serve only to build the fill, so they are removed from the factory whether or
      // not it succeeded.
      VekVswpUtilities::RemoveBodies(wires, &pass_.factory);
      if (fill) {
        fills.Append(fill);
      } else {
        status = kVekFail;
      }
    }
  } else {
    twist.GetFillBodies(fills);
  }

  for (const VekMathInterval& zone : regular) {
    // The loop over moving branches leaves the torus on a branch's strip, so its domain has to be
    // set anew for each zone before the skin uses it.
    torus.SetDomainX(interval);
    torus.SetDomainY(zone);
    VekVswpSurface* skin = pass_.definition.RegisterSkin(
        std::make_unique<VekVswpSurface>(&pass_.factory, &pass_.function, &torus, interval, zone, half),
        pass_.top_data);
    if (!skin || !AppendFace(skin->GetFace(), output)) status = kVekFail;
  }
  return status;
}

// `roots` must be in ascending order, since each window reaches from the end of the previous zone
// to the next root. On an early failure the zones and parts already handed over stay where they
// are.
VekStatus VekVswpTorusBifurcation::BuildBifurcationZones(const std::vector<double>& roots,
                                                         const VekMathInterval& interval,
                                                         const VekMathInterval& profile, VekVswpIntervals& generic,
                                                         VekVswpIntervals& partial, VekVswpIntervals&) const {
  VekVswpEnvelopeFunction& function = pass_.function;
  const std::optional<VekVswpJoinedEnd> joined = function.GetJoinedEnd();
  if (!joined) return kVekFail;
  const double a = joined->first;
  const VekTolerance& tolerance = pass_.Tolerance();
  const double e = pass_.E();
  const double rho = pass_.factory.GetResolution();
  const VekVswpDeltaFunctionXY discriminant(function, tolerance, interval, profile, true);
  // The mark of a part: the sign of the discriminant's least value over the profile at its middle time.
  const auto mark_of = [&](const VekMathInterval& part) -> int {
    const double t = part.Middle();
    const auto along = [&](double v) { return discriminant.Eval(t, v); };
    const VekMathExtrema minima = VekMinimize(VekFunctionXRef(along), profile);
    // Without a minimum the mark is 0 and the part goes to neither list. A least value of exactly
    // zero counts as positive.
    if (minima.extrema.empty()) return 0;
    return along(minima.extrema.front().x) < 0 ? -1 : 1;
  };

  VekStatus result = kVekOk;
  double previous_end = interval.low;
  for (std::size_t k = 0; k < roots.size(); ++k) {
    const double t_k = roots[k];
    const bool last = k + 1 == roots.size();
    // With interval [0, 10] and roots 3 and 7 the first window is [0, 7]; if its zone ends at 4,
    // the second is [4, 10].
    const VekMathInterval window{k == 0 ? interval.low : previous_end, last ? interval.high : roots[k + 1]};
    unsigned mask = 0;
    for (int branch = 0; branch < 2; ++branch) {
      const double theta = function.GetTorusAxisAngle(t_k, branch);
      const VekVswpGrazingPair pair = function.GetTorusGrazingPair(theta, t_k);
      // The mask holds 1 for branch 0 and 2 for branch 1, so 3 means that both degenerate at this
      // time. The bound is twice the squared tolerance because two squares are summed: it holds
      // whenever both values are below the tolerance.
      if (pair.a * pair.a + pair.b * pair.b < 2 * e * e) mask += branch == 0 ? 1u : 2u;
    }
    // A zone that already reaches the next root leaves no window for it.
    if (!(window.low < window.high)) return kVekFail;
    const VekVswpBifurcationZone zone_function(function, tolerance, window, mask, t_k);
    VekMathSearch search{e * e};
    search.steps = 100;
    const std::vector<double> zone_roots = SolveFunctionX(VekFunctionXRef(zone_function), window, search).roots;
    if (zone_roots.empty()) return kVekFail;
    VekMathInterval zone;
    // A single root bounds the zone on its own side of the bifurcation time, and the window closes
    // the other side. In the window [0, 7] with bifurcation time 3, a root at 2 gives [2, 7] and a
    // root at 4 gives [0, 4].
    if (zone_roots.size() == 1) {
      const double r = zone_roots.front();
      zone = r <= t_k ? VekMathInterval{r, window.high} : VekMathInterval{window.low, r};
    } else {
      const double first = zone_roots.front();
      const double final = zone_roots.back();
      // Roots that all come on one side of the bifurcation time bound the zone on that side only: it runs on to the
      // window's end (back to its start when they all come after), as from a single root. Ended at the bifurcation
      // time itself, it would have no sign there, and the sheet beyond it would start where the chart of time and
      // angle blows the meridian up.
      zone = first > t_k   ? VekMathInterval{window.low, first}
             : final < t_k ? VekMathInterval{final, window.high}
                           : VekMathInterval{first, final};
    }
    VekMathInterval before{window.low, zone.low};
    VekMathInterval after{zone.high, interval.high};
    const int before_mark = before.low < before.high ? mark_of(before) : 0;
    const int after_mark = last && after.low < after.high ? mark_of(after) : 0;
    // The stretch after a zone that is not the last belongs to the next root, whose part before
    // starts there. Emptying it here keeps it from being listed twice.
    if (!last) after = {zone.high, zone.high};

    // Negative parts on both sides can occur only at the last root. The longer one, or the earlier
    // on a tie, then gives way to the zone up to where it meets a sphere about the joined end's
    // characteristic point at the zone's opposite edge. With parts [0, 2] and [4, 5] around the
    // zone [2, 4], the centre is taken at 4, and meets at 0.5 and 1.5 stretch the zone to [1.5,
    // 4]. With no meet nothing changes.
    if (before_mark == -1 && after_mark == -1) {
      const bool into_before = !(after.Length() > before.Length());
      VekMathInterval& part = into_before ? before : after;
      const double far_end = into_before ? zone.high : zone.low;
      const VekMathPoint centre(function.EvalCharacteristicPoint(a, far_end, 0, 0, false));
      const double radius = 2 * function.GetMajorRadius() + 500 * rho;
      const VekVswpSphereDistanceX sphere(tolerance, part, function, centre, a, radius);
      std::vector<double> meets = SolveFunctionX(VekFunctionXRef(sphere), part).roots;
      if (!meets.empty()) {
        std::sort(meets.begin(), meets.end());
        if (into_before) {
          zone.low = meets.back();
          part.high = meets.back();
        } else {
          zone.high = meets.front();
          part.low = meets.front();
        }
      }
    }
    // The parts are listed after the zone may have grown, so they end where the final zone begins.
    if (before_mark == 1) generic.push_back(before);
    if (before_mark == -1) partial.push_back(before);
    if (after_mark == 1) generic.push_back(after);
    if (after_mark == -1) partial.push_back(after);

    const VekMathInterval span{std::min({before.low, zone.low, after.low}),
                               std::max({before.high, zone.high, after.high})};
    pass_.definition.AddBifurcationZone(std::make_unique<VekVswpBifurcationTracker>(
        pass_.factory, pass_.top_data, function, t_k, mask, zone, profile, a, span));
    // The next window starts here, which keeps successive zones from overlapping.
    previous_end = zone.high;
  }
  return result;
}

}  // namespace korvex::sweptvolume
