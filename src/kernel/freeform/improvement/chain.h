#pragma once

#include <vek/freeform/improvement/curves_improvement.h>
#include <vek/math/tolerance.h>

#include "freeform/improvement/segment.h"

#include <deque>
#include <vector>

namespace vek::freeform {

using ImprovementOptions = VekCurvesImprovement::Options;
using Piece = VekCurvesImprovement::Piece;

VekFrFArc ArcOf(const Piece& piece);

/// One of the two segment ends that meet at a joint.
struct JointSide {
  Jet JetInChart() const { return segment->JetAt(end); }
  Jet JetInSpace() const { return segment->GetChart().InSpace(JetInChart()); }

  Segment* segment;
  VekFrFArcEnd end;
  bool is_pinned = false;  ///< the point must not move
};

/// A place where two segments meet, and what is to be done there.
struct Joint {
  JointSide before;
  JointSide after;
  /// Both ends are at about the same coordinates of one chart, but for periods.
  bool shares_chart = false;
  bool closes = false;      ///< the points are made equal
  bool turns = false;       ///< and the tangents
  bool curls = false;       ///< and the curvatures
  bool has_defect = false;  ///< at least one of these is more than rounding noise
  bool is_tangent = false;  ///< once that is done
  bool merges = false;      ///< both sides go into one curve
};

/// Consecutive segments that give one curve of the result; joints[i] lies between segments i and i + 1.
struct Group {
  std::vector<const Segment*> segments;
  std::vector<const Joint*> joints;
  bool starts_chain = false;  ///< false in a closed chain, as is `ends_chain`
  bool ends_chain = false;
};

/// The given curves cut into smooth segments, less the small ones, with the decision for each joint.
class Chain {
 public:
  Chain(const std::vector<Piece>& pieces, const ImprovementOptions& options, const VekTolerance& tolerance);
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  const std::vector<Joint>& GetJoints() const { return joints_; }
  /// The joints that take the ends of an open chain back to where dropped curves had them.
  const std::vector<Joint>& GetAnchors() const { return anchors_; }
  bool IsDropped(int piece) const { return dropped_[piece]; }

  /// Lets a line whose ends only move, and are corners, stay a line.
  void KeepLinesStraight();
  std::vector<Group> GetGroups() const;

 private:
  using Continuity = VekCurvesImprovement::Continuity;

  /// What is known of a given curve.
  struct Link {
    Segment whole;
    bool start_is_pinned = false;
    bool end_is_pinned = false;
  };

  void AddLinks(const std::vector<Piece>& pieces);
  void PinFixedParameters();
  void DropSmallCurves();
  bool CanDrop(int piece) const;
  /// About how far the chain moves when the given curves from `first` to `last` are dropped.
  double CostOfDropping(int first, int last) const;
  void RestoreEnd(VekFrFArcEnd end, Continuity level);
  void CutIntoSegments();
  void AddJoints();
  Joint Decide(JointSide before, JointSide after, bool is_closure) const;
  bool MayMerge(const Joint& joint, double gap, bool is_closure) const;
  void AddAnchor(VekFrFArcEnd end, Continuity level);
  bool SharesChart(const JointSide& before, const JointSide& after) const;
  /// Whether the straight way between the ends in their chart stays within about the gap of them in space, while the
  /// same step across it goes far: the ends lie on a side that collapses to a point, or nearly.
  bool JumpsAlongCollapsedSide(const JointSide& before, const JointSide& after, double gap) const;
  JointSide SideOf(Segment& segment, VekFrFArcEnd end) const;

  const ImprovementOptions& options_;
  VekTolerance tolerance_;
  std::vector<Link> links_;
  std::vector<bool> dropped_;
  double small_length_ = 0;
  std::deque<Segment> segments_;
  std::deque<Segment> anchor_segments_;
  std::vector<Joint> joints_;  ///< joint i ends segment i
  std::vector<Joint> anchors_;
};

}  // namespace vek::freeform
