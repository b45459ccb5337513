#pragma once

#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/topology/cell.h>

enum class VekSharpness : short { kSharp = 1, kSmooth = 2 };

/// A position and a unit direction there.
struct VekCellEvaluation {
  VekMathPoint point;
  VekMathVector direction;
};

/// The end of an edge at one of its vertices, and the edge's own tangent there.
VEK_API VekCellEvaluation EvalOnCell(const VekVertex& vertex, const VekEdge& edge);
/// The point of a face at a vertex that bounds it or lies on it, and the face's own normal there.
VEK_API VekCellEvaluation EvalOnCell(const VekVertex& vertex, const VekFace& face);

/// The angle in radians by which the path turns that comes along one edge and leaves along the other.
VEK_API double VekGetTurningAngle(const VekVertex& vertex, const VekEdge& first, const VekEdge& second);
/// Sharp when that angle is above `angle`.
VEK_API VekSharpness CheckTangencyContinuity(const VekVertex& vertex, const VekEdge& first, const VekEdge& second,
                                             double angle);

/// The largest angle in radians, along an edge, between the normals of two faces that it bounds. The normals are taken
/// on the same side of the skin, whatever the faces' signs, so a knife edge answers pi.
VEK_API double VekGetCreaseAngle(const VekEdge& edge, const VekFace& first, const VekFace& second);
/// Sharp when that angle is above `angle`.
VEK_API VekSharpness CheckEdgeSharpness(const VekEdge& edge, const VekFace& first, const VekFace& second, double angle);

enum class VekConvexity : short { kConcave = -1, kFlat = 0, kConvex = 1 };

/// How the two faces of an edge meet at its middle, seen from outside; flat within `angle`. Throws unless the edge
/// bounds exactly two faces in the context.
VEK_API VekConvexity VekGetConvexity(const VekEdge& edge, const VekTopContext& context, double angle);
