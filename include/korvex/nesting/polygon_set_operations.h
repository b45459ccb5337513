#pragma once

#include <korvex/nesting/nesting_context.h>
#include <korvex/nesting/nesting_polygon.h>
#include <vek/mesh/polygon_boolean.h>

#include <optional>
#include <span>
#include <vector>

// Booleans, offsets and rebuilds of polygon sets. Results keep each loop as a polygon of its own kind, outer boundaries
// counter-clockwise first in their group and holes clockwise after them. From the kernel level
// VekNoxVersionLevel_Nesting_BoundaryBooleanOper on, and unless `force_region` is set, the bars and lone points of the
// closed result come back too, as two-point and one-point polygons each in a group of its own: they are where a part
// fits exactly. Nothing here throws for empty or vanishing geometry: the result is then empty.

/// The points as one outer polygon; empty for no point.
KORVEX_API VekNestingPolygonSet MakePolygonSetFromPoints(std::vector<VekMathPoint> points);

/// A Boolean of two sets. Below the kernel level VekNoxVersionLevel_Nesting_PolygonSet, a non-zero `closing_distance`
/// first widens the result by it, keeps its first face and narrows it again, which closes gaps narrower than twice it.
KORVEX_API VekNestingPolygonSet BooleanPolygonSets(const VekNestingGeometryContext& context,
                                                   const VekNestingPolygonSet& a, const VekNestingPolygonSet& b,
                                                   double closing_distance, VekPolyBooleanCode code, bool force_region);
KORVEX_API VekNestingPolygonSet UnitePolygonSets(const VekNestingGeometryContext& context,
                                                 const VekNestingPolygonSet& a, const VekNestingPolygonSet& b,
                                                 bool force_region = false, double closing_distance = 0);
KORVEX_API VekNestingPolygonSet IntersectPolygonSets(const VekNestingGeometryContext& context,
                                                     const VekNestingPolygonSet& a, const VekNestingPolygonSet& b,
                                                     bool force_region = false);
/// a less b.
KORVEX_API VekNestingPolygonSet SubtractPolygonSets(const VekNestingGeometryContext& context,
                                                    const VekNestingPolygonSet& a, const VekNestingPolygonSet& b,
                                                    bool force_region = false);
/// Regions only.
KORVEX_API VekNestingPolygonSet XorPolygonSets(const VekNestingGeometryContext& context, const VekNestingPolygonSet& a,
                                               const VekNestingPolygonSet& b);
/// The symmetric difference of the regions: print set-up reads a small one as two sets covering the same region.
KORVEX_API VekNestingPolygonSet OverlapPolygonSets(const VekNestingGeometryContext& context,
                                                   const VekNestingPolygonSet& a, const VekNestingPolygonSet& b);
/// Whether the regions share no area: touching along a line or at a point is disjoint.
KORVEX_API bool PolygonSetsAreDisjoint(const VekNestingGeometryContext& context, const VekNestingPolygonSet& a,
                                       const VekNestingPolygonSet& b);

/// The list folded pair by pair from its first element; empty for an empty list.
KORVEX_API VekNestingPolygonSet CombinePolygonList(const VekNestingGeometryContext& context,
                                                   std::span<const VekNestingPolygon> polygons, VekPolyBooleanCode code,
                                                   bool force_region = false);
KORVEX_API VekNestingPolygonSet CombinePolygonSetList(const VekNestingGeometryContext& context,
                                                      std::span<const VekNestingPolygonSet> sets,
                                                      VekPolyBooleanCode code, bool force_region = false);
KORVEX_API VekNestingPolygonSet UnitePolygonList(const VekNestingGeometryContext& context,
                                                 std::span<const VekNestingPolygon> polygons,
                                                 bool force_region = false);
KORVEX_API VekNestingPolygonSet UnitePolygonSetList(const VekNestingGeometryContext& context,
                                                    std::span<const VekNestingPolygonSet> sets,
                                                    bool force_region = false);

/// The region widened by `distance`, or narrowed by a negative one, with sharp corners; empty when it vanishes.
KORVEX_API VekNestingPolygonSet OffsetPolygonSet(const VekNestingGeometryContext& context,
                                                 const VekNestingPolygonSet& set, double distance);
KORVEX_API std::optional<VekPolyPolygon2D> OffsetPolyPolygon(const VekNestingGeometryContext& context,
                                                             const VekPolyPolygon2D& polygon, double distance);

/// The region of a closed cycle that may cross itself: where it winds a non-zero number of times.
KORVEX_API VekNestingPolygonSet RebuildPolygonByWindingNumber(const VekNestingGeometryContext& context,
                                                              const VekNestingPolygon& polygon);

/// The first loop of each face, as an outer polygon in a group of its own when it has three points or more; holes,
/// bars and lone points are left out. Points closer than `merge` to the last or the first kept one are merged, or,
/// from the accurate-union level on, only equal ones. Below the polygon-set level only the first face is read.
KORVEX_API VekNestingPolygonSet ConvertPolyPolygonToSet(const VekSoftwareConfiguration* configuration,
                                                        const VekPolyPolygon2D& polygon, double merge);

/// The 1-based point removed, the others in order.
KORVEX_API void RemovePointAt(std::vector<VekMathPoint>& points, int index);
