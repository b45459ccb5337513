/*
 * Replaces a group of consecutive segments by one curve, working by length along the group. If no
 * segment holds a real repair, a stretch of one given curve or an arc of one circle is tried
 * first. Otherwise the bent segments, shifted by whole periods to follow each other in their
 * chart, are approximated by a spline, which becomes a line when it is straight enough. The
 * cumulative lengths in starts_ tie a length to its segment, and shifts_ must be filled before the
 * fit reads it.
 */
#include "freeform/improvement/group_curve.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces/surface.h>

#include "freeform/improvement/joint_repair.h"
#include "geometry/operators/sampling.h"

#include <algorithm>
#include <optional>

namespace vek::freeform {
namespace {

using enum VekFrFArcEnd;
using Continuity = VekCurvesImprovement::Continuity;

class GroupBuilder {
 public:
  GroupBuilder(VekGeoFactory& factory, const Group& group, const ImprovementOptions& options)
      : factory_(factory),
        tolerance_(factory.GetTolerance()),
        group_(group),
        options_(options),
        chart_(group.segments.front()->GetChart()),
        dimension_(chart_.GetSurface() ? 2 : 3) {
    // Cumulative lengths, one more than there are segments: lengths 2 and 3 give {0, 2, 5}.
    for (const Segment* segment : group.segments) starts_.push_back(starts_.back() + segment->GetLength());
  }

  GroupCurve Build() {
    if (std::ranges::none_of(group_.segments, &Segment::is_changed)) {
      if (std::optional<Piece> piece = StretchOfOneCurve()) return {std::move(*piece), starts_, {}};
      if (VekCurve* arc = ArcOfOneCircle()) return {{arc, arc->GetLimits()}, starts_, starts_};
    }
    UnwrapPeriods();
    const VekSpline spline = Fit();
    VekCurve* curve = LineAlong(spline);
    if (!curve && chart_.GetSurface()) curve = VekCreatePNurbs(factory_, *chart_.GetSurface(), spline);
    if (!curve) curve = VekCreateNurbsCurve(factory_, spline);
    std::vector<double> stations;
    std::ranges::set_union(spline.GetDistinctKnots(), Seeds(), std::back_inserter(stations));
    return {{curve, curve->GetLimits()}, starts_, std::move(stations)};
  }

 private:
  std::optional<Piece> StretchOfOneCurve() const {
    Piece whole = group_.segments.front()->GetStretch();
    for (size_t i = 1; i < group_.segments.size(); ++i) {
      const Piece& next = group_.segments[i]->GetStretch();
      // The jump in parameter from the end of the stretch so far to the start of the next, in the
      // direction of travel. Reversed, limits 5 to 8 followed by 2 to 5 give 5 - 5 = 0. An overlap
      // counts as a jump too.
      const double step =
          whole.orientation > 0 ? next.limits.low - whole.limits.high : whole.limits.low - next.limits.high;
      const VekCurve& leaf = geometry::LeafOf(*next.curve);
      if (&leaf != &geometry::LeafOf(*whole.curve) || next.orientation != whole.orientation ||
          std::abs(step) > tolerance_.SmallLength()) {
        return std::nullopt;
      }
      // Two curves that differ but share a leaf: an edge curve gives way to its leaf curve, which
      // then carries the joined limits.
      if (const VekEdgeCurve* edge_curve = next.curve->As<VekEdgeCurve>(); next.curve != whole.curve) {
        whole.curve = edge_curve ? &edge_curve->GetLeafCurve() : next.curve.Get();
      }
      whole.limits = whole.limits.Union(next.limits);
    }
    return whole;
  }

  VekCurve* ArcOfOneCircle() const {
    const Segment& first = *group_.segments.front();
    const std::optional<VekEllipseForm> circle = first.GetStretch().curve->AsCircle();
    const auto is_on_circle = [&](const Segment* segment) {
      const std::optional<VekEllipseForm> form = segment->GetStretch().curve->AsCircle();
      return form && form->center.DistanceTo(circle->center) <= tolerance_.SmallLength();
    };
    if (!circle || !std::ranges::all_of(group_.segments, is_on_circle)) return nullptr;
    const double radius = circle->GetRadius();
    // More than one full turn is no arc; an excess within the tolerance is cut back to Vek2PI
    // below.
    if (starts_.back() > Vek2PI * radius + tolerance_.SmallLength()) return nullptr;
    // The first axis points to the start of the group and the second along its tangent, so the
    // angle grows from 0 in the direction of travel: length 15.7 at radius 10 gives 1.57, a
    // quarter turn.
    const VekMathPlane plane(circle->center, first.GivenPointAt(0) - circle->center,
                             chart_.InSpace(first.JetAt(kStart)).d1);
    VekCurve* arc = factory_.CreateCircle(plane, radius, 0, std::min(starts_.back() / radius, Vek2PI));
    if (!chart_.GetSurface()) return arc;
    const size_t middle = SegmentAt(starts_, starts_.back() / 2);
    const VekSurParam seed = Chart::Param(group_.segments[middle]->PlaceAt(starts_.back() / 2 - starts_[middle]));
    VekSurface& surface = *chart_.GetSurface();
    return VekCreateProjection(factory_, *arc, arc->GetLimits(), surface,
                               {.limits = surface.GetMaxLimits(), .seed = seed})
        .curve;
  }

  // Each start is unwrapped against the previous end with that segment's shift already added, so
  // the shifts accumulate. With a period of 360, segments that each run from 0 to 360 get the
  // shifts 0, 360 and 720.
  void UnwrapPeriods() {
    shifts_.assign(1, {});
    for (size_t i = 1; i < group_.segments.size(); ++i) {
      const Segment& previous = *group_.segments[i - 1];
      const VekMathVector start = group_.segments[i]->PlaceAt(0);
      shifts_.push_back(chart_.Unwrapped(start, previous.PlaceAt(previous.GetLength()) + shifts_.back()) - start);
    }
  }

  /// The joints, the knots and the ends of the bends, less those so close together that a span would drown in rounding.
  std::vector<double> Seeds() const {
    std::vector<double> seeds;
    for (size_t i = 0; i < group_.segments.size(); ++i) {
      const Segment& segment = *group_.segments[i];
      const Piece& stretch = segment.GetStretch();
      for (double knot : stretch.curve->GetKnots(stretch.limits)) seeds.push_back(starts_[i] + segment.LengthAt(knot));
      for (const Bend& bend : segment.bends) {
        if (bend.amount.Norm() * Bend::Peak(bend.kind, bend.reach) < tolerance_.LengthEpsilon()) continue;
        seeds.push_back(starts_[i] + segment.Inward(bend.end, bend.reach));
      }
    }
    std::ranges::sort(seeds);
    const std::vector<double> breaks = Breaks();
    const double spacing = tolerance_.Resolution();
    std::vector<double> spaced{0};
    for (double seed : seeds) {
      // The first break not clearly behind the seed; std::min keeps the search from running past
      // the last one. With spacing 0.01 and breaks 5 and 9, seed 4.5 can stay, while 5.005 finds
      // break 5 and is dropped, as the break already stands there.
      const double next_break = *std::ranges::lower_bound(breaks, std::min(seed - spacing, breaks.back()));
      if (seed > spaced.back() + spacing && next_break > seed + spacing) spaced.push_back(seed);
    }
    return spaced;
  }

  /// Where the new curve is not C2, and its end.
  std::vector<double> Breaks() const {
    std::vector<double> breaks;
    for (size_t i = 0; i < group_.joints.size(); ++i) {
      if (!group_.joints[i]->curls) breaks.push_back(starts_[i + 1]);
    }
    // Added without condition, so the list is never empty and Seeds may call back() on it.
    breaks.push_back(starts_.back());
    return breaks;
  }

  bool IsMerge() const { return group_.segments.front()->GetPiece() != group_.segments.back()->GetPiece(); }

  /// How many derivatives the new curve must share with the bent ones at an end or a break.
  int OrderAt(double length) const {
    if (length == 0 && group_.starts_chain) return std::max(static_cast<int>(options_.start_level), 0);
    if (length == starts_.back() && group_.ends_chain) return std::max(static_cast<int>(options_.end_level), 0);
    return options_.level == Continuity::kCurvature || options_.data_reduction_level >= 5 ? 2 : 1;
  }

  // A span of degree 5 has six coefficients, enough for the place and two derivatives at both of
  // its ends. Without that need the data reduction level decides: level 1 gives 3, level 4 gives
  // 4.
  int Degree() const {
    const bool keeps_curvature =
        options_.level == Continuity::kCurvature || OrderAt(0) == 2 || OrderAt(starts_.back()) == 2;
    return keeps_curvature ? 5 : std::clamp(options_.data_reduction_level, 3, 5);
  }

  /// A bound of how far the bends move the curves of space.
  double BendSize() const {
    double largest = 0;
    for (const Segment* segment : group_.segments) {
      for (VekFrFArcEnd end : {kStart, kEnd}) {
        double sum = 0;
        for (const Bend& bend : segment->bends)
          sum += bend.end == end ? bend.amount.Norm() * Bend::Peak(bend.kind, bend.reach) : 0;
        largest = std::max(largest, sum);
      }
    }
    return largest;
  }

  // The bounds of std::clamp must not cross, so SmallLength may not exceed Resolution.
  double FitTolerance() const {
    return std::clamp(kFittingShare * options_.max_deformation, 0.1 * tolerance_.SmallLength(),
                      tolerance_.Resolution() / 10);
  }

  VekSpline Fit() const {
    VekSplineApproximation fitting{.tolerance = FitTolerance(), .breaks = Breaks(), .degree = Degree()};
    // With a limit of 0.1 and bends of 0.04 the spare is 0.048. When the bends use up the limit it
    // is not positive, and the tight fit with seeds is taken.
    const double spare = 0.8 * (options_.max_deformation - BendSize());
    if (options_.global_optimization && IsMerge() && !chart_.GetSurface() && spare > fitting.tolerance) {
      fitting.tolerance = spare;
    } else {
      fitting.seeds = Seeds();
    }
    fitting.derivatives = [&](double length, bool from_left) {
      // Jets exist only at the ends of segments, so the length must be an end of the group or a
      // break. From the left it is the end of the segment before, otherwise the start of the one
      // after.
      const Jet jet = group_.segments[SegmentAt(starts_, length, from_left)]->JetAt(from_left ? kEnd : kStart);
      std::vector<double> derivatives;
      for (int order = 1; order <= OrderAt(length); ++order) {
        for (int k = 0; k < dimension_; ++k) derivatives.push_back((order == 1 ? jet.d1 : jet.d2)[k]);
      }
      return derivatives;
    };
    fitting.distance = [&](std::span<const double> exact, std::span<const double> fitted) {
      // Surface parameters are not lengths, so the error is measured in space, where the tolerance
      // applies.
      return chart_.InSpace(PlaceOf(exact)).DistanceTo(chart_.InSpace(PlaceOf(fitted)));
    };
    const auto bent = [&](double length, std::span<double> value) {
      const size_t i = SegmentAt(starts_, length);
      const Segment& segment = *group_.segments[i];
      // At the very end the segment's own length is used, since a difference of summed lengths may
      // miss it by rounding.
      const VekMathVector place =
          segment.PlaceAt(length < starts_.back() ? length - starts_[i] : segment.GetLength()) + shifts_[i];
      for (int k = 0; k < dimension_; ++k) value[k] = place[k];
    };
    return VekApproximateSpline(bent, dimension_, 0, starts_.back(), fitting).spline;
  }

  static VekMathVector PlaceOf(std::span<const double> row) { return {row[0], row[1], row.size() > 2 ? row[2] : 0}; }

  /// The line of the chart that the spline is, with the tangents and curvatures of its ends; else null.
  VekCurve* LineAlong(const VekSpline& spline) const {
    const int last = spline.GetPoleCount() - 1;
    const auto pole = [&](int i) { return PlaceOf(spline.GetPole(i)); };
    const VekMathVector chord = pole(last) - pole(0), direction = chord.Normalized();
    const double angle = 2 * tolerance_.SmallAngle();
    if (chord.Norm() == 0 || chord.GetAngleTo(pole(1) - pole(0)) > angle ||
        chord.GetAngleTo(pole(last) - pole(last - 1)) > angle) {
      return nullptr;
    }
    for (double end : {spline.GetLow(), spline.GetHigh()}) {
      const std::vector<double> jet = spline.Eval(end, 2);
      // The last dimension_ numbers are the second derivative; only its part across the chord
      // bends the curve.
      if (PlaceOf(std::span(jet).last(dimension_)).Rejection(direction).Norm() > tolerance_.CurvatureResolution())
        return nullptr;
    }
    // The tolerance is taken as a share of the length because the chord may be in surface
    // parameters: 0.0005 over length 100 with a chord of 2 allows 0.00001, unless the angle allows
    // less.
    const double width = std::min(angle, FitTolerance() / starts_.back()) * chord.Norm();
    // A spline stays within the hull of its poles, so poles inside this strip and between the two
    // ends keep the curve there.
    for (int i = 1; i < last; ++i) {
      const VekMathVector offset = pole(i) - pole(0);
      if (offset.Rejection(direction).Norm() > width || offset.Dot(direction) < 0 || offset.Norm() > chord.Norm())
        return nullptr;
    }
    if (!chart_.GetSurface()) return factory_.CreateLine(VekMathPoint(pole(0)), VekMathPoint(pole(last)));
    return factory_.CreatePLine(*chart_.GetSurface(), Chart::Param(pole(0)), Chart::Param(pole(last)));
  }

  VekGeoFactory& factory_;
  const VekTolerance& tolerance_;
  const Group& group_;
  const ImprovementOptions& options_;
  Chart chart_;
  int dimension_;
  std::vector<double> starts_{0};
  std::vector<VekMathVector> shifts_;  ///< by whole periods, so that the segments follow each other in the chart
};

}  // namespace

// The first and last entries are left out of the search, so the result is a valid index even for
// lengths outside the group. With {0, 2, 5}, length 2 gives 1, or 0 from the left, and 7 gives 1.
// At least two entries are needed.
size_t SegmentAt(const std::vector<double>& starts, double length, bool from_left) {
  const auto first = starts.begin() + 1, end = starts.end() - 1;
  return (from_left ? std::lower_bound(first, end, length) : std::upper_bound(first, end, length)) - first;
}

GroupCurve BuildGroupCurve(VekGeoFactory& factory, const Group& group, const ImprovementOptions& options) {
  return GroupBuilder(factory, group, options).Build();
}

}  // namespace vek::freeform
