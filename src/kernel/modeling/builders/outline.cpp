/*
 * Turns loops of p-curves into polygons in the parameter plane of a surface and answers questions
 * about them there: whether they cross, which encloses which, and which way they turn. Spans have
 * to be appended in loop order, as each is moved by whole periods to continue from the last point
 * so far. The queries read the points, box and joints gathered that way and expect at least one
 * span.
 */
#include "modeling/builders/outline.h"

#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/mesh/box_tree.h>

#include "modeling/builders/input_errors.h"

namespace vek::modeling {
namespace {

struct Segment {
  const Outline* outline;
  VekSurParam from;
  VekSurParam to;
};

/// Where each of two segments passes from one side of the other to its other side.
std::optional<VekSurParam> FindCrossing(const Segment& a, const Segment& b) {
  const auto side = [](const Segment& line, const VekSurParam& point) {
    return (line.to - line.from).Cross(point - line.from);
  };
  if (a.to == b.from || b.to == a.from) return std::nullopt;
  // Compares the sine of the angle with a tolerance. Segments without length fail here as well.
  if (std::abs((a.to - a.from).Cross(b.to - b.from)) <=
      VekMathLooseEpsilon * a.to.DistanceTo(a.from) * b.to.DistanceTo(b.from)) {
    return std::nullopt;
  }
  if ((side(a, b.from) > 0) == (side(a, b.to) > 0) || (side(b, a.from) > 0) == (side(b, a.to) > 0)) return std::nullopt;
  // The ends of `a` lie on opposite sides of `b`, so the divisor is not zero. For `a` from (0, 0)
  // to (4, 0) and `b` from (1, -1) to (1, 3) the sides are 4 and -12, the fraction is 4 / 16, and
  // the crossing is (1, 0).
  return a.from + (a.to - a.from) * (side(b, a.from) / (side(b, a.from) - side(b, a.to)));
}

}  // namespace

void Outline::Append(const VekPCurveSpan& span) {
  const VekPCurve& curve = *span.curve;
  const VekSurParam start = curve.EvalUV(span.start);
  VekSurParam shift;
  if (points_.empty()) {
    box_ = VekSurLimits::Between(start, start);
  } else {
    // At a pole the loop jumps, and nothing says that it changes period there.
    const VekSurParam moved = curve.GetSurface().NearestPeriodic(start, points_.back());
    // Shifts only if that all but closes the gap. With a period of 360, going from u = 360 to a
    // start at 0 leaves 0 of 360, so the shift is 360. At a pole, going from 10 to 300 leaves 70
    // of 290, and the span stays put.
    if (moved.DistanceTo(points_.back()) < 0.01 * moved.DistanceTo(start)) shift = moved - start;
  }

  const int arcs = static_cast<int>(curve.GetInnerUVKnots(span.GetLimits()).size()) + 1;
  // At least 128 steps, and 8 for each stretch between knots: 20 inner knots make 21 arcs and 168
  // steps.
  const int steps = curve.IsATypeOf(VekGeometricType::kPLine) ? 1 : std::max(128, 8 * arcs);
  for (int i = 0; i <= steps; ++i) {
    points_.push_back(curve.EvalUV(span.At(static_cast<double>(i) / steps)) + shift);
    box_ = box_.Union(points_.back());
  }
  joints_.push_back(points_.back());
}

double Outline::GetSignedArea() const {
  double twice = 0;
  // A fan of triangles from the first point, positive if the loop runs counterclockwise. The
  // closing side passes through that point and adds nothing.
  for (std::size_t i = 2; i < points_.size(); ++i)
    twice += (points_[i - 1] - points_[0]).Cross(points_[i] - points_[0]);
  return twice / 2;
}

bool Outline::Encloses(const Outline& other) const {
  // Also keeps an outline from enclosing itself.
  if (std::abs(other.GetSignedArea()) >= std::abs(GetSignedArea())) return false;
  // A vote, since a loop may come nearer to this one than the polygon does.
  constexpr int kVoters = 7;
  int inside = 0;
  for (int i = 0; i < kVoters; ++i) inside += Encloses(other.points_[other.points_.size() * i / kVoters]);
  return 2 * inside > kVoters;
}

bool Outline::AnyCross(const std::vector<Outline>& outlines, double slack) {
  std::vector<Segment> segments;
  std::vector<VekMathBox> boxes;
  for (const Outline& outline : outlines) {
    for (std::size_t i = 1; i < outline.points_.size(); ++i) {
      const Segment& segment = segments.emplace_back(&outline, outline.points_[i - 1], outline.points_[i]);
      boxes.emplace_back(VekMathPoint(segment.from.u, segment.from.v, 0), VekMathPoint(segment.to.u, segment.to.v, 0));
    }
  }
  const VekPolyBoxTree tree(boxes);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto crosses = [&](std::size_t j) {
      // Taking only j > i tests each pair once. Within one outline, a crossing no farther than
      // `slack` from a joint is forgiven, as neighbouring curves may overlap a little there.
      const auto point = j > i ? FindCrossing(segments[i], segments[j]) : std::nullopt;
      if (!point || segments[i].outline != segments[j].outline) return point.has_value();
      return std::ranges::none_of(segments[i].outline->joints_,
                                  [&](const VekSurParam& joint) { return joint.DistanceTo(*point) <= slack; });
    };
    if (tree.AnyMeeting(boxes[i], crosses)) return true;
  }
  return false;
}

bool Outline::Encloses(const VekSurParam& point) const {
  if (!box_.Contains(point)) return false;
  bool inside = false;
  const VekSurParam* from = &points_.back();
  for (const VekSurParam& to : points_) {
    const bool rises = to.v > point.v;
    // Counts the sides met on the way towards greater u; an odd number means inside. A corner
    // level with the point counts as below it, so a loop passing through there is counted once.
    if ((from->v > point.v) != rises && ((to - *from).Cross(point - *from) > 0) == rises) inside = !inside;
    from = &to;
  }
  return inside;
}

VekOrientation GetLoopTurn(const VekSurface& surface, const Outline& outline) {
  const VekSurLimits& box = outline.GetBox();
  for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
    const auto period = surface.GetPeriod(direction);
    // Comes before the area, which means little for a loop that ends a period away from its start.
    if (period && box[direction].Span() >= *period * (1 - VekMathLooseEpsilon)) {
      ThrowBadGeometry("a loop goes all the way round its surface; a closed surface needs two faces");
    }
  }
  const double area = outline.GetSignedArea();
  // The limit grows with the squared diagonal of the box, so the scale of the parameters does not
  // matter.
  if (std::abs(area) <= VekMathEpsilon * (box.High() - box.Low()).Dot(box.High() - box.Low())) {
    ThrowBadGeometry("a loop of the skin encloses no area");
  }
  return area > 0 ? kVekPositive : kVekNegative;
}

}  // namespace vek::modeling
