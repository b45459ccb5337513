/*
 * Builds laws along a wire of three edges and reads them back by the fraction of the wire's
 * length. Values go in through a setter, Run builds the law, and a failed Run leaves a refusal in
 * place of the law.
 */
#include <korvex/wire/law_on_wire.h>
#include <vek/geometry/laws/composite_law.h>

#include <cmath>
#include <limits>

#include "kit/fixtures.h"

namespace {

class LawOnWireTest : public KernelTest {
 protected:
  const VekBody& wire_ = Polyline({kOrigin, {1, 0, 0}, {1, 1, 0}, {1, 1, 2}});
  const double values_[4] = {0, 1, 2, 3};
  // This takes the address of the body behind wire_, so wire_ has to be declared, and thus
  // initialised, first.
  VekCreateLawOnWire maker_{&factory, &top_data, &wire_};
};

TEST_F(LawOnWireTest, ALinearLawTakesItsValuesAtTheVertices) {
  maker_.SetValueForLinearLaw(values_, 4);
  ASSERT_EQ(maker_.Run(), 0);
  // The edges are 1, 1 and 2 long, 4 in all, so the vertices lie at 0, 1/4, 2/4 and 1. At 0.75,
  // halfway along the last edge, the law is halfway between 2 and 3.
  EXPECT_THAT(maker_.GetLaw()->GetBounds(), testing::Pointwise(testing::DoubleNear(1e-12), {0.0, 0.25, 0.5, 1.0}));
  EXPECT_NEAR(maker_.GetLaw()->Eval(0.75), 2.5, 1e-12);
}

TEST_F(LawOnWireTest, AConstantLawTakesOneValueAnEdge) {
  maker_.SetValueForConstantLaw(values_, 4);
  ASSERT_EQ(maker_.Run(), 0);
  for (const auto& [w, value] : {std::pair{0.24, 0}, {0.26, 1}, {1, 2}}) EXPECT_EQ(maker_.GetLaw()->Eval(w), value);
}

TEST_F(LawOnWireTest, TooFewValuesOrValuesThatAreNoNumbersGiveNoLaw) {
  maker_.SetValueForLinearLaw(values_, 3);
  EXPECT_TRUE(LeavesNothingBehind([&] { EXPECT_EQ(maker_.Run(), 1); }));
  EXPECT_EQ(maker_.GetLaw(), nullptr);
  ASSERT_NE(maker_.GetRefusal(), nullptr);
  EXPECT_EQ(maker_.GetRefusal()->GetMessage(), "the wire needs 4 values, and 3 were given");

  const double broken[4] = {0, std::nan(""), 2, std::numeric_limits<double>::infinity()};
  for (const bool linear : {true, false}) {
    // A constant law needs one value an edge, so three are enough; they include the NaN but not
    // the infinity, which reaches the linear law alone.
    linear ? maker_.SetValueForLinearLaw(broken, 4) : maker_.SetValueForConstantLaw(broken, 3);
    EXPECT_TRUE(LeavesNothingBehind([&] { EXPECT_EQ(maker_.Run(), 1); }));
    EXPECT_EQ(maker_.GetLaw(), nullptr);
    ASSERT_NE(maker_.GetRefusal(), nullptr);
    EXPECT_EQ(maker_.GetRefusal()->GetKey(), "TopOpInLawOnWireValues");
    EXPECT_THAT(maker_.GetRefusal()->GetMessage(), testing::StartsWith("the values make no law")) << linear;
  }
}

}  // namespace
