/*
 * Cleans wires, and one shell that must fail, through a shared helper, then checks the result by
 * edge count, distance, gap or relation to a support. The input wire is still read after the
 * clean, as the reference for the distance checks.
 */
#include <korvex/curve/simplify_parallel_tool.h>

#include <vek/geometry/curves.h>
#include <vek/modeling/laydown/lay_down.h>

#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/measures.h"

namespace {

class SimplifyParallelToolTest : public KernelTest {
 protected:
  VekSimplifiedWire Clean(VekBody& wire, const VekSimplifyOptions& options) {
    // The tool that Clone is called on is a temporary that dies with this statement, so the clone
    // has to work without it.
    const auto clone =
        std::unique_ptr<VekSimplifyParallelTool>(CreateSimplifyParallelTool(&factory, &top_data))->Clone();
    return clone->CleanWire(&wire, options);
  }
};

TEST_F(SimplifyParallelToolTest, MergesASplineAndReportsWhatItsCellsBecame) {
  VekBody& wire = Cut(SplineS(), 4);
  const VekSimplifiedWire clean = Clean(wire, {.deviation = 0.01, .curvature_ratios = {1, 0.5}});
  ASSERT_EQ(clean.body->GetEdges().size(), 1u);
  EXPECT_LE(ShapeDistance(*clean.body, wire, 200), 0.01);
  // One entry per input edge: four cut pieces give four pointers to the one merged edge.
  EXPECT_EQ(clean.edges, std::vector(4, clean.body->GetEdges()[0]));
  EXPECT_EQ(clean.result_vertices, clean.body->GetVertices());
  EXPECT_TRUE(AccountsFor(journal, *clean.body, {&wire}));
}

TEST_F(SimplifyParallelToolTest, ArcsComeBackUnchanged) {
  // The second arc starts at (0, 10), tangent to the first, and at 150 degrees is only 0.025 off
  // the first circle. That is well within the deviation of 0.1, yet three edges must remain.
  VekBody& wire = Chain({Line({10, -10, 0}, {10, 0, 0}), Arc(kOrigin, 10, 90_deg),
                         Arc(VekMathPlane({0, -0.05, 0}, kX, kY), 10.05, 90_deg, 150_deg)});
  const VekSimplifiedWire clean = Clean(wire, {.deviation = 0.1});
  ASSERT_EQ(clean.body->GetEdges().size(), 3u);
  EXPECT_NEAR(clean.body->GetEdges()[1]->GetCurve()->AsCircle()->GetRadius(), 10, 1e-9);
  EXPECT_LE(ShapeDistance(*clean.body, wire), 1e-6);
}

TEST_F(SimplifyParallelToolTest, ClosesAGapWiderThanTheDeviation) {
  VekBody& wire = Chain({Line(kOrigin, {50, 0, 0}), Line({50.2, 0, 0}, {100, 0, 0})});
  EXPECT_LE(Clean(wire, {}).body->GetMaxGap(), 1e-3);
}

TEST_F(SimplifyParallelToolTest, StaysOnTheSupport) {
  const VekBody& skin = SkinX();
  VekBody& wire = Run(VekCreateTopLayDown(factory, top_data, Moved(Cut(SplineS(), 3), 10 * kZ), skin));
  const VekBody& clean = *Clean(wire, {.support = &skin, .deviation = 0.01}).body;
  EXPECT_EQ(clean.GetEdges().size(), 1u);
  EXPECT_EQ(clean.GetRelationTo(skin), VekBodyRelation::kLyingOn);
}

TEST_F(SimplifyParallelToolTest, FailedCleanGivesNoBodyAndLeavesNothing) {
  VekBody& shell = SkinX();
  // The shell is made outside the lambda, so it does not count as something left behind.
  EXPECT_TRUE(LeavesNothingBehind([&] { EXPECT_EQ(Clean(shell, {}).body, nullptr); }));
}

}  // namespace
