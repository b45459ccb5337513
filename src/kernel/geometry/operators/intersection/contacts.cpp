/*
 * Finds where a curve comes within a tolerance of an obstacle known only through its nearest
 * points. The curve is sampled and each step is scanned recursively, which yields a list of probes
 * in the order of the curve. Neighbouring probes within the tolerance form zones, and each zone is
 * judged to be a single contact or an overlap. A contact repeated at the closure of the curve is
 * dropped before overlaps are trimmed to their core.
 */
#include "geometry/operators/intersection/contacts.h"

#include <vek/geometry/curves/curve.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/math/solvers.h>

#include "geometry/operators/operator_errors.h"
#include "geometry/operators/sampling.h"

#include <algorithm>
#include <span>

namespace vek::geometry {
namespace {

struct Probe {
  double param;
  VekMathPoint point;
  VekMathVector away;  ///< from the obstacle; unlike the distance it is smooth through a crossing
  double distance;
};

/// A connected stretch of the curve within the tolerance.
struct Zone {
  VekCrvLimits range;
  Probe best;
  bool is_overlap = false;
};

// The distance from the origin to the segment from a to b. Clamping keeps the nearest point on the
// segment, and a chord of no length falls back to a itself.
double DistanceFromOrigin(const VekMathVector& a, const VekMathVector& b) {
  const VekMathVector chord = b - a;
  const double square = chord.SquareNorm();
  return (a + chord * (square > 0 ? std::clamp(-a.Dot(chord) / square, 0.0, 1.0) : 0)).Norm();
}

class ContactFinder {
 public:
  ContactFinder(const VekCurve& curve, const VekCrvLimits& limits, const Obstacle& obstacle, double tolerance)
      : curve_(curve), limits_(limits), obstacle_(obstacle), tolerance_(tolerance) {}

  Contacts Run() {
    const std::vector<double> params = VekSampleCurve(curve_, limits_);
    probes_.push_back(ProbeAt(params.front()));
    // The last probe is copied because the scan appends to the same vector, and a reference into
    // it would dangle once it reallocates.
    for (size_t i = 1; i < params.size(); ++i) Scan(Probe(probes_.back()), ProbeAt(params[i]));

    std::vector<Zone> zones = FindZones();
    DropRepeatAtClosure(zones);
    Contacts contacts;
    for (const Zone& zone : zones) {
      if (zone.is_overlap) {
        contacts.overlaps.push_back(CoreOf(zone.range));
      } else {
        contacts.points.push_back(zone.best.param);
      }
    }
    return contacts;
  }

 private:
  Probe ProbeAt(double param) const {
    const VekMathPoint point = curve_.EvalPoint(param);
    const VekMathVector away = point - obstacle_.nearest(point);
    return {param, point, away, away.Norm()};
  }

  /// Lists probes after `start` up to `end`, so close that the curve has one nearest point between any two that matter.
  void Scan(const Probe& start, const Probe& end) {
    const double length = 1.02 * start.point.DistanceTo(end.point);
    // The distance changes no faster than the curve advances, so it cannot drop below half of this
    // difference. With distances 5 and 4 and a chord of 3, it stays above (9 - 3.06) / 2 = 2.97.
    // The factor 1.02 allows for an arc slightly longer than its chord.
    if (start.distance + end.distance - length > 2 * tolerance_) return probes_.push_back(end);

    const Probe first = ProbeAt(std::lerp(start.param, end.param, 0.35));
    const Probe second = ProbeAt(std::lerp(start.param, end.param, 0.68));
    const auto bow = [&](const Probe& probe, double share) {
      return (probe.away - start.away - (end.away - start.away) * share).Norm();
    };
    // Measures how far the offset from the obstacle departs from a straight change between the two
    // ends.
    const double bend = std::max(bow(first, 0.35), bow(second, 0.68));
    const bool is_resolved = length <= std::max(obstacle_.feature_size, 100 * tolerance_);
    // Treats the offsets as a segment and allows three times the measured bend. Offsets on
    // opposite sides of the obstacle give a segment passing near the origin, so a crossing is not
    // skipped even when both ends are far away.
    if (is_resolved && DistanceFromOrigin(start.away, end.away) - 3 * bend > tolerance_) return probes_.push_back(end);
    // Splitting goes on while the stretch is too long for the obstacle's features or its offsets
    // still bend. A stretch of a quarter of the tolerance or less is not split further, which
    // bounds the recursion.
    if (length > tolerance_ / 4 && (!is_resolved || bend > tolerance_ / 4)) {
      Scan(start, first);
      Scan(first, second);
      Scan(second, end);
      return;
    }
    // The minimum goes in before the end probe, since FindZones relies on probes sorted by
    // parameter.
    AddMinimum(start, end);
    probes_.push_back(end);
  }

  void AddMinimum(const Probe& start, const Probe& end) {
    const auto tangent = [&](double t) {
      // At the end of the stretch the tangent is taken from before, so that a kink there does not
      // bring in the direction of the next stretch.
      return curve_.EvalTangent(t, t < end.param ? VekKnotSide::kAfter : VekKnotSide::kBefore);
    };
    // The offset times the tangent has the sign of the slope of the distance. Falling at the start
    // and rising at the end puts a minimum in between, and gives the root finder its change of
    // sign.
    if (!(start.away.Dot(tangent(start.param)) < 0 && end.away.Dot(tangent(end.param)) > 0)) return;
    const auto slope = [&](double t) { return ProbeAt(t).away.Dot(tangent(t)); };
    probes_.push_back(ProbeAt(VekFindRoot(slope, {start.param, end.param}, 1e-12 * (end.param - start.param))));
  }

  /// Where the distance passes `level` between a parameter at which it is below and one at which it is above.
  double Crossing(double inside, double outside, double level) const {
    // The inside parameter stays within the level at each halving, so the result does too. It may
    // be the larger of the two, which lets one routine serve both ends of a zone.
    for (int i = 0; i < 48; ++i) {
      const double middle = (inside + outside) / 2;
      (ProbeAt(middle).distance <= level ? inside : outside) = middle;
    }
    return inside;
  }

  std::vector<Zone> FindZones() const {
    const auto is_near = [&](const Probe& probe) { return probe.distance <= tolerance_; };
    std::vector<Zone> zones;
    for (auto first = probes_.begin(); (first = std::find_if(first, probes_.end(), is_near)) != probes_.end();) {
      const auto end = std::find_if_not(first, probes_.end(), is_near), last = end - 1;
      Zone zone{{first->param, last->param}, *std::ranges::min_element(first, end, {}, &Probe::distance)};
      // A zone of one probe keeps a range of no length and counts as a point.
      if (first != last) {
        if (first != probes_.begin()) zone.range.low = Crossing(first->param, first[-1].param, tolerance_);
        if (end != probes_.end()) zone.range.high = Crossing(last->param, end->param, tolerance_);
        zone.is_overlap = IsOverlap(zone.range);
      }
      zones.push_back(zone);
      first = end;
    }
    return zones;
  }

  /// Round a crossing or a touch the distance grows gradually up to the tolerance. An overlap stays well below it
  /// until it stops at an end of the curve, or leaves abruptly.
  bool IsOverlap(const VekCrvLimits& range) const {
    const VekMathPoint middle = curve_.EvalPoint(range.Middle());
    const double length =
        middle.DistanceTo(curve_.EvalPoint(range.low)) + middle.DistanceTo(curve_.EvalPoint(range.high));
    if (length <= 4 * tolerance_) return false;
    // The inner probe sits about two tolerances in from the end: for a length of 40 tolerances the
    // share is 0.05.
    const double margin = std::clamp(2 * tolerance_ / length, 0.02, 0.1);
    const auto is_abrupt = [&](double end, double inside) {
      // Exact comparison works because an end that reaches the first or last probe is copied from
      // it, not found by bisection.
      if (end == limits_.low || end == limits_.high) return true;
      const Probe probe = ProbeAt(end);
      // Where the nearest point is a proper foot, the offset is square to the curve. A part along
      // the tangent shows that the obstacle itself has ended.
      const bool runs_off_an_end = std::abs(probe.away.Dot(curve_.EvalTangent(end))) > 0.1 * tolerance_;
      return ProbeAt(inside).distance < 0.6 * tolerance_ || (runs_off_an_end && length > 25 * tolerance_);
    };
    return is_abrupt(range.low, range.At(margin)) && is_abrupt(range.high, range.At(1 - margin));
  }

  /// An overlap without the fringes in which the curve is already leaving.
  VekCrvLimits CoreOf(const VekCrvLimits& range) const {
    double gap = 0;
    for (int i = 1; i < 10; ++i) gap = std::max(gap, ProbeAt(range.At(0.25 + i / 20.0)).distance);
    // The level follows the worst gap at nine parameters from 0.30 to 0.70 of the range, where the
    // overlap should be settled. If it reaches the tolerance, there is no fringe to tell apart and
    // the range stays whole.
    const double level = 2 * gap + ToleranceOf(curve_).LengthEpsilon();
    if (level >= tolerance_) return range;
    const double fringe = range.Span() / 4;
    const auto trimmed = [&](double end, double inside) {
      if (end == limits_.low || end == limits_.high) return end;
      return ProbeAt(inside).distance <= level ? Crossing(inside, end, level) : end;
    };
    return {trimmed(range.low, range.low + fringe), trimmed(range.high, range.high - fringe)};
  }

  void DropRepeatAtClosure(std::vector<Zone>& zones) const {
    // On a closed curve the same contact shows up at both ends. An overlap wins over a point, the
    // clearly nearer of two points wins, and a tie keeps the first. Two overlaps both stay, as
    // they are different stretches.
    if (zones.size() < 2 || zones.front().range.low != limits_.low || zones.back().range.high != limits_.high ||
        probes_.front().point.DistanceTo(probes_.back().point) > tolerance_) {
      return;
    }
    const Zone &first = zones.front(), &last = zones.back();
    const bool last_is_better =
        last.is_overlap || last.best.distance < first.best.distance - ToleranceOf(curve_).LengthEpsilon();
    if (!first.is_overlap && last_is_better) {
      zones.erase(zones.begin());
    } else if (!last.is_overlap) {
      zones.pop_back();
    }
  }

  const VekCurve& curve_;
  VekCrvLimits limits_;
  const Obstacle& obstacle_;
  double tolerance_;
  std::vector<Probe> probes_;
};

}  // namespace

Contacts FindContacts(const VekCurve& curve, const VekCrvLimits& limits, const Obstacle& obstacle, double tolerance) {
  RequirePositive(tolerance, "The tolerance of an intersection");
  return ContactFinder(curve, limits, obstacle, tolerance).Run();
}

}  // namespace vek::geometry
