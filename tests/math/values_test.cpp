/*
 * Pins down the conventions of the basic geometric values: vectors, planes, lines, circles, boxes,
 * transformations, quaternions, tolerances and their stream format. The inputs are chosen so that
 * results are short numbers, and many are compared exactly, which makes a rounding error a
 * failure. Degenerate input has a defined outcome in these tests: a default such as angle 0, an
 * empty optional, a false return, or an exception when reading from a stream.
 */
#include <gtest/gtest.h>
#include <vek/base/error.h>
#include <vek/base/stream.h>
#include <vek/math/circle.h>
#include <vek/math/line2d.h>
#include <vek/math/quaternion.h>
#include <vek/math/tolerance.h>
#include <vek/math/transformation.h>
#include <vek/math/transformation2d.h>
#include <vek/math/value_stream.h>

namespace {

using Point = VekMathPoint;
using Vector = VekMathVector;
using Transformation = VekMathTransformation;

TEST(VectorTest, AnglesFollowTheirConventions) {
  // GetAngleTo answers in radians and AngleTo in degrees.
  EXPECT_EQ(VekMathI.GetAngleTo(VekMathJ), VekPIBY2);
  EXPECT_EQ(VekMathI.AngleTo(-VekMathI), 180);
  EXPECT_EQ(Vector(-1, -1, -1).GetAngleTo({}), 0);
  EXPECT_DOUBLE_EQ(VekMathI.GetAngleTo(-VekMathJ, VekMathK), 1.5 * VekPI);
  // The true angle is 2pi - 1e-20, which rounds to 2pi itself. The result must still stay below,
  // so that angles about an axis keep to the range from 0 up to but not including 2pi.
  EXPECT_LT(VekMathI.GetAngleTo({1, -1e-20, 0}, VekMathK), Vek2PI);
  EXPECT_EQ(VekMathVector2D(1, 0).GetAngleTo({0, -1}), -VekPIBY2);
  // Angles in the plane are signed, and a half turn counts as +pi, not -pi.
  EXPECT_EQ(VekMathVector2D(-1, 0).GetAngleTo({1, 0}), VekPI);
}

TEST(VectorTest, ANullVectorStaysNullButHasADirection) {
  EXPECT_EQ(Vector().Normalized(), Vector());
  // A direction must have unit length, so a null vector is replaced by the x axis instead of
  // staying null.
  EXPECT_EQ(VekMathDirection(Vector()), VekMathI);
}

TEST(PlaneTest, KeepsItsFirstDirectionAndRefusesParallelOnes) {
  VekMathPlane plane;
  // The first direction is kept as J. The normal is the cross product (0, 2, 0) x (3, 5, 0) = (0,
  // 0, -6), which points along -K.
  ASSERT_TRUE(plane.Set({0, 0, 1}, {0, 2, 0}, {3, 5, 0}));
  EXPECT_EQ(plane.GetFirstDirection(), VekMathJ);
  EXPECT_EQ(plane.GetNormal(), -VekMathK);
  EXPECT_FALSE(plane.Set({}, {1, 1, 0}, {-2, -2, 0}));
  // The refused call above passed another origin, so this shows that a failed Set leaves the plane
  // as it was.
  EXPECT_EQ(plane.GetOrigin(), Point(0, 0, 1));
  EXPECT_EQ(plane.Intersect(VekMathLine(VekMathO, Point(4, 0, 4))), 0.25);

  const VekMathPlane slanted({1, 2, 3}, Vector(1, 2, 2));
  const Point common = plane.Intersect(slanted)->EvalPoint(7);
  // The parameter 7 is arbitrary: every point of the common line must lie on both planes.
  EXPECT_NEAR(plane.DistanceTo(common) + slanted.DistanceTo(common), 0, 1e-12);
}

TEST(LineTest, SegmentsMeetOnlyWithinTheirRanges) {
  const VekMathLine line(VekMathO, Point(4, 0, 0)), other(Point(1, -1, 0), Point(1, 1, 0));
  const auto hit = line.Intersect({0, 1}, other, {0, 1}, 1e-9);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->on_this, 0.25);
  EXPECT_EQ(hit->on_other, 0.5);
  EXPECT_FALSE(line.Intersect({0.5, 1}, other, {0, 1}, 1e-9));
  // These segments lie on one line and overlap from x = 3 to x = 4, which counts as meeting
  // although there is no single crossing point.
  EXPECT_TRUE(line.Intersect({0, 1}, VekMathLine(Point(9, 0, 0), Point(3, 0, 0)), {0, 1}, 1e-9));

  const VekMathLine2D flat({0, 0}, VekMathVector2D(4, 0));
  EXPECT_EQ(flat.Intersect({{1, -1}, VekMathPoint2D(1, 3)})->on_other, 0.25);
  EXPECT_FALSE(flat.Intersect({{0, 1}, VekMathVector2D(-1, 0)}));
}

TEST(CircleTest, MeetsLinesAndCirclesInAndAcrossItsPlane) {
  // The three points are at distance 5 from the origin, so the circle has radius 5 there.
  const VekMathCircle circle = *VekMathCircle::Through({5, 0, 0}, {0, 5, 0}, {-3, -4, 0});
  EXPECT_NEAR(circle.GetCenter().DistanceTo(VekMathO), 0, 1e-12);
  // The height 9 is ignored, since the angle is measured on the projection into the plane of the
  // circle.
  EXPECT_NEAR(circle.GetAngle({0, 1, 9}), VekPIBY2, 1e-12);

  const auto secant = circle.Intersect(VekMathLine({3, 0, 0}, VekMathJ), 1e-6);
  ASSERT_EQ(secant.size(), 2u);
  // The line x = 3 cuts the circle at y = 4 and y = -4. The second result belongs to y = -4, which
  // has the larger angle of the two.
  EXPECT_NEAR(circle.EvalPoint(secant[1]).DistanceTo({3, -4, 0}), 0, 1e-12);
  EXPECT_EQ(circle.Intersect(VekMathLine({0, 5, 0}, VekMathI), 1e-6).size(), 1u);
  EXPECT_EQ(circle.Intersect(VekMathLine({3, 4, 0}, VekMathK), 1e-6).size(), 1u);
  EXPECT_EQ(circle.Intersect(VekMathLine({3, 0, 1}, VekMathJ), 1e-6).size(), 0u);
  EXPECT_EQ(circle.Intersect(VekMathCircle({{6, 0, 0}, VekMathK}, 5), 1e-6).size(), 2u);
  // The centres are 8 = 5 + 3 apart, so the circles touch and must give one point, not two nearly
  // equal ones.
  EXPECT_EQ(circle.Intersect(VekMathCircle({{8, 0, 0}, VekMathK}, 3), 1e-6).size(), 1u);
  EXPECT_EQ(circle.Intersect(VekMathCircle({VekMathO, VekMathJ}, 5), 1e-6).size(), 2u);
}

TEST(BoxTest, FlatIsNotEmptyAndTouchingCounts) {
  // The corners are given in reverse order and have the same z, so the box must sort them and may
  // have no thickness.
  const VekMathBox flat({2, 2, 0}, {0, 0, 0}), empty;
  EXPECT_FALSE(flat.IsEmpty());
  EXPECT_TRUE(empty.Inflated(5).IsEmpty());
  EXPECT_FALSE(flat.IsIntersecting(empty, 1) || empty.IsIntersecting(flat, 1));
  EXPECT_TRUE(flat.IsIntersecting(VekMathBox(2, 3, 2, 3, 0, 1)));
  // This segment runs along x + y = 4 and touches the box at its corner (2, 2). The next one runs
  // along x + y = 4.1 and misses, although its own bounding box overlaps this one.
  EXPECT_TRUE(flat.IsIntersecting({1, 3, 0}, Point(3, 1, 0)));
  EXPECT_FALSE(flat.IsIntersecting({1.1, 3, 0}, Point(3, 1.1, 0)));
  // The gaps are 3 in x, 0 in y and 4 in z, giving 5.
  EXPECT_EQ(flat.DistanceTo(Point(5, 1, 4)), 5);
  EXPECT_FALSE(VekMathBox2D(0, 2, 0, 2).IsIntersecting({1.1, 3}, VekMathPoint2D(3, 1.1)));
}

TEST(TransformationTest, QuarterTurnsComposeAndInvertExactly) {
  // The floating-point cosine of pi/2 is about 6e-17, so the exact comparisons below need quarter
  // turns to yield true zeros.
  const Transformation turn = Transformation::Rotation({VekMathO, VekMathK}, VekPIBY2);
  const Transformation both = turn * Transformation::Translation({1, 0, 0});
  // The right factor acts first: the origin moves to (1, 0, 0) and is then turned to (0, 1, 0).
  EXPECT_EQ(both * VekMathO, Point(0, 1, 0));
  EXPECT_EQ(*both.ComputeInverse() * both, Transformation());
  EXPECT_EQ(turn.GetMatrix(), VekMath3x3Matrix(0, -1, 0, 1, 0, 0, 0, 0, 1));
  EXPECT_FALSE(Transformation::Scaling({}, 0).ComputeInverse());
}

TEST(TransformationTest, AxesOfDifferentHandsGiveAMirror) {
  const VekMathAxis from = VekMathAxis::FromThird({1, 2, 3}, {1, 1, 1});
  // J, I, K form a left-handed frame, while the source frame is right-handed, so the map has to
  // mirror.
  const VekMathAxis to({4, 0, 0}, VekMathJ, VekMathI, VekMathK);
  const Transformation map = Transformation::AxisToAxis(from, to);
  EXPECT_TRUE(map.IsMirroring() && map.IsIsometry());
  // Local coordinates carry over: (4, 0, 0) + 1 * J + 2 * I + 3 * K = (6, 1, 3).
  EXPECT_NEAR((map * from.ToGlobal(Point(1, 2, 3))).DistanceTo({6, 1, 3}), 0, 1e-12);
  EXPECT_FALSE(Transformation::Scaling({}, 2).IsIsometry());
}

TEST(TransformationTest, ThreePointsGiveAnyAffineMap) {
  const auto map = VekMathTransformation2D::ThreePoints({{{1, 1}, {2, 1}, {1, 3}}}, {{{0, 0}, {0, 3}, {5, 5}}});
  // (2, 3) is the first point plus both edge vectors, so its image is (0, 0) + (0, 3) + (5, 5) =
  // (5, 8).
  EXPECT_EQ(*map * VekMathPoint2D(2, 3), VekMathPoint2D(5, 8));
  EXPECT_TRUE((*map->ComputeInverse() * *map).IsIdentity());
  // Points on one line do not determine an affine map.
  EXPECT_FALSE(VekMathTransformation2D::ThreePoints({{{0, 0}, {1, 1}, {2, 2}}}, {}));
}

TEST(QuaternionTest, GivesBackTheTurnOfAMatrix) {
  for (const VekMathDirection& axis : {VekMathK, VekMathDirection(3, -1, 2), VekMathDirection(-1, 4, 0)}) {
    for (double angle : {0.3, VekPI, 1.5 * VekPI, 6.0}) {
      const auto turn = VekMathQuaternion::RotMatrixToQuaternion(VekMath3x3Matrix::Rotation(axis, angle));
      // A matrix cannot tell a turn by 6.0 about an axis from one by 0.28 about the opposite axis,
      // so the conversion has to settle on one of the two. The axes used here have a positive last
      // nonzero component and must come back with that sign.
      EXPECT_NEAR(turn.GetRotationData().angle, angle, 1e-12);
      EXPECT_NEAR(turn.GetRotationData().axis.Dot(axis), 1, 1e-12);
      EXPECT_NEAR((turn.GetMatrix() * VekMathI - VekMathI.Rotated(axis, angle)).Norm(), 0, 1e-12);
    }
  }
  // Half way from 6 to 1 the long way round is 3.5. The short way passes 2pi and ends at 2pi + 1,
  // so its middle is 3.5 + pi, which is 3.5 - pi after a full turn.
  EXPECT_NEAR(VekMathQuaternion(VekMathK, 6).Slerp({VekMathK, 1}, 0.5).GetRotationData().angle, 3.5 - VekPI, 1e-12);
}

TEST(ToleranceTest, LengthsFollowTheScale) {
  const VekTolerance small(VekTolerance::ConvertScaleToScaleCategory(0.002));
  EXPECT_DOUBLE_EQ(small.Resolution(), 1e-6);
  // The scale changes lengths alone, as angles have no unit of length.
  EXPECT_EQ(small.AngularResolution(), VekGetDefaultTolerance().AngularResolution());
}

TEST(ValueStreamTest, ValuesComeBackBitForBitAndBadOnesAreRejected) {
  const VekMathPlane plane({1, 2, 3}, Vector(0.3, 0.7, -0.1));
  const Transformation map = Transformation::Reflection(plane);
  VekNoxStream out;
  VekWrite(out, plane);
  VekWrite(out, map);
  VekWrite(out, VekMathBox());
  VekWrite(out, Vector(2, 0, 0));
  VekWrite(out, Point(NAN, 0, 0));

  // Values must be read in the order in which they were written.
  VekNoxStream in(out.GetBytes());
  EXPECT_EQ(VekRead<VekMathPlane>(in).GetSecondDirection(), plane.GetSecondDirection());
  EXPECT_EQ(VekRead<Transformation>(in), map);
  EXPECT_TRUE(VekRead<VekMathBox>(in).IsEmpty());
  // The bytes hold the vector (2, 0, 0), which is not of unit length and so must not be accepted
  // as a direction.
  EXPECT_THROW(VekRead<VekMathDirection>(in), VekException);
  EXPECT_THROW(VekRead<Point>(in), VekException);
}

}  // namespace
