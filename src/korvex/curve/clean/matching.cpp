#include "curve/clean/matching.h"

#include <vek/freeform/improvement/curves_improvement.h>
#include <vek/geometry/curves/curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>

namespace korvex::clean {
namespace {

/// Hands out a wire piece by piece.
class Cursor {
 public:
  explicit Cursor(const VekWire& wire) : wire_(wire), resolution_(wire.GetFactory().GetResolution()) { Enter(1); }

  /// The rank of the current edge, which is also that of the vertex that ends it.
  int GetEdge() const { return rest_.edge; }

  /// The middle of whatever gap there is at the end of the current edge, which is not the last.
  VekMathPoint GetNextJunction() const {
    const auto [next, sign] = wire_.GetOrientedEdge(rest_.edge + 1);
    return rest_.span.curve->EvalPoint(rest_.span.end).Lerp(next->GetStartPoint(sign), 0.5);
  }

  VekCurveFoot Project(const VekMathPoint& point) const {
    return VekCreateDistanceMin(point, *rest_.span.curve, rest_.span.GetLimits());
  }
  bool IsAtEnd(const VekCurveFoot& foot) const { return std::abs(foot.param - rest_.span.end) <= 2 * resolution_; }

  EdgePiece TakeRest() {
    const EdgePiece piece = rest_;
    Enter(rest_.edge + 1);
    return piece;
  }

  /// Neither the piece nor what is left of the edge is ever empty.
  EdgePiece TakeUpTo(const VekCurveFoot& foot) {
    const VekCrvLimits limits = rest_.span.GetLimits();
    const VekCrvParam node = VekCurvesImprovementUtilities::SnapNode(*rest_.span.curve, foot.param);
    EdgePiece piece = rest_;
    piece.span.end = rest_.span.start = limits.Inflated(-std::min(resolution_, limits.Span() / 4)).Clamp(node);
    return piece;
  }

 private:
  void Enter(int edge) {
    rest_.edge = edge;
    if (edge <= wire_.GetNbEdges()) rest_.span = wire_.GetEdge(edge)->GetRefSpan(wire_.GetOrientation(edge));
  }

  const VekWire& wire_;
  double resolution_;
  EdgePiece rest_;
};

/// The pieces up to the vertex that comes first in either wire; `goal` is the next that they have in common.
MatchedPiece TakeNextPieces(Cursor& first, Cursor& second, const VertexPair& goal) {
  const bool first_reaches_goal = first.GetEdge() == goal.first, second_reaches_goal = second.GetEdge() == goal.second;
  if (first_reaches_goal && second_reaches_goal) return {first.TakeRest(), second.TakeRest()};

  std::optional<VekCurveFoot> on_first, on_second;
  if (!second_reaches_goal) on_first = first.Project(second.GetNextJunction());
  if (!first_reaches_goal) on_second = second.Project(first.GetNextJunction());
  if (on_first && on_second && first.IsAtEnd(*on_first) && second.IsAtEnd(*on_second)) {
    return {first.TakeRest(), second.TakeRest()};
  }
  if (on_first && (!on_second || on_first->distance < on_second->distance)) {
    return {first.TakeUpTo(*on_first), second.TakeRest()};
  }
  return {first.TakeRest(), second.TakeUpTo(*on_second)};
}

}  // namespace

std::vector<MatchedPiece> MatchWires(const VekWire& first, const VekWire& second, std::vector<VertexPair> common) {
  common.emplace_back(first.GetNbEdges(), second.GetNbEdges());
  Cursor on_first(first), on_second(second);
  std::vector<MatchedPiece> pieces;
  for (const VertexPair& goal : common) {
    while (on_first.GetEdge() <= goal.first) pieces.push_back(TakeNextPieces(on_first, on_second, goal));
  }
  return pieces;
}

}  // namespace korvex::clean
