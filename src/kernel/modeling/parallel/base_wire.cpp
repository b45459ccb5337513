/*
 * Prepares a laid wire for the building of its parallel. Edges are cut at their kinks into
 * stretches, each with its start length along the wire, a projector, a box and the face to set out
 * on. GetDistance turns the length travelled into a value of the law, GetStation adds the frame on
 * the ground, and Reach walks from there to the point of the parallel. IsTooNear goes the other
 * way and checks a given point against the stretches. The tool and the ground are held by
 * reference and must outlive the object.
 */
#include "modeling/parallel/base_wire.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>

#include <algorithm>
#include <cmath>

namespace vek::modeling {
namespace {

// Reach asks for LengthEpsilon() / 100 in rounds 0 to 29 and settles for SmallLength() from round
// 30 on; after 60 rounds it throws.
constexpr int kMostCorrections = 60;
constexpr double kLargestTurn = 0.3;

/// The limits of an edge and the kinks between them, in the order of travel.
std::vector<double> ListKinks(const VekOrientedEdge& edge) {
  const VekCurve& curve = *edge->GetCurve();
  const VekCrvLimits limits = edge->GetLimits();
  std::vector<double> params = curve.GetKnots(limits, 1);
  // The limits stay whatever their turn. Knots 0, 2, 5, 8 with a turn only at 5 leave 0, 5, 8, or
  // 8, 5, 0 when travel runs against the curve.
  std::erase_if(params, [&](double param) {
    const double turn =
        curve.EvalTangent(param, VekKnotSide::kBefore).GetAngleTo(curve.EvalTangent(param, VekKnotSide::kAfter));
    return param != limits.low && param != limits.high && turn <= VekMathLooseEpsilon;
  });
  if (edge->GetSense() * edge.orientation < 0) std::ranges::reverse(params);
  return params;
}

}  // namespace

VekMathVector Stretch::GetTangent(double t) const {
  // With sense -1 and limits 2 to 5, t runs from -5 to -2. At the high limit the tangent is taken
  // from before the knot, as a kink there would otherwise give the direction of the curve beyond
  // the stretch.
  const VekCrvParam param = sense * t;
  return sense *
         edge->GetCurve()->EvalTangent(param, param >= limits.high ? VekKnotSide::kBefore : VekKnotSide::kAfter);
}

BaseWire::BaseWire(const VekWire& wire, const VekBody& support, const VekTopDistanceTool& tool, Ground& ground)
    : tool_(tool), ground_(ground), is_closed_(wire.IsClosed()) {
  const VekMathInterval range = tool.law->GetRange();
  largest_distance_ = std::max(std::abs(range.low), std::abs(range.high));
  for (const VekOrientedEdge edge : wire.GetOrientedEdges()) AddEdge(edge);
  // This needs a loop of its own: ChooseFace calls GetDistance, which divides by length_, and that
  // is complete only after the last AddEdge.
  for (Stretch& stretch : stretches_) stretch.face = &ChooseFace(stretch, support);
}

void BaseWire::AddEdge(const VekOrientedEdge& edge) {
  const VekCurve& curve = *edge->GetCurve();
  const std::vector<double> params = ListKinks(edge);
  for (std::size_t i = 1; i < params.size(); ++i) {
    const VekCrvLimits limits = VekCrvLimits::Between(params[i - 1], params[i]);
    stretches_.push_back({edge, nullptr, static_cast<VekOrientation>(edge->GetSense() * edge.orientation), limits,
                          length_, VekArcLength(curve, limits), VekDistanceMinPtCrv(curve, limits),
                          curve.GetBox(limits)});
    length_ += stretches_.back().lengths.GetLength();
  }
}

/// On an edge between two faces, the one that the parallel sets out into.
VekFace& BaseWire::ChooseFace(const Stretch& stretch, const VekBody& support) const {
  const std::vector<VekFace*> faces = stretch.edge->GetSupportFaces(support);
  if (faces.empty()) VekThrow<VekTopOpInError>("TopOpInNotLyingOn", "an edge of the wire lies on no face");
  const VekEdge* carrier = stretch.edge->GetSupport(support)->As<VekEdge>();
  if (!carrier) return *faces.front();
  const VekCrvParam middle = stretch.limits.Middle();
  const VekCurveFoot foot =
      VekCreateDistanceMin(stretch.edge->GetPoint(middle), *carrier->GetCurve(), carrier->GetLimits());
  const double along = stretch.edge->GetTangent(middle, stretch.edge.orientation).Dot(carrier->GetTangent(foot.param));
  // A wire that runs against the carrier, with along at -1, and has its parallel on the right at
  // distance -2 gives 2: the parallel lies to the left of the carrier.
  const double leftwards = along * GetDistance(stretch, stretch.sense * middle);
  for (VekFace* face : faces) {
    if (leftwards * face->GetSideOf(*carrier) * face->GetOrientationIn(support) > 0) return *face;
  }
  // Reached when the distance is zero at the middle or when no face lies on the wanted side.
  return *faces.front();
}

double BaseWire::GetDistance(const Stretch& stretch, double t) const {
  const VekLaw& law = *tool_.law;
  const double from_low = stretch.lengths.LengthAt(stretch.sense * t);
  // LengthAt counts from the low limit, so backward travel takes the rest. With start_length 4, a
  // stretch of length 6, from_low 2 and sense -1 this gives 4 + 4 = 8; on a wire of length 10 the
  // law is read at 0.8 of its limits.
  const double length = stretch.start_length + (stretch.sense > 0 ? from_low : stretch.lengths.GetLength() - from_low);
  return tool_.side * law.Eval(law.GetLimits().At(length / length_));
}

Station BaseWire::GetStation(const Stretch& stretch, double t) const {
  const Stance stance = ground_.StandOn(*stretch.face, stretch.edge->GetPoint(stretch.sense * t));
  return {stance, stretch.GetTangent(t).Rejection(stance.normal).Normalized(), GetDistance(stretch, t)};
}

std::vector<double> BaseWire::FindBreaks(const Stretch& stretch) const {
  std::vector<double> breaks = stretch.edge->GetCurve()->GetKnots(stretch.limits, 2);
  const double span = stretch.lengths.GetLength();
  for (const VekKnot& knot : tool_.law->GetBreaks(0)) {
    const double length = tool_.law->GetLimits().FractionOf(knot.param) * length_ - stretch.start_length;
    if (length > 0 && length < span)
      breaks.push_back(stretch.lengths.ParamAt(stretch.sense > 0 ? length : span - length));
  }
  for (double& param : breaks) param *= stretch.sense;
  // Sense -1 turns the order round, and the breaks of the law were appended after the knots, so
  // sorting has to come last.
  std::ranges::sort(breaks);
  return breaks;
}

/// A Euclidean distance is met by correcting the heading and the length of the walk, which crosses faces as it must.
std::optional<Stance> BaseWire::Reach(const Station& station, const VekMathVector& plane_normal) const {
  const Stance& start = station.stance;
  const double distance = std::abs(station.distance);
  const VekTolerance& tolerance = GetFactory().GetTolerance();
  VekMathVector direction = std::copysign(1.0, station.distance) * start.normal.Cross(station.tangent);
  double length = distance;
  for (int count = 0; count < kMostCorrections; ++count) {
    const std::optional<Stance> end = ground_.Walk(start, direction, length);
    if (!end || tool_.type == VekTopDistanceTool::Type::kGeodesic) return end;
    const VekMathVector chord = end->GetPoint() - start.GetPoint();
    const double too_far = chord.Norm() - distance;
    const double off_plane = chord.Dot(plane_normal);
    // Where the chord hardly grows, a small miss is a long way on the ground; so the last digits are tried for first.
    const double accepted = count < kMostCorrections / 2 ? tolerance.LengthEpsilon() / 100 : tolerance.SmallLength();
    if (std::hypot(too_far, off_plane) <= accepted) return end;

    const VekMathVector radial = chord.Normalized();
    const VekMathVector right = end->GetRight();
    const double across = plane_normal.Dot(right);
    if (std::abs(across) <= VekMathLooseEpsilon) break;
    // Back into the plane, then along it. Behind a sharp crease the chord first shrinks, and the walk must go on.
    const double into_plane = -off_plane / across;
    const double drift = -plane_normal.Dot(end->heading) / across;
    // How fast the chord grows for each unit walked onwards while staying in the plane. The floor
    // keeps the divisor below positive, so a chord that is too short still tends to lengthen the
    // walk.
    const double growth = std::max(radial.Dot(end->heading + drift * right), VekMathLooseEpsilon);
    const double onwards =
        std::clamp(-(too_far + into_plane * radial.Dot(right)) / growth, -distance / 2, distance / 2);
    const double rightwards = into_plane + drift * onwards;
    if (std::hypot(onwards, rightwards) <= tolerance.SmallLength()) return end;
    // A walk cannot be shorter than its chord, so lengths below the wanted distance are not tried.
    length = std::max(length + onwards, distance);
    // To move the end 0.5 to the right at length 10, the direction turns by -0.05; a single turn
    // is held to 0.3.
    direction = direction.Rotated(start.normal, std::clamp(-rightwards / length, -kLargestTurn, kLargestTurn));
  }
  VekThrow<VekTopOpInError>("TopOpInParallelNoSolution",
                            VekText("no point of the support is ", distance, " from the wire in its normal plane"));
}

/// Whether, from a foot at an end of a stretch, the wire goes on towards the point.
bool BaseWire::IsNearerNextDoor(std::size_t index, const VekCurveFoot& foot, const VekMathPoint& point) const {
  const std::size_t count = stretches_.size();
  const bool is_at_end = stretches_[index].sense * foot.param > stretches_[index].GetRange().Middle();
  // The free ends of an open wire have no neighbour, so a foot there counts as a real one.
  if (!is_closed_ && index == (is_at_end ? count - 1 : 0)) return false;
  // Indices wrap round: of 3 stretches, the end of 2 leads to 0 and the start of 0 leads to 2.
  const Stretch& neighbour = stretches_[(index + (is_at_end ? 1 : count - 1)) % count];
  const VekCrvLimits range = neighbour.GetRange();
  const VekMathVector tangent = neighbour.GetTangent(is_at_end ? range.low : range.high);
  return (point - foot.point).Dot(is_at_end ? tangent : -tangent) > 0;
}

bool BaseWire::IsTooNear(const VekMathPoint& point, bool with_corners) const {
  // Half the resolution is given away so that a point on the parallel itself does not count as too
  // near.
  const double margin = GetFactory().GetResolution() / 2;
  for (std::size_t index = 0; index < stretches_.size(); ++index) {
    const Stretch& stretch = stretches_[index];
    if (stretch.box.DistanceTo(point) >= largest_distance_ - margin) continue;
    for (const VekCurveFoot& foot : stretch.projector.All(point)) {
      if (!foot.is_orthogonal && (!with_corners || IsNearerNextDoor(index, foot, point))) continue;
      const double least = std::abs(GetDistance(stretch, stretch.sense * foot.param)) - margin;
      if (foot.distance >= least) continue;
      // No walk is shorter than its chord, so only now is one needed.
      const Stance stance = ground_.StandOn(*stretch.face, foot.point);
      const bool is_geodesic = tool_.type == VekTopDistanceTool::Type::kGeodesic;
      if ((is_geodesic ? ground_.Measure(stance, point) : stance.GetPoint().DistanceTo(point)) < least) return true;
    }
  }
  return false;
}

}  // namespace vek::modeling
