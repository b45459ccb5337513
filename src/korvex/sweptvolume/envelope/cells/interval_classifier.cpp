/*
 * Sorts stretches of time by the sign of a function measured over time and profile, so that each
 * outcome can get its own kind of sheet. It goes from cheap to costly: bounds over the whole box,
 * then a solve along the profile at the middle time, then a search for the instants where the zero
 * set folds, which become the cuts. A torus first passes through a function of time alone that
 * shows where it degenerates; its regular intervals then come back to the general classification.
 * Pieces are appended to the caller's lists, which are not cleared first.
 */
#include "sweptvolume/envelope/cells/interval_classifier.h"

#include <vek/base/error.h>
#include <vek/math/solvers.h>

#include <algorithm>
#include <cmath>

#include "sweptvolume/envelope/cells/envelope_def.h"
#include "sweptvolume/envelope/cells/torus_bifurcation.h"
#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/functions/pqr_functions.h"

namespace korvex::sweptvolume {

namespace {

/// The list of a measured value against the threshold.
VekVswpIntervals& ListOf(double value, double threshold, VekVswpIntervals& above, VekVswpIntervals& below,
                         VekVswpIntervals& within) {
  // Both comparisons are strict, so a value equal to the threshold counts as within: for 0.1, the
  // value 0.2 goes above, -0.2 below and 0.1 within.
  if (value > threshold) return above;
  if (value < -threshold) return below;
  return within;
}

/// The place of the least value of a function that touches zero, about the solver's root `root` of it. The solver
/// places a root where the function stays within its tolerance at the nearest of its samples, which on a flat touch
/// can be far from the touching point; the touching point lies within a sampling step of it.
double LeastNear(VekFunctionXRef function, double root, const VekMathInterval& range, const VekMathSearch& search) {
  // For a range of 0 to 1 and 50 steps, a root at 0.30 is refined between 0.28 and 0.32, and a
  // root at 0 between 0 and 0.02. The lower bound of one step keeps the division defined.
  const double step = range.Length() / std::max(search.steps, 1);
  const VekMathInterval around{std::max(range.low, root - step), std::min(range.high, root + step)};
  if (!(around.low < around.high)) return root;
  const VekMathExtremum least = VekFindLocalMinimum(function, around);
  // The solver's root is given up only for a strictly smaller value, so a minimum search that
  // gains nothing leaves it in place.
  return least.value < function(root) ? least.x : root;
}

}  // namespace

VekStatus VekVswpIntervalClassifier::ClassifyIntervals(const VekMathInterval& profile, const VekMathInterval& interval,
                                                       VekVswpIntervals& above, VekVswpIntervals& below,
                                                       VekVswpIntervals& within, int mode) const {
  const double e = pass_.E();
  // The same number serves as threshold on the measure and as tolerance of the solvers, so that
  // both agree on what counts as zero. With e = 0.01 it is 1e-8.
  const double tau = e * e * e * e;
  const VekVswpDeltaFunctionXY measure(pass_.function, pass_.Tolerance(), interval, profile, mode != 0);
  const VekMathSearch search{tau};
  const VekVswpPQRSolver system(measure, search);
  const auto value = [&](double t, double v) { return measure.Eval(t, v); };

  // The whole interval at once when the measure keeps its sign over the box (x is t, y is v).
  const VekMathInterval image =
      VekComputeImage(VekFunctionXYRef(measure), VekMathBox2D(interval.low, interval.high, profile.low, profile.high));
  if (image.high < -tau) {
    below.push_back(interval);
    return kVekOk;
  }
  if (image.low > tau) {
    above.push_back(interval);
    return kVekOk;
  }
  if (-tau < image.low && image.high < tau) {
    within.push_back(interval);
    return kVekOk;
  }

  const double middle_time = interval.Middle();
  bool roots_at_middle = false;
  bool skip_mode0_check = false;
  std::vector<double> middle_roots;
  const VekMathExtrema along_profile = system.MinimizeOnIsoparX(profile, middle_time);
  // A measure that is constant along the profile has no isolated roots to solve for; the list then
  // stays empty and mode 0 samples the middle of the profile instead.
  if (along_profile.diagnostic != VekMathDiagnostic::kConstant) {
    const VekMathRoots roots = system.SolveOnIsoparX(profile, middle_time);
    middle_roots = roots.roots;
    roots_at_middle = !roots.roots.empty();
    // Without a zero at the middle time the measure cannot vanish over the whole interval, so the
    // check for a zero that lasts in time is pointless.
    if (!roots_at_middle) skip_mode0_check = true;
  }
  if (mode == 0 && !skip_mode0_check) {
    const double u_star = middle_roots.empty() ? profile.Middle() : middle_roots.front();
    const VekMathExtrema along_time = system.MinimizeOnIsoparY(interval, u_star);
    // Being constant in time is not enough, as the constant may be large; its value at the middle
    // must also lie under the threshold.
    if (along_time.diagnostic == VekMathDiagnostic::kConstant && value(middle_time, u_star) < tau) {
      within.push_back(interval);
      return kVekOk;
    }
  }

  // The folds: Delta = 0 and dDelta/dv = 0, in unknowns (v, t).
  std::vector<VekMathPoint2D> folds;
  const bool solved = !VekCatch([&] {
    VekMathSystemXY::Search fold_search;
    fold_search.tolerance = tau;
    folds = system.Solve(VekMathBox2D(profile.low, profile.high, interval.low, interval.high), fold_search);
  });
  // With no usable folds and no zero at the middle time, the sign is taken to hold over the box,
  // and one sample at its centre decides for the whole interval.
  if (!solved || (folds.empty() && !roots_at_middle)) {
    ListOf(value(interval.Middle(), profile.Middle()), tau, above, below, within).push_back(interval);
    return kVekOk;
  }
  // Zeros at the middle time but no fold mean that the zero curves run through the interval
  // without turning back, so part of the profile stays negative throughout.
  if (folds.empty()) {
    below.push_back(interval);
    return kVekOk;
  }

  // The folds were solved in (v, t), so y is the time. The loop below needs them in time order, as
  // n folds bound n + 1 pieces.
  std::sort(folds.begin(), folds.end(), [](const VekMathPoint2D& a, const VekMathPoint2D& b) { return a.y < b.y; });
  const double end_offset = mode == 1 ? 0.02 : 0;
  const double start_offset = mode == 1 ? 0.2 : 0;
  const std::size_t n = folds.size();
  for (std::size_t k = 0; k <= n; ++k) {
    // In mode 1, an interval of 0 to 1 with one fold at 0.5 gives the pieces 0 to 0.48 and 0.7 to
    // 1. With the fold at 0.9 the second piece would run from 1.1 to 1 and is dropped.
    const double start = k == 0 ? interval.low : folds[k - 1].y + start_offset;
    const double end = k == n ? interval.high : folds[k].y - (k == 0 ? end_offset : 0);
    if (start > end) continue;
    // The sample stays close to where the zero set folds, since the sign near that profile value
    // is what changes there: the nearest fold's v for the outer pieces, the mean of both
    // neighbours' between two folds.
    const double v = k == 0 ? folds[0].x : k == n ? folds[n - 1].x : (folds[k - 1].x + folds[k].x) / 2;
    ListOf(value((start + end) / 2, v), tau, above, below, within).push_back({start, end});
  }
  return kVekOk;
}

// The time interval comes first here and the profile second, the reverse of ClassifyIntervals.
// Both have the same type, so the compiler does not catch a swap.
VekStatus VekVswpIntervalClassifier::ClassifyTorusIntervals(const VekMathInterval& interval,
                                                            const VekMathInterval& profile, VekVswpIntervals& generic,
                                                            VekVswpIntervals& partial,
                                                            VekVswpIntervals& degenerate) const {
  const VekVswpEnvelopeDef& definition = pass_.definition;
  const double e = pass_.E();
  const double c = definition.GetConfusionTolerance();
  double delta = e * e;
  if (pass_.Levels().bifurcation_step_1) {
    // For c = 0.001 the threshold is 0.005, or 0.004 when the newer level is set and neither
    // neighbour is a plane.
    delta = 5 * c;
    bool planar_neighbour = false;
    for (int side = 0; side < 2; ++side) {
      const VekVswpEnvelopeDef* neighbour = definition.GetNeighbour(side);
      if (neighbour && neighbour->IsPlane()) planar_neighbour = true;
    }
    if (pass_.Levels().new_delta_zero_threshold && !planar_neighbour) delta = 4 * c;
  }

  const VekVswpDegeneracyFunctionX degeneracy(pass_.function, pass_.Tolerance(), interval, true);
  const auto d = [&](double t) { return degeneracy.Eval(t); };
  const VekMathSearch search{delta};
  const double d0 = d(interval.low);
  VekVswpIntervals regular;
  std::vector<double> roots;
  VekStatus result = kVekOk;

  const VekMathExtrema minima = VekMinimize(VekFunctionXRef(degeneracy), interval, search);
  // A constant function has no instants to find, so its value at the start decides for the whole
  // interval.
  if (minima.diagnostic == VekMathDiagnostic::kConstant) {
    (d0 > delta ? regular : degenerate).push_back(interval);
  } else {
    const VekMathExtremum minimum = minima.extrema.front();
    const VekMathRoots zeros = SolveFunctionX(VekFunctionXRef(degeneracy), interval, search);
    if (zeros.diagnostic == VekMathDiagnostic::kIdenticallyZero) {
      degenerate.push_back(interval);
    } else {
      roots = zeros.roots;
      for (double& root : roots) root = LeastNear(VekFunctionXRef(degeneracy), root, interval, search);
      const VekMathExtrema maxima = VekMaximize(VekFunctionXRef(degeneracy), interval, search);
      // Even the largest value is under the threshold, so the torus is degenerate all along. The
      // roots are cleared because otherwise zones would be built for the same interval.
      if (d(maxima.extrema.front().x) < delta) {
        degenerate.push_back(interval);
        roots.clear();
      } else if (roots.empty()) {
        const double d_min = d(minimum.x);
        if (d_min > delta) {
          regular.push_back(interval);
        } else {
          // The function dips under the threshold without the solver reporting a zero; the lowest
          // point then stands in as the degenerate instant.
          if (pass_.Levels().bifurcation_step_1 && d_min < delta) roots.push_back(minimum.x);
          if (roots.empty()) {
            const auto shifted = [&](double t) { return d(t) - delta; };
            roots = SolveFunctionX(VekFunctionXRef(shifted), interval, search).roots;
          }
        }
      }
    }
  }

  // Whenever there are roots, the regular list is empty, so the interval is sorted by the zone
  // builder alone and not a second time below.
  if (pass_.Levels().bifurcation_step_1 && !roots.empty()) {
    result =
        VekVswpTorusBifurcation(pass_).BuildBifurcationZones(roots, interval, profile, generic, partial, degenerate);
  }
  VekVswpIntervals discarded;
  for (const VekMathInterval& piece : regular) ClassifyIntervals(profile, piece, generic, partial, discarded, 1);
  return result;
}

}  // namespace korvex::sweptvolume
