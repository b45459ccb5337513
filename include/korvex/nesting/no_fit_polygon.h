#pragma once

#include <korvex/nesting/nesting_context.h>
#include <korvex/nesting/nesting_polygon.h>

#include <vector>

/// The convex pieces of a simple polygon in either orientation, counter-clockwise, made of its own vertices. Nothing
/// for fewer than three points or a polygon that cannot be triangulated.
KORVEX_API std::vector<VekNestingPolygon> DecomposeIntoConvexPolygons(const VekNestingPolygon& polygon);

/// The points of a closed polygon without the redundant ones: repeats of the last point kept, and points on the line
/// from the last point kept to their successor, exactly (`exact`) or, going on forwards, within the context's length
/// tolerance. The first point that is not redundant by its own neighbours is kept and starts the result.
KORVEX_API VekNestingPolygon SimplifyPolygon(const VekNestingGeometryContext& context,
                                             const std::vector<VekMathPoint>& points, bool exact);

/// The positions of the orbiting polygon's first point at which it overlaps the stationary one, touching excluded:
/// the stationary polygon widened by the orbiting one turned half a turn. Both are simple, in either orientation. The
/// result has its outer boundaries counter-clockwise and its holes clockwise, where the orbiting polygon fits inside a
/// pocket; it is empty when either polygon has fewer than three points.
/// Points closer than `tolerance` to the line through their neighbours, going on forwards, are dropped from both first.
/// Refused by the rules of `RequireNoFitPolygonInput`, and when the swept pieces have more than
/// `kVekNestingMaxUnionEdges` edges in all ("NestingPolygonTooLarge").
KORVEX_API VekNestingPolygonSet ComputePolygonNoFitPolygon(const VekNestingPolygon& stationary,
                                                           const VekNestingPolygon& orbiting, double tolerance = 0);

/// The region traced by the convex piece's first point along the stationary polygon: where it overlaps the stationary
/// polygon or, with `inner_fit`, where it lies inside it with room (nothing when the piece is no smaller than it). Both
/// in either orientation; empty for fewer than three points.
KORVEX_API VekNestingPolygonSet ConvolvePolygons(const VekNestingPolygon& stationary, const VekNestingPolygon& piece,
                                                 bool inner_fit);

/// The positions of the orbiting polygon's first point at which it lies within the closed container, a hole or a tray:
/// faces, and bars and points where it fits exactly. Both are simple, in either orientation; the result is empty when
/// the orbiting polygon fits nowhere or either has fewer than three points. Points are dropped as for the no-fit
/// polygon before the region with room is traced.
KORVEX_API VekNestingPolygonSet ComputePolygonInnerFitPolygon(const VekNestingPolygon& container,
                                                              const VekNestingPolygon& orbiting, double tolerance = 0);

/// The positions of the orbiting set's reference point, the first point of its first polygon, at which the orbiting
/// set overlaps the stationary one. Only the outer boundaries of the orbiting set take part. Where the orbiting set
/// fits inside a hole of the stationary set, those positions are free again, unless `outer_only` is set, which
/// ignores the stationary set's holes. Orientations of the polygons do not matter: kinds say what is a hole.
KORVEX_API VekNestingPolygonSet ComputeNoFitPolygonSet(const VekNestingGeometryContext& context,
                                                       const VekNestingPolygonSet& stationary,
                                                       const VekNestingPolygonSet& orbiting, bool outer_only);

/// The positions in `region` of the orbiting set's reference point at which it overlaps nothing of the stationary set:
/// `region` less `ComputeNoFitPolygonSet` with the holes, but where the orbiting set fits a hole exactly, along a line
/// or at a point, those positions are kept too.
KORVEX_API VekNestingPolygonSet ComputeFeasibleRegion(const VekNestingGeometryContext& context,
                                                      const VekNestingPolygonSet& region,
                                                      const VekNestingPolygonSet& stationary,
                                                      const VekNestingPolygonSet& orbiting);

/// The faces of a polygon as a set, each outer loop opening a group of its holes; then its bars in no face as two-point
/// polygons and its lone vertices as one-point polygons, each in a group of its own.
KORVEX_API VekNestingPolygonSet MakePolygonSetFromPolyPolygon(const VekPolyPolygon2D& polygon);
