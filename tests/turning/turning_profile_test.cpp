#include <korvex/turning/turning_profile.h>
#include <vek/math/transformation.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/topology/replay/replay.h>
#include <vek/topology/topology.h>

#include "support/fixtures.h"
#include "support/measures.h"
#include "support/validity.h"

namespace {

constexpr const char* kInvalidData = "TopOpInInvalidInternalData";

class TurningProfile : public KernelTest {
 protected:
  using Operator = std::unique_ptr<VekTurningProfileOpe>;

  /// An outline in y = 0, turned about z, with its vertices 30 degrees off x.
  VekBody& Turned(const VekBody& outline) {
    return Moved(Revolve(Face(outline)), VekMathTransformation::Rotation({kOrigin, kZ}, 30_deg));
  }
  VekBody& Shaft() { return Turned(Polygon({kOrigin, {10, 0, 0}, {10, 0, 20}, {6, 0, 20}, {6, 0, 50}, {0, 0, 50}})); }
  VekBody& ShaftProfile() { return Polyline({kOrigin, {10, 0, 0}, {10, 0, 20}, {6, 0, 20}, {6, 0, 50}, {0, 0, 50}}); }

  Operator Profile(VekBody& body) { return Operator(VekCreateTurningProfileOpe(&factory, &top_data, &body)); }
  Operator Profile(VekBody& body, const VekMathAxis& axis) {
    return Operator(VekCreateTurningProfileOpe(&factory, &top_data, &body, axis));
  }
};

TEST_F(TurningProfile, OfAShaftIsOpenAndJournalled) {
  VekBody& shaft = Shaft();
  const Operator op = Profile(shaft);
  VekBody& profile = Run(op);
  ASSERT_THAT(profile, IsValidWire());
  EXPECT_FALSE(profile.GetSingleWire()->IsClosed());
  EXPECT_NEAR(Length(profile), 70, 1e-6);
  EXPECT_LT(ShapeDistance(profile, ShaftProfile()), 1e-6);
  EXPECT_EQ(op->BasicCheckJournal(), 0);
  for (VekEdge* edge : profile.GetEdges()) {
    const std::vector<VekCell*> origins = journal.FindFirsts<VekCell>(*edge);
    EXPECT_TRUE(std::ranges::all_of(origins, [&](VekCell* origin) { return shaft.Contains(*origin); }));
  }
  EXPECT_TRUE(LeavesNothingBehind([&] { factory.Remove(&Run(Profile(shaft))); }));
}

TEST_F(TurningProfile, OfATubeIsClosedAndACavityIsLeftOut) {
  VekBody& tube = Run(Profile(Turned(Polygon({{6, 0, 0}, {10, 0, 0}, {10, 0, 20}, {6, 0, 20}}))));
  EXPECT_TRUE(tube.GetSingleWire()->IsClosed());
  EXPECT_NEAR(Length(tube), 48, 1e-6);

  VekBody& hollow =
      Run(VekNoxCreateDynBoolean(factory, top_data, VekDynBooleanType::kRemoval, Shaft(), Sphere({0, 0, 10}, 3)));
  EXPECT_NEAR(Length(Run(Profile(hollow))), 70, 1e-6);
}

TEST_F(TurningProfile, FollowsAFreeFormMeridianAndReplaysWithItsAxis) {
  VekBody& meridian = Bezier({{8, 0, 0}, {16, 0, 10}, {2, 0, 20}, {9, 0, 30}});
  VekBody& vase = Turned(Chain({Line(kOrigin, {8, 0, 0}), meridian, Polyline({{9, 0, 30}, {0, 0, 30}, kOrigin})}));
  const Operator op = Profile(vase, VekMathAxis());
  const VekNoxReplayRecord record(*op);
  VekBody& profile = Run(op);
  EXPECT_LT(MaxDistance(meridian, profile), 0.002);
  EXPECT_NEAR(Length(profile), 17 + Length(meridian), 0.01);
  EXPECT_EQ(VekReplay(record.GetBytes()).verdict, VekReplayVerdict::kEqual);
}

TEST_F(TurningProfile, EndsOnTheSideOfXWhateverTheAxis) {
  for (const VekMathVector& direction : {-kZ, kY, VekMathVector(1, 2, -2) / 3, kX}) {
    const VekMathPoint origin(5, -7, 3);
    const VekMathVector side = direction == kX ? kZ : kX.Rejection(direction).Normalized();
    const VekMathAxis axis(origin, side, direction.Cross(side), direction);
    const VekMathTransformation placement = VekMathTransformation::Placement(axis);
    VekBody& profile = Run(Profile(Moved(Shaft(), placement), axis));
    EXPECT_LT(ShapeDistance(profile, Moved(ShaftProfile(), placement)), 1e-6)
        << direction.x << direction.y << direction.z;
  }
}

TEST_F(TurningProfile, OfARealPartIsAValidWire) {
  for (const char* name : {"screw.step", "Pump_Nut.brep"}) {
    VekBody& part = Model(name);
    const Operator op = Profile(part);
    EXPECT_THAT(Run(op), IsValidWire()) << name;
    EXPECT_EQ(op->BasicCheckJournal(), 0) << name;
  }
}

TEST_F(TurningProfile, RefusesWhatHasNoAxisOrNoVolume) {
  VekBody& box = Box(kOrigin, {1, 2, 3});
  VekBody& ball = Sphere(kOrigin, 5);
  EXPECT_TRUE(FailsCleanly([&] { Profile(box); }, kInvalidData));
  EXPECT_TRUE(FailsCleanly([&] { VekCreateTurningProfileOpe(&factory, &top_data, nullptr); }, kInvalidData));
  EXPECT_TRUE(FailsCleanly([&] { Profile(ball, VekMathAxis())->Run(); }, kInvalidData));
  EXPECT_EQ(Profile(SkinOf(Shaft()))->Run(), 1);
}

}  // namespace
