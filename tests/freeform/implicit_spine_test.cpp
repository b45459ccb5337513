#include <vek/freeform/swept/implicit_spine.h>

#include <cmath>

#include "chain_fixture.h"

namespace {

class ImplicitSpineTest : public ChainTest {
 protected:
  /// The largest gap, over samples of every arc, between a measure of the spine's points and the value it should have.
  static double Worst(const VekFrFCompositeCurve& spine, const std::function<double(const VekMathPoint&)>& gap) {
    double worst = 0;
    for (const VekFrFArc& arc : spine.GetArcs()) {
      for (int step = 0; step <= 64; ++step) worst = std::max(worst, gap(arc.EvalPoint(arc.limits.At(step / 64.0))));
    }
    return worst;
  }
};

/// Round a bend, a point imposed on the plane half way between two profiles is passed on the arc square to both
/// profile planes, wherever their centres lie in them: a spine that crossed the profiles at their centres would turn
/// far tighter near the point, and its normal planes would fold over the inner side of the bend.
TEST_F(ImplicitSpineTest, AnImposedPointLeadsTheSpineRoundTheArcThroughIt) {
  // The planes x = 0 and y = 10 meet on the line x = 0, y = 10; the imposed point lies 6 from it, half way round.
  constexpr double kRadius = 6;
  const VekMathPoint axis(0, 10, 0);
  const double half = kRadius * std::sqrt(0.5);
  for (const double offset : {0.0, 1.5, -1.0}) {
    SCOPED_TRACE(offset);
    VekFrFImplicitSpine input;
    input.sections = {Ccv(Circle({0, 10 - kRadius + offset, 0.5}, {1, 0, 0}, 1)),
                      VekMathPlane({half, 10 - half, 0}, VekMathVector(1, 1, 0).Normalized()),
                      Ccv(Circle({kRadius - offset, 10, -0.5}, {0, 1, 0}, 1))};
    input.imposed_point = VekFrFImplicitSpine::ImposedPoint{1, {half, 10 - half, 0}};
    input.for_fill = true;
    const VekFrFCompositeCurveRef spine = CreateImplicitSpine(factory, input);
    EXPECT_LT(spine->GetStartPoint().DistanceTo({0, 10 - kRadius, 0}), 1e-6);
    EXPECT_LT(spine->GetEndPoint().DistanceTo({kRadius, 10, 0}), 1e-6);
    // One cubic a span, with unit tangents over its chord, keeps within half a percent of the arc.
    EXPECT_LT(Worst(*spine, [&](const VekMathPoint& p) { return std::abs(p.DistanceTo(axis) - kRadius); }),
              5e-3 * kRadius);
    EXPECT_LT(Worst(*spine, [](const VekMathPoint& p) { return std::abs(p.z); }), 1e-9);
  }
}

/// A point imposed where the next profile lies at a right angle or more beyond it gives no arc that meets that
/// profile's plane ahead: the spine still crosses it at its centre.
TEST_F(ImplicitSpineTest, WithoutSuchAnArcTheProfileIsCrossedAtItsCentre) {
  VekFrFImplicitSpine input;
  input.sections = {Ccv(Circle({0, 0, 0}, {1, 0, 0}, 1)), VekMathPlane({5, 0, 0}, {1, 0, 0}),
                    Ccv(Circle({8, 6, 0}, {-1, 1, 0}, 1))};
  input.imposed_point = VekFrFImplicitSpine::ImposedPoint{1, {5, 0.5, 0}};
  input.for_fill = true;
  const VekFrFCompositeCurveRef spine = CreateImplicitSpine(factory, input);
  EXPECT_LT(spine->GetEndPoint().DistanceTo({8, 6, 0}), 1e-6);
  EXPECT_LT(spine->GetStartPoint().DistanceTo({0, 0.5, 0}), 1e-6);
}

}  // namespace
