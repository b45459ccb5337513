#include <korvex/thicken/thicken_op.h>
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/text.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/domain_binder.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/occt/model_file.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "kit/replay.h"
#include "kit/scratch_folder.h"
#include "thicken/edge_use_attributes.h"
#include "thicken/geometric_error.h"
#include "thicken/thicken_op_impl.h"

namespace {

/// The volume between the offsets a and b of z = c (x^2 + y^2) over [-l, l]^2 with its normal up: the integral over
/// the surface of (b - a) - H (b^2 - a^2) + K (b^3 - a^3) / 3, by the midpoint rule on a fine grid. Where an offset
/// passes a centre of curvature this is no solid's volume.
double BowlVolume(double c, double l, double a, double b) {
  constexpr int kSteps = 600;
  const double h = 2 * l / kSteps;
  double sum = 0;
  for (int i = 0; i < kSteps; ++i) {
    for (int j = 0; j < kSteps; ++j) {
      const double fx = 2 * c * (-l + (i + 0.5) * h), fy = 2 * c * (-l + (j + 0.5) * h);
      const double w = 1 + fx * fx + fy * fy;
      const double gauss = 4 * c * c / (w * w), mean = c * (2 + fx * fx + fy * fy) / std::pow(w, 1.5);
      sum += std::sqrt(w) * ((b - a) - mean * (b * b - a * a) + gauss * (b * b * b - a * a * a) / 3);
    }
  }
  return sum * h * h;
}

using ThickenPtr = std::unique_ptr<VekThickenOp>;

class ThickenTest : public KernelTest {
 protected:
  ThickenPtr Thicken(VekBody& shell, double offset1, double offset2) {
    return ThickenPtr(VekCreateThickenOp(&factory, &top_data, &shell, offset1, offset2));
  }

  static void ExpectSoundSolid(const VekBody& solid, double volume, double relative) {
    const OcctVerdict verdict = CheckWithOcct(solid);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
    EXPECT_NEAR(Volume(solid), volume, relative * volume);
  }

  VekBody& Plate() { return Face(Rectangle(kOrigin, 40, 30)); }

  /// The solid's skin faces, each with the one input face its journal names; a wall names none.
  std::vector<std::pair<const VekFace*, const VekFace*>> SkinFacesWithOrigins(const VekBody& solid) {
    std::vector<std::pair<const VekFace*, const VekFace*>> skin;
    for (const VekFace* face : solid.GetFaces()) {
      const std::vector<VekFace*> origins = journal.FindFirsts<VekFace>(*face);
      if (origins.empty()) continue;
      EXPECT_EQ(origins.size(), 1u);
      skin.emplace_back(face, origins.front());
    }
    return skin;
  }

  /// z = c (x^2 + y^2) over [-l, l]^2, as n x n biquadratic Bezier patches whose normals point up.
  VekBody& Bowl(int n = 1, double c = 0.02, double l = 10) {
    if (n == 1) return BowlPatch(1, 0, 0, c, l);
    Bodies patches;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) patches.push_back(BowlPatch(n, i, j, c, l));
    }
    return Sew(patches);
  }

  /// Patch (i, j) of the bowl cut n x n: over [a, b] the parabola's pole heights are c a^2, c a b, c b^2.
  VekBody& BowlPatch(int n, int i, int j, double c, double l) {
    const double step = 2 * l / n;
    const double a = -l + step * i, b = a + step, e = -l + step * j, d = e + step;
    const double x[] = {a, (a + b) / 2, b}, y[] = {e, (e + d) / 2, d};
    const double hx[] = {c * a * a, c * a * b, c * b * b}, hy[] = {c * e * e, c * e * d, c * d * d};
    VekNurbsSurfaceData data{VekKnotVector::Bezier(2), VekKnotVector::Bezier(2), {}};
    for (int u = 0; u < 3; ++u) {
      for (int v = 0; v < 3; ++v) data.points.push_back({x[u], y[v], hx[u] + hy[v]});
    }
    return Skin(*factory.CreateNurbsSurface(data));
  }
};

TEST_F(ThickenTest, PlateBecomesABoxBetweenItsOffsets) {
  struct Case {
    double offset1, offset2, volume;
  };
  for (const Case c : {Case{0, 3, 3600}, Case{-1, 2, 3600}, Case{1, 3, 2400}, Case{3, 0, 3600}}) {
    SCOPED_TRACE(testing::Message() << c.offset1 << ", " << c.offset2);
    VekBody& plate = Plate();
    const VekMathBox before = plate.GetBoundingBox();
    const VekBody& solid = Run(Thicken(plate, c.offset1, c.offset2));
    ExpectSoundSolid(solid, c.volume, 1e-6);
    EXPECT_EQ(solid.GetFaces().size(), 6u);
    const auto limits = solid.GetBoundingBox().GetLimits();
    EXPECT_NEAR(limits[4], std::min(c.offset1, c.offset2), 1e-6);
    EXPECT_NEAR(limits[5], std::max(c.offset1, c.offset2), 1e-6);
    EXPECT_EQ(plate.GetFaces().size(), 1u);
    EXPECT_EQ(plate.GetBoundingBox().GetLimits(), before.GetLimits());
  }
}

TEST_F(ThickenTest, EachWallComesFromOneBorderEdge) {
  VekBody& plate = Plate();
  const std::vector<VekEdge*> border = plate.GetEdges();
  const VekBody& solid = Run(Thicken(plate, 0, 3));
  int walls = 0;
  for (const VekFace* face : solid.GetFaces()) {
    const auto limits = face->GetBoundingBox().GetLimits();
    if (limits[5] - limits[4] < 1) continue;  // the bottom or the top
    ++walls;
    const std::vector<VekEdge*> origins = journal.FindFirsts<VekEdge>(*face);
    ASSERT_EQ(origins.size(), 1u);
    EXPECT_TRUE(std::ranges::find(border, origins.front()) != border.end());
  }
  EXPECT_EQ(walls, 4);
}

// Each skin face is journalled from the one input face it is offset from: the input face whose middle lies nearest
// to the skin face's middle across the offset direction (the plate's faces are offset along z, the bowl's tilt at most
// 0.4, so by at most 0.4 across, far less than half a patch).
TEST_F(ThickenTest, EachSkinFaceComesFromItsInputFace) {
  struct Case {
    const char* name;
    std::function<VekBody&()> shell;
    double offset1, offset2;
    size_t skin_faces;
  };
  const Case cases[] = {
      {"plate of 2 x 2",
       [&]() -> VekBody& {
         return Sew({Face(Rectangle(kOrigin, 10, 10)), Face(Rectangle({10, 0, 0}, 10, 10)),
                     Face(Rectangle({0, 10, 0}, 10, 10)), Face(Rectangle({10, 10, 0}, 10, 10))});
       },
       1, 3, 8},
      {"bowl of 3 x 3", [&]() -> VekBody& { return Bowl(3); }, 0, 1, 18},
  };
  const auto middle = [](const VekCell& cell) {
    const auto limits = cell.GetBoundingBox().GetLimits();
    return std::pair{(limits[0] + limits[1]) / 2, (limits[2] + limits[3]) / 2};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekBody& shell = c.shell();
    const std::vector<VekFace*> inputs = shell.GetFaces();
    const VekBody& solid = Run(Thicken(shell, c.offset1, c.offset2));
    const auto skin = SkinFacesWithOrigins(solid);
    for (const auto& [face, origin] : skin) {
      const auto [x, y] = middle(*face);
      const VekFace* nearest = nullptr;
      double least = HUGE_VAL;
      for (const VekFace* input : inputs) {
        const auto [u, v] = middle(*input);
        if (std::hypot(u - x, v - y) < least) least = std::hypot(u - x, v - y), nearest = input;
      }
      EXPECT_EQ(origin, nearest);
    }
    EXPECT_EQ(skin.size(), c.skin_faces);
  }
}

// The input is left as it is, so each skin face is a creation from the input face under it, numbered 1 on the
// first offset's side and 2 on the second's, and no input face is consumed. On the plate the first skin at 0 is a
// copy of the face itself; on the sphere both skins are offsets, of radius 9 and 11, and each input face lies in the
// directions from the centre of the skin faces over it.
TEST_F(ThickenTest, SkinFacesAreCreatedFromTheirInputFaceAndNumberedBySide) {
  struct Case {
    const char* name;
    std::function<VekBody&()> shell;
    double offset1, offset2;
    // The side of a skin face: 1 or 2, or 0 for a wall.
    std::function<int(const VekFace&)> side;
  };
  const auto plate_side = [](const VekFace& face) {
    const auto limits = face.GetBoundingBox().GetLimits();
    if (limits[5] - limits[4] > 1) return 0;
    return limits[5] < 1 ? 1 : 2;
  };
  const auto sphere_side = [](const VekFace& face) { return face.GetBoundingBox().GetLimits()[1] < 10 ? 1 : 2; };
  const auto direction = [](const VekCell& cell) {
    const auto limits = cell.GetBoundingBox().GetLimits();
    const VekMathVector middle((limits[0] + limits[1]) / 2, (limits[2] + limits[3]) / 2, (limits[4] + limits[5]) / 2);
    return middle.Normalized();
  };
  const Case cases[] = {
      {"plate", [&]() -> VekBody& { return Plate(); }, 0, 3, plate_side},
      {"sphere", [&]() -> VekBody& { return SkinOf(Sphere(kOrigin, 10)); }, -1, 1, sphere_side},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.Clear();
    VekBody& shell = c.shell();
    const std::vector<VekFace*> inputs = shell.GetFaces();
    const VekBody& solid = Run(Thicken(shell, c.offset1, c.offset2));
    size_t sides[3] = {0, 0, 0};
    for (const VekFace* face : solid.GetFaces()) {
      const int side = c.side(*face);
      if (side == 0) continue;
      ++sides[side];
      const VekFace* under = inputs.front();
      for (const VekFace* input : inputs) {
        if (direction(*input).Dot(direction(*face)) > direction(*under).Dot(direction(*face))) under = input;
      }
      int creations = 0;
      for (const VekNoxJournalItem* item : journal.SearchReportsAbout(*face)) {
        if (std::ranges::none_of(item->GetResults(), [&](const auto& r) { return r.Get() == face; })) continue;
        EXPECT_EQ(item->GetType(), VekJournalItemType::kCreation);
        ASSERT_EQ(item->GetOrigins().size(), 1u);
        EXPECT_EQ(item->GetOrigins()[0].Get(), under);
        EXPECT_EQ(item->GetAssociatedInfo(), VekNoxJournalInfo(side));
        ++creations;
      }
      EXPECT_EQ(creations, 1);
      EXPECT_EQ(journal.TrackObjectInfo(*face), VekNoxJournalInfo(side));
    }
    EXPECT_EQ(sides[1], inputs.size());
    EXPECT_EQ(sides[2], inputs.size());
    for (const VekFace* input : inputs) {
      EXPECT_FALSE(journal.IsConsumed(*input));
      for (const VekNoxJournalItem* item : journal.SearchReportsAbout(*input))
        EXPECT_EQ(item->GetType(), VekJournalItemType::kCreation);
    }
  }
}

// A wavy border edge gives a wall that lies in no plane. The cubic from (0, 0) to (30, 0) has its poles evenly spaced
// in x and y = 24 t (1 - t) (1 - 2t), which encloses no area with the x axis: the plate's area is 30 x 20.
TEST_F(ThickenTest, WavyBorderGivesACurvedWallOverItsOwnEdge) {
  VekBody& outline = Chain({Bezier({{0, 0, 0}, {10, 8, 0}, {20, -8, 0}, {30, 0, 0}}),
                            Polyline({{30, 0, 0}, {30, -20, 0}, {0, -20, 0}, {0, 0, 0}})});
  VekBody& plate = Face(outline);
  const std::vector<VekEdge*> border = plate.GetEdges();
  ASSERT_EQ(border.size(), 4u);
  const VekBody& solid = Run(Thicken(plate, -1, 2));
  ExpectSoundSolid(solid, 600 * 3, 1e-6);
  int walls = 0;
  for (const VekFace* face : solid.GetFaces()) {
    const auto limits = face->GetBoundingBox().GetLimits();
    if (limits[5] - limits[4] < 1) continue;  // the bottom or the top
    ++walls;
    // Clockwise about z, the plate faces down: the solid spans z in [-2, 1].
    EXPECT_NEAR(limits[4], -2, 1e-6);
    EXPECT_NEAR(limits[5], 1, 1e-6);
    // Each wall stands over the one edge it is journalled from: a vertical band as long as that edge, 3 high.
    const std::vector<VekEdge*> origins = journal.FindFirsts<VekEdge>(*face);
    ASSERT_EQ(origins.size(), 1u);
    ASSERT_TRUE(std::ranges::find(border, origins.front()) != border.end());
    EXPECT_NEAR(Area(*face), 3 * Length(*origins.front()), 1e-6 * Area(*face));
    // The wave's wall is the wave swept straight up, the others planes.
    const bool wave = origins.front() == border.front();
    EXPECT_EQ(face->GetSurface()->GetType(), wave ? VekGeometricType::kTabulatedCylinder : VekGeometricType::kPlane);
  }
  EXPECT_EQ(walls, 4);
}

// Border edges that are splines along a line, a circle or an ellipse give the walls of those curves: a plane, a band
// of the circle's cylinder, the ellipse swept straight. The volume is the plate's area times the thickness.
TEST_F(ThickenTest, SplineBordersOfCanonicalShapeGiveCanonicalWalls) {
  const VekMathPlane ground(kOrigin, kZ);
  const auto spline_of = [&](const VekCurve& exact) -> VekCurve& {
    return *VekCreateCrvFittingToNurbsCrv(factory, exact, exact.GetLimits(), 1e-8).geometry;
  };
  struct Case {
    const char* name;
    std::function<VekBody&()> outline;
    double area;
    VekGeometricType wall;
  };
  const Case cases[] = {
      {"circle", [&]() -> VekBody& { return Wire(spline_of(*factory.CreateCircle(ground, 5)), 2); }, kPi * 25,
       VekGeometricType::kCylinder},
      {"ellipse", [&]() -> VekBody& { return Wire(spline_of(*factory.CreateEllipse(ground, 8, 3)), 2); }, kPi * 24,
       VekGeometricType::kTabulatedCylinder},
      {"square",
       [&]() -> VekBody& {
         Bodies sides;
         const VekMathPoint corners[] = {{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {0, 6, 0}};
         for (int i = 0; i < 4; ++i)
           sides.push_back(Wire(spline_of(*factory.CreateLine(corners[i], corners[(i + 1) % 4]))));
         return Chain(sides);
       },
       36, VekGeometricType::kPlane},
  };
  // Before the level that seeks the canonical curve for the edge's p-curve on its face, it is sought for the edge's
  // 3-D curve: on a plane the two are one.
  const short older = VekNoxVersionLevel_ThickenOp_CleverPCurveSelection - 10;
  for (const auto& [c, level] :
       {std::pair{cases[0], GetHDXNoxLevel()}, std::pair{cases[1], GetHDXNoxLevel()},
        std::pair{cases[2], GetHDXNoxLevel()}, std::pair{cases[0], older}, std::pair{cases[1], older}}) {
    SCOPED_TRACE(testing::Message() << c.name << " at level " << level);
    VekTopData data(GetNoxSoftwareConfiguration(level));
    VekBody& plate = Face(c.outline());
    for (const VekEdge* edge : plate.GetEdges()) ASSERT_TRUE(edge->GetCurve()->GetLeafCurve().As<VekNurbsCurve>());
    const VekBody& solid = Run(ThickenPtr(VekCreateThickenOp(&factory, &data, &plate, 0, 2)));
    ExpectSoundSolid(solid, 2 * c.area, 1e-6);
    int walls = 0;
    for (const VekFace* face : solid.GetFaces()) {
      const auto limits = face->GetBoundingBox().GetLimits();
      if (limits[5] - limits[4] < 1) continue;  // the bottom or the top
      ++walls;
      const VekSurface& wall = *face->GetSurface();
      EXPECT_EQ(wall.GetType(), c.wall);
      if (const VekCylinder* cylinder = wall.As<VekCylinder>()) {
        EXPECT_NEAR(cylinder->GetRadius(), 5, 1e-6);
        EXPECT_LE(cylinder->GetAxis().GetOrigin().DistanceTo({0, 0, cylinder->GetAxis().GetOrigin().z}), 1e-6);
      }
      if (const VekTabulatedCylinder* swept = wall.As<VekTabulatedCylinder>()) {
        const VekEllipse* profile = swept->GetProfile().As<VekEllipse>();
        ASSERT_TRUE(profile);
        EXPECT_NEAR(profile->GetFirstRadius(), 8, 1e-6);
        EXPECT_NEAR(profile->GetSecondRadius(), 3, 1e-6);
        EXPECT_LE(swept->GetDirection().AngleTo(kZ), 1e-9);
      }
    }
    EXPECT_GE(walls, 2);
  }
}

TEST_F(ThickenTest, QuarterCylinderAndBowl) {
  struct Case {
    const char* name;
    std::function<VekBody&()> shell;
    double offset1, offset2, volume, relative;
  };
  const Case cases[] = {
      {"quarter cylinder", [&]() -> VekBody& { return Extrude(Arc(kOrigin, 10, 90_deg), 20 * kZ); }, 0, 2, 691.1504,
       1e-6},
      {"bowl", [&]() -> VekBody& { return Bowl(); }, 0, 1, 405.5288, 1e-4},
      {"bowl", [&]() -> VekBody& { return Bowl(); }, -1, 2, 1217.6934, 1e-4},
      {"bowl of 3 x 3 patches", [&]() -> VekBody& { return Bowl(3); }, 0, 1, 405.5288, 1e-4},
      {"bowl of 3 x 3 patches", [&]() -> VekBody& { return Bowl(3); }, -1, 2, 1217.6934, 1e-4},
      {"disc", [&]() -> VekBody& { return Face(Circle(kOrigin, kZ, 5)); }, 0, 2, 2 * kPi * 25, 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.offset1 << ", " << c.offset2);
    ExpectSoundSolid(Run(Thicken(c.shell(), c.offset1, c.offset2)), c.volume, c.relative);
  }
}

// A hole whose rim is two half circles: each wall stands over one of them and comes from it alone, merged or not
// (the two walls would close round into one face, which the body cuts again at its seam).
TEST_F(ThickenTest, EachWallOfAHoleComesFromTheEdgeUnderIt) {
  for (const bool simplify : {true, false}) {
    SCOPED_TRACE(simplify);
    VekBody& rim = Circle({20, 15, 0}, kZ, 5);
    ASSERT_EQ(rim.GetEdges().size(), 2u);
    VekBody& holed = Face(Rectangle(kOrigin, 40, 30), {rim});
    ThickenPtr op = Thicken(holed, -1, 2);
    if (!simplify) op->SetNoSimplify();
    const VekBody& solid = Run(op);
    ExpectSoundSolid(solid, 3 * (1200 - 25 * kPi), 1e-6);
    int walls = 0;
    for (const VekFace* face : solid.GetFaces()) {
      const auto box = face->GetBoundingBox().GetLimits();
      if (box[5] - box[4] < 1) continue;  // the bottom or the top
      ++walls;
      const std::vector<VekEdge*> origins = journal.FindFirsts<VekEdge>(*face);
      ASSERT_EQ(origins.size(), 1u);
      const auto under = origins.front()->GetBoundingBox().GetLimits();
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], under[i], 1e-6) << i;
    }
    EXPECT_EQ(walls, 6);
  }
}

// Two square faces meeting at a right angle: the join is sharp, so the skin inside the corner is cut short where its
// faces cross and the skin outside is extended until they meet. Cross-sections 2 (10 + 10 - 2) and 2 (12 + 12 - 2).
TEST_F(ThickenTest, SharpJoinIsCutInsideAndExtendedOutside) {
  std::vector<double> volumes;
  for (const auto& [offset1, offset2] : {std::pair{0.0, 2.0}, std::pair{-2.0, 0.0}}) {
    SCOPED_TRACE(testing::Message() << offset1 << ", " << offset2);
    VekBody& corner = Extrude(Polyline({{10, 0, 0}, {0, 0, 0}, {0, 0, 10}}), 10 * kY);
    const VekBody& solid = Run(Thicken(corner, offset1, offset2));
    const OcctVerdict verdict = CheckWithOcct(solid);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
    volumes.push_back(Volume(solid));
  }
  std::sort(volumes.begin(), volumes.end());
  EXPECT_NEAR(volumes[0], 360, 360e-6);
  EXPECT_NEAR(volumes[1], 440, 440e-6);
}

// On the shell's side of a smooth shell offset face by face, the solid's faces lie on the input's own surfaces. The
// solid then shares them with the input: removing it must free what it made and nothing of the input, which stays
// sound. A sharp join goes to the offset by intersection, which works on surfaces of its own.
TEST_F(ThickenTest, ShellSideOfASmoothShellLiesOnTheInputSurfaces) {
  struct Case {
    const char* name;
    std::function<VekBody&()> shell;
    double offset2;
    size_t shared;
    double volume, relative;
  };
  const Case cases[] = {
      {"plate of 2 x 2",
       [&]() -> VekBody& {
         return Sew({Face(Rectangle(kOrigin, 10, 10)), Face(Rectangle({10, 0, 0}, 10, 10)),
                     Face(Rectangle({0, 10, 0}, 10, 10)), Face(Rectangle({10, 10, 0}, 10, 10))});
       },
       2, 4, 800, 1e-6},
      {"bowl of 3 x 3", [&]() -> VekBody& { return Bowl(3); }, 1, 9, BowlVolume(0.02, 10, 0, 1), 1e-4},
      {"sharp join",
       [&]() -> VekBody& {
         return Extrude(Polyline({{10, 0, 0}, {0, 0, 0}, {0, 0, 10}}), 10 * kY);
       },
       2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekBody& shell = c.shell();
    std::vector<const VekSurface*> surfaces;
    for (const VekFace* face : shell.GetFaces()) surfaces.push_back(face->GetSurface());
    const double area = Area(shell);
    const VekBody& solid = Run(Thicken(shell, 0, c.offset2));
    if (c.volume > 0) ExpectSoundSolid(solid, c.volume, c.relative);
    const auto shared = std::ranges::count_if(solid.GetFaces(), [&](const VekFace* face) {
      return std::ranges::find(surfaces, face->GetSurface()) != surfaces.end();
    });
    EXPECT_EQ(static_cast<size_t>(shared), c.shared);
    EXPECT_TRUE(LeavesNothingBehind([&] { factory.Remove(&Run(Thicken(shell, 0, c.offset2))); }));
    EXPECT_THAT(VekCheckBody(shell), testing::IsEmpty());
    EXPECT_NEAR(Area(shell), area, 1e-9 * area);
  }
}

// Across the smooth inner edges of the bowl the offset skin keeps the shell's topology: each of its faces lies on the
// parallel surface of the very surface of the input face it comes from, at the offset's distance, and keeps that face's
// (u, v), so that every p-curve of the skin runs through the same parameters as the input face's.
TEST_F(ThickenTest, SkinOfASmoothShellLiesOnTheParallelsOfItsOwnSurfaces) {
  VekBody& bowl = Bowl(3);
  const VekBody& solid = Run(Thicken(bowl, -1, 2));
  ExpectSoundSolid(solid, BowlVolume(0.02, 10, -1, 2), 1e-4);
  const auto skin = SkinFacesWithOrigins(solid);
  for (const auto& [face, origin] : skin) {
    const auto* parallel = face->GetSurface()->As<VekOffsetSurface>();
    ASSERT_NE(parallel, nullptr);
    EXPECT_EQ(&parallel->GetBasisSurface(), origin->GetSurface());
    const double offset = parallel->GetOffset() * face->GetSense();
    EXPECT_TRUE(offset == -1 || offset == 2) << offset;
    const VekSurLimits box = face->Get2DBoundingBox(), input = origin->Get2DBoundingBox();
    EXPECT_NEAR(box.u.low, input.u.low, 1e-12);
    EXPECT_NEAR(box.u.high, input.u.high, 1e-12);
    EXPECT_NEAR(box.v.low, input.v.low, 1e-12);
    EXPECT_NEAR(box.v.high, input.v.high, 1e-12);
    for (const VekEdge* edge : face->GetEdges()) {
      const VekMathPoint middle = edge->GetMidPoint();
      const VekMathPoint foot =
          face->GetSurface()->EvalPoint(edge->GetPCurveOn(*face)->curve->EvalUV(edge->GetPCurveOn(*face)->At(0.5)));
      EXPECT_LT(middle.DistanceTo(foot), factory.GetResolution());
    }
  }
  EXPECT_EQ(skin.size(), 18u);
}

// The skin follows the normals as the shell orients them: a bowl turned over is offset downwards, and one whose patch
// was turned over before sewing is offset to one side throughout, whichever the sewing chose.
TEST_F(ThickenTest, SmoothSkinFollowsTheNormalsAsTheShellOrientsThem) {
  const double up = BowlVolume(0.02, 10, 0, 1), down = BowlVolume(0.02, 10, -1, 0);
  struct Case {
    const char* name;
    std::function<VekBody&()> shell;
    std::vector<double> volumes;
  };
  const Case cases[] = {
      {"turned over", [&]() -> VekBody& { return Reversed(Bowl(2)); }, {down}},
      {"one patch turned",
       [&]() -> VekBody& {
         return Sew({BowlPatch(2, 0, 0, 0.02, 10), Reversed(BowlPatch(2, 0, 1, 0.02, 10)), BowlPatch(2, 1, 0, 0.02, 10),
                     BowlPatch(2, 1, 1, 0.02, 10)});
       },
       {up, down}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VekBody& solid = Run(Thicken(c.shell(), 0, 1));
    const OcctVerdict verdict = CheckWithOcct(solid);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
    const double volume = Volume(solid);
    EXPECT_TRUE(std::ranges::any_of(c.volumes, [&](double v) { return std::abs(volume - v) <= 1e-4 * v; })) << volume;
    const auto offset_faces = std::ranges::count_if(
        solid.GetFaces(), [](const VekFace* face) { return face->GetSurface()->As<VekOffsetSurface>() != nullptr; });
    EXPECT_EQ(offset_faces, 4);
  }
}

// Two strips of 10 x 10 that meet at an angle of 0.01: a skin thinner than the gap its faces would open allows is
// offset face by face, a thicker one is cut and extended at the join. Either way the solid is sound, and its skin lies
// within the resolution of the sharp join's, whose cross-sections are 20 t -+ t^2 tan(0.005) inside and outside the
// bend: the volume is within the resolution times the skin's area of that.
TEST_F(ThickenTest, SlightBendIsOffsetWithinTheResolutionOfTheSharpJoin) {
  const double bend = 0.01, resolution = factory.GetResolution(), skin_area = 200;
  for (const double t : {0.02, 0.2, 1.0}) {
    std::vector<double> volumes;
    for (const auto& [offset1, offset2] : {std::pair{0.0, t}, std::pair{-t, 0.0}}) {
      SCOPED_TRACE(testing::Message() << offset1 << ", " << offset2);
      VekBody& strips =
          Extrude(Polyline({{-10, 0, 0}, {0, 0, 0}, {10 * std::cos(bend), 0, 10 * std::sin(bend)}}), 10 * kY);
      const VekBody& solid = Run(Thicken(strips, offset1, offset2));
      const OcctVerdict verdict = CheckWithOcct(solid);
      EXPECT_TRUE(verdict.valid) << verdict.faults;
      EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
      volumes.push_back(Volume(solid));
    }
    std::sort(volumes.begin(), volumes.end());
    const double wedge = 10 * t * t * std::tan(bend / 2);
    EXPECT_NEAR(volumes[0], 200 * t - wedge, resolution * skin_area) << t;
    EXPECT_NEAR(volumes[1], 200 * t + wedge, resolution * skin_area) << t;
  }
}

// A disc bounded by one closed edge, as a caller may build it by hand: its rim must not collapse to a point.
TEST_F(ThickenTest, DiscOfOneClosedEdgeGivesACylinder) {
  VekPlane& plane = *factory.CreatePlane(VekMathPlane());
  VekPCircle& rim = *factory.CreatePCircle(plane, {0, 0}, 5);
  VekVertex* start = VekVertex::Create(factory, {5, 0, 0});
  VekEdge* edge = VekEdge::Create(rim, rim.GetLimits().low, rim.GetLimits().high, start, start);
  VekFace& face = *VekFace::Create(plane);
  face.AddLoop(std::vector<VekOrientedEdge>{{edge}});
  VekBody& disc = *VekBody::Create(face);
  ASSERT_EQ(disc.GetEdges().size(), 1u);
  const VekBody& solid = Run(Thicken(disc, 0, 2));
  ExpectSoundSolid(solid, 2 * kPi * 25, 1e-6);
  // The rim is split for its walls, which all come from it.
  int walls = 0;
  double wall_area = 0;
  for (const VekFace* face : solid.GetFaces()) {
    if (face->GetBoundingBox().GetLimits()[5] - face->GetBoundingBox().GetLimits()[4] < 1) continue;
    ++walls;
    EXPECT_THAT(journal.FindFirsts<VekEdge>(*face), testing::ElementsAre(edge));
    // A wall over a circle is a band of the cylinder through it, 2 high.
    const VekCylinder* cylinder = face->GetSurface()->As<VekCylinder>();
    ASSERT_NE(cylinder, nullptr);
    EXPECT_NEAR(cylinder->GetRadius(), 5, 1e-9);
    wall_area += Area(*face);
  }
  EXPECT_GE(walls, 1);
  EXPECT_NEAR(wall_area, 2 * kPi * 5 * 2, 1e-6);
}

TEST_F(ThickenTest, ClosedSphereGivesAVoid) {
  const VekBody& solid = Run(Thicken(SkinOf(Sphere(kOrigin, 10)), -1, 1));
  ExpectSoundSolid(solid, 2521.6517, 1e-6);
  EXPECT_GT(Distance(kOrigin, solid), 8.99);
}

TEST_F(ThickenTest, TooThinShellThrows) {
  for (const std::pair<double, double>& offsets : {std::pair{1.0, 1.0}, std::pair{0.0, 0.0005}}) {
    const VekRef<VekError> error = VekCatch([&] { Run(Thicken(Plate(), offsets.first, offsets.second)); });
    ASSERT_NE(error, nullptr);
    EXPECT_NE(dynamic_cast<const VekTopOpInError*>(error.Get()), nullptr) << error->GetClassName();
    EXPECT_EQ(error->GetKey(), "TopOpInShellTooThinThickness_ERR_6585");
    EXPECT_EQ(error->GetCatalogue(), "VekTopologicalOperators");
  }
}

// Below the level of the thin-thickness check, appending or running with equal offsets is not refused as too thin.
TEST_F(ThickenTest, ThinnessIsCheckedFromItsLevelOn) {
  for (const bool checked : {true, false}) {
    SCOPED_TRACE(checked);
    VekTopData data(VekCreateSoftwareConfiguration());
    if (!checked) data.GetSoftwareConfiguration()->SetLevel(VekNoxVersionLevel_Offset_ThinThicknessError - 10);
    VekBody& plate = Plate();
    ThickenPtr op(VekCreateThickenOp(&factory, &data, &plate, 0, 3));
    VekListPtrVekFace faces;
    faces.Append(plate.GetFaces().front());
    const auto append = [&] { op->Append(faces, 1, 1); };
    if (checked) {
      EXPECT_THAT(append, ThrowsKey("TopOpInShellTooThinThickness_ERR_6585"));
    } else {
      EXPECT_THAT(append, testing::Not(ThrowsKernelError()));
    }
  }
}

// Two border edges in line give two walls on one plane, which the side-ribbon simplification makes one.
TEST_F(ThickenTest, SimplificationMergesWallsOnOnePlane) {
  for (const bool simplify : {true, false}) {
    SCOPED_TRACE(simplify);
    ThickenPtr op = Thicken(Face(Polygon({{0, 0, 0}, {20, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}})), 0, 3);
    if (!simplify) op->SetNoSimplify();
    const VekBody& solid = Run(op);
    ExpectSoundSolid(solid, 3600, 1e-6);
    EXPECT_EQ(solid.GetFaces().size(), simplify ? 6u : 7u);
  }
}

TEST_F(ThickenTest, FaceOffsetsOverrideTheGlobalOnes) {
  VekBody& plate = Plate();
  ThickenPtr op = Thicken(plate, 0, 3);
  VekListPtrVekFace faces;
  faces.Append(plate.GetFaces().front());
  op->Append(faces, 5, -1);  // stored as (-1, 5)
  ExpectSoundSolid(Run(op), 6 * 1200, 1e-6);
}

// An operator made without offsets has the pair (0, 0): from the level of the thin-thickness check on, its run is
// too thin whatever pairs its faces were given, and leaves nothing behind; below that level each face takes its own.
TEST_F(ThickenTest, WithoutGlobalOffsetsTheRunIsTooThinWhateverAppendGave) {
  const auto appended = [&](VekBody& shell, VekTopData& data, double offset1, double offset2) {
    ThickenPtr op(new VekThickenOp(&factory, &shell, &journal));
    op->SetSoftwareConfiguration(data.GetSoftwareConfiguration());
    VekListPtrVekFace faces;
    for (VekFace* face : shell.GetFaces()) faces.Append(face);
    op->Append(faces, offset1, offset2);
    return op;
  };
  VekTopData newest(VekCreateSoftwareConfiguration());
  VekTopData older(VekCreateSoftwareConfiguration());
  older.GetSoftwareConfiguration()->SetLevel(VekNoxVersionLevel_Offset_ThinThicknessError - 10);
  VekBody& plate = Plate();
  EXPECT_TRUE(FailsCleanly([&] { Run(appended(plate, newest, 0, 3)); }, "TopOpInShellTooThinThickness_ERR_6585"));
  ExpectSoundSolid(Run(appended(plate, older, 0, 3)), 3600, 1e-6);
  VekBody& box = SkinOf(Box({0, 0, 0}, {10, 10, 10}));
  EXPECT_TRUE(FailsCleanly([&] { Run(appended(box, newest, -1, 1)); }, "TopOpInShellTooThinThickness_ERR_6585"));
  ExpectSoundSolid(Run(appended(box, older, -1, 1)), 12 * 12 * 12 - 8 * 8 * 8, 1e-6);
}

// A run puts the operator's own pair in the order in which the faces take it, the smaller first, unless the
// one-step volume is on; a dump after the run shows it so.
TEST_F(ThickenTest, TheRunOrdersTheOperatorsOwnPair) {
  for (const short one_step : {0, 1}) {
    SCOPED_TRACE(one_step);
    ThickenPtr op = Thicken(Plate(), 3, 0);
    if (one_step != 0) op->SetCleverRibbonComputation(1);
    ExpectSoundSolid(Run(op), 3600, 1e-6);
    std::string text;
    VekNoxOutput output(text);
    op->GetImpl()->Dump(output);
    EXPECT_THAT(text, testing::HasSubstr(one_step != 0 ? "Offset 1 Value = 3\nOffset 2 Value = 0\n"
                                                       : "Offset 1 Value = 0\nOffset 2 Value = 3\n"));
  }
}

TEST_F(ThickenTest, OnlyTheSelectedShellsAreThickened) {
  VekBody& low = Plate();
  VekBody& high = Face(Rectangle({0, 0, 10}, 20, 30));
  std::vector<VekDomain*> both = low.GetDomains();
  both.push_back(high.GetDomains().front());
  VekBody& body = *VekBody::Create(factory, both);
  ThickenPtr op = Thicken(body, 0, 2);
  VekListPtrVekDomain chosen;
  chosen.Append(high.GetDomains().front());
  op->ComputeOnlyOnDomains(chosen);
  const VekBody& solid = Run(op);
  ExpectSoundSolid(solid, 1200, 1e-6);
  EXPECT_NEAR(solid.GetBoundingBox().GetLimits()[4], 10, 1e-6);
}

// A closed shell left out of the restriction does not send the body to the one-step run: the selected plate gets
// its side walls, and the solid is reported a copy of the body, as the run with walls reports it. A closed shell that
// is selected takes the one-step run and gives a solid with a void.
TEST_F(ThickenTest, AnExcludedClosedShellLeavesTheSelectedOnesTheirWalls) {
  VekBody& plate = Plate();
  VekBody& box = SkinOf(Box({0, 0, 10}, {10, 10, 20}));
  std::vector<VekDomain*> both = plate.GetDomains();
  both.push_back(box.GetDomains().front());
  VekBody& body = *VekBody::Create(factory, both);
  const auto copies = [&] {
    return std::ranges::count_if(
        journal.GetItems(), [](const VekNoxJournalItem* item) { return item->GetType() == VekJournalItemType::kCopy; });
  };
  for (const bool plate_chosen : {true, false}) {
    SCOPED_TRACE(plate_chosen);
    journal.Clear();
    ThickenPtr op = Thicken(body, -1, 1);
    VekListPtrVekDomain chosen;
    chosen.Append((plate_chosen ? plate : box).GetDomains().front());
    op->ComputeOnlyOnDomains(chosen);
    const VekBody& solid = Run(op);
    const std::array<double, 6> limits = solid.GetBoundingBox().GetLimits();
    if (plate_chosen) {
      ExpectSoundSolid(solid, 2400, 1e-6);
      EXPECT_EQ(solid.GetFaces().size(), 6u);
      EXPECT_NEAR(limits[5], 1, 1e-6);
      EXPECT_EQ(copies(), 1);
    } else {
      ExpectSoundSolid(solid, 12 * 12 * 12 - 8 * 8 * 8, 1e-6);
      EXPECT_NEAR(limits[4], 9, 1e-6);
      EXPECT_GT(Distance(VekMathPoint{5, 5, 15}, solid), 3.99);
      EXPECT_EQ(copies(), 0);
    }
  }
}

TEST_F(ThickenTest, BooleanCombinesTheOperandWithTheSolid) {
  struct Case {
    VekDynBooleanType type;
    double volume;
  };
  // The operand is 40 x 30 x 2 over z in [2, 4]; the solid is the plate from 0 to 3.
  for (const Case c : {Case{VekDynBooleanType::kUnion, 4800}, Case{VekDynBooleanType::kIntersection, 1200},
                       Case{VekDynBooleanType::kRemoval, 1200}}) {
    SCOPED_TRACE(static_cast<int>(c.type));
    VekBody& operand = Box({0, 0, 2}, {40, 30, 4});
    ThickenPtr op = Thicken(Plate(), 0, 3);
    op->SetBooleanOperation(c.type, &operand, nullptr);
    ExpectSoundSolid(Run(op), 3600, 1e-6);
    VekBody* combined = op->GetBooleanResult();
    ASSERT_NE(combined, nullptr);
    ExpectSoundSolid(*combined, c.volume, 1e-6);
    op->SetBooleanOperation(c.type, &operand, nullptr);
    EXPECT_EQ(op->GetBooleanResult(), nullptr);
  }
}

TEST_F(ThickenTest, WhatIsNotOfferedThrowsBeforeAnythingIsBuilt) {
  VekBody& plate = Plate();
  struct Case {
    const char* name;
    short mode, post_process;
    std::optional<double> c1, c2;
    const char* key;
  };
  const Case cases[] = {
      {"post-processing", 1, 1, std::nullopt, std::nullopt, "TopOpIntThickenApproximationNotAvailable"},
      {"no such mode", 3, 0, std::nullopt, std::nullopt, "TopOpInInvalidValue"},
      {"a tolerance without the mode", 0, 0, 0.01, std::nullopt, "TopOpInInvalidValue"},
      {"a C2 tolerance for C1", 1, 0, std::nullopt, 0.01, "TopOpInInvalidValue"},
      {"a C1 tolerance for C2", 2, 0, 0.01, std::nullopt, "TopOpInInvalidValue"},
      {"no length", 1, 0, -0.01, std::nullopt, "TopOpInInvalidValue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(LeavesNothingBehind([&] {
      std::unique_ptr<VekThicken> op(VekCreateThicken(&factory, &top_data, &plate, 0, 3));
      op->SetApproxOffsetMode(c.mode, c.post_process);
      if (c.c1) op->SetToleranceForApproxC1(*c.c1);
      if (c.c2) op->SetToleranceForApproxC2(*c.c2);
      EXPECT_THAT([&] { op->Run(); }, ThrowsKey(c.key));
      EXPECT_EQ(op->GetResult(), nullptr);
    }));
  }
  ThickenPtr op = Thicken(plate, 0, 3);
  op->SetSharpBorderMode(1);
  EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpIntThickenSharpBorderNotAvailable"));
}

/// The point of z = c (x^2 + y^2) nearest to `p`, by Newton's method on the squared distance from (p.x, p.y).
VekMathPoint NearestOnBowl(const VekMathPoint& p, double c) {
  double x = p.x, y = p.y;
  for (int i = 0; i < 100; ++i) {
    const double h = c * (x * x + y * y) - p.z;
    const double gx = 2 * (x - p.x) + 4 * c * x * h, gy = 2 * (y - p.y) + 4 * c * y * h;
    const double hxx = 2 + 8 * c * c * x * x + 4 * c * h, hyy = 2 + 8 * c * c * y * y + 4 * c * h;
    const double hxy = 8 * c * c * x * y, det = hxx * hyy - hxy * hxy;
    const double dx = (hyy * gx - hxy * gy) / det, dy = (hxx * gy - hxy * gx) / det;
    x -= dx, y -= dy;
    if (std::abs(dx) + std::abs(dy) < 1e-14) break;
  }
  return {x, y, c * (x * x + y * y)};
}

/// The unit normal of z = c (x^2 + y^2) at (x, y), pointing up.
VekMathVector BowlNormal(double x, double y, double c) {
  const VekMathVector n{-2 * c * x, -2 * c * y, 1};
  return n * (1 / n.Norm());
}

// The approximating offset of the bowl: every sample of the solid's offset faces lies within the tolerance of the
// bowl's exact offset, by the distance to the bowl itself, and every point of the exact offset within the tolerance
// of the solid; the offset faces are B-splines of the continuity asked across their knots; the volume is the exact
// one within the tolerance times the offset faces' area (below 480 for each skin of the bowl); each offset face is
// journalled from the patch under it (the bowl tilts by at most 0.4, so by less than half a patch). A tolerance no
// approximation reaches is refused. A quarter cylinder, whose offsets are cylinders, keeps its exact skin.
TEST_F(ThickenTest, ApproximatingOffsetLiesWithinItsToleranceOfTheExactOne) {
  constexpr double c = 0.02;
  struct Case {
    const char* name;
    double offset1, offset2, volume;
    std::optional<double> tolerance;
    int patches;
    short mode;
  };
  const Case cases[] = {
      {"one patch, C1 within 0.002", 0, 1, 405.5288, 0.002, 1, 1},
      {"3 x 3 patches, C1 within the resolution", 0, 1, 405.5288, std::nullopt, 3, 1},
      {"3 x 3 patches, C2 within 0.00001", 0, 1, 405.5288, 0.00001, 3, 2},
      {"two skins, C2 within the resolution", -1, 2, 1217.6934, std::nullopt, 1, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    VekBody& bowl = Bowl(test.patches);
    std::unique_ptr<VekThicken> op(VekCreateThicken(&factory, &top_data, &bowl, test.offset1, test.offset2));
    op->SetApproxOffsetMode(test.mode, 0);
    if (test.tolerance)
      (test.mode == 1 ? op->SetToleranceForApproxC1(*test.tolerance) : op->SetToleranceForApproxC2(*test.tolerance));
    const double tolerance = test.tolerance.value_or(factory.GetResolution());
    const VekBody& solid = Run(std::move(op));
    const int skins = (test.offset1 != 0 ? 1 : 0) + (test.offset2 != 0 ? 1 : 0);
    ExpectSoundSolid(solid, test.volume, skins * 480 * tolerance / test.volume);
    // The samples of the skins: on the bowl's side, at the distance of one offset from it.
    int on_skins = 0;
    for (const FaceSample& sample : SampleFaces(solid, 8)) {
      const VekMathPoint foot = NearestOnBowl(sample.point, c);
      const VekMathVector normal = BowlNormal(foot.x, foot.y, c);
      const double distance = (sample.point - foot).Dot(normal);
      if (std::abs(std::abs(sample.normal.Dot(normal)) - 1) > 0.05 || std::abs(distance) < 0.5) continue;
      ++on_skins;
      const double offset = distance > 0 ? test.offset2 : test.offset1;
      EXPECT_NEAR(distance, offset, tolerance) << sample.point.x << ", " << sample.point.y << ", " << sample.point.z;
    }
    EXPECT_GT(on_skins, 8 * 8 * skins * test.patches * test.patches / 2);
    for (const double offset : {test.offset1, test.offset2}) {
      if (offset == 0) continue;
      for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j) {
          const double x = -9.5 + 1.9 * i, y = -9.5 + 1.9 * j;
          const VekMathPoint exact = VekMathPoint{x, y, c * (x * x + y * y)} + BowlNormal(x, y, c) * offset;
          EXPECT_LE(Distance(exact, solid), tolerance) << exact.x << ", " << exact.y << ", " << exact.z;
        }
      }
    }
    // The offset faces: B-splines continuous to the mode's order across every inner knot.
    int splines = 0;
    for (const VekFace* face : solid.GetFaces()) {
      const auto* spline = dynamic_cast<const VekNurbsSurface*>(face->GetSurface());
      if (!spline) continue;
      const VekSurLimits& limits = spline->GetLimits();
      const VekMathPoint middle =
          spline->EvalPoint({(limits.u.low + limits.u.high) / 2, (limits.v.low + limits.v.high) / 2});
      // A skin's face lies at its offset, a wall's middle half way between the skins, the shell's at 0.
      const VekMathPoint foot = NearestOnBowl(middle, c);
      const double height = (middle - foot).Dot(BowlNormal(foot.x, foot.y, c));
      const auto at = [&](double offset) { return offset != 0 && std::abs(height - offset) < 0.25; };
      if (!at(test.offset1) && !at(test.offset2)) continue;
      ++splines;
      // Journalled from the one patch under it.
      const std::vector<VekFace*> origins = journal.FindFirsts<VekFace>(*face);
      ASSERT_EQ(origins.size(), 1u);
      const VekFace* under = nullptr;
      for (VekFace* input : bowl.GetFaces()) {
        const VekSurLimits& patch = input->GetSurface()->GetLimits();
        const VekMathPoint centre =
            input->GetSurface()->EvalPoint({(patch.u.low + patch.u.high) / 2, (patch.v.low + patch.v.high) / 2});
        if (std::hypot(centre.x - middle.x, centre.y - middle.y) < 10.0 / test.patches / 2) under = input;
      }
      EXPECT_EQ(origins.front(), under);
      for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
        const VekKnotVector& knots = spline->GetKnotVector(direction);
        for (size_t k = 1; k + 1 < knots.knots.size(); ++k)
          EXPECT_GE(knots.degree - knots.multiplicities[k], test.mode);
      }
    }
    EXPECT_GE(splines, skins * test.patches * test.patches);
  }
  // A tolerance no approximation of the offset reaches is refused, and nothing is left.
  VekBody& bowl = Bowl();
  EXPECT_TRUE(LeavesNothingBehind([&] {
    std::unique_ptr<VekThicken> op(VekCreateThicken(&factory, &top_data, &bowl, 0, 1));
    op->SetApproxOffsetMode(1, 0);
    op->SetToleranceForApproxC1(1e-13);
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInThickApproximationFailed"));
    EXPECT_EQ(op->GetResult(), nullptr);
  }));
  // Analytic skins are exact: the quarter cylinder's volume is the exact one.
  std::unique_ptr<VekThicken> op(
      VekCreateThicken(&factory, &top_data, &Extrude(Arc(kOrigin, 10, 90_deg), 20 * kZ), 0, 2));
  op->SetApproxOffsetMode(1, 0);
  ExpectSoundSolid(Run(std::move(op)), 691.1504, 1e-6);
}

// The imposed geometry is attached to the edge, last one given holding, and leaves the solid as it would be.
TEST_F(ThickenTest, SurfaceForEdgeIsAttachedOnly) {
  VekBody& plate = Plate();
  VekEdge* edge = plate.GetEdges().front();
  VekEdge* other = plate.GetEdges().back();
  VekSurface* surface = plate.GetFaces().front()->GetSurface();
  ThickenPtr op = Thicken(plate, 0, 3);

  op->SetSurfaceForEdge(edge, surface);
  auto* by_surface =
      dynamic_cast<VekEdgeUseSurfaceAttrSchmurz*>(edge->GetAttribute(VekEdgeUseSurfaceAttrSchmurz::GetId()));
  ASSERT_NE(by_surface, nullptr);
  EXPECT_EQ(by_surface->GetUseSurface(), surface);
  EXPECT_EQ(by_surface->GetEdge(), edge);
  EXPECT_EQ(by_surface->GetAttrId().GetName(), "VekEdgeUseSurfaceAttr");

  op->SetSurfaceForEdge(edge, other);
  EXPECT_EQ(edge->GetAttribute(VekEdgeUseSurfaceAttrSchmurz::GetId()), nullptr);
  auto* by_edge = dynamic_cast<VekEdgeUseEdgeAttrSchmurz*>(edge->GetAttribute(VekEdgeUseEdgeAttrSchmurz::GetId()));
  ASSERT_NE(by_edge, nullptr);
  EXPECT_EQ(by_edge->GetUseEdge(), other);
  EXPECT_EQ(by_edge->GetUseSurface(), nullptr);
  EXPECT_EQ(edge->GetAttributes().size(), 1U);

  for (VekGeometry* bad : {static_cast<VekGeometry*>(nullptr), static_cast<VekGeometry*>(&plate)}) {
    const VekRef<VekError> error = VekCatch([&] { op->SetSurfaceForEdge(edge, bad); });
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->IsAKindOf("VekKorvexInputError"));
    EXPECT_THAT(error->GetMessage(), testing::HasSubstr("Bad use-surface specification"));
    EXPECT_EQ(edge->GetAttribute(VekEdgeUseEdgeAttrSchmurz::GetId()), by_edge);
  }
  ExpectSoundSolid(Run(op), 3600, 1e-6);

  for (const char* name :
       {"VekEdgeUseEdgeAttrSchmurz", "VekEdgeUseGeometryAttrSchmurz", "VekEdgeUseSurfaceAttrSchmurz"}) {
    const VekRef<VekINoxDomainBinder> binder = VekInstantiate<VekINoxDomainBinder>(name);
    ASSERT_NE(binder, nullptr) << name;
    EXPECT_STREQ(binder->GetDomainName(), name);
  }
}

// The shell is declared to the journal check as carried into the result (type 33), by the operator as by the
// implementation that it runs and records.
TEST_F(ThickenTest, TheShellIsDeclaredAsCarriedIntoTheResult) {
  VekBody& plate = Plate();
  ThickenPtr op = Thicken(plate, 0, 3);
  for (VekTopOperator* declaring :
       {static_cast<VekTopOperator*>(op.get()), static_cast<VekTopOperator*>(op->GetImpl())}) {
    const std::vector<VekJournalInput> inputs = declaring->GetInputObjects();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].object.Get(), &plate);
    EXPECT_EQ(static_cast<int>(inputs[0].type), 33);
  }
}

TEST_F(ThickenTest, WithoutABodyTheRunReturnsOneAndSaysWhy) {
  // The factory function refuses a null body; the constructors take it.
  EXPECT_EQ(VekCreateThickenOp(&factory, &top_data, nullptr, 0, 3), nullptr);
  const auto op = std::make_unique<VekThickenOp>(&factory, nullptr, 0, 3, &top_data);
  EXPECT_EQ(op->Run(), 1);
  EXPECT_EQ(op->GetResult(), nullptr);
  ASSERT_NE(op->GetRefusal(), nullptr);
  EXPECT_EQ(op->GetRefusal()->GetKey(), "TopOpInNull");
  try {
    op->RunForResult();
    ADD_FAILURE() << "a run without a body gave a result";
  } catch (const VekException& failure) {
    EXPECT_EQ(failure.Error().GetKey(), "TopOpIntEmptyResult");
    EXPECT_THAT(failure.Error().GetMessage(), testing::HasSubstr("there is no body to thicken"));
  }
}

TEST_F(ThickenTest, OffsetsThatAreNoNumbersOrPastTheModelSpaceAreRefused) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  VekBody& plate = Plate();
  for (const double offset : {std::nan(""), kInfinity, -kInfinity, 1e300, -2e12}) {
    EXPECT_TRUE(LeavesNothingBehind([&] {
      ThickenPtr op = Thicken(plate, 0, offset);
      EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInInvalidValue")) << offset;
      EXPECT_EQ(op->GetResult(), nullptr);
    }));
    ThickenPtr op = Thicken(plate, 0, 3);
    EXPECT_THAT([&] { op->Append(plate.GetFaces(), offset, 3); }, ThrowsKey("TopOpInInvalidValue")) << offset;
  }
}

// Two faces in one plane with unequal offsets would need a step between their skins, which no offset builds.
TEST_F(ThickenTest, TangentFacesWithUnequalOffsetsThrow) {
  VekBody& plate = Sew({Face(Rectangle(kOrigin, 20, 30)), Face(Rectangle({20, 0, 0}, 20, 30))});
  EXPECT_TRUE(LeavesNothingBehind([&] {
    ThickenPtr op = Thicken(plate, 0, 3);
    VekListPtrVekFace faces;
    faces.Append(plate.GetFaces().front());
    op->Append(faces, 0, 1);
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInThickTangentFacesUnequalOffsets"));
    EXPECT_EQ(op->GetResult(), nullptr);
  }));
  // Alike, the two faces thicken as one plate.
  ThickenPtr alike = Thicken(plate, 0, 3);
  VekListPtrVekFace both;
  for (VekFace* face : plate.GetFaces()) both.Append(face);
  alike->Append(both, 0, 2);
  ExpectSoundSolid(Run(alike), 2400, 1e-6);
}

// A sphere of radius 10 offset inward by d has its parallels at radius 10 + d: at d <= -10 the skin passes the centre
// and turns inside out. A torus of radii 10 and 3, offset outward by d, has at its inner equator the parallel of
// radius 10 - (3 + d): at d >= 7 it passes the axis. So do a quarter cylinder and a tube of radius 10 offset inward by
// 10 or more, and a hemisphere of radius 10 whose normals point to its centre, offset by 10 or more. Each is refused
// as a vanishing face before anything is built; just short of the limit the solid is the one between the offsets.
TEST_F(ThickenTest, AnalyticFacesOffsetPastTheirCentresOfCurvatureThrow) {
  struct Case {
    const char* name;
    std::function<VekBody&()> shell;
    double offset1, offset2;
  };
  const auto sphere = [&]() -> VekBody& { return SkinOf(Sphere(kOrigin, 10)); };
  const auto torus = [&]() -> VekBody& { return SkinOf(Torus(kOrigin, kZ, 10, 3)); };
  const auto quarter = [&]() -> VekBody& { return Extrude(Arc(kOrigin, 10, 90_deg), 20 * kZ); };
  const auto tube = [&]() -> VekBody& { return Extrude(Circle(kOrigin, kZ, 10), 20 * kZ); };
  const auto hemisphere = [&]() -> VekBody& {
    return Revolve(Arc(VekMathPlane(kOrigin, kX, kZ), 10, 0, 90_deg), kOrigin, kZ);
  };
  const auto frustum = [&]() -> VekBody& { return SkinOf(Cone(kOrigin, 10 * kZ, 5, 0.5)); };
  const Case cases[] = {
      {"sphere", sphere, -11, 0},
      {"sphere", sphere, -15, 0},
      {"sphere", sphere, -15, -12},
      {"sphere", sphere, -10, 1},
      {"torus", torus, 0, 8},
      {"torus", torus, 0, 11},
      {"torus", torus, 0, 7},
      {"quarter cylinder", quarter, 0, -10},
      {"quarter cylinder", quarter, 0, -12},
      {"tube", tube, -10, 0},
      {"tube", tube, -15, 0},
      {"hemisphere", hemisphere, 0, 10},
      {"hemisphere", hemisphere, 0, 12},
      {"frustum", frustum, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.offset1 << ", " << c.offset2);
    VekBody& shell = c.shell();
    EXPECT_TRUE(FailsCleanly([&] { Run(Thicken(shell, c.offset1, c.offset2)); }, "TopOpInThickFaceVanishes"));
  }
  ExpectSoundSolid(Run(Thicken(torus(), 0, 6)), 2 * kPi * kPi * 10 * (9 * 9 - 3 * 3), 1e-6);
  ExpectSoundSolid(Run(Thicken(sphere(), -9.5, 0)), 4 * kPi / 3 * (1000 - 0.5 * 0.5 * 0.5), 1e-6);
  // A cone's apex is a sharp point, as a box's corner is: inward by d, the base rises by d and the apex sinks by
  // d / sin a, tan a = 5 / 10, and the faces that would fold near the apex are cut away.
  for (const double d : {1.0, 3.0}) {
    SCOPED_TRACE(testing::Message() << "cone inward by " << d);
    const double height = 10 - d - d * std::sqrt(5.0), radius = height / 2;
    ExpectSoundSolid(Run(Thicken(SkinOf(Cone(kOrigin, 10 * kZ, 5, 0)), -d, 0)),
                     kPi / 3 * (25 * 10 - radius * radius * height), 1e-6);
  }
}

// In the run with side walls the topological operators' own errors and an interruption pass as they are; any other
// kernel error becomes the input error 0x20001 "Geometric Error", and what is no kernel error passes unchanged.
TEST(ThickenErrors, TheWallRunReplacesOtherKernelErrorsByAGeometricError) {
  struct Case {
    VekRef<VekError> error;
    bool kept;
  };
  const Case cases[] = {
      {VekMakeRef<VekTopOpInError>("TopOpInThickFaceVanishes"), true},
      {VekMakeRef<VekTopOpIntError>("TopOpIntShellSideFace"), true},
      {VekMakeRef<VekInternalError>("MathInteruptedOperator_ERR_110"), true},
      {VekMakeRef<VekGeoOpIntError>("GeoOpIntComputationFailed", "Could not offset the shell"), false},
      {VekMakeRef<VekInputError>("FileDamaged"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error->GetKey());
    const VekRef<VekError> thrown =
        VekCatch([&] { korvex::thicken::RunWithGeometricErrors([&] { c.error->Throw(); }); });
    ASSERT_NE(thrown, nullptr);
    if (c.kept) {
      EXPECT_EQ(thrown.Get(), c.error.Get());
      continue;
    }
    ASSERT_NE(dynamic_cast<const VekKorvexInputError*>(thrown.Get()), nullptr);
    EXPECT_EQ(thrown->GetId(), VekKorvexInputError::kBadInput);
    EXPECT_EQ(thrown->GetParameters(), std::vector<std::string>{"Geometric Error"});
  }
  EXPECT_THROW(korvex::thicken::RunWithGeometricErrors([] { throw std::runtime_error("not a kernel error"); }),
               std::runtime_error);
}

TEST_F(ThickenTest, FacesThatVanishGiveAKernelErrorAndLeaveNothing) {
  VekBody& quarter = Extrude(Arc(kOrigin, 10, 90_deg), 20 * kZ);
  EXPECT_TRUE(LeavesNothingBehind([&] {
    ThickenPtr op = Thicken(quarter, -12, 0);
    EXPECT_THAT([&] { op->Run(); }, ThrowsKernelError());
  }));
}

// The bowl z = 0.2 (x^2 + y^2) over [-5, 5]^2 has its centres of curvature above it, 2.5 above its bottom and higher
// outward. Offsets down, or up by less than 2.5, give the solid between them; an offset up by 3 passes the centres
// near the bottom, where the skin folds over: a kernel error that names the face, and nothing left behind. Cut into
// patches or not, the face-by-face offset (no sharp join) and the offset by intersection (offsets of both signs)
// must both refuse it.
TEST_F(ThickenTest, FreeFormOffsetPastItsCentreOfCurvatureThrows) {
  struct Case {
    int patches;
    double offset1, offset2;
  };
  for (const Case c : {Case{1, -3, 0}, Case{2, -3, 0}, Case{2, 0, 2}, Case{3, -1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.patches << " patches, " << c.offset1 << ", " << c.offset2);
    ExpectSoundSolid(Run(Thicken(Bowl(c.patches, 0.2, 5), c.offset1, c.offset2)),
                     BowlVolume(0.2, 5, c.offset1, c.offset2), 1e-4);
  }
  for (const Case c : {Case{1, 0, 3}, Case{2, 0, 3}, Case{3, 0, 3}, Case{2, -1, 4}, Case{1, 0, 6}}) {
    SCOPED_TRACE(testing::Message() << c.patches << " patches, " << c.offset1 << ", " << c.offset2);
    VekBody& bowl = Bowl(c.patches, 0.2, 5);
    EXPECT_TRUE(FailsCleanly([&] { Run(Thicken(bowl, c.offset1, c.offset2)); }, "TopOpInThickFaceVanishes"));
  }
}

// A flat sheet over [0, 10]^2, of 10 x 10 biquadratic spans, with one pole raised by 2: the bump 2 B(x) B(y) of the
// quadratic basis function B on [4, 7]. Where it rises at x = 4, y = 5.5, the sheet bends upward with curvature
// 2 x 0.75 = 1.5, and the bump's top bends down with curvature 2 x 2 x 0.75 = 3: an offset of 1 either way folds
// there, in a patch of a few hundredths of the sheet, and must still be refused. An offset of 0.2 folds nowhere.
TEST_F(ThickenTest, FoldInASmallPatchIsCaught) {
  std::vector<double> knots;
  for (int k = 0; k <= 10; ++k) knots.push_back(k);
  VekNurbsSurfaceData data{VekKnotVector::Clamped(2, knots), VekKnotVector::Clamped(2, knots), {}};
  // At the Greville abscissae the poles give x = u and y = v.
  const auto greville = [](int i) { return i == 0 ? 0.0 : i == 11 ? 10.0 : i - 0.5; };
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 12; ++j) data.points.push_back({greville(i), greville(j), i == 6 && j == 6 ? 2.0 : 0.0});
  }
  for (const double offset : {1.0, -1.0}) {
    SCOPED_TRACE(offset);
    VekBody& sheet = Skin(*factory.CreateNurbsSurface(data));
    EXPECT_TRUE(FailsCleanly([&] { Run(Thicken(sheet, 0, offset)); }, "TopOpInThickFaceVanishes"));
  }
  VekBody& sheet = Skin(*factory.CreateNurbsSurface(data));
  const VekBody& solid = Run(Thicken(sheet, 0, 0.2));
  const OcctVerdict verdict = CheckWithOcct(solid);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
  EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
  EXPECT_GT(Volume(solid), 0);
}

// A sample model: either a sound solid or a kernel error that names the face that cannot be offset, and nothing
// left behind either way. The error names the face by its place in the shell and a point of it, which must lie on it.
TEST_F(ThickenTest, SampleShellGivesASolidOrAnErrorThatNamesTheFace) {
  VekBody& model = Model("shell1.brep");
  std::vector<VekDomain*> shells;
  for (VekDomain* domain : model.GetDomains()) {
    if (domain->GetDimension() == 2) shells.push_back(domain);
  }
  ASSERT_FALSE(shells.empty());
  VekBody& shell = *VekBody::Create(factory, std::span<VekDomain* const>(&shells.front(), 1));
  const std::vector<VekFace*> faces = shell.GetFaces();
  for (const double offset : {1.0, -1.0}) {
    SCOPED_TRACE(offset);
    std::string message;
    EXPECT_TRUE(LeavesNothingBehind([&] {
      ThickenPtr op = Thicken(shell, 0, offset);
      const VekRef<VekError> error = VekCatch([&] { op->Run(); });
      if (error) {
        EXPECT_EQ(error->GetKey(), "TopOpInThickFaceVanishes");
        message = error->GetMessage();
        return;
      }
      VekBody* solid = op->GetResult();
      ASSERT_NE(solid, nullptr);
      const OcctVerdict verdict = CheckWithOcct(*solid, false);
      EXPECT_TRUE(verdict.valid) << verdict.faults;
      EXPECT_GT(Volume(*solid), 0);
      factory.Remove(solid);
    }));
    if (message.empty()) continue;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(message, found,
                                  std::regex(R"(Face ([0-9]+) of the shell .* at \(([^,]+), ([^,]+), ([^)]+)\))")))
        << message;
    const size_t number = std::stoul(found[1].str());
    ASSERT_GE(number, 1u);
    ASSERT_LE(number, faces.size());
    const VekMathPoint at{std::stod(found[2].str()), std::stod(found[3].str()), std::stod(found[4].str())};
    EXPECT_LT(Distance(at, *VekBody::Create(*faces[number - 1])), 1e-3) << message;
  }
}

// Both operators answer one meta-class, a kind of topological operator; the limits of the interface change nothing.
TEST_F(ThickenTest, MetaClassIsSharedAndLimitsChangeNothing) {
  VekBody& plate = Plate();
  ThickenPtr op = Thicken(plate, 0, 3);
  std::unique_ptr<VekThicken> thicken(VekCreateThicken(&factory, &top_data, &plate, 0, 3));
  const VekMetaClass& meta = VekThickenOp_MetaClass();
  EXPECT_EQ(&VekThickenOp::StaticMetaClass(), &meta);
  EXPECT_EQ(&op->GetMetaClass(), &meta);
  EXPECT_EQ(&thicken->GetMetaClass(), &meta);
  EXPECT_STREQ(meta.GetName(), "VekThickenOp");
  EXPECT_EQ(meta.GetParent(), &VekTopOperator::MetaObject());
  op->SetLimit(VekDynLimit{1}, VekDynLimitType{2}, plate.GetFaces().front()->GetSurface());
  const VekBody& solid = Run(op);
  ExpectSoundSolid(solid, 3600, 1e-6);
  EXPECT_EQ(solid.GetFaces().size(), 6u);
}

// The run with side walls reports the solid as a whole as a copy built from the shell (type 41).
TEST_F(ThickenTest, TheSolidIsReportedACopyOfTheShell) {
  VekBody& plate = Plate();
  const VekBody& solid = Run(Thicken(plate, 0, 3));
  int copies = 0;
  for (const VekNoxJournalItem* item : journal.GetItems()) {
    if (item->GetType() != VekJournalItemType::kCopy) continue;
    ++copies;
    ASSERT_EQ(item->GetOrigins().size(), 1u);
    ASSERT_EQ(item->GetResults().size(), 1u);
    EXPECT_EQ(item->GetOrigins()[0].Get(), &plate);
    EXPECT_EQ(item->GetResults()[0].Get(), &solid);
  }
  EXPECT_EQ(copies, 1);
}

// The caller follows the run from 0 to 100 percent, shell after shell, and may stop it: the run then throws the
// interruption, with its own key, whichever path it takes, and leaves nothing behind.
TEST_F(ThickenTest, ProgressRisesToTheEndAndStopsTheRunWhenAsked) {
  struct Case {
    const char* name;
    VekBody* shell;
  };
  VekBody& low = Plate();
  VekBody& high = Face(Rectangle({0, 0, 10}, 20, 30));
  std::vector<VekDomain*> both = low.GetDomains();
  both.push_back(high.GetDomains().front());
  const Case cases[] = {{"two plates with walls", VekBody::Create(factory, both)},
                        {"a sphere in one step", &SkinOf(Sphere(kOrigin, 10))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> seen;
    ThickenPtr op = Thicken(*c.shell, 0, 1);
    op->SetProgressBarFunction([&](int progress, int maximum) {
      seen.push_back(progress * 100 / maximum);
      return true;
    });
    Run(op);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::ranges::is_sorted(seen));
    EXPECT_EQ(seen.back(), 100);
    // Stopped once the first shell is done.
    EXPECT_TRUE(LeavesNothingBehind([&] {
      ThickenPtr stopped = Thicken(*c.shell, 0, 1);
      stopped->SetProgressBarFunction([](int progress, int) { return progress == 0; });
      EXPECT_THAT([&] { stopped->Run(); }, ThrowsKey("MathInteruptedOperator_ERR_110"));
      EXPECT_EQ(stopped->GetResult(), nullptr);
    }));
  }
}

// With their switches on, the run with side walls saves its input, the shell's working copy with its skin, and its
// solid to model files.
TEST_F(ThickenTest, DebugSavesHoldTheShellItsSkinAndTheSolid) {
  const ScratchFolder folder;
  setenv("VekDebugSave", "Thicken In,Thicken interne,Thicken Out", 1);
  setenv("VekDebugSaveDir", (folder / "").c_str(), 1);
  const VekBody& solid = Run(Thicken(Plate(), 0, 3));
  unsetenv("VekDebugSave");
  unsetenv("VekDebugSaveDir");
  std::map<std::string, std::filesystem::path> files;
  for (const auto& file : std::filesystem::directory_iterator(folder / "")) {
    const std::string name = file.path().filename().string();
    files[name.substr(0, name.rfind('_'))] = file.path();
  }
  ASSERT_EQ(files.size(), 3u);
  ASSERT_TRUE(files.contains("Thicken_In") && files.contains("Thicken_interne") && files.contains("Thicken_Out"));
  const std::vector<VekBody*> shell = VekLoadModel(factory, files["Thicken_In"]);
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_NEAR(Area(*shell[0]), 1200, 1e-6);
  // The copy at 0 and the skin at 3, the same plate.
  const std::vector<VekBody*> skins = VekLoadModel(factory, files["Thicken_interne"]);
  ASSERT_EQ(skins.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(Area(*skins[i]), 1200, 1e-6);
    EXPECT_NEAR(skins[i]->GetBoundingBox().GetLimits()[4], 3.0 * i, 1e-6);
  }
  const std::vector<VekBody*> saved = VekLoadModel(factory, files["Thicken_Out"]);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_NEAR(Volume(*saved[0]), 3600, 3600 * 1e-6);
  EXPECT_EQ(saved[0]->GetFaces().size(), solid.GetFaces().size());
}

// In a C1 modeller a face whose curvature may jump across a knot, as a quadratic spline sheet's, is thickened with
// its offsets approximated to C1 and with side walls, the one-step volume off; a face smooth to C2 is not.
TEST_F(ThickenTest, C1ModelerApproximatesOffsetsAcrossCurvatureBreaks) {
  // The flat sheet over [0, 10]^2 of 10 x 10 spans, its poles at the Greville abscissae so that x = u and y = v.
  const auto sheet = [&](int degree) -> VekBody& {
    std::vector<double> knots;
    for (int k = 0; k <= 10; ++k) knots.push_back(k);
    VekNurbsSurfaceData data{VekKnotVector::Clamped(degree, knots), VekKnotVector::Clamped(degree, knots), {}};
    const int n = 10 + degree;
    const auto greville = [&](int i) {
      double sum = 0;
      for (int k = i + 1; k <= i + degree; ++k) sum += std::clamp(k - degree, 0, 10);
      return sum / degree;
    };
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) data.points.push_back({greville(i), greville(j), 0.0});
    }
    return Skin(*factory.CreateNurbsSurface(data));
  };
  const auto dumped = [](VekThickenOp& op) {
    std::string text;
    VekNoxOutput output(text);
    op.GetImpl()->Dump(output);
    return text;
  };
  factory.SetC1Modeler(true);
  {
    ThickenPtr op = Thicken(sheet(2), 0, 1);
    const VekBody& solid = Run(op);
    ExpectSoundSolid(solid, 100, 1e-6);
    EXPECT_THAT(dumped(*op), testing::HasSubstr("  SET APPROX_OFFSET  1\n"));
    int skins = 0;
    for (const VekFace* face : solid.GetFaces()) {
      const auto* spline = dynamic_cast<const VekNurbsSurface*>(face->GetSurface());
      if (!spline || face->GetBoundingBox().GetLimits()[4] < 0.5) continue;
      ++skins;
      for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
        const VekKnotVector& knots = spline->GetKnotVector(direction);
        for (size_t k = 1; k + 1 < knots.knots.size(); ++k) EXPECT_GE(knots.degree - knots.multiplicities[k], 1);
      }
    }
    EXPECT_EQ(skins, 1);
  }
  {
    ThickenPtr op = Thicken(sheet(2), 0, 1);
    op->SetCleverRibbonComputation(1);
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpIntThickenSharpBorderNotAvailable"));
    EXPECT_THAT(dumped(*op), testing::Not(testing::HasSubstr("ONE_STEP_VOLUME")));
  }
  ThickenPtr smooth = Thicken(sheet(3), 0, 1);
  ExpectSoundSolid(Run(smooth), 100, 1e-6);
  EXPECT_THAT(dumped(*smooth), testing::Not(testing::HasSubstr("APPROX_OFFSET")));
  factory.SetC1Modeler(false);
  ThickenPtr outside = Thicken(sheet(2), 0, 1);
  Run(outside);
  EXPECT_THAT(dumped(*outside), testing::Not(testing::HasSubstr("APPROX_OFFSET")));
}

TEST_F(ThickenTest, ReplaysInANewFactory) {
  VekBody& plate = Plate();
  ThickenPtr op = Thicken(plate, 0, 3);
  VekListPtrVekFace faces;
  faces.Append(plate.GetFaces().front());
  op->Append(faces, 0, 4);
  const VekNoxReplayRecord record(*op);
  ASSERT_EQ(op->Run(), 0);
  EXPECT_NE(record.GetBytes().find("VekThickenOpImpl"), std::string::npos);
  EXPECT_TRUE(ReplaysEqual(record.GetBytes()));
  ExpectSoundSolid(*op->GetResult(), 4800, 1e-6);
}

// The run traces its entry and exit with "DebugThickenOp", and lists its journal, then tidies and lists it again,
// with "DebugThickenReport"; without them it is silent.
TEST_F(ThickenTest, DebugSwitchesTraceTheRunAndListTheJournal) {
  const auto traced = [&] {
    VekTraceCapture capture;
    Run(Thicken(Plate(), 0, 3));
    return capture.GetText();
  };
  EXPECT_EQ(traced(), "");
  ASSERT_EQ(setenv("DebugThickenOp", "1", 1), 0);
  std::string text = traced();
  unsetenv("DebugThickenOp");
  EXPECT_THAT(text, testing::HasSubstr("VekThickenOpImpl::RunOperator: offsets 0 and 3\n"));
  EXPECT_THAT(text, testing::HasSubstr("VekThickenOpImpl::RunOperator: done, 6 faces\n"));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("journal")));
  ASSERT_EQ(setenv("DebugThickenReport", "1", 1), 0);
  text = traced();
  unsetenv("DebugThickenReport");
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("RunOperator")));
  const size_t raw = text.find("VekThickenOpImpl journal:\n"),
               tidied = text.find("VekThickenOpImpl journal, tidied:\n");
  ASSERT_NE(raw, std::string::npos);
  ASSERT_NE(tidied, std::string::npos);
  EXPECT_LT(raw, tidied);
  // Each listing names the walls' creations.
  EXPECT_GT(tidied - raw, std::string("VekThickenOpImpl journal:\n").size());
  EXPECT_GT(text.size() - tidied, std::string("VekThickenOpImpl journal, tidied:\n").size());
}

// Replayed at ten times the scale, every recorded length is ten times as long: the offsets, the faces' own offsets
// and the approximation's tolerance alike.
TEST_F(ThickenTest, ReplayAtAnotherScaleEnlargesEveryLength) {
  for (const short mode : {1, 2}) {
    SCOPED_TRACE(mode);
    VekBody& plate = Plate();
    std::unique_ptr<VekThicken> op(VekCreateThicken(&factory, &top_data, &plate, 0, 3));
    VekListPtrVekFace faces;
    faces.Append(plate.GetFaces().front());
    op->Append(faces, 0, 4);
    op->SetApproxOffsetMode(mode, 0);
    mode == 1 ? op->SetToleranceForApproxC1(0.002) : op->SetToleranceForApproxC2(0.002);
    const VekNoxReplayRecord record(*op);
    ASSERT_EQ(op->Run(), 0);
    const std::unique_ptr<VekNoxOperator> enlarged = VekLoadRecording(record.GetBytes(), 10);
    auto& loaded = dynamic_cast<VekThickenOpImpl&>(*enlarged);
    std::string text;
    VekNoxOutput output(text);
    loaded.Dump(output);
    EXPECT_THAT(text, testing::HasSubstr("  SET   OFFSET2   30\n"));
    EXPECT_THAT(text, testing::ContainsRegex("SET OFFSET_FACE tag[0-9]+ 0 40\n"));
    EXPECT_THAT(text, testing::HasSubstr(VekText("  SET TOLERANCE_C", mode, "  0.02\n")));
    ASSERT_EQ(loaded.Run(), 0);
    ExpectSoundSolid(*loaded.GetResult(), 1000 * 4800, 1e-6);
  }
}

TEST_F(ThickenTest, StreamLoadsOnlyWholeAndKeepsTheFacePairs) {
  VekBody& plate = Plate();
  ThickenPtr op = Thicken(plate, 0, 3);
  VekListPtrVekFace faces;
  faces.Append(plate.GetFaces().front());
  faces.Append(nullptr);  // kept in the list, left out of the stream
  op->Append(faces, 0, 4);
  op->SetCleverRibbonComputation(1);
  ExpectLoadsOnlyWhole(*op->GetImpl(), VekLoadVekThickenOpImpl, 1, 2);

  std::string text;
  VekNoxOutput output(text);
  op->GetImpl()->Dump(output);
  EXPECT_THAT(text, testing::HasSubstr("  SET ONE_STEP_VOLUME                  ON\n"));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("SHARP_BORDER_OPTIMIZATION")));
  EXPECT_THAT(text, testing::HasSubstr(
                        VekText("  SET OFFSET_FACE tag", plate.GetFaces().front()->GetPersistentTag(), " 0 4\n")));
  EXPECT_THAT(text, testing::HasSubstr("BEGIN THICK_SURFACE"));
}

}  // namespace
