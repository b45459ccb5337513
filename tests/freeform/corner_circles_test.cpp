#include <vek/freeform/corner/corner_circles.h>
#include <vek/geometry/curves.h>

#include <cmath>

#include "kit/fixtures.h"

namespace {

const VekMathPlane kGround({0, 0, 0}, {1, 0, 0}, {0, 1, 0});

VekCornerTrack Track(const VekCurve& curve) { return VekCornerTrack(curve, curve.GetLimits(), 1, kGround); }

/// The distance from a point to a curve within its limits, by dense sampling.
double SampledDistance(const VekCurve& curve, const VekMathPoint2D& point) {
  double best = std::numeric_limits<double>::infinity();
  const VekCrvLimits limits = curve.GetLimits();
  for (int i = 0; i <= 200000; ++i) {
    const VekMathPoint at = curve.EvalPoint(limits.low + (limits.high - limits.low) * i / 200000);
    best = std::min(best, std::hypot(at.x - point.x, at.y - point.y));
  }
  return best;
}

class CornerCirclesTest : public KernelTest {};

TEST_F(CornerCirclesTest, CirclesTangentToThreeCirclesAreApolloniusCircles) {
  // Unit circles on an equilateral triangle of side 4 about the origin.
  const double d = 4 / std::sqrt(3.0);
  std::vector<VekCurve*> circles;
  for (int k = 0; k < 3; ++k) {
    const double a = kPi / 2 + 2 * kPi * k / 3;
    circles.push_back(factory.CreateCircle(VekMathPlane({d * std::cos(a), d * std::sin(a), 0}, kX, kY), 1));
  }
  for (const int side : {-1, 1}) {
    const std::vector<VekCircleRelation> relations = {VekCircleRelation::Tangent(Track(*circles[0]), side),
                                                      VekCircleRelation::Tangent(Track(*circles[1]), side),
                                                      VekCircleRelation::Tangent(Track(*circles[2]), side)};
    const std::vector<VekCornerCircle> found = VekSolveCornerCircles(relations, std::nullopt, 1e-3);
    // Outside the unit circles (their left is inside) the circle that touches all three, inside them the one that
    // holds all three.
    const double expected = side < 0 ? d - 1 : d + 1;
    const auto match = std::find_if(found.begin(), found.end(), [&](const VekCornerCircle& circle) {
      return std::hypot(circle.center.x, circle.center.y) < 1e-6 && std::abs(circle.radius - expected) < 1e-6;
    });
    EXPECT_NE(match, found.end()) << "side " << side;
    // A limit ends the search as soon as it is passed.
    EXPECT_EQ(VekSolveCornerCircles(relations, std::nullopt, 1e-3, 0).size(), 1u);
    EXPECT_EQ(VekSolveCornerCircles(relations, std::nullopt, 1e-3, found.size()).size(), found.size());
    // Every circle found touches each unit circle: its centre lies at r + 1 or |r - 1| from theirs.
    for (const VekCornerCircle& circle : found) {
      for (const VekCurve* unit : circles) {
        const VekMathPoint center = unit->GetStartPoint() - kX;
        const double distance = std::hypot(circle.center.x - center.x, circle.center.y - center.y);
        EXPECT_NEAR(std::min(std::abs(distance - circle.radius - 1), std::abs(distance - std::abs(circle.radius - 1))),
                    0, 1e-6);
      }
    }
  }
}

TEST_F(CornerCirclesTest, CircleOfARadiusTangentToASplineAndALine) {
  // y = x^2 on [-1, 1] as a NURBS, and the line y = 1.2.
  VekCurve& parabola = CurveOf(Bezier({{-1, 1, 0}, {0, -1, 0}, {1, 1, 0}}));
  VekCurve& line = *factory.CreateLine(VekMathPoint{-3, 1.2, 0}, VekMathPoint{3, 1.2, 0});
  // Above the parabola (its left, as it runs towards +x) and below the line (its right).
  const VekCircleRelation relations[2] = {VekCircleRelation::Tangent(Track(parabola), 1),
                                          VekCircleRelation::Tangent(Track(line), -1)};
  const std::vector<VekCornerCircle> found = VekSolveCornerCircles(relations, 0.5, 1e-3);
  // Two, mirrored about the y axis.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NEAR(found[0].center.x, -found[1].center.x, 1e-9);
  for (const VekCornerCircle& circle : found) {
    EXPECT_NEAR(circle.center.y, 0.7, 1e-9);
    EXPECT_NEAR(SampledDistance(parabola, circle.center), 0.5, 1e-6);
    EXPECT_NEAR(circle.contacts[1].y, 1.2, 1e-9);
  }
  // A limit of one ends the search at the second circle; a limit of two lets it finish.
  EXPECT_EQ(VekSolveCornerCircles(relations, 0.5, 1e-3, 1).size(), 2u);
  EXPECT_EQ(VekSolveCornerCircles(relations, 0.5, 1e-3, 2).size(), 2u);
  EXPECT_EQ(VekSolveCornerCircles(relations, 0.5, 1e-3, 0).size(), 1u);
}

TEST_F(CornerCirclesTest, TangentAtAPointAndThroughAnother) {
  const VekCircleRelation relations[2] = {VekCircleRelation::TangentAt({0, 0}, {1, 0}, 1),
                                          VekCircleRelation::Through({0, 2})};
  const std::vector<VekCornerCircle> found = VekSolveCornerCircles(relations, std::nullopt, 1e-3);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].center.x, 0, 1e-9);
  EXPECT_NEAR(found[0].center.y, 1, 1e-9);
  EXPECT_NEAR(found[0].radius, 1, 1e-9);
  // On the other side of the tangent there is none.
  const VekCircleRelation below[2] = {VekCircleRelation::TangentAt({0, 0}, {1, 0}, -1),
                                      VekCircleRelation::Through({0, 2})};
  EXPECT_TRUE(VekSolveCornerCircles(below, std::nullopt, 1e-3).empty());
  // Two relations do not fix a circle of free radius tangent to two curves.
  VekCurve& line = *factory.CreateLine(VekMathPoint{0, 0, 0}, VekMathPoint{1, 0, 0});
  const VekCircleRelation loose[2] = {VekCircleRelation::Tangent(Track(line), 1),
                                      VekCircleRelation::Tangent(Track(line), -1)};
  EXPECT_THAT([&] { VekSolveCornerCircles(loose, std::nullopt, 1e-3); }, ThrowsKey("GeoOpInCircleRelations"));
}

/// Whether the circles found are exactly the expected ones (centre, radius), in any order, within 1e-9.
testing::AssertionResult SameCircles(const std::vector<VekCornerCircle>& found,
                                     const std::vector<std::pair<VekMathPoint2D, double>>& expected) {
  if (found.size() != expected.size())
    return testing::AssertionFailure() << found.size() << " circles for " << expected.size();
  for (const auto& [center, radius] : expected) {
    const bool matched = std::any_of(found.begin(), found.end(), [&](const VekCornerCircle& circle) {
      return circle.center.DistanceTo(center) < 1e-9 && std::abs(circle.radius - radius) < 1e-9;
    });
    if (!matched) return testing::AssertionFailure() << "none at (" << center.x << ", " << center.y << ") r " << radius;
  }
  return testing::AssertionSuccess();
}

TEST_F(CornerCirclesTest, CirclesTangentToTwoAxesAndACircleAreTheRootsOfAQuadratic) {
  // The x axis and the y axis over [-10, 10], run along +x and +y, and the unit circle about (3, 3), counter-clockwise.
  VekCurve& x_axis = *factory.CreateLine(VekMathPoint{-10, 0, 0}, VekMathPoint{10, 0, 0});
  VekCurve& y_axis = *factory.CreateLine(VekMathPoint{0, -10, 0}, VekMathPoint{0, 10, 0});
  VekCurve& circle = *factory.CreateCircle(VekMathPlane({3, 3, 0}, kX, kY), 1);
  for (const int a : {-1, 1}) {
    for (const int b : {-1, 1}) {
      for (const int c : {-1, 1}) {
        SCOPED_TRACE(testing::Message() << "sides " << a << " " << b << " " << c);
        // The centre (-b r, a r) lies |1 - c r| from (3, 3): r^2 + (6 b - 6 a + 2 c) r + 17 = 0, the contacts on
        // the axes at -b r and a r, which must lie within them.
        std::vector<std::pair<VekMathPoint2D, double>> expected;
        const double p = 6 * b - 6 * a + 2 * c;
        const double disc = p * p - 4 * 17;
        for (const double sign : {-1.0, 1.0}) {
          const double r = (-p + sign * std::sqrt(std::max(disc, 0.0))) / 2;
          if (disc >= 0 && r > 0 && r <= 10) expected.push_back({{-b * r, a * r}, r});
        }
        const VekCircleRelation relations[3] = {VekCircleRelation::Tangent(Track(x_axis), a),
                                                VekCircleRelation::Tangent(Track(y_axis), b),
                                                VekCircleRelation::Tangent(Track(circle), c)};
        EXPECT_TRUE(SameCircles(VekSolveCornerCircles(relations, std::nullopt, 1e-3), expected));
      }
    }
  }
}

TEST_F(CornerCirclesTest, CirclesTangentToThreeLinesAreTheInAndExcircles) {
  // The sides of the triangle (0, 0), (4, 0), (0, 3), run counter-clockwise and drawn out far beyond it: each circle
  // tangent to all three lies in one of the four regions that touch every side, on one side of each line.
  VekCurve& bottom = *factory.CreateLine(VekMathPoint{-100, 0, 0}, VekMathPoint{100, 0, 0});
  VekCurve& slope = *factory.CreateLine(VekMathPoint{4 + 80, -60, 0}, VekMathPoint{4 - 80, 60, 0});
  VekCurve& upright = *factory.CreateLine(VekMathPoint{0, 100, 0}, VekMathPoint{0, -100, 0});
  std::vector<VekCornerCircle> all;
  for (const int a : {-1, 1}) {
    for (const int b : {-1, 1}) {
      for (const int c : {-1, 1}) {
        const VekCircleRelation relations[3] = {VekCircleRelation::Tangent(Track(bottom), a),
                                                VekCircleRelation::Tangent(Track(slope), b),
                                                VekCircleRelation::Tangent(Track(upright), c)};
        const std::vector<VekCornerCircle> found = VekSolveCornerCircles(relations, std::nullopt, 1e-3);
        EXPECT_LE(found.size(), 1u);
        all.insert(all.end(), found.begin(), found.end());
      }
    }
  }
  // The incircle, and the excircles of radius area / (s - side), s = 6 being half the perimeter.
  EXPECT_TRUE(SameCircles(all, {{{1, 1}, 1}, {{6, 6}, 6}, {{3, -3}, 3}, {{-2, 2}, 2}}));
}

}  // namespace
