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

}  // namespace
