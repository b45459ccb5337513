/*
 * Bounds stretches of a path by thickened segments, and searches a binary tree of these bounds for
 * the pieces within a limit. Leaves bound single pieces, and each parent joins its two children,
 * up to a root that is stored last. Both searches go depth first over an explicit stack and open
 * the nearer child first. They reread the caller's limit at each step, so a visit that lowers it
 * prunes what is still waiting.
 */
#include "freeform/composite/piece_tree.h"

#include <algorithm>

namespace vek::freeform {
namespace {

double DistanceToSegment(const VekMathPoint& point, const VekMathPoint& start, const VekMathPoint& end) {
  const VekMathVector chord = end - start;
  const double square = chord.SquareNorm();
  // A stretch that returns to its start has a chord of length 0; the start then serves as the
  // nearest point, and nothing is divided by 0.
  const double fraction = square == 0 ? 0 : std::clamp((point - start).Dot(chord) / square, 0.0, 1.0);
  return point.DistanceTo(start + fraction * chord);
}

/// Whether 0 is within `slack` of the range between two values.
bool Straddles(double a, double b, double slack) { return std::min(a, b) <= slack && std::max(a, b) >= -slack; }

/// A node, or a pair of nodes, that a search has yet to open.
struct Pending {
  double reach;
  int node;
  int other_node = 0;
};

/// Puts the nearer on top.
void PushBoth(std::vector<Pending>& stack, const Pending& a, const Pending& b) {
  stack.push_back(a.reach <= b.reach ? b : a);
  stack.push_back(a.reach <= b.reach ? a : b);
}

}  // namespace

PathBound PathBound::Around(std::span<const PathSample> samples) {
  // The path strays further between the samples than at them.
  constexpr double kSafety = 2;
  const PathSample& first = samples.front();
  const PathSample& last = samples.back();
  // There must be a sample at least. Directions of length 1 have a mean no longer than 1, which
  // the slack in MayFace relies on.
  PathBound bound{first.point, last.point, 0, (first.direction + last.direction) / 2, 0};
  for (const PathSample& sample : samples) {
    bound.radius = std::max(bound.radius, kSafety * DistanceToSegment(sample.point, bound.start, bound.end));
    bound.spread = std::max(bound.spread, kSafety * (sample.direction - bound.direction).Norm());
  }
  return bound;
}

PathBound PathBound::Join(const PathBound& before, const PathBound& after) {
  PathBound bound{before.start, after.end, 0, (before.direction + after.direction) / 2, 0};
  for (const PathBound* part : {&before, &after}) {
    // The distance to a segment is convex, so a part's chord strays farthest from the new chord at
    // one of its ends. Chords from (0, 0) to (1, 1) and on to (2, 0) join into one from (0, 0) to
    // (2, 0) with an offset of 1, to which the part's own radius is added.
    const double offset = std::max(DistanceToSegment(part->start, bound.start, bound.end),
                                   DistanceToSegment(part->end, bound.start, bound.end));
    bound.radius = std::max(bound.radius, offset + part->radius);
    bound.spread = std::max(bound.spread, (part->direction - bound.direction).Norm() + part->spread);
  }
  return bound;
}

// Negative for a point inside the thickened segment.
double PathBound::DistanceTo(const VekMathPoint& point) const { return DistanceToSegment(point, start, end) - radius; }

double PathBound::DistanceTo(const PathBound& other) const {
  const VekMathLine line(start, end), other_line(other.start, other.end);
  // Holding both parameters to [0, 1] keeps the nearest points on the segments instead of their
  // endless lines.
  const VekMathLineParams nearest = line.GetNearestParams({0, 1}, other_line, {0, 1});
  return line.EvalPoint(nearest.on_this).DistanceTo(other_line.EvalPoint(nearest.on_other)) - radius - other.radius;
}

bool PathBound::MayMeet(const VekMathPlane& plane, double tolerance) const {
  return Straddles(plane.SignedDistanceTo(start), plane.SignedDistanceTo(end), radius + tolerance);
}

bool PathBound::MayFace(const VekMathPoint& point, double tolerance) const {
  // The product with the mean direction is linear along the chord, so its values at the ends span
  // the rest. Leaving the chord changes it by at most the radius, and leaving the mean direction
  // by at most the spread times the farthest distance.
  const double farthest = std::max(point.DistanceTo(start), point.DistanceTo(end)) + radius;
  return Straddles((point - start).Dot(direction), (point - end).Dot(direction),
                   radius + farthest * spread + tolerance);
}

PieceTree::PieceTree(std::span<const PathBound> pieces) {
  // A tree with n leaves has n - 1 joints, 2n - 1 nodes in all.
  nodes_.reserve(2 * pieces.size());
  Build(pieces, 0);
}

int PieceTree::Build(std::span<const PathBound> pieces, int first) {
  if (pieces.size() == 1) {
    nodes_.push_back({pieces[0], first});
    return GetRoot();
  }
  const int half = static_cast<int>(pieces.size() / 2);
  const int before = Build(pieces.first(half), first);
  const int after = Build(pieces.subspan(half), first + half);
  // Children are stored before their parent, so GetRoot gives the node just added. Three pieces
  // yield leaves 0, 1 and 2, node 3 over 1 and 2, and root 4.
  nodes_.push_back({PathBound::Join(nodes_[before].bound, nodes_[after].bound), -1, {before, after}});
  return GetRoot();
}

void PieceTree::Search(VekFunctionRef<double(const PathBound&)> reach, const double& limit,
                       VekFunctionRef<void(int)> visit) const {
  const auto pending = [&](int node) { return Pending{reach(nodes_[node].bound), node}; };
  std::vector<Pending> stack{pending(GetRoot())};
  while (!stack.empty()) {
    const Pending next = stack.back();
    stack.pop_back();
    // The negated test also drops a reach that is not a number. A node's reach must not exceed
    // that of a piece below it that matters, or that piece is lost.
    if (!(next.reach < limit)) continue;
    const Node& node = nodes_[next.node];
    if (node.IsLeaf()) {
      visit(node.piece);
    } else {
      PushBoth(stack, pending(node.children[0]), pending(node.children[1]));
    }
  }
}

void PieceTree::SearchPairs(const PieceTree& other, const double& limit, VekFunctionRef<void(int, int)> visit) const {
  const auto pending = [&](int a, int b) { return Pending{nodes_[a].bound.DistanceTo(other.nodes_[b].bound), a, b}; };
  // Decides which node of a pair to open: the larger one, as halving it tightens the distance
  // more. A leaf cannot be opened, so the other is taken then.
  const auto size = [](const Node& node) {
    return node.bound.start.DistanceTo(node.bound.end) + 2 * node.bound.radius;
  };
  std::vector<Pending> stack{pending(GetRoot(), other.GetRoot())};
  while (!stack.empty()) {
    const Pending next = stack.back();
    stack.pop_back();
    if (!(next.reach < limit)) continue;
    const Node& a = nodes_[next.node];
    const Node& b = other.nodes_[next.other_node];
    if (a.IsLeaf() && b.IsLeaf()) {
      visit(a.piece, b.piece);
    } else if (b.IsLeaf() || (!a.IsLeaf() && size(a) >= size(b))) {
      PushBoth(stack, pending(a.children[0], next.other_node), pending(a.children[1], next.other_node));
    } else {
      PushBoth(stack, pending(next.node, b.children[0]), pending(next.node, b.children[1]));
    }
  }
}

}  // namespace vek::freeform
