/*
 * Checks what the sweep operators do around the sweep itself: placing the tool's axis plane,
 * carrying it along the motion, and writing, reloading and dumping the operator's input. The sweep
 * operators here are built but not run; only the characteristic zone is. Most stream tests build
 * an operator, pass it through a write and a load, and compare the inputs of the copy with those
 * given. The operator's version number decides what a stream holds, so several tests read or set
 * it.
 */
#include <korvex/sweptvolume/characteristic_zone.h>
#include <korvex/sweptvolume/top_sweep_volume.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/topology/topology.h>

#include <cstdlib>

#include "kit/fixtures.h"
#include "kit/replay.h"

namespace {

VekBodyMotion Translation(const VekMathVector& displacement) {
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddTranslation(displacement);
  return VekBodyMotion(motion);
}

VekBodyMotion QuarterTurnAboutZ() {
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddRotation(VekMathLine(kOrigin, kZ), kPi / 2);
  return VekBodyMotion(motion);
}

// The bull nose's profile: a cylinder of radius 5 and length 10 with both rims rounded by 1.
const VekListValVekMathPoint2D kProfile{{0, 0}, {0, 5}, {10, 5}, {10, 0}};
const VekRawColldouble kRadii{1};

class SweepVolumeOperatorTest : public KernelTest {
 protected:
  // Builds the operator without running it, and the caller owns it. The default plane puts the
  // tool axis along x, while the motion goes 40 along y, across the axis.
  std::unique_ptr<VekTopSweepVolume> ProfileForm(const VekMathPlane& axis_plane = VekMathOIJ) {
    return std::unique_ptr<VekTopSweepVolume>(
        VekCreateTopSweepVolume(&factory, &top_data, kProfile, kRadii, axis_plane, Translation(40 * kY)));
  }

  // Writes the operator's input and loads a second operator from the bytes, owned by the caller. A
  // refused stream comes back as null, so callers expecting success assert on that before reading
  // anything.
  static std::unique_ptr<VekTopSweepVolume> Reload(VekTopSweepVolume& op) {
    VekNoxStream written;
    op.WriteInput(written);
    VekNoxStream stream(written.GetBytes());
    return std::unique_ptr<VekTopSweepVolume>(static_cast<VekTopSweepVolume*>(VekLoadVekTopSweepVolume(stream, 1, 1)));
  }

  // IsAt compares with a point, hence the expected directions are added to a default point. The
  // normal needs no check of its own, since the two directions fix it.
  static void ExpectSamePlane(const VekMathPlane& actual, const VekMathPlane& expected) {
    EXPECT_THAT(actual.GetOrigin(), IsAt(expected.GetOrigin(), 1e-12));
    EXPECT_THAT(actual.GetFirstDirection(), IsAt(VekMathPoint() + expected.GetFirstDirection(), 1e-12));
    EXPECT_THAT(actual.GetSecondDirection(), IsAt(VekMathPoint() + expected.GetSecondDirection(), 1e-12));
  }
};

TEST_F(SweepVolumeOperatorTest, ThePerpendicularDirectionIsAUnitVectorSquareToTheAxis) {
  const VekTolerance tolerance;
  // The expected vectors have 1 at the axis component of least magnitude, the balancing value at
  // the middle one and 0 at the largest, before normalising. For (-4, 0.5, 2) that is 1 at y and
  // -0.5 / 2 = -0.25 at z, so the dot product is 0.5 - 0.5 = 0. On the tie (1, 1, 1) x comes
  // first, and a zero axis gives x.
  const struct {
    VekMathVector axis;
    VekMathVector expected;
  } cases[] = {
      {{0, 0, 1}, {1, 0, 0}},
      {{1, 2, 3}, VekMathVector(1, -0.5, 0) / std::sqrt(1.25)},
      {{1, 1, 1}, VekMathVector(1, -1, 0) / std::sqrt(2.0)},
      {{0, 0, 0}, {1, 0, 0}},
      {{-4, 0.5, 2}, VekMathVector(0, 1, -0.25) / std::sqrt(1.0625)},
  };
  for (const auto& [axis, expected] : cases) {
    const VekMathVector w = VekTopSweepVolume::ComputePerpendicularDirection(axis, tolerance);
    EXPECT_THAT(w, IsAt(VekMathPoint() + expected, 1e-12)) << axis.x << " " << axis.y << " " << axis.z;
    EXPECT_NEAR(w.Norm(), 1, 1e-15);
    EXPECT_NEAR(w.Dot(axis), 0, 1e-12);
  }
}

TEST_F(SweepVolumeOperatorTest, TheAxisPlaneIsCarriedByTheMotion) {
  const VekMathPlane plane({1, 2, 3}, VekMathVector(1, 0, 0), VekMathVector(0, 1, 0));
  const VekBodyMotion slide = Translation(40 * kY);
  // Half the motion's time gives half the displacement: y goes from 2 to 2 + 20 = 22, and the
  // directions stay.
  ExpectSamePlane(VekTopSweepVolume::ComputeAxisPlaneAtTime(slide, plane, 0.5, 1e-6),
                  VekMathPlane({1, 22, 3}, VekMathVector(1, 0, 0), VekMathVector(0, 1, 0)));
  // A time below the tolerance 1e-6 returns the plane unmoved. Moving it would shift y by 40 *
  // 1e-9 = 4e-8, which the comparison at 1e-12 would notice.
  ExpectSamePlane(VekTopSweepVolume::ComputeAxisPlaneAtTime(slide, plane, 1e-9, 1e-6), plane);
  // A quarter turn about z takes x to y and y to -x, and the origin (1, 2, 3) to (-2, 1, 3).
  ExpectSamePlane(VekTopSweepVolume::ComputeAxisPlaneAtTime(QuarterTurnAboutZ(), plane, 1, 1e-6),
                  VekMathPlane({-2, 1, 3}, VekMathVector(0, 1, 0), VekMathVector(-1, 0, 0)));
}

TEST_F(SweepVolumeOperatorTest, TheTransformedMotionStartsOnTheTargetPlane) {
  const VekMathPlane target({0, 0, 7}, VekMathVector(0, 0, 1), VekMathVector(1, 0, 0));
  // The tool is re-placed but the displacement is not turned with it: the end lies at (0, 0, 7) +
  // 40 y = (0, 40, 7). Had the motion been carried into the target's frame, where y becomes x, it
  // would end at (40, 0, 7).
  const VekBodyMotion moved = VolumetricSweepGetTransformedBodyMotion(VekMathOIJ, target, Translation(40 * kY));
  const VekMathAxis start = moved.Get().EvaluateAxis(0);
  const VekMathAxis end = moved.Get().EvaluateAxis(1, VekMotionSide::kLeft);
  ExpectSamePlane(start.GetPlane(), target);
  EXPECT_THAT(end.GetOrigin(), IsAt({0, 40, 7}, 1e-12));
  EXPECT_THAT(end.GetFirstDirection(), IsAt(VekMathPoint() + kZ, 1e-12));

  // The point-and-vector placement turns the profile into the perpendicular of the axis.
  const VekMathVector axis(1, 2, 3);
  // Here only the axis is given, so the second direction is tested just for being square to it:
  // any turn about the axis would pass.
  const VekMathAxis placed =
      VolumetricSweepGetTransformedBodyMotion(kOrigin, axis, Translation(kX)).Get().EvaluateAxis(0);
  EXPECT_THAT(placed.GetFirstDirection(), IsAt(VekMathPoint() + axis / axis.Norm(), 1e-12));
  EXPECT_NEAR(placed.GetSecondDirection().Dot(axis), 0, 1e-12);
}

TEST_F(SweepVolumeOperatorTest, TheZoneOfAToolWithSharpEdgesIsRefused) {
  const auto zone = std::unique_ptr<VekTopCharacteristicZone>(
      VekCreateTopCharacteristicZone(&factory, &top_data, &Box(kOrigin, {1, 1, 1}), Translation(kX), 0, -1));
  // The zone of a tool with sharp edges is refused: no result.
  zone->Run();
  EXPECT_EQ(zone->GetResult(), nullptr);
}

TEST_F(SweepVolumeOperatorTest, AProfileStreamKeepsTheProfileAndItsAxisPlane) {
  // The profile form records its axis plane from the start, so that a replay places the tool where the run did.
  const VekMathPlane axis_plane({3, 4, 5}, VekMathVector(0, 0, 1), VekMathVector(0, 1, 0));
  // The plane differs from the default one in origin and directions, so a loader that dropped it
  // would be caught.
  const auto op = ProfileForm(axis_plane);
  const auto loaded = Reload(*op);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetOpVersion(), 12);
  EXPECT_EQ(loaded->GetProfilePoints(), kProfile);
  EXPECT_EQ(loaded->GetCornerRadii(), kRadii);
  EXPECT_EQ(loaded->GetToolBody(), nullptr);
  ExpectSamePlane(loaded->GetAxisPlane(), axis_plane);
  EXPECT_EQ(loaded->GetMotion().Get().GetPieces().size(), 1u);
  ExpectLoadsOnlyWhole(*op, VekLoadVekTopSweepVolume, 1, 1);
}

TEST_F(SweepVolumeOperatorTest, OlderStreamsKeepOnlyTheAxis) {
  const VekMathVector axis(0, 3, 4);
  const auto op = std::unique_ptr<VekTopSweepVolume>(
      VekCreateTopSweepVolume(&factory, &top_data, kProfile, kRadii, {1, 1, 1}, axis, Translation(40 * kY)));
  // Given a point and an axis instead of a plane, the operator takes version 2. The caller never
  // chose a second direction, so the plane after reloading must agree with the one the operator
  // derived itself.
  EXPECT_EQ(op->GetOpVersion(), 2);
  EXPECT_NEAR(op->GetAxisPlane().GetSecondDirection().Dot(axis), 0, 1e-12);
  const auto loaded = Reload(*op);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetProfilePoints(), kProfile);
  ExpectSamePlane(loaded->GetAxisPlane(), op->GetAxisPlane());

  // Version 1 holds no profile.
  op->SetOpVersion(1);
  const auto first = Reload(*op);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->GetProfilePoints().IsEmpty());
  EXPECT_THAT(first->GetAxisPlane().GetOrigin(), IsAt({1, 1, 1}, 1e-12));
}

TEST_F(SweepVolumeOperatorTest, AToolBodyStreamKeepsTheBodyAndBothPlanes) {
  const VekMathPlane reference({0, 0, 2}, VekMathVector(1, 0, 0), VekMathVector(0, 1, 0));
  const VekMathPlane target({5, 0, 0}, VekMathVector(0, 1, 0), VekMathVector(0, 0, 1));
  VekBody& wire = Polyline({{0, 0, 2}, {0, 5, 2}, {10, 5, 2}, {10, 0, 2}});
  const auto op = std::unique_ptr<VekTopSweepVolume>(
      VekCreateTopSweepVolume(&factory, &top_data, &wire, reference, target, Translation(40 * kY)));
  EXPECT_EQ(op->GetOpVersion(), 13);
  const auto loaded = Reload(*op);
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->GetToolBody(), nullptr);
  // The loaded operator has a body of its own rather than a pointer to the wire. Four points make
  // an open polyline, hence three edges.
  EXPECT_NE(loaded->GetToolBody(), &wire);
  EXPECT_EQ(loaded->GetToolBody()->GetEdges().size(), 3u);
  ExpectSamePlane(loaded->GetReferencePlane(), reference);
  ExpectSamePlane(loaded->GetAxisPlane(), target);
  ExpectLoadsOnlyWhole(*op, VekLoadVekTopSweepVolume, 1, 1);

  // Without the body declared, the stream is one of a profile operator with a body version: nothing is built.
  const auto bodiless = ProfileForm();
  bodiless->SetOpVersion(13);
  EXPECT_EQ(Reload(*bodiless), nullptr);
}

TEST_F(SweepVolumeOperatorTest, VersionsOutsideTheKnownOnesAreRefused) {
  // The values lie on both sides of the versions 1 to 13 used in this suite, with 0 and 14 right
  // next to the ends. Setting and writing such a version goes through; the refusal shows only as a
  // null on loading.
  for (const short version : {0, 14, -3}) {
    const auto op = ProfileForm();
    op->SetOpVersion(version);
    EXPECT_EQ(Reload(*op), nullptr) << version;
  }
}

TEST_F(SweepVolumeOperatorTest, TheDumpListsTheProfileAndTheAxis) {
  const auto op = ProfileForm();
  // The capture has to exist before the dump, as it collects what is written to the output.
  const VekTraceCapture traces;
  op->Dump(VekNoxOutput::GetOut());
  const std::string text = traces.GetText();
  // Each line is searched for separately, so their order is not checked, but the leading blanks
  // count. Points and radii are numbered from 1: point 4 is the last of the profile. The axis (1,
  // 0, 0) is the first direction of the default plane.
  for (const char* line : {"Volumetric sweeping operator", "  Point 4 : (10, 0)", "  radius 1 : 1",
                           " Axisymmetric body axis direction : (1, 0, 0)"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

}  // namespace
