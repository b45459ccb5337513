#include <korvex/sweptvolume/tool_profile.h>
#include <korvex/sweptvolume/top_sweep_volume.h>
#include <vek/base/stream.h>
#include <vek/geometry/curves.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"

// Tools and motions beyond the usual end mills, checked through the operator alone. A tool of revolution about x,
// translated along d, sweeps its own volume and |d| times the area of its shadow on the plane square to d: every line
// along d meets it in one interval, since its sections square to the axis are discs.

namespace {

VekBodyMotion Translation(const VekMathVector& displacement) {
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddTranslation(displacement);
  return VekBodyMotion(motion);
}

VekBodyMotion Pieces(const std::vector<VekMathVector>& displacements) {
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  for (const VekMathVector& displacement : displacements) motion->AddTranslation(displacement);
  return VekBodyMotion(motion);
}

// The sharp cylinder of radius 5 and length 10, and the stadium prism it sweeps 40 square to its axis.
const double kCylinder = 250 * kPi;
const double kPrism = kCylinder + 4000;

class SweepVolumeShapesTest : public KernelTest {
 protected:
  static VekMathPoint P(double x, double y, double scale = 1) { return {scale * x, scale * y, 0}; }
  VekBody& SharpCylinder(double scale = 1) {
    return Polyline({P(0, 0, scale), P(0, 5, scale), P(10, 5, scale), P(10, 0, scale)});
  }
  VekBody& RoundedWire(const std::vector<VekMathPoint2D>& points, double radius) {
    std::vector<double> radii = {radius};
    const auto definition = VolumetricSweepConvertProfileData(points, radii, 1e-3, factory.GetTolerance());
    return *VolumetricSweepCreateAxiSymProfile(factory, top_data, *definition->surface, true, 1e-3, 1e-3, true);
  }

  std::unique_ptr<VekTopSweepVolume> Sweep(const VekBody& tool, const VekBodyMotion& motion,
                                           const VekMathPlane& reference = VekMathOIJ,
                                           const VekMathPlane& target = VekMathOIJ) {
    return std::unique_ptr<VekTopSweepVolume>(
        VekCreateTopSweepVolume(&factory, &top_data, &tool, reference, target, motion));
  }

  /// The run gives one valid closed lump of the expected volume.
  testing::AssertionResult SweepsVolume(VekTopSweepVolume& op, double expected) {
    const VekRef<VekError> error = VekCatch([&] { op.Run(); });
    if (error) return testing::AssertionFailure() << "throws " << error->GetKey();
    const VekBody* solid = op.GetResult();
    if (!solid) return testing::AssertionFailure() << "no result";
    if (solid->GetLumps().size() != 1) return testing::AssertionFailure() << solid->GetLumps().size() << " lumps";
    if (!CheckWithOcct(*solid).valid) return testing::AssertionFailure() << "not valid";
    const double volume = Volume(*solid);
    if (std::abs(volume - expected) > 1e-3 * expected) {
      return testing::AssertionFailure() << "volume " << volume << ", expected " << expected;
    }
    return testing::AssertionSuccess();
  }
  testing::AssertionResult SweepsVolume(const VekBody& tool, const VekBodyMotion& motion, double expected) {
    return SweepsVolume(*Sweep(tool, motion), expected);
  }
};

TEST_F(SweepVolumeShapesTest, TranslatedToolsSweepTheirShadows) {
  const double c = 0.6, s = 0.8;
  const struct {
    const char* name;
    std::vector<VekMathPoint> profile;
    VekMathVector displacement;
    double expected;
  } cases[] = {
      {"cylinder along its axis", {P(0, 0), P(0, 5), P(10, 5), P(10, 0)}, 40 * kX, kCylinder + 40 * 25 * kPi},
      {"cylinder back along its axis", {P(0, 0), P(0, 5), P(10, 5), P(10, 0)}, -40 * kX, kCylinder + 40 * 25 * kPi},
      {"cylinder square to its axis, off the xy plane",
       {P(0, 0), P(0, 5), P(10, 5), P(10, 0)},
       {0, 30, 40},
       kCylinder + 5000},
      {"cylinder at a slant to its axis",
       {P(0, 0), P(0, 5), P(10, 5), P(10, 0)},
       {30, 40, 0},
       kCylinder + 50 * (100 * s + 25 * kPi * c)},
      {"frustum", {P(0, 0), P(0, 5), P(10, 2), P(10, 0)}, 40 * kY, 130 * kPi + 40 * 70},
      {"pointed cone", {P(0, 0), P(0, 5), P(10, 0)}, 40 * kY, 250 * kPi / 3 + 40 * 50},
      {"thin rod", {P(0, 0), P(0, 0.01), P(10, 0.01), P(10, 0)}, 40 * kY, 1e-3 * kPi + 40 * 0.2},
      {"wide disc", {P(0, 0), P(0, 50), P(0.1, 50), P(0.1, 0)}, 40 * kY, 250 * kPi + 40 * 10},
      // Closed on the axis by radial sides.
      {"wire away from the axis", {P(0, 1), P(0, 5), P(10, 5), P(10, 1)}, 40 * kY, kPrism},
  };
  for (const auto& [name, profile, displacement, expected] : cases) {
    EXPECT_TRUE(SweepsVolume(Polyline(profile), Translation(displacement), expected)) << name;
  }
}

TEST_F(SweepVolumeShapesTest, RoundedAndArcToolsSweepTheirShadows) {
  // A ball of radius 5, drawn as one half circle.
  VekBody& ball = Arc(VekMathPlane({5, 0, 0}, VekMathVector(1, 0, 0), VekMathVector(0, 1, 0)), 5, 0, kPi);
  EXPECT_TRUE(SweepsVolume(ball, Translation(40 * kY), 500 * kPi / 3 + 40 * 25 * kPi));
  // The capsule, square to its axis along and off the xy plane: its shadow is 20 x 10 and a disc of radius 5.
  VekBody& capsule = RoundedWire({{0, 0}, {0, 5}, {30, 5}, {30, 0}}, 5);
  EXPECT_TRUE(SweepsVolume(capsule, Translation(40 * kY), 2094.395 + 40 * (200 + 25 * kPi)));
  EXPECT_TRUE(SweepsVolume(capsule, Translation({0, 30, 40}), 2094.395 + 50 * (200 + 25 * kPi)));
  // The cylinder with rims rounded by r: each rim loses (1 - pi/4) r^2 of the half profile, whose centroid lies
  // r (10 - 3 pi) / (3 (4 - pi)) inside the corner.
  for (const double r : {0.01, 4.99}) {
    const double corner = (1 - kPi / 4) * r * r;
    const double centroid = 5 - r * (10 - 3 * kPi) / (3 * (4 - kPi));
    const double volume = kCylinder - 2 * 2 * kPi * centroid * corner;
    EXPECT_TRUE(SweepsVolume(RoundedWire({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, r), Translation(40 * kY),
                             volume + 40 * 2 * (50 - 2 * corner)))
        << r;
  }
}

TEST_F(SweepVolumeShapesTest, APolygonOfManySidesSweepsItsFrustaAndShadow) {
  // Twenty sides inscribed in the half circle of radius 5: every inner corner turns by 9 degrees and is rounded by a
  // hundred times the resolution, which changes the volume by far less than the tolerance.
  const int n = 20;
  std::vector<VekMathPoint> points;
  for (int i = 0; i <= n; ++i) points.push_back(P(5 - 5 * std::cos(kPi * i / n), 5 * std::sin(kPi * i / n)));
  double volume = 0;
  for (int i = 0; i < n; ++i) {
    const double r0 = points[i].y, r1 = points[i + 1].y;
    volume += kPi * (points[i + 1].x - points[i].x) / 3 * (r0 * r0 + r0 * r1 + r1 * r1);
  }
  const double half_area = 0.5 * n * 25 * std::sin(kPi / n);
  EXPECT_TRUE(SweepsVolume(Polyline(points), Translation(40 * kY), volume + 40 * 2 * half_area));
}

TEST_F(SweepVolumeShapesTest, TheVolumeScalesWithTheModel) {
  for (const double scale : {1e-3, 1e3}) {
    EXPECT_TRUE(SweepsVolume(SharpCylinder(scale), Translation(40 * scale * kY), kPrism * scale * scale * scale))
        << scale;
  }
}

TEST_F(SweepVolumeShapesTest, MotionsThatFoldBackOrTurn) {
  const double corner = 10 * (25 + 3 * 25 * kPi / 4);  // the tool at a right-angled turn and the quarter discs about it
  const struct {
    const char* name;
    VekBodyMotion motion;
    double expected;
  } cases[] = {
      {"there and back", Pieces({40 * kY, -40 * kY}), kPrism},
      {"there and half back", Pieces({40 * kY, -20 * kY}), kPrism},
      {"two turns", Pieces({40 * kY, 40 * kZ, -40 * kY}), 3 * kPrism - 2 * corner},
  };
  for (const auto& [name, motion, expected] : cases)
    EXPECT_TRUE(SweepsVolume(SharpCylinder(), motion, expected)) << name;

  // A screw about the tool's own axis sweeps what the advance alone does.
  const VekRef<VekBodyMotionImpl> screw = VekMakeRef<VekBodyMotionImpl>();
  screw->AddScrew(VekMathLine(kOrigin, kX), kPi / 2, 40);
  EXPECT_TRUE(SweepsVolume(SharpCylinder(), VekBodyMotion(screw), kCylinder + 40 * 25 * kPi));
}

TEST_F(SweepVolumeShapesTest, TheToolIsPlacedByItsPlanes) {
  // Drawn in the xy plane and placed with its axis along z through (1, 2, 3), then moved square to that axis.
  VekBody& tool = SharpCylinder();
  const VekMathPlane target({1, 2, 3}, VekMathVector(0, 0, 1), VekMathVector(1, 0, 0));
  EXPECT_TRUE(SweepsVolume(*Sweep(tool, Translation(40 * kX), VekMathOIJ, target), kPrism));
  // The point-and-vector form, moved along the axis.
  const auto along = std::unique_ptr<VekTopSweepVolume>(
      VekCreateTopSweepVolume(&factory, &top_data, &tool, {1, 2, 3}, {0, 0, 2}, Translation(40 * kZ)));
  EXPECT_TRUE(SweepsVolume(*along, kCylinder + 40 * 25 * kPi));
  // Drawn in a plane away from the origin whose first direction is z.
  const VekMathPlane reference({5, 6, 7}, VekMathVector(0, 0, 1), VekMathVector(0, 1, 0));
  VekBody& drawn = Polyline({{5, 6, 7}, {5, 11, 7}, {5, 11, 17}, {5, 6, 17}});
  EXPECT_TRUE(SweepsVolume(*Sweep(drawn, Translation(40 * kY), reference), kPrism));
}

TEST_F(SweepVolumeShapesTest, WhatDoesNotCloseThrowsAndLeavesNothing) {
  // Each either sweeps its closed form or fails with the key, leaving nothing in the factory; none may succeed with
  // another volume.
  const VekRef<VekBodyMotionImpl> turn = VekMakeRef<VekBodyMotionImpl>();
  turn->AddRotation(VekMathLine(kOrigin, kZ), kPi / 2);
  const struct {
    const char* name;
    std::vector<VekMathPoint> profile;
    VekBodyMotion motion;
    double expected;  // 0: no solid
    const char* key = "VekKVXVolSwpNoSolid_ERR_2100";
  } cases[] = {
      {"a move below the resolution", {P(0, 0), P(0, 5), P(10, 5), P(10, 0)}, Translation(1e-5 * kY), kCylinder},
      {"a frustum along its axis",
       {P(0, 0), P(0, 5), P(10, 2), P(10, 0)},
       Translation(40 * kX),
       130 * kPi + 1000 * kPi},
      {"a stepped tool",
       {P(0, 0), P(0, 5), P(10, 5), P(10, 2), P(12, 2), P(12, 0)},
       Translation(40 * kY),
       258 * kPi + 40 * 108},
      {"a profile that touches the axis between its ends",
       {P(0, 0), P(0, 5), P(5, 0), P(10, 5), P(10, 0)},
       Translation(40 * kY),
       0,
       "TopOpInInvalidProfileBody"},
      {"a wire out of its plane",
       {{0, 0, 0}, {0, 5, 0}, {10, 5, 3}, {10, 0, 3}},
       Translation(40 * kY),
       0,
       "VekKVXVolSwpNonCoPlanar_ERR_1700"},
      // Each point at distance rho from z sweeps a quarter turn of its circle, out to hypot(10, 5).
      {"a quarter turn about a square axis", {P(0, 0), P(0, 5), P(10, 5), P(10, 0)}, VekBodyMotion(turn), 0},
  };
  for (const auto& [name, profile, motion, expected, key] : cases) {
    VekBody& tool = Polyline(profile);
    const auto op = Sweep(tool, motion);
    bool succeeded = false;
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const VekRef<VekError> error = VekCatch([&] { op->Run(); });
      if (error) {
        EXPECT_EQ(error->GetKey(), key) << name;
        EXPECT_EQ(op->GetResult(), nullptr) << name;
        return;
      }
      succeeded = true;
    })) << name;
    if (succeeded) {
      ASSERT_NE(op->GetResult(), nullptr) << name;
      EXPECT_GT(expected, 0) << name;
      EXPECT_NEAR(Volume(*op->GetResult()), expected, 1e-3 * expected) << name;
      EXPECT_TRUE(CheckWithOcct(*op->GetResult()).valid) << name;
    }
  }
}

TEST_F(SweepVolumeShapesTest, ARunLeavesOnlyItsResult) {
  VekBody& tool = SharpCylinder();
  for (const VekBodyMotion& motion :
       {Translation(40 * kY), Translation(40 * kX), Pieces({40 * kY, 40 * kZ, 40 * kY})}) {
    EXPECT_TRUE(LeavesNothingBehind([&] {
      auto op = Sweep(tool, motion);
      op->Run();
      const VekBody* result = op->GetResult();
      ASSERT_NE(result, nullptr);
      op.reset();
      factory.Remove(result);
    }));
  }
}

TEST_F(SweepVolumeShapesTest, ADamagedStreamLoadsNothingOrARunnableSweep) {
  const auto op = Sweep(SharpCylinder(), Translation(40 * kY));
  VekNoxStream written;
  op->WriteInput(written);
  const std::string bytes = written.GetBytes();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (const int bit : {0, 3, 6, 7}) {
      std::string flipped = bytes;
      flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
      VekNoxStream stream(flipped);
      VekNoxOperator* raw = nullptr;
      VekCatch([&] { raw = VekLoadVekTopSweepVolume(stream, 1, 1); });
      const std::unique_ptr<VekNoxOperator> loaded(raw);
      // Runs of a sample of what loads: each gives a sound solid or a keyed error.
      if (!loaded || bit != 6 || i % 37 != 0) continue;
      auto& sweep = static_cast<VekTopSweepVolume&>(*loaded);
      const VekRef<VekError> error = VekCatch([&] { sweep.Run(); });
      if (error) {
        EXPECT_FALSE(error->GetKey().empty()) << i;
      } else {
        ASSERT_NE(sweep.GetResult(), nullptr) << i;
        EXPECT_TRUE(CheckWithOcct(*sweep.GetResult()).valid) << i;
      }
    }
  }
}

}  // namespace
