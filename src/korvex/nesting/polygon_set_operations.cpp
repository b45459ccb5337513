/*
 * Computes Booleans, offsets and winding-number rebuilds of polygon sets by turning a set into a
 * planar region, running the VEK operator on it and reading the region back into a set. The
 * pairwise operations and the list folds all go through BooleanPolygonSets. Level flags taken from
 * the context's configuration choose the Boolean operator, the rule for merging points and whether
 * one loop or all faces are read back. Where an operator yields nothing, the set functions return
 * an empty set, so a caller cannot tell a failure from an empty result.
 */
#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/polygon_set_operations.h>

#include "nesting/level_flags.h"

#include <vek/base/environment.h>
#include <vek/base/levels.h>
#include <vek/mesh/polygon_boolean_heterogeneous.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Whether a debugging switch asks that Boolean results keep only the outer loop of each face.
bool KeepsAllLoops() {
  // The environment is read once, on the first call, and the answer holds for the rest of the
  // process.
  static const bool keep = [] {
    for (const char* name : {"debugSetHolesNesting", "debugSetConcavNesting"}) {
      const char* value = std::getenv(name);
      if (!value) continue;
      std::string lower(value);
      // Going through unsigned char matters: tolower is undefined for negative values other than
      // EOF.
      std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lower == "true" || std::string(value) == "1") return false;
    }
    return true;
  }();
  return keep;
}

VekMathPoint2D Flat(const VekMathPoint& point) { return {point.x, point.y}; }

// The set as the kernel's region: outer boundaries counter-clockwise and holes clockwise whichever way they were
// given, two-point polygons as bars and one-point polygons as vertices in no face.
VekPolyPolygon2D ToPolyPolygon(const VekNestingPolygonSet& set) {
  VekPolyPolygon2D polygon;
  // Faces are numbered from 1, so 0 stands for a group that has no face yet.
  int face = 0, group = -1;
  for (const VekNestingPolygonSetMember& member : set.GetMembers()) {
    const std::vector<VekMathPoint>& points = member.polygon.GetPoints();
    // Members of one group have to follow each other: a group number that comes back after another
    // one opens a second face.
    if (member.group != group) {
      group = member.group;
      face = 0;
    }
    if (points.size() >= 3) {
      std::vector<VekMathPoint2D> loop;
      loop.reserve(points.size());
      for (const VekMathPoint& point : points) loop.push_back(Flat(point));
      // Reverses a loop whose direction does not fit its kind. A hole given counter-clockwise
      // compares true with false and is turned clockwise; an outer loop given that way stays as it
      // is.
      if (member.polygon.IsCounterClockwise() != (member.kind > 0)) std::ranges::reverse(loop);
      const int added = polygon.AddLoop(loop);
      // The first loop of a group opens the face and later ones join it, so an outer boundary has
      // to come before its holes.
      if (face == 0)
        face = polygon.AddFace(added);
      else
        polygon.FaceAddLoop(face, added);
    } else if (points.size() == 2) {
      polygon.AddBar(polygon.AddVertex(Flat(points[0])), polygon.AddVertex(Flat(points[1])));
    } else if (points.size() == 1) {
      polygon.AddVertex(Flat(points[0]));
    }
  }
  return polygon;
}

double Distance(const VekMathPoint& a, const VekMathPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The points of a loop under the merge rule of the kernel level; empty when the loop collapses.
std::vector<VekMathPoint> ReadLoop(const VekPolyPolygon2D& polygon, int loop, bool accurate, double merge,
                                   bool strict) {
  std::vector<VekMathPoint> points;
  for (const VekMathPoint2D& flat : polygon.GetLoopPoints(loop)) {
    const VekMathPoint point(flat.x, flat.y, 0);
    if (accurate) {
      // The accurate rule drops exact repeats only, however close other neighbours are.
      if (!points.empty() && points.back().x == point.x && points.back().y == point.y) continue;
    } else if (!points.empty()) {
      // Each point is measured against the last kept point and also the first, which removes a
      // closing point that returns to the start. With merge 0.1 and first point (0,0), the point
      // (0.1,0) is dropped when strict and kept otherwise. A merge of 0 without strict keeps
      // everything, repeats included.
      const double to_last = Distance(point, points.back()), to_first = Distance(point, points.front());
      if (strict ? !(to_last > merge && to_first > merge) : !(to_last >= merge && to_first >= merge)) continue;
    }
    points.push_back(point);
  }
  if (accurate)
    while (!points.empty() && points.size() > 1 && points.front().x == points.back().x &&
           points.front().y == points.back().y)
      points.pop_back();
  // A single point is cleared under the accurate rule only; under the other rule it is returned,
  // so callers have to expect short loops.
  if (accurate && points.size() == 1) points.clear();
  return points;
}

// Whether every step along the loop, the closing one left out, is shorter than `length`.
bool IsCollapsed(const std::vector<VekMathPoint2D>& points, double length) {
  // One step that reaches the length is enough to keep the loop. With length 0.02, steps of 0.015
  // and 0.01 collapse, while a single step of 0.02 does not.
  if (points.size() <= 1) return true;
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    if (std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y) >= length) return false;
  return true;
}

// A Boolean's result read back into a set: faces, then the bars and the vertices that no loop took.
VekNestingPolygonSet ReadResult(const VekNestingGeometryContext& context, const VekPolyPolygon2D& polygon) {
  const double tolerance = context.GetLengthTolerance();
  const VekNestingLevelFlags levels = VekNestingLevelFlags::Of(context.GetConfiguration());
  const bool accurate = levels.accurate_union;
  const bool per_loop = levels.polygon_sets;
  // The extra element lets the kernel's numbers, which start at 1, index directly.
  std::vector<bool> bar_used(polygon.GetNbBars() + 1), vertex_used(polygon.GetNbVertices() + 1);
  VekNestingPolygonSet result;
  std::vector<VekMathPoint> pending;
  for (int face = 1; face <= polygon.GetNbFaces(); ++face) {
    bool first = true;
    pending.clear();  // below the polygon-set level only the last face's last kept loop is read
    for (int loop : polygon.GetFaceLoops(face)) {
      // Skipped before its bars are marked, so bars that no kept loop shares come back further
      // down as two-point polygons.
      if (IsCollapsed(polygon.GetLoopPoints(loop), 2 * tolerance)) continue;
      for (int bar : polygon.GetLoopBars(loop)) {
        bar_used[bar] = true;
        vertex_used[polygon.GetBar(bar)[0]] = vertex_used[polygon.GetBar(bar)[1]] = true;
      }
      std::vector<VekMathPoint> points = ReadLoop(polygon, loop, accurate, tolerance, true);
      if (per_loop) {
        VekNestingPolygon member(std::move(points));
        // Direction tells outer loops from holes, matching what ToPolyPolygon sets up. Merging can
        // leave fewer than three points, which have no direction; then the first kept loop of the
        // face counts as outer.
        const bool outer = member.GetNbPoints() >= 3 ? member.IsCounterClockwise() : first;
        const int kind = outer ? VekNestingPolygonSetMember::kOuter : VekNestingPolygonSetMember::kHole;
        result.AddPolygon(kind, first, std::move(member));
      } else {
        pending = std::move(points);
      }
      // Cleared after a kept loop only, so when a face's leading loop has collapsed the next one
      // takes the first place.
      first = false;
      if (per_loop && !KeepsAllLoops()) break;
    }
  }
  if (!per_loop) {
    result = VekNestingPolygonSet();
    if (!pending.empty())
      result.AddPolygon(VekNestingPolygonSetMember::kOuter, true, VekNestingPolygon(std::move(pending)));
  }
  const auto at = [&](int vertex) {
    const VekMathPoint2D& point = polygon.GetVertexPosition(vertex);
    return VekMathPoint(point.x, point.y, 0);
  };
  for (int bar = 1; bar <= polygon.GetNbBars(); ++bar) {
    if (bar_used[bar]) continue;
    const auto [start, end] = polygon.GetBar(bar);
    // The ends count as used, so that a leftover bar does not return its end points a second time
    // as one-point polygons.
    vertex_used[start] = vertex_used[end] = true;
    result.AddPolygon(VekNestingPolygonSetMember::kOuter, true,
                      VekNestingPolygon(std::vector<VekMathPoint>{at(start), at(end)}));
  }
  for (int vertex = 1; vertex <= polygon.GetNbVertices(); ++vertex)
    if (!vertex_used[vertex])
      result.AddPolygon(VekNestingPolygonSetMember::kOuter, true,
                        VekNestingPolygon(std::vector<VekMathPoint>{at(vertex)}));
  return result;
}

// Widens the result and narrows it again by the same distance, which fills narrow gaps: with
// distance 1, a gap 1.5 wide closes and one 3 wide stays open. Only the outer loop of the first
// face goes into the second step, so holes and further faces are lost.
VekNestingPolygonSet Closed(const VekNestingGeometryContext& context, const VekPolyPolygon2D& result, double distance) {
  const std::optional<VekPolyPolygon2D> widened = OffsetPolyPolygon(context, result, distance);
  if (!widened) return {};
  const VekNestingPolygonSet faces = ConvertPolyPolygonToSet(context.GetConfiguration(), *widened, 0);
  if (faces.IsEmpty()) return {};
  std::vector<VekMathPoint2D> loop;
  for (const VekMathPoint& point : faces.GetMembers()[0].polygon.GetPoints()) loop.push_back(Flat(point));
  const std::optional<VekPolyPolygon2D> narrowed = OffsetPolyPolygon(context, VekPolyPolygon2D(loop), -distance);
  if (!narrowed) return {};
  return ReadResult(context, *narrowed);
}

}  // namespace

VekNestingPolygonSet ConvertPolyPolygonToSet(const VekSoftwareConfiguration* configuration,
                                             const VekPolyPolygon2D& polygon, double merge) {
  const VekNestingLevelFlags levels = VekNestingLevelFlags::Of(configuration);
  const bool accurate = levels.accurate_union;
  const bool per_face = levels.polygon_sets;
  VekNestingPolygonSet result;
  for (int face = 1; face <= polygon.GetNbFaces(); ++face) {
    // Reads just the first loop of a face, so holes are left out, as are bars and vertices outside
    // faces. Each face needs at least one loop.
    std::vector<VekMathPoint> points = ReadLoop(polygon, polygon.GetFaceLoops(face)[0], accurate, merge, false);
    // Below the polygon-set level the first face alone is returned, even with one or two points;
    // at that level each face needs three.
    if (!per_face) {
      if (!points.empty())
        result.AddPolygon(VekNestingPolygonSetMember::kOuter, true, VekNestingPolygon(std::move(points)));
      break;
    }
    if (points.size() >= 3)
      result.AddPolygon(VekNestingPolygonSetMember::kOuter, true, VekNestingPolygon(std::move(points)));
  }
  return result;
}

VekNestingPolygonSet MakePolygonSetFromPoints(std::vector<VekMathPoint> points) {
  VekNestingPolygonSet set;
  // No points give an empty set, not a member without points, so IsEmpty works as the test.
  if (!points.empty()) set.AddPolygon(VekNestingPolygonSetMember::kOuter, true, VekNestingPolygon(std::move(points)));
  return set;
}

VekNestingPolygonSet BooleanPolygonSets(const VekNestingGeometryContext& context, const VekNestingPolygonSet& a,
                                        const VekNestingPolygonSet& b, double closing_distance, VekPolyBooleanCode code,
                                        bool force_region) {
  // Empty operands are answered without the kernel: nothing united or XORed with b is b, and
  // nothing intersected with b or reduced by b is nothing. The operand comes back as given, with
  // no points merged and no closing applied.
  if (a.IsEmpty()) {
    return code == VekPolyBooleanCode::kUnion || code == VekPolyBooleanCode::kExclusiveOr ? b : VekNestingPolygonSet();
  }
  if (b.IsEmpty()) return code == VekPolyBooleanCode::kIntersection ? VekNestingPolygonSet() : a;
  if (UniteBoxes(a.GetBox(), b.GetBox()).IsEmpty()) return {};
  const VekPolyPolygon2D first = ToPolyPolygon(a), second = ToPolyPolygon(b);
  // The heterogeneous operator runs when the level asks for it, unless the caller forces the
  // region operator.
  const std::optional<VekPolyPolygon2D> result =
      VekNestingLevelFlags::Of(context.GetConfiguration()).boundary_booleans && !force_region
          ? VekPolyBooleanHeterogeneousOper2D(first, second).Run(code)
          : VekPolyPolygonBooleanOper2D(first, second).Run(code);
  if (!result) return {};
  // The closing distance takes effect below the polygon-set level only; at that level it is
  // ignored.
  if (closing_distance != 0 && !VekNestingLevelFlags::Of(context.GetConfiguration()).polygon_sets)
    return Closed(context, *result, closing_distance);
  return ReadResult(context, *result);
}

// The flag comes before the distance here and after it in BooleanPolygonSets. Since bool and
// double convert to each other silently, swapped arguments still compile.
VekNestingPolygonSet UnitePolygonSets(const VekNestingGeometryContext& context, const VekNestingPolygonSet& a,
                                      const VekNestingPolygonSet& b, bool force_region, double closing_distance) {
  return BooleanPolygonSets(context, a, b, closing_distance, VekPolyBooleanCode::kUnion, force_region);
}

VekNestingPolygonSet IntersectPolygonSets(const VekNestingGeometryContext& context, const VekNestingPolygonSet& a,
                                          const VekNestingPolygonSet& b, bool force_region) {
  return BooleanPolygonSets(context, a, b, 0, VekPolyBooleanCode::kIntersection, force_region);
}

VekNestingPolygonSet SubtractPolygonSets(const VekNestingGeometryContext& context, const VekNestingPolygonSet& a,
                                         const VekNestingPolygonSet& b, bool force_region) {
  return BooleanPolygonSets(context, a, b, 0, VekPolyBooleanCode::kDifference, force_region);
}

VekNestingPolygonSet XorPolygonSets(const VekNestingGeometryContext& context, const VekNestingPolygonSet& a,
                                    const VekNestingPolygonSet& b) {
  // Always forces the region operator, whatever the level says.
  return BooleanPolygonSets(context, a, b, 0, VekPolyBooleanCode::kExclusiveOr, true);
}

// Returns what exactly one of the sets covers; the area common to both comes from
// IntersectPolygonSets.
VekNestingPolygonSet OverlapPolygonSets(const VekNestingGeometryContext& context, const VekNestingPolygonSet& a,
                                        const VekNestingPolygonSet& b) {
  return XorPolygonSets(context, a, b);
}

bool PolygonSetsAreDisjoint(const VekNestingGeometryContext& context, const VekNestingPolygonSet& a,
                            const VekNestingPolygonSet& b) {
  // An empty operand makes the sets disjoint.
  return IntersectPolygonSets(context, a, b, true).IsEmpty();
}

VekNestingPolygonSet CombinePolygonList(const VekNestingGeometryContext& context,
                                        std::span<const VekNestingPolygon> polygons, VekPolyBooleanCode code,
                                        bool force_region) {
  if (polygons.empty()) return {};
  const auto as_set = [](const VekNestingPolygon& polygon) {
    VekNestingPolygonSet set;
    if (polygon.GetNbPoints() > 0) set.AddPolygon(VekNestingPolygonSetMember::kOuter, true, polygon);
    return set;
  };
  // Folds from the left, so order matters for a difference: the first polygon less each later one.
  // A polygon without points becomes an empty set, which empties an intersection. A single polygon
  // is returned without any Boolean.
  VekNestingPolygonSet result = as_set(polygons[0]);
  for (std::size_t i = 1; i < polygons.size(); ++i)
    result = BooleanPolygonSets(context, result, as_set(polygons[i]), 0, code, force_region);
  return result;
}

VekNestingPolygonSet CombinePolygonSetList(const VekNestingGeometryContext& context,
                                           std::span<const VekNestingPolygonSet> sets, VekPolyBooleanCode code,
                                           bool force_region) {
  if (sets.empty()) return {};
  VekNestingPolygonSet result = sets[0];
  for (std::size_t i = 1; i < sets.size(); ++i)
    result = BooleanPolygonSets(context, result, sets[i], 0, code, force_region);
  return result;
}

VekNestingPolygonSet UnitePolygonList(const VekNestingGeometryContext& context,
                                      std::span<const VekNestingPolygon> polygons, bool force_region) {
  return CombinePolygonList(context, polygons, VekPolyBooleanCode::kUnion, force_region);
}

VekNestingPolygonSet UnitePolygonSetList(const VekNestingGeometryContext& context,
                                         std::span<const VekNestingPolygonSet> sets, bool force_region) {
  return CombinePolygonSetList(context, sets, VekPolyBooleanCode::kUnion, force_region);
}

std::optional<VekPolyPolygon2D> OffsetPolyPolygon(const VekNestingGeometryContext&, const VekPolyPolygon2D& polygon,
                                                  double distance) {
  std::optional<VekPolyPolygon2D> result = VekPolyOffsetPolygon(polygon, distance);
  // An offset that leaves no face counts as no result, as when a square of side 4 is narrowed by
  // 3, so a returned region has at least one face.
  if (!result || result->GetNbFaces() == 0) return std::nullopt;
  return result;
}

VekNestingPolygonSet OffsetPolygonSet(const VekNestingGeometryContext& context, const VekNestingPolygonSet& set,
                                      double distance) {
  if (set.IsEmpty()) return {};
  VekPolyPolygon2D region = ToPolyPolygon(set);
  const std::optional<VekPolyPolygon2D> offset = OffsetPolyPolygon(context, region, distance);
  if (!offset) return {};
  // Holes are carried: a frame widened stays a frame.
  VekNestingPolygonSet result = ReadResult(context, *offset);
  // Keeps loops of three points or more. Each outer loop starts a group and the holes after it
  // join that group: outer, hole, outer gives two groups, the first with the hole. The first loop
  // kept starts one whatever its kind.
  VekNestingPolygonSet faces;
  for (const VekNestingPolygonSetMember& member : result.GetMembers())
    if (member.polygon.GetNbPoints() >= 3)
      faces.AddPolygon(member.kind, member.kind > 0 || faces.IsEmpty(), member.polygon);
  return faces;
}

VekNestingPolygonSet RebuildPolygonByWindingNumber(const VekNestingGeometryContext& context,
                                                   const VekNestingPolygon& polygon) {
  if (polygon.GetNbPoints() < 3) return {};
  std::vector<std::vector<VekMathPoint2D>> loops(1);
  for (const VekMathPoint& point : polygon.GetPoints()) loops[0].push_back(Flat(point));
  // The non-zero rule fills every part the loop winds around in either direction, so both lobes of
  // a figure of eight are kept though they wind +1 and -1.
  const std::optional<VekPolyPolygon2D> region =
      VekPolyPolygonWNBuilder2D::Run(loops, VekPolyPolygonWNBuilder2D::Rule::kNonZero);
  if (!region) return {};
  return ReadResult(context, *region);
}

void RemovePointAt(std::vector<VekMathPoint>& points, int index) {
  // The index counts from 1: in a list of four, 1 removes the first point and 4 the last, while 0
  // and 5 change nothing.
  if (index >= 1 && index <= static_cast<int>(points.size())) points.erase(points.begin() + (index - 1));
}
