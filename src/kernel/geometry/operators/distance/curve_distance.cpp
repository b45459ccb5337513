/*
 * Finds the feet of a point on a curve, and the places where two curves come closest. A line is
 * solved by projection. For other curves the engine samples stations once, on the first query that
 * needs them, then either searches a box tree for the nearest foot or scans the signs of the
 * slopes for the local minima, refining both by a bracketed Newton iteration. `Follow` needs no
 * stations and descends from a seed. Two curves reduce to the point case, with the first scanned
 * by the distance to its foot on the second.
 */
#include <vek/geometry/operators/distance.h>

#include <vek/geometry/curves/curve.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/math/solvers.h>

#include "geometry/operators/distance/box_tree.h"
#include "geometry/operators/operator_errors.h"
#include "geometry/operators/sampling.h"

#include <limits>

using namespace vek::geometry;

namespace {

/// The slopes of a distance along a curve on both sides of a parameter; only their signs matter.
struct Slopes {
  double param;
  double before;
  double after;
};

/// Where a distance stops falling and starts to rise: at a station, or between two, where `locate` finds it. A slope
/// within `epsilon` of zero is level, and a level stretch counts once.
template <class Locate>
std::vector<double> FindMinima(const std::vector<Slopes>& stations, bool closed, double epsilon, const Locate& locate) {
  // An interval gives the slope just after its start and just before its end, so a corner shows up
  // as two entries with one parameter.
  std::vector<std::pair<double, double>> slopes;
  for (size_t i = 0; i + 1 < stations.size(); ++i) {
    slopes.emplace_back(stations[i].param, stations[i].after);
    slopes.emplace_back(stations[i + 1].param, stations[i + 1].before);
  }
  const auto is_level = [&](const auto& entry) { return std::abs(entry.second) <= epsilon; };
  // A closed curve enters its start with the last slope that is not level. Where all are level the
  // distance is constant, and the first parameter stands for it.
  const auto last_slope = std::find_if_not(slopes.rbegin(), slopes.rend(), is_level);
  if (last_slope == slopes.rend()) return {stations.front().param};

  std::vector<double> minima;
  // An open curve counts as falling on entry, so that a rise straight away makes its start a
  // minimum.
  bool falling = !closed || last_slope->second < 0;
  double bottom = stations.front().param;
  bool is_at_bottom = true;  // nothing but level slopes since `bottom`
  for (const auto& entry : slopes) {
    const auto [param, slope] = entry;
    if (is_level(entry)) {
      if (!is_at_bottom) bottom = param;
      is_at_bottom = true;
    } else if (slope < 0) {
      falling = true;
      bottom = param;
      is_at_bottom = false;
    } else if (std::exchange(falling, false)) {
      // With slopes of -1 at 0, -0.2 at 1 and 0.5 at 2, the bottom is 1 when the rise comes, and
      // `locate` searches from 1 to 2. A corner that falls before and rises after the same
      // parameter needs no search.
      minima.push_back(is_at_bottom || bottom == param ? bottom : locate(bottom, param));
    }
  }
  const bool rises_past_closure = closed && std::ranges::find_if_not(slopes, is_level)->second > 0;
  if (falling && !closed) minima.push_back(bottom);
  // A level stretch across the closure was recorded at the low end; it now gets the parameter
  // where it begins, before the closure. There is an entry to replace: the scan began as falling,
  // and its first slope that is not level rises.
  if (falling && rises_past_closure && is_at_bottom) minima.front() = bottom;
  return minima;
}

bool IsClosedOn(const VekCurve& curve, const VekCrvLimits& limits) {
  return curve.EvalPoint(limits.low).DistanceTo(curve.EvalPoint(limits.high)) <= ToleranceOf(curve).SmallLength();
}

VekKnotSide SideWithin(double param, double high) { return param < high ? VekKnotSide::kAfter : VekKnotSide::kBefore; }

}  // namespace

class VekDistanceMinPtCrv::Engine {
 public:
  Engine(const VekCurve& curve, const VekCrvLimits& limits)
      : curve_(&curve), limits_(limits), line_(curve.AsLine()), tolerance_(ToleranceOf(curve)) {
    RequireLimits(limits);
  }

  VekCurveFoot Nearest(const VekMathPoint& point) {
    if (line_) return FootOnLine(point);
    Prepare(point);
    double best = std::numeric_limits<double>::max(), best_param = limits_.low;
    const auto offer = [&](double param, const VekMathPoint& place) {
      if (const double distance = place.DistanceTo(point); distance < best) best = distance, best_param = param;
    };
    // The tree reads `best` by reference, so a nearer place found by `offer` at once prunes the
    // pieces still to come.
    tree_.Search(point, best, [&](int step) {
      const Station &start = stations_[step], &end = stations_[step + 1];
      offer(start.param, start.point);
      offer(end.param, end.point);
      // A search needs a bracket: the distance must fall on leaving the start and rise on reaching
      // the end. Otherwise the two ends alone are offered.
      if ((start.point - point).Dot(start.after) < 0 && (end.point - point).Dot(end.before) > 0) {
        const double param = MinimumBetween(point, start.param, end.param);
        offer(param, curve_->EvalPoint(param));
      }
    });
    return FootAt(point, best_param);
  }

  std::vector<VekCurveFoot> All(const VekMathPoint& point) {
    if (line_) return {FootOnLine(point)};
    Prepare(point);
    std::vector<Slopes> slopes;
    for (const Station& station : stations_) {
      const VekMathVector away = station.point - point;
      slopes.push_back({station.param, away.Dot(station.before), away.Dot(station.after)});
    }
    std::vector<VekCurveFoot> feet;
    const auto locate = [&](double low, double high) { return MinimumBetween(point, low, high); };
    for (double param : FindMinima(slopes, IsClosedOn(*curve_, limits_), tolerance_.LengthEpsilon(), locate)) {
      feet.push_back(FootAt(point, param));
    }
    if (feet.empty()) feet.push_back(Nearest(point));
    std::ranges::stable_sort(feet, {}, &VekCurveFoot::distance);
    return feet;
  }

  VekCurveFoot Follow(const VekMathPoint& point, double seed) const {
    if (line_) return FootOnLine(point);
    RequirePoint(point);
    // Changes of distance below this count as rounding; a point 1000 from the origin contributes
    // 1e-11.
    const double noise = 1e-14 * (point.AsVector().Norm() + tolerance_.Scale());
    double param = limits_.Clamp(seed);
    VekCrvEvalResult jet = EvalInside(param, 2);
    for (int iteration = 0; iteration < 200; ++iteration) {
      const double distance = jet.point.DistanceTo(point);
      double step = limits_.Clamp(param + DownhillStep(point, param, jet)) - param;
      const double speed = jet.d1.Norm() + std::abs(step) * jet.d2.Norm();
      // Halves the step until the distance no longer grows. The jet accepted here serves the next
      // iteration.
      for (; std::abs(step) * speed > noise; step /= 2) {
        jet = EvalInside(limits_.Clamp(param + step), 2);
        if (jet.point.DistanceTo(point) <= distance + noise) break;
      }
      // Negated so that a step that is not a number also ends the loop; `param` is still the last
      // one accepted.
      if (!(std::abs(step) * speed > noise)) break;
      param = limits_.Clamp(param + step);
      if (std::abs(step) * speed < tolerance_.LengthEpsilon()) break;
    }
    return FootAt(point, param);
  }

 private:
  struct Station {
    double param;
    VekMathPoint point;
    VekMathVector before;  ///< unit tangents
    VekMathVector after;
  };

  static void RequirePoint(const VekMathPoint& point) {
    if (!point.IsFinite()) ThrowInvalidInput("The point to project on a curve is not finite.");
  }

  VekCrvEvalResult EvalInside(double param, int order) const {
    return curve_->Eval(param, order, SideWithin(param, limits_.high));
  }

  void Prepare(const VekMathPoint& point) {
    RequirePoint(point);
    if (!stations_.empty()) return;
    std::vector<Station> stations;
    std::vector<VekMathBox> boxes;
    for (double param : Subdivided(VekSampleCurve(*curve_, limits_, kStepAngle), 2)) {
      stations.push_back({param, curve_->EvalPoint(param), curve_->EvalTangent(param, VekKnotSide::kBefore),
                          curve_->EvalTangent(param, VekKnotSide::kAfter)});
      // The first station closes no piece, so piece i runs from station i to station i + 1, as
      // `Nearest` expects.
      if (stations.size() == 1) continue;
      const VekMathBox chord(stations[stations.size() - 2].point, stations.back().point);
      // A box has to hold its arc, or the search could skip the nearest piece. An arc that turns
      // by 0.5 radians stands off a chord of 8 by about 0.5, and the box grows by 1.
      boxes.push_back(chord.Inflated(chord.Diagonal() * kStepAngle / 4));
    }
    tree_ = BoxTree(boxes);
    // Set last, because filled stations also tell that the tree is ready: after an exception the
    // next query starts over.
    stations_ = std::move(stations);
  }

  /// Newton's method, kept within a bracket at whose ends the distance falls and rises.
  double MinimumBetween(const VekMathPoint& point, double low, double high) const {
    const double accuracy = 1e-9 * (high - low);
    double param = (low + high) / 2;
    for (int iteration = 0; iteration < 80; ++iteration) {
      const VekCrvEvalResult jet = curve_->Eval(param, 2);
      const VekMathVector away = jet.point - point;
      const double slope = away.Dot(jet.d1), bend = jet.d1.SquareNorm() + away.Dot(jet.d2);
      (slope > 0 ? high : low) = param;
      const double newton = param - slope / bend;
      // From 0.5 in a bracket of 0 to 1, a slope of 3 and a bend of 5 lead to -0.1, which is
      // outside. The high end has just moved to 0.5, so the next parameter is 0.25.
      const double next = bend > 0 && newton >= low && newton <= high ? newton : (low + high) / 2;
      if (std::abs(std::exchange(param, next) - next) <= accuracy) break;
    }
    return param;
  }

  /// Newton's step where the distance is convex, and never so far that the curve turns away.
  double DownhillStep(const VekMathPoint& point, double param, const VekCrvEvalResult& jet) const {
    const VekMathVector away = jet.point - point;
    const double square_speed = jet.d1.SquareNorm();
    // Where the curve hardly moves, its slope gives no direction: steps a thousandth of the span
    // towards the middle.
    if (square_speed * limits_.Span() * limits_.Span() <= tolerance_.SquareLengthEpsilon()) {
      return (param < limits_.Middle() ? 1e-3 : -1e-3) * limits_.Span();
    }
    const double step = -away.Dot(jet.d1) / std::max(square_speed + away.Dot(jet.d2), 1e-3 * square_speed);
    const double acceleration = jet.d2.Norm();
    // On a circle run by its angle both derivatives are as long as the radius, so the reach is 0.5
    // radians.
    const double reach = acceleration > 0 ? 0.5 * std::sqrt(square_speed) / acceleration : limits_.Span();
    return std::clamp(step, -reach, reach);
  }

  VekCurveFoot FootOnLine(const VekMathPoint& point) const {
    RequirePoint(point);
    // The velocity need not be a unit vector: at a speed of 2, a point 6 along the line gives 12 /
    // 4 = 3. A velocity of zero gives parameter 0, clamped.
    const double square_speed = line_->velocity.SquareNorm();
    return FootAt(point,
                  limits_.Clamp(square_speed > 0 ? (point - line_->origin).Dot(line_->velocity) / square_speed : 0));
  }

  VekCurveFoot FootAt(const VekMathPoint& point, double param) const {
    VekCurveFoot foot{param, curve_->EvalPoint(param)};
    foot.distance = foot.point.DistanceTo(point);
    // At an end the limits may have stopped the foot before the offset became perpendicular;
    // elsewhere the flag keeps its default.
    if (param == limits_.low || param == limits_.high) {
      const VekMathVector tangent = curve_->EvalTangent(param, SideWithin(param, limits_.high));
      foot.is_orthogonal = std::abs((point - foot.point).Dot(tangent)) <= tolerance_.Resolution();
    }
    return foot;
  }

  static constexpr double kStepAngle = 0.5;

  VekRef<const VekCurve> curve_;
  VekCrvLimits limits_;
  std::optional<VekLineForm> line_;
  VekTolerance tolerance_;
  std::vector<Station> stations_;
  BoxTree tree_;
};

VekDistanceMinPtCrv::VekDistanceMinPtCrv(const VekCurve& curve) : VekDistanceMinPtCrv(curve, curve.GetLimits()) {}

VekDistanceMinPtCrv::VekDistanceMinPtCrv(const VekCurve& curve, const VekCrvLimits& limits)
    : engine_(std::make_shared<Engine>(curve, limits)) {}

VekCurveFoot VekDistanceMinPtCrv::Nearest(const VekMathPoint& point) const { return engine_->Nearest(point); }

std::vector<VekCurveFoot> VekDistanceMinPtCrv::All(const VekMathPoint& point) const { return engine_->All(point); }

VekCurveFoot VekDistanceMinPtCrv::Follow(const VekMathPoint& point, VekCrvParam seed) const {
  return engine_->Follow(point, seed);
}

VekCurveFoot VekCreateDistanceMin(const VekMathPoint& point, const VekCurve& curve) {
  return VekDistanceMinPtCrv(curve).Nearest(point);
}

VekCurveFoot VekCreateDistanceMin(const VekMathPoint& point, const VekCurve& curve, const VekCrvLimits& limits) {
  return VekDistanceMinPtCrv(curve, limits).Nearest(point);
}

std::vector<VekCurveApproach> VekFindApproaches(const VekCurve& first, const VekCrvLimits& first_limits,
                                                const VekCurve& second, const VekCrvLimits& second_limits) {
  // The distance can turn wherever either curve does.
  const VekDistanceMinPtCrv on_first(first, first_limits), on_second(second, second_limits);
  std::vector<double> params = VekSampleCurve(first, first_limits);
  for (double param : VekSampleCurve(second, second_limits))
    params.push_back(on_first.Nearest(second.EvalPoint(param)).param);
  std::ranges::sort(params);
  // Starts at the second entry, so that two parameters stay even if all are equal.
  params.erase(std::unique(params.begin() + 1, params.end()), params.end());

  // Moving along the first curve also moves the foot on the second, but to first order that leaves
  // the distance alone: the foot is square to the offset or held at an end. The slope therefore
  // needs the first curve's tangent only.
  const auto away_at = [&](double param) {
    const VekMathPoint point = first.EvalPoint(param);
    return point - on_second.Nearest(point).point;
  };
  std::vector<Slopes> slopes;
  for (double param : Subdivided(params, 3)) {
    const VekMathVector away = away_at(param);
    slopes.push_back({param, away.Dot(first.EvalTangent(param, VekKnotSide::kBefore)),
                      away.Dot(first.EvalTangent(param, VekKnotSide::kAfter))});
  }
  const auto locate = [&](double low, double high) {
    return VekFindRoot([&](double t) { return away_at(t).Dot(first.EvalTangent(t, SideWithin(t, high))); },
                       {low, high});
  };
  std::vector<double> minima =
      FindMinima(slopes, IsClosedOn(first, first_limits), ToleranceOf(first).LengthEpsilon(), locate);
  // Keeps the result from being empty, on which `VekCreateDistanceMin` relies when it takes the
  // front.
  if (minima.empty()) minima.push_back(first_limits.low);

  std::vector<VekCurveApproach> approaches;
  for (double param : minima) {
    const VekMathPoint point = first.EvalPoint(param);
    const VekCurveFoot foot = on_second.Nearest(point);
    approaches.push_back({param, foot.param, point, foot.point, foot.distance});
  }
  std::ranges::stable_sort(approaches, {}, &VekCurveApproach::distance);
  return approaches;
}

VekCurveApproach VekCreateDistanceMin(const VekCurve& first, const VekCrvLimits& first_limits, const VekCurve& second,
                                      const VekCrvLimits& second_limits) {
  return VekFindApproaches(first, first_limits, second, second_limits).front();
}
