/*
 * Builds meshes that fold, wind and pierce themselves and checks that VekPolyFindCrossingTriangles
 * gives the same yes or no as a plain loop over pairs. Grids, spheres, tori and random soups are
 * roughened by one seeded generator, then handed to a single lambda that runs both methods with
 * the same tolerance and groups. Because the generator is shared, a draw added, removed or moved
 * changes the meshes that come after it. Counts kept over all runs confirm that the mix holds both
 * outcomes.
 */
#include <gmock/gmock.h>
#include <vek/math/constants.h>
#include <vek/mesh/checker.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kit/errors.h"
#include "kit/meshes.h"

// The crossing search held to every pair compared, on meshes whose patches overlap themselves seen along their axis:
// folded and tangled sheets, ramps of more than one turn, annuli, spheres with shared poles, partly unwelded tori and
// soups drawn from a small pool of vertices, which share corners and sides at random and hold flat triangles.

namespace {

using Map = std::function<VekMathPoint(double, double)>;

/// Whether any two triangles that share no side, and are not both of one group other than 0, cross.
bool AnyPairCrosses(const VekIPolyMesh& mesh, double tolerance, const std::vector<int>& groups) {
  for (int a = 1; a <= mesh.GetNbTriangles(); ++a) {
    const auto& u = mesh.GetTriangleVertices(a);
    for (int b = a + 1; b <= mesh.GetNbTriangles(); ++b) {
      // Triangles are numbered from 1 but the list is indexed from 0, hence a - 1. An empty list
      // means no groups, and two triangles of group 0 are still compared.
      if (!groups.empty() && groups[a - 1] != 0 && groups[a - 1] == groups[b - 1]) continue;
      // Two common corners mean a common side, so the pair is left out; one common corner is not
      // enough. A repeated corner of b counts twice: (4, 9, 4) against a triangle holding vertex 4
      // is left out too.
      if (std::ranges::count_if(mesh.GetTriangleVertices(b), [&](int v) { return std::ranges::count(u, v) > 0; }) > 1)
        continue;
      if (VekPolyTrianglesCross(mesh.GetTrianglePositions(a), mesh.GetTrianglePositions(b), tolerance)) return true;
    }
  }
  return false;
}

/// A grid of nu by nv quads through `f` over [0, 1]^2, closed along u when `wrap`; `alternate` turns every other
/// quad's diagonal.
TestMesh Grid(int nu, int nv, bool wrap, const Map& f, bool alternate) {
  TestMesh mesh = VekPolyMeshImpl::New();
  const int cu = wrap ? nu : nu + 1;
  for (int i = 0; i < cu; ++i) {
    for (int j = 0; j <= nv; ++j) mesh->AddVertex(f(double(i) / nu, double(j) / nv));
  }
  // Vertices lie column by column, nv + 1 to a column. In a closed grid cu equals nu, so the last
  // column is the first again: with nu = 24 and nv = 3, id(24, 2) is id(0, 2) = 3. In an open grid
  // i stays below cu and the remainder changes nothing.
  const auto id = [&](int i, int j) { return i % cu * (nv + 1) + j + 1; };
  for (int i = 0; i < nu; ++i) {
    for (int j = 0; j < nv; ++j) {
      const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
      if (alternate && (i + j) % 2 == 1) {
        mesh->AddTriangle(a, b, d);
        mesh->AddTriangle(b, c, d);
      } else {
        AddQuad(*mesh, a, b, c, d);
      }
    }
  }
  return mesh;
}

/// A sphere of nu meridians and nv bands whose poles are single vertices.
TestMesh Sphere(int nu, int nv, double radius) {
  TestMesh mesh = VekPolyMeshImpl::New();
  const int south = mesh->AddVertex({0, 0, -radius});
  // nv bands need only nv - 1 rings, as the poles close the first and last band.
  for (int j = 1; j < nv; ++j) {
    for (int i = 0; i < nu; ++i) {
      const double latitude = VekPI * j / nv - VekPI / 2, longitude = Vek2PI * i / nu;
      mesh->AddVertex({radius * std::cos(latitude) * std::cos(longitude),
                       radius * std::cos(latitude) * std::sin(longitude), radius * std::sin(latitude)});
    }
  }
  const int north = mesh->AddVertex({0, 0, radius});
  // South is vertex 1, so ring 1 starts at 2. With nu = 16, id(2, 16) wraps to id(2, 0) = 18,
  // which closes the ring.
  const auto id = [&](int j, int i) { return 2 + (j - 1) * nu + i % nu; };
  for (int i = 0; i < nu; ++i) {
    mesh->AddTriangle(south, id(1, i + 1), id(1, i));
    mesh->AddTriangle(north, id(nv - 1, i), id(nv - 1, i + 1));
    for (int j = 1; j < nv - 1; ++j) AddQuad(*mesh, id(j, i), id(j, i + 1), id(j + 1, i + 1), id(j + 1, i));
  }
  return mesh;
}

// Moves shared vertices, not single corners, so the mesh stays joined however rough it gets. The
// braces evaluate left to right, which fixes the order of the draws as x, y, z. A bound of 0
// leaves its coordinates as they were.
void Jitter(VekIPolyMesh& mesh, std::mt19937& random, double across, double up) {
  std::uniform_real_distribution<double> in_plane(-across, across), height(-up, up);
  for (int v = 1; v <= mesh.GetNbVertices(); ++v) {
    const VekMathPoint p = mesh.GetPosition(v);
    mesh.SetPosition(v, {p.x + in_plane(random), p.y + in_plane(random), p.z + height(random)});
  }
}

/// The same triangles, each corner given a vertex of its own at that share.
TestMesh Unwelded(const VekIPolyMesh& mesh, std::mt19937& random, double share) {
  TestMesh out = VekPolyMeshImpl::New();
  // Copying all vertices first keeps the old numbers valid; the extra ones follow them. Neighbours
  // may then share a side in space but not by number.
  for (int v = 1; v <= mesh.GetNbVertices(); ++v) out->AddVertex(mesh.GetPosition(v));
  std::bernoulli_distribution own(share);
  for (int t = 1; t <= mesh.GetNbTriangles(); ++t) {
    std::array<int, 3> corners = mesh.GetTriangleVertices(t);
    for (int& v : corners) v = own(random) ? out->AddVertex(mesh.GetPosition(v)) : v;
    out->AddTriangle(corners[0], corners[1], corners[2]);
  }
  return out;
}

TEST(CrossingSearchTest, AgreesWithEveryPairOnSheetsThatOverlapThemselves) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> unit(0, 1);
  int meshes = 0, crossing = 0;
  const auto agrees = [&](const VekIPolyMesh& mesh, double tolerance, const std::vector<int>& groups,
                          const std::string& what) {
    ++meshes;
    const bool expected = AnyPairCrosses(mesh, tolerance, groups);
    crossing += expected;
    const auto found = VekPolyFindCrossingTriangles(mesh, tolerance, groups);
    // A failed ASSERT_EQ leaves only this lambda, so the remaining meshes are still tried.
    ASSERT_EQ(found.has_value(), expected) << what;
    // The search may name another crossing pair than the loop met first, so the pair is tested by
    // itself.
    if (found) {
      EXPECT_TRUE(VekPolyTrianglesCross(mesh.GetTrianglePositions(found->first),
                                        mesh.GetTrianglePositions(found->second), tolerance))
          << what;
    }
  };
  for (int run = 0; run < 24; ++run) {
    const double tolerance = std::array{1e-3, 1e-6, 0.05}[run % 3];
    // Roughness doubles from 0.002 to 0.256 as run % 8 goes from 0 to 7, except that runs
    // divisible by 5 stay smooth.
    const double rough = run % 5 == 0 ? 0 : 0.002 * std::pow(2.0, run % 8);
    const std::string tag = VekText(" ", run);

    TestMesh tangle = Grid(
        10, 10, false, [](double u, double v) { return VekMathPoint(10 * u, 10 * v, 0); }, run % 2);
    // Quads have side 1, so shifts of up to 1.2 when run % 6 is 5 carry vertices past their
    // neighbours. When run % 4 is 0 the sheet stays flat in its plane.
    Jitter(*tangle, random, 0.2 * (1 + run % 6), 0.05 * (run % 4));
    agrees(*tangle, tolerance, {}, "tangled sheet" + tag);
    const TestMesh stack =
        JoinMeshes({tangle, MovedMesh(tangle, VekMathTransformation::Translation({0, 0, 0.02 * (run % 5)}))});
    agrees(*stack, tolerance, {}, "stacked sheets" + tag);

    // The derivative of x is 4 + 4 pi fold cos(4 pi u), which turns negative once fold exceeds 1 /
    // pi, about 0.32. From 0.5 upwards the sheet therefore always doubles back over itself.
    const double fold = 0.5 + 0.1 * (run % 10), sway = run % 2 == 1 ? 0.3 : -0.3;
    TestMesh folded = Grid(
        14 + run % 5, 10, false,
        [&](double u, double v) {
          const double wave = std::sin(4 * VekPI * u);
          return VekMathPoint(4 * u + fold * wave, 3 * v, sway * wave * v);
        },
        run % 3 == 0);
    Jitter(*folded, random, rough, rough);
    agrees(*folded, tolerance, {}, "folded sheet" + tag);

    // With more than one turn the ramp passes over its own start. At pitch 0 the turns share the
    // plane z = 0 before the jitter.
    const double turns = 1.2 + 0.2 * (run % 10), pitch = 0.05 * (run % 4);
    TestMesh ramp = Grid(
        static_cast<int>(30 * turns), 3 + run % 3, false,
        [&](double u, double v) {
          const double angle = Vek2PI * turns * u, radius = 1 + v * (1 + 0.3 * (run % 3));
          return VekMathPoint(radius * std::cos(angle), radius * std::sin(angle), pitch * angle + 0.05 * v * (run % 2));
        },
        run % 2 == 0);
    Jitter(*ramp, random, rough / 4, rough / 4);
    agrees(*ramp, tolerance, {}, "ramp" + tag);

    TestMesh annulus = Grid(
        24, 3, true,
        [](double u, double v) {
          return VekMathPoint((1 + v) * std::cos(Vek2PI * u), (1 + v) * std::sin(Vek2PI * u),
                              0.05 * std::sin(3 * Vek2PI * u));
        },
        false);
    Jitter(*annulus, random, rough, rough);
    const int spike = 1 + static_cast<int>(unit(random) * annulus->GetNbVertices());
    const VekMathPoint p = annulus->GetPosition(spike);
    annulus->SetPosition(
        spike, {p.x * (0.6 + 0.8 * unit(random)), p.y * (0.6 + 0.8 * unit(random)), p.z + unit(random) - 0.5});
    agrees(*annulus, tolerance, {}, "annulus" + tag);

    TestMesh sphere = Sphere(16 + run % 7, 9 + run % 5, 2);
    Jitter(*sphere, random, rough, rough);
    agrees(*sphere, tolerance, {}, "sphere" + tag);

    TestMesh torus = TorusMesh(3, 1 + 0.1 * (run % 4), 20 + run % 9, 10 + run % 5);
    Jitter(*torus, random, 2 * rough, 2 * rough);
    std::vector<int> groups(torus->GetNbTriangles());
    // Draws group 0, 1 or 2, so some pairs are exempt while triangles of group 0 are compared
    // across and within groups.
    for (int& group : groups) group = static_cast<int>(unit(random) * 3);
    agrees(*torus, tolerance, groups, "torus in groups" + tag);
    agrees(*Unwelded(*torus, random, 0.1 * (run % 6)), tolerance, {}, "partly unwelded torus" + tag);

    TestMesh pool = VekPolyMeshImpl::New();
    const int vertices = 30 + run;
    for (int k = 0; k < vertices; ++k)
      pool->AddVertex({3 * unit(random), 3 * unit(random), run % 3 == 0 ? 0 : unit(random)});
    // unit draws from [0, 1), so the result runs from 1 to the number of vertices.
    const auto any = [&] { return 1 + static_cast<int>(unit(random) * vertices); };
    for (int k = 0; k < 60; ++k) {
      const int a = any(), b = any(), c = any();
      // For k = 0, 17, 34 and 51 the first corner is repeated, which makes a triangle without
      // area.
      pool->AddTriangle(a, b, k % 17 == 0 ? a : c);
    }
    agrees(*pool, tolerance, {}, "soup from a pool" + tag);
  }
  // Nine meshes in each of 24 runs make 216, so between 44 and 171 of them must cross.
  EXPECT_GT(crossing, meshes / 5);  // Both answers are well represented.
  EXPECT_LT(crossing, meshes * 4 / 5);
}

}  // namespace
