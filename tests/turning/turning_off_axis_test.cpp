/*
 * Checks the turning profile of bodies that lie wholly to one side of the axis, where the section
 * comes back as one closed wire, and checks that a truncated recording of the operator does not
 * load. Both tests pass the axis explicitly.
 */
#include <korvex/turning/turning_profile.h>
#include <vek/base/error.h>
#include <vek/base/stream.h>
#include <vek/math/transformation.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <numbers>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/replay.h"
#include "kit/validity.h"

VEK_LOADER(VekTurningProfile);

namespace {

class TurningOffAxis : public KernelTest {};

// A body that keeps clear of the axis has a section that the axis does not cut: the profile is its whole outline.
TEST_F(TurningOffAxis, ABodyBesideTheAxisGivesItsWholeSection) {
  VekBody& ball = Sphere({100, 0, 0}, 10);
  // The 10 x 20 rectangle revolved about z gives a cylinder of radius 10, so its section through
  // the axis is 20 x 20 with outline 80; the ball's is a great circle, 2 pi 10.
  VekBody& cylinder = Moved(Revolve(Face(Polygon({kOrigin, {10, 0, 0}, {10, 0, 20}, {0, 0, 20}}))),
                            VekMathTransformation::Translation({100, 0, 0}));
  struct Case {
    VekBody* body;
    double length;
  };
  for (const Case& c : {Case{&ball, 20 * std::numbers::pi}, Case{&cylinder, 80}}) {
    // Without a given axis the cylinder's own, at x = 100, would be used and would cut the section
    // open.
    const std::unique_ptr<VekTurningProfileOpe> op(
        VekCreateTurningProfileOpe(&factory, &top_data, c.body, VekMathAxis()));
    VekBody& profile = Run(op);
    EXPECT_THAT(profile, IsValidWire());
    // GetSingleWire below relies on there being exactly one wire.
    ASSERT_EQ(profile.GetWires().size(), 1u);
    EXPECT_TRUE(profile.GetSingleWire()->IsClosed());
    EXPECT_NEAR(Length(profile), c.length, 1e-6 * c.length);
    for (const VekEdge* edge : profile.GetEdges()) EXPECT_NEAR(edge->GetMidPoint().y, 0, 1e-9);
  }
}

TEST_F(TurningOffAxis, AStreamCutAnywhereLoadsNothing) {
  VekBody& ball = Sphere({100, 0, 0}, 10);
  const std::unique_ptr<VekTurningProfileOpe> op(
      VekCreateTurningProfileOpe(&factory, &top_data, &ball, VekMathAxis({0, 0, 5}, kX, kY, kZ)));
  ExpectLoadsOnlyWhole(*op, VekLoadVekTurningProfile, 1, 2);
}

}  // namespace
