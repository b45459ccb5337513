#include <korvex/turning/turning_profile.h>
#include <vek/base/error.h>
#include <vek/math/transformation.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/topology/topology.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/validity.h"

namespace {

constexpr double kPi = std::numbers::pi;

class TurningBreak : public KernelTest {
 protected:
  /// The profile of `body` about `axis`, or null with the key of the error in `key`.
  VekBody* ProfileOf(VekBody& body, const VekMathAxis& axis, std::string& key) {
    const std::unique_ptr<VekTurningProfileOpe> op(VekCreateTurningProfileOpe(&factory, &top_data, &body, axis));
    VekBody* profile = nullptr;
    const VekRef<VekError> error = VekCatch([&] { profile = &op->RunForResult(); });
    if (error) key = error->GetKey();
    return profile;
  }
};

// Bodies through the axis and beside it, one of several solids, one turned about the global x direction: each profile
// is its meridian, in the plane of the axis and x (z for an axis along x), on the side of positive x (z).
TEST_F(TurningBreak, GivesTheMeridianOfEachTurnedBody) {
  VekBody& ball = Sphere(kOrigin, 10);
  VekBody& ring = Torus(kOrigin, kZ, 30, 10);
  VekBody& pair = Group({Cylinder(kOrigin, {0, 0, 10}, 5), Cylinder({0, 0, 20}, {0, 0, 10}, 5)});
  struct Case {
    const char* name;
    VekBody* body;
    VekMathAxis axis;
    std::size_t wires;
    bool closed;
    double length;
  };
  const VekMathAxis about_x(kOrigin, kY, kZ, kX);
  for (const Case& c : {Case{"ball about x", &ball, about_x, 1, false, 10 * kPi},
                        Case{"ring about its axis", &ring, VekMathAxis(), 1, true, 20 * kPi},
                        Case{"two cylinders on one axis", &pair, VekMathAxis(), 2, false, 40}}) {
    SCOPED_TRACE(c.name);
    std::string key;
    VekBody* profile = ProfileOf(*c.body, c.axis, key);
    ASSERT_NE(profile, nullptr) << key;
    EXPECT_THAT(*profile, IsValidWire());
    ASSERT_EQ(profile->GetWires().size(), c.wires);
    for (const VekWire* wire : profile->GetWires()) EXPECT_EQ(wire->IsClosed(), c.closed);
    EXPECT_NEAR(Length(*profile), c.length, 1e-6 * c.length);
    const VekMathVector side = c.axis.GetThirdDirection() == kX ? kZ : kX;
    for (const VekMathPoint& point : SampleEdges(*profile)) {
      EXPECT_NEAR(point.y, 0, 1e-9);
      EXPECT_GT(point.AsVector().Dot(side), -1e-9);
    }
  }
}

// Bodies that the half plane cuts through cones, spheres, tori and flat faces, across the axis, beside it or touching
// it, with the length of the outline worked out by hand. The profile lies in the plane of the axis and x, on the side
// of x.
TEST_F(TurningBreak, GivesTheOutlineOfWhatTheHalfPlaneCuts) {
  const VekMathAxis z;
  // The plane through the corner (10, 3, 5) cuts the lying cylinder in an ellipse of semi-axes sqrt(109) and 3.
  const double ellipse = std::sqrt(109.0);
  const double eccentricity = std::sqrt(1 - 9 / (ellipse * ellipse));
  const VekMathDirection tilt(1, 1, 0);
  struct Case {
    const char* name;
    VekBody* body;
    VekMathAxis axis;
    bool closed;
    double length;
  };
  const Case cases[] = {
      {"frustum", &Cone(kOrigin, {0, 0, 10}, 5, 2), z, false, 5 + std::sqrt(109.0) + 2},
      {"cone, apex up", &Cone(kOrigin, {0, 0, 10}, 5, 0), z, false, 5 + std::sqrt(125.0)},
      {"cone, apex down", &Cone(kOrigin, {0, 0, 10}, 0, 5), z, false, 5 + std::sqrt(125.0)},
      {"frustum about a skew axis",
       &Moved(Cone(kOrigin, {0, 0, 10}, 5, 2), VekMathTransformation::Rotation({kOrigin, tilt}, 1)),
       VekMathAxis::FromThird(kOrigin, kZ.Rotated(tilt, 1)), false, 5 + std::sqrt(109.0) + 2},
      // The chosen corner is (-3, y, 20): the half plane leaves the box sqrt(13) from the axis.
      {"box across the axis", &Box({-3, -2, 0}, {10, 2, 20}), z, false, 20 + 2 * std::sqrt(13.0)},
      {"ball across the axis", &Sphere({3, 0, 0}, 5), z, false, 5 * (2 * kPi - 2 * std::acos(0.6))},
      {"ball touching the axis", &Sphere({5, 0, 0}, 5), z, true, 10 * kPi},
      {"cylinder along the axis, touching it", &Cylinder({5, 0, 0}, {0, 0, 10}, 5), z, false, 30},
      {"ball without its top",
       &Run(VekNoxCreateDynBoolean(factory, top_data, VekDynBooleanType::kRemoval, Sphere(kOrigin, 10),
                                   Box({-20, -20, 5}, {20, 20, 20}))),
       z, false, 20 * kPi / 3 + std::sqrt(75.0)},
      {"cylinder lying across the axis", &Cylinder({-10, 0, 5}, {20, 0, 0}, 3), z, false,
       2 * ellipse * std::comp_ellint_2(eccentricity)},
      // The disc that the ring closes in the plane is not outside the body.
      {"ring lying across the axis", &Torus({0, 0, 20}, kX, 10, 3), z, false, 13 * kPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string key;
    EXPECT_TRUE(LeavesNothingBehind([&] {
      VekBody* profile = ProfileOf(*c.body, c.axis, key);
      ASSERT_NE(profile, nullptr) << key;
      EXPECT_THAT(*profile, IsValidWire());
      ASSERT_EQ(profile->GetWires().size(), 1u);
      EXPECT_EQ(profile->GetSingleWire()->IsClosed(), c.closed);
      EXPECT_NEAR(Length(*profile), c.length, 1e-6 * c.length);
      const VekMathVector& along = c.axis.GetThirdDirection();
      const VekMathVector side = kX.Rejection(along).Normalized();
      for (const VekMathPoint& point : SampleEdges(*profile)) {
        EXPECT_NEAR(point.AsVector().Dot(along.Cross(side)), 0, 1e-9);
        EXPECT_GT(point.AsVector().Dot(side), -1e-9);
      }
      factory.Remove(profile);
    }));
  }
}

// A box about the axis of its middle is no turned body: the plane through the axis and a corner cuts it along two of
// its edges, and the profile is the outline of that diagonal section off the axis.
TEST_F(TurningBreak, OfABoxAboutItsMiddleIsItsDiagonalSection) {
  VekBody& box = Box({-5, -5, 0}, {5, 5, 10});
  const double volume = Volume(box);
  std::string key;
  VekBody* profile = ProfileOf(box, VekMathAxis(), key);
  ASSERT_NE(profile, nullptr) << key;
  EXPECT_THAT(*profile, IsValidWire());
  EXPECT_NEAR(Length(*profile), 10 + 10 * std::sqrt(2.0), 1e-6);
  // An axis that is no number, or has no direction, gives no profile but a keyed error, and leaves nothing behind.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const VekMathAxis& axis :
       {VekMathAxis({nan, 0, 0}), VekMathAxis(kOrigin, kX, kY, VekMathDirection::FromUnit({0, 0, nan})),
        VekMathAxis(kOrigin, kX, kY, VekMathDirection::FromUnit({0, 0, 0}))}) {
    std::string refusal;
    EXPECT_TRUE(LeavesNothingBehind([&] { EXPECT_EQ(ProfileOf(box, axis, refusal), nullptr); }));
    EXPECT_FALSE(refusal.empty());
  }
  EXPECT_THAT(box, IsValidSolid());
  EXPECT_EQ(Volume(box), volume);
}

// Boxes and cylinders placed at random about the axis, through it or beside it, tilted or not: each gives a valid wire
// in the plane of the axis and x, on the side of x, or a keyed error, and nothing stays in the factory.
TEST_F(TurningBreak, BodiesAtRandomAboutTheAxisGiveAWireOrAKeyedError) {
  std::mt19937 random(9);
  std::uniform_real_distribution<double> offset(-6, 6), size(1, 8), turn(-kPi, kPi);
  int wires = 0;  // every cylinder's, at least
  for (int trial = 0; trial < 24; ++trial) {
    SCOPED_TRACE(trial);
    // Drawn one by one: the order in which the arguments of a call are evaluated is not fixed.
    std::array<double, 6> draws{};
    for (std::size_t i = 0; i < draws.size(); ++i) draws[i] = i < 3 ? offset(random) : size(random);
    const VekMathPoint corner(draws[0], draws[1], draws[2]);
    const VekMathVector sides(draws[3], draws[4], draws[5]);
    const double angle = trial % 3 == 0 ? turn(random) : 0;
    const VekMathTransformation tilt = VekMathTransformation::Rotation({corner, VekMathDirection(1, 1, 0)}, angle);
    VekBody& body = trial % 2 ? Moved(Box(corner, corner + sides), tilt)
                              : Moved(Cylinder(corner, {0, 0, sides.y}, sides.z / 2), tilt);
    std::string key;
    EXPECT_TRUE(LeavesNothingBehind([&] {
      if (VekBody* profile = ProfileOf(body, VekMathAxis(), key)) {
        ++wires;
        EXPECT_THAT(*profile, IsValidWire());
        for (const VekMathPoint& point : SampleEdges(*profile)) {
          EXPECT_NEAR(point.y, 0, 1e-9);
          EXPECT_GT(point.x, -1e-9);
        }
        factory.Remove(profile);
      } else {
        // A box beside the axis, whose plane through the chosen corner only touches it, has no section.
        EXPECT_EQ(key, "TopOpIntEmptyResult");
        EXPECT_EQ(trial % 2, 1);
      }
    }));
  }
  EXPECT_GE(wires, 12);
}

}  // namespace
