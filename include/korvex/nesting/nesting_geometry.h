#pragma once

#include <vek/base/configuration.h>
#include <vek/math/box.h>
#include <vek/math/box2d.h>
#include <vek/math/quaternion.h>
#include <vek/math/transformation.h>
#include <vek/modeling/analysis/body_extremum.h>

#include <span>

/// The box moved; an empty box stays empty.
KORVEX_API VekMathBox TranslateBox(const VekMathBox& box, const VekMathVector& vector);
KORVEX_API void TranslateBoxInPlace(VekMathBox& box, const VekMathVector& vector);
/// The box of the two stored corners transformed, which under a rotation need not hold the transformed box.
KORVEX_API void TransformBox(const VekMathTransformation& transformation, VekMathBox& box);
KORVEX_API VekMathBox UniteBoxes(const VekMathBox& a, const VekMathBox& b);
KORVEX_API VekMathBox ComputePointListBox(std::span<const VekMathPoint> points);

KORVEX_API VekMathPoint GetBoxLowCorner(const VekMathBox& box);
KORVEX_API VekMathPoint GetBoxHighCorner(const VekMathBox& box);
KORVEX_API double GetBoxXLength(const VekMathBox& box);
KORVEX_API double GetBoxYLength(const VekMathBox& box);
KORVEX_API double GetBoxZLength(const VekMathBox& box);
/// 0 for an empty box.
KORVEX_API double GetBoxXYArea(const VekMathBox& box);
KORVEX_API double GetBox2DArea(const VekMathBox2D& box);
KORVEX_API double GetBox2DXLength(const VekMathBox2D& box);
KORVEX_API double GetBox2DYLength(const VekMathBox2D& box);
KORVEX_API double GetBoxVolume(const VekMathBox& box);

/// The exact least or greatest value of a body along a direction, from its geometry and not a tessellation.
KORVEX_API double ComputeBodyExtremum(const VekBody& body, const VekMathDirection& direction, VekMinMax which);
/// The exact box of a body, from its extrema along the three axes.
KORVEX_API VekMathBox ComputeBodyBox(const VekBody& body);

/// The most that a no-fit or inner-fit polygon takes: the product of its two polygons' point counts. Its work grows
/// with that product.
inline constexpr long long kVekNestingMaxPointProduct = 1 << 22;
/// The most edges that the no-fit polygon of two polygons unites: the stationary polygon swept by each convex piece
/// of the orbiting one. The crossings of their union can grow with the square of that count, so that two stars of
/// 200 points take tens of seconds; beyond it the no-fit polygon is refused ("NestingPolygonTooLarge").
inline constexpr long long kVekNestingMaxUnionEdges = 1 << 15;
/// The largest coordinate magnitude that no-fit and inner-fit polygons take. Their exact predicates raise coordinate
/// differences to the fourth power, which must stay a finite double with room to spare.
inline constexpr double kVekNestingMaxCoordinate = 1e50;
/// Throws a `VekInputError` that names `operation` for a coordinate that is not finite ("NestingNonFiniteCoordinate")
/// or larger in magnitude than `kVekNestingMaxCoordinate` ("NestingCoordinateOutOfRange"), or for two polygons whose
/// point counts multiply beyond `kVekNestingMaxPointProduct` ("NestingPolygonTooLarge").
KORVEX_API void RequireNoFitPolygonInput(std::span<const VekMathPoint> a, std::span<const VekMathPoint> b,
                                         const char* operation);

/// A turn about +Z through the origin, in radians; then, with a vector, a move.
KORVEX_API VekMathTransformation MakeZRotation(double angle);
KORVEX_API VekMathTransformation MakeZRotationWithTranslation(double angle, const VekMathVector& vector);
KORVEX_API VekMathRotationData GetRotationAngleAndAxis(const VekMath3x3Matrix& matrix);

KORVEX_API double GetMaxAbsCoordinate(const VekMathVector& vector);
inline VekMathPoint2D ToPoint2D(const VekMathPoint& point) { return {point.x, point.y}; }
inline VekMathPoint ToPoint3D(const VekMathPoint2D& point) { return {point.x, point.y, 0}; }

/// Whether the configuration's kernel level is at least `level`.
KORVEX_API bool IsVersionLevelAtLeast(const VekSoftwareConfiguration* configuration, short level);
