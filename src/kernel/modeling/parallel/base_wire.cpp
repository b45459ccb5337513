#include "modeling/parallel/base_wire.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>

#include <algorithm>
#include <cmath>

namespace vek::modeling {
namespace {

constexpr int kMostCorrections = 60;
constexpr double kLargestTurn = 0.3;
constexpr double kLeastGrowth = 0.05;

/// The limits of an edge and the kinks between them, in the order of travel.
std::vector<double> ListKinks(const VekOrientedEdge& edge) {
  const VekCurve& curve = *edge->GetCurve();
  const VekCrvLimits limits = edge->GetLimits();
  std::vector<double> params = curve.GetKnots(limits, 1);
  std::erase_if(params, [&](double param) {
    const double turn =
        curve.EvalTangent(param, VekKnotSide::kBefore).GetAngleTo(curve.EvalTangent(param, VekKnotSide::kAfter));
    return param != limits.low && param != limits.high && turn <= VekMathLooseEpsilon;
  });
  if (edge->GetSense() * edge.orientation < 0) std::ranges::reverse(params);
  return params;
}

}  // namespace

BaseWire::BaseWire(const VekWire& wire, const VekBody& support, const VekTopDistanceTool& tool, Ground& ground)
    : tool_(tool), ground_(ground), is_closed_(wire.IsClosed()) {
  const VekMathInterval range = tool.law->GetRange();
  largest_distance_ = std::max(std::abs(range.low), std::abs(range.high));
  for (const VekOrientedEdge edge : wire.GetOrientedEdges()) AddEdge(edge);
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
  const double leftwards = along * GetDistance(stretch, stretch.sense * middle);
  for (VekFace* face : faces) {
    if (leftwards * face->GetSideOf(*carrier) * face->GetOrientationIn(support) > 0) return *face;
  }
  return *faces.front();
}

double BaseWire::GetDistance(const Stretch& stretch, double t) const {
  const VekLaw& law = *tool_.law;
  const double from_low = stretch.lengths.LengthAt(stretch.sense * t);
  const double length = stretch.start_length + (stretch.sense > 0 ? from_low : stretch.lengths.GetLength() - from_low);
  return tool_.side * law.Eval(law.GetLimits().At(length / length_));
}

Station BaseWire::GetStation(const Stretch& stretch, double t) const {
  const VekCurve& curve = *stretch.edge->GetCurve();
  const VekCrvParam param = stretch.sense * t;
  const VekKnotSide side = param >= stretch.limits.high ? VekKnotSide::kBefore : VekKnotSide::kAfter;
  const Stance stance = ground_.StandOn(*stretch.face, curve.EvalPoint(param));
  const VekMathVector tangent = stretch.sense * curve.EvalTangent(param, side);
  return {stance, tangent.Rejection(stance.normal).Normalized(), GetDistance(stretch, t)};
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
    if (std::hypot(too_far, off_plane) <= tolerance.SmallLength()) return end;

    const VekMathVector radial = chord.Normalized();
    const VekMathVector right = end->GetRight();
    const double across = plane_normal.Dot(right);
    if (std::abs(across) <= VekMathLooseEpsilon) break;
    // Back into the plane, then along it. Behind a sharp crease the chord first shrinks, and the walk must go on.
    const double into_plane = -off_plane / across;
    const double drift = -plane_normal.Dot(end->heading) / across;
    const double growth = std::max(radial.Dot(end->heading + drift * right), kLeastGrowth);
    const double onwards = std::min(-(too_far + into_plane * radial.Dot(right)) / growth, distance / 2);
    const double rightwards = into_plane + drift * onwards;
    length = std::max(length + onwards, distance);
    direction = direction.Rotated(start.normal, std::clamp(-rightwards / length, -kLargestTurn, kLargestTurn));
  }
  VekThrow<VekTopOpInError>("TopOpInParallelNoSolution",
                            VekText("no point of the support is ", distance, " from the wire in its normal plane"));
}

bool BaseWire::IsTooNear(const VekMathPoint& point, double own_distance) const {
  const double margin = GetFactory().GetResolution() / 2;
  for (const Stretch& stretch : stretches_) {
    if (stretch.box.DistanceTo(point) >= largest_distance_ - margin) continue;
    for (const VekCurveFoot& foot : stretch.projector.All(point)) {
      const double t = stretch.sense * foot.param;
      double least = std::abs(GetDistance(stretch, t));
      // A growing distance must not make the end of the next stretch seem too near.
      if (!foot.is_orthogonal) least = std::min(least, own_distance);
      least -= margin;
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
