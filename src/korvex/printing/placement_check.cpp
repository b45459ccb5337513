/*
 * Verifies placed instances against a tray and against each other, and throws on the first
 * violation found. Shapes and solids are registered first and give back indices; instances then
 * refer to those indices, and their placed extents are computed as they are added. RequireInside
 * compares these extents with the tray, while RequireApart uses them in a box tree to pick
 * candidate pairs and hands each pair to a finer test for its kind. The resolution is slack
 * granted to the placements throughout. Two mutable members carry state through the const checks:
 * a cache of narrowed shapes and the last measured distance, so one object must not be checked
 * from two threads at once.
 */
#include "printing/placement_check.h"

#include <vek/base/error.h>
#include <vek/math/nearest.h>
#include <vek/mesh/box_tree.h>
#include <vek/mesh/checker.h>
#include <vek/mesh/polygon_boolean.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr const char* kKey = "TopOpIntNestingResultCheck";

// The point is lifted to z = 0, moved in space, and its z dropped again, so a shift along Z in the
// placement has no effect on plane shapes.
VekMathPoint2D MoveInPlane(const VekMathTransformation& placement, const VekMathPoint2D& point) {
  const VekMathPoint moved = placement * VekMathPoint(point.x, point.y, 0);
  return {moved.x, moved.y};
}

VekPolyPolygon2D MovePolygon(const VekPolyPolygon2D& polygon, const VekMathTransformation& placement) {
  VekPolyPolygon2D moved = polygon;
  // Vertices are numbered from 1. Each is read from the untouched source polygon and written to
  // the copy, so loops and faces keep their structure and only positions change.
  for (int v = 1; v <= moved.GetNbVertices(); ++v) {
    moved.SetVertexPosition(v, MoveInPlane(placement, polygon.GetVertexPosition(v)));
  }
  // A mirroring placement turns every loop the other way round.
  if (placement.IsMirroring()) {
    moved.SetOrientation(polygon.GetOrientation() == VekPolyPolygon2D::Orientation::kCounterClockwise
                             ? VekPolyPolygon2D::Orientation::kClockwise
                             : VekPolyPolygon2D::Orientation::kCounterClockwise);
  }
  return moved;
}

std::string DescribeTray(const VekMathBox& tray) {
  const VekMathPoint& low = tray.GetLow();
  const VekMathPoint& high = tray.GetHigh();
  return VekText("x ", low.x, " to ", high.x, ", y ", low.y, " to ", high.y, ", z ", low.z, " to ", high.z);
}

// How far the box reaches out of the tray: 0 when inside. Only X and Y count without `with_z`.
double Excess(const VekMathBox& extent, const VekMathBox& tray, bool with_z) {
  double excess = 0;
  for (int axis = 0; axis < (with_z ? 3 : 2); ++axis) {
    excess =
        std::max({excess, tray.GetLow()[axis] - extent.GetLow()[axis], extent.GetHigh()[axis] - tray.GetHigh()[axis]});
  }
  return excess;
}

// Whether a ray from the point, in a direction along no axis, crosses the triangles an odd number of times.
bool IsEnclosed(const VekMathPoint& point, const std::vector<std::array<VekMathPoint, 3>>& triangles) {
  const VekMathVector ray = VekMathVector(0.2718281828, 0.1414213562, 0.9523809524).Normalized();
  int crossings = 0;
  for (const std::array<VekMathPoint, 3>& t : triangles) {
    const VekMathVector e1 = t[1] - t[0];
    const VekMathVector e2 = t[2] - t[0];
    const VekMathVector p = ray.Cross(e2);
    const double det = e1.Dot(p);
    // A determinant of practically zero means that the ray runs parallel to the triangle or that
    // the triangle has no area; dividing by it below would give meaningless coordinates.
    if (std::abs(det) < 1e-300) continue;
    const VekMathVector s = point - t[0];
    // u and v are the hit's barycentric coordinates. The hit lies within the triangle only when
    // both are at least 0 and their sum is at most 1.
    const double u = s.Dot(p) / det;
    if (u < 0 || u > 1) continue;
    const VekMathVector q = s.Cross(e1);
    const double v = ray.Dot(q) / det;
    if (v < 0 || u + v > 1) continue;
    // The quotient is the distance along the ray. Hits behind the point are left out, since
    // counting the whole line would make the parity useless.
    if (e2.Dot(q) / det > 0) ++crossings;
  }
  return crossings % 2 == 1;
}

using Triangle = std::array<VekMathPoint, 3>;

// The distance between two triangles that do not cross is reached at a corner of one or between two sides.
double TriangleDistance(const Triangle& a, const Triangle& b) {
  // Crossing has to be settled first. When a side of one triangle pierces the middle of the other,
  // every corner and side distance below is still positive, so the minimum would miss the contact.
  if (VekPolyTrianglesCross(a, b, 0)) return 0;
  double nearest = std::numeric_limits<double>::infinity();
  for (int k = 0; k < 3; ++k)
    nearest = std::min({nearest, a[k].DistanceTo(VekMathNearestOnTriangle(a[k], b[0], b[1], b[2])),
                        b[k].DistanceTo(VekMathNearestOnTriangle(b[k], a[0], a[1], a[2]))});
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      nearest = std::min(nearest, VekMathSegmentDistance(a[i], a[(i + 1) % 3], b[j], b[(j + 1) % 3]));
  }
  return nearest;
}

using Loops = std::vector<std::vector<VekMathPoint2D>>;

// Loops keep their order and winding even under a mirroring placement. That is enough here,
// because BoundaryDistance and IsInRegion do not depend on the winding.
Loops MovedLoops(const VekPolyPolygon2D& shape, const VekMathTransformation& placement) {
  Loops loops;
  for (int loop = 1; loop <= shape.GetNbLoops(); ++loop) {
    std::vector<VekMathPoint2D>& moved = loops.emplace_back();
    for (const VekMathPoint2D& point : shape.GetLoopPoints(loop)) moved.push_back(MoveInPlane(placement, point));
  }
  return loops;
}

// Twice the signed area of the triangle o, a, b: positive when b lies to the left of the line from
// o to a. For o (0, 0), a (1, 0) and b (0, 1) it is 1.
double Cross(const VekMathPoint2D& o, const VekMathPoint2D& a, const VekMathPoint2D& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double PointToSegment(const VekMathPoint2D& p, const VekMathPoint2D& a, const VekMathPoint2D& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  // t is the foot of the perpendicular as a fraction of the segment, clamped to its ends. For p
  // (5, 3) and the segment from (0, 0) to (4, 0), t is 20 / 16, clamped to 1, so the distance is
  // taken to (4, 0). A segment of no length counts as the point a.
  const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double SegmentToSegment(const VekMathPoint2D& a, const VekMathPoint2D& b, const VekMathPoint2D& c,
                        const VekMathPoint2D& d) {
  const double abc = Cross(a, b, c), abd = Cross(a, b, d), cda = Cross(c, d, a), cdb = Cross(c, d, b);
  // Each segment must have its ends strictly on opposite sides of the other. Segments that only
  // touch or lie on one line fail this test and are left to the end point distances below, which
  // come to 0 for them in exact arithmetic.
  if (((abc > 0 && abd < 0) || (abc < 0 && abd > 0)) && ((cda > 0 && cdb < 0) || (cda < 0 && cdb > 0))) return 0;
  return std::min({PointToSegment(a, c, d), PointToSegment(b, c, d), PointToSegment(c, a, b), PointToSegment(d, a, b)});
}

// The least distance between the boundaries of two regions, or `enough` as soon as it is known to be at least that.
double BoundaryDistance(const Loops& first, const Loops& second, double enough) {
  double nearest = std::numeric_limits<double>::infinity();
  for (const std::vector<VekMathPoint2D>& p : first) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      const VekMathPoint2D& a = p[i];
      // The modulo joins the last point to the first, so the closing side of the loop is measured
      // too.
      const VekMathPoint2D& b = p[(i + 1) % p.size()];
      for (const std::vector<VekMathPoint2D>& q : second) {
        for (std::size_t j = 0; j < q.size(); ++j) {
          const VekMathPoint2D& c = q[j];
          const VekMathPoint2D& d = q[(j + 1) % q.size()];
          // Sides whose boxes are farther apart than the nearest found cannot come nearer.
          const double gap =
              std::max({std::min(c.x, d.x) - std::max(a.x, b.x), std::min(a.x, b.x) - std::max(c.x, d.x),
                        std::min(c.y, d.y) - std::max(a.y, b.y), std::min(a.y, b.y) - std::max(c.y, d.y)});
          if (gap >= std::min(nearest, enough)) continue;
          nearest = std::min(nearest, SegmentToSegment(a, b, c, d));
          if (nearest == 0) return 0;
        }
      }
    }
  }
  // The cap makes the result exact only below `enough`. Loops without points also give `enough`,
  // as nothing was measured.
  return std::min(nearest, enough);
}

// Whether the point lies inside the region that the loops bound, by the parity of the loops round it.
bool IsInRegion(const VekMathPoint2D& point, const Loops& loops) {
  bool inside = false;
  for (const std::vector<VekMathPoint2D>& loop : loops) {
    // j trails i by one and starts at the last point, which closes the loop. For an empty loop the
    // subtraction wraps round, but the body never runs.
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
      const VekMathPoint2D& a = loop[i];
      const VekMathPoint2D& b = loop[j];
      // One end must be strictly above the point's height and the other not. A vertex exactly at
      // that height is thus counted consistently between its two sides, and a level side is passed
      // over before the division by its zero height. A point in a hole toggles once for the outer
      // loop and once for the hole, ending outside.
      if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x) {
        inside = !inside;
      }
    }
  }
  return inside;
}

}  // namespace

int VekPlacementCheck::AddShape(const VekNestingPolygonSet& shape) {
  VekPolyPolygon2D region;
  for (const VekNestingPolygonSetMember& member : shape.GetMembers()) {
    std::vector<VekMathPoint2D> loop;
    // Only X and Y are kept; the region is flat whatever the Z of the given points.
    for (const VekMathPoint& point : member.polygon.GetPoints()) loop.emplace_back(point.x, point.y);
    // Fewer than three points bound no area, so such a member is dropped. If this happens to all
    // members, the region stays without loops but still takes an index.
    if (loop.size() < 3) continue;
    // An outer loop winds counter-clockwise and a hole clockwise, whichever way the set lists them.
    const bool counter_clockwise = VekPolyGetSignedArea(loop) > 0;
    // A positive `kind` marks an outer loop. The points are reversed only when the winding
    // disagrees: a clockwise loop with a positive kind is turned, a clockwise one with any other
    // kind stays.
    if (counter_clockwise != (member.kind > 0)) std::reverse(loop.begin(), loop.end());
    region.AddFace(region.AddLoop(loop));
  }
  return AddShape(std::move(region));
}

int VekPlacementCheck::AddShape(VekPolyPolygon2D shape) {
  shapes_.push_back(std::move(shape));
  // Cached entries hold one narrowed polygon for each shape known when they were made. Keeping
  // them would leave the new index beyond their end, so they are rebuilt on next use.
  separated_.clear();
  return static_cast<int>(shapes_.size()) - 1;
}

// Bodies are merged into one solid, with null references skipped. The triangles serve the surface
// tests and the points serve the extent, so both must describe the same geometry.
int VekPlacementCheck::AddSolid(std::span<const VekRef<VekPolyBody>> bodies) {
  Solid solid;
  for (const VekRef<VekPolyBody>& body : bodies) {
    if (!body) continue;
    for (int f = 1; f <= body->GetNbFaces(); ++f) {
      const VekIPolyMesh& mesh = body->GetFaceMesh(f);
      for (int t = 1; t <= mesh.GetNbTriangles(); ++t) solid.triangles.push_back(mesh.GetTrianglePositions(t));
      solid.points.insert(solid.points.end(), mesh.GetPositions().begin(), mesh.GetPositions().end());
    }
  }
  solids_.push_back(std::move(solid));
  return static_cast<int>(solids_.size()) - 1;
}

int VekPlacementCheck::AddSolid(const VekMathBox& box) {
  Solid solid;
  const VekMathPoint& l = box.GetLow();
  const VekMathPoint& h = box.GetHigh();
  // The bits of k choose the corner: bit 0 the high X, bit 1 the high Y, bit 2 the high Z. Corner
  // 5 is therefore high X, low Y, high Z. The side table below relies on this numbering.
  for (int k = 0; k < 8; ++k) solid.points.emplace_back(k & 1 ? h.x : l.x, k & 2 ? h.y : l.y, k & 4 ? h.z : l.z);
  // Two triangles on each side, turning outwards.
  constexpr int kSides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& side : kSides) {
    const auto& p = solid.points;
    // Each side is split along the diagonal from its first to its third corner; side 0, 2, 3, 1
    // becomes the triangles 0, 2, 3 and 0, 3, 1.
    solid.triangles.push_back({p[side[0]], p[side[1]], p[side[2]]});
    solid.triangles.push_back({p[side[0]], p[side[2]], p[side[3]]});
  }
  solids_.push_back(std::move(solid));
  return static_cast<int>(solids_.size()) - 1;
}

// `shape` must be an index already returned by AddShape, because the extent is computed here and
// looks the shape up without a range check.
void VekPlacementCheck::AddFootprint(std::string name, int shape, const VekMathTransformation& placement,
                                     std::optional<std::array<double, 2>> heights) {
  Instance instance;
  instance.name = std::move(name);
  instance.shape = shape;
  instance.placement = placement;
  instance.heights = heights;
  instance.extent = ComputeExtent(instance);
  instances_.push_back(std::move(instance));
}

void VekPlacementCheck::AddBox(std::string name, const VekMathBox& box, const VekMathTransformation& placement) {
  Instance instance;
  instance.name = std::move(name);
  instance.kind = Instance::Kind::kBox;
  instance.placement = placement;
  instance.box = box;
  instance.extent = ComputeExtent(instance);
  instances_.push_back(std::move(instance));
}

// `solid` must come from an earlier AddSolid; it is stored in the field that footprints use for
// their shape index, and the kind tells which list it refers to.
void VekPlacementCheck::AddSolidInstance(std::string name, int solid, const VekMathTransformation& placement) {
  Instance instance;
  instance.name = std::move(name);
  instance.kind = Instance::Kind::kSolid;
  instance.shape = solid;
  instance.placement = placement;
  instance.extent = ComputeExtent(instance);
  instances_.push_back(std::move(instance));
}

void VekPlacementCheck::AddObstacleFootprint(std::string name, int shape) {
  // No heights are passed on, so FootprintsOverlap skips its layer test for this instance and
  // compares it in the plane with footprints at any height.
  AddFootprint(std::move(name), shape, {});
  instances_.back().obstacle = true;
}

void VekPlacementCheck::AddObstacleBox(std::string name, const VekMathBox& box) {
  AddBox(std::move(name), box, {});
  instances_.back().obstacle = true;
}

void VekPlacementCheck::AddObstacleSolid(std::string name, int solid) {
  AddSolidInstance(std::move(name), solid, {});
  // The flag can be set afterwards because the call above has just appended the instance at the
  // back.
  instances_.back().obstacle = true;
}

VekMathBox VekPlacementCheck::ComputeExtent(const Instance& instance) const {
  VekMathBox extent;
  switch (instance.kind) {
    case Instance::Kind::kFootprint: {
      const VekPolyPolygon2D& shape = shapes_[instance.shape];
      // Heights are used as given and are not moved by the placement. A footprint without them
      // gets a flat extent at z = 0, which is why RequireInside leaves Z out for it.
      const auto [low, high] = instance.heights.value_or(std::array<double, 2>{0, 0});
      for (int v = 1; v <= shape.GetNbVertices(); ++v) {
        const VekMathPoint2D moved = MoveInPlane(instance.placement, shape.GetVertexPosition(v));
        extent.AddInside(VekMathPoint(moved.x, moved.y, low));
        extent.AddInside(VekMathPoint(moved.x, moved.y, high));
      }
      break;
    }
    case Instance::Kind::kBox:
      // All corners have to be moved, since a turned box reaches farther along the axes than its
      // own sides: a unit square turned by 45 degrees spans about 1.41.
      for (const VekMathPoint& corner : instance.box.GetCorners()) extent.AddInside(instance.placement * corner);
      break;
    case Instance::Kind::kSolid:
      for (const VekMathPoint& point : solids_[instance.shape].points) extent.AddInside(instance.placement * point);
      break;
  }
  return extent;
}

void VekPlacementCheck::RequireInside(const VekMathBox& tray) const {
  for (const Instance& instance : instances_) {
    if (instance.obstacle) continue;
    // A placement that is no number puts the instance nowhere, which no extent would show.
    const std::array<double, 12> coefficients = instance.placement.GetCoefficients();
    if (!std::ranges::all_of(coefficients, [](double c) { return std::isfinite(c); })) {
      VekThrow<VekTopOpIntError>(
          kKey, VekText("the placements fail their check: ", instance.name, " has a placement that is not finite"));
    }
    const bool with_z = instance.kind != Instance::Kind::kFootprint || instance.heights.has_value();
    // An instance without geometry occupies nothing. This comes after the test for finite numbers,
    // so a broken placement is still reported for it.
    if (instance.extent.IsEmpty()) continue;
    const double excess = Excess(instance.extent, tray, with_z);
    // Written as a negated comparison so that a figure that is no number fails the check instead
    // of passing it.
    if (!(excess <= resolution_)) {
      VekThrow<VekTopOpIntError>(kKey, VekText("the placements fail their check: ", instance.name, " reaches ", excess,
                                               " out of the tray (", DescribeTray(tray), ")"));
    }
  }
}

void VekPlacementCheck::RequireApart() const {
  if (instances_.size() < 2) return;
  // Extents grown by the clearance find every pair that may come too near; a pair found is then tested exactly.
  const double reach = std::max(std::max(clearance_, obstacle_clearance_) - resolution_, 0.0) / 2;
  std::vector<VekMathBox> extents;
  extents.reserve(instances_.size());
  for (const Instance& instance : instances_) {
    if (instance.extent.IsEmpty()) {
      // The placeholder keeps the positions in `extents` equal to those in `instances_`, as the
      // tree answers with positions. The loop below skips these instances on both sides of a pair.
      extents.push_back(VekMathBox(0, 0, 0, 0, 0, 0));
      continue;
    }
    VekMathBox extent = instance.extent.Inflated(reach);
    // Footprints meet in the plane; their heights, or an obstacle's lack of them, are weighed pair by pair.
    if (instance.kind == Instance::Kind::kFootprint) {
      extent = VekMathBox(extent.GetLow().x, extent.GetHigh().x, extent.GetLow().y, extent.GetHigh().y, 0, 0);
    }
    extents.push_back(extent);
  }
  const VekPolyBoxTree tree(extents);
  for (std::size_t i = 0; i < instances_.size(); ++i) {
    if (instances_[i].extent.IsEmpty()) continue;
    for (const int j : tree.FindMeeting(extents[i])) {
      // The search finds a pair from either side and an instance from its own box; keeping only j
      // greater than i tests each pair once.
      if (static_cast<std::size_t>(j) <= i || instances_[j].extent.IsEmpty()) continue;
      const bool obstacle = instances_[i].obstacle || instances_[j].obstacle;
      if (instances_[i].obstacle && instances_[j].obstacle) continue;
      const double clearance = obstacle ? obstacle_clearance_ : clearance_;
      // Overlap writes the distance only when it measured one. Without the reset, the message
      // could name a figure left by an earlier pair.
      nearest_ = -1;
      if (!Overlap(instances_[i], instances_[j], clearance)) continue;
      // Boundaries found too near are named with their distance; one region held by the other has none.
      const std::string apart = nearest_ >= 0 ? VekText(" are ", nearest_, " apart,") : std::string(" are");
      VekThrow<VekTopOpIntError>(kKey, clearance > 0
                                           ? VekText("the placements fail their check: ", instances_[i].name, " and ",
                                                     instances_[j].name, apart,
                                                     obstacle ? " nearer than the distance to keep from an obstacle, "
                                                              : " nearer than the distance between parts, ",
                                                     clearance)
                                           : VekText("the placements fail their check: ", instances_[i].name, " and ",
                                                     instances_[j].name, " overlap"));
    }
  }
}

bool VekPlacementCheck::Overlap(const Instance& a, const Instance& b, double clearance) const {
  if (a.kind != b.kind) return a.extent.Inflated(-resolution_ / 2).IsIntersecting(b.extent.Inflated(-resolution_ / 2));
  switch (a.kind) {
    case Instance::Kind::kFootprint:
      return FootprintsOverlap(a, b, clearance);
    case Instance::Kind::kBox:
      return BoxesOverlap(a, b);
    case Instance::Kind::kSolid:
      return SolidsOverlap(a, b, clearance);
  }
  return false;
}

const std::vector<VekPolyPolygon2D>& VekPlacementCheck::SeparatedShapes(double clearance) const {
  // The lookup compares the clearance exactly. That works because RequireApart passes on only the
  // two stored clearances, so the map holds at most two entries. Being a map, it also keeps
  // returned references valid when the other entry is added; AddShape ends them.
  const auto [at, added] = separated_.try_emplace(clearance);
  if (!added) return at->second;
  // Only without a clearance beyond the resolution: the offset narrows.
  const double offset = std::min(clearance - resolution_, 0.0) / 2;
  for (const VekPolyPolygon2D& shape : shapes_) {
    std::optional<VekPolyPolygon2D> separated = VekPolyOffsetPolygon(shape, offset);
    if (!separated) {
      // The entry already exists and may be partly filled. Left in place, it would be returned as
      // complete by the next call.
      separated_.erase(at);
      VekThrow<VekTopOpIntError>(kKey, "the placements could not be checked: a shape cannot be offset");
    }
    at->second.push_back(std::move(*separated));
  }
  return at->second;
}

bool VekPlacementCheck::FootprintsOverlap(const Instance& a, const Instance& b, double clearance) const {
  if (a.heights && b.heights) {
    // Instances in different layers may share the same ground.
    const double low = std::max((*a.heights)[0], (*b.heights)[0]);
    const double high = std::min((*a.heights)[1], (*b.heights)[1]);
    if (high - low <= resolution_) return false;
  }
  // The resolution is taken off the clearance: for 5 and 0.1, boundaries 4.95 apart pass and 4.85
  // apart fail.
  const double allowed = clearance - resolution_;
  if (allowed > 0) {
    // A clearance is a distance between the boundaries, unless one region holds the other.
    const Loops first = MovedLoops(shapes_[a.shape], a.placement);
    const Loops second = MovedLoops(shapes_[b.shape], b.placement);
    if (first.empty() || second.empty() || first.front().empty() || second.front().empty()) return false;
    const double distance = BoundaryDistance(first, second, allowed);
    if (distance < allowed) {
      nearest_ = distance;
      return true;
    }
    // The boundaries are known not to meet here, so one vertex tells on which side its whole loop
    // lies. Both directions are tried because either region may hold the other. A part lying in a
    // hole of the other, far enough from its edge, counts as outside and passes.
    return IsInRegion(first.front().front(), second) || IsInRegion(second.front().front(), first);
  }
  // Without a clearance, regions may touch: they overlap when they still meet once each is narrowed by half the
  // resolution.
  const std::vector<VekPolyPolygon2D>& shapes = SeparatedShapes(clearance);
  // A shape thinner than the narrowing may vanish, and then there is nothing left to overlap.
  if (shapes[a.shape].IsEmpty() || shapes[b.shape].IsEmpty()) return false;
  const VekPolyPolygon2D first = MovePolygon(shapes[a.shape], a.placement);
  const VekPolyPolygon2D second = MovePolygon(shapes[b.shape], b.placement);
  const std::optional<VekPolyPolygon2D> common =
      VekPolyPolygonBooleanOper2D(first, second).Run(VekPolyBooleanCode::kIntersection);
  if (!common)
    VekThrow<VekTopOpIntError>(
        kKey, VekText("the placements could not be checked: ", a.name, " and ", b.name, " give no intersection"));
  // Regions that merely share an edge or a corner have a common part without area, so they do not
  // count.
  return VekPolyGetArea(*common) > 0;
}

bool VekPlacementCheck::BoxesOverlap(const Instance& a, const Instance& b) const {
  // Separating axes of two turned boxes, each narrowed by half the resolution: the three sides of each and the nine
  // cross products.
  struct Turned {
    VekMathPoint center;
    std::array<VekMathVector, 3> axes;
    std::array<double, 3> half;
  };
  const auto turn = [&](const Instance& instance) {
    Turned turned;
    turned.center = instance.placement * instance.box.GetCenter();
    const VekMathVector size = instance.box.GetSize();
    for (int k = 0; k < 3; ++k) {
      // The matrix columns are the box's own axes after the placement. Their lengths carry any
      // scaling, which is moved into the half sizes so that the axes have unit length.
      const VekMathVector axis = instance.placement.GetMatrix().GetColumn(k);
      const double norm = axis.Norm();
      turned.axes[k] = norm > 0 ? axis / norm : VekMathVector();
      // A side of 10 with a resolution of 0.1 gives a half size of 4.95. The floor of 0 keeps a
      // side thinner than the resolution from turning negative and shrinking the reach of the
      // other sides.
      turned.half[k] = std::max(size[k] * norm / 2 - resolution_ / 2, 0.0);
    }
    return turned;
  };
  const Turned p = turn(a);
  const Turned q = turn(b);
  const VekMathVector between = q.center - p.center;
  const auto separates = [&](const VekMathVector& axis) {
    const double norm = axis.Norm();
    // Parallel edges have a cross product of almost zero, which gives no direction to test. It
    // must not count as separating; the side axes cover that case.
    if (norm < 1e-9) return false;
    const VekMathVector l = axis / norm;
    double reach = 0;
    for (int k = 0; k < 3; ++k)
      reach += p.half[k] * std::abs(p.axes[k].Dot(l)) + q.half[k] * std::abs(q.axes[k].Dot(l));
    // The boxes are apart along l when their centres are at least as far from each other as their
    // half shadows together. For aligned boxes of 10 at a resolution of 0.1 the reach is 9.9, so
    // centres 9.95 apart pass.
    return std::abs(between.Dot(l)) >= reach;
  };
  for (int k = 0; k < 3; ++k) {
    // One separating axis proves the boxes apart. Only when all fifteen fail do they overlap.
    if (separates(p.axes[k]) || separates(q.axes[k])) return false;
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (separates(p.axes[i].Cross(q.axes[j]))) return false;
    }
  }
  return true;
}

bool VekPlacementCheck::SolidsOverlap(const Instance& a, const Instance& b, double clearance) const {
  // Two surfaces nearer than `allowed` somewhere meet in the extents grown by half of it, each within half of it.
  const double allowed = std::max(clearance - resolution_, 0.0);
  const VekMathBox common = a.extent.Inflated(allowed / 2).Intersection(b.extent.Inflated(allowed / 2));
  if (common.IsEmpty()) return false;
  // Without a clearance, solids whose boxes meet by no more than the resolution cannot go into each other farther.
  const VekMathVector depth = common.GetSize();
  // Skipped when a clearance applies, as the common box then includes the growth and its depth
  // says nothing about penetration.
  if (allowed == 0 && std::min({depth.x, depth.y, depth.z}) <= resolution_) return false;
  const double near = resolution_ + allowed / 2;
  const auto placed = [&](const Instance& instance) {
    std::vector<std::array<VekMathPoint, 3>> triangles;
    for (const std::array<VekMathPoint, 3>& t : solids_[instance.shape].triangles) {
      triangles.push_back({instance.placement * t[0], instance.placement * t[1], instance.placement * t[2]});
    }
    return triangles;
  };
  const std::vector<std::array<VekMathPoint, 3>> first = placed(a);
  const std::vector<std::array<VekMathPoint, 3>> second = placed(b);
  const auto box_of = [](const std::array<VekMathPoint, 3>& t) {
    VekMathBox box(t[0], t[1]);
    box.AddInside(t[2]);
    return box;
  };
  // Surfaces that cross.
  std::vector<int> near_second;
  std::vector<VekMathBox> boxes;
  for (std::size_t t = 0; t < second.size(); ++t) {
    const VekMathBox box = box_of(second[t]);
    // Triangles away from the common box cannot take part in a contact. `near_second` maps the
    // tree's positions back to those in `second`, so it must grow in step with `boxes`.
    if (!box.IsIntersecting(common, near)) continue;
    near_second.push_back(static_cast<int>(t));
    boxes.push_back(box);
  }
  if (!boxes.empty()) {
    const VekPolyBoxTree tree(boxes);
    for (const std::array<VekMathPoint, 3>& t : first) {
      const VekMathBox box = box_of(t);
      if (!box.IsIntersecting(common, near)) continue;
      // With a clearance the true distance decides, and the one stored for the message belongs to
      // a pair below the limit, not necessarily the nearest. Without one, the crossing test gets
      // the resolution as its tolerance.
      const bool crossing = tree.AnyMeeting(box.Inflated(resolution_ + allowed), [&](int k) {
        if (allowed > 0) {
          const double distance = TriangleDistance(t, second[near_second[k]]);
          if (distance < allowed) nearest_ = distance;
          return distance < allowed;
        }
        return VekPolyTrianglesCross(t, second[near_second[k]], resolution_);
      });
      if (crossing) return true;
    }
  }
  // Without crossing or near surfaces, one solid lies wholly inside the other or they are apart. A vertex may touch the
  // other surface, so the decision is the majority of three spread vertices.
  const auto enclosed = [](const std::vector<std::array<VekMathPoint, 3>>& inner,
                           const std::vector<std::array<VekMathPoint, 3>>& outer) {
    if (inner.empty()) return false;
    int inside = 0;
    // Twelve triangles give the positions 0, 4 and 8, and a single triangle gives 0 three times;
    // the positions stay below the size for any non-empty list. The points tested are the
    // centroids of these triangles.
    for (const std::size_t t : {std::size_t{0}, inner.size() / 3, 2 * inner.size() / 3}) {
      const std::array<VekMathPoint, 3>& triangle = inner[t];
      const VekMathPoint centroid((triangle[0].x + triangle[1].x + triangle[2].x) / 3,
                                  (triangle[0].y + triangle[1].y + triangle[2].y) / 3,
                                  (triangle[0].z + triangle[1].z + triangle[2].z) / 3);
      if (IsEnclosed(centroid, outer)) ++inside;
    }
    return inside >= 2;
  };
  // Containment has to be asked both ways, since the surfaces alone do not show which solid is the
  // larger.
  return enclosed(first, second) || enclosed(second, first);
}
