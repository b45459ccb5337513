#include <vek/base/error.h>
#include <vek/geometry/curves/curve.h>

#include <cmath>
#include <numbers>

#include "sweep_fixture.h"

namespace {

using testing::DoubleNear;

/// Sweeps across the vertices at which the guide turns.
class CornerSweep : public SweepFixture {
 protected:
  /// A valid result of one shell, or an error that says where it fails; never anything else.
  void ExpectResultOrLocatedError(VekBody& profile, VekBody& guide) {
    SweepPtr sweep = Sweep(profile, guide);
    VekBody* result = nullptr;
    const VekRef<VekError> error = VekCatch([&] { result = &Run(sweep); });
    if (!error) {
      EXPECT_THAT(*result, IsValidShell());
      return;
    }
    ASSERT_FALSE(error->GetDiagnoses().empty()) << error->GetKey();
    EXPECT_FALSE(error->GetDiagnoses().front()->GetLocation().empty()) << error->GetKey();
  }
};

TEST_F(CornerSweep, ASquareBarIsMitredAtItsCorner) {
  VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
  VekBody& shell = Run(Sweep(CenteredRectangle(kOrigin, kY, kZ), guide));
  EXPECT_THAT(shell, IsValidShell());
  EXPECT_EQ(shell.GetNbDomains(), 1);
  EXPECT_EQ(shell.GetFaces().size(), 8u);
  // The mitre takes from the inside of the corner what it adds outside.
  EXPECT_THAT(Area(shell), IsAbout(8 * 40));

  VekBody& bar = Run(Sweep(Face(CenteredRectangle(kOrigin, kY, kZ)), guide));
  EXPECT_THAT(bar, IsValidSolid());
  EXPECT_THAT(Volume(bar), IsAbout(4 * 40));
}

TEST_F(CornerSweep, ATubeFollowsPolylinesOfAnyTurn) {
  const double inner = 30.0 / 180 * std::numbers::pi;
  const struct {
    const char* name;
    VekBody& guide;
    double length;
  } cases[] = {
      {"sharp", Polyline({{0, 0, 0}, {50, 0, 0}, {50 - 50 * std::cos(inner), 50 * std::sin(inner), 0}}), 100},
      {"out of plane", Polyline({{0, 0, 0}, {30, 0, 0}, {30, 30, 0}, {30, 30, 30}, {0, 30, 30}}), 120},
      {"closed", CenteredRectangle({20, 15, 0}, 20 * kX, 15 * kY), 140},
  };
  for (const auto& [name, guide, length] : cases) {
    SCOPED_TRACE(name);
    const VekMathPoint start = CurveOf(guide).GetStartPoint();
    const VekMathVector ahead = CurveOf(guide).EvalTangent(CurveOf(guide).GetLimits().low);
    VekBody& tube = Run(Sweep(Circle(start, ahead, 5), guide));
    EXPECT_THAT(tube, IsValidShell());
    EXPECT_EQ(tube.GetNbDomains(), 1);
    EXPECT_THAT(Area(tube), DoubleNear(10 * std::numbers::pi * length, 1e-3 * 10 * std::numbers::pi * length));
  }
}

TEST_F(CornerSweep, ACornerBetweenAnArcAndASplineLeavesNoGap) {
  VekBody& guide = Chain({Arc(kOrigin, 10, kPi / 2), Bezier({{0, 10, 0}, {0, 20, 0}, {10, 30, 0}, {20, 30, 0}})});
  VekBody& tube = Run(Sweep(Circle({10, 0, 0}, kY, 2), guide));
  EXPECT_THAT(tube, IsValidShell(factory.GetResolution()));
  EXPECT_EQ(tube.GetNbDomains(), 1);
  EXPECT_EQ(CountFreeEdges(tube), 4);
}

TEST_F(CornerSweep, TooShortOrFoldingGuidesAreLocatedErrors) {
  ExpectResultOrLocatedError(Circle(kOrigin, kX, 5), Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}}));
  ExpectResultOrLocatedError(Circle(kOrigin, kX, 5), Polyline({{0, 0, 0}, {20, 0, 0}, {0, 0.5, 0}}));
  ExpectResultOrLocatedError(Circle(kOrigin, kX, 5), Polyline({{0, 0, 0}, {20, 0, 0}, {0, 0, 0.01}}));
}

}  // namespace
