#pragma once

// The half profile of a tool of revolution as a closed loop of vertices and rounds, cleaned for the envelope engines.

#include <vek/math/point2d.h>
#include <vek/math/tolerance.h>

#include <list>
#include <memory>

class VswpRotSurfDef;

namespace korvex::sweptvolume {

/// The tolerance values that the tool's profile is cleaned with, all from the factory's tolerance set.
struct VswpToolTolerances {
  double resolution;
  double tangency;  ///< the sine of a turn below which two sides are tangent
  double wider;     ///< the sine of a turn below which a corner is nearly smooth
  double relative;  ///< eps1
  double looser;    ///< eps2

  explicit VswpToolTolerances(const VekTolerance& tolerance);
};

/// One node of the loop: a sharp vertex at `point`, or a round (an arc of `radius` about `point` from `start` to
/// `end`). `clockwise` gives a round's turning sense. Vertices carry the caller's tolerance `t`.
struct NoxVswpProfileVertex {
  double t = 0;
  bool clockwise = true;
  double radius = 0;
  VekMathPoint2D point;
  bool start_set = false;
  bool end_set = false;
  VekMathPoint2D start;
  VekMathPoint2D end;

  bool IsRound() const { return start_set && end_set && radius > t; }
  VekMathPoint2D Start() const { return start_set ? start : point; }
  VekMathPoint2D End() const { return end_set ? end : point; }
  /// A sharp vertex keeps its start and end at its point, so setting either moves the point.
  void SetStart(const VekMathPoint2D& at);
  void SetEnd(const VekMathPoint2D& at);
  void MakeSharp(const VekMathPoint2D& at);
  void Move(const VekMathVector2D& by);
};

/// A closed loop of profile nodes; its first node is the head. The material lies on the right of the loop: it
/// leaves the axis at low x, runs away from it towards larger x, comes back and closes along the axis.
class NoxVswpProfileLoop {
 public:
  using Node = std::list<NoxVswpProfileVertex>::iterator;
  using ConstNode = std::list<NoxVswpProfileVertex>::const_iterator;

  NoxVswpProfileLoop(const VswpToolTolerances& tolerances, double t, double axis_tolerance);

  const std::list<NoxVswpProfileVertex>& GetNodes() const { return nodes_; }
  const VswpToolTolerances& GetTolerances() const { return tolerances_; }
  double GetAxisTolerance() const { return axis_tolerance_; }
  bool OnAxis(const VekMathPoint2D& point) const { return point.y < axis_tolerance_; }

  /// Round the loop.
  Node Next(Node node) { return std::next(node) == nodes_.end() ? nodes_.begin() : std::next(node); }
  Node Previous(Node node) { return node == nodes_.begin() ? std::prev(nodes_.end()) : std::prev(node); }
  Node Head() { return nodes_.begin(); }
  Node Last() { return std::prev(nodes_.end()); }
  Node Append(const NoxVswpProfileVertex& vertex) { return nodes_.insert(nodes_.end(), vertex); }
  Node InsertBefore(Node node, const NoxVswpProfileVertex& vertex) { return nodes_.insert(node, vertex); }
  /// The node after the one erased; the head passes on when it is erased.
  Node Erase(Node node);
  int Size() const { return static_cast<int>(nodes_.size()); }

  /// The unit direction of the side that arrives at the node (`incoming`) or leaves it.
  VekMathVector2D SideDirection(Node node, bool incoming);
  /// The unit tangent of a round at its start or its end, in its turning sense.
  VekMathVector2D RoundTangent(const NoxVswpProfileVertex& round, bool at_start) const;
  /// The directions before and after the node: a round's end tangents, a vertex's sides.
  std::pair<VekMathVector2D, VekMathVector2D> Turn(Node node);
  bool IsSmoothVertex(Node node);
  bool IsConvexVertex(Node node);
  bool IsMonotoneAlongAxis(Node node);
  /// Turns a round back into its sharp corner, from its side directions or from its own end tangents.
  void RemoveRound(Node round, bool use_side_directions);

 private:
  friend class ProfileCleaner;

  std::list<NoxVswpProfileVertex> nodes_;
  VswpToolTolerances tolerances_;
  double t_;
  double axis_tolerance_;
};

/// The profile loop of the whole chain of a definition, or, with `region_of_interest`, of its region of interest,
/// closed on the axis and cleaned: rounds below the resolution and smooth vertices gone, undercuts next to the axis cut
/// away, near-smooth corners removed and every other sharp corner off the axis rounded. Null for an empty chain. A
/// profile that cannot be cleaned throws "VekKVXVolSwpUnsupportedBody".
std::unique_ptr<NoxVswpProfileLoop> NoxVswpCreateProfileLoop(const VswpRotSurfDef& definition, bool region_of_interest,
                                                             const VekTolerance& tolerance, double t);

/// The run suffix of the volumetric sweep's traces: " ( Move m Sweep s ).\n" when both indices are set, else "\n".
std::string VswpRunSuffix();
/// Prints a trace of that level when the sweep's trace level allows it.
void VswpTrace(int level, const std::string& text);

}  // namespace korvex::sweptvolume
