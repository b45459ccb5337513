/*
 * Traces geodesics over the faces of a body step by step. Shoot advances on the surface of the
 * current face and asks its chart for exits; Cross carries the direction over a shared edge into a
 * new leg, and PassPole hops over a pole. A free edge does not stop a shot: it runs on over the
 * surface and notes the length, and FindDeparture decides afterwards whether it really left.
 * Charts are built on demand and kept for later shots.
 */
#include "modeling/geodesic/shell_atlas.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>

#include "modeling/builders/input_errors.h"
#include "modeling/geodesic/geodesic_step.h"

namespace vek::modeling {
namespace {

constexpr int kMaxSteps = 20000;
/// More faces than this in no length means that the path is going round a vertex for ever.
constexpr int kMaxFan = 200;

/// The unit vectors along a trim and, across it, into its face.
struct BorderFrame {
  VekMathVector along;
  VekMathVector inwards;
};

BorderFrame GetFrame(const VekFace& face, const VekTrim& trim, VekCrvParam param) {
  const VekMathVector along = trim.span.curve->EvalTangent(param) * trim.span.orientation;
  return {along, face.GetNormal(trim.GetUV(param)).Cross(along)};
}

}  // namespace

ShellAtlas::ShellAtlas(const VekBody& shell) : shell_(&shell), tolerance_(shell.GetFactory().GetTolerance()) {
  if (shell.GetDimension() < 2 || shell.IsPolyhedral()) ThrowInvalidType("geodesics need a body with faces");
}

// Rehashing an unordered_map leaves references to its values valid, so Shoot can hold one chart
// while Cross adds the next.
const FaceChart& ShellAtlas::GetChart(const VekFace& face) { return charts_.try_emplace(&face, face).first->second; }

std::optional<std::pair<VekShellPoint, VekCell*>> ShellAtlas::Locate(const VekMathPoint& point) {
  if (!nearest_) nearest_.emplace(*shell_);
  const VekBodyPoint nearest = nearest_->Nearest(point);
  if (nearest.point.DistanceTo(point) > tolerance_.CoarseLength()) return std::nullopt;
  std::optional<VekShellPoint> best;
  for (VekFace* face : nearest.support->GetSupportFaces(*shell_)) {
    const VekShellPoint place = LocateOn(*face, nearest.point);
    if (!best || place.point.DistanceTo(point) < best->point.DistanceTo(point)) best = place;
  }
  if (!best) return std::nullopt;
  return std::pair{*best, nearest.support};
}

VekShellPoint ShellAtlas::LocateOn(VekFace& face, const VekMathPoint& point) {
  const VekSurfaceFoot foot = GetChart(face).FindFoot(point);
  return {&face, foot.param, foot.point};
}

/// The parameters are of no use at a pole, so the path goes straight through it to whichever face lies beyond.
bool ShellAtlas::PassPole(VekGeodesicPath& path, const VekVertex& pole, double length) {
  const VekGeodesicNode from = path.GetEnd();
  // Shoot calls this within 0.25 of the resolution from the pole, so a full hop of 0.75 aims at a
  // point at least 0.5 from it, outside that range.
  const double hop = std::min(0.75 * tolerance_.Resolution(), length - from.length);
  const VekMathPoint beyond = from.point + from.tangent * hop;
  std::optional<VekShellPoint> best;
  for (VekFace* face : pole.GetFaces(*shell_)) {
    const VekShellPoint place = LocateOn(*face, beyond);
    if (!best || place.point.DistanceTo(beyond) < best->point.DistanceTo(beyond)) best = place;
  }
  const bool is_last = hop == length - from.length;
  // A landing this close to the pole means that no face lies beyond. The last hop is exempt, since
  // it may be tiny.
  if (!best || (!is_last && best->point.DistanceTo(pole.GetPosition()) < hop / 10)) return false;
  VekGeodesicNode node =
      StartNode(*best->face->GetSurface(), best->uv, from.tangent, is_last ? length : from.length + hop);
  if (is_last) node.tangent = from.tangent;
  path.legs.push_back({best->face, {node}});
  return true;
}

/// Ends the last leg at `node` and starts one in the face beyond the edge. False at a free edge.
bool ShellAtlas::Cross(VekGeodesicPath& path, const FaceChart::Exit& exit, const VekGeodesicNode& node) {
  VekGeodesicLeg& leg = path.legs.back();
  const VekEdge& edge = *exit.trim->edge;
  if (edge.IsFree(*shell_)) return false;
  VekFace* const other = edge.GetOtherFace(*leg.face, *shell_);
  VekFace& next = other ? *other : *leg.face;
  const VekTrim& entry = *GetChart(next).FindTrim(edge, exit.trim);

  const VekCrvParam param = entry.span.GetLimits().Clamp(
      edge.GetCurve()->GetEquivalentParam(*exit.trim->span.curve, exit.param, *entry.span.curve));
  const BorderFrame before = GetFrame(*leg.face, *exit.trim, exit.param);
  const BorderFrame after = GetFrame(next, entry, param);
  // Keeps the angle to the edge. A tangent with 0.6 along and -0.8 inwards, over trims with sides
  // 1 and -1, becomes -0.6 along and 0.8 inwards in the next face: the same heading, as the trims
  // run opposite ways.
  const VekMathVector direction = after.along * (node.tangent.Dot(before.along) * exit.trim->side * entry.side) -
                                  after.inwards * node.tangent.Dot(before.inwards);
  // When the leg began at this very exit, its node is there already. This has to come before the
  // push below, after which `leg` is no longer the last leg.
  if (node.length > leg.nodes.back().length) leg.nodes.push_back(node);
  path.legs.push_back({&next, {StartNode(*next.GetSurface(), entry.GetUV(param), direction, node.length)}});
  return true;
}

Shot ShellAtlas::Shoot(const VekShellPoint& start, const VekMathVector& direction, double length,
                       const StopTest& stop) {
  Shot shot;
  VekGeodesicPath& path = shot.path;
  path.legs.push_back({start.face, {StartNode(*start.face->GetSurface(), start.uv, direction, 0)}});
  path.legs[0].nodes[0].tangent = direction.Rejection(start.face->GetNormal(start.uv)).Normalized();

  double step = length;
  int fan = 0;
  for (int count = 0; count < kMaxSteps && fan < kMaxFan; ++count) {
    const VekGeodesicNode from = path.GetEnd();
    const VekFace& face = *path.legs.back().face;
    // The only way out with a complete path; running out of steps, a failed step or a failed pole
    // pass ends at is_cut_short.
    if (length - from.length <= tolerance_.LengthEpsilon() || (stop && stop(face, from))) return shot;

    const FaceChart& chart = GetChart(face);
    step = std::min({step, length - from.length, chart.GetSize() / 2});
    if (const VekVertex* pole = chart.FindNearestPole(from.point)) {
      const double distance = pole->GetPosition().DistanceTo(from.point);
      if (distance < tolerance_.Resolution() / 4) {
        if (!PassPole(path, *pole, length)) break;
        continue;
      }
      // Heading straight for a pole with full steps, the distance shrinks to 0.3, 0.09, 0.027 of
      // itself until PassPole takes over, so no step reaches across the pole.
      step = std::min(step, 0.7 * distance);
    }
    const std::optional<VekGeodesicNode> to = Advance(*face.GetSurface(), from, step, tolerance_.LengthEpsilon());
    if (!to) break;

    // The first edge that can be crossed ends the search, and the rest of the step is dropped, to
    // be taken anew in the next face. Free edges met before it are just noted.
    const bool has_crossed = std::ranges::any_of(chart.FindExits(from, *to), [&](const FaceChart::Exit& exit) {
      if (Cross(path, exit, Interpolate(*face.GetSurface(), from, *to, exit.length))) return true;
      shot.free_exits.push_back(exit.length);
      return false;
    });
    if (!has_crossed) path.legs.back().nodes.push_back(*to);
    fan = path.GetLength() > from.length ? 0 : fan + 1;
  }
  path.is_cut_short = true;
  return shot;
}

std::optional<double> ShellAtlas::FindDeparture(const Shot& shot) {
  for (const double exit : shot.free_exits) {
    const auto leg = std::ranges::find_if(
        shot.path.legs, [&](const VekGeodesicLeg& candidate) { return candidate.nodes.back().length > exit; });
    if (leg == shot.path.legs.end()) break;
    // Close behind the exit for a narrow slot, and far behind it for a shallow angle.
    const double rest = leg->nodes.back().length - exit;
    // From a rest of 1 down to a resolution of 0.1 the samples lie at 1, 0.71, 0.51, 0.36, 0.26,
    // 0.19 and 0.13. One outside the face is enough.
    for (double distance = rest; distance > tolerance_.Resolution(); distance /= 1.4) {
      if (!GetChart(*leg->face).Contains(leg->Eval(exit + distance).uv)) return exit;
    }
  }
  return std::nullopt;
}

double MeasureCrossedGaps(const VekGeodesicPath& path) {
  double sum = 0;
  for (std::size_t i = 1; i < path.legs.size(); ++i) {
    const VekGeodesicNode& before = path.legs[i - 1].nodes.back();
    const VekGeodesicNode& after = path.legs[i].nodes.front();
    // Cross gives both sides of an edge the same length, while PassPole adds its hop, so a jump
    // over a pole is not counted as a gap.
    if (before.length == after.length) sum += before.point.DistanceTo(after.point);
  }
  return sum;
}

}  // namespace vek::modeling
