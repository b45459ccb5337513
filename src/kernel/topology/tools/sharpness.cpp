/*
 * Measures how edges and faces meet: the turn between two edges at a vertex, the crease between
 * two faces along an edge, and whether that edge is convex. Face normals come from NormalAlong,
 * which picks the side of a knot line on which the face lies. The checks compare the measured
 * angle with an allowed one.
 */
#include <vek/topology/tools/sharpness.h>

#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/topology/topology.h>

#include "topology/model/checks.h"

using vek::topology::ThrowInvalid;

namespace {

// An angle equal to the allowed one is still smooth.
VekSharpness SharpnessOf(double found, double allowed) {
  return found > allowed ? VekSharpness::kSharp : VekSharpness::kSmooth;
}

VekOrientation SideIn(const VekFace& face, const VekEdge& edge) {
  const VekOrientation side = face.GetSideOf(edge);
  if (side == kVekUnknownOrientation) ThrowInvalid("the edge does not bound the face");
  return side;
}

/// The face's normal along one of its edges. Where the edge follows a knot line, it is that of the face's own patch.
VekMathVector NormalAlong(const VekEdge& edge, VekCrvParam param, const VekFace& face) {
  const VekSurParam uv = face.GetParamOn(edge, param);
  const VekPCurveSpan span = *edge.GetPCurveOn(face, SideIn(face, edge));
  const VekSurParam along = span.curve->EvalUV(edge.GetCurve()->ToMember(*span.curve, param), 1).d1;
  // Turns the direction of the p-curve a quarter to the left, and to the right if orientation and
  // sense disagree. For along (1, 0) and a product of 1 this is (0, 1), so v is evaluated after
  // the knot; a product of -1 gives (0, -1) and before it.
  const VekSurParam inwards = VekSurParam{-along.v, along.u} * (span.orientation * face.GetSense());
  const auto side = [](double step) { return step < 0 ? VekKnotSide::kBefore : VekKnotSide::kAfter; };
  return face.GetSurface()->EvalNormal(uv, 0, side(inwards.u), side(inwards.v)).normal * face.GetSense();
}

}  // namespace

VekCellEvaluation EvalOnCell(const VekVertex& vertex, const VekEdge& edge) {
  const VekCrvParam param = edge.GetParamAt(vertex);
  return {edge.GetPoint(param), edge.GetTangent(param)};
}

VekCellEvaluation EvalOnCell(const VekVertex& vertex, const VekFace& face) {
  const VekSurParam uv = vertex.GetParamOn(face);
  return {face.GetPoint(uv), face.GetNormal(uv)};
}

double VekGetTurningAngle(const VekVertex& vertex, const VekEdge& first, const VekEdge& second) {
  if (!first.Includes(vertex) || !second.Includes(vertex)) ThrowInvalid("the vertex does not bound both edges");
  // Orients the first edge to end at the vertex, as the second is oriented to start there. The
  // angle is thus zero when the path goes straight on.
  const VekOrientation arriving = first.GetEndVertex() == &vertex ? kVekPositive : kVekNegative;
  return first.GetEndTangent(arriving).GetAngleTo(second.GetStartTangent(second.GetSideOf(vertex)));
}

VekSharpness CheckTangencyContinuity(const VekVertex& vertex, const VekEdge& first, const VekEdge& second,
                                     double angle) {
  return SharpnessOf(VekGetTurningAngle(vertex, first, second), angle);
}

// The ends are left out: they may be poles, where a normal depends on the way there.
double VekGetCreaseAngle(const VekEdge& edge, const VekFace& first, const VekFace& second) {
  // Two faces that run along the edge in opposite directions have matching normals, which gives 1.
  // If both run the same way, -1 flips the second normal, so the angle does not depend on how the
  // faces happen to be oriented.
  const double agreement = -SideIn(first, edge) * SideIn(second, edge);
  const std::vector<VekCrvParam> samples = VekSampleCurve(*edge.GetSpan().curve, edge.GetLimits());
  double widest = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    // Each interval between samples is probed close to its ends as well as within, since the
    // widest angle may occur anywhere along the edge.
    for (const double fraction : {0.001, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 0.999}) {
      const VekCrvParam param = VekCrvLimits{samples[i - 1], samples[i]}.At(fraction);
      widest =
          std::max(widest, NormalAlong(edge, param, first).GetAngleTo(NormalAlong(edge, param, second) * agreement));
    }
  }
  return widest;
}

VekSharpness CheckEdgeSharpness(const VekEdge& edge, const VekFace& first, const VekFace& second, double angle) {
  return SharpnessOf(VekGetCreaseAngle(edge, first, second), angle);
}

VekConvexity VekGetConvexity(const VekEdge& edge, const VekTopContext& context, double angle) {
  const std::vector<VekFace*> faces = edge.GetFaces(context);
  if (faces.size() != 2) ThrowInvalid("convexity is defined only for an edge between two faces");
  const VekCrvParam middle = edge.GetLimits().Middle();
  // Unlike the crease angle, convexity depends on the orientation of the faces in the context.
  // Reversing both leaves the cross product as it is but reverses `along`, so convex becomes
  // concave.
  const VekOrientation sign = faces[0]->GetOrientationIn(context);
  const VekMathVector first = NormalAlong(edge, middle, *faces[0]) * sign;
  const VekMathVector second = NormalAlong(edge, middle, *faces[1]) * faces[1]->GetOrientationIn(context);
  if (first.GetAngleTo(second) <= angle) return VekConvexity::kFlat;
  const VekMathVector along = edge.GetTangent(middle, sign * SideIn(*faces[0], edge));
  // On the top of a box with normal z, the edge towards the side with normal x runs along y. There
  // z cross x is y, its product with `along` is positive, and the edge is convex.
  return first.Cross(second).Dot(along) > 0 ? VekConvexity::kConvex : VekConvexity::kConcave;
}
