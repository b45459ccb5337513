/*
 * Joins an arc to the lines beside it at given points and checks which parts survive in the joined
 * wire. Insufficient or wrong input must give null or an error, and must leave the journal empty.
 */
#include <korvex/curve/smoothify.h>

#include <vek/geometry/points.h>

#include "kit/fixtures.h"
#include "kit/measures.h"

namespace {

/// A quarter circle that rounds the corner of two lines.
class SmoothifyTest : public KernelTest {
 protected:
  VekBody* Smooth(const VekBody* first, VekPoint* on_first, const VekBody* second, VekPoint* on_second) {
    // Starts as a non-null pointer, so a null return proves that the call wrote it.
    VekBody* result = &arc;
    VekSmoothify(&factory, &top_data, &arc, first, 1, on_first, second, 1, on_second, result, 1, 1);
    return result;
  }

  VekBody& arc = Arc(kOrigin, 10, 90_deg);
  const VekBody& right = Line({10, 10, 0}, {10, -30, 0});
  const VekBody& top = Line({10, 10, 0}, {-20, 10, 0});
  VekPoint* start = factory.CreateCartesianPoint({10, 0, 0});
  VekPoint* end = factory.CreateCartesianPoint({0, 10, 0});
};

TEST_F(SmoothifyTest, KeepsWhatContinuesTheWire) {
  const VekBody& both = *Smooth(&right, start, &top, end);
  // The right line keeps the 30 below (10, 0), the arc adds 10 * pi / 2, and the top line keeps
  // the 20 beyond (0, 10). The 10 of each line towards their corner is dropped.
  EXPECT_NEAR(Length(both), 30 + 5 * kPi + 20, 1e-6);
  EXPECT_THAT(both.GetSingleWire()->GetStartPoint(), IsAt({10, -30, 0}));
  EXPECT_THAT(journal.FindFirsts<VekEdge>(*both.GetSingleWire()->GetEdge(3)), testing::Contains(top.GetEdges()[0]));
  EXPECT_TRUE(LeavesNothingBehind([&] {
    VekBody* one = Smooth(nullptr, nullptr, &top, end);
    EXPECT_NEAR(Length(*one), 5 * kPi + 20, 1e-6);
    factory.Remove(one);
  }));
}

TEST_F(SmoothifyTest, InsufficientOrWrongInputLeavesNothing) {
  EXPECT_EQ(Smooth(nullptr, start, nullptr, end), nullptr);
  EXPECT_EQ(Smooth(&right, start, &top, nullptr), nullptr);
  EXPECT_EQ(Smooth(VekBody::Create(factory), start, &top, end), nullptr);
  // The point (0, 10, 0) is 10 away from the right line, which runs along x = 10.
  EXPECT_TRUE(FailsCleanly([&] { Smooth(&right, end, nullptr, nullptr); }, "TopOpInNotLyingOn"));
  EXPECT_TRUE(journal.IsEmpty());
}

}  // namespace
