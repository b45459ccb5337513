/*
 * Decides whether a point of a face lies on its border, inside or outside, and finds a point well
 * inside. The constructor samples the trims into short arcs once, and later queries read these.
 * Locate first measures the distance in space from the point to the border; a point off the border
 * goes on to a winding count in (u, v), tried in the periods that the face's box spans. The first
 * loop counts as the outer one and the others as holes. FindInnerPoint uses the same winding count
 * to test midpoints between crossings of lines of constant v.
 */
#include <vek/topology/tools/face_classifier.h>

#include <vek/base/error.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/topology/vertex.h>

#include "topology/model/closure.h"

namespace {

// Forty halvings shrink a parameter interval by about 1e12. The limit also ends the recursion of
// CountCrossings for a point on the arc itself, where the disc test may never succeed.
constexpr int kMaxDepth = 40;
constexpr int kMaxTurns = 10000;

/// A point of a trim.
struct Node {
  VekCrvParam param = 0;
  VekSurParam uv;
  VekMathPoint point;
};

Node NodeAt(const VekTrim& trim, VekCrvParam param) {
  return {param, trim.GetUV(param), trim.span.curve->EvalPoint(param)};
}

/// +1 when the segment crosses the ray from `uv` towards rising u upwards, -1 downwards, otherwise 0.
int Crossing(const VekSurParam& from, const VekSurParam& to, const VekSurParam& uv) {
  // The lower end counts as touching the ray and the upper one does not, so a node exactly at uv.v
  // is counted once for the two segments that share it. For uv (0, 1), the segment (1, 0) to (1,
  // 2) straddles v = 1 and gives a cross product of 2, hence +1. Horizontal segments always give
  // 0.
  if ((from.v <= uv.v) == (to.v <= uv.v)) return 0;
  const double side = (to - from).Cross(uv - from);
  return from.v <= uv.v ? (side > 0 ? 1 : 0) : (side < 0 ? -1 : 0);
}

/// A trim, cut into arcs that turn so little, in space and in (u, v), that each lies in the ball on its chord.
class SampledTrim {
 public:
  explicit SampledTrim(const VekTrim& trim) : trim_(trim) {
    std::vector<VekCrvParam> params = VekSampleCurve(*trim.span.curve, trim.span.GetLimits());
    // Nodes must run the way the loop does, or the signs of the crossings would not add up along
    // the loop.
    if (trim.span.orientation < 0) std::ranges::reverse(params);
    nodes_.push_back(NodeAt(trim, params.front()));
    for (std::size_t i = 1; i < params.size(); ++i) AppendArc(NodeAt(trim, params[i]), 0);
    uv_box_ = VekSurLimits::Between(nodes_.front().uv, nodes_.front().uv);
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
      const Node& from = nodes_[i - 1];
      const Node& to = nodes_[i];
      // AppendArc accepts a middle up to 0.05 chord lengths off the chord, so a quarter of the
      // length leaves room for the bulge between nodes. Both early exits, in CountCrossings and
      // Approach, depend on these boxes holding the whole arc.
      uv_box_ = uv_box_.Union(VekSurLimits::Between(from.uv, to.uv).Inflated(from.uv.DistanceTo(to.uv) / 4));
      box_.AddInside(VekMathBox(from.point, to.point).Inflated(from.point.DistanceTo(to.point) / 4));
    }
  }

  const VekTrim& GetTrim() const { return trim_; }
  const std::vector<Node>& GetNodes() const { return nodes_; }

  int CountCrossings(const VekSurParam& uv) const {
    // The trim and its chord both lie in the box, so together they cannot wind round a point
    // outside it. The chord alone then gives the same count.
    if (!uv_box_.Contains(uv)) return Crossing(nodes_.front().uv, nodes_.back().uv, uv);
    int count = 0;
    for (std::size_t i = 1; i < nodes_.size(); ++i) count += CountCrossings(nodes_[i - 1], nodes_[i], uv, 0);
    return count;
  }

  /// Improves `nearest`, a distance, and returns the parameter that did so.
  std::optional<VekCrvParam> Approach(const VekMathPoint& point, double& nearest) const {
    std::optional<VekCrvParam> best;
    // `nearest` is both limit and result: it starts as the tolerance and shrinks from trim to
    // trim, so a returned parameter belongs to the closest trim so far.
    if (!box_.IsContaining(point, nearest)) return best;
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
      const Node& from = nodes_[i - 1];
      const Node& to = nodes_[i];
      // The arc lies in the ball on its chord, so a point further than the radius plus `nearest`
      // from the centre cannot improve the result.
      if (point.DistanceTo(from.point.Midpoint(to.point)) > from.point.DistanceTo(to.point) / 2 + nearest) continue;
      const VekCrvParam foot = FindFoot(point, VekCrvLimits::Between(from.param, to.param));
      const double distance = trim_.span.curve->EvalPoint(foot).DistanceTo(point);
      if (distance > nearest) continue;
      nearest = distance;
      best = foot;
    }
    return best;
  }

 private:
  // The arc starts at the last node stored, so arcs must be appended in order, the first half
  // before the second.
  void AppendArc(const Node& to, int depth) {
    const Node from = nodes_.back();
    const Node middle = NodeAt(trim_, (from.param + to.param) / 2);
    const VekSurParam chord = to.uv - from.uv;
    // The cross product over the squared chord is the height of the middle in chord lengths. With
    // a chord (1, 0), a middle 0.08 high is cut again and one 0.04 high is kept. Depth 6 limits
    // one sample interval to 64 arcs.
    if (depth < 6 && std::abs(chord.Cross(middle.uv - from.uv)) > 0.05 * chord.Dot(chord)) {
      AppendArc(middle, depth + 1);
      AppendArc(to, depth + 1);
    } else {
      nodes_.push_back(to);
    }
  }

  /// Outside the disc on its chord, an arc winds round a point as the chord does.
  int CountCrossings(const Node& from, const Node& to, const VekSurParam& uv, int depth) const {
    // The dot product is negative just when uv is inside the disc that has the chord as diameter.
    // For a chord (0, 0) to (2, 0), the point (1, 0.5) gives -0.75 and the arc is halved, while
    // (1, 2) gives 3 and the chord decides.
    if (depth == kMaxDepth || (from.uv - uv).Dot(to.uv - uv) >= 0) return Crossing(from.uv, to.uv, uv);
    const VekCrvParam param = (from.param + to.param) / 2;
    // Only the (u, v) of this node is read, so its point in space is not evaluated.
    const Node middle{param, trim_.GetUV(param), {}};
    return CountCrossings(from, middle, uv, depth + 1) + CountCrossings(middle, to, uv, depth + 1);
  }

  VekCrvParam FindFoot(const VekMathPoint& point, const VekCrvLimits& arc) const {
    VekCrvParam param = arc.Middle();
    for (int step = 0; step < 12; ++step) {
      const VekCrvEvalResult at = trim_.span.curve->Eval(param);
      if (at.d1.SquareNorm() == 0) break;
      // Projects the point onto the tangent and moves there. On a straight line of constant speed
      // one step is exact; the clamp makes an end of the arc the answer when the foot lies beyond
      // it.
      const VekCrvParam next = arc.Clamp(param + (point - at.point).Dot(at.d1) / at.d1.SquareNorm());
      // The exchange stores the new parameter and yields the old one, so the test sees the length
      // of the step just taken.
      if (std::abs(next - std::exchange(param, next)) <= VekMathEpsilon * arc.Span()) break;
    }
    return param;
  }

  VekTrim trim_;
  std::vector<Node> nodes_;
  VekSurLimits uv_box_;
  VekMathBox box_;
};

}  // namespace

class VekFaceClassifier::Outline {
 public:
  explicit Outline(const VekFace& face) : face_(const_cast<VekFace*>(&face)), box_(face.Get2DBoundingBox()) {
    for (const VekTrimLoop& trims : face.GetTrimLoops()) loops_.emplace_back(trims.begin(), trims.end());
    for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
      closures_[direction] = vek::topology::FindClosure(*face.GetSurface(), direction).value_or(0);
    }
  }

  VekFace& GetFace() const { return *face_; }

  std::optional<VekFaceLocation> LocateOnBorder(const VekMathPoint& point, double tolerance) const {
    std::optional<VekFaceLocation> location;
    double nearest = tolerance;
    for (const std::vector<SampledTrim>& loop : loops_) {
      for (const SampledTrim& trim : loop) {
        const std::optional<VekCrvParam> param = trim.Approach(point, nearest);
        if (param) location = {VekFacePosition::kOnBorder, trim.GetTrim().edge, *param};
        // A vertex beats any edge, even a nearer one found earlier, so it is tested against the
        // full tolerance and not the shrunken `nearest`. Without a vertex here the search goes on
        // for the closest edge.
        if (VekVertex* vertex = FindEndAt(trim, point, tolerance)) return {{VekFacePosition::kOnBorder, vertex}};
      }
    }
    return location;
  }

  bool EnclosesInSomePeriod(const VekSurParam& uv) const {
    for (const double u : ListPeriods(uv, VekSurDirection::kU)) {
      for (const double v : ListPeriods(uv, VekSurDirection::kV)) {
        if (Encloses({u, v})) return true;
      }
    }
    return false;
  }

  /// The middle of the widest stretch that some lines of constant v have inside the face.
  VekSurParam FindInnerPoint() const {
    std::optional<VekSurParam> best;
    double widest = 0;
    for (const double fraction : {0.5, 0.37, 0.63, 0.21, 0.79, 0.07, 0.93}) {
      const double v = box_.v.At(fraction);
      const std::vector<double> cuts = CutAt(v);
      for (std::size_t i = 1; i < cuts.size(); ++i) {
        const VekSurParam middle{(cuts[i - 1] + cuts[i]) / 2, v};
        // This is a score, not a plain width: it favours lines far from the top and bottom of the
        // box. A stretch of 4 at 0.5 scores 2 and beats one of 8 at 0.21, which scores 1.68.
        const double width = (cuts[i] - cuts[i - 1]) * std::min(fraction, 1 - fraction);
        // The cuts of all loops are mixed, so a stretch between neighbours may lie in a hole or
        // outside and has to be tested. The score comes first because it is cheaper than the
        // winding counts.
        if (width <= widest || !IsWellInside(middle, std::min(cuts[i] - cuts[i - 1], box_.v.Span()) / 1000)) continue;
        widest = width;
        best = middle;
      }
    }
    if (!best) VekThrow<VekTopObInError>("TopObInInvalid", "the face encloses no area");
    return *best;
  }

 private:
  static VekVertex* FindEndAt(const SampledTrim& sampled, const VekMathPoint& point, double tolerance) {
    const VekTrim& trim = sampled.GetTrim();
    if (sampled.GetNodes().front().point.DistanceTo(point) <= tolerance) return trim.edge->GetStartVertex(trim.side);
    if (sampled.GetNodes().back().point.DistanceTo(point) <= tolerance) return trim.edge->GetEndVertex(trim.side);
    return nullptr;
  }

  /// The values of one parameter that stand for the point within the box. A helical band has several.
  std::vector<double> ListPeriods(const VekSurParam& uv, VekSurDirection direction) const {
    const double period = closures_[direction];
    const VekCrvLimits& range = box_[direction];
    if (period == 0) return {uv[direction]};
    if (range.Span() > kMaxTurns * period) VekThrow<VekTopObInError>("TopObInInvalid", "a face makes too many turns");
    // The smallest equivalent value not below the range. For period 10, range 3 to 25 and value
    // 27, the ceiling of -2.4 is -2, so `first` is 7 and the list is 7, 17. The list is empty if
    // no equivalent value falls within the range.
    const double first = uv[direction] + period * std::ceil((range.low - uv[direction]) / period);
    std::vector<double> values;
    for (int turn = 0; turn <= kMaxTurns && first + turn * period <= range.high; ++turn)
      values.push_back(first + turn * period);
    return values;
  }

  bool Encloses(const VekSurParam& uv) const {
    if (!box_.Contains(uv) || !WindsRound(loops_.front(), uv)) return false;
    return std::none_of(loops_.begin() + 1, loops_.end(), [&](const auto& hole) { return WindsRound(hole, uv); });
  }

  static bool WindsRound(const std::vector<SampledTrim>& loop, const VekSurParam& uv) {
    int winding = 0;
    // Starting from the end of the last trim closes the loop. Gaps between consecutive trims are
    // bridged by straight segments, without which the count could miss a crossing.
    VekSurParam reached = loop.back().GetNodes().back().uv;
    for (const SampledTrim& trim : loop) {
      winding += Crossing(reached, trim.GetNodes().front().uv, uv) + trim.CountCrossings(uv);
      reached = trim.GetNodes().back().uv;
    }
    // Either sign counts, so the direction of a loop does not matter.
    return winding != 0;
  }

  // Probing just below and above as well rejects a middle that has the border running right beside
  // it.
  bool IsWellInside(const VekSurParam& uv, double margin) const {
    return Encloses(uv) && Encloses({uv.u, uv.v - margin}) && Encloses({uv.u, uv.v + margin});
  }

  /// The values of u, rising, at which the outlines cross a line of constant v.
  std::vector<double> CutAt(double v) const {
    std::vector<double> cuts;
    for (const std::vector<SampledTrim>& loop : loops_) {
      VekSurParam reached = loop.back().GetNodes().back().uv;
      for (const SampledTrim& trim : loop) {
        const std::vector<Node>& nodes = trim.GetNodes();
        // `reached` trails one node behind and carries over from trim to trim, so the joints are
        // tested too, by the same half-open rule as in Crossing.
        for (std::size_t i = 0; i < nodes.size(); reached = nodes[i++].uv) {
          if ((reached.v <= v) == (nodes[i].uv.v <= v)) continue;
          // At a joint there is no arc to bisect, so the end of the previous trim supplies the
          // cut.
          cuts.push_back(i == 0 ? reached.u : CutArc(trim.GetTrim(), nodes[i - 1], nodes[i], v));
        }
      }
    }
    std::ranges::sort(cuts);
    return cuts;
  }

  // Needs ends on different sides of v. Bisection keeps `near` on the side of `from` and `far` on
  // the other, so the crossing stays between them.
  static double CutArc(const VekTrim& trim, const Node& from, const Node& to, double v) {
    VekCrvParam near = from.param;
    VekCrvParam far = to.param;
    for (int step = 0; step < kMaxDepth; ++step) {
      const VekCrvParam middle = (near + far) / 2;
      ((trim.GetUV(middle).v <= v) == (from.uv.v <= v) ? near : far) = middle;
    }
    return trim.GetUV(near).u;
  }

  VekRef<VekFace> face_;
  VekSurLimits box_;
  VekSurParam closures_;  // 0 in a direction in which the surface is open
  std::vector<std::vector<SampledTrim>> loops_;
};

VekFaceClassifier::VekFaceClassifier(const VekFace& face) : outline_(std::make_unique<Outline>(face)) {}

VekFaceClassifier::~VekFaceClassifier() = default;

VekFaceClassifier::VekFaceClassifier(VekFaceClassifier&&) noexcept = default;

VekFaceLocation VekFaceClassifier::Locate(const VekSurParam& uv) const {
  return Locate(uv, outline_->GetFace().GetFactory().GetResolution());
}

VekFaceLocation VekFaceClassifier::Locate(const VekSurParam& uv, double tolerance) const {
  VekFace& face = outline_->GetFace();
  // The border goes first because the winding count gives no dependable answer on it. Comparing
  // points in space also finds a border that is reached in another period.
  if (const auto on_border = outline_->LocateOnBorder(face.GetPoint(uv), tolerance)) return *on_border;
  return outline_->EnclosesInSomePeriod(uv) ? VekFaceLocation{VekFacePosition::kInside, &face} : VekFaceLocation{};
}

VekSurParam VekFaceClassifier::FindInnerPoint() const { return outline_->FindInnerPoint(); }
