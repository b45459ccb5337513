#include "support/support_checks.h"

#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace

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
