#include "support/support_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

constexpr double kHeightTolerance = 2e-3;

struct Hit {
  double z;
  double normal_z;

  bool operator<(const Hit& other) const { return z < other.z; }
};

class RayLattice {
 public:
  RayLattice(const VekMathBox& box, int side) : low_(box.GetLow()), step_(box.GetSize() / side), side_(side) {}

  double GetCellArea() const { return step_.x * step_.y; }

  // The hits of each ray, from the lowest.
  std::vector<std::vector<Hit>> Cast(const VekIPolyMesh& mesh) const {
    std::vector<std::vector<Hit>> hits(side_ * side_);
    for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle)
      Hits(mesh.GetTrianglePositions(triangle), hits);
    for (std::vector<Hit>& ray : hits) std::sort(ray.begin(), ray.end());
    return hits;
  }

 private:
  void Hits(const std::array<VekMathPoint, 3>& corners, std::vector<std::vector<Hit>>& hits) const {
    const auto& [a, b, c] = corners;
    const VekMathVector normal = (b - a).Cross(c - a);
    const auto cell = [&](double value, int axis) {
      return std::clamp(int((value - low_[axis]) / step_[axis]), 0, side_ - 1);
    };
    for (int i = cell(std::min({a.x, b.x, c.x}), 0); i <= cell(std::max({a.x, b.x, c.x}), 0); ++i) {
      for (int j = cell(std::min({a.y, b.y, c.y}), 1); j <= cell(std::max({a.y, b.y, c.y}), 1); ++j) {
        // Odd offsets keep the rays off the edges of regular meshes.
        const VekMathPoint ray(low_.x + (i + 0.4142135) * step_.x, low_.y + (j + 0.7320508) * step_.y, 0);
        const double u = (b - ray).Cross(c - ray).z / normal.z;
        const double v = (c - ray).Cross(a - ray).z / normal.z;
        if (u > 0 && v > 0 && u + v < 1)
          hits[i * side_ + j].push_back({u * a.z + v * b.z + (1 - u - v) * c.z, normal.Normalized().z});
      }
    }
  }

  VekMathPoint low_;
  VekMathVector step_;
  int side_;
};

// How many solids hold the point of a ray at that height.
int Depth(const std::vector<Hit>& ray, double z) {
  int depth = 0;
  for (const Hit& hit : ray) depth += hit.z > z ? 0 : hit.normal_z < 0 ? 1 : -1;
  return depth;
}

// The middles of the stretches between hits of either kind, without those too short to tell.
std::vector<double> SampleHeights(std::vector<Hit> part, const std::vector<Hit>& supports) {
  part.insert(part.end(), supports.begin(), supports.end());
  part.push_back({0, 1});
  std::sort(part.begin(), part.end());
  std::vector<double> heights;
  for (std::size_t i = 1; i < part.size(); ++i) {
    if (part[i].z - part[i - 1].z > kHeightTolerance) heights.push_back((part[i].z + part[i - 1].z) / 2);
  }
  return heights;
}

void CountRay(const std::vector<Hit>& part, const std::vector<Hit>& supports, double area, RayCensus& census) {
  const std::vector<double> heights = SampleHeights(part, supports);
  const auto any_height = [&](auto test) { return std::any_of(heights.begin(), heights.end(), test); };
  if (any_height([&](double z) { return Depth(supports, z) > (Depth(part, z) > 0 ? 0 : 1); })) {
    const auto is_steep = [](const Hit& hit) {
      return hit.normal_z > 0 && hit.normal_z < std::cos(VekDegreesToRadians(89.5));
    };
    (std::any_of(part.begin(), part.end(), is_steep) ? census.grazing : census.piercing) += area;
  }
  for (std::size_t i = 0; i < part.size(); ++i) {
    const double floor = i == 0 ? 0 : part[i - 1].z;
    if (part[i].normal_z > -std::sqrt(0.5) || part[i].z - floor <= kHeightTolerance) continue;
    if (Depth(part, (floor + part[i].z) / 2) > 0) continue;
    census.overhanging += area;
    if (any_height([&](double z) { return z > floor && z < part[i].z && Depth(supports, z) < 1; }))
      census.uncovered += area;
  }
}

// A point in the frame of the plane: across it, then its height above it.
VekMathPoint InFrame(const VekMathPlane& plane, const VekMathPoint& point) {
  const VekMathVector offset = point - plane.GetOrigin();
  return {offset.Dot(plane.GetFirstDirection()), offset.Dot(plane.GetSecondDirection()), offset.Dot(plane.GetNormal())};
}

// Whether a side of one triangle passes through the other's inside.
bool SideCrosses(const std::array<VekMathPoint, 3>& sides, const std::array<VekMathPoint, 3>& t) {
  const VekMathVector normal = (t[1] - t[0]).Cross(t[2] - t[0]);
  for (int k = 0; k < 3; ++k) {
    const VekMathPoint& p = sides[k];
    const VekMathPoint& q = sides[(k + 1) % 3];
    const double hp = (p - t[0]).Dot(normal), hq = (q - t[0]).Dot(normal);
    if (hp * hq >= 0 || hp == hq) continue;
    const VekMathPoint x(p.AsVector() + (q - p) * (hp / (hp - hq)));
    bool inside = true;
    for (int j = 0; j < 3 && inside; ++j) inside = (t[(j + 1) % 3] - t[j]).Cross(x - t[j]).Dot(normal) > 0;
    if (inside) return true;
  }
  return false;
}

// Whether two triangles cross, or lie in one plane and overlap there: two sheets of the part that meet.
bool TrianglesCross(const std::array<VekMathPoint, 3>& a, const std::array<VekMathPoint, 3>& b) {
  if (SideCrosses(a, b) || SideCrosses(b, a)) return true;
  const VekMathVector normal = (a[1] - a[0]).Cross(a[2] - a[0]);
  const double scale = normal.Norm() * 1e-9;
  if (!std::ranges::all_of(b, [&](const VekMathPoint& p) { return std::abs((p - a[0]).Dot(normal)) <= scale; }))
    return false;
  const auto inside = [](const std::array<VekMathPoint, 3>& t, const VekMathPoint& p) {
    const VekMathVector n = (t[1] - t[0]).Cross(t[2] - t[0]);
    for (int j = 0; j < 3; ++j) {
      if ((t[(j + 1) % 3] - t[j]).Cross(p - t[j]).Dot(n) <= 0) return false;
    }
    return true;
  };
  const auto middle = [](const std::array<VekMathPoint, 3>& t) {
    return VekMathPoint((t[0].AsVector() + t[1].AsVector() + t[2].AsVector()) / 3);
  };
  return inside(a, middle(b)) || inside(b, middle(a));
}

// Whether two triangles that one vertical line meets cross, or share a corner and so fan out of it over each other.
bool TrianglesMeet(const std::array<VekMathPoint, 3>& a, const std::array<VekMathPoint, 3>& b) {
  for (const VekMathPoint& p : a) {
    if (std::ranges::find(b, p) != b.end()) return true;
  }
  return TrianglesCross(a, b);
}

// The part's triangles in the plane's frame, filed by the cells of a grid over their shadows.
class ShadowGrid {
 public:
  ShadowGrid(const VekIPolyMesh& part, const VekMathPlane& plane) {
    for (int t = 1; t <= part.GetNbTriangles(); ++t) {
      std::array<VekMathPoint, 3> corners = part.GetTrianglePositions(t);
      for (VekMathPoint& corner : corners) corner = InFrame(plane, corner);
      triangles_.push_back(corners);
      for (const VekMathPoint& corner : corners) box_.AddInside(corner);
    }
    side_ = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(triangles_.size()))));
    cells_.resize(static_cast<std::size_t>(side_) * side_);
    for (std::size_t t = 0; t < triangles_.size(); ++t) {
      const auto& [a, b, c] = triangles_[t];
      for (int i = Cell(std::min({a.x, b.x, c.x}), 0); i <= Cell(std::max({a.x, b.x, c.x}), 0); ++i) {
        for (int j = Cell(std::min({a.y, b.y, c.y}), 1); j <= Cell(std::max({a.y, b.y, c.y}), 1); ++j)
          cells_[i * side_ + j].push_back(static_cast<int>(t));
      }
    }
  }

  // Whether the point looks down into the open: no surface of the part, nor the plane, within the tolerance straight
  // below it, and no surface that faces up straight above it. Where a part crosses itself, its overhang may dip below
  // the footprint of its support, and the support's underside tapers from one to the other across the crossing: which
  // surface lies below is not settled on a line through two sheets that cross or fan out of one corner, and such a
  // point is not taken to hang. On a part that does not cross itself, lines meet no such pair.
  bool Hangs(const VekMathPoint& point, double tolerance) const {
    if (triangles_.empty()) return point.z > tolerance;
    double floor = 0;
    double ceiling = std::numeric_limits<double>::infinity();
    bool is_under_solid = false;
    std::vector<int> met;
    for (int t : cells_[Cell(point.x, 0) * side_ + Cell(point.y, 1)]) {
      const auto& [a, b, c] = triangles_[t];
      const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      if (area == 0) continue;
      const auto weight = [&](const VekMathPoint& p, const VekMathPoint& q) {
        return ((q.x - p.x) * (point.y - p.y) - (q.y - p.y) * (point.x - p.x)) / area;
      };
      const double u = weight(b, c), v = weight(c, a), w = weight(a, b);
      if (u < -1e-9 || v < -1e-9 || w < -1e-9) continue;
      const double height = u * a.z + v * b.z + w * c.z;
      met.push_back(t);
      if (height <= point.z + tolerance) {
        floor = std::max(floor, height);
        continue;
      }
      if (height < ceiling) {
        ceiling = height;
        is_under_solid = area > 0;
      }
    }
    if (point.z - floor <= tolerance || is_under_solid) return false;
    for (std::size_t i = 0; i < met.size(); ++i) {
      for (std::size_t j = i + 1; j < met.size(); ++j) {
        if (TrianglesMeet(triangles_[met[i]], triangles_[met[j]])) return false;
      }
    }
    return true;
  }

 private:
  int Cell(double value, int axis) const {
    const double extent = std::max(box_.GetSize()[axis], 1e-12);
    return std::clamp(static_cast<int>((value - box_.GetLow()[axis]) / extent * side_), 0, side_ - 1);
  }

  std::vector<std::array<VekMathPoint, 3>> triangles_;
  VekMathBox box_;
  int side_ = 1;
  std::vector<std::vector<int>> cells_;
};

}  // namespace

std::vector<VekMathPoint> FindHangingUndersides(const VekIPolyMesh& part, const std::vector<TestSupport>& supports,
                                                const VekMathPlane& plane) {
  const ShadowGrid grid(part, plane);
  std::vector<VekMathPoint> hanging;
  for (const TestSupport& support : supports) {
    for (int t = 1; t <= support.volume->GetNbTriangles(); ++t) {
      std::array<VekMathPoint, 3> corners = support.volume->GetTrianglePositions(t);
      for (VekMathPoint& corner : corners) corner = InFrame(plane, corner);
      const auto& [a, b, c] = corners;
      const double shadow = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      double longest = 0;
      for (int k = 0; k < 3; ++k)
        longest =
            std::max(longest, std::hypot(corners[(k + 1) % 3].x - corners[k].x, corners[(k + 1) % 3].y - corners[k].y));
      // Faces down, and wider than a wall.
      if (!(-shadow > kHeightTolerance * longest)) continue;
      for (const auto& [u, v] : {std::pair{1.0 / 3, 1.0 / 3}, {0.6, 0.2}, {0.2, 0.6}, {0.2, 0.2}}) {
        const VekMathPoint point(a.AsVector() * u + b.AsVector() * v + c.AsVector() * (1 - u - v));
        if (grid.Hangs(point, kHeightTolerance)) hanging.push_back(point);
      }
    }
  }
  return hanging;
}

std::vector<TestSupport> TakeSupports(VekListPtrVekAdMfgVolSupportDomain& domains) {
  std::vector<TestSupport> supports;
  for (VekAdMfgVolSupportDomain* domain : domains) {
    supports.push_back(
        {Owned(domain->GetVolumeMesh()), Owned(domain->GetTopSurfaceMesh()), Owned(domain->GetBottomSurfaceMesh())});
    delete domain;
  }
  domains.RemoveAll();
  return supports;
}

std::vector<TestSupport> GenerateSupports(const TestMesh& part, const SupportOptions& options) {
  const std::unique_ptr<VekAdMfgVolSupportGenerator> generator(VekCreateSupportGenerator());
  generator->SetInput(part.Get());
  generator->SetPlane(&options.plane);
  generator->SetComputeTopBottomSurfaces(true);
  generator->SetMinimumArea(options.minimum_area);
  generator->SetMinimumBox(options.minimum_box);
  VekListPtrVekAdMfgVolSupportDomain domains;
  EXPECT_EQ(generator->Run(options.bottom_angle, options.top_angle, domains), kVekOk);
  const std::vector<TestSupport> supports = TakeSupports(domains);
  for (const TestSupport& support : supports) {
    EXPECT_TRUE(IsWatertight(*support.volume));
    EXPECT_GT(MeshVolume(*support.volume), 0);
  }
  const std::vector<VekMathPoint> hanging = FindHangingUndersides(*part, supports, options.plane);
  EXPECT_TRUE(hanging.empty()) << hanging.size() << " points of the undersides hang, the first at ("
                               << hanging.front().x << ", " << hanging.front().y << ", " << hanging.front().z
                               << ") in the plane's frame";
  return supports;
}

TestMesh Lifted(const TestMesh& part, double height) {
  return MovedMesh(part, VekMathTransformation::Translation({0, 0, height - part->GetBoundingBox().GetLow().z}));
}

RayCensus CastRays(const VekIPolyMesh& part, const std::vector<TestSupport>& supports, int rays_a_side) {
  const TestMesh volumes = VekPolyMeshImpl::New();
  for (const TestSupport& support : supports) VekPolyMeshCopier::Copy(*support.volume, *volumes);
  const RayLattice lattice(part.GetBoundingBox(), rays_a_side);
  const std::vector<std::vector<Hit>> part_hits = lattice.Cast(part);
  const std::vector<std::vector<Hit>> support_hits = lattice.Cast(*volumes);
  RayCensus census;
  for (std::size_t ray = 0; ray < part_hits.size(); ++ray)
    CountRay(part_hits[ray], support_hits[ray], lattice.GetCellArea(), census);
  return census;
}
