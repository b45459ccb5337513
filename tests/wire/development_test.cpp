/*
 * Unrolls surfaces around the z axis into a plane and wraps points back. Develop gives an x that
 * falls as z rises, measured along the meridian, and a y measured round the axis, both counted
 * from the given vertex. Wrap goes the other way and gives an empty result for points beyond the
 * shell. The creating functions return raw pointers, which the tests take over in unique_ptr.
 */
#include <korvex/wire/development.h>

#include "kit/fixtures.h"
#include "kit/measures.h"

namespace {

class DevelopmentTest : public KernelTest {
 protected:
  const VekVertex* VertexAt(const VekMathPoint& point) { return Point(point).GetVertices()[0]; }
  std::unique_ptr<VekSurTo2DGlobalDevDevMapping> Unroll(const VekBody& shell, const VekMathPoint& invariant) {
    return std::unique_ptr<VekSurTo2DGlobalDevDevMapping>(
        CreateDevDevMapping(&factory, &shell, true, VertexAt(invariant), axis));
  }

  const VekMathLine axis{kOrigin, kZ};
};

TEST_F(DevelopmentTest, CylinderUnrollsByItsRadius) {
  const std::unique_ptr<VekSurTo2DGlobalDevProjMapping> mapping(
      CreateDevProjMapping(&factory, true, VertexAt({4, 0, 1}), axis, 10));
  // The vertex lies at height 1 and the point at height 4, so x is 1 - 4 = -3. A quarter turn at
  // radius 10 is 5 pi.
  const VekMathPoint2D image = mapping->Develop({0, 7, 4});
  EXPECT_NEAR(image.x, -3, 1e-9);
  EXPECT_NEAR(image.y, 5 * kPi, 1e-9);
  // The point lay at radius 7 but comes back at radius 10, as developing projects it onto the
  // cylinder.
  EXPECT_THAT(*mapping->Wrap(image), IsAt({0, 10, 4}));
  EXPECT_THAT([&] { CreateDevProjMapping(&factory, true, VertexAt({4, 0, 1}), axis, -1); }, ThrowsId(0x20001));
}

TEST_F(DevelopmentTest, RevolvedSplineKeepsTheLengthsOfMeridianAndParallels) {
  const VekBody& profile = Spline({{10, 0, 0}, {14, 0, 10}, {9, 0, 20}, {12, 0, 30}});
  const VekBody& vase = Revolve(profile);
  // On the edges between the two halves, and inside them on either side of the axis.
  for (const double angle : {0.0, 1.0, 1.0 + kPi}) {
    const auto at = [&](double radius, double turn, double z) {
      return VekMathPoint(radius * std::cos(angle + turn), radius * std::sin(angle + turn), z);
    };
    const auto mapping = Unroll(vase, at(14, 0, 10));
    EXPECT_NEAR(mapping->Develop(at(10, 0, 0)).x - mapping->Develop(at(12, 0, 30)).x, Length(profile), 1e-3);
    const VekMathPoint2D image = mapping->Develop(at(9, 2, 20));
    // The point lies 2 radians round at radius 9, so y is 9 * 2 = 18, the length on its own
    // parallel and not on that of the vertex at radius 14.
    EXPECT_NEAR(image.y, 18, 1e-3);
    EXPECT_THAT(*mapping->Wrap(image), IsAt(at(9, 2, 20), 1e-3));
    EXPECT_FALSE(mapping->Wrap({100, 0}));
  }
}

TEST_F(DevelopmentTest, SphereUnrollsUpToItsPoles) {
  const auto mapping = Unroll(SkinOf(Sphere(kOrigin, 10)), {6, 8, 0});
  // The vertex is on the equator, so the pole is a quarter meridian away: 10 * pi / 2. The next
  // point lies below the equator, hence its positive x.
  EXPECT_NEAR(mapping->Develop({0, 0, 10}).x, -5 * kPi, 1e-3);
  EXPECT_NEAR(mapping->Develop({0, -6, -8}).x, 10 * std::asin(0.8), 1e-3);
  // The pole is at about 15.7, so 20 is past the end of the sphere.
  EXPECT_FALSE(mapping->Wrap({20, 0}));
}

TEST_F(DevelopmentTest, ShellThatFacesTheAxisFlipsTheFrame) {
  const VekBody& inwards = Reversed(Extrude(Circle(kOrigin, kZ, 10), 5 * kZ));
  for (const bool is_implicit : {true, false}) {
    VekMathAxis frame;
    // Neither start value is an expected result, so an output that is left unset shows up.
    int flip = -1;
    double sign = 0;
    GetSurTo2DDevDevAxis(&factory, &inwards, is_implicit, VertexAt({0, 10, 2}), axis, frame, flip, sign);
    EXPECT_EQ(sign, is_implicit ? -1 : 1);
    EXPECT_EQ(flip, is_implicit ? 0 : 1);
    // The sign and the flip differ between the two modes, but their product with the frame points
    // from the vertex towards the axis in both.
    EXPECT_THAT(sign * frame.GetThirdDirection(), IsAt({0, -1, 0}));
    EXPECT_TRUE(frame.IsRightHanded());
  }
}

TEST_F(DevelopmentTest, RefusesASectionOfManyWires) {
  // A half-plane through the axis meets the two coaxial tubes in two separate lines, which cannot
  // be unrolled as one section.
  const VekBody& tubes = Group({Extrude(Circle(kOrigin, kZ, 10), 5 * kZ), Extrude(Circle(kOrigin, kZ, 20), 5 * kZ)});
  const VekVertex* vertex = VertexAt({0, 10, 2});
  EXPECT_TRUE(FailsCleanly([&] { CreateDevDevMapping(&factory, &tubes, true, vertex, axis); },
                           "TopOpInWireDevelopOperator_ERR_8351"));
}

}  // namespace
