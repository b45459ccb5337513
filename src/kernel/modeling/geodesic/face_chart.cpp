/*
 * Prepares the border of a face as nearly straight pieces in the (u, v) plane and finds where a
 * step of a path passes out through them. The constructor splits each trim with Divide and then
 * links neighbouring pieces at the corners. FindExits picks pieces by their boxes, FindExit looks
 * for a change of side using the depth from Measure, and Meets decides whether the crossing
 * belongs to that piece or to its neighbour. Pieces and exits point at trims held in loops_, which
 * must therefore stay unchanged.
 */
#include "modeling/geodesic/face_chart.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/math/solvers.h>

#include <algorithm>

#include "modeling/geodesic/geodesic_step.h"

namespace vek::modeling {
namespace {

// A null vector comes back as it is, which avoids a division by zero.
VekSurParam Unit(const VekSurParam& vector) { return vector.Norm() > 0 ? vector / vector.Norm() : vector; }

// The orientation makes the heading follow the trim from its start to its end, even where the
// parameter of the curve runs the other way.
VekSurParam Heading(const VekTrim& trim, VekCrvParam param) {
  return Unit(trim.span.curve->EvalUV(param, 1).d1) * trim.span.orientation;
}

/// Adds the parameters after `from`, up to `to`, between which a trim turns little in the (u, v) plane.
void Divide(const VekTrim& trim, VekCrvParam from, VekCrvParam to, int depth, std::vector<VekCrvParam>& params) {
  // The cosine of about 8 degrees. A closed trim has a null axis, so every product is 0 and it
  // gets split.
  constexpr double kStraight = 0.99;
  const VekSurParam axis = Unit(trim.GetUV(to) - trim.GetUV(from));
  const bool is_straight = std::ranges::all_of(std::array{0.01, 0.25, 0.5, 0.75, 0.99}, [&](double fraction) {
    return Heading(trim, std::lerp(from, to, fraction)).Dot(axis) > kStraight;
  });
  // At depth 0 the piece is taken even if it still bends, which limits a trim to 2^10 = 1024
  // pieces with the depth that AddTrim passes.
  if (is_straight || depth == 0) return params.push_back(to);
  Divide(trim, from, (from + to) / 2, depth - 1, params);
  Divide(trim, (from + to) / 2, to, depth - 1, params);
}

bool Overlap(const VekSurLimits& a, const VekSurLimits& b) {
  const VekSurLimits common = a.Intersection(b);
  return common.u.Span() >= 0 && common.v.Span() >= 0;
}

}  // namespace

FaceChart::FaceChart(const VekFace& face)
    : face_(face),
      tolerance_(face.GetFactory().GetTolerance()),
      loops_(face.GetTrimLoops()),
      classifier_(face),
      feet_(*face.GetSurface(), face.Get2DBoundingBox()),
      size_(face.GetBoundingBox().Diagonal()) {
  // The poles must be known before the loops are added, because JoinAtCorner looks them up.
  const std::vector<VekSurPole> poles = face.GetSurface()->GetPoles(tolerance_.Resolution());
  for (const VekVertex* vertex : face.GetVertices()) {
    const auto is_here = [&](const VekSurPole& pole) {
      return pole.point.DistanceTo(vertex->GetPosition()) <= tolerance_.Resolution();
    };
    if (std::ranges::any_of(poles, is_here)) poles_.push_back(vertex);
  }
  for (const VekTrimLoop& loop : loops_) AddLoop(loop);
}

void FaceChart::AddLoop(const VekTrimLoop& loop) {
  // Indices, not references, since pieces_ may reallocate as it grows. With trims of 1, 2 and 1
  // pieces from index 4 on, the firsts are 4, 5 and 7, and the joined pairs are (7, 4), (4, 5) and
  // (6, 7); the first pair closes the loop.
  std::vector<std::size_t> firsts;
  for (const VekTrim& trim : loop) {
    if (trim.edge->IsPole()) continue;
    firsts.push_back(pieces_.size());
    AddTrim(trim);
  }
  for (const std::size_t first : firsts) {
    JoinAtCorner(first == firsts.front() ? pieces_.back() : pieces_[first - 1], pieces_[first]);
  }
}

void FaceChart::AddTrim(const VekTrim& trim) {
  constexpr int kMaxDepth = 10;
  std::vector<VekCrvParam> params = {trim.span.start};
  Divide(trim, trim.span.start, trim.span.end, kMaxDepth, params);
  const double slack = 10 * tolerance_.LengthEpsilon();
  for (std::size_t i = 1; i < params.size(); ++i) {
    const End start{params[i - 1], trim.GetUV(params[i - 1]), slack};
    const End end{params[i], trim.GetUV(params[i]), slack};
    const double length = start.uv.DistanceTo(end.uv);
    const VekSurEvalResult at = face_.GetSurface()->Eval((start.uv + end.uv) / 2);
    // Turns a length in space into one in the (u, v) plane. The lower bound keeps the division
    // valid where both derivatives vanish.
    const double speed = std::max({at.du.Norm(), at.dv.Norm(), VekMathEpsilon});
    const double margin = 2 * (tolerance_.Resolution() + trim.edge->GetCurve()->GetGap()) / speed;
    // A curve that keeps within 8 degrees of its axis strays sideways by about 0.07 of its length
    // at most, so 0.15 leaves room for the bulge.
    pieces_.push_back({&trim, start, end, Unit(end.uv - start.uv),
                       VekSurLimits::Between(start.uv, end.uv).Inflated(0.15 * length + margin), margin});
  }
}

void FaceChart::JoinAtCorner(Piece& before, Piece& after) {
  const VekVertex* vertex = after.trim->edge->GetStartVertex(after.trim->side);
  // At a pole the neighbours may lie far apart in (u, v) although they meet in space, so that
  // distance must not become slack.
  if (std::ranges::find(poles_, vertex) != poles_.end()) return;
  const double gap = before.end.uv.DistanceTo(after.start.uv);
  before.end.slack += gap;
  after.start.slack += gap;
  const VekSurParam arriving = Heading(*before.trim, before.end.param);
  const VekSurParam leaving = Heading(*after.trim, after.start.param);
  // The face lies to the left of its border when the sense is positive, so a turn to the right
  // makes a reflex corner: arriving along (1, 0) and leaving along (0, -1) gives a cross product
  // of -1.
  if (arriving.Cross(leaving) * face_.GetSense() < -tolerance_.SmallAngle()) {
    before.end.reflex = leaving;
    after.start.reflex = arriving;
  }
}

FaceChart::Offset FaceChart::Measure(const Piece& piece, const VekSurParam& uv) const {
  const double along = (uv - piece.start.uv).Dot(piece.axis);
  const double length = piece.start.uv.DistanceTo(piece.end.uv);
  const VekCrvLimits range = VekCrvLimits::Between(piece.start.param, piece.end.param);
  VekCrvParam param = along <= 0 ? piece.start.param : piece.end.param;
  if (along > 0 && along < length) {
    // Finds the point of the curve abreast of uv, so that the depth is taken from the curve itself
    // and not from its chord. The check on the end guards the root finder against a bracket
    // without a change of sign.
    const auto overshoot = [&](double t) { return (piece.trim->GetUV(t) - piece.start.uv).Dot(piece.axis) - along; };
    if (overshoot(piece.end.param) > 0) param = VekFindRoot(overshoot, {range.low, range.high}, VekMathEpsilon);
  }
  return {piece.axis.Cross(uv - piece.trim->GetUV(param)) * face_.GetSense(), along, param};
}

/// Whether a path that leaves the side of the face at `along` does so through the piece, and not beside it.
bool FaceChart::Meets(const Piece& piece, double along, const VekSurParam& heading) const {
  const double length = piece.start.uv.DistanceTo(piece.end.uv);
  for (const auto& [end, inwards] : {std::pair{&piece.start, along}, std::pair{&piece.end, length - along}}) {
    if (inwards < -end->slack) return false;
    const bool is_at_reflex_corner = end->reflex && inwards <= end->slack + tolerance_.SmallLength();
    // At a reflex corner a path can cross the line of one piece and still be on the face. With the
    // border leaving along (0, -1) and a positive sense, the heading (1, -1) gives a product of 1
    // and stays inside, while (-1, -1) gives -1 and leaves.
    if (is_at_reflex_corner && end->reflex->Cross(heading) * face_.GetSense() >= 0) return false;
  }
  return true;
}

std::optional<FaceChart::Exit> FaceChart::FindExit(const Piece& piece, const VekGeodesicNode& from,
                                                   const VekGeodesicNode& to) const {
  // Must not be null, as its square is a divisor below; FindExits returns early for such steps.
  const VekSurParam chord = to.uv - from.uv;
  const auto measure = [&](double length) { return Measure(piece, InterpolateUV(from, to, length)); };
  // A path that follows the border has not left the face.
  const double noise = tolerance_.LengthEpsilon();

  // The step may pass out and in again, so it is also looked at where it is abreast of the piece.
  std::vector<double> lengths = {from.length, to.length};
  for (const double fraction : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const VekSurParam abreast = piece.start.uv + (piece.end.uv - piece.start.uv) * fraction;
    const double part = (abreast - from.uv).Dot(chord) / chord.Dot(chord);
    if (part > 0 && part < 1) lengths.push_back(std::lerp(from.length, to.length, part));
  }
  std::ranges::sort(lengths);

  double before = measure(lengths.front()).depth;
  for (std::size_t i = 1; i < lengths.size(); ++i) {
    const double after = measure(lengths[i]).depth;
    const double start = std::exchange(before, after);
    // An exit starts inside or at most a margin outside, ends outside by more than the noise, and
    // moves outwards. With a margin of 0.01, depths of -0.005 and then -0.2 make an exit at the
    // start of the interval, whereas a start at -0.05 is passed over.
    if (start < -piece.margin || after >= -noise || after >= start - (start < -noise ? noise : 0)) continue;
    const auto depth = [&](double length) { return measure(length).depth; };
    const double length = start <= 0 ? lengths[i - 1] : VekFindRoot(depth, {lengths[i - 1], lengths[i]}, noise / 100);
    const Offset offset = measure(length);
    const VekSurParam heading = InterpolateUV(from, to, lengths[i]) - InterpolateUV(from, to, lengths[i - 1]);
    if (Meets(piece, offset.along, heading)) return Exit{length, piece.trim, offset.param};
  }
  return std::nullopt;
}

std::vector<FaceChart::Exit> FaceChart::FindExits(const VekGeodesicNode& from, const VekGeodesicNode& to) const {
  const VekSurParam middle = InterpolateUV(from, to, (from.length + to.length) / 2);
  // The step bulges away from its chord, so the box grows by twice the distance between their
  // middles.
  const VekSurLimits box = VekSurLimits::Between(from.uv, to.uv).Inflated(2 * middle.DistanceTo((from.uv + to.uv) / 2));
  std::vector<Exit> exits;
  if (from.uv == to.uv) return exits;
  for (const Piece& piece : pieces_) {
    if (!Overlap(piece.box, box)) continue;
    if (const auto exit = FindExit(piece, from, to)) exits.push_back(*exit);
  }
  std::ranges::stable_sort(exits, {}, &Exit::length);
  return exits;
}

const VekTrim* FaceChart::FindTrim(const VekEdge& edge, const VekTrim* except) const {
  for (const VekTrimLoop& loop : loops_) {
    for (const VekTrim& trim : loop) {
      // Trims are compared by address, so `except` has to come from this chart, as the trim of an
      // Exit does. Passing one side of a seam yields the other.
      if (trim.edge == &edge && &trim != except) return &trim;
    }
  }
  return nullptr;
}

const VekVertex* FaceChart::FindNearestPole(const VekMathPoint& point) const {
  if (poles_.empty()) return nullptr;
  return std::ranges::min(poles_, {}, [&](const VekVertex* pole) { return pole->GetPosition().DistanceTo(point); });
}

}  // namespace vek::modeling
