#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/freeform/fill/fill_surface.h>
#include <vek/geometry/curves/conics.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/curves/pconics.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/curves/pline.h>
#include <vek/geometry/curves/pnurbs.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/length.h>
#include <vek/geometry/operators/spline.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/geometry/surfaces/offset_surface.h>
#include <vek/geometry/surfaces/profile_surfaces.h>
#include <vek/math/constants.h>
#include <vek/math/line.h>
#include <vek/math/plane.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/topology/topology.h>

#include <Eigen/Sparse>
#include <Geom_BSplineSurface.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "geometry/occt/from_occt.h"

namespace {

constexpr int kSamplesPerArc = 24;
/// The finest net of the surface over a whole loop, in spans along its longer side.
constexpr int kMostTrimmedSpans = 64;

}  // namespace

double VekFillNormalCurvature(const VekSurface& surface, const VekSurParam& at, const VekMathVector& direction) {
  const VekSurEvalResult jet = surface.Eval(at, 2);
  const VekMathVector normal = jet.du.Cross(jet.dv).Normalized();
  // The direction's parameters (alpha, beta), from alpha Su + beta Sv = its part in the tangent plane.
  const double e = jet.du.Dot(jet.du), f = jet.du.Dot(jet.dv), g = jet.dv.Dot(jet.dv);
  const double p = direction.Dot(jet.du), q = direction.Dot(jet.dv);
  const double det = e * g - f * f;
  if (!(det > 0)) VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "the surface has no tangent plane there");
  const double alpha = (g * p - f * q) / det, beta = (e * q - f * p) / det;
  const VekMathVector d = alpha * jet.du + beta * jet.dv;
  const double second = normal.Dot(alpha * alpha * jet.duu + 2 * alpha * beta * jet.duv + beta * beta * jet.dvv);
  return second / d.SquareNorm();
}

namespace {

/// The loop as one chain, by its length coordinate s in [0, L).
class Loop {
 public:
  struct Piece {
    const VekFillBoundary* boundary;
    VekFrFLengthMap map;
    double start;
    double length;
    std::vector<double> junctions;  ///< the shares at which its arcs meet
  };
  struct Corner {
    double s;
    double angle;  ///< radians between the tangents that meet there
  };

  explicit Loop(const std::vector<VekFillBoundary>& loop) {
    double s = 0;
    for (const VekFillBoundary& boundary : loop) {
      VekFrFLengthMap map(*boundary.curve);
      const double length = map.GetLength();
      std::vector<double> junctions = map.GetJunctions();
      pieces_.push_back({&boundary, std::move(map), s, length, std::move(junctions)});
      s += length;
    }
    total_ = s;
  }

  double GetLength() const { return total_; }
  const std::vector<Piece>& GetPieces() const { return pieces_; }

  /// The piece at s, and the share w on it. At a junction, `from_left` takes the piece that ends there.
  const Piece& Find(double s, bool from_left, double& w) const {
    s = Snapped(Wrap(s));
    std::size_t index = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      const Piece& piece = pieces_[i];
      const bool inside = from_left ? (s > piece.start && s <= piece.start + piece.length)
                                    : (s >= piece.start && s < piece.start + piece.length);
      if (inside) {
        index = i;
        break;
      }
      if (from_left && s == 0.0) index = pieces_.size() - 1;
    }
    const Piece& piece = pieces_[index];
    double local = s - piece.start;
    if (from_left && s == 0.0) local = piece.length;
    w = std::clamp(local / piece.length, 0.0, 1.0);
    return piece;
  }

  /// The point at s; at a junction, `from_left` takes the piece that ends there (they meet within the gap).
  VekMathPoint Point(double s, bool from_left = false) const {
    double w = 0;
    const Piece& piece = Find(s, from_left, w);
    return piece.map.EvalPoint(w);
  }

  /// d point / d s; at an inner junction of a boundary the derivative is taken a little to the requested side.
  /// Elsewhere it is taken where it is asked for.
  VekMathVector Derivative(double s, bool from_left) const {
    double w = 0;
    const Piece& piece = FindOnArc(s, from_left, w);
    return piece.map.EvalDerivative(w) / piece.length;
  }

  /// d^2 point / d s^2, on the same side of a junction as `Derivative`.
  VekMathVector Second(double s, bool from_left) const {
    double w = 0;
    const Piece& piece = FindOnArc(s, from_left, w);
    return piece.map.EvalSecondDerivative(w) / (piece.length * piece.length);
  }

  /// As `Find`, with an inner junction of the boundary moved a little to the requested side, onto one arc.
  const Piece& FindOnArc(double s, bool from_left, double& w) const {
    const Piece& piece = Find(s, from_left, w);
    const double nudge = 1e-9;
    const auto junction = std::ranges::find_if(piece.junctions, [&](double at) { return std::abs(at - w) <= kSnap; });
    if (junction != piece.junctions.end()) {
      w = from_left ? std::max(0.0, *junction - nudge) : std::min(1.0, *junction + nudge);
    }
    return piece;
  }

  std::vector<Corner> Corners() const {
    std::vector<Corner> corners;
    for (const Piece& piece : pieces_) {
      std::vector<double> shares = piece.map.GetJunctions();
      shares.insert(shares.begin(), 0.0);
      for (double w : shares) {
        const double s = piece.start + w * piece.length;
        const VekMathVector before = Derivative(s, true), after = Derivative(s, false);
        corners.push_back({s, before.GetAngleTo(after)});
      }
    }
    return corners;
  }

  double Wrap(double s) const {
    s = std::fmod(s, total_);
    return s < 0 ? s + total_ : s;
  }

 private:
  /// A place computed from a side's share of the loop misses the junction it stands for by a rounding: within this
  /// share of the length it is the junction, so that its two sides are told apart.
  static constexpr double kSnap = 1e-12;

  double Snapped(double s) const {
    if (std::abs(s - total_) <= kSnap * total_) return 0;
    for (const Piece& piece : pieces_) {
      if (std::abs(s - piece.start) <= kSnap * total_) return piece.start;
    }
    return s;
  }

  std::vector<Piece> pieces_;
  double total_ = 0;
};

/// The four places where the loop is cut into sides: the sharpest corner first, then near each quarter of the length
/// from it the sharpest corner within an eighth, or else the quarter itself.
std::array<double, 4> ChooseSplits(const Loop& loop) {
  const double total = loop.GetLength();
  if (loop.GetPieces().size() == 4) {
    std::array<double, 4> splits{};
    for (int k = 0; k < 4; ++k) splits[k] = loop.GetPieces()[k].start;
    return splits;
  }
  // Newell's area vector: the loop runs counter-clockwise about it.
  constexpr int kSamples = 512;
  VekMathVector area;
  VekMathPoint previous = loop.Point(0);
  for (int i = 1; i <= kSamples; ++i) {
    const VekMathPoint next = loop.Point(total * i / kSamples, i == kSamples);
    area += (previous - VekMathPoint()).Cross(next - VekMathPoint());
    previous = next;
  }
  std::vector<Loop::Corner> corners;
  for (const Loop::Corner& corner : loop.Corners()) {
    const VekMathVector turn = loop.Derivative(corner.s, true).Cross(loop.Derivative(corner.s, false));
    if (!(turn.Dot(area) < 0)) corners.push_back(corner);
  }
  if (corners.empty()) corners.push_back({0, 0});
  const auto sharpest = std::ranges::max_element(corners, {}, &Loop::Corner::angle);
  std::array<double, 4> splits{sharpest->s, 0, 0, 0};
  for (int k = 1; k < 4; ++k) {
    const double target = splits[0] + k * total / 4;
    double best = loop.Wrap(target), best_angle = -1;
    for (const Loop::Corner& corner : corners) {
      double offset = std::abs(loop.Wrap(corner.s - target + total / 2) - total / 2);
      if (offset <= total / 8 && corner.angle > best_angle + 1e-9) {
        best = corner.s;
        best_angle = corner.angle;
      }
    }
    splits[k] = best;
  }
  return splits;
}

/// A side of the patch, by sigma in [0, 1] from its start corner to its end corner.
struct Side {
  const Loop* loop;
  double start;
  double length;

  double ToS(double sigma) const { return start + sigma * length; }
  VekMathPoint Point(double sigma) const { return loop->Point(ToS(sigma), sigma >= 1.0); }
  VekMathVector Derivative(double sigma) const { return Derivative(sigma, sigma >= 1.0); }
  /// At a corner of the loop, `from_left` takes the curve that ends there.
  VekMathVector Derivative(double sigma, bool from_left) const {
    return length * loop->Derivative(ToS(sigma), from_left);
  }
  /// Where the loop's curves meet, or its arcs, inside the side: the sigmas between 0 and 1, in order.
  std::vector<double> Junctions() const {
    std::vector<double> junctions;
    for (const Loop::Corner& corner : loop->Corners()) {
      const double sigma = loop->Wrap(corner.s - start) / length;
      if (sigma > 1e-9 && sigma < 1 - 1e-9) junctions.push_back(sigma);
    }
    std::ranges::sort(junctions);
    return junctions;
  }
  /// The second derivative by sigma; at a corner of the loop, `from_left` takes the curve that ends there.
  VekMathVector Second(double sigma) const { return Second(sigma, sigma >= 1.0); }
  VekMathVector Second(double sigma, bool from_left) const {
    return length * length * loop->Second(ToS(sigma), from_left);
  }
};

/// The cross-boundary derivatives along a side, by sigma, pointing into the patch: the first and, for a patch of
/// order 2, the second. They meet the neighbouring sides' derivatives at the corners, so that the patch has compatible
/// corner data.
class CrossField {
 public:
  /// `at_start` and `at_end` are the first derivatives of the neighbouring sides into the patch at the corners,
  /// `second_at_start` and `second_at_end` their second derivatives.
  CrossField(const Side& side, const VekMathVector& at_start, const VekMathVector& at_end,
             const VekMathVector& second_at_start, const VekMathVector& second_at_end)
      : side_(side), start_(at_start), end_(at_end), second_start_(second_at_start), second_end_(second_at_end) {
    start_frame_ = Frame(0.0);
    end_frame_ = Frame(1.0);
    if (const std::vector<double> junctions = side_.Junctions(); !junctions.empty())
      reach_ = {junctions.front(), 1 - junctions.back()};
    BuildNodes();
    BuildSecondNodes();
  }

  VekMathVector Eval(double sigma) const {
    sigma = AtNode(sigma);
    return EvalFromNodes(sigma) + Adjustment(0, sigma);
  }

  /// The second cross derivative: see `EvalSecondFromNodes`.
  VekMathVector EvalSecond(double sigma) const {
    sigma = AtNode(sigma);
    return EvalSecondFromNodes(sigma) + Adjustment(1, sigma);
  }

  /// Adds to the first (`field` 0) or the second (1) cross field, near the side's end `end` (0 or 1), a term that
  /// changes the field's derivative of order `order` (1 or 2) by sigma there by the part of `change` that the field
  /// may take: its part in the tangent plane where the comb rules, else all of it. The term vanishes at that end, and
  /// with its first two derivatives beyond the first junction of the loop inside the side (or at the other end), so
  /// that the field keeps its value at the corners, its other derivatives there, and what it is everywhere else.
  void Adjust(int field, int end, int order, const VekMathVector& change) {
    const std::array<VekMathVector, 3> axes = Axes(end == 0 ? 0.0 : 1.0);
    // By the distance from the end the sense of odd derivatives turns at end 1.
    const double sense = end == 1 && order == 1 ? -1.0 : 1.0;
    for (int k = 0; k < 3; ++k) adjustments_[field][end][order - 1][k] += sense * change.Dot(axes[k]);
    adjusted_[field] = true;
  }

 private:
  VekMathVector EvalFromNodes(double sigma) const {
    const std::optional<std::array<VekMathVector, 3>> frame = Frame(sigma);
    if (!frame || nodes_.empty()) return Swell(sigma, sigma >= 1.0) * ((1 - sigma) * start_ + sigma * end_);
    // The mix of tangent, tooth and normal runs from node to node in the frame of each place: with no normal part it
    // stays in the tangent plane that the comb gives.
    const auto after = std::ranges::upper_bound(nodes_, sigma, {}, &Node::sigma);
    const std::size_t j =
        after == nodes_.end() ? nodes_.size() - 2 : static_cast<std::size_t>(after - nodes_.begin()) - 1;
    const Node& low = nodes_[j];
    const Node& high = nodes_[j + 1];
    const double t = (sigma - low.sigma) / (high.sigma - low.sigma);
    const double swell = Swell(sigma, sigma >= 1.0);
    VekMathVector cross;
    for (int k = 0; k < 3; ++k)
      cross += ((1 - t) * low.right[k] + t * high.left[k]) * (k == 1 ? swell : 1.0) * (*frame)[k];
    return cross;
  }

  /// The second cross derivative. Its parts along the tangent and the tooth run, in the frame of each place, from
  /// node to node: from those at one corner to those at the other, through the junctions inside the side. Where the
  /// boundary is curvature-continuous its part along the normal is the one that gives the support's normal curvature
  /// in the direction of the first cross derivative, corrected in proportion to sigma to what the nodes ask;
  /// elsewhere it too runs from node to node.
  VekMathVector EvalSecondFromNodes(double sigma) const {
    const std::optional<std::array<VekMathVector, 3>> frame = Frame(sigma);
    if (!frame || second_nodes_.empty()) return (1 - sigma) * second_start_ + sigma * second_end_;
    const auto after = std::ranges::upper_bound(second_nodes_, sigma, {}, &SecondNode::sigma);
    const std::size_t j = after == second_nodes_.end() ? second_nodes_.size() - 2
                                                       : static_cast<std::size_t>(after - second_nodes_.begin()) - 1;
    const SecondSide& low = second_nodes_[j].right;
    const SecondSide& high = second_nodes_[j + 1].left;
    const double t = (sigma - second_nodes_[j].sigma) / (second_nodes_[j + 1].sigma - second_nodes_[j].sigma);
    double normal = (1 - t) * low.parts[2] + t * high.parts[2];
    if (IsCurved(sigma, sigma >= 1.0)) {
      normal = WantedNormalSecond(sigma, sigma >= 1.0) + (1 - t) * low.Correction() + t * high.Correction();
    }
    return ((1 - t) * low.parts[0] + t * high.parts[0]) * (*frame)[0] +
           ((1 - t) * low.parts[1] + t * high.parts[1]) * (*frame)[1] + normal * (*frame)[2];
  }

  /// The directions a field's adjustments take at sigma: the frame's tangent and tooth where the comb rules (its
  /// normal part is the support's), else the axes of space.
  std::array<VekMathVector, 3> Axes(double sigma) const {
    if (const std::optional<std::array<VekMathVector, 3>> frame = Frame(sigma)) {
      return {(*frame)[0], (*frame)[1], VekMathVector()};
    }
    return {VekMathVector(1, 0, 0), VekMathVector(0, 1, 0), VekMathVector(0, 0, 1)};
  }

  /// The sum of a field's adjustments at sigma. Each fades out from its end over the reach of the side up to its
  /// first junction, as t B(t) for the first derivative and t^2 / 2 B(t) for the second, t the distance from the end
  /// over that reach and B Hermite's quintic that falls from 1 to 0 with its first two derivatives.
  VekMathVector Adjustment(int field, double sigma) const {
    VekMathVector sum;
    if (!adjusted_[field]) return sum;
    std::array<double, 3> amounts{};
    bool any = false;
    for (int end = 0; end < 2; ++end) {
      const double reach = Reach(end);
      const double t = (end == 0 ? sigma : 1 - sigma) / reach;
      if (!(t < 1)) continue;
      const double fade = 1 - t * t * t * (10 - 15 * t + 6 * t * t);
      const std::array<std::array<double, 3>, 2>& at_end = adjustments_[field][end];
      for (int k = 0; k < 3; ++k) {
        amounts[k] += (at_end[0][k] * reach * t + at_end[1][k] * 0.5 * reach * reach * t * t) * fade;
        any = any || amounts[k] != 0;
      }
    }
    if (!any) return sum;
    const std::array<VekMathVector, 3> axes = Axes(sigma);
    for (int k = 0; k < 3; ++k) sum += amounts[k] * axes[k];
    return sum;
  }

  /// The share of the side from an end to the first junction of the loop inside it, or to the other end.
  double Reach(int end) const { return reach_[end]; }

 public:
  /// The unit tangent, the unit tooth square to it, and the normal of their plane, where the comb rules.
  std::optional<std::array<VekMathVector, 3>> Frame(double sigma) const { return Frame(sigma, sigma >= 1.0); }
  /// The same; at a junction of the loop, `from_left` takes the curve that ends there.
  std::optional<std::array<VekMathVector, 3>> Frame(double sigma, bool from_left) const {
    double w = 0;
    const Loop::Piece& piece = side_.loop->Find(side_.ToS(sigma), from_left, w);
    if (piece.boundary->continuity < 1 || !piece.boundary->comb) return std::nullopt;
    const VekMathVector tangent = side_.Derivative(sigma, from_left).Normalized();
    const VekMathVector tooth = piece.boundary->comb->Eval(w).cross.Rejection(tangent).Normalized();
    return std::array<VekMathVector, 3>{tangent, tooth, tangent.Cross(tooth).Normalized()};
  }

  /// Whether the boundary at sigma asks for curvature continuity; at a junction `from_left` takes the curve that ends
  /// there.
  bool IsCurved(double sigma) const { return IsCurved(sigma, sigma >= 1.0); }
  bool IsCurved(double sigma, bool from_left) const {
    double w = 0;
    const VekFillBoundary& boundary = *side_.loop->Find(side_.ToS(sigma), from_left, w).boundary;
    return boundary.continuity >= 2 && boundary.comb.has_value();
  }

  /// The support's normal curvature across at sigma (along the frame's normal), as its comb gives it.
  double CurvatureAcross(double sigma) const { return CurvatureAcross(sigma, sigma >= 1.0); }
  double CurvatureAcross(double sigma, bool from_left) const {
    double w = 0;
    const Loop::Piece& piece = side_.loop->Find(side_.ToS(sigma), from_left, w);
    return piece.boundary->comb->Eval(w).curvature.Dot((*Frame(sigma, from_left))[2]);
  }

 private:
  /// The cross derivative's components in the frame at a node, from its left and from its right, the tooth's
  /// without the swell. Between nodes they run linearly; at a node both sides give the same vector.
  struct Node {
    double sigma;
    std::array<double, 3> left, right;
  };

  /// The second cross derivative's components in the frame at a node, on one side of it, and, where that side is
  /// curvature-continuous, the normal part that its support asks for there.
  struct SecondSide {
    std::array<double, 3> parts;
    std::optional<double> wanted;
    double Correction() const { return wanted ? parts[2] - *wanted : 0.0; }
  };
  struct SecondNode {
    double sigma;
    SecondSide left, right;
  };

  /// A sigma that misses a node by a rounding (as 1 - v does on the sides that run against the patch's parameter) is
  /// the node's, so that the node and the loop agree on the side of it that they take.
  double AtNode(double sigma) const {
    for (const Node& node : nodes_) {
      if (std::abs(sigma - node.sigma) <= 1e-12) return node.sigma;
    }
    return sigma;
  }

  /// The tension swells the cross derivative towards the middle of the side and leaves it at the corners.
  double Swell(double sigma, bool from_left) const {
    double w = 0;
    const double tension = side_.loop->Find(side_.ToS(sigma), from_left, w).boundary->tension;
    return 1 + (tension - 1) * 4 * sigma * (1 - sigma);
  }

  /// The nodes: the corners of the patch, with the neighbours' derivatives, and every junction of the loop inside
  /// the side. Where curves meet at an angle, or with other tensions, the frame or the swell changes at once: the
  /// node takes the mean of what the two sides would give there, so that the field stays continuous. Where they meet
  /// smoothly that mean is what the field from corner to corner gives, which the nodes then reproduce.
  void BuildNodes() {
    if (!start_frame_ || !end_frame_) return;
    const std::array<double, 3> a = Components(start_, *start_frame_), b = Components(end_, *end_frame_);
    const auto corner_to_corner = [&](double sigma, bool from_left, const std::array<VekMathVector, 3>& frame) {
      const double swell = Swell(sigma, from_left);
      VekMathVector cross;
      for (int k = 0; k < 3; ++k) cross += ((1 - sigma) * a[k] + sigma * b[k]) * (k == 1 ? swell : 1.0) * frame[k];
      return cross;
    };
    std::vector<Node> nodes{{0.0, a, a}};
    for (double sigma : side_.Junctions()) {
      const std::optional<std::array<VekMathVector, 3>> left = Frame(sigma, true), right = Frame(sigma, false);
      if (!left || !right) return;
      const VekMathVector mean = 0.5 * (corner_to_corner(sigma, true, *left) + corner_to_corner(sigma, false, *right));
      std::array<double, 3> from_left = Components(mean, *left), from_right = Components(mean, *right);
      from_left[1] /= Swell(sigma, true);
      from_right[1] /= Swell(sigma, false);
      nodes.push_back({sigma, from_left, from_right});
    }
    nodes.push_back({1.0, b, b});
    nodes_ = std::move(nodes);
  }

  /// The second field's nodes, at the same places as the first's. At a corner of the patch the second cross
  /// derivative is the neighbouring side's own second derivative. At a junction the node is one vector: the mean of
  /// what the two curves would give there (their parts along the tangent and the tooth from corner to corner in their
  /// own frames), whose normal part is what the curvature-continuous ones ask for. Across a junction where the loop
  /// has a corner the frame turns at once, and a field from corner to corner would jump there.
  void BuildSecondNodes() {
    if (!start_frame_ || !end_frame_) return;
    const auto side_at = [&](double sigma, bool from_left, const std::array<double, 3>& parts) {
      return SecondSide{
          parts, IsCurved(sigma, from_left) ? std::optional(WantedNormalSecond(sigma, from_left)) : std::nullopt};
    };
    const SecondSide a = side_at(0.0, false, Components(second_start_, *start_frame_));
    const SecondSide b = side_at(1.0, true, Components(second_end_, *end_frame_));
    std::vector<SecondNode> nodes{{0.0, a, a}};
    for (double sigma : side_.Junctions()) {
      const std::optional<std::array<VekMathVector, 3>> left = Frame(sigma, true), right = Frame(sigma, false);
      if (!left || !right) return;
      std::array<VekMathVector, 3> frames[2] = {*left, *right};
      std::optional<double> wanted[2];
      double normal = 0, normals = 0, plain = 0;
      VekMathVector mean;
      for (int k = 0; k < 2; ++k) {
        const bool from_left = k == 0;
        if (IsCurved(sigma, from_left)) {
          wanted[k] = WantedNormalSecond(sigma, from_left);
          normal += *wanted[k] + (1 - sigma) * a.Correction() + sigma * b.Correction();
          normals += 1;
        }
        plain += (1 - sigma) * a.parts[2] + sigma * b.parts[2];
        for (int i = 0; i < 2; ++i) mean += 0.5 * ((1 - sigma) * a.parts[i] + sigma * b.parts[i]) * frames[k][i];
      }
      // The normal part: what the curvature-continuous curves ask for, else what runs from corner to corner. The
      // frames' normals are one where the supports meet smoothly.
      const double along_normal = normals > 0 ? normal / normals : plain / 2;
      const VekMathVector normal_of = (frames[0][2] + frames[1][2]).Normalized();
      mean += (along_normal - mean.Dot(normal_of)) * normal_of;
      nodes.push_back({sigma, {Components(mean, frames[0]), wanted[0]}, {Components(mean, frames[1]), wanted[1]}});
    }
    nodes.push_back({1.0, b, b});
    second_nodes_ = std::move(nodes);
  }

  /// The support's second fundamental form on the first cross derivative X = a t + b tooth, along the frame's
  /// normal: a^2 II(t, t) + 2 a b II(t, tooth) + b^2 II(tooth, tooth). II(t, t) is the boundary's own normal curvature,
  /// II(t, tooth) the turn of the normal along it (its geodesic torsion) and II(tooth, tooth) the comb's curvature.
  /// At a junction `from_left` takes the curve that ends there.
  double WantedNormalSecond(double sigma, bool from_left) const {
    const std::array<VekMathVector, 3> frame = *Frame(sigma, from_left);
    const VekMathVector cross = Eval(sigma);
    const double a = cross.Dot(frame[0]), b = cross.Dot(frame[1]);
    const double speed = side_.Derivative(sigma, from_left).Norm();
    const double along = side_.Second(sigma, from_left).Dot(frame[2]) / (speed * speed);
    const double torsion = -NormalTurn(sigma, from_left).Dot(frame[1]) / speed;
    return a * a * along + 2 * a * b * torsion + b * b * CurvatureAcross(sigma, from_left);
  }

  /// d / d sigma of the frame's normal, from the curve's first two derivatives and the comb's: with t = C' / |C'|,
  /// the tooth the unit part y of the comb's vector x square to t, and the normal t x tooth.
  VekMathVector NormalTurn(double sigma, bool from_left) const {
    double w = 0;
    const Loop::Piece& piece = side_.loop->Find(side_.ToS(sigma), from_left, w);
    const VekMathVector d1 = side_.Derivative(sigma, from_left), d2 = side_.Second(sigma, from_left);
    const double speed = d1.Norm();
    const VekMathVector t = d1 / speed;
    const VekMathVector dt = (d2 - d2.Dot(t) * t) / speed;
    const VekMathVector x = piece.boundary->comb->Eval(w).cross;
    const VekMathVector dx = piece.boundary->comb->EvalCrossDerivative(w, from_left) * (side_.length / piece.length);
    const VekMathVector y = x - x.Dot(t) * t;
    const VekMathVector dy = dx - (dx.Dot(t) + x.Dot(dt)) * t - x.Dot(t) * dt;
    const double size = y.Norm();
    const VekMathVector tooth = y / size;
    const VekMathVector dtooth = (dy - dy.Dot(tooth) * tooth) / size;
    return dt.Cross(tooth) + t.Cross(dtooth);
  }
  double WantedNormalSecond(double sigma) const { return WantedNormalSecond(sigma, sigma >= 1.0); }

  static std::array<double, 3> Components(const VekMathVector& vector, const std::array<VekMathVector, 3>& frame) {
    return {vector.Dot(frame[0]), vector.Dot(frame[1]), vector.Dot(frame[2])};
  }

  Side side_;
  VekMathVector start_, end_, second_start_, second_end_;
  /// By field (first, second), end, order of the derivative and axis: what `Adjust` added.
  std::array<std::array<std::array<std::array<double, 3>, 2>, 2>, 2> adjustments_{};
  std::array<double, 2> reach_{1, 1};  ///< see `Reach`
  std::array<bool, 2> adjusted_{};     ///< whether `Adjust` changed a field, by field
  std::optional<std::array<VekMathVector, 3>> start_frame_, end_frame_;
  std::vector<Node> nodes_;               ///< empty where a frame is missing: the field then runs from corner to corner
  std::vector<SecondNode> second_nodes_;  ///< empty where a frame is missing: the field then runs from corner to corner
};

/// Hermite's basis on [0, 1] for the value (i = 0), the first (1) and the second (2) derivative at end 0 or 1:
/// cubic for order 1, quintic for order 2.
double Hermite(int order, int end, int i, double t) {
  if (end == 1) return (i == 1 ? -1.0 : 1.0) * Hermite(order, 0, i, 1 - t);
  const double t2 = t * t, t3 = t2 * t;
  if (order <= 1) return i == 0 ? (2 * t - 3) * t2 + 1 : ((t - 2) * t + 1) * t;
  switch (i) {
    case 0:
      return 1 - t3 * (10 - 15 * t + 6 * t2);
    case 1:
      return t - t3 * (6 - 8 * t + 3 * t2);
    default:
      return 0.5 * t2 * (1 - 3 * t + 3 * t2 - t3);
  }
}

/// The derivative of order `k` (1 or 2) of f at t = 0 or 1, by one-sided differences into [0, 1]. Their error is the
/// patch's along every side, weighted by Hermite's functions, so the steps are small: the fields are evaluated
/// without differences inside them, and their rounding stays far below what steps ten times larger would miss by.
template <class F>
VekMathVector EndDerivative(const F& f, double t, int k) {
  const double s = t <= 0.5 ? 1.0 : -1.0;
  if (k == 1) {
    const double h = 1e-5;
    return s * (-3.0 * f(t) + 4.0 * f(t + s * h) - f(t + 2 * s * h)) / (2 * h);
  }
  const double h = 1e-4;
  return (2.0 * f(t) - 5.0 * f(t + s * h) + 4.0 * f(t + 2 * s * h) - f(t + 3 * s * h)) / (h * h);
}

/// The Hermite-blended Coons patch of four sides and their cross derivatives up to `order` (1: bicubic blending of
/// positions and first cross derivatives; 2: biquintic, with second cross derivatives too). Where the sides' mixed
/// corner derivatives disagree, each is Gregory's blend of the two, weighted by the distances to the sides raised to
/// the power 2 order - 1, so that along each side the patch keeps the derivatives across that the side asks for.
class CoonsPatch {
 public:
  CoonsPatch(const std::array<Side, 4>& sides, int order) : sides_(sides), order_(order) {
    for (int k = 0; k < 4; ++k) {
      const Side& before = sides[(k + 3) % 4];
      const Side& after = sides[(k + 1) % 4];
      fields_.emplace_back(sides[k], -1.0 * before.Derivative(1.0), after.Derivative(0.0), before.Second(1.0),
                           after.Second(0.0));
    }
    if (order_ >= 2) MakeCornersAgree();
    // The corner data that the boundaries fix: the corner's point and the cross derivatives of each side there. The
    // cross fields end on the neighbouring sides' own derivatives, so that each side's Hermite terms cancel along it
    // and the patch runs exactly on its boundary.
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        for (int i = 0; i <= order_; ++i) {
          for (int j = 0; j <= order_; ++j) {
            Mixed& mixed = corners_[a][b][i][j];
            if (i == 0) {
              mixed.along_u = mixed.along_v = AcrossV(b, j, a);
            } else if (j == 0) {
              mixed.along_u = mixed.along_v = AcrossU(a, i, b);
            } else {
              // What the u = a side's i-th cross field turns by along v, and what the v = b side's j-th turns by
              // along u.
              mixed.along_v = EndDerivative([&](double v) { return AcrossU(a, i, v); }, b, j);
              mixed.along_u = EndDerivative([&](double u) { return AcrossV(b, j, u); }, a, i);
            }
          }
        }
      }
    }
  }

  VekMathPoint Eval(double u, double v) const {
    VekMathVector s;
    for (int e = 0; e < 2; ++e) {
      for (int i = 0; i <= order_; ++i) s += Hermite(order_, e, i, u) * AcrossU(e, i, v);
      for (int j = 0; j <= order_; ++j) s += Hermite(order_, e, j, v) * AcrossV(e, j, u);
    }
    const int power = 2 * order_ - 1;
    for (int a = 0; a < 2; ++a) {
      const double du = std::pow(a == 0 ? u : 1 - u, power);
      for (int b = 0; b < 2; ++b) {
        const double dv = std::pow(b == 0 ? v : 1 - v, power);
        for (int i = 0; i <= order_; ++i) {
          for (int j = 0; j <= order_; ++j) {
            const Mixed& mixed = corners_[a][b][i][j];
            // Along the side v = b (dv = 0) the value is the one the u-sides' fields turn by, and the other way.
            const VekMathVector value = du + dv <= 0 ? 0.5 * (mixed.along_u + mixed.along_v)
                                                     : (du * mixed.along_v + dv * mixed.along_u) / (du + dv);
            s -= Hermite(order_, a, i, u) * Hermite(order_, b, j, v) * value;
          }
        }
      }
    }
    return {s.x, s.y, s.z};
  }

  /// Where the point at s of the loop lies on the patch.
  static VekSurParam ToPatch(int side, double sigma) {
    switch (side) {
      case 0:
        return {sigma, 0};
      case 1:
        return {1, sigma};
      case 2:
        return {1 - sigma, 1};
      default:
        return {0, 1 - sigma};
    }
  }

  const CrossField& GetField(int side) const { return fields_[side]; }

 private:
  struct Mixed {
    VekMathVector along_u, along_v;
  };

  static VekMathVector Vec(const VekMathPoint& p) { return {p.x, p.y, p.z}; }

  /// The mixed derivative d^(i + j) / du^i dv^j at the corner (a, b) as the side u = a gives it (its i-th cross field
  /// turning along v) and as the side v = b gives it (its j-th field turning along u).
  std::pair<VekMathVector, VekMathVector> MixedAt(int a, int b, int i, int j) const {
    return {EndDerivative([&](double v) { return AcrossU(a, i, v); }, b, j),
            EndDerivative([&](double u) { return AcrossV(b, j, u); }, a, i)};
  }

  /// Makes the cross fields of the two sides at each corner give one set of mixed derivatives (twists) there, up to
  /// the second order across each: the compatibility conditions of a curvature-continuous patch. Without them the
  /// corner terms are Gregory's rational blends, whose derivatives grow without bound towards the corner, and the
  /// patch meets the curvature across only in the limit. The parts of the twists in the tangent plane are free: each
  /// field is adjusted near the corner so that both take the mean (or, beside a side that the comb does not rule,
  /// that side takes the ruled one's). Their normal parts follow from the supports and agree where the neighbours
  /// meet smoothly at the corner. Adjusting the first derivatives changes the second ones, and the first fields the
  /// normal part of the second: the twists are made to agree order by order, (1, 1), then (1, 2) and (2, 1), then
  /// (2, 2), each from the fields as the previous orders left them.
  void MakeCornersAgree() {
    const std::array<std::vector<std::pair<int, int>>, 3> orders{{{{1, 1}}, {{1, 2}, {2, 1}}, {{2, 2}}}};
    for (const std::vector<std::pair<int, int>>& stage : orders) {
      struct Change {
        int side, field, end, order;
        VekMathVector by;
      };
      std::vector<Change> changes;
      for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
          // The side u = a runs by sigma = v (side 1) or 1 - v (side 3); the side v = b by u (side 0) or 1 - u
          // (side 2). Their first fields point into the patch: along +u or +v at a = 0 or b = 0.
          const int u_side = a == 0 ? 3 : 1, v_side = b == 0 ? 0 : 2;
          const double u_sense = a == 0 ? -1.0 : 1.0, v_sense = b == 0 ? 1.0 : -1.0;
          const int u_end = a == 0 ? (b == 0 ? 1 : 0) : b, v_end = b == 0 ? a : (a == 0 ? 1 : 0);
          const bool u_ruled = fields_[u_side].Frame(u_end).has_value();
          const bool v_ruled = fields_[v_side].Frame(v_end).has_value();
          for (const auto& [i, j] : stage) {
            const auto [from_u, from_v] = MixedAt(a, b, i, j);
            const double u_share = u_ruled == v_ruled ? 0.5 : (u_ruled ? 0.0 : 1.0);
            const VekMathVector target = from_u + u_share * (from_v - from_u);
            // d^j / dv^j of the u-side's i-th field is (d sigma / dv)^j times its j-th derivative by sigma, and its
            // first field enters with the sign of its sense.
            const double u_factor = (i == 1 ? (a == 0 ? 1.0 : -1.0) : 1.0) * std::pow(u_sense, j);
            const double v_factor = (j == 1 ? (b == 0 ? 1.0 : -1.0) : 1.0) * std::pow(v_sense, i);
            changes.push_back({u_side, i - 1, u_end, j, u_factor * (target - from_u)});
            changes.push_back({v_side, j - 1, v_end, i, v_factor * (target - from_v)});
          }
        }
      }
      for (const Change& change : changes)
        fields_[change.side].Adjust(change.field, change.end, change.order, change.by);
    }
  }

  /// The i-th derivative by u of the patch on its side u = e (left for 0, right for 1), by v.
  VekMathVector AcrossU(int e, int i, double v) const {
    const Side& side = sides_[e == 0 ? 3 : 1];
    const CrossField& field = fields_[e == 0 ? 3 : 1];
    const double sigma = e == 0 ? 1 - v : v;
    // The fields point into the patch: along +u on the left, along -u on the right.
    if (i == 0) return Vec(side.Point(sigma));
    if (i == 1) return (e == 0 ? 1.0 : -1.0) * field.Eval(sigma);
    return field.EvalSecond(sigma);
  }

  /// The j-th derivative by v of the patch on its side v = e (bottom for 0, top for 1), by u.
  VekMathVector AcrossV(int e, int j, double u) const {
    const Side& side = sides_[e == 0 ? 0 : 2];
    const CrossField& field = fields_[e == 0 ? 0 : 2];
    const double sigma = e == 0 ? u : 1 - u;
    if (j == 0) return Vec(side.Point(sigma));
    if (j == 1) return (e == 0 ? 1.0 : -1.0) * field.Eval(sigma);
    return field.EvalSecond(sigma);
  }

  std::array<Side, 4> sides_;
  int order_;
  std::vector<CrossField> fields_;
  std::array<std::array<std::array<std::array<Mixed, 3>, 3>, 2>, 2> corners_{};
};

/// The number by which messages name the boundary at `place` in the loop.
std::size_t NumberOf(const std::vector<VekFillBoundary>& loop, std::size_t place) {
  return loop[place].number > 0 ? static_cast<std::size_t>(loop[place].number) : place + 1;
}

void RequireClosed(const std::vector<VekFillBoundary>& loop, double gap) {
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const VekMathPoint end = loop[i].curve->GetEndPoint();
    const VekMathPoint next = loop[(i + 1) % loop.size()].curve->GetStartPoint();
    if (end.DistanceTo(next) > gap) {
      VekThrow<VekTopOpInError>("TopOpInFillOpenLoop",
                                VekText("boundary ", NumberOf(loop, i), " ends ", end.DistanceTo(next),
                                        " away from the start of the next one, more than the gap tolerance ", gap));
    }
  }
}

/// The least distance between the segments ab and cd of space (by the closest points of their lines, clamped).
double SegmentDistance(const VekMathPoint& a, const VekMathPoint& b, const VekMathPoint& c, const VekMathPoint& d) {
  const VekMathVector u = b - a, v = d - c, w = a - c;
  const double uu = u.Dot(u), vv = v.Dot(v), uv = u.Dot(v), uw = u.Dot(w), vw = v.Dot(w);
  const double denominator = uu * vv - uv * uv;
  double s = 0;
  double t = 0;
  if (uu <= 0 && vv <= 0) return a.DistanceTo(c);
  if (uu <= 0) {
    t = std::clamp(vw / vv, 0.0, 1.0);
  } else if (vv <= 0) {
    s = std::clamp(-uw / uu, 0.0, 1.0);
  } else {
    s = denominator > 1e-14 * uu * vv ? std::clamp((uv * vw - vv * uw) / denominator, 0.0, 1.0) : 0.0;
    t = (uv * s + vw) / vv;
    if (t < 0 || t > 1) {
      t = std::clamp(t, 0.0, 1.0);
      s = std::clamp((uv * t - uw) / uu, 0.0, 1.0);
    }
  }
  return (a + s * u).DistanceTo(c + t * v);
}

/// Where two pieces of curve come nearest.
struct Nearest {
  double distance = VekMathInfinite;
  VekMathPoint on_first, on_second;
};

/// Gauss-Newton from (s, t), from the nearest pair `best` found so far.
Nearest Descend(const VekCurve& first, const VekCrvLimits& first_limits, const VekCurve& second,
                const VekCrvLimits& second_limits, double s, double t, Nearest best) {
  for (int iteration = 0; iteration < 30 && best.distance > 0; ++iteration) {
    const VekCrvEvalResult a = first.Eval(s, 1), b = second.Eval(t, 1);
    const VekMathVector gap = a.point - b.point;
    // Minimise |gap + ds a' - dt b'|^2.
    const double aa = a.d1.Dot(a.d1), bb = b.d1.Dot(b.d1), ab = a.d1.Dot(b.d1);
    const double ga = gap.Dot(a.d1), gb = gap.Dot(b.d1);
    const double determinant = aa * bb - ab * ab;
    if (!(determinant > 1e-24 * aa * bb)) break;
    const double ds = (-ga * bb + gb * ab) / determinant, dt = (gb * aa - ga * ab) / determinant;
    const double next_s = first_limits.Clamp(s + ds), next_t = second_limits.Clamp(t + dt);
    const VekMathPoint p = first.EvalPoint(next_s), q = second.EvalPoint(next_t);
    const double distance = p.DistanceTo(q);
    if (!(distance < best.distance)) break;
    best = {distance, p, q};
    s = next_s;
    t = next_t;
  }
  return best;
}

/// The approach of two curves made exact where they cross at a shallow angle: there the curve-curve distance may stop
/// where the slope of the distance looks level, which leaves a gap up to its epsilon over the sine of the angle, or
/// keep the bottom of a shallow dip beside the crossing. Gauss-Newton steps on the difference of the two points, kept
/// within the limits, from the approach and from the middles of the two pieces, take it down to rounding; a step that
/// brings the points no nearer is not taken, so pieces that do not meet keep their distance.
Nearest RefineApproach(const VekCurve& first, const VekCrvLimits& first_limits, const VekCurve& second,
                       const VekCrvLimits& second_limits, const VekCurveApproach& approach) {
  Nearest best{approach.distance, approach.first_point, approach.second_point};
  const Nearest from_middles =
      Descend(first, first_limits, second, second_limits, first_limits.Middle(), second_limits.Middle(),
              {first.EvalPoint(first_limits.Middle()).DistanceTo(second.EvalPoint(second_limits.Middle())),
               first.EvalPoint(first_limits.Middle()), second.EvalPoint(second_limits.Middle())});
  best = Descend(first, first_limits, second, second_limits, approach.first_param, approach.second_param, best);
  return from_middles.distance < best.distance ? from_middles : best;
}

/// The shares of the places at `distances` (ascending) along a boundary from where its arc `corner` starts (the
/// number of arcs: its end), forwards or backwards, measured by length on the curves whatever the speed of their
/// parameters. Distances that reach the boundary's end give none.
std::vector<double> SharesFromCorner(const VekFrFLengthMap& map, int corner, bool forwards,
                                     const std::vector<double>& distances) {
  const VekFrFCompositeCurve& curve = map.GetCurve();
  const std::vector<double> junctions = map.GetJunctions();
  const int count = curve.GetNbCurves();
  const auto bound = [&](int end) { return end == 0 ? 0.0 : end == count ? 1.0 : junctions[end - 1]; };
  std::vector<double> shares;
  double passed = 0;  // the length from the corner to the near end of arc `index`
  for (int index = forwards ? corner : corner - 1; index >= 0 && index < count && shares.size() < distances.size();
       index += forwards ? 1 : -1) {
    const double length = (bound(index + 1) - bound(index)) * map.GetLength();
    if (distances[shares.size()] - passed < length) {
      const VekFrFArc& arc = curve.GetArc(index);
      const VekArcLength lengths(*arc.curve, arc.limits);
      while (shares.size() < distances.size() && distances[shares.size()] - passed < length) {
        const double into = distances[shares.size()] - passed;
        // The arc's parameter runs from its low limit in the sense of travel when its orientation is positive.
        const double from_low = forwards == (arc.orientation > 0) ? into : lengths.GetLength() - into;
        shares.push_back(map.ToShare({index, lengths.ParamAt(from_low)}));
      }
    }
    passed += length;
  }
  return shares;
}

/// The poles, divided by their weights, of a spline written in coordinates multiplied by the weights, the weight
/// last; none where a weight has come to zero or below, by rounding.
std::optional<std::vector<std::array<double, 3>>> PolesOf(const VekSpline& spline) {
  const int dimension = spline.GetDimension();
  const std::vector<double>& c = spline.GetCoefficients();
  std::vector<std::array<double, 3>> poles;
  poles.reserve(c.size() / dimension);
  for (std::size_t i = 0; i + dimension <= c.size(); i += dimension) {
    const double w = c[i + dimension - 1];
    if (!(w > 0)) return std::nullopt;
    std::array<double, 3> pole{};
    for (int d = 0; d + 1 < dimension; ++d) pole[d] = c[i + d] / w;
    poles.push_back(pole);
  }
  return poles;
}

/// A spline in coordinates multiplied by the weights, the weight last, on clamped knots.
VekSpline Homogeneous(const VekKnotVector& knots, const std::vector<std::array<double, 3>>& points,
                      const std::vector<double>& weights, int dimension) {
  std::vector<double> coefficients;
  coefficients.reserve((dimension + 1) * points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double w = weights.empty() ? 1.0 : weights[i];
    for (int d = 0; d < dimension; ++d) coefficients.push_back(w * points[i][d]);
    coefficients.push_back(w);
  }
  return {knots.degree, dimension + 1, knots.GetSequence(), std::move(coefficients)};
}

/// The control polygon of an arc of the ellipse centre + first cos(a) + second sin(a) from angle `from` to `to`, in
/// arcs of at most a right angle: each is the rational quadratic whose middle pole, where the end tangents meet, has
/// the positive weight cos of half its angle.
template <class Point, class At>
std::vector<Point> EllipsePolygon(double from, double to, const At& at, const Point& centre) {
  const int arcs = std::max(1, static_cast<int>(std::ceil((to - from) / VekPIBY2)));
  std::vector<Point> poles{at(from)};
  for (int k = 0; k < arcs; ++k) {
    const double a = from + (to - from) * k / arcs, b = from + (to - from) * (k + 1) / arcs;
    const double half = (b - a) / 2;
    poles.push_back(centre + (at(a + half) - centre) * (1 / std::cos(half)));
    poles.push_back(at(b));
  }
  return poles;
}

/// A B-spline net of vectors, its poles along u first, and the net of its derivative along u or along v, whose poles
/// are the divided differences of its poles. A curve is a net of one column of degree 0 along v.
struct DerivativeNet {
  std::vector<double> u, v;  // knot sequences
  int p, q;                  // degrees
  std::vector<VekMathVector> poles;

  int Columns() const { return static_cast<int>(v.size()) - q - 1; }
  int Rows() const { return static_cast<int>(u.size()) - p - 1; }

  DerivativeNet Derived(bool along_u) const {
    DerivativeNet next = *this;
    const int rows = Rows(), columns = Columns();
    const int degree = along_u ? p : q;
    const std::vector<double>& knots = along_u ? u : v;
    if (degree == 0) {
      next.poles.assign(1, VekMathVector(0, 0, 0));
      next.u = {0, 1};
      next.v = {0, 1};
      next.p = next.q = 0;
      return next;
    }
    const int new_rows = along_u ? rows - 1 : rows, new_columns = along_u ? columns : columns - 1;
    next.poles.assign(static_cast<std::size_t>(new_rows) * new_columns, VekMathVector(0, 0, 0));
    for (int i = 0; i < new_rows; ++i) {
      for (int j = 0; j < new_columns; ++j) {
        const int k = along_u ? i : j;
        const double span = knots[k + degree + 1] - knots[k + 1];
        const VekMathVector& high = poles[(along_u ? i + 1 : i) * columns + (along_u ? j : j + 1)];
        const VekMathVector& low = poles[i * columns + j];
        next.poles[i * new_columns + j] = span > 0 ? degree / span * (high - low) : VekMathVector(0, 0, 0);
      }
    }
    std::vector<double>& trimmed = along_u ? next.u : next.v;
    trimmed.assign(knots.begin() + 1, knots.end() - 1);
    (along_u ? next.p : next.q) = degree - 1;
    return next;
  }

  double Largest() const {
    double most = 0;
    for (const VekMathVector& pole : poles) most = std::max(most, pole.Norm());
    return most;
  }
};

/// Bounds of the first derivatives along u and v and of the second along uu, uv and vv.
struct DerivativeBounds {
  double u = 0, v = 0, uu = 0, uv = 0, vv = 0;
};

/// Bounds of the derivatives of a B-spline curve or surface over its whole domain, on clamped knots: each derivative
/// is a B-spline whose poles are those of the derivative net, and every value a convex mixture of them, so their
/// largest norm bounds it. A rational one is S = H / w, H the B-spline of the poles times their weights and w that
/// of the weights. With positive weights w is a convex mixture of them, so w >= the least weight, and S lies in the
/// hull of the poles, so |S - c| <= r, the poles' largest distance from their centre c. G = H - c w, the B-spline
/// of the poles w_i (P_i - c), is w (S - c); deriving it gives, each term bounded by its net's largest pole:
///   S_u  = (G_u - w_u (S - c)) / w,
///   S_uu = (G_uu - 2 w_u S_u - w_uu (S - c)) / w,
///   S_uv = (G_uv - w_u S_v - w_v S_u - w_uv (S - c)) / w,
/// and the same along v. A weight at or below zero leaves w free to vanish: none.
std::optional<DerivativeBounds> SplineDerivativeBounds(DerivativeNet net, const std::vector<VekMathPoint>& points,
                                                       const std::vector<double>& weights) {
  const auto bound = [](const DerivativeNet& of) {
    const DerivativeNet du = of.Derived(true), dv = of.Derived(false);
    return DerivativeBounds{du.Largest(), dv.Largest(), du.Derived(true).Largest(), du.Derived(false).Largest(),
                            dv.Derived(false).Largest()};
  };
  net.poles.clear();
  if (weights.empty()) {
    for (const VekMathPoint& point : points) net.poles.push_back(point.AsVector());
    return bound(net);
  }
  double least = std::numeric_limits<double>::infinity();
  for (const double weight : weights) least = std::min(least, weight);
  if (!(least > 0)) return std::nullopt;
  VekMathPoint low = points.front(), high = low;
  for (const VekMathPoint& point : points) {
    low = {std::min(low.x, point.x), std::min(low.y, point.y), std::min(low.z, point.z)};
    high = {std::max(high.x, point.x), std::max(high.y, point.y), std::max(high.z, point.z)};
  }
  const VekMathPoint centre((low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2);
  double reach = 0;
  DerivativeNet weight_net = net;
  for (std::size_t i = 0; i < points.size(); ++i) {
    reach = std::max(reach, points[i].DistanceTo(centre));
    net.poles.push_back(weights[i] * (points[i] - centre));
    weight_net.poles.emplace_back(weights[i], 0, 0);
  }
  const DerivativeBounds g = bound(net), w = bound(weight_net);
  DerivativeBounds s;
  s.u = (g.u + w.u * reach) / least;
  s.v = (g.v + w.v * reach) / least;
  s.uu = (g.uu + 2 * w.u * s.u + w.uu * reach) / least;
  s.uv = (g.uv + w.u * s.v + w.v * s.u + w.uv * reach) / least;
  s.vv = (g.vv + 2 * w.v * s.v + w.vv * reach) / least;
  if (!std::isfinite(s.uu + s.uv + s.vv + s.u + s.v)) return std::nullopt;
  return s;
}

/// Bounds of a B-spline surface's second derivatives as a bilinear form, span pair by span pair, on clamped knots.
/// Over the span [u_a, u_a+1) x [v_b, v_b+1) a B-spline of degrees p, q is a convex mixture of its poles (i, j) with
/// a - p <= i <= a and b - q <= j <= b, and its derivative net, t times derived along u and s along v, of its poles
/// with a - p <= i <= a - t and b - q <= j <= b - s: so the bounds of `SplineDerivativeBounds` hold over the span
/// with every maximum and the least weight taken over those poles only, c the centre of all the poles. A box of
/// parameters is bounded by the largest over the span pairs it meets; along a periodic direction by all of them,
/// since the box may lie in another period.
class SplineCurvatureTable {
 public:
  /// None when a weight is at or below zero.
  static std::optional<SplineCurvatureTable> Of(const VekNurbsSurface& surface) {
    const VekNurbsSurfaceData& given = surface.GetData();
    SplineCurvatureTable table;
    table.whole_u_ = given.u_knots.periodic;
    table.whole_v_ = given.v_knots.periodic;
    const VekNurbsSurfaceData data = Subdivided(VekWithoutPeriods(given));
    const std::vector<double> u = data.u_knots.GetSequence(), v = data.v_knots.GetSequence();
    const int p = data.u_knots.degree, q = data.v_knots.degree;
    DerivativeNet net{u, v, p, q, {}};
    const bool rational = !data.weights.empty();
    VekMathPoint centre;
    if (rational) {
      if (!(*std::ranges::min_element(data.weights) > 0)) return std::nullopt;
      VekMathPoint low = data.points.front(), high = low;
      for (const VekMathPoint& point : data.points) {
        low = {std::min(low.x, point.x), std::min(low.y, point.y), std::min(low.z, point.z)};
        high = {std::max(high.x, point.x), std::max(high.y, point.y), std::max(high.z, point.z)};
      }
      centre = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    }
    DerivativeNet weight_net = net;
    for (std::size_t k = 0; k < data.points.size(); ++k) {
      net.poles.push_back(rational ? data.weights[k] * (data.points[k] - centre) : data.points[k].AsVector());
      if (rational) weight_net.poles.emplace_back(data.weights[k], 0, 0);
    }
    // The nets of the first and second derivatives, and how often each is derived along u and along v.
    struct Derived {
      DerivativeNet net;
      int along_u, along_v;
    };
    const auto derive = [](const DerivativeNet& of) {
      const DerivativeNet du = of.Derived(true), dv = of.Derived(false);
      return std::array<Derived, 5>{
          {{du, 1, 0}, {dv, 0, 1}, {du.Derived(true), 2, 0}, {du.Derived(false), 1, 1}, {dv.Derived(false), 0, 2}}};
    };
    const std::array<Derived, 5> g = derive(net);
    const std::optional<std::array<Derived, 5>> w =
        rational ? std::optional<std::array<Derived, 5>>(derive(weight_net)) : std::nullopt;
    const auto spans_of = [](const std::vector<double>& knots, int degree, std::vector<Span>& spans) {
      const int count = static_cast<int>(knots.size()) - degree - 1;
      for (int a = degree; a < count; ++a) {
        if (knots[a] < knots[a + 1]) spans.push_back({a, knots[a]});
      }
    };
    spans_of(u, p, table.u_spans_);
    spans_of(v, q, table.v_spans_);
    if (table.u_spans_.empty() || table.v_spans_.empty()) return std::nullopt;
    // The largest norm of the poles of `of` that count over the span pair (a, b).
    const auto largest = [&](const Derived& of, int a, int b) {
      const DerivativeNet& n = of.net;
      if (n.poles.size() == 1) return n.poles.front().Norm();  // a vanished derivative, or a single pole
      const int rows = n.Rows(), columns = n.Columns();
      double most = 0;
      for (int i = std::max(a - p, 0); i <= std::min(a - of.along_u, rows - 1); ++i) {
        for (int j = std::max(b - q, 0); j <= std::min(b - of.along_v, columns - 1); ++j)
          most = std::max(most, n.poles[static_cast<std::size_t>(i) * columns + j].Norm());
      }
      return most;
    };
    const int columns = static_cast<int>(v.size()) - q - 1;
    const auto form = [](double a, double b, double c) { return std::max(a + b, b + c); };
    for (const Span& su : table.u_spans_) {
      for (const Span& sv : table.v_spans_) {
        std::array<double, 5> gb{};
        for (std::size_t k = 0; k < 5; ++k) gb[k] = largest(g[k], su.index, sv.index);
        if (!rational) {
          table.bounds_.push_back(form(gb[2], gb[3], gb[4]));
          continue;
        }
        std::array<double, 5> wb{};
        for (std::size_t k = 0; k < 5; ++k) wb[k] = largest((*w)[k], su.index, sv.index);
        double least = std::numeric_limits<double>::infinity(), reach = 0;
        for (int i = su.index - p; i <= su.index; ++i) {
          for (int j = sv.index - q; j <= sv.index; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * columns + j;
            least = std::min(least, data.weights[k]);
            reach = std::max(reach, data.points[k].DistanceTo(centre));
          }
        }
        const double s_u = (gb[0] + wb[0] * reach) / least, s_v = (gb[1] + wb[1] * reach) / least;
        const double s_uu = (gb[2] + 2 * wb[0] * s_u + wb[2] * reach) / least;
        const double s_uv = (gb[3] + wb[0] * s_v + wb[1] * s_u + wb[3] * reach) / least;
        const double s_vv = (gb[4] + 2 * wb[1] * s_v + wb[4] * reach) / least;
        const double bound = form(s_uu, s_uv, s_vv);
        table.bounds_.push_back(std::isfinite(bound) ? bound : std::numeric_limits<double>::infinity());
      }
    }
    return table;
  }

  /// The bound over the span pairs that `box` meets; parameters beyond the knots count in the end spans.
  double Over(const VekSurLimits& box) const {
    const auto range = [](const std::vector<Span>& spans, const VekCrvLimits& limits, bool whole) {
      if (whole) return std::pair<std::size_t, std::size_t>(0, spans.size() - 1);
      // The last span that starts at or before a parameter, or the first.
      const auto at = [&](double t) {
        const auto after = std::ranges::upper_bound(spans, t, {}, &Span::low);
        return after == spans.begin() ? std::size_t{0} : static_cast<std::size_t>(after - spans.begin() - 1);
      };
      return std::pair<std::size_t, std::size_t>(at(limits.low), at(limits.high));
    };
    const auto [u_first, u_last] = range(u_spans_, box.u, whole_u_);
    const auto [v_first, v_last] = range(v_spans_, box.v, whole_v_);
    double most = 0;
    for (std::size_t a = u_first; a <= u_last; ++a) {
      for (std::size_t b = v_first; b <= v_last; ++b) most = std::max(most, bounds_[a * v_spans_.size() + b]);
    }
    return most;
  }

 private:
  /// At least this many spans along each direction: a surface of few spans, a Bezier patch above all, is written on
  /// more, exactly, by knot insertion. Its poles and weights then come closer to the surface and its weights, so the
  /// bounds shrink, most of all the least weight of a rational one, which the whole patch's poles can put far below
  /// the least the weight function takes.
  static constexpr int kLeastSpans = 8;

  static VekNurbsSurfaceData Subdivided(const VekNurbsSurfaceData& data) {
    const auto inner = [](const VekKnotVector& knots) {
      std::vector<double> distinct = knots.GetSequence();
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      std::vector<double> added;
      const int spans = static_cast<int>(distinct.size()) - 1;
      if (spans <= 0 || spans >= kLeastSpans) return added;
      const int parts = (kLeastSpans + spans - 1) / spans;
      for (int k = 0; k < spans; ++k) {
        for (int m = 1; m < parts; ++m) added.push_back(distinct[k] + (distinct[k + 1] - distinct[k]) * m / parts);
      }
      return added;
    };
    const std::vector<double> in_u = inner(data.u_knots), in_v = inner(data.v_knots);
    if (in_u.empty() && in_v.empty()) return data;
    const Handle(Geom_BSplineSurface) surface = vek::geometry::ToOcct(data);
    for (const double t : in_u) surface->InsertUKnot(t, 1, 0.0);
    for (const double t : in_v) surface->InsertVKnot(t, 1, 0.0);
    return vek::geometry::ToData(*surface);
  }

  struct Span {
    int index;  ///< of its first knot in the sequence
    double low;
  };
  std::vector<Span> u_spans_, v_spans_;
  std::vector<double> bounds_;  ///< by u span, then v span
  bool whole_u_ = false, whole_v_ = false;
};

/// A periodic B-spline curve written on clamped knots over its first period, exactly, by knot insertion.
VekNurbsCurveData ClampedOverFirstPeriod(const VekNurbsCurveData& data) {
  const Handle(Geom_BSplineCurve) clamped = vek::geometry::ToOcct(data);
  clamped->SetNotPeriodic();
  return vek::geometry::ToData(*clamped);
}

/// Bounds of a profile curve's speed and of its second derivative over the parameters `range`, and a hull of it
/// there: it lies within `spread` of the hull of `points`. None for the kinds that have none here.
struct ProfileBounds {
  double speed = 0, bend = 0;
  std::vector<VekMathPoint> points;
  double spread = 0;
};

std::optional<ProfileBounds> ProfileBoundsOf(const VekCurve& curve, const VekCrvLimits& range) {
  const VekCurve* leaf = &curve;
  if (const auto* edge = curve.As<VekEdgeCurve>()) leaf = &edge->GetLeafCurve();
  if (const std::optional<VekLineForm> line = leaf->AsLine()) {
    return ProfileBounds{line->velocity.Norm(), 0, {leaf->EvalPoint(range.low), leaf->EvalPoint(range.high)}, 0};
  }
  if (const auto* conic = leaf->As<VekConic>()) {
    // origin + first f(x) + second g(x), x = t / scale, the two vectors perpendicular.
    const VekConic::Shape& c = conic->GetShape();
    const double f = c.first.Norm(), g = c.second.Norm(), k = 1 / c.scale;
    const double x = std::max(std::abs(range.low), std::abs(range.high)) * k;
    if (leaf->As<VekParabola>()) {
      // f x^2 + g x: speed |2 f x + g| k, bend 2 f k^2.
      return ProfileBounds{(2 * f * x + g) * k, 2 * f * k * k, {c.origin}, f * x * x + g * x};
    }
    if (leaf->As<VekHyperbola>()) {
      // (cosh x, sinh x): the derivatives (sinh, cosh) and (cosh, sinh), each within hypot(f, g) cosh x.
      const double most = std::hypot(f, g) * std::cosh(x);
      return ProfileBounds{most * k, most * k * k, {c.origin}, most};
    }
    // (cos x, sin x): every derivative within the larger radius.
    const double most = std::max(f, g);
    return ProfileBounds{most * k, most * k * k, {c.origin}, most};
  }
  if (const auto* nurbs = leaf->As<VekNurbsCurve>()) {
    VekNurbsCurveData data = nurbs->GetData();
    if (data.knots.periodic) data = ClampedOverFirstPeriod(data);
    const std::optional<DerivativeBounds> bounds =
        SplineDerivativeBounds({data.knots.GetSequence(), {0, 1}, data.knots.degree, 0, {}}, data.points, data.weights);
    if (!bounds) return std::nullopt;
    // With positive weights the curve lies in the hull of its poles.
    return ProfileBounds{bounds->u, bounds->uu, data.points, 0};
  }
  return std::nullopt;
}

/// A bound of the second derivatives of a surface as a bilinear form, |S''(d, e)| <= bound |d| |e| for any d and e
/// in its parameter plane, over the parameters `box`; none for the kinds that have none here. The revolved
/// elementary surfaces are F(u / su, v / sv) of a meridian (r(s), h(s)) turned by the angle: F_aa has the norm |r|,
/// F_as |r'| and F_ss |(r'', h'')|, each bounded from the meridian's shape (a cone's radius, linear along a ruling,
/// within the box's v). An offset by d of one is revolved too, its meridian the basis's moved by d along its
/// normal: a cylinder's, a sphere's or a torus's minor radius grows by at most |d|, a cone's radius across its axis
/// too, its slope unchanged. A surface of revolution is R(v / s) C(u) of a profile C: S_uu = R C'', S_uv = axis x
/// R C' / s and S_vv is the part of R C across the axis, over s^2, within the profile's distance from it. A
/// tabulated cylinder C(u) + v d has S_uu = C'' and no other second derivative. B-spline surfaces are bounded span by
/// span, by `SplineCurvatureTable`.
std::optional<double> CurvatureBound(const VekSurface& surface, const VekSurLimits& box) {
  // The norm of the form [[a, b], [b, c]] with vector entries is within the largest sum of a row of the norms.
  const auto form = [](double a, double b, double c) { return std::max(a + b, b + c); };
  const VekSurface* basis = &surface;
  double grow = 0;
  if (const auto* offset = surface.As<VekOffsetSurface>()) {
    basis = &offset->GetBasisSurface();
    grow = std::abs(offset->GetOffset());
    if (!basis->As<VekElementarySurface>()) return std::nullopt;
  }
  if (basis->As<VekPlane>()) return 0.0;
  if (const auto* elementary = basis->As<VekElementarySurface>()) {
    const double su = elementary->GetScale(VekSurDirection::kU), sv = elementary->GetScale(VekSurDirection::kV);
    const auto revolved = [&](double r, double r1, double r2) {
      return form(r / (su * su), r1 / (su * sv), r2 / (sv * sv));
    };
    if (const auto* cylinder = basis->As<VekCylinder>()) return revolved(std::abs(cylinder->GetRadius()) + grow, 0, 0);
    if (const auto* cone = basis->As<VekCone>()) {
      const double slope = std::abs(std::sin(cone->GetHalfAngle()));
      const double along = std::max(std::abs(box.v.low), std::abs(box.v.high)) / sv;
      return revolved(std::abs(cone->GetRadius()) + along * slope + grow, slope, 0);
    }
    if (const auto* sphere = basis->As<VekSphere>()) {
      const double r = std::abs(sphere->GetRadius()) + grow;
      return revolved(r, r, r);
    }
    if (const auto* torus = basis->As<VekTorus>()) {
      const double minor = std::abs(torus->GetMinorRadius()) + grow;
      return revolved(std::abs(torus->GetMajorRadius()) + minor, minor, minor);
    }
    return std::nullopt;
  }
  if (const auto* tabulated = surface.As<VekTabulatedCylinder>()) {
    const std::optional<ProfileBounds> profile = ProfileBoundsOf(tabulated->GetProfile(), box.u);
    if (!profile) return std::nullopt;
    return profile->bend;
  }
  if (const auto* revolution = surface.As<VekRevolutionSurface>()) {
    const std::optional<ProfileBounds> profile = ProfileBoundsOf(revolution->GetProfile(), box.u);
    if (!profile) return std::nullopt;
    const VekMathLine axis(revolution->GetAxisOrigin(), revolution->GetAxisDirection());
    double away = 0;  // the distance from the axis is convex, so the hull's is within its points' largest
    for (const VekMathPoint& point : profile->points) away = std::max(away, point.DistanceTo(axis.Project(point)));
    const double s = revolution->GetScale();
    return form(profile->bend, profile->speed / s, (away + profile->spread) / (s * s));
  }
  return std::nullopt;
}

/// An upper bound of the length of a curve between two of its parameters, which comes down to the length as the two
/// close in: the loop check takes a piece as straight on it, so an estimate that may fall short would let a piece
/// bulge across another unseen. A line and a circle have their exact lengths. An ellipse's arc, cut into arcs of at
/// most a right angle, is a rational quadratic with positive weights, and a B-spline curve is written on clamped
/// knots over the piece, in coordinates multiplied by the weights: with positive weights either is never longer than
/// its control polygon, since inserting a knot replaces each corner of the polygon by points on its two sides, and
/// the polygons of finer and finer knots come down onto the curve. A parabola's and a hyperbola's arcs are quadratic
/// and rational quadratic curves with positive weights, bounded alike. A periodic curve or p-curve is first written
/// on clamped knots over its first period, exactly, by knot insertion. A weight that has come to zero or below, by
/// rounding, leaves no bound: the length counts as infinite, so the piece is cut further.
///
/// A curve on a surface S through a p-curve c has the length of the integral of |J(c) c'|, J = (Su, Sv). With J0 the
/// Jacobian at a point m of the domain, |J(x) - J0| <= K |x - m| for K a bound of the second derivatives, so the
/// length is within that of J0 c, a linear image of c and so never longer than the image of c's polygon, plus K r
/// times the length of c, never more than its polygon's, where r bounds the distance from m of the polygon's poles,
/// whose hull holds the piece. As the piece shrinks r goes to zero and the bound comes down to the length. A B-spline
/// surface's bound is taken over the spans that the box meets: coarser than over the box itself, but what it adds
/// shrinks with r all the same. Surfaces that have no bound here, and rational ones with a weight at or below zero, are
/// refused.
class LengthBound {
 public:
  LengthBound(const VekCurve& curve, std::size_t boundary) : boundary_(boundary) {
    const VekCurve* leaf = &curve;
    // An edge curve's leaf has its parameter.
    if (const auto* edge = curve.As<VekEdgeCurve>()) leaf = &edge->GetLeafCurve();
    if (const std::optional<VekLineForm> line = leaf->AsLine()) {
      speed_ = line->velocity.Norm();
    } else if (const std::optional<VekEllipseForm> ellipse = leaf->AsEllipse()) {
      if (ellipse->IsCircular()) {
        speed_ = ellipse->GetRadius() / ellipse->scale;
      } else {
        ellipse_ = ellipse;
      }
    } else if (const auto* parabola = leaf->As<VekParabola>()) {
      conic_ = parabola->GetShape();
      parabolic_ = true;
    } else if (const auto* hyperbola = leaf->As<VekHyperbola>()) {
      conic_ = hyperbola->GetShape();
    } else if (const auto* nurbs = leaf->As<VekNurbsCurve>()) {
      VekNurbsCurveData data = nurbs->GetData();
      if (data.knots.periodic) data = Clamped(data);
      std::vector<std::array<double, 3>> points;
      points.reserve(data.points.size());
      for (const VekMathPoint& point : data.points) points.push_back({point.x, point.y, point.z});
      spline_.emplace(Homogeneous(data.knots, points, data.weights, 3));
    } else if (const auto* pcurve = leaf->As<VekPCurve>()) {
      surface_ = &pcurve->GetSurface();
      // A B-spline surface's bound holds over its knots; where it is periodic, everywhere.
      if (const auto* nurbs_surface = surface_->As<VekNurbsSurface>()) {
        const VekNurbsSurfaceData data = nurbs_surface->GetData();
        if (!data.u_knots.periodic) domain_.u = data.u_knots.GetLimits();
        if (!data.v_knots.periodic) domain_.v = data.v_knots.GetLimits();
      }
      // A profile's bounds hold over its domain; where it is periodic, everywhere.
      const VekCurve* profile = nullptr;
      if (const auto* tabulated = surface_->As<VekTabulatedCylinder>()) profile = &tabulated->GetProfile();
      if (const auto* revolution = surface_->As<VekRevolutionSurface>()) profile = &revolution->GetProfile();
      if (profile && !profile->GetPeriod()) domain_.u = profile->GetMaxLimits();
      if (const auto* pline = pcurve->As<VekPLine>()) {
        p_line_ = {pline->GetOrigin(), pline->GetVelocity()};
      } else if (const auto* pconic = pcurve->As<VekPConic>()) {
        p_conic_ = pconic->GetShape();
      } else if (const auto* pnurbs = pcurve->As<VekPNurbs>()) {
        const VekPNurbsData uv = pnurbs->GetData();
        VekNurbsCurveData data{uv.knots, {}, uv.weights};
        for (const VekSurParam& point : uv.points) data.points.emplace_back(point.u, point.v, 0);
        if (data.knots.periodic) data = Clamped(data);
        std::vector<std::array<double, 3>> points;
        points.reserve(data.points.size());
        for (const VekMathPoint& point : data.points) points.push_back({point.x, point.y, 0});
        spline_.emplace(Homogeneous(data.knots, points, data.weights, 2));
      } else {
        Refuse("a kind of p-curve");
      }
      if (const auto* nurbs = surface_->As<VekNurbsSurface>()) {
        spline_table_ = SplineCurvatureTable::Of(*nurbs);
        if (!spline_table_) Refuse("a curve on a kind of surface");
      } else if (!CurvatureBound(*surface_, {{0, 0}, {0, 0}})) {
        Refuse("a curve on a kind of surface");
      }
    } else {
      Refuse("a kind of curve");
    }
  }

  /// The bound between `from` and `to`, in either order; infinite where none can be given.
  double operator()(double from, double to) const {
    const double low = std::min(from, to), high = std::max(from, to);
    if (!(high > low)) return 0;
    if (!period_) return Within(low, high);
    // Into the first period, and across its end onto its start.
    const double period = period_->Span();
    const double turn = std::floor((low - period_->low) / period) * period;
    const double start = low - turn, end = high - turn;
    if (end <= period_->high) return Within(start, end);
    return Within(start, period_->high) + Within(period_->low, std::min(end - period, period_->high));
  }

 private:
  static constexpr double kNoBound = std::numeric_limits<double>::infinity();

  /// A periodic curve written on clamped knots over its first period; the period kept.
  VekNurbsCurveData Clamped(const VekNurbsCurveData& data) {
    VekNurbsCurveData result = ClampedOverFirstPeriod(data);
    period_ = result.knots.GetLimits();
    return result;
  }

  /// The bound between `low` < `high`, within the first period of a periodic spline.
  double Within(double low, double high) const {
    if (surface_) return OnSurface(low, high);
    if (spline_) return Polygon(low, high);
    if (conic_) {
      // A parabola's arc is a quadratic Bezier curve: its middle pole is where the end tangents meet. A hyperbola's
      // is the rational quadratic with that middle pole and the weight cosh of half its span, positive for any arc.
      // Either is never longer than its control polygon.
      const VekConic::Shape& c = *conic_;
      const double a = low / c.scale, b = high / c.scale, m = (a + b) / 2, half = (b - a) / 2;
      const auto at = [&](double x) {
        return parabolic_ ? c.origin + x * x * c.first + x * c.second
                          : c.origin + std::cosh(x) * c.first + std::sinh(x) * c.second;
      };
      const VekMathPoint apex =
          parabolic_ ? c.origin + a * b * c.first + m * c.second
                     : c.origin + (std::cosh(m) * c.first + std::sinh(m) * c.second) * (1 / std::cosh(half));
      const double length = at(a).DistanceTo(apex) + apex.DistanceTo(at(b));
      return std::isfinite(length) ? length : kNoBound;
    }
    if (ellipse_) {
      const VekEllipseForm& e = *ellipse_;
      const auto at = [&](double angle) { return e.center + std::cos(angle) * e.first + std::sin(angle) * e.second; };
      const std::vector<VekMathPoint> poles = EllipsePolygon(low / e.scale, high / e.scale, at, e.center);
      double length = 0;
      for (std::size_t k = 1; k < poles.size(); ++k) length += poles[k - 1].DistanceTo(poles[k]);
      return length;
    }
    return speed_ * (high - low);
  }

  [[noreturn]] void Refuse(const char* kind) const {
    VekThrow<VekTopOpIntError>("TopOpIntAlgorithmFailed",
                               VekText("boundary ", boundary_, " is ", kind,
                                       " whose length has no bound here, so it cannot be checked for crossing itself"));
  }

  double Polygon(double low, double high) const {
    const std::optional<std::vector<std::array<double, 3>>> poles = PolesOf(spline_->Segment(low, high));
    if (!poles) return kNoBound;
    double length = 0;
    for (std::size_t k = 1; k < poles->size(); ++k) {
      const std::array<double, 3>&a = (*poles)[k - 1], &b = (*poles)[k];
      length += VekMathPoint(a[0], a[1], a[2]).DistanceTo(VekMathPoint(b[0], b[1], b[2]));
    }
    return std::isfinite(length) ? length : kNoBound;
  }

  /// The poles of the p-curve's piece in the parameter plane; none where a weight gives no bound.
  std::vector<VekSurParam> UVPoles(double low, double high) const {
    std::vector<VekSurParam> poles;
    if (p_line_) {
      poles = {p_line_->first + low * p_line_->second, p_line_->first + high * p_line_->second};
    } else if (p_conic_) {
      const VekPConic::Shape& e = *p_conic_;
      const auto at = [&](double angle) { return e.center + std::cos(angle) * e.first + std::sin(angle) * e.second; };
      poles = EllipsePolygon(low / e.scale, high / e.scale, at, e.center);
    } else {
      const std::optional<std::vector<std::array<double, 3>>> weighted = PolesOf(spline_->Segment(low, high));
      if (!weighted) return {};
      for (const std::array<double, 3>& pole : *weighted) poles.emplace_back(pole[0], pole[1]);
    }
    return poles;
  }

  double OnSurface(double low, double high) const {
    const std::vector<VekSurParam> poles = UVPoles(low, high);
    if (poles.empty()) return kNoBound;
    VekSurParam least = poles.front(), most = least;
    for (const VekSurParam& pole : poles) {
      least = {std::min(least.u, pole.u), std::min(least.v, pole.v)};
      most = {std::max(most.u, pole.u), std::max(most.v, pole.v)};
    }
    // Within the domain, so that the segment from it to any point of the piece is too.
    const VekSurParam middle = domain_.Clamp((least + most) / 2);
    const VekSurEvalResult jet = surface_->Eval(middle, 1);
    double image = 0, plane = 0, reach = 0;
    for (std::size_t k = 0; k < poles.size(); ++k) {
      const VekSurParam off = poles[k] - middle;
      reach = std::max(reach, std::hypot(off.u, off.v));
      if (k == 0) continue;
      const VekSurParam step = poles[k] - poles[k - 1];
      image += (step.u * jet.du + step.v * jet.dv).Norm();
      plane += std::hypot(step.u, step.v);
    }
    // Over the box of the poles and the middle, which holds every segment from the middle to a point of the piece: a
    // cone's bound depends on how far along its rulings the piece runs, a profile's on the stretch it covers.
    const VekSurLimits box{{std::min(least.u, middle.u), std::max(most.u, middle.u)},
                           {std::min(least.v, middle.v), std::max(most.v, middle.v)}};
    const double curvature =
        spline_table_ ? spline_table_->Over(box) : CurvatureBound(*surface_, box).value_or(kNoBound);
    const double length = image + curvature * reach * plane;
    return std::isfinite(length) ? length : kNoBound;
  }

  std::size_t boundary_;  ///< its number in messages
  double speed_ = 0;
  std::optional<VekEllipseForm> ellipse_;
  std::optional<VekConic::Shape> conic_;  ///< a parabola's or a hyperbola's
  bool parabolic_ = false;
  std::optional<VekSpline> spline_;  ///< in coordinates multiplied by the weights, the weight last, on clamped knots
  std::optional<VekCrvLimits> period_;
  const VekSurface* surface_ = nullptr;
  VekSurLimits domain_{{-kNoBound, kNoBound}, {-kNoBound, kNoBound}};
  std::optional<SplineCurvatureTable> spline_table_;
  std::optional<std::pair<VekSurParam, VekSurParam>> p_line_;
  std::optional<VekPConic::Shape> p_conic_;
};

/// The most pieces that the loop check cuts a loop into: a curve that needs more has features far finer than the
/// resolution against its size.
constexpr std::size_t kMostLoopPieces = 200000;

/// The share of the resolution within which a piece's length bound and chord give sqrt(L^2 - c^2). A bound may exceed
/// the length by an amount of the first order in the piece's size, so pieces cut to the whole resolution would each
/// stray by up to half of it, and two neighbours in line would seldom be seen apart beyond their common end: at half,
/// each strays by a quarter, which leaves them apart by a quarter of the resolution.
constexpr double kStraightShare = 0.5;

/// Refuses a loop whose boundary crosses or touches itself, in a plane or in space: such a loop bounds no face. The
/// loop is cut into pieces, each within one arc, so straight that the curve's length L over it and its chord c have
/// sqrt(L^2 - c^2) within the resolution: a curve of length L between two points lies within the ellipse with those
/// foci and major axis L, so the piece strays from its chord by at most half that, and cannot come back onto itself.
/// The chords find the places to look at: two pieces whose chords come within the resolution of each other, allowing
/// for how far the pieces stray from them, are measured on the curves, neighbours beyond their common end. Pieces that
/// come within the resolution cross or touch, unless they only run into a cusp or a tip, where two branches come
/// together tangentially.
void RequireSimple(const std::vector<VekFillBoundary>& loop, double resolution) {
  struct Sample {
    VekMathPoint point;
    std::size_t boundary;
    double share;  ///< along the boundary, from 0 at its start
    int arc;       ///< of its piece, which runs to the next sample or to the boundary's end
    double length;
  };
  std::vector<VekFrFLengthMap> maps;
  maps.reserve(loop.size());
  for (const VekFillBoundary& boundary : loop) maps.emplace_back(*boundary.curve);
  // The length tables of each boundary's arcs, which place points by length, the bounds of their lengths, which
  // measure them, and the shares at which the arcs begin and end.
  std::vector<std::vector<VekArcLength>> tables(loop.size());
  std::vector<std::vector<LengthBound>> lengths(loop.size());
  std::vector<std::vector<double>> bounds(loop.size());
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const VekFrFCompositeCurve& curve = *loop[k].curve;
    for (const VekFrFArc& arc : curve.GetArcs()) {
      lengths[k].emplace_back(*arc.curve, NumberOf(loop, k));
      tables[k].emplace_back(*arc.curve, arc.limits);
    }
    bounds[k].push_back(0.0);
    for (const double junction : maps[k].GetJunctions()) bounds[k].push_back(junction);
    bounds[k].push_back(1.0);
  }
  // Within an arc the parameter runs in proportion to the share.
  const auto param_at = [&](std::size_t k, int arc, double share) {
    const VekFrFArc& link = loop[k].curve->GetArc(arc);
    const double span = bounds[k][arc + 1] - bounds[k][arc];
    const double local = span > 0 ? std::clamp((share - bounds[k][arc]) / span, 0.0, 1.0) : 0.0;
    return link.GetStart() + local * (link.GetEnd() - link.GetStart());
  };
  const auto point_at = [&](std::size_t k, int arc, double share) {
    return loop[k].curve->EvalPoint({arc, param_at(k, arc, share)});
  };
  const auto length_between = [&](std::size_t k, int arc, double from, double to) {
    return lengths[k][arc](param_at(k, arc, from), param_at(k, arc, to));
  };
  const auto bend = [](double length, double chord) {
    return std::sqrt(std::max(length * length - chord * chord, 0.0));
  };
  // The shares that cut each arc, from its start to its end, bisected until every piece is that straight.
  std::size_t pieces = 0;
  const auto refine = [&](std::size_t k, int arc, const std::vector<double>& cuts) {
    std::vector<double> result{cuts.front()};
    std::vector<std::pair<double, double>> work;  // pieces still to check, the next one last
    for (std::size_t m = cuts.size() - 1; m > 0; --m) work.emplace_back(cuts[m - 1], cuts[m]);
    while (!work.empty()) {
      const auto [from, to] = work.back();
      work.pop_back();
      const double chord = point_at(k, arc, from).DistanceTo(point_at(k, arc, to));
      if (bend(length_between(k, arc, from, to), chord) <= kStraightShare * resolution) {
        result.push_back(to);
        if (++pieces > kMostLoopPieces) {
          VekThrow<VekTopOpIntError>(
              "TopOpIntAlgorithmFailed",
              VekText("boundary ", NumberOf(loop, k), " needs more than ", kMostLoopPieces,
                      " pieces to be checked for crossing itself at the resolution ", resolution));
        }
        continue;
      }
      const double middle = from + (to - from) / 2;
      if (!(middle > from && middle < to)) {
        VekThrow<VekTopOpIntError>(
            "TopOpIntAlgorithmFailed",
            VekText("boundary ", NumberOf(loop, k), " bends within a stretch too short to be cut near (",
                    point_at(k, arc, from).x, ", ", point_at(k, arc, from).y, ", ", point_at(k, arc, from).z,
                    "), so it cannot be checked for crossing itself"));
      }
      work.emplace_back(middle, to);
      work.emplace_back(from, middle);
    }
    return result;
  };
  // Pieces beside each corner are kept shorter than the resolution: towards each end of a boundary, and each corner
  // within it where it turns back by more than a right angle, the samples are graded: a quarter, a half and a whole
  // resolution from the corner by length along the curve, however fast its parameter runs there, where the sample
  // beside the corner lies farther than twice that. The pieces beside a corner are then a quarter of the resolution
  // long, or at most a half where the samples are closer, and what the walk into a corner excuses (below) stays
  // within a resolution and a half of it. Grading no farther keeps a cusp's pieces beyond that from pairing up so
  // near its vertex that they come nearer than the distance can tell from none.
  std::vector<Sample> samples;
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const VekFrFCompositeCurve& curve = *loop[k].curve;
    const int arcs = curve.GetNbCurves();
    std::vector<std::vector<double>> cuts(arcs);
    for (int arc = 0; arc < arcs; ++arc) {
      if (bounds[k][arc + 1] > bounds[k][arc]) cuts[arc] = refine(k, arc, {bounds[k][arc], bounds[k][arc + 1]});
    }
    const std::vector<double> from_corner{resolution / 4, resolution / 2, resolution, 2 * resolution};
    std::vector<std::vector<double>> graded(arcs);
    const auto grade = [&](int corner, bool forwards) {
      // The arc beside the corner on that side that has some length.
      int arc = forwards ? corner : corner - 1;
      while (arc >= 0 && arc < arcs && cuts[arc].empty()) arc += forwards ? 1 : -1;
      if (arc < 0 || arc >= arcs) return;
      const double beside = forwards ? cuts[arc][1] : cuts[arc][cuts[arc].size() - 2];
      const std::vector<double> shares = SharesFromCorner(maps[k], corner, forwards, from_corner);
      for (std::size_t m = 0; m + 1 < shares.size(); ++m) {
        if (forwards ? shares[m + 1] < beside : shares[m + 1] > beside) {
          const auto at = std::upper_bound(bounds[k].begin(), bounds[k].end(), shares[m]);
          const int in = std::clamp(static_cast<int>(at - bounds[k].begin()) - 1, 0, arcs - 1);
          if (!cuts[in].empty()) graded[in].push_back(shares[m]);
        }
      }
    };
    grade(0, true);
    grade(arcs, false);
    for (int arc = 1; arc < arcs; ++arc) {
      if (curve.EvalTangent(curve.GetArcEnd(arc - 1)).Dot(curve.EvalTangent(curve.GetArcStart(arc))) < 0) {
        grade(arc, false);
        grade(arc, true);
      }
    }
    for (int arc = 0; arc < arcs; ++arc) {
      if (cuts[arc].empty()) continue;
      if (!graded[arc].empty()) {
        std::vector<double> merged = cuts[arc];
        for (const double share : graded[arc]) {
          if (share > merged.front() && share < merged.back()) merged.push_back(share);
        }
        std::ranges::sort(merged);
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        // A graded sample can leave a piece less straight than the one it cuts. The arc's pieces are counted anew.
        pieces -= cuts[arc].size() - 1;
        cuts[arc] = refine(k, arc, merged);
      }
      for (std::size_t m = 0; m + 1 < cuts[arc].size(); ++m) {
        const double from = cuts[arc][m], to = cuts[arc][m + 1];
        samples.push_back({point_at(k, arc, from), k, from, arc, length_between(k, arc, from, to)});
      }
    }
  }
  const std::size_t n = samples.size();
  if (n < 4) return;
  // Piece i runs from its sample along its arc up to the next sample, or to the boundary's end, which is within the
  // gap tolerance of the next boundary's start.
  const auto piece_end = [&](std::size_t i) {
    return i + 1 < n && samples[i + 1].boundary == samples[i].boundary ? samples[i + 1].share : 1.0;
  };
  // How far each piece strays from the edge between its sample and the next one: within the ellipse about its own
  // chord, and the gap from its end to the next boundary's start.
  std::vector<double> strays(n);
  std::vector<double> along(n + 1);  // the length of the loop before each piece
  for (std::size_t i = 0; i < n; ++i) {
    const Sample& sample = samples[i];
    const VekMathPoint end = point_at(sample.boundary, sample.arc, piece_end(i));
    strays[i] = bend(sample.length, sample.point.DistanceTo(end)) / 2 + end.DistanceTo(samples[(i + 1) % n].point);
    along[i + 1] = along[i] + sample.length;
  }
  struct Box {
    VekMathPoint low, high;
  };
  std::vector<Box> boxes(n);
  for (std::size_t i = 0; i < n; ++i) {
    const VekMathPoint& a = samples[i].point;
    const VekMathPoint& b = samples[(i + 1) % n].point;
    const double margin = resolution + strays[i];
    boxes[i] = {{std::min(a.x, b.x) - margin, std::min(a.y, b.y) - margin, std::min(a.z, b.z) - margin},
                {std::max(a.x, b.x) + margin, std::max(a.y, b.y) + margin, std::max(a.z, b.z) + margin}};
  }
  const auto apart = [&](const Box& p, const Box& q) {
    return p.high.x < q.low.x || q.high.x < p.low.x || p.high.y < q.low.y || q.high.y < p.low.y || p.high.z < q.low.z ||
           q.high.z < p.low.z;
  };
  double size = 0;
  double magnitude = 0;  // of the coordinates, whose rounding the measured distances carry
  for (const Sample& sample : samples) {
    size = std::max(size, sample.point.DistanceTo(samples.front().point));
    magnitude = std::max({magnitude, std::abs(sample.point.x), std::abs(sample.point.y), std::abs(sample.point.z)});
  }

  // The arcs of edge i's piece, each between parameters of its curve.
  struct Span {
    const VekCurve* curve;
    VekCrvLimits limits;
  };
  const auto spans_of = [&](std::size_t i) {
    const Sample& sample = samples[i];
    const double low = param_at(sample.boundary, sample.arc, sample.share);
    const double high = param_at(sample.boundary, sample.arc, piece_end(i));
    const VekFrFArc& arc = loop[sample.boundary].curve->GetArc(sample.arc);
    return std::vector<Span>{{arc.curve.Get(), VekCrvLimits::Between(low, high)}};
  };
  const auto key = [&](std::size_t p, std::size_t q) { return std::min(p, q) * n + std::max(p, q); };
  // Where the pieces of edges p and q come nearest, measured once for each pair.
  std::unordered_map<std::size_t, Nearest> measured;
  const auto nearest = [&](std::size_t p, std::size_t q) -> const Nearest& {
    const auto [entry, is_new] = measured.try_emplace(key(p, q));
    if (is_new) {
      for (const Span& first : spans_of(p)) {
        for (const Span& second : spans_of(q)) {
          const Nearest approach =
              RefineApproach(*first.curve, first.limits, *second.curve, second.limits,
                             VekCreateDistanceMin(*first.curve, first.limits, *second.curve, second.limits));
          if (approach.distance < entry->second.distance) entry->second = approach;
        }
      }
    }
    return entry->second;
  };
  const auto piece_distance = [&](std::size_t p, std::size_t q) { return nearest(p, q).distance; };
  // Near a cusp the two branches come within the resolution of each other only as they run into their common
  // vertex: walking from the pair towards each other along one of the two stretches of boundary between them, there
  // is a way to meet on which every pair of pieces stays that near. The branches may be sampled at different spacings,
  // so the walk goes by length, not by sample: each step moves on the one of the two whose move keeps the pair nearer,
  // which is the one whose piece ends farther from the vertex. From a pair on the way the walk goes on as it did, so
  // the pairs of a walk that met are known to meet, and where: the samples that end the pieces on which it met.
  // Branches that lie on one another (a spike of no width), touch or cross are no cusp: their pieces come nearer
  // than `zero`. Refined to the crossing or touch, their distance comes down near the rounding of the coordinates,
  // well below 1e-11 of the loop's size or 1e-12 of the coordinates' magnitude, whichever is more. A cusp's pieces come
  // that near too, but only beside its vertex, where pieces d from it are about half their curvatures' difference
  // times d^2 apart, and a finely sampled branch has pieces that near. Such a pair is a cusp when its nearest points
  // lie within the resolution of where the walk met: a crossing there is below the resolution anyway.
  const double zero = std::max(1e-11 * size, 1e-12 * magnitude);
  std::unordered_map<std::size_t, std::array<std::size_t, 2>> meet;
  // p runs forwards from `first`, q backwards from `last`, round the loop; the samples where they met, if they did.
  const auto walk = [&](std::size_t first, std::size_t last) -> std::optional<std::array<std::size_t, 2>> {
    std::size_t p = first, q = last;
    std::vector<std::size_t> way;
    std::array<std::size_t, 2> vertex{};
    for (;;) {
      // The pieces are neighbours, or both touch the one between them, or a walk that met goes on.
      if (q - p <= 2) {
        vertex = {(p + 1) % n, q % n};
        break;
      }
      if (const auto known = meet.find(key(p % n, q % n)); known != meet.end()) {
        vertex = known->second;
        break;
      }
      way.push_back(key(p % n, q % n));
      const double on_p = piece_distance((p + 1) % n, q % n);
      const double on_q = piece_distance(p % n, (q - 1) % n);
      if (std::min(on_p, on_q) > resolution) return std::nullopt;
      if (on_p <= on_q) {
        ++p;
      } else {
        --q;
      }
    }
    for (const std::size_t pair : way) meet.emplace(pair, vertex);
    return vertex;
  };
  const auto is_cusp = [&](std::size_t i, std::size_t j) {
    // Which way round the branches meet is for the walk to find: the stretch between them that is shorter by length
    // is tried first, since it is the cheaper, then the other. A single long piece makes the length no guide to where
    // the vertex lies.
    const bool inside = along[j] - along[i + 1] <= along[n] - along[j + 1] + along[i];
    std::optional<std::array<std::size_t, 2>> met = inside ? walk(i, j) : walk(j, i + n);
    if (!met) met = inside ? walk(j, i + n) : walk(i, j);
    if (!met) return false;
    const std::array<std::size_t, 2>& vertex = *met;
    const Nearest& pair = nearest(i, j);
    if (pair.distance > zero) return true;
    const auto beside_vertex = [&](const VekMathPoint& point) {
      return std::ranges::any_of(vertex,
                                 [&](std::size_t s) { return point.DistanceTo(samples[s].point) <= resolution; });
    };
    return beside_vertex(pair.on_first) && beside_vertex(pair.on_second);
  };
  // Named by the nearest point found on the first piece.
  const auto refuse = [&](std::size_t i, std::size_t j, const VekMathPoint& at) {
    VekThrow<VekTopOpInError>(
        "TopOpInFillOpenLoop",
        samples[i].boundary == samples[j].boundary
            ? VekText("boundary ", NumberOf(loop, samples[i].boundary), " crosses or touches itself near (", at.x, ", ",
                      at.y, ", ", at.z, "), so the loop bounds no face")
            : VekText("boundaries ", std::min(NumberOf(loop, samples[i].boundary), NumberOf(loop, samples[j].boundary)),
                      " and ", std::max(NumberOf(loop, samples[i].boundary), NumberOf(loop, samples[j].boundary)),
                      " cross or touch near (", at.x, ", ", at.y, ", ", at.z, "), so the loop bounds no face"));
  };
  // Neighbours, beyond their common end. Pieces this straight can meet again only by folding back onto each other at
  // it, and that bounds no face unless they only come together there, into a cusp or a tip: the walk of two
  // neighbours meets at once, so as for any pair that met, they are refused where they come nearer than `zero`
  // farther than the resolution from their common end. The table places that cut by length, and the bound keeps
  // what it leaves out beside the end within `distance`: where the table falls short, the cut moves towards the end.
  const auto param_from_end = [&](std::size_t i, bool at_end, double distance) {
    const Sample& sample = samples[i];
    const VekArcLength& table = tables[sample.boundary][sample.arc];
    const double start = param_at(sample.boundary, sample.arc, sample.share);
    const double last = param_at(sample.boundary, sample.arc, piece_end(i));
    const double from = table.LengthAt(start), to = table.LengthAt(last);
    const double sense = to >= from ? 1.0 : -1.0;
    double cut = table.ParamAt(at_end ? to - sense * distance : from + sense * distance);
    const double end = at_end ? last : start;
    const LengthBound& bound = lengths[sample.boundary][sample.arc];
    for (int halving = 0; halving < 64 && bound(cut, end) > distance; ++halving) cut = end + (cut - end) / 2;
    return cut;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const Span before = spans_of(i).front(), after = spans_of(j).front();
    const VekMathPoint& vertex = samples[j].point;
    const auto check = [&](const Span& first, const Span& second) {
      const Nearest pair =
          RefineApproach(*first.curve, first.limits, *second.curve, second.limits,
                         VekCreateDistanceMin(*first.curve, first.limits, *second.curve, second.limits));
      if (pair.distance <= zero &&
          (pair.on_first.DistanceTo(vertex) > resolution || pair.on_second.DistanceTo(vertex) > resolution)) {
        refuse(i, j, pair.on_first);
      }
    };
    // A point of a piece farther than the resolution along it from its end at the vertex lies at least `reach` from
    // the vertex in space, its length beyond its chord taken off; and each piece lies within its stray of its edge.
    // Edges that leave the vertex at an angle keep points that far from the one within the other's edge by a
    // share `spread` of their distance: then the pair need not be measured.
    const VekMathPoint& from = samples[i].point;
    const VekMathPoint& to = samples[(j + 1) % n].point;
    const VekMathPoint end_i = point_at(samples[i].boundary, samples[i].arc, piece_end(i));
    const VekMathPoint end_j = point_at(samples[j].boundary, samples[j].arc, piece_end(j));
    const VekMathVector back = from - vertex, on = to - vertex;
    const double cosine = back.Norm() > 0 && on.Norm() > 0 ? back.Dot(on) / (back.Norm() * on.Norm()) : 1.0;
    const double spread = cosine <= 0 ? 1.0 : std::sqrt(std::max(1 - cosine * cosine, 0.0));
    const auto apart_beyond = [&](double reach, double own, double other) {
      return reach > own && (reach - own) * spread - own - other > zero;
    };
    const double reach_i = resolution - (samples[i].length - from.DistanceTo(end_i)) - end_i.DistanceTo(vertex);
    const double reach_j = resolution - (samples[j].length - vertex.DistanceTo(end_j));
    const double start_i = param_at(samples[i].boundary, samples[i].arc, samples[i].share);
    const double last_j = param_at(samples[j].boundary, samples[j].arc, piece_end(j));
    if (samples[i].length > resolution && !apart_beyond(reach_i, strays[i], strays[j]))
      check({before.curve, VekCrvLimits::Between(start_i, param_from_end(i, true, resolution))}, after);
    if (samples[j].length > resolution && !apart_beyond(reach_j, strays[j], strays[i]))
      check(before, {after.curve, VekCrvLimits::Between(param_from_end(j, false, resolution), last_j)});
  }
  // The other pairs whose boxes overlap, found by sweeping along the loop's widest direction and taken in order.
  VekMathPoint low = samples.front().point, high = low;
  for (const Box& box : boxes) {
    low = {std::min(low.x, box.low.x), std::min(low.y, box.low.y), std::min(low.z, box.low.z)};
    high = {std::max(high.x, box.high.x), std::max(high.y, box.high.y), std::max(high.z, box.high.z)};
  }
  const int axis = high.x - low.x >= std::max(high.y - low.y, high.z - low.z) ? 0
                   : high.y - low.y >= high.z - low.z                         ? 1
                                                                              : 2;
  const auto coordinate = [axis](const VekMathPoint& point) {
    return axis == 0 ? point.x : axis == 1 ? point.y : point.z;
  };
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::ranges::sort(order,
                    [&](std::size_t p, std::size_t q) { return coordinate(boxes[p].low) < coordinate(boxes[q].low); });
  std::vector<std::pair<std::size_t, std::size_t>> candidates;
  for (std::size_t m = 0; m < n; ++m) {
    for (std::size_t l = m + 1; l < n && coordinate(boxes[order[l]].low) <= coordinate(boxes[order[m]].high); ++l) {
      const std::size_t i = std::min(order[m], order[l]), j = std::max(order[m], order[l]);
      if (j < i + 2 || (i == 0 && j + 1 == n) || apart(boxes[i], boxes[j])) continue;
      const VekMathPoint& a = samples[i].point;
      const VekMathPoint& b = samples[(i + 1) % n].point;
      const VekMathPoint& c = samples[j].point;
      const VekMathPoint& d = samples[(j + 1) % n].point;
      if (SegmentDistance(a, b, c, d) > resolution + strays[i] + strays[j]) continue;
      candidates.emplace_back(i, j);
    }
  }
  std::ranges::sort(candidates);
  for (const auto& [i, j] : candidates) {
    if (piece_distance(i, j) <= resolution && !is_cusp(i, j)) refuse(i, j, nearest(i, j).on_first);
  }
}

/// The plane of the loop, by Newell's normal, when every sample lies on it and every tangent side is tangent to it.
std::optional<VekMathPlane> FindLoopPlane(const std::vector<VekFillBoundary>& loop, double resolution, double angular) {
  std::vector<VekMathPoint> samples;
  for (const VekFillBoundary& boundary : loop) {
    const VekFrFLengthMap map(*boundary.curve);
    const int count = kSamplesPerArc * boundary.curve->GetNbCurves();
    for (int i = 0; i < count; ++i) samples.push_back(map.EvalPoint(static_cast<double>(i) / count));
  }
  VekMathVector normal;
  VekMathVector centre;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const VekMathPoint& a = samples[i];
    const VekMathPoint& b = samples[(i + 1) % samples.size()];
    normal += VekMathVector((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    centre += VekMathVector(a.x, a.y, a.z);
  }
  if (normal.Norm() <= 0) return std::nullopt;
  centre = centre / static_cast<double>(samples.size());
  const VekMathPlane plane({centre.x, centre.y, centre.z}, normal.Normalized());
  for (const VekMathPoint& sample : samples) {
    if (plane.DistanceTo(sample) > resolution) return std::nullopt;
  }
  for (const VekFillBoundary& boundary : loop) {
    if (boundary.continuity < 1 || !boundary.comb) continue;
    for (int i = 0; i <= kSamplesPerArc; ++i) {
      const VekCombTooth tooth = boundary.comb->Eval(static_cast<double>(i) / kSamplesPerArc);
      if (std::abs(tooth.cross.Normalized().Dot(plane.GetNormal())) > std::sin(angular)) return std::nullopt;
      // A plane has no curvature: it is curvature-continuous only with a support that is flat across.
      if (boundary.continuity >= 2 && tooth.curvature.Norm() > kFillCurvatureTolerance) return std::nullopt;
    }
  }
  return plane;
}

VekFillReport FillPlanar(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<VekFillBoundary>& loop,
                         const VekMathPlane& plane) {
  VekFactoryScope scope(factory);
  VekPlane& surface = *factory.CreatePlane(plane);
  std::vector<VekPCurveSpan> spans;
  double gap = 0;
  const double tolerance = 0.05 * factory.GetResolution();
  for (const VekFillBoundary& boundary : loop) {
    for (const VekFrFArc& arc : boundary.curve->GetArcs()) {
      auto on_plane = [&](double t) {
        const VekMathPoint2D uv = plane.GetCoordinates(arc.EvalPoint(t));
        return VekSurParam{uv.x, uv.y};
      };
      VekSplineApproximation options;
      options.tolerance = tolerance;
      options.degree = 5;
      const VekFitted<VekPNurbs> fitted = VekApproximatePCurve(factory, surface, on_plane, arc.limits, options);
      for (int i = 0; i <= kSamplesPerArc; ++i) {
        const double t = arc.limits.low + (arc.limits.high - arc.limits.low) * i / kSamplesPerArc;
        gap = std::max(gap, fitted.geometry->EvalPoint(t).DistanceTo(arc.EvalPoint(t)));
      }
      spans.push_back(VekSpanOf<VekPCurve>(*fitted.geometry, arc.limits, arc.orientation));
    }
  }
  std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(factory, top_data, surface, std::move(spans));
  VekBody& shell = skin->RunForResult();
  scope.Keep(&shell);
  VekFillReport report{&shell, true, gap, 0.0, 0.0, {}};
  int position = 0;
  for (const VekFillBoundary& boundary : loop) {
    std::vector<std::vector<int>>& arcs = report.edges_of_arcs.emplace_back();
    for (int i = 0; i < boundary.curve->GetNbCurves(); ++i) arcs.push_back({position++});
  }
  return report;
}

/// Whether the patch folds over itself: somewhere on a grid of its cells its normal turns by more than a right angle
/// from one cell to the next, as it does across a fold, where the patch lies back over itself. A loop whose sides bend
/// far into it (a deep notch, or a star with long points) gives such a blend. Near a corner where the loop runs on
/// almost straight, the patch's two sides leave the corner almost along one line and a fold can sit in a sliver far
/// smaller than a cell: there the corner cell is searched again on 8 x 8 grids of it and of the squares ten, a hundred
/// and a thousand times smaller at the corner, each point against the corner cell's normal.
bool Folds(const VekNurbsSurface& surface) {
  constexpr int kCells = 48;
  constexpr int kCornerCells = 8;
  std::vector<VekMathVector> normals;
  normals.reserve(kCells * kCells);
  for (int i = 0; i < kCells; ++i) {
    for (int j = 0; j < kCells; ++j) {
      const VekSurEvalResult jet = surface.Eval({(i + 0.5) / kCells, (j + 0.5) / kCells}, 1);
      normals.push_back(jet.du.Cross(jet.dv));
    }
  }
  for (int i = 0; i < kCells; ++i) {
    for (int j = 0; j < kCells; ++j) {
      const VekMathVector& here = normals[i * kCells + j];
      if (i + 1 < kCells && !(here.Dot(normals[(i + 1) * kCells + j]) > 0)) return true;
      if (j + 1 < kCells && !(here.Dot(normals[i * kCells + j + 1]) > 0)) return true;
    }
  }
  for (const int cu : {0, 1}) {
    for (const int cv : {0, 1}) {
      const VekMathVector& reference = normals[(cu ? kCells - 1 : 0) * kCells + (cv ? kCells - 1 : 0)];
      for (int shrink = 0; shrink < 4; ++shrink) {
        const double size = std::pow(0.1, shrink) / kCells;
        for (int i = 0; i < kCornerCells; ++i) {
          for (int j = 0; j < kCornerCells; ++j) {
            const double du = size * (i + 0.5) / kCornerCells, dv = size * (j + 0.5) / kCornerCells;
            const VekSurEvalResult jet = surface.Eval({cu ? 1 - du : du, cv ? 1 - dv : dv}, 1);
            if (!(reference.Dot(jet.du.Cross(jet.dv)) > 0)) return true;
          }
        }
      }
    }
  }
  return false;
}

/// A corner of the patch where the loop runs on smoothly (a loop of fewer than four corners has one) is a point where
/// the patch has no tangent plane: its two sides leave it along one line. Tangency holds there in the limit, but the
/// normal curvature across the neighbouring borders turns on terms that the corner's data leave free, so no patch
/// of this kind takes on a support's curvature there: whether a curvature-continuous boundary meets such a corner.
bool RunsOnAtACornerForCurvature(const Loop& chain, const std::array<Side, 4>& sides, const CoonsPatch& patch,
                                 double angular) {
  for (int k = 0; k < 4; ++k) {
    const double s = sides[k].start;
    if (chain.Derivative(s, true).GetAngleTo(chain.Derivative(s, false)) > angular) continue;
    if (patch.GetField(k).IsCurved(0.0) || patch.GetField((k + 3) % 4).IsCurved(1.0)) return true;
  }
  return false;
}

/// The same test on the blend before it is fitted, on a coarser grid of its points: each cell's normal is the cross
/// product of its diagonals.
template <class F>
bool Folds(const F& eval) {
  constexpr int kNodes = 17;
  std::vector<VekMathPoint> points;
  points.reserve(kNodes * kNodes);
  for (int i = 0; i < kNodes; ++i) {
    for (int j = 0; j < kNodes; ++j)
      points.push_back(eval({static_cast<double>(i) / (kNodes - 1), static_cast<double>(j) / (kNodes - 1)}));
  }
  const auto at = [&](int i, int j) { return points[i * kNodes + j]; };
  const auto normal = [&](int i, int j) { return (at(i + 1, j + 1) - at(i, j)).Cross(at(i, j + 1) - at(i + 1, j)); };
  for (int i = 0; i + 1 < kNodes; ++i) {
    for (int j = 0; j + 1 < kNodes; ++j) {
      const VekMathVector here = normal(i, j);
      if (i + 2 < kNodes && !(here.Dot(normal(i + 1, j)) > 0)) return true;
      if (j + 2 < kNodes && !(here.Dot(normal(i, j + 1)) > 0)) return true;
    }
  }
  return false;
}

/// The cubic B-spline basis on `spans` equal spans of [0, 1], its end knots of multiplicity four: the index of the
/// first of the four functions that do not vanish at t, their values and their first and second derivatives by t.
struct CubicBasis {
  int first = 0;
  std::array<double, 4> value{}, slope{}, bend{};

  CubicBasis(int spans, double t) {
    const auto knot = [&](int i) { return std::clamp(static_cast<double>(i - 3) / spans, 0.0, 1.0); };
    const int span = std::clamp(static_cast<int>(std::floor(t * spans)), 0, spans - 1) + 3;
    first = span - 3;
    // Cox and de Boor, keeping the linear and quadratic functions for the derivatives.
    std::array<double, 4> n{1, 0, 0, 0}, linear{}, quadratic{};
    std::array<double, 4> left{}, right{};
    for (int j = 1; j <= 3; ++j) {
      left[j] = t - knot(span + 1 - j);
      right[j] = knot(span + j) - t;
      double saved = 0;
      for (int r = 0; r < j; ++r) {
        const double temp = n[r] / (right[r + 1] + left[j - r]);
        n[r] = saved + right[r + 1] * temp;
        saved = left[j - r] * temp;
      }
      n[j] = saved;
      if (j == 1) linear = n;
      if (j == 2) quadratic = n;
    }
    value = n;
    // N(k, 1) is linear[k - span + 1] and N(k, 2) quadratic[k - span + 2] where they do not vanish.
    const auto of_degree_one = [&](int k) {
      const int r = k - span + 1;
      return r >= 0 && r <= 1 ? linear[r] : 0.0;
    };
    const auto slope_of_degree_two = [&](int k) {
      const double a = knot(k + 2) - knot(k), b = knot(k + 3) - knot(k + 1);
      return (a > 0 ? 2 * of_degree_one(k) / a : 0.0) - (b > 0 ? 2 * of_degree_one(k + 1) / b : 0.0);
    };
    for (int r = 0; r <= 3; ++r) {
      const int i = first + r;  // the function N(i, 3), from N(i, 2) and N(i + 1, 2)
      const double a = knot(i + 3) - knot(i), b = knot(i + 4) - knot(i + 1);
      const double low = r >= 1 ? quadratic[r - 1] : 0.0, high = r <= 2 ? quadratic[r] : 0.0;
      slope[r] = (a > 0 ? 3 * low / a : 0.0) - (b > 0 ? 3 * high / b : 0.0);
      bend[r] = (a > 0 ? 3 * slope_of_degree_two(i) / a : 0.0) - (b > 0 ? 3 * slope_of_degree_two(i + 1) / b : 0.0);
    }
  }
};

/// A surface over a plane: the point x e1 + y e2 + h(x, y) n of the plane's frame, h a bicubic spline over a rectangle
/// of the plane. Its parameters run over [0, 1]^2 in proportion to x and y.
struct HeightField {
  VekMathPlane plane;
  double x0 = 0, y0 = 0, width = 1, height = 1;
  int u_spans = 1, v_spans = 1;
  std::vector<double> heights;  ///< (i along u, j along v) at i (v_spans + 3) + j

  int VCount() const { return v_spans + 3; }
  VekSurParam ToParam(const VekMathPoint2D& xy) const { return {(xy.x - x0) / width, (xy.y - y0) / height}; }
  /// Where on the surface the point's projection lies.
  VekSurParam ToParam(const VekMathPoint& point) const { return ToParam(plane.GetCoordinates(point)); }

  /// The surface as a NURBS: the control points stand over the Greville abscissae, where the spline reproduces
  /// x and y exactly, so that the parameters stay in proportion to the plane's coordinates.
  VekNurbsSurfaceData ToNurbs() const {
    const auto greville = [](int spans, int i) {
      double sum = 0;
      for (int k = 1; k <= 3; ++k) sum += std::clamp(static_cast<double>(i + k - 3) / spans, 0.0, 1.0);
      return sum / 3;
    };
    const auto knots = [](int spans) {
      std::vector<double> inner;
      for (int k = 0; k <= spans; ++k) inner.push_back(static_cast<double>(k) / spans);
      return VekKnotVector::Clamped(3, inner);
    };
    VekNurbsSurfaceData data{knots(u_spans), knots(v_spans), {}, {}};
    const VekMathVector normal = plane.GetNormal();
    for (int i = 0; i < u_spans + 3; ++i) {
      for (int j = 0; j < VCount(); ++j) {
        data.points.push_back(plane.EvalPoint(x0 + width * greville(u_spans, i), y0 + height * greville(v_spans, j)) +
                              heights[i * VCount() + j] * normal);
      }
    }
    return data;
  }
};

/// What a curvature-continuous boundary asks at a sample: the unit direction square to it in the plane of its
/// tangent and its tooth, and the support's normal curvature vector in that direction.
struct CurvatureSample {
  VekMathVector across;
  VekMathVector curvature;
};

/// The loop's samples in the plane and in space, and what a tangent boundary asks there: the normal of the plane of
/// its tangent and its tooth, and, for a curvature-continuous one, the curvature across.
struct LoopSample {
  VekMathPoint point;
  VekMathPoint2D xy;
  std::optional<VekMathVector> normal;
  std::optional<CurvatureSample> curvature;
};

/// Whether a closed polygon of the plane crosses itself: any two of its edges that are not neighbours cross or
/// touch. Edges that run on along one line (a straight side sampled) are told apart from touching ones by their gap:
/// within a billionth of the polygon's size, a point counts as lying on the other edge's line only where it also lies
/// within that edge.
bool CrossesItself(const std::vector<VekMathPoint2D>& polygon) {
  const std::size_t n = polygon.size();
  double size = 0;
  for (const VekMathPoint2D& point : polygon) size = std::max({size, std::abs(point.x), std::abs(point.y)});
  for (const VekMathPoint2D& point : polygon) {
    size = std::max(size, std::hypot(point.x - polygon.front().x, point.y - polygon.front().y));
  }
  const double near = 1e-9 * size;
  // The signed distance of c from the line ab, in lengths.
  const auto side = [&](const VekMathPoint2D& a, const VekMathPoint2D& b, const VekMathPoint2D& c) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return length > 0 ? cross / length : 0.0;
  };
  const auto sign = [&](double distance) { return distance > near ? 1 : (distance < -near ? -1 : 0); };
  // Whether c, lying on the line ab, lies within the edge ab.
  const auto within = [&](const VekMathPoint2D& a, const VekMathPoint2D& b, const VekMathPoint2D& c) {
    const double along = (c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y);
    const double square = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    return along >= -near * std::sqrt(square) && along <= square + near * std::sqrt(square);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const VekMathPoint2D& a = polygon[i];
    const VekMathPoint2D& b = polygon[(i + 1) % n];
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j + 1 == n) continue;
      const VekMathPoint2D& c = polygon[j];
      const VekMathPoint2D& d = polygon[(j + 1) % n];
      const int s1 = sign(side(a, b, c)), s2 = sign(side(a, b, d)), s3 = sign(side(c, d, a)), s4 = sign(side(c, d, b));
      if (s1 * s2 < 0 && s3 * s4 < 0) return true;
      // A touch: an end of one edge on the other.
      if ((s1 == 0 && within(a, b, c)) || (s2 == 0 && within(a, b, d)) || (s3 == 0 && within(c, d, a)) ||
          (s4 == 0 && within(c, d, b)))
        return true;
    }
  }
  return false;
}

/// Whether a point of the plane lies inside a closed polygon (by the parity of crossings of a ray along +x).
bool Inside(const std::vector<VekMathPoint2D>& polygon, const VekMathPoint2D& point) {
  bool inside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const VekMathPoint2D& a = polygon[i];
    const VekMathPoint2D& b = polygon[j];
    if ((a.y > point.y) != (b.y > point.y) && point.x < a.x + (b.x - a.x) * (point.y - a.y) / (b.y - a.y))
      inside = !inside;
  }
  return inside;
}

/// The heights of a bicubic spline over the rectangle that meet the samples' heights over the plane and, where a
/// sample has a normal, the slopes of its plane, and, where it has a curvature, the second derivatives that give it
/// (least squares), and that bend least elsewhere: the second differences of the control net along u, along v and
/// across are kept small with a light weight, as a thin plate would be. Throws where the system cannot be solved.
std::vector<double> FitHeights(const HeightField& field, const std::vector<LoopSample>& samples,
                               const std::optional<VekMathPoint>& centre) {
  const int nu = field.u_spans + 3, nv = field.VCount(), count = nu * nv;
  const VekMathVector normal = field.plane.GetNormal();
  std::vector<Eigen::Triplet<double>> entries;
  std::vector<double> rhs;
  // One row: the sum over the 16 control heights that do not vanish of coefficient(a, b) times the height.
  const auto add_combination = [&](const CubicBasis& bu, const CubicBasis& bv, const auto& coefficient, double weight,
                                   double value) {
    const int row = static_cast<int>(rhs.size());
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 4; ++b) {
        const double f = coefficient(a, b);
        if (f != 0) entries.emplace_back(row, (bu.first + a) * nv + bv.first + b, weight * f);
      }
    }
    rhs.push_back(weight * value);
  };
  const auto add_row = [&](const CubicBasis& bu, const CubicBasis& bv, int du, int dv, double weight, double value) {
    add_combination(
        bu, bv, [&](int a, int b) { return (du ? bu.slope[a] : bu.value[a]) * (dv ? bv.slope[b] : bv.value[b]); },
        weight, value);
  };
  // The slopes are weighted by a span's length, so that a miss of the slope counts as the miss of height it makes
  // over a span.
  const double span = std::min(field.width / field.u_spans, field.height / field.v_spans);
  for (const LoopSample& sample : samples) {
    const VekSurParam at = field.ToParam(sample.xy);
    const CubicBasis bu(field.u_spans, at.u), bv(field.v_spans, at.v);
    add_row(bu, bv, 0, 0, 1.0, field.plane.SignedDistanceTo(sample.point));
    if (!sample.normal) continue;
    // The plane of normal N over the plane of normal n rises by -N.e / N.n along e; by u it is the width times that.
    const double along_n = sample.normal->Dot(normal);
    const double slope_x = -sample.normal->Dot(field.plane.GetFirstDirection()) / along_n;
    const double slope_y = -sample.normal->Dot(field.plane.GetSecondDirection()) / along_n;
    add_row(bu, bv, 1, 0, span / field.width, slope_x * field.width);
    add_row(bu, bv, 0, 1, span / field.height, slope_y * field.height);
    if (!sample.curvature) continue;
    // The graph's normal curvature, along its normal N on the side of n, in a unit direction whose plane coordinates
    // are (a, b), is (h_xx a^2 + 2 h_xy a b + h_yy b^2) (N.n): the heights' second derivatives must give the wanted
    // curvature over N.n. A miss of curvature counts as the miss of height it makes over a span.
    const double a = sample.curvature->across.Dot(field.plane.GetFirstDirection());
    const double b = sample.curvature->across.Dot(field.plane.GetSecondDirection());
    const VekMathVector up = along_n < 0 ? -1.0 * *sample.normal : *sample.normal;
    const double wanted = sample.curvature->curvature.Dot(up) / std::abs(along_n);
    const double xx = a * a / (field.width * field.width), yy = b * b / (field.height * field.height);
    const double xy = 2 * a * b / (field.width * field.height);
    add_combination(
        bu, bv,
        [&](int i, int j) {
          return xx * bu.bend[i] * bv.value[j] + xy * bu.slope[i] * bv.slope[j] + yy * bu.value[i] * bv.bend[j];
        },
        span * span, wanted);
  }
  if (centre) {
    const VekSurParam at = field.ToParam(*centre);
    add_row(CubicBasis(field.u_spans, at.u), CubicBasis(field.v_spans, at.v), 0, 0, 1.0,
            field.plane.SignedDistanceTo(*centre));
  }
  // The thin plate's second differences, light enough not to pull the surface off its samples.
  constexpr double kBending = 1e-4;
  const auto add_difference = [&](std::initializer_list<std::pair<int, double>> terms) {
    const int row = static_cast<int>(rhs.size());
    for (const auto& [index, factor] : terms) entries.emplace_back(row, index, kBending * factor);
    rhs.push_back(0);
  };
  const auto index = [&](int i, int j) { return i * nv + j; };
  for (int i = 0; i < nu; ++i) {
    for (int j = 0; j < nv; ++j) {
      if (i + 2 < nu) add_difference({{index(i, j), 1}, {index(i + 1, j), -2}, {index(i + 2, j), 1}});
      if (j + 2 < nv) add_difference({{index(i, j), 1}, {index(i, j + 1), -2}, {index(i, j + 2), 1}});
      if (i + 1 < nu && j + 1 < nv) {
        const double w = std::sqrt(2.0);
        add_difference({{index(i, j), w}, {index(i + 1, j), -w}, {index(i, j + 1), -w}, {index(i + 1, j + 1), w}});
      }
    }
  }
  Eigen::SparseMatrix<double> matrix(static_cast<Eigen::Index>(rhs.size()), count);
  matrix.setFromTriplets(entries.begin(), entries.end());
  const Eigen::Map<const Eigen::VectorXd> b(rhs.data(), static_cast<Eigen::Index>(rhs.size()));
  const Eigen::SparseMatrix<double> normal_matrix = matrix.transpose() * matrix;
  const Eigen::VectorXd projected = matrix.transpose() * b;
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(normal_matrix);
  const Eigen::VectorXd solution = solver.solve(projected);
  if (solver.info() != Eigen::Success || !solution.allFinite()) {
    VekThrow<VekTopOpIntError>("TopOpIntFillOutOfTolerance",
                               "the surface over the whole loop cannot be fitted to its boundaries");
  }
  return {solution.data(), solution.data() + solution.size()};
}

/// Why the four-sided patch declined a loop, and the key of the error when the trimmed face cannot close it either.
struct PatchDeclined {
  const char* key;
  const char* why;
};
constexpr PatchDeclined kDeclinedForFold{
    "TopOpIntFillOutOfTolerance",
    "the four-sided filling surface would fold over itself (its sides bend too far into the loop)"};
constexpr PatchDeclined kDeclinedForCurvature{
    "TopOpIntFillCurvatureNotAvailable",
    "the four-sided filling surface has no tangent plane at a corner of its patch where the loop runs on smoothly, so "
    "it cannot take on the curvature across there"};

/// Fills a loop that the four-sided patch declined (a star, a narrow notch, where it would fold; a loop that runs on
/// smoothly at a corner of the patch, where it cannot take on curvature) with a face trimmed from one surface over
/// the whole loop: the graph of a bicubic spline over the loop's mean plane, fitted to the boundaries' points and,
/// along the tangent ones, to the planes of their tangents and teeth, along the curvature-continuous ones also to the
/// supports' normal curvatures across, and bending least elsewhere; the face is bounded by the boundaries' curves
/// laid on it. The surface is a graph over the plane, so it cannot fold; the loop's shadow on the plane must not cross
/// itself.
VekFillReport FillTrimmed(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<VekFillBoundary>& loop,
                          const std::optional<VekMathPoint>& centre, const PatchDeclined& declined) {
  const auto refuse = [&](const auto&... why) {
    VekThrow<VekTopOpIntError>(
        declined.key, VekText(declined.why, ", and the surface fitted over the whole loop cannot close it: ", why...));
  };
  for (std::size_t i = 0; i < loop.size(); ++i) {
    if (loop[i].continuity >= 1 && loop[i].tension != 1)
      refuse("boundary ", NumberOf(loop, i), " has a tension of ", loop[i].tension,
             ", which that surface has no part to take");
  }
  const Loop chain(loop);
  const double resolution = factory.GetResolution();
  const double angular = factory.GetResolution(VekResolutionKind::kAngle);
  // Samples at most a `count`th of the loop apart, and at least 48 on each arc, in the plane once it is known.
  std::optional<VekMathPlane> plane;
  const auto sample_loop = [&](int count_along) {
    std::vector<LoopSample> samples;
    for (const Loop::Piece& piece : chain.GetPieces()) {
      const int count = std::max(48 * piece.boundary->curve->GetNbCurves(),
                                 static_cast<int>(std::ceil(count_along * piece.length / chain.GetLength())));
      for (int i = 0; i < count; ++i) {
        const double w = static_cast<double>(i) / count;
        LoopSample sample{piece.map.EvalPoint(w), {}, std::nullopt, std::nullopt};
        if (plane) sample.xy = plane->GetCoordinates(sample.point);
        if (piece.boundary->continuity >= 1) {
          const VekMathVector tangent = piece.map.EvalDerivative(w);
          const VekCombTooth tooth = piece.boundary->comb->Eval(w);
          const VekMathVector normal = tangent.Cross(tooth.cross);
          if (!(normal.Norm() > 0))
            refuse("the comb of boundary ", NumberOf(loop, &piece - chain.GetPieces().data()), " runs along it");
          sample.normal = normal.Normalized();
          if (piece.boundary->continuity >= 2)
            sample.curvature =
                CurvatureSample{tooth.cross.Rejection(tangent.Normalized()).Normalized(), tooth.curvature};
        }
        samples.push_back(sample);
      }
    }
    return samples;
  };
  std::vector<LoopSample> samples = sample_loop(400);
  VekMathVector area;
  VekMathVector sum;
  for (const LoopSample& sample : samples) sum += sample.point - VekMathPoint();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    area += (samples[i].point - VekMathPoint()).Cross(samples[(i + 1) % samples.size()].point - VekMathPoint());
  }
  if (!(area.Norm() > 0)) refuse("the loop encloses no area");
  HeightField field;
  field.plane = VekMathPlane(VekMathPoint() + sum / static_cast<double>(samples.size()), area.Normalized());
  plane = field.plane;
  std::vector<VekMathPoint2D> shadow;
  double x_low = VekMathInfinite, x_high = -VekMathInfinite, y_low = VekMathInfinite, y_high = -VekMathInfinite;
  for (LoopSample& sample : samples) {
    sample.xy = field.plane.GetCoordinates(sample.point);
    shadow.push_back(sample.xy);
    x_low = std::min(x_low, sample.xy.x), x_high = std::max(x_high, sample.xy.x);
    y_low = std::min(y_low, sample.xy.y), y_high = std::max(y_high, sample.xy.y);
    // A plane too steep over the mean plane gives slopes that no graph can follow within the resolution.
    if (sample.normal && std::abs(sample.normal->Dot(field.plane.GetNormal())) < 0.1) {
      refuse("its neighbours stand too steeply over the loop's mean plane");
    }
  }
  if (CrossesItself(shadow)) refuse("the loop's shadow on its mean plane crosses itself");
  if (centre && !Inside(shadow, field.plane.GetCoordinates(*centre))) {
    refuse("the centre point does not lie over the inside of the loop");
  }
  const double margin = 0.05 * std::max(x_high - x_low, y_high - y_low);
  field.x0 = x_low - margin, field.y0 = y_low - margin;
  field.width = x_high - x_low + 2 * margin, field.height = y_high - y_low + 2 * margin;

  VekFactoryScope scope(factory);
  struct Measure {
    double gap = 0, angle = 0, curvature = 0;
  };
  VekNurbsSurface* surface = nullptr;
  std::vector<VekPCurveSpan> spans;
  Measure measured;
  // Finer and finer nets, until the surface meets the boundaries within a share of the resolution (and of the
  // curvature tolerance).
  for (int spans_along = 16; spans_along <= kMostTrimmedSpans; spans_along *= 2) {
    if (surface) factory.Remove(surface);
    spans.clear();
    const double longer = std::max(field.width, field.height);
    field.u_spans = std::max(4, static_cast<int>(std::ceil(spans_along * field.width / longer)));
    field.v_spans = std::max(4, static_cast<int>(std::ceil(spans_along * field.height / longer)));
    // The samples lie a third of a span apart or nearer, and the surface is measured between them, so that it cannot
    // meet them by turning away in between.
    const double span = longer / spans_along;
    const int fitted = std::max(400, static_cast<int>(std::ceil(3 * chain.GetLength() / span)));
    field.heights = FitHeights(field, sample_loop(fitted), centre);
    surface = factory.CreateNurbsSurface(field.ToNurbs());
    measured = {};
    for (const LoopSample& sample : sample_loop(2 * fitted)) {
      const VekSurParam at = field.ToParam(sample.xy);
      measured.gap = std::max(measured.gap, surface->EvalPoint(at).DistanceTo(sample.point));
      if (!sample.normal) continue;
      const VekMathVector own = surface->EvalNormal(at);
      measured.angle =
          std::max(measured.angle, VekRadiansToDegrees(std::asin(std::min(1.0, own.Cross(*sample.normal).Norm()))));
      if (!sample.curvature) continue;
      const double wanted = sample.curvature->curvature.Dot(own.Normalized());
      const double miss = std::abs(VekFillNormalCurvature(*surface, at, sample.curvature->across) - wanted);
      measured.curvature = std::max(measured.curvature, miss);
    }
    if (measured.gap <= 0.1 * resolution && measured.angle <= 0.1 * VekRadiansToDegrees(angular) &&
        measured.curvature <= 0.1 * kFillCurvatureTolerance)
      break;
  }
  // The boundaries laid on the surface, each arc by its projection; measured again between the samples.
  for (const VekFillBoundary& boundary : loop) {
    for (const VekFrFArc& arc : boundary.curve->GetArcs()) {
      VekSplineApproximation options;
      options.tolerance = 0.05 * resolution;
      options.degree = 5;
      const VekFitted<VekPNurbs> fitted = VekApproximatePCurve(
          factory, *surface, [&](double t) { return field.ToParam(arc.EvalPoint(t)); }, arc.limits, options);
      for (int i = 0; i <= 4 * kSamplesPerArc; ++i) {
        const double t = arc.limits.low + (arc.limits.high - arc.limits.low) * i / (4 * kSamplesPerArc);
        measured.gap = std::max(measured.gap, fitted.geometry->EvalPoint(t).DistanceTo(arc.EvalPoint(t)));
      }
      spans.push_back(VekSpanOf<VekPCurve>(*fitted.geometry, arc.limits, arc.orientation));
    }
  }
  if (centre && surface->EvalPoint(field.ToParam(*centre)).DistanceTo(*centre) > resolution) {
    VekThrow<VekTopOpIntError>("TopOpIntFillOutOfTolerance", "the filling surface misses its centre point");
  }
  if (measured.gap > resolution || measured.angle > VekRadiansToDegrees(angular) ||
      measured.curvature > kFillCurvatureTolerance) {
    VekThrow<VekTopOpIntError>(
        "TopOpIntFillOutOfTolerance",
        VekText("the surface fitted over the whole loop misses its boundaries by ", measured.gap,
                ", their tangency by ", measured.angle, " degrees and their normal curvature across by ",
                measured.curvature, ", beyond the resolution"));
  }
  std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(factory, top_data, *surface, std::move(spans));
  VekBody& shell = skin->RunForResult();
  scope.Keep(&shell);
  VekFillReport report{&shell, false, measured.gap, measured.angle, measured.curvature, {}};
  int position = 0;
  for (const VekFillBoundary& boundary : loop) {
    std::vector<std::vector<int>>& arcs = report.edges_of_arcs.emplace_back();
    for (int i = 0; i < boundary.curve->GetNbCurves(); ++i) arcs.push_back({position++});
  }
  return report;
}

/// The fill by a four-sided patch; nothing, and nothing left in the factory, where that patch would fold over itself
/// or cannot take on the curvature asked, with the reason in `declined`.
std::optional<VekFillReport> FillPatch(VekGeoFactory& factory, const VekTopData& top_data,
                                       const std::vector<VekFillBoundary>& loop,
                                       const std::optional<VekMathPoint>& centre, PatchDeclined& declined) {
  const Loop chain(loop);
  const std::array<double, 4> splits = ChooseSplits(chain);
  std::array<Side, 4> sides;
  for (int k = 0; k < 4; ++k) {
    double length = chain.Wrap(splits[(k + 1) % 4] - splits[k]);
    if (length <= 0) length += chain.GetLength();
    sides[k] = {&chain, splits[k], length};
  }
  const bool curved = std::ranges::any_of(loop, [](const VekFillBoundary& b) { return b.continuity >= 2; });
  const CoonsPatch patch(sides, curved ? 2 : 1);
  const double angular = factory.GetResolution(VekResolutionKind::kAngle);
  if (curved && RunsOnAtACornerForCurvature(chain, sides, patch, angular)) {
    declined = kDeclinedForCurvature;
    return std::nullopt;
  }

  // Where curves meet inside a side the patch may have a corner, or a jump in its speed: its spline breaks there.
  std::vector<double> u_breaks, v_breaks;
  for (const Loop::Corner& corner : chain.Corners()) {
    for (int k = 0; k < 4; ++k) {
      const double sigma = chain.Wrap(corner.s - sides[k].start) / sides[k].length;
      if (sigma <= 1e-9 || sigma >= 1 - 1e-9) continue;
      const VekSurParam at = CoonsPatch::ToPatch(k, sigma);
      (k % 2 == 0 ? u_breaks : v_breaks).push_back(k % 2 == 0 ? at.u : at.v);
    }
  }
  VekFactoryScope scope(factory);
  const double resolution = factory.GetResolution();
  VekSplineDirection u{0, 1, u_breaks, {}, 5}, v{0, 1, v_breaks, {}, 5};
  // A centre point moves the blend by a bump that is 1 in the middle and flat on the sides.
  const VekMathVector offset = centre ? *centre - patch.Eval(0.5, 0.5) : VekMathVector();
  const auto eval = [&](const VekSurParam& at) {
    const double b = 16 * at.u * (1 - at.u) * at.v * (1 - at.v);
    return patch.Eval(at.u, at.v) + (b * b) * offset;
  };
  // A blend that folds cannot be fitted closely where it turns back on itself, and would be refused once fitted.
  if (Folds(eval)) return std::nullopt;  // `declined` says so already
  // Measured on the result: each boundary's samples against the patch at the same place, and the normals of the
  // tangent boundaries against the patch's; along the curvature-continuous ones, the patch's normal curvature in the
  // direction of the tooth (square to the boundary in the tangent plane) against the support's.
  struct Measure {
    double gap = 0, angle = 0, curvature = 0;
  };
  const auto measure = [&](const VekNurbsSurface& surface) {
    Measure m;
    const int samples = 64;
    for (int k = 0; k < 4; ++k) {
      const CrossField& field = patch.GetField(k);
      for (int i = 0; i <= samples; ++i) {
        const double sigma = static_cast<double>(i) / samples;
        const VekSurParam at = CoonsPatch::ToPatch(k, sigma);
        m.gap = std::max(m.gap, surface.EvalPoint(at).DistanceTo(sides[k].Point(sigma)));
        const std::optional<std::array<VekMathVector, 3>> frame = field.Frame(sigma);
        if (!frame) continue;
        const VekMathVector normal = surface.EvalNormal(at);
        m.angle = std::max(m.angle, VekRadiansToDegrees(std::asin(std::min(1.0, normal.Cross((*frame)[2]).Norm()))));
        if (field.IsCurved(sigma)) {
          const double own = VekFillNormalCurvature(surface, at, (*frame)[1]);
          const double wanted = field.CurvatureAcross(sigma) * (normal.Dot((*frame)[2]) < 0 ? -1.0 : 1.0);
          m.curvature = std::max(m.curvature, std::abs(own - wanted));
        }
      }
    }
    return m;
  };
  // The blend is fitted within a share of the resolution. Its curvature across the borders needs more than its
  // position does: while that misses, the fit is made again, closer and with spans crowding towards the borders.
  VekNurbsSurface* surface = nullptr;
  Measure measured;
  double share = 0.05;
  for (int attempt = 0; attempt < 3; ++attempt, share /= 10) {
    if (attempt > 0) {
      factory.Remove(surface);
      u.seeds.clear();
      for (int k = 2; k <= 7; ++k) u.seeds.insert(u.seeds.end(), {std::ldexp(1.0, -k), 1 - std::ldexp(1.0, -k)});
      v.seeds = u.seeds;
    }
    surface = VekApproximateSurface(factory, eval, u, v, share * resolution).geometry;
    measured = measure(*surface);
    if (measured.curvature <= kFillCurvatureTolerance) break;
  }
  if (centre && surface->EvalPoint({0.5, 0.5}).DistanceTo(*centre) > resolution) {
    VekThrow<VekTopOpIntError>("TopOpIntFillOutOfTolerance", "the filling surface misses its centre point");
  }
  if (Folds(*surface)) return std::nullopt;
  const auto [gap, angle, curvature] = measured;
  if (gap > resolution || angle > VekRadiansToDegrees(angular) || curvature > kFillCurvatureTolerance) {
    VekThrow<VekTopOpIntError>(
        "TopOpIntFillOutOfTolerance",
        VekText("the filling surface misses its boundaries by ", gap, ", their tangency by ", angle,
                " degrees and their normal curvature across by ", curvature, ", beyond the resolution"));
  }
  std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(factory, top_data, *surface, VekSurLimits{{0, 1}, {0, 1}});
  VekBody& shell = skin->RunForResult();
  scope.Keep(&shell);
  // The skin's edges run low v, high u, high v, low u: sides 0 to 3. An arc runs along every side it overlaps.
  VekFillReport report{&shell, false, gap, angle, curvature, {}};
  for (const Loop::Piece& piece : chain.GetPieces()) {
    std::vector<std::vector<int>>& arcs = report.edges_of_arcs.emplace_back();
    std::vector<double> ends = piece.map.GetJunctions();
    ends.insert(ends.begin(), 0.0);
    ends.push_back(1.0);
    for (std::size_t a = 0; a + 1 < ends.size(); ++a) {
      std::vector<int>& sides_of_arc = arcs.emplace_back();
      for (int k = 0; k < 4; ++k) {
        for (int i = 1; i < 8; ++i) {
          const double s = piece.start + piece.length * (ends[a] + (ends[a + 1] - ends[a]) * i / 8);
          if (chain.Wrap(s - sides[k].start) < sides[k].length) {
            sides_of_arc.push_back(k);
            break;
          }
        }
      }
    }
  }
  return report;
}

}  // namespace

std::optional<VekMathPlane> VekFindFillPlane(const std::vector<VekFillBoundary>& loop, double resolution,
                                             double angular) {
  return FindLoopPlane(loop, resolution, angular);
}

VekFillReport VekFillLoop(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<VekFillBoundary>& loop,
                          double gap, const std::optional<VekMathPoint>& centre) {
  if (loop.empty()) VekThrow<VekTopOpInError>("TopOpInFillOpenLoop", "there is no boundary to fill");
  RequireClosed(loop, gap);
  for (const VekFillBoundary& boundary : loop) {
    if (!(boundary.tension > 0 && boundary.tension <= VekMathInfinite)) {
      VekThrow<VekTopOpInError>("TopOpInInvalidValue", VekText("a tension of ", boundary.tension, " is not positive"));
    }
    if (boundary.continuity >= 1 && !boundary.comb)
      VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "a tangent boundary has no comb");
    if (boundary.continuity < 0 || boundary.continuity > 2) {
      VekThrow<VekTopOpInError>("TopOpInInvalidValue",
                                VekText("a continuity of ", boundary.continuity, " is not 0, 1 or 2"));
    }
  }
  const double resolution = factory.GetResolution();
  RequireSimple(loop, resolution);
  if (!centre) {
    if (const std::optional<VekMathPlane> plane =
            FindLoopPlane(loop, resolution, factory.GetResolution(VekResolutionKind::kAngle))) {
      return FillPlanar(factory, top_data, loop, *plane);
    }
  }
  PatchDeclined declined = kDeclinedForFold;
  if (std::optional<VekFillReport> report = FillPatch(factory, top_data, loop, centre, declined)) return *report;
  return FillTrimmed(factory, top_data, loop, centre, declined);
}
