/*
 * Turns the sections of an axisymmetric tool's profile into a cyclic chain of sharp vertices and
 * rounds, cleaned so that the envelope engines can take it. In the profile's plane x runs along
 * the axis and y is the distance from it; convex turns are clockwise. Sections are first copied to
 * nodes and closed down to the axis, then parts that run back along the axis are trimmed, and last
 * the remaining corners are smoothed or rounded. The order matters, since trimming moves nodes and
 * so changes the corners that the last step measures. A profile that resists cleaning ends in an
 * exception.
 */
#include "sweptvolume/profile_loop.h"

#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/freeform/motion/axisym_tool.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace korvex::sweptvolume {
namespace {

using Node = NoxVswpProfileLoop::Node;

constexpr VekMathVector2D kAxis{1, 0};

/// A profile that the envelope engines cannot take; the trace says why.
[[noreturn]] void Unsupported(const std::string& why) {
  VekThrow<VekError>("VekKVXVolSwpUnsupportedBody", "VekKorvex", "An unsupported axisymmetric body: " + why);
}

// Positive when b points counter-clockwise of a. For unit vectors it is the sine of the angle
// between them, which is why callers compare it with sines.
double Cross(const VekMathVector2D& a, const VekMathVector2D& b) { return a.x * b.y - a.y * b.x; }

VekMathVector2D Left(const VekMathVector2D& v) { return {-v.y, v.x}; }

/// The meeting point of the line through S along a and the line through E along b.
VekMathPoint2D Meet(const VekMathPoint2D& s, const VekMathVector2D& a, const VekMathPoint2D& e,
                    const VekMathVector2D& b) {
  const double d = Cross(a, b);
  if (std::abs(d) <= 1e-14) Unsupported("two sides that should meet are parallel");
  // Solves for s + k*a on the line through e along b. With s = (0, 0), a = (1, 0), e = (3, 2) and
  // b = (0, 1), d is 1 and k is 3, so the lines meet at (3, 0).
  const double k = Cross(e - s, b) / d;
  return VekMathPoint2D(s.AsVector() + k * a);
}

/// A circle offset from a round, or a line offset from a side, by a signed distance.
struct NoxVswpOffsetCurve2D {
  bool circle;
  VekMathPoint2D base;  // the centre of a circle, a point of a line
  VekMathVector2D u;    // the radius vector at parameter 0, or the direction
  VekMathVector2D v;    // the second axis of a circle
  double scale = 1;     // the offset radius over the radius

  VekMathPoint2D Eval(double x) const {
    if (!circle) return VekMathPoint2D(base.AsVector() + x * u);
    return VekMathPoint2D(base.AsVector() + scale * (std::cos(x) * u + std::sin(x) * v));
  }
  // For a line this equals Eval, as the offset is already in base; the caller has to take it off
  // again.
  VekMathPoint2D EvalUnoffset(double x) const {
    if (!circle) return VekMathPoint2D(base.AsVector() + x * u);
    return VekMathPoint2D(base.AsVector() + (std::cos(x) * u + std::sin(x) * v));
  }
  VekMathVector2D Tangent(double x) const { return circle ? scale * (-std::sin(x) * u + std::cos(x) * v) : u; }
  VekMathVector2D Second(double x) const {
    return circle ? -scale * (std::cos(x) * u + std::sin(x) * v) : VekMathVector2D();
  }
};

// Parameter 0 is the point at, and the parameter grows in the round's own direction of travel. A
// radius of 5 with d = -1 gives scale 0.8, an offset circle of radius 4.
NoxVswpOffsetCurve2D OffsetCircle(const NoxVswpProfileVertex& round, const VekMathPoint2D& at, double d) {
  const VekMathVector2D u = at - round.point;
  const double r = u.Norm();
  if (r == 0) Unsupported("a round has no radius");
  const VekMathVector2D v = round.clockwise ? -Left(u) : Left(u);
  return {true, round.point, u, v, (r + d) / r};
}

NoxVswpOffsetCurve2D OffsetLine(const VekMathPoint2D& from, const VekMathVector2D& direction, double d) {
  return {false, VekMathPoint2D(from.AsVector() + d * Left(direction)), direction, {}, 1};
}

/// Drives a point of the offset circle and one of the offset line together. Nothing when it does not converge.
std::optional<std::pair<double, double>> MeetOffsets(const NoxVswpOffsetCurve2D& circle,
                                                     const NoxVswpOffsetCurve2D& line,
                                                     const VswpToolTolerances& tolerances) {
  double x1 = 0, x2 = 0;
  double previous = INFINITY;
  // Both parameters start at 0, which the caller places at the corner. By the tenth step the loop
  // has either returned or thrown.
  for (int step = 0; step < 10; ++step) {
    const VekMathVector2D r = circle.Eval(x1) - line.Eval(x2);
    const VekMathVector2D t1 = circle.Tangent(x1);
    const VekMathVector2D t2 = line.Tangent(x2);
    // The residuals are the parts of r along the two tangents, not its length: the search settles
    // where the distance is stationary, whether or not the curves cross there.
    const double e = std::pow(t1.Dot(r), 2) + std::pow(t2.Dot(r), 2);
    const double m = std::max(t1.SquareNorm(), t2.SquareNorm());
    if (e < m * tolerances.relative * tolerances.relative) return std::pair{x1, x2};
    // No more progress, or the last step: the looser tolerance decides between taking the point
    // and refusing the profile.
    if ((step > 0 && e > previous) || step == 9) {
      if (e < m * tolerances.looser * tolerances.looser) return std::pair{x1, x2};
      Unsupported("a corner next to a round cannot be rounded");
    }
    previous = e;
    // Newton on the stationary point of half the squared distance, in (x1, x2).
    const double h11 = t1.SquareNorm() + r.Dot(circle.Second(x1));
    const double h12 = -t1.Dot(t2);
    const double h22 = t2.SquareNorm();
    const double det = h11 * h22 - h12 * h12;
    if (std::abs(det) < tolerances.relative * tolerances.relative) Unsupported("a corner rounding is singular");
    const double g1 = t1.Dot(r), g2 = -t2.Dot(r);
    x1 -= (h22 * g1 - h12 * g2) / det;
    x2 -= (-h12 * g1 + h11 * g2) / det;
  }
  return std::nullopt;
}

}  // namespace

// Angles are stored as sines because they are tested against cross products of unit vectors; wider
// stands for four times the angular resolution.
VswpToolTolerances::VswpToolTolerances(const VekTolerance& tolerance)
    : resolution(tolerance.Resolution()),
      tangency(std::sin(tolerance.AngularResolution())),
      wider(std::sin(4 * tolerance.AngularResolution())),
      relative(tolerance.RelativeEpsilon()),
      looser(tolerance.SmallAngle()) {}

void NoxVswpProfileVertex::SetStart(const VekMathPoint2D& at) {
  // Both flags mark a round, whose tangent point moves alone; a sharp vertex has just its point to
  // move.
  if (start_set && end_set) {
    start = at;
  } else {
    point = at;
  }
}

void NoxVswpProfileVertex::SetEnd(const VekMathPoint2D& at) {
  if (start_set && end_set) {
    end = at;
  } else {
    point = at;
  }
}

void NoxVswpProfileVertex::MakeSharp(const VekMathPoint2D& at) {
  point = at;
  radius = 0;
  start_set = end_set = false;
  start = end = at;
}

void NoxVswpProfileVertex::Move(const VekMathVector2D& by) {
  point += by;
  start += by;
  end += by;
}

NoxVswpProfileLoop::NoxVswpProfileLoop(const VswpToolTolerances& tolerances, double t, double axis_tolerance)
    : tolerances_(tolerances), t_(t), axis_tolerance_(axis_tolerance) {}

Node NoxVswpProfileLoop::Erase(Node node) {
  const Node after = std::next(node);
  nodes_.erase(node);
  return after == nodes_.end() ? nodes_.begin() : after;
}

// Gives the unit direction of travel, the radius vector turned a quarter in the round's sense. A
// clockwise round with radius vector (0, 2) gives (2, 0) and then (1, 0).
VekMathVector2D NoxVswpProfileLoop::RoundTangent(const NoxVswpProfileVertex& round, bool at_start) const {
  const VekMathVector2D p = (at_start ? round.start : round.end) - round.point;
  const double length = p.Norm();
  if (length < t_) Unsupported("a round's tangent point lies at its centre");
  const VekMathVector2D tangent = round.clockwise ? VekMathVector2D(p.y, -p.x) : VekMathVector2D(-p.y, p.x);
  return tangent / length;
}

VekMathVector2D NoxVswpProfileLoop::SideDirection(Node node, bool incoming) {
  Node at = node;
  // A side no longer than t_ has no reliable direction, so the walk goes on to the next node, or
  // takes the tangent of a round it reaches. Coming back to the start means that no side was long
  // enough.
  for (int walked = 0; walked < Size(); ++walked) {
    const Node other = incoming ? Previous(at) : Next(at);
    const VekMathVector2D side = incoming ? at->Start() - other->End() : other->Start() - at->End();
    if (side.Norm() > t_) return side.Normalized();
    if (other->IsRound()) return RoundTangent(*other, !incoming);
    at = other;
    if (at == node) break;
  }
  Unsupported("a profile side has no direction");
}

std::pair<VekMathVector2D, VekMathVector2D> NoxVswpProfileLoop::Turn(Node node) {
  if (node->IsRound()) return {RoundTangent(*node, true), RoundTangent(*node, false)};
  return {SideDirection(node, true), SideDirection(node, false)};
}

bool NoxVswpProfileLoop::IsSmoothVertex(Node node) {
  if (node->IsRound()) return true;
  const auto [a, b] = Turn(node);
  // The dot product rules out a reversal, whose cross product is near zero as well.
  return std::abs(Cross(a, b)) < tolerances_.tangency && a.Dot(b) > 0;
}

bool NoxVswpProfileLoop::IsConvexVertex(Node node) {
  const auto [a, b] = Turn(node);
  // Clockwise turns and nearly straight ones count as convex: from (1, 0) to (0, -1) the cross
  // product is -1.
  return Cross(a, b) < tolerances_.tangency;
}

bool NoxVswpProfileLoop::IsMonotoneAlongAxis(Node node) {
  const auto [a, b] = Turn(node);
  if (OnAxis(node->Start())) return kAxis.Dot(b) > -t_;
  if (OnAxis(node->End())) return kAxis.Dot(a) > -t_;
  if (std::abs(kAxis.Dot(a)) >= t_ && std::abs(kAxis.Dot(b)) >= t_) return kAxis.Dot(a) * kAxis.Dot(b) > t_;
  if (!node->IsRound()) return true;
  const VekMathVector2D q = node->start - node->point;
  const VekMathVector2D p = node->end - node->point;
  // Here at least one direction is nearly perpendicular to the axis. The cross product of the
  // radius vectors has the sign of the round's sense when it sweeps less than half a turn, and
  // just then does the round pass.
  const double c = Cross(q, p);
  return node->clockwise ? c < -t_ * t_ : c > t_ * t_;
}

void NoxVswpProfileLoop::RemoveRound(Node round, bool use_side_directions) {
  const auto [a, b] =
      use_side_directions ? std::pair{SideDirection(round, true), SideDirection(round, false)} : Turn(round);
  // A clockwise quarter round about (0, 0) from (0, 1) to (1, 0) has tangents (1, 0) and (0, -1),
  // which meet at (1, 1). A half round has parallel tangents, which Meet refuses.
  round->MakeSharp(Meet(round->Start(), a, round->End(), b));
}

/// The steps that turn a chain of sections into a loop that the envelope engines take.
class ProfileCleaner {
 public:
  explicit ProfileCleaner(NoxVswpProfileLoop& loop) : loop_(loop), t_(loop.t_) {}

  void Build(const VswpRotSurfDef& definition, const VswpRotSurfDef::RotSectionDef* first,
             const VswpRotSurfDef::RotSectionDef* last, bool region_of_interest) {
    const VswpRotSurfDef::RotSectionDef* section = first;
    const VswpRotSurfDef::RotSectionDef* previous = nullptr;
    for (; section; previous = section, section = section == last ? nullptr : definition.Next(section)) {
      // An arc makes two nodes, a vertex at its start and then the round; a line makes one. A
      // line's end is left to the start of the section that follows.
      loop_.Append(Vertex(section->start));
      if (!section->IsArc()) continue;
      NoxVswpProfileVertex round = Vertex(section->center);
      round.radius = section->radius;
      round.clockwise = section->sense != 0;
      round.start_set = round.end_set = true;
      round.start = section->start;
      round.end = section->end;
      loop_.Append(round);
    }
    if (previous && !previous->IsArc() && first->start.DistanceTo(previous->end) > t_) {
      loop_.Append(Vertex(previous->end));
    }
    if (!region_of_interest || loop_.Size() == 0) return;
    CloseOnAxis(true);
    CloseOnAxis(false);
    RemoveTinyRoundsAndSmoothVertices();
  }

  void TrimAtAxis() {
    // Each adjacent pair on the axis replaces the one before, so the last found is the seed; the
    // walks below widen it to the whole run on the axis. Without such a pair nothing is trimmed.
    std::optional<std::pair<Node, Node>> run;
    Node a = loop_.Head();
    for (int k = 0; k < loop_.Size(); ++k, a = loop_.Next(a)) {
      if (loop_.OnAxis(a->End()) && loop_.OnAxis(loop_.Next(a)->Start())) run = std::pair{a, loop_.Next(a)};
    }
    if (!run) return;
    Node s = run->first;
    while (loop_.OnAxis(loop_.Previous(s)->End()) && loop_.Previous(s) != run->first) s = loop_.Previous(s);
    Node e = run->second;
    while (loop_.OnAxis(loop_.Next(e)->Start()) && loop_.Next(e) != run->second) e = loop_.Next(e);
    // Both calls need e and s, so TrimSide does not erase the node passed as its end.
    TrimSide(e, s, true);
    TrimSide(s, e, false);
  }

  void CleanCorners() {
    // With a resolution of 0.001 the default is 0.1; a profile with rounds of 0.5 and 0.04 uses
    // 0.04.
    double r = 100 * loop_.tolerances_.resolution;
    for (const NoxVswpProfileVertex& node : loop_.GetNodes()) {
      if (node.IsRound()) r = std::min(r, node.radius);
    }
    // A round too small to keep comes back at the least radius kept, not at the default: rounded by the default, a
    // corner would lie tens of resolutions inside the tool's own.
    if (removed_tiny_round_) r = std::min(r, loop_.tolerances_.resolution);
    // Near-smooth corners go first, because RoundSharpCorners would treat them as sharp.
    RemoveNearSmoothCorners();
    RoundSharpCorners(r);
  }

 private:
  NoxVswpProfileVertex Vertex(const VekMathPoint2D& at) const {
    NoxVswpProfileVertex vertex;
    vertex.t = t_;
    vertex.point = vertex.start = vertex.end = at;
    return vertex;
  }

  /// The loop starts (or ends) on the axis: its first node dropped onto it, or a new vertex below it.
  void CloseOnAxis(bool at_start) {
    const Node node = at_start ? loop_.Head() : loop_.Last();
    const VekMathPoint2D end = at_start ? node->Start() : node->End();
    if (!node->IsRound() && loop_.OnAxis(end)) return;
    if (node->IsRound()) {
      Place(node, at_start, {end.x, 0});
      return;
    }
    const Node beside = loop_.Size() > 1 ? (at_start ? std::next(node) : std::prev(node)) : node;
    const double beside_x = at_start ? beside->Start().x : beside->End().x;
    // The neighbour has the same x, so the node can slide along that side down to the axis: (2, 3)
    // beside (2, 5) becomes (2, 0). Beside (4, 3) a new vertex (2, 0) is added instead.
    if (beside != node && std::abs(beside_x - node->point.x) < t_) {
      node->MakeSharp({node->point.x, 0});
      return;
    }
    Place(node, at_start, {node->point.x, 0});
  }

  void Place(Node node, bool before, const VekMathPoint2D& at) {
    if (before) {
      loop_.InsertBefore(node, Vertex(at));
    } else {
      loop_.Append(Vertex(at));
    }
  }

  void RemoveTinyRoundsAndSmoothVertices() {
    // The walk starts at the second node and stops before the last, so the ends put on the axis
    // stay. In a loop of two nodes it would wrap round to them.
    if (loop_.Size() < 4) return;
    Node node = std::next(loop_.Head());
    while (loop_.Next(node) != loop_.Last()) {
      if (node->IsRound() && node->radius < loop_.tolerances_.resolution) {
        VswpTrace(0, VekText("Removing round with radius ", node->radius, " with center at [ ", node->point.x, ", ",
                             node->point.y, " ].") +
                         VswpRunSuffix());
        loop_.RemoveRound(node, false);
        removed_tiny_round_ = true;
        node = loop_.Next(node);
      } else if (!node->IsRound() && loop_.IsSmoothVertex(node)) {
        node = loop_.Erase(node);
      } else {
        node = loop_.Next(node);
      }
    }
  }

  /// From `from` towards `to` (forwards on the leaving side, backwards on the arriving one), drops what runs against
  /// the axis before the profile first moves along it, and brings the first node that does onto the axis.
  void TrimSide(Node from, Node to, bool leaving) {
    const auto step = [&](Node node) { return leaving ? loop_.Next(node) : loop_.Previous(node); };
    Node f = from;
    for (int walked = 0; walked < loop_.Size(); ++walked) {
      // Moving along the axis means an x component above t_, taken from the round's far tangent or
      // from the side beyond the node.
      const bool forward = (f->IsRound() && kAxis.Dot(loop_.RoundTangent(*f, !leaving)) > t_) ||
                           kAxis.Dot(loop_.SideDirection(f, !leaving)) > t_;
      const bool stops = forward || (f->IsRound() && !loop_.IsMonotoneAlongAxis(f));
      if (stops || f == to) break;
      f = step(f);
    }
    if (f == from) return;
    bool freed = false;
    for (Node node = step(from); node != f;) {
      const Node next = step(node);
      loop_.Erase(node);
      freed = true;
      node = next;
    }
    if (!freed && loop_.IsMonotoneAlongAxis(f)) return;
    // On the leaving side, (0, 0), (-1, 2), (3, 2) first runs back. The node (-1, 2) is f, and
    // Snap moves (0, 0) to (-1, 0), which makes the front perpendicular to the axis.
    if (Snap(f, leaving) && f != to) loop_.Erase(f);
  }

  /// Brings the neighbour of `v` on that side onto the axis below v's extreme point; true when v collapsed.
  bool Snap(Node v, bool start_side) {
    if (loop_.Size() < 2) Unsupported("a profile node has no neighbour to bring onto the axis");
    const Node w = start_side ? loop_.Previous(v) : loop_.Next(v);
    if (!loop_.IsConvexVertex(v)) Unsupported("a profile turns back along the axis at a concave node");
    if (w->IsRound()) Unsupported("a round lies between the profile and the axis");
    VekMathPoint2D p = v->point;
    // A round's extreme point lies one radius from its centre, so the perpendicular side below is
    // tangent to it: centre (0, 2) with radius 1 gives (-1, 2) on the start side.
    if (v->IsRound()) p.x += (start_side ? -1 : 1) * v->radius;
    w->Move(VekMathPoint2D(p.x, 0) - (start_side ? w->End() : w->Start()));
    if (start_side) {
      v->SetStart(p);
    } else {
      v->SetEnd(p);
    }
    if (v->IsRound() && v->start.DistanceTo(v->end) < t_) {
      v->MakeSharp(v->start.Midpoint(v->end));
      return true;
    }
    return false;
  }

  bool Touches(Node round, const VekMathPoint2D& at, bool at_round_end) const {
    return round->IsRound() && (at_round_end ? round->end : round->start).DistanceTo(at) < t_;
  }

  void RemoveNearSmoothCorners() {
    Node node = loop_.Head();
    for (int k = 0, count = loop_.Size(); k < count; ++k) {
      // Read first, because the call may erase node.
      const Node next = loop_.Next(node);
      if (!node->IsRound()) RemoveIfNearSmooth(node);
      node = next;
    }
  }

  void RemoveIfNearSmooth(Node v) {
    const VekMathVector2D a = loop_.SideDirection(v, true);
    const VekMathVector2D b = loop_.SideDirection(v, false);
    const double s = std::abs(Cross(a, b));
    const auto& tolerances = loop_.tolerances_;
    // Just turns between one and four angular resolutions qualify. At 0.001 radians a turn of
    // 0.002 does, while 0.0005 is smooth and 0.005 is sharp.
    if (!(tolerances.tangency < s && s < tolerances.wider && a.Dot(b) > 0 && !loop_.OnAxis(v->point))) return;
    const Node previous = loop_.Previous(v);
    const Node next = loop_.Next(v);
    const bool touches_previous = Touches(previous, v->point, true);
    const bool touches_next = Touches(next, v->point, false);
    // The corner must touch exactly one round, so that it is clear which round takes up the turn.
    if (touches_previous == touches_next) {
      VswpTrace(0, "An unsupported axisymmetric body." + VswpRunSuffix());
      Unsupported(VekText("a nearly smooth corner at [ ", v->point.x, " ", v->point.y, " ]"));
    }
    const VekMathPoint2D at = v->point;
    // Erased before the round is rebuilt, so that the round's side direction runs past the corner
    // to the next node.
    loop_.Erase(v);
    const Node round = touches_previous ? previous : next;
    const Node far = touches_previous ? loop_.Previous(round) : loop_.Next(round);
    if (!far->IsRound()) {
      // Saved because RemoveRound zeroes it. Sharpened along its neighbouring sides and rounded
      // again at the same radius, the round becomes tangent to both.
      const double radius = round->radius;
      loop_.RemoveRound(round, true);
      RoundCorner(round, radius);
    } else {
      // The far neighbour is a round too, so there is no sharp vertex to rebuild from; the node on
      // the corner's other side is moved onto the round's tangent instead.
      MoveToTangentIntersection(touches_previous ? next : previous);
    }
    VswpTrace(1, VekText("Removed near smooth corner at [ ", at.x, " ", at.y, " ].\n"));
  }

  void RoundSharpCorners(double r) {
    Node node = loop_.Head();
    for (int k = 0, count = loop_.Size(); k < count; ++k, node = loop_.Next(node)) {
      if (loop_.IsSmoothVertex(node) || node->point.y < loop_.GetAxisTolerance()) continue;
      const Node previous = loop_.Previous(node);
      const Node next = loop_.Next(node);
      // A touching round must be more than twice as large as the new one: with r = 0.1 a radius of
      // 0.2 is refused and 0.21 passes.
      const bool small_before = Touches(previous, node->Start(), true) && !(previous->radius > 2 * r);
      const bool small_after = Touches(next, node->End(), false) && !(next->radius > 2 * r);
      if (small_before || small_after) {
        VswpTrace(0, "An unsupported axisymmetric body." + VswpRunSuffix());
        Unsupported(VekText("a sharp corner at [ ", node->point.x, " ", node->point.y,
                            " ] beside a round too small to round it"));
      }
      RoundCorner(node, r);
      VswpTrace(1,
                VekText("Rounded sharp corner at [ ", node->point.x, " ", node->point.y, " ] with radius ", r, ".\n"));
    }
  }

  void RoundCorner(Node v, double r) {
    const bool convex = loop_.IsConvexVertex(v);
    // Negative d offsets a line to the right of travel, where the centre of a clockwise round
    // lies.
    const double d = convex ? -r : r;
    const Node previous = loop_.Previous(v);
    const Node next = loop_.Next(v);
    if (Touches(previous, v->Start(), true) || Touches(next, v->End(), false)) {
      // A round beside the corner: the new round is tangent to it and to the corner's other side.
      const bool before = Touches(previous, v->Start(), true);
      const Node round = before ? previous : next;
      const VekMathPoint2D at = before ? v->Start() : v->End();
      const NoxVswpOffsetCurve2D circle = OffsetCircle(*round, at, d);
      const NoxVswpOffsetCurve2D line = before ? OffsetLine(v->End(), loop_.SideDirection(v, false), d)
                                               : OffsetLine(v->Start(), loop_.SideDirection(v, true), d);
      const std::optional<std::pair<double, double>> met = MeetOffsets(circle, line, loop_.tolerances_);
      if (!met) return;
      const VekMathPoint2D on_round = circle.EvalUnoffset(met->first);
      // The line's point lies on the offset line, so the offset is taken back to reach the side.
      const VekMathPoint2D on_line = line.EvalUnoffset(met->second) - d * Left(line.u);
      const VekMathPoint2D center = circle.Eval(met->first).Midpoint(line.Eval(met->second));
      MakeRound(*v, center, r, before ? on_round : on_line, before ? on_line : on_round, convex);
      // The neighbouring round now ends or starts at the shared tangent point, so the chain has no
      // gap.
      if (before) {
        round->end = on_round;
      } else {
        round->start = on_round;
      }
      return;
    }
    const VekMathVector2D a = loop_.SideDirection(v, true);
    const VekMathVector2D b = loop_.SideDirection(v, false);
    const VekMathVector2D na = convex ? -Left(a) : Left(a);
    const VekMathVector2D nb = convex ? -Left(b) : Left(b);
    const VekMathPoint2D p = v->Start();
    // Each side is shifted by r towards the centre, and the shifted lines meet there. A corner at
    // (4, 3) turning from (1, 0) to (0, -1) with r = 0.5 has its centre at (3.5, 2.5) and tangent
    // points (3.5, 3) and (4, 2.5).
    const VekMathPoint2D center =
        Meet(VekMathPoint2D(p.AsVector() + r * na), a, VekMathPoint2D(p.AsVector() + r * nb), b);
    MakeRound(*v, center, r, VekMathPoint2D(center.AsVector() - r * na), VekMathPoint2D(center.AsVector() - r * nb),
              convex);
  }

  static void MakeRound(NoxVswpProfileVertex& v, const VekMathPoint2D& center, double r, const VekMathPoint2D& start,
                        const VekMathPoint2D& end, bool clockwise) {
    v.point = center;
    v.radius = r;
    v.start_set = v.end_set = true;
    v.start = start;
    v.end = end;
    v.clockwise = clockwise;
  }

  void MoveToTangentIntersection(Node v) {
    const Node previous = loop_.Previous(v);
    const Node next = loop_.Next(v);
    const bool round_before = previous->IsRound();
    const bool round_after = next->IsRound();
    const VekMathVector2D a = round_before ? loop_.RoundTangent(*previous, false) : loop_.SideDirection(v, true);
    const VekMathPoint2D s = round_before ? previous->end : v->Start();
    const VekMathVector2D b = round_after ? loop_.RoundTangent(*next, true) : loop_.SideDirection(v, false);
    const VekMathPoint2D e = round_after ? next->start : v->End();
    v->MakeSharp(Meet(s, a, e, b));
  }

  NoxVswpProfileLoop& loop_;
  double t_;
  bool removed_tiny_round_ = false;  // a round below the resolution was made sharp
};

std::unique_ptr<NoxVswpProfileLoop> NoxVswpCreateProfileLoop(const VswpRotSurfDef& definition, bool region_of_interest,
                                                             const VekTolerance& tolerance, double t) {
  const VswpRotSurfDef::RotSectionDef* first = definition.Begin();
  const VswpRotSurfDef::RotSectionDef* last = definition.End();
  if (region_of_interest) {
    const auto roi = definition.ExtractRoi();
    if (!roi) return nullptr;
    std::tie(first, last) = *roi;
  }
  if (!first) return nullptr;
  auto loop = std::make_unique<NoxVswpProfileLoop>(VswpToolTolerances(tolerance), t, definition.GetAxisTolerance());
  ProfileCleaner cleaner(*loop);
  cleaner.Build(definition, first, last, region_of_interest);
  // Without the region of interest the loop is the plain copy of the sections, neither closed on
  // the axis nor cleaned.
  if (region_of_interest) {
    cleaner.TrimAtAxis();
    cleaner.CleanCorners();
  }
  return loop;
}

std::string VswpRunSuffix() {
  const std::optional<std::string> move = VekGetEnv("VSWP_MOVE_INDEX");
  const std::optional<std::string> sweep = VekGetEnv("VSWP_SWEEP_INDEX");
  // The suffix ends the line in both cases, so messages that take it carry no newline of their
  // own.
  if (move && sweep) return " ( Move " + *move + " Sweep " + *sweep + " ).\n";
  return "\n";
}

void VswpTrace(int level, const std::string& text) {
  if (CurrVswpTraceLevel() < level) return;
  std::fputs(text.c_str(), stdout);
  // Flushed at once so that the text is out before an exception that may follow.
  std::fflush(stdout);
}

}  // namespace korvex::sweptvolume
