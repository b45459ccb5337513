#include "support/volumes/volume_check.h"

#include <vek/base/error.h>
#include <vek/math/nearest.h>
#include <vek/mesh/checker.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace korvex::support {
namespace {

constexpr const char* kKey = "TopOpIntSupportResultCheck";
// The kernel's resolution: how far a support may miss the plane or the part, or reach into the part.
constexpr double kResolution = 1e-3;
// A triangle whose normal is farther than this from the vertical is part of a wall.
constexpr double kWallNormalZ = 1e-3;

VekMathBox BoxOf(const std::array<VekMathPoint, 3>& t) {
  VekMathBox box(t[0], t[1]);
  box.AddInside(t[2]);
  return box;
}

// A side of a triangle from one vertex to the next, as one sortable number.
std::uint64_t Side(int from, int to) { return static_cast<std::uint64_t>(from) << 32 | static_cast<std::uint32_t>(to); }

// The first side of the mesh that is not run exactly once each way, if any: the side, and how often it and its
// reverse are run.
struct BadSide {
  int from = 0, to = 0, count = 0, back = 0;
};
std::optional<BadSide> FindBadSide(const VekIPolyMesh& mesh) {
  std::vector<std::uint64_t> sides;
  sides.reserve(3 * mesh.GetTriangles().size());
  for (const VekPolyTriangle& triangle : mesh.GetTriangles()) {
    for (int k = 0; k < 3; ++k) sides.push_back(Side(triangle[k], triangle[(k + 1) % 3]));
  }
  std::ranges::sort(sides);
  const auto count = [&](std::uint64_t side) {
    const auto [first, last] = std::ranges::equal_range(sides, side);
    return static_cast<int>(last - first);
  };
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const int from = static_cast<int>(sides[i] >> 32), to = static_cast<int>(sides[i] & 0xffffffffu);
    const bool repeated = (i + 1 < sides.size() && sides[i + 1] == sides[i]) || (i > 0 && sides[i - 1] == sides[i]);
    const int back = count(Side(to, from));
    if (!repeated && back == 1) continue;
    return BadSide{from, to, count(sides[i]), back};
  }
  return std::nullopt;
}

VekMathPoint NearestOn(const VekMathPoint& p, const std::array<VekMathPoint, 3>& t) {
  return VekMathNearestOnTriangle(p, t[0], t[1], t[2]);
}

// Whether the corners lie in the triangle's plane, within the resolution.
bool LiesOn(const std::array<VekMathPoint, 3>& corners, const std::array<VekMathPoint, 3>& triangle) {
  const VekMathVector normal = (triangle[1] - triangle[0]).Cross(triangle[2] - triangle[0]);
  const double norm = normal.Norm();
  if (!(norm > 0)) return false;
  return std::ranges::all_of(
      corners, [&](const VekMathPoint& p) { return std::abs((p - triangle[0]).Dot(normal)) <= kResolution * norm; });
}

// Whether the corners, in the triangle's plane, lie inside it within the resolution.
bool LiesWithin(const std::array<VekMathPoint, 3>& corners, const std::array<VekMathPoint, 3>& triangle) {
  const VekMathVector normal = (triangle[1] - triangle[0]).Cross(triangle[2] - triangle[0]);
  return std::ranges::all_of(corners, [&](const VekMathPoint& p) {
    for (int k = 0; k < 3; ++k) {
      const VekMathPoint& a = triangle[k];
      const VekMathPoint& b = triangle[(k + 1) % 3];
      // The distance of p to the side's line, positive inside.
      const VekMathVector inward = normal.Cross(b - a);
      const double norm = inward.Norm();
      if (!(norm > 0) || (p - a).Dot(inward) < -kResolution * norm) return false;
    }
    return true;
  });
}

// The longest side of the triangle's shadow on the plane.
double LongestSideXY(const std::array<VekMathPoint, 3>& t) {
  double longest = 0;
  for (int k = 0; k < 3; ++k)
    longest = std::max(longest, std::hypot(t[(k + 1) % 3].x - t[k].x, t[(k + 1) % 3].y - t[k].y));
  return longest;
}

// The height of the triangle straight over or under the point, if its shadow holds the point's within the resolution.
std::optional<double> HeightOver(const VekMathPoint& p, const std::array<VekMathPoint, 3>& t) {
  const auto& [a, b, c] = t;
  const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (area == 0) return std::nullopt;
  double weights[3];
  for (int k = 0; k < 3; ++k) {
    const VekMathPoint& from = t[(k + 1) % 3];
    const VekMathPoint& to = t[(k + 2) % 3];
    // Twice the area of the point with the side facing corner k, signed as the triangle.
    const double cross = (to.x - from.x) * (p.y - from.y) - (to.y - from.y) * (p.x - from.x);
    const double side = std::hypot(to.x - from.x, to.y - from.y);
    if (cross / std::copysign(1.0, area) < -kResolution * side) return std::nullopt;
    weights[k] = cross / area;
  }
  return weights[0] * a.z + weights[1] * b.z + weights[2] * c.z;
}

std::string Where(const VekMathPoint& point) { return VekText("(", point.x, ", ", point.y, ", ", point.z, ")"); }

}  // namespace

SupportVolumeCheck::SupportVolumeCheck(const VekIPolyMesh& part) : part_(part) {
  std::vector<VekMathBox> boxes;
  for (int t = 1; t <= part.GetNbTriangles(); ++t) {
    triangles_.push_back(part.GetTrianglePositions(t));
    boxes.push_back(BoxOf(triangles_.back()));
  }
  grid_ = std::make_unique<BoxGrid>(std::move(boxes));
  crosses_itself_.assign(triangles_.size(), kUnknown);
}

SupportVolumeCheck::~SupportVolumeCheck() = default;

bool SupportVolumeCheck::IsClosed() const {
  if (!closed_) closed_ = part_.GetNbTriangles() > 0 && !FindBadSide(part_);
  return *closed_;
}

bool SupportVolumeCheck::CrossesItself(int p) const {
  if (crosses_itself_[p] == kUnknown) {
    crosses_itself_[p] =
        grid_->AnyMeeting(
            BoxOf(triangles_[p]).Inflated(kResolution),
            [&](int q) { return q != p && VekPolyTrianglesCross(triangles_[q], triangles_[p], kResolution); })
            ? kYes
            : kNo;
  }
  return crosses_itself_[p] == kYes;
}

bool SupportVolumeCheck::IsInsidePart(const VekMathPoint& point) const {
  // Rays straight up from three points round this one, so that one ray through an edge cannot decide alone.
  const double top = part_.GetBoundingBox().GetHigh().z + 1;
  int inside = 0;
  for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {0.7e-4, 0.3e-4}, {-0.2e-4, 0.9e-4}}) {
    const VekMathPoint from(point.x + dx, point.y + dy, point.z);
    int crossings = 0;
    grid_->AnyMeeting(VekMathBox(from, VekMathPoint(from.x, from.y, top)), [&](int t) {
      const auto& [a, b, c] = triangles_[t];
      const double area = (b - a).Cross(c - a).z;
      if (area == 0) return false;
      const double u = (b - from).Cross(c - from).z / area;
      const double v = (c - from).Cross(a - from).z / area;
      if (u > 0 && v > 0 && u + v < 1 && u * a.z + v * b.z + (1 - u - v) * c.z > from.z) ++crossings;
      return false;
    });
    inside += crossings % 2;
  }
  return inside >= 2;
}

void SupportVolumeCheck::Require(const VekIPolyMesh& volume, int number, std::span<const Triangle> footprint) const {
  RequireClosed(volume, number);
  RequireStanding(volume, number);
  RequireOnFootprint(volume, number, footprint);
  RequireNotCutting(volume, number);
}

void SupportVolumeCheck::RequireClosed(const VekIPolyMesh& volume, int number) const {
  if (volume.GetNbTriangles() == 0) VekThrow<VekTopOpIntError>(kKey, VekText("support ", number, " has no triangle"));
  if (const std::optional<BadSide> bad = FindBadSide(volume)) {
    VekThrow<VekTopOpIntError>(
        kKey, VekText("support ", number, " is not closed: its edge from ", Where(volume.GetPosition(bad->from)),
                      " to ", Where(volume.GetPosition(bad->to)),
                      bad->back == 0                    ? " has a triangle on one side only"
                      : bad->count > 1 || bad->back > 1 ? " has more than two triangles, or two that run it alike"
                                                        : " joins triangles of opposite orientations"));
  }
  double volume_6 = 0;
  for (int t = 1; t <= volume.GetNbTriangles(); ++t) {
    const auto [a, b, c] = volume.GetTrianglePositions(t);
    volume_6 += a.AsVector().Dot(b.AsVector().Cross(c.AsVector()));
  }
  if (!(volume_6 > 0)) {
    VekThrow<VekTopOpIntError>(kKey, VekText("support ", number, " encloses a volume of ", volume_6 / 6,
                                             ": its triangles face inwards or it is flat"));
  }
}

double SupportVolumeCheck::DistanceToPart(const VekMathPoint& point) const {
  // Points come in the order of the support's mesh, so that the triangle that held the last one often holds this one.
  if (last_near_ >= 0) {
    const double distance = point.DistanceTo(NearestOn(point, triangles_[last_near_]));
    if (distance <= kResolution) return distance;
  }
  double nearest = std::numeric_limits<double>::infinity();
  grid_->AnyMeeting(VekMathBox(point, point).Inflated(kResolution), [&](int t) {
    nearest = std::min(nearest, point.DistanceTo(NearestOn(point, triangles_[t])));
    if (nearest > kResolution) return false;
    last_near_ = t;
    return true;
  });
  return nearest;
}

void SupportVolumeCheck::RequireStanding(const VekIPolyMesh& volume, int number) const {
  const VekMathBox box = volume.GetBoundingBox();
  if (box.GetLow().z < -kResolution) {
    VekThrow<VekTopOpIntError>(kKey,
                               VekText("support ", number, " reaches ", -box.GetLow().z, " below the build plane"));
  }
  // Its corners are those of its top, laid on the overhang, and of its underside, on a surface of the part below or
  // on the plane; its walls join them.
  for (int v = 1; v <= volume.GetNbVertices(); ++v) {
    const VekMathPoint& corner = volume.GetPosition(v);
    if (corner.z <= kResolution || DistanceToPart(corner) <= kResolution) continue;
    VekThrow<VekTopOpIntError>(kKey, VekText("support ", number, " has a corner at ", Where(corner),
                                             " that lies neither on the part nor on the build plane"));
  }
}

void SupportVolumeCheck::RequireOnFootprint(const VekIPolyMesh& volume, int number,
                                            std::span<const Triangle> footprint) const {
  std::vector<VekMathBox> boxes;
  boxes.reserve(footprint.size());
  for (const Triangle& t : footprint) {
    // Reaching down to the plane: a sample may lie under the footprint, never over it.
    VekMathBox box = BoxOf(t);
    box.AddInside(VekMathPoint(box.GetLow().x, box.GetLow().y, 0));
    boxes.push_back(box);
  }
  const BoxGrid grid(std::move(boxes));
  // Where the part crosses itself, the overhang may dip below its footprint; there the support is pinched to the
  // overhang and its underside lies under the footprint. Elsewhere it hangs where the footprint is below it or
  // missing, and passes through the part where the footprint is above it.
  const auto stands = [&](const VekMathPoint& point) {
    return grid.AnyMeeting(VekMathBox(point, point).Inflated(kResolution), [&](int f) {
      if (point.DistanceTo(NearestOn(point, footprint[f])) <= kResolution) return true;
      const std::optional<double> height = HeightOver(point, footprint[f]);
      return height && *height >= point.z && LiesOnCrossedTriangle(footprint[f]);
    });
  };
  for (int t = 1; t <= volume.GetNbTriangles(); ++t) {
    const auto [a, b, c] = volume.GetTrianglePositions(t);
    const VekMathVector normal = (b - a).Cross(c - a);
    // The underside faces down; walls, whose shadows are no wider than the resolution, are left to the other tests.
    // Corners alone may all lie on the part while the face between them spans a gap, so points inside the face are
    // tested.
    if (!(normal.z < 0) || -normal.z <= kResolution * LongestSideXY({a, b, c})) continue;
    const VekMathVector pa = a.AsVector(), pb = b.AsVector(), pc = c.AsVector();
    const auto at = [&pa, &pb, &pc](double u, double v) { return VekMathPoint(pa * u + pb * v + pc * (1 - u - v)); };
    for (const VekMathPoint& point :
         {at(1.0 / 3, 1.0 / 3), at(2.0 / 3, 1.0 / 6), at(1.0 / 6, 2.0 / 3), at(1.0 / 6, 1.0 / 6)}) {
      if (footprint.empty() ? point.z <= kResolution : stands(point)) continue;
      VekThrow<VekTopOpIntError>(
          kKey, footprint.empty() ? VekText("support ", number, " stands on the build plane but its underside at ",
                                            Where(point), " lies above it")
                                  : VekText("support ", number, " has its underside at ", Where(point),
                                            " above the footprint on the part that it stands on, or beside it"));
    }
  }
}

bool SupportVolumeCheck::LiesOnCrossedTriangle(const Triangle& piece) const {
  return grid_->AnyMeeting(BoxOf(piece).Inflated(kResolution), [&](int q) {
    return LiesOn(piece, triangles_[q]) && LiesWithin(piece, triangles_[q]) && CrossesItself(q);
  });
}

void SupportVolumeCheck::RequireNotCutting(const VekIPolyMesh& volume, int number) const {
  for (int t = 1; t <= volume.GetNbTriangles(); ++t) {
    const std::array<VekMathPoint, 3> corners = volume.GetTrianglePositions(t);
    const VekMathVector normal = (corners[1] - corners[0]).Cross(corners[2] - corners[0]);
    // Walls may pass through the part where the overhang is held from the plane, or between two surfaces of a part
    // that lie in between; the top laid on the overhang and the underside laid on the part may not. The plane holds
    // nothing of the part.
    if (!(std::abs(normal.z) > kWallNormalZ * normal.Norm())) continue;
    if (std::ranges::all_of(corners, [](const VekMathPoint& c) { return c.z <= kResolution; })) continue;
    const VekMathBox near = BoxOf(corners).Inflated(kResolution);
    bool lies_on = false;
    // A piece of one triangle of the part crosses only what that triangle crosses, which is the part crossing itself.
    // Neighbouring faces of a support are often pieces of one triangle.
    const auto holds = [&](int q) {
      if (!LiesOn(corners, triangles_[q])) return false;
      lies_on = true;
      if (!LiesWithin(corners, triangles_[q])) return false;
      last_holder_ = q;
      return true;
    };
    if ((last_holder_ >= 0 && holds(last_holder_)) || grid_->AnyMeeting(near, holds)) continue;
    if (!lies_on) {
      // Off the part's surfaces: a slanted wall, or a top or an underside that went astray into a closed part.
      const VekMathPoint centroid((corners[0].x + corners[1].x + corners[2].x) / 3,
                                  (corners[0].y + corners[1].y + corners[2].y) / 3,
                                  (corners[0].z + corners[1].z + corners[2].z) / 3);
      if (DistanceToPart(centroid) > kResolution && IsClosed() && IsInsidePart(centroid)) {
        VekThrow<VekTopOpIntError>(kKey, VekText("support ", number, " reaches into the part at ", Where(centroid)));
      }
      continue;
    }
    const bool cuts = grid_->AnyMeeting(near, [&](int p) {
      if (!VekPolyTrianglesCross(corners, triangles_[p], kResolution)) return false;
      // A part that crosses itself is taken as it is: where the triangle met crosses the part's own surface, a top
      // or an underside laid on that surface crosses it too.
      return !CrossesItself(p);
    });
    if (cuts) {
      VekThrow<VekTopOpIntError>(kKey, VekText("support ", number, " cuts into the part near ", Where(corners[0])));
    }
  }
}

}  // namespace korvex::support
